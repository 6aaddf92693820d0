// MyPhotoPreview: the event handler of the information notebook's "Preview"
// page.  The information pane creates it, pushes it onto the page and owns it.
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

 private:
  wxDECLARE_EVENT_TABLE();
};
