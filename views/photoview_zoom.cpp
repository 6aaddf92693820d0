// The photo page's zoom and scrolling: the zoom rule, the page window's own
// scroll bars, the size handler, the scroll events, the arrow keys and the
// mouse wheel.  Every division truncates toward zero, as the zoom rule's
// figures do.
#include "views/photoview.h"

#include <wx/window.h>

#include <algorithm>

#include "imaging/photoimage.h"

namespace {

constexpr int kLineScroll = 16;

// A scroll position as the scroll bar keeps it: within 0 and range - thumb.
int Clamp(int position, int range, int thumb)
{
  return std::max(0, std::min(position, range - thumb));
}

} // namespace

int MyPhotoView::ComputeZoom(const wxSize &picture, const wxSize &client, const ZoomState &before, int zoom,
                             int x, int y, ZoomState *after)
{
  *after = before;
  const int width = picture.x, height = picture.y, cw = client.x, ch = client.y;
  if (cw <= 0 || ch <= 0)
    return -1;
  const int fit = PhotoFitDivisor(width, height, client) - 1;
  ZoomState now = before;
  now.zoom = zoom <= 0 ? fit + 1 : std::min(zoom, fit + 2);
  // The room to spare, in picture pixels.  A whole picture with room in
  // both directions is centred and counts as fitted.
  const int dx = cw * now.zoom - width, dy = ch * now.zoom - height;
  if (dx > 1 && dy > 1) {
    now.marginX = dx / 2;
    now.marginY = dy / 2;
    zoom = -1;
  }
  if (now.zoom == before.zoom && now.marginX == before.marginX && now.marginY == before.marginY)
    return -1;
  now.rangeX = (width + 2 * now.marginX) / now.zoom;
  now.rangeY = (height + 2 * now.marginY) / now.zoom;
  if (zoom <= 0) {
    now.scrollX = 0;
    now.scrollY = 0;
  } else {
    if (x < 0)
      x = cw / 2;
    if (y < 0)
      y = ch / 2;
    // The picture pixel under (x, y) stays under it.  Before the first fit
    // the old divisor is -1 and the old point means nothing: the request
    // then starts from the picture's origin.
    const int oz = std::max(before.zoom, 1);
    now.scrollX = ((before.scrollX + x) * oz - before.marginX + now.marginX) / now.zoom - x;
    now.scrollY = ((before.scrollY + y) * oz - before.marginY + now.marginY) / now.zoom - y;
  }
  now.scrollX = Clamp(now.scrollX, now.rangeX, cw);
  now.scrollY = Clamp(now.scrollY, now.rangeY, ch);
  *after = now;
  return 0;
}

int MyPhotoView::SetZoom(int zoom, int x, int y)
{
  // The page in front zooms its picture, read first if it has not been; a
  // page behind others (its slide show going on) stays unread and unfitted.
  if (InFront())
    ReadShown();
  if (!m_image->IsOk())
    return 0;
  ZoomState before;
  before.zoom = m_zoom;
  before.marginX = m_marginX;
  before.marginY = m_marginY;
  before.scrollX = m_window->GetScrollPos(wxHORIZONTAL);
  before.scrollY = m_window->GetScrollPos(wxVERTICAL);
  ZoomState after;
  const wxSize client = m_window->GetClientSize();
  if (ComputeZoom(PictureSize(), client, before, zoom, x, y, &after) != 0)
    return -1;
  m_zoom = after.zoom;
  m_marginX = after.marginX;
  m_marginY = after.marginY;
  m_window->SetScrollbar(wxHORIZONTAL, after.scrollX, client.x, after.rangeX, true);
  m_window->SetScrollbar(wxVERTICAL, after.scrollY, client.y, after.rangeY, true);
  return 0;
}

void MyPhotoView::OnSize(wxSizeEvent &)
{
  const wxSize client = m_window->GetClientSize();
  const wxSize held = m_buffer.IsOk() ? m_buffer.GetSize() : wxSize(0, 0);
  // The toolkit refuses a bitmap of no pixels; the paint draws nothing then.
  // A page behind others gets its buffer at its first paint: a frame resized
  // with thousands of pages open would otherwise make one for each.
  if (held != client && client.x > 0 && client.y > 0 && InFront())
    m_buffer.Create(client);
  if (!m_image->IsOk())
    return;
  // Not fitted yet: the next paint fits and sets the bars.
  if (m_zoom > 0)
    SetScrollRanges();
  m_window->Refresh(false);
}

void MyPhotoView::SetScrollRanges()
{
  const wxSize client = m_window->GetClientSize();
  const wxSize picture = PictureSize();
  const int rangeX = (picture.x + 2 * m_marginX) / m_zoom, rangeY = (picture.y + 2 * m_marginY) / m_zoom;
  m_window->SetScrollbar(wxHORIZONTAL, m_window->GetScrollPos(wxHORIZONTAL), client.x, rangeX, true);
  m_window->SetScrollbar(wxVERTICAL, m_window->GetScrollPos(wxVERTICAL), client.y, rangeY, true);
}

void MyPhotoView::OnScroll(wxScrollWinEvent &event)
{
  const int orientation = event.GetOrientation();
  const int position = m_window->GetScrollPos(orientation);
  const wxSize client = m_window->GetClientSize();
  const int page = 4 * (orientation == wxHORIZONTAL ? client.x : client.y) / 5;
  const wxEventType type = event.GetEventType();
  int target = event.GetPosition();
  if (type == wxEVT_SCROLLWIN_LINEUP)
    target = position - kLineScroll;
  else if (type == wxEVT_SCROLLWIN_LINEDOWN)
    target = position + kLineScroll;
  else if (type == wxEVT_SCROLLWIN_PAGEUP)
    target = position - page;
  else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
    target = position + page;
  m_window->SetScrollPos(orientation, target, true);
  m_window->Refresh(false);
  event.Skip();
}

void MyPhotoView::OnMenuArrow(wxCommandEvent &event)
{
  const long id = event.GetId();
  const wxEventType type =
      id == ID_KEYUP || id == ID_KEYLEFT ? wxEVT_SCROLLWIN_LINEUP : wxEVT_SCROLLWIN_LINEDOWN;
  const int orientation = id == ID_KEYUP || id == ID_KEYDOWN ? wxVERTICAL : wxHORIZONTAL;
  wxScrollWinEvent scroll(type, 0, orientation);
  scroll.SetEventObject(m_window);
  OnScroll(scroll);
}

void MyPhotoView::OnMouseWheel(wxMouseEvent &event)
{
  if (m_index < 0) {
    event.Skip();
    return;
  }
  ReadShown();
  const int divisor = event.GetWheelRotation() > 0 ? (m_zoom >= 2 ? m_zoom - 1 : 1) : m_zoom + 1;
  if (SetZoom(divisor, event.GetX(), event.GetY()) == 0)
    m_window->Refresh(false);
}
