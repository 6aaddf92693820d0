// The photo page's painting: the visible part of the picture scaled to the
// screen, its frame and its four corner captions, drawn through the back
// buffer on the grey ground, and the slide-show countdown.
//
// On GTK 3 a window can be drawn on only from its paint handler, so the
// countdown is drawn there too: DrawOverlay refreshes the countdown's box
// and the paint draws it into the buffer while the timer runs.
#include "views/photoview.h"

#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/window.h>

#include <algorithm>

#include "catalogue/kivora.h"
#include "catalogue/renames.h"
#include "imaging/photoframe.h"
#include "views/photoview_buffer.h"
#include "settings/settings.h"
#include "views/viewsupport.h"

namespace {

const wxColour kCaptionColour(0, 0, 0);
const wxColour kCountdownColour(255, 128, 0);

wxFont PageFont(int points)
{
  return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Tahoma");
}

// The pixels of `image` (holding its picture at 1 / reduction) that show
// picture pixels `part`, rounded outward; the whole image for `whole`.  An
// empty rectangle when none is left.
wxRect ImagePart(const wxImage &image, int reduction, const wxRect &part, bool whole)
{
  if (whole)
    return wxRect(image.GetSize());
  const int left = part.x / reduction, top = part.y / reduction;
  const int right = std::min(image.GetWidth(), (part.GetRight() + 1 + reduction - 1) / reduction);
  const int bottom = std::min(image.GetHeight(), (part.GetBottom() + 1 + reduction - 1) / reduction);
  if (right <= left || bottom <= top)
    return wxRect();
  return wxRect(left, top, right - left, bottom - top);
}

} // namespace

std::array<wxString, 4> MyPhotoView::ReadCaptionTemplates()
{
  wxConfigBase &config = *wxConfigBase::Get();
  return {settings::Read(config, settings::kPhotoViewUpLeft), settings::Read(config, settings::kPhotoViewUpRight),
          settings::Read(config, settings::kPhotoViewLowLeft), settings::Read(config, settings::kPhotoViewLowRight)};
}

std::array<wxString, 4> MyPhotoView::ExpandCaptions(const std::array<wxString, 4> &templates) const
{
  const MyKivoraItem *photo = m_kivora->m_shownPhotos[static_cast<size_t>(m_index)];
  std::array<wxString, 4> captions;
  for (int corner = UPPER_LEFT; corner <= LOWER_RIGHT; ++corner)
    captions[corner] = photo->ExpandCaption(templates[corner]);
  return captions;
}

bool MyPhotoView::CaptionsChanged()
{
  const unsigned renames = CategoryRenames();
  const bool renamed = renames != m_captionsRenames;
  m_captionsRenames = renames;
  if ((!TakeCounter(m_captionsDataVersion, m_kivora->m_dataVersion) && !renamed) || !m_captionsPainted ||
      m_index < 0 || static_cast<size_t>(m_index) >= m_kivora->m_shownPhotos.GetCount())
    return false;
  return ExpandCaptions(ReadCaptionTemplates()) != m_paintedCaptions;
}

int MyPhotoView::CaptionPointSize(int shownHeight)
{
  return shownHeight >= 140 ? 10 : shownHeight / 14;
}

wxPoint MyPhotoView::CaptionAnchor(CaptionCorner corner, const wxRect &frame, const wxSize &extent, int *angle)
{
  const int fx = frame.x, fy = frame.y, dw = frame.width, dh = frame.height, tw = extent.x, th = extent.y;
  if (dw >= dh) {
    *angle = 0;
    switch (corner) {
    case UPPER_LEFT: return wxPoint(fx, fy - th);
    case UPPER_RIGHT: return wxPoint(fx + dw - tw, fy - th);
    case LOWER_LEFT: return wxPoint(fx, fy + dh);
    case LOWER_RIGHT: return wxPoint(fx + dw - tw, fy + dh);
    }
  }
  *angle = 90;
  switch (corner) {
  case UPPER_LEFT: return wxPoint(fx - th - 1, fy + dh);
  case UPPER_RIGHT: return wxPoint(fx - th - 1, fy + tw);
  case LOWER_LEFT: return wxPoint(fx + dw, fy + dh);
  case LOWER_RIGHT: break;
  }
  return wxPoint(fx + dw, fy + tw);
}

