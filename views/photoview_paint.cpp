// The photo page's painting: the shown picture fitted into the client area,
// drawn through the back buffer on the grey ground.
//
// TODO: zoom, margins, scrolling, the frame, the captions and the slide-show
// countdown are not built yet; until they are, the picture is always fitted
// with the fit divisor of the zoom rule (the smallest whole divisor above
// the picture's ratio to the client area) and centred.
#include "views/photoview.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/window.h>

#include <algorithm>

#include "imaging/photoframe.h"

void MyPhotoView::OnPaint(wxPaintEvent &)
{
  wxPaintDC dc(m_window);
  const wxSize client = m_window->GetClientSize();
  if (client.x <= 0 || client.y <= 0)
    return;
  // A paint may come before the first size event.
  if (!m_buffer.IsOk() || m_buffer.GetSize() != client)
    m_buffer.Create(client);
  const wxRect update = m_window->GetUpdateRegion().GetBox().Intersect(wxRect(client));
  wxMemoryDC memory(m_buffer);
  memory.SetPen(g_greyPen);
  memory.SetBrush(g_greyBrush);
  memory.DrawRectangle(update);
  if (m_index >= 0 && m_image->IsOk()) {
    const int width = m_image->GetWidth(), height = m_image->GetHeight();
    const int divisor = std::max(width / client.x, height / client.y) + 1;
    const int shownWidth = width / divisor, shownHeight = height / divisor;
    // Scaling to nothing would raise the toolkit's assertion.
    if (shownWidth > 0 && shownHeight > 0) {
      const wxBitmap bitmap(m_image->Scale(shownWidth, shownHeight, wxIMAGE_QUALITY_NORMAL));
      if (bitmap.IsOk())
        memory.DrawBitmap(bitmap, (client.x - shownWidth) / 2, (client.y - shownHeight) / 2, false);
    }
  }
  memory.SetPen(wxNullPen);
  memory.SetBrush(wxNullBrush);
  dc.Blit(update.x, update.y, update.width, update.height, &memory, update.x, update.y);
  memory.SelectObject(wxNullBitmap);
}

void MyPhotoView::OnSize(wxSizeEvent &)
{
  const wxSize client = m_window->GetClientSize();
  const wxSize held = m_buffer.IsOk() ? m_buffer.GetSize() : wxSize(0, 0);
  if (held != client && client.x > 0 && client.y > 0)
    m_buffer.Create(client);
  // The fitted picture follows the page's size.
  if (m_index >= 0 && m_image->IsOk())
    m_window->Refresh(false);
}

void MyPhotoView::OnEraseBackground(wxEraseEvent &)
{
  // Nothing: the paint covers every pixel of the update area.
}
