// The preview page: the current photo's thumbnail, framed, on the grey
// ground, painted through the back buffer.
#include "views/photopreview.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/window.h>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "imaging/photoframe.h"
#include "views/photoinfo_rules.h"
#include "views/photopreview_geometry.h"

wxBEGIN_EVENT_TABLE(MyPhotoPreview, wxEvtHandler)
  EVT_PAINT(MyPhotoPreview::OnPaint)
  EVT_SIZE(MyPhotoPreview::OnSize)
  EVT_ERASE_BACKGROUND(MyPhotoPreview::OnEraseBackground)
wxEND_EVENT_TABLE()

MyPhotoPreview::MyPhotoPreview(MyKivora *kivora, wxWindow *window)
    : m_kivora(kivora), m_window(window), m_buffer(1, 1)
{
  m_window->SetBackgroundColour(wxColour(211, 211, 211));
}

MyPhotoPreview::~MyPhotoPreview() = default;

void MyPhotoPreview::OnPaint(wxPaintEvent &)
{
  // The paint context is made in every case: GTK wants each paint event
  // answered by one.
  wxPaintDC dc(m_window);
  const wxSize client = m_window->GetClientSize();
  if (client.x <= 0 || client.y <= 0)
    return;
  // A paint may come before the first size event.
  if (!m_buffer.IsOk() || m_buffer.GetSize() != client)
    m_buffer.Create(client);
  // The layout uses the outer size, the sunken border included, as the other
  // painters of the views do; the buffer covers the client area.
  const wxSize outer = m_window->GetSize();
  const wxRect update = m_window->GetUpdateClientRect().Intersect(wxRect(client));
  if (update.IsEmpty())
    return;

  wxMemoryDC memory(m_buffer);
  memory.SetPen(g_greyPen);
  memory.SetBrush(g_greyBrush);
  memory.DrawRectangle(update);
  memory.SetBrush(*wxTRANSPARENT_BRUSH);

  const MyKivoraItem *photo = InfoPhoto(*m_kivora, m_kivora->m_currentPhoto);
  const wxImage *thumbnail = photo ? photo->m_thumbnail : nullptr;
  wxRect place;
  if (thumbnail && thumbnail->IsOk() &&
      PreviewPlacement(outer.x, outer.y, thumbnail->GetWidth(), thumbnail->GetHeight(), &place)) {
    const wxBitmap bitmap(thumbnail->Scale(place.width, place.height, wxIMAGE_QUALITY_NORMAL));
    if (bitmap.IsOk()) {
      DrawPhotoFrame(memory, place.x, place.y, place.width, place.height, PHOTOFRAME_PLAIN);
      memory.DrawBitmap(bitmap, place.x, place.y, false);
    }
  }

  memory.SetPen(wxNullPen);
  memory.SetBrush(wxNullBrush);
  memory.SetDeviceOrigin(0, 0);
  dc.SetDeviceOrigin(0, 0);
  dc.Blit(update.x, update.y, update.width, update.height, &memory, update.x, update.y, wxCOPY,
          false);
  memory.SelectObject(wxNullBitmap);
}

void MyPhotoPreview::OnSize(wxSizeEvent &)
{
  const wxSize client = m_window->GetClientSize();
  const wxSize held = m_buffer.IsOk() ? m_buffer.GetSize() : wxSize(0, 0);
  if (held != client && client.x > 0 && client.y > 0)
    m_buffer.Create(client);
  m_window->Refresh(false);
}

void MyPhotoPreview::OnEraseBackground(wxEraseEvent &)
{
}
