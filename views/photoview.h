// MyPhotoView: the event handler of one photo page (a plain window named
// "panel" in the photo notebook).  The thumbnail grid creates it and pushes it
// onto the page window; the main window pops it and deletes it when it closes
// the page.  It must not outlive the catalogue.
//
// The page addresses its photo by index in MyKivora::m_shownPhotos, and keeps
// a copy of the photo's folder and file name beside every index it holds (the
// shown photo and the three cache slots), because the shown list may shift
// under it: the grid, another page or the catalogue's idle work remove, add
// and rename photos without rebuilding the list.  Every entry point that acts
// on indices first brings them in line with the list (SyncWithShownList), so
// the page never reads past the end of the list and never acts on a photo
// that merely took its photo's place.  Split by topic: photoview.cpp
// (construction), photoview_show.cpp (ShowPhoto, title, neighbours, focus),
// photoview_cache.cpp (the cache slots, idle preloading, the list's changes),
// photoview_paint.cpp (painting).
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <cstddef>

class MyKivora;
class wxWindow;
class wxEraseEvent;
class wxFocusEvent;
class wxIdleEvent;
class wxPaintEvent;
class wxSizeEvent;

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
  MyPhotoView(const MyPhotoView &) = delete;
  MyPhotoView &operator=(const MyPhotoView &) = delete;

  // Makes shown photo `n` the page's photo, or the end position for -1 (an
  // empty grey page titled "<end>").  The same index as now does nothing, not
  // even a title change.  Otherwise the photo comes from the cache slot that
  // holds it (nothing is decoded) or is decoded into the shown slot, which is
  // reused in place; the tab gets the photo's file name ("<end>" translated
  // on the end position) and MyKivora::m_currentPhoto becomes `n`.  A running
  // slide-show timer is restarted after a decode, so the next tick comes a
  // full period after a slow load.  Neither fits nor repaints: callers reset
  // the zoom and refresh as they need.
  // Callers pass -1 or an index of the shown list as it is now; the page
  // first follows any change of the list (SyncWithShownList), and an `n`
  // outside the list (which no caller should pass) is taken as -1 rather
  // than read past the list's end.  A missing or undecodable file is no
  // failure of the call: its slot records the photo with an empty image, so
  // the file is not tried again while the slot holds it, and the page shows
  // no picture under the photo's name.  Nothing is reported to the user.
  void ShowPhoto(int n);

  // The position of the page window among the pages of its parent notebook
  // (by identity, first to last); -1 when its parent is no notebook or does
  // not hold it.
  int GetPageIndex() const;

  // The neighbours of the shown photo in the shown list: the next one after
  // m_index (from the end position the first photo; after the last photo the
  // end position, -1), and the previous one (from the end position the last
  // photo; before the first photo the end position).  While the slide-show
  // timer runs with m_slideSelectedOnly set, only photos of
  // MyKivora::m_selectedPhotos count: the first selected one after m_index,
  // the last selected one before it, -1 when there is none; from the end
  // position the previous one is then the last selected photo too (the plain
  // rule would give the last photo, which need not be selected).  Always -1
  // or a valid index of the list as it is now, also when m_index has not yet
  // followed a change of the list (entry points sync first).
  int GetNextIndex() const;
  int GetPrevIndex() const;

  // Brings the page in line with the catalogue's shown list, and is called
  // first by every entry point that acts on indices (ShowPhoto, the idle and
  // focus handlers, and the page's commands).  In this order:
  // - MyKivora::m_filterVersion moved (the list was rebuilt, or the category
  //   styles changed): the page goes to the end position ("<end>", current
  //   photo -1) with all three slots emptied, and is refreshed.  The user
  //   asked for a new list, so the page starts over from its ends (next is
  //   its first photo, previous its last) rather than looking for its photo
  //   in it.
  // - Otherwise, when MyKivora::m_viewVersion or the list's length moved (a
  //   photo removed, renamed or added without a rebuild): every slot finds
  //   its photo again by its folder and file name (binary search in the
  //   list's order) and takes the photo's new index; a slot whose photo has
  //   left the list is emptied.  A page whose own photo left goes to the end
  //   position ("<end>", refreshed) and keeps MyKivora::m_currentPhoto as the
  //   catalogue left it (the catalogue already moved it or made it -1); a
  //   page whose photo only moved keeps showing it, title unchanged.  A
  //   photo renamed on disk counts as gone: the page cannot tell a renamed
  //   record from a new one.
  // True when the page changed (it moved to the end position or emptied a
  // slot); a mere renumbering is false.  A page's own change of the list
  // (its delete command) is followed through this too, never by adjusting
  // indices by hand.
  bool SyncWithShownList();

  // One step per idle event: SyncWithShownList (a rebuilt list sends the
  // page to "<end>" and asks for another idle event), else one preloading
  // step: the next neighbour into slot (m_slot + 1) mod 3, else the previous
  // one into (m_slot + 2) mod 3, at most one file per event.  Asks for
  // further idle events only while a neighbour is still to be loaded.
  void OnIdle(wxIdleEvent &event);
  // Makes the page's photo the catalogue's current photo (-1 on the end
  // position).  The event is not skipped.
  void OnSetFocus(wxFocusEvent &event);

  // Painting (photoview_paint.cpp).  The paint draws the picture fitted into
  // the client area through the back buffer on the grey ground; the size
  // handler keeps the buffer at the client size; the erase handler does
  // nothing, so the toolkit never erases the page.
  void OnPaint(wxPaintEvent &event);
  void OnSize(wxSizeEvent &event);
  void OnEraseBackground(wxEraseEvent &event);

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
  // The file of a photo as the page remembers it: enough to find the photo
  // again in the shown list after the list shifted (CompareItemsByName:
  // only the record of exactly this folder and name compares equal).  The
  // page never keeps a record pointer across a change of the list, since
  // the record may be deleted and its address reused by another photo.
  struct PhotoKey {
    wxString folder;
    wxString name;
  };

  // Empties slot `k`: its image released, its index -1.
  void EmptySlot(int k);
  // Empties slot `k` and, for n >= 0, makes it hold shown photo n: decodes
  // the photo's file (folder and name joined as a native path) when it
  // exists, and records n and its key also when the file was missing or
  // could not be decoded.  For n < 0 the slot stays empty.  True when a
  // file was read (whether or not it decoded).
  bool LoadSlot(int k, int n);
  // The index of `key` in the shown list, -1 when the list does not hold it.
  int FindShown(const PhotoKey &key) const;
  // Titles the page's tab for m_index: the photo's file name, or "<end>".
  void SetTitle();

  PhotoKey m_slotKey[3];       // the photo of each slot with m_slotIndex >= 0
  int m_viewVersion;           // MyKivora::m_viewVersion last seen
  size_t m_shownCount;         // length of MyKivora::m_shownPhotos last seen

  wxDECLARE_EVENT_TABLE();
};
