// MyPhotoPreview: the event handler of the information notebook's "Preview"
// page.  The information pane creates it, pushes it onto the page and owns it.
// It paints the thumbnail of the catalogue's current photo, already loaded
// into memory (it never reads a file), scaled and centred by
// PreviewPlacement (photopreview_geometry.h) with the plain shadow frame, on
// the views' light grey, through a back buffer of the page's client area.
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>

class MyKivora;
class wxWindow;

class MyPhotoPreview : public wxEvtHandler {
 public:
  // Keeps both pointers (not owned), makes the 1-by-1 back buffer and gives
  // the page the grey background (211,211,211).  Does not push itself.
  MyPhotoPreview(MyKivora *kivora, wxWindow *window);
  // Releases the buffer; touches neither the page nor the catalogue.
  ~MyPhotoPreview() override;

  MyKivora *m_kivora;  // not owned
  wxWindow *m_window;  // the preview page; not owned
  wxBitmap m_buffer;   // back buffer of the page's client area

  // Fills the repaint rectangle with the grey and, when the current photo
  // has a loaded thumbnail, draws it framed; then copies the rectangle to the
  // page.  A current photo outside the shown list counts as none; an empty
  // client area draws nothing.
  void OnPaint(wxPaintEvent &event);
  // Makes the buffer anew when the client size changed (not for an empty
  // client area, which leaves it as it is), then refreshes the page without
  // erasing.
  void OnSize(wxSizeEvent &event);
  // Nothing: every pixel shown comes from the buffer.
  void OnEraseBackground(wxEraseEvent &event);

 private:
  wxDECLARE_EVENT_TABLE();
};
