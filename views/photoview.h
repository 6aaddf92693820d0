// MyPhotoView: the event handler of one photo page (a plain window named
// "panel" in the photo notebook).  The thumbnail grid creates it and pushes it
// onto the page window; the main window pops it and deletes it when it closes
// the page.  It must not outlive the catalogue.
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/timer.h>

class MyKivora;
class wxWindow;

class MyPhotoView : public wxEvtHandler {
 public:
  // Keeps both pointers (not owned), starts with no photo (the end position),
  // empty cache slots and a stopped slide-show timer owned by this handler
  // with ID_TIMER; makes the 1-by-1 back buffer, gives `window` the grey
  // background (211,211,211) and the page's accelerator table, and copies the
  // catalogue's filter version.  Loads nothing; touches no notebook.
  MyPhotoView(MyKivora *kivora, wxWindow *window);
  // Releases the buffer, stops and releases the timer, frees the three cached
  // images.  Touches neither the catalogue nor the page window, and does not
  // pop itself: whoever deletes it has popped it first.
  ~MyPhotoView() override;

  // Identifiers, ascending in this order; allocated once at start-up.
  static const long ID_TIMER;
  static const long ID_TRANSFORMS;
  static const long ID_ROTATELEFT;
  static const long ID_ROTATERIGHT;
  static const long ID_ROTATE180;
  static const long ID_FLIPH;
  static const long ID_FLIPV;
  static const long ID_TRANSPOSE;
  static const long ID_TRANSVERSE;
  static const long ID_DELETE;
  static const long ID_SLIDESHOW;
  static const long ID_ZOOMIN;
  static const long ID_ZOOMOUT;
  static const long ID_ZOOMRESET;
  static const long ID_NEXT;
  static const long ID_PREV;
  static const long ID_PAGEDOWN;
  static const long ID_PAGEUP;
  static const long ID_HOME;
  static const long ID_END;
  static const long ID_KEYUP;
  static const long ID_KEYDOWN;
  static const long ID_KEYLEFT;
  static const long ID_KEYRIGHT;

  bool m_slideSelectedOnly = false; // slide show visits selected photos only
  bool m_closePending = false;      // close at the next left-button release
  int m_zoom = -1;                  // divisor >= 1; -1: not fitted yet
  int m_slideRemaining = -1;        // ms until the next slide
  int m_filterVersion = -1;         // MyKivora::m_filterVersion last seen
  int m_index = -1;                 // shown-list index; -1: end position
  int m_slot = 0;                   // cache slot of the shown photo, 0..2
  int m_slotIndex[3] = {-1, -1, -1}; // shown-list index per slot, -1 empty
  wxImage m_images[3];              // decoded pictures of the slots; owned
  wxImage *m_image;                 // always &m_images[m_slot]
  int m_marginX = 0;                // picture pixels
  int m_marginY = 0;
  MyKivora *m_kivora;               // not owned
  wxWindow *m_window;               // the page window "panel"; not owned
  wxTimer m_timer;                  // slide-show timer; owned
  wxBitmap m_buffer;                // back buffer of the client size

 private:
  wxDECLARE_EVENT_TABLE();
};
