// The preview page: construction and destruction.
#include "views/photopreview.h"

#include <wx/window.h>

wxBEGIN_EVENT_TABLE(MyPhotoPreview, wxEvtHandler)
wxEND_EVENT_TABLE()

MyPhotoPreview::MyPhotoPreview(MyKivora *kivora, wxWindow *window)
    : m_kivora(kivora), m_window(window), m_buffer(1, 1)
{
  m_window->SetBackgroundColour(wxColour(211, 211, 211));
}

MyPhotoPreview::~MyPhotoPreview() = default;