void MyPhotoView::OnPaint(wxPaintEvent &)
{
  wxPaintDC dc(m_window);
  const wxSize client = m_window->GetClientSize();
  if (client.x <= 0 || client.y <= 0)
    return;
  // A paint may come before the first size event.
  if (!m_buffer.IsOk() || m_buffer.GetSize() != client)
    m_buffer.Create(client);
  const wxSize outer = m_window->GetSize();
  const wxRect update = m_window->GetUpdateRegion().GetBox().Intersect(wxRect(client));
  const std::array<wxString, 4> templates = ReadCaptionTemplates();
  // Only a paint of the whole page puts all of its captions on the screen
  // (the buffer is drawn whole, but only the update area is copied out): a
  // paint of a part (the countdown's corner) that came between a change of
  // the captions and the next idle event leaves the old ones where they
  // stood, and the idle step's comparison (CaptionsChanged) with the
  // captions of the last whole paint then paints them anew.
  const bool wholePage = m_window->GetUpdateRegion().Contains(wxRect(client)) == wxInRegion;
  if (wholePage) {
    m_captionsPainted = false;
    m_captionsDataVersion = m_kivora->m_dataVersion;
    m_captionsRenames = CategoryRenames();
  }

  // The page is on the screen: its photo is read now if it was not (a page
  // opened behind others, or one that dropped its pictures), and it becomes
  // the most recently shown of the pages that hold pictures.
  m_seen = true;
  ReadShown();
  NoteShown();

  wxMemoryDC memory(m_buffer);
  memory.SetPen(g_greyPen);
  memory.SetBrush(g_greyBrush);
  memory.DrawRectangle(update);
  memory.SetBrush(*wxTRANSPARENT_BRUSH);
  if (m_index >= 0 && m_image->IsOk()) {
    if (m_zoom < 0)
      SetZoom(-1, -1, -1);
    // A picture decoded smaller than this divisor shows needs its detail.
    RefineShown();
  }
  if (m_index >= 0 && m_image->IsOk() && m_zoom > 0) {
    const wxSize picture = PictureSize();
    const int width = picture.x, height = picture.y, z = m_zoom;
    const int sx = m_window->GetScrollPos(wxHORIZONTAL), sy = m_window->GetScrollPos(wxVERTICAL);
    const int left = std::max(0, sx * z - m_marginX), top = std::max(0, sy * z - m_marginY);
    const int right = std::min(width, (outer.x + sx) * z - m_marginX);
    const int bottom = std::min(height, (outer.y + sy) * z - m_marginY);
    const wxRect frame(m_marginX / z - sx, m_marginY / z - sy, width / z, height / z);
    DrawPhotoFrame(memory, frame.x, frame.y, frame.width, frame.height, PHOTOFRAME_PLAIN);

    // Only the visible part is scaled: at divisor 1 a 12-megapixel picture
    // would otherwise be copied whole at every paint.
    const bool whole = left == 0 && top == 0 && right == width && bottom == height;
    const wxRect part(left, top, right - left, bottom - top);
    if (part.width > 0 && part.height > 0) {
      const wxRect from = ImagePart(*m_image, PictureReduction(), part, whole);
      if (whole)
        DrawScaledPart(memory, *m_image, from, frame.width, frame.height, frame.GetPosition());
      else
        DrawScaledPart(memory, *m_image, from, part.width / z, part.height / z,
                       wxPoint(std::max(0, frame.x), std::max(0, frame.y)));
    }

    // Below 14 pixels the font would have no size at all.
    const int points = CaptionPointSize(frame.height);
    if (points > 0) {
      memory.SetFont(PageFont(points));
      const std::array<wxString, 4> captions = ExpandCaptions(templates);
      if (wholePage) {
        m_paintedCaptions = captions;
        m_captionsPainted = true;
      }
      for (int corner = UPPER_LEFT; corner <= LOWER_RIGHT; ++corner) {
        const wxString &text = captions[corner];
        if (text.empty())
          continue;
        int angle = 0;
        const wxPoint at =
            CaptionAnchor(static_cast<CaptionCorner>(corner), frame, memory.GetTextExtent(text), &angle);
        DrawShadowText(memory, text, at.x, at.y, kCaptionColour, angle);
      }
    }
  }
  if (m_timer.IsRunning())
    DrawCountdown(memory);
  memory.SetFont(wxNullFont);
  memory.SetPen(wxNullPen);
  memory.SetBrush(wxNullBrush);
  memory.SetDeviceOrigin(0, 0);
  dc.SetDeviceOrigin(0, 0);
  dc.Blit(update.x, update.y, update.width, update.height, &memory, update.x, update.y, wxCOPY, false);
  memory.SelectObject(wxNullBitmap);
}

wxRect MyPhotoView::CountdownRect()
{
  // Measured by the window: a client DC cannot be used outside a paint.
  const wxFont font = PageFont(12);
  int width = 0, height = 0;
  m_window->GetTextExtent(_("00,0s"), &width, &height, nullptr, nullptr, &font);
  const wxSize box(width + 4, height + 4);
  return wxRect(m_window->GetClientSize().x - box.x, 0, box.x, box.y);
}

wxString MyPhotoView::CountdownText(int remaining)
{
  return wxString::Format(_("%d.%1ds"), remaining / 1000, (remaining / 100) % 10);
}

void MyPhotoView::DrawCountdown(wxDC &dc)
{
  const wxString text = CountdownText(m_slideRemaining);
  dc.SetFont(PageFont(12));
  dc.SetPen(g_greyPen);
  dc.SetBrush(g_greyBrush);
  const int cw = m_window->GetClientSize().x;
  const wxSize box = dc.GetTextExtent(_("00,0s")) + wxSize(4, 4);
  dc.DrawRectangle(cw - box.x, 0, box.x, box.y);
  const wxSize extent = dc.GetTextExtent(text) + wxSize(4, 4);
  DrawShadowText(dc, text, cw - extent.x, 0, kCountdownColour, 0);
  dc.SetBrush(wxNullBrush);
  dc.SetPen(wxNullPen);
  dc.SetFont(wxNullFont);
}

void MyPhotoView::DrawOverlay()
{
  const wxRect box = CountdownRect();
  m_window->RefreshRect(box, false);
}

void MyPhotoView::OnEraseBackground(wxEraseEvent &)
{
  // Nothing: the paint covers every pixel of the update area.
}
