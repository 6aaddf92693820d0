// The thumbnail grid's painting: the cells that meet the update area are
// drawn into the back buffer, and only the update area is copied to the
// window.  Every paint also refills the catalogue's queue of the photos on
// screen that still lack a thumbnail image, so the idle step makes or loads
// those first.
//
// wxGTK 3 draws on a window only inside its paint handler (a client context
// can neither draw nor be a blit source), so the buffer is filled and copied
// here and nowhere else; the idle step asks for a repaint of a cell instead.
#include "views/thumbview.h"

#include <cairo.h>

#include <wx/app.h>
#include <wx/confbase.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/region.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "catalogue/kivora.h"
#include "imaging/photoframe.h"
#include "settings/settings.h"
#include "views/thumbview_cellpainter.h"
#include "views/thumbview_look.h"

namespace {

// What of `update` the toolkit repaints.  wxGTK hands a paint the box around
// the area the toolkit invalidated since its last frame (the extents of the
// paint context's clip), so two cells refreshed far apart make one box with
// every cell between them; the context's clip itself holds the area, as
// rectangles.  `update` is narrowed to them: nothing outside them would reach
// the screen, so nothing there is drawn or copied.  Unchanged when the clip
// cannot be read as rectangles of whole pixels.
void NarrowToPaintClip(wxPaintDC &dc, wxRegion *update)
{
  wxGraphicsContext *graphics = dc.GetGraphicsContext();
  cairo_t *cairo = graphics ? static_cast<cairo_t *>(graphics->GetNativeContext()) : nullptr;
  if (!cairo)
    return;
  cairo_rectangle_list_t *list = cairo_copy_clip_rectangle_list(cairo);
  bool whole = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles > 0;
  wxRegion clip;
  for (int k = 0; whole && k < list->num_rectangles; ++k) {
    const cairo_rectangle_t &r = list->rectangles[k];
    whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
            r.height == std::floor(r.height) && std::fabs(r.x) < 1e6 && std::fabs(r.y) < 1e6 && r.width < 1e6 &&
            r.height < 1e6;
    if (whole)
      clip.Union(wxRect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                        static_cast<int>(r.height)));
  }
  cairo_rectangle_list_destroy(list);
  if (whole)
    update->Intersect(clip);
}

} // namespace

void MyThumbView::OnEraseBackground(wxEraseEvent &)
{
  // Nothing: the paint covers every pixel of the update area.
}

void MyThumbView::VisibleRange(int outerHeight, long long *first, long long *end) const
{
  const int shown = static_cast<int>(std::min<size_t>(m_kivora->m_shownPhotos.GetCount(), INT_MAX));
  int ytop = 0;
  int ybottom = 0;
  m_window->CalcUnscrolledPosition(0, 0, nullptr, &ytop);
  m_window->CalcUnscrolledPosition(0, outerHeight, nullptr, &ybottom);
  *first = static_cast<long long>(std::max(ytop, 0) / m_cellHeight) * m_columns;
  *end = std::min<long long>(shown, static_cast<long long>(m_columns) * (std::max(ybottom, 0) / m_cellHeight + 1));
}

bool MyThumbView::VisibleQueueIsStale(int outerHeight) const
{
  long long first = 0, end = 0;
  VisibleRange(outerHeight, &first, &end);
  return first != m_queuedFirst || end != m_queuedEnd || m_kivora->m_filterVersion != m_queuedFilterVersion ||
         m_kivora->m_shownPhotos.GetCount() != m_queuedShown;
}

void MyThumbView::RefillVisibleQueue(int outerHeight)
{
  MyKivora &kivora = *m_kivora;
  long long first = 0, end = 0;
  VisibleRange(outerHeight, &first, &end);
  m_queuedFirst = first;
  m_queuedEnd = end;
  m_queuedFilterVersion = kivora.m_filterVersion;
  m_queuedShown = kivora.m_shownPhotos.GetCount();
  // The cells come in the shown list's order; the queue keeps the reverse
  // order, so the idle step takes the smallest name from its back.
  // The loaded images of these rows are the ones on screen, which the
  // catalogue keeps whatever its memory budget.
  std::vector<MyKivoraItem *> missing;
  kivora.BeginThumbnailsOnScreen();
  for (long long i = first; i < end; ++i) {
    MyKivoraItem *photo = kivora.m_shownPhotos[static_cast<size_t>(i)];
    if (!photo->m_thumbnail)
      missing.push_back(photo);
    else
      kivora.NoteThumbnailOnScreen(photo);
  }
  std::reverse(missing.begin(), missing.end());
  kivora.m_visibleThumbQueue.AssignSorted(std::move(missing));
}

void MyThumbView::RefreshArea(const wxRect &rect)
{
  const wxRect area = rect.Intersect(wxRect(m_window->GetClientSize()));
  if (area.IsEmpty())
    return;
  m_pendingArea.Union(area);
  m_window->RefreshRect(area, false);
}

void MyThumbView::OnPaint(wxPaintEvent &)
{
  wxPaintDC dc(m_window);
  const int outerHeight = m_window->GetSize().y;
  const wxSize client = m_window->GetClientSize();
  const wxString upLeft = ThumbCaptionTemplate(settings::kThumbViewUpLeft);
  const wxString lowRight = ThumbCaptionTemplate(settings::kThumbViewLowRight);

  // A paint before the first size event finds the 1-by-1 buffer; the
  // update area must lie inside the buffer to be copied from it.
  if (client.x > 0 && client.y > 0 && (!m_buffer.IsOk() || m_buffer.GetSize() != client)) {
    m_buffer.Create(client);
    m_bufferValid.Clear();
  }
  int scrollY = 0;
  m_window->CalcUnscrolledPosition(0, 0, nullptr, &scrollY);
  if (scrollY != m_bufferScrollY) {
    // The toolkit moved the window's pixels; the buffer's are where they were.
    m_bufferValid.Clear();
    m_bufferScrollY = scrollY;
  }
  wxRegion update = m_window->GetUpdateRegion();
  update.Intersect(wxRect(m_buffer.IsOk() ? m_buffer.GetSize() : wxSize()));
  NarrowToPaintClip(dc, &update);
  // Where the paint context's clip cannot be read, the update area is the
  // box around every refresh since the toolkit's last frame, so the update
  // area of two cells far apart, or of a layout that changed two cells, is
  // the box with every cell in between.  When that box is no more than what
  // the grid itself asked to repaint, and the buffer holds what the screen
  // shows all over it, only the cells the grid asked for are drawn; the rest
  // of the box is copied from the buffer as it stands.  Otherwise (a refresh
  // from elsewhere, a scroll, a new buffer) every cell that meets the update
  // area is drawn.
  // A box of the whole client area is taken as a refresh of everything
  // (a click, a command, another window's refresh) unless the grid's own
  // refreshes cover it all.
  wxRegion drawArea = update;
  const wxRect whole(client);
  if (!m_pendingArea.IsEmpty() && m_bufferValid.Contains(update.GetBox()) == wxInRegion &&
      (update.GetBox() != whole || m_pendingArea.Contains(whole) == wxInRegion)) {
    wxRegion outside(update);
    outside.Subtract(m_pendingArea.GetBox());
    if (outside.IsEmpty()) {
      drawArea = m_pendingArea;
      drawArea.Intersect(update);
    }
  }
  m_pendingArea.Clear();
  std::vector<wxRect> rects; // to fill and draw
  for (wxRegionIterator it(drawArea); it; ++it)
    if (!it.GetRect().IsEmpty())
      rects.push_back(it.GetRect());
  std::vector<wxRect> copies; // to copy to the window
  for (wxRegionIterator it(update); it; ++it)
    if (!it.GetRect().IsEmpty())
      copies.push_back(it.GetRect());
  // The queue follows the screen on every paint, whatever the update area.
  RefillVisibleQueue(outerHeight);
  // A cell on screen without its picture is loaded by the idle work, which
  // may have come to rest before this paint: a photo replaced on disk lets
  // its old image go in an idle step, and the paint that finds its cell
  // empty comes at the next frame.  Nothing else would wake the idle work
  // until the next input.  A thumbnail that fails is tried once per paint,
  // as before: the try repaints nothing.
  if (!m_kivora->m_visibleThumbQueue.IsEmpty())
    wxWakeUpIdle();
  if (copies.empty())
    return;

  // The ground with the grey brush alone: the toolkit's outline of a
  // rectangle drawn with a pen leaves its corner pixels blended with what
  // the buffer held there (the corner of a frame that the cell no longer
  // draws would stay faintly).  Then the grey pen, and a transparent brush
  // for the frames' outlines.
  wxMemoryDC memory(m_buffer);
  memory.SetPen(*wxTRANSPARENT_PEN);
  memory.SetBrush(g_greyBrush);
  for (const wxRect &rect : rects)
    memory.DrawRectangle(rect);
  memory.SetPen(g_greyPen);
  memory.SetBrush(*wxTRANSPARENT_BRUSH);

  m_window->PrepareDC(dc);
  m_window->PrepareDC(memory);
  // What a cell draws past its edges (a long caption) stays out of the
  // cells that are not drawn again.
  memory.SetDeviceClippingRegion(drawArea);

  const wxFont font(ThumbGridFontPoints(m_cellHeight), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                    wxFONTWEIGHT_NORMAL, false, "Tahoma", wxFONTENCODING_DEFAULT);
  memory.SetFont(font);

  // The cells that meet a rectangle to draw: those whose inside shares a
  // pixel with it.  A cell that only touches a rectangle's right or bottom
  // edge is not drawn, so the repaint of one cell draws that cell alone.
  // Pixels right of the last column belong to no cell.
  const long long shown = static_cast<long long>(m_kivora->m_shownPhotos.GetCount());
  std::vector<long long> cells;
  if (m_cellWidth > 0 && m_cellHeight > 0) {
    for (const wxRect &rect : rects) {
      int ul = 0, ut = 0, ur = 0, ub = 0;
      m_window->CalcUnscrolledPosition(rect.x, rect.y, &ul, &ut);
      m_window->CalcUnscrolledPosition(rect.x + rect.width, rect.y + rect.height, &ur, &ub);
      ul = std::max(ul, 0);
      ut = std::max(ut, 0);
      if (ur <= ul || ub <= ut)
        continue;
      const long long firstRow = ut / m_cellHeight;
      const long long lastRow = (ub - 1) / m_cellHeight;
      const int firstColumn = ul / m_cellWidth;
      const int lastColumn = std::min((ur - 1) / m_cellWidth, m_columns - 1);
      for (long long row = firstRow; row <= lastRow && row * m_columns < shown; ++row)
        for (int column = firstColumn; column <= lastColumn && row * m_columns + column < shown; ++column)
          cells.push_back(row * m_columns + column);
    }
    // And the cells whose earlier paints drew into a rectangle (a long
    // caption running into the cell beside it, a turned one into the row
    // below): a full repaint draws them over their neighbours, in order.
    for (long long i = m_looksFirst; i < m_looksFirst + static_cast<long long>(m_looks.size()) && i < shown; ++i) {
      const wxRect reach = SlotReach(i);
      if (reach.IsEmpty())
        continue;
      for (const wxRect &rect : rects)
        if (reach.Intersects(rect)) {
          cells.push_back(i);
          break;
        }
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  }
  std::vector<DrawnCell> drawn(cells.size());
  if (!cells.empty() && !m_keptTexts)
    m_keptTexts = std::make_unique<ThumbTextCache>();
  {
    ThumbCellPainter painter(memory, ThumbCellPainter::Route::Cheapest, m_keptTexts.get());
    for (size_t k = 0; k < cells.size(); ++k) {
      drawn[k].index = cells[k];
      DrawCell(painter, static_cast<int>(cells[k]), upLeft, lowRight, &drawn[k].upper, &drawn[k].lower,
               &drawn[k].reach);
    }
  }

  memory.DestroyClippingRegion();
  memory.SetFont(wxNullFont);
  memory.SetPen(wxNullPen);
  memory.SetBrush(wxNullBrush);
  memory.SetDeviceOrigin(0, 0);
  dc.SetDeviceOrigin(0, 0);
  for (const wxRect &rect : copies)
    dc.Blit(rect.x, rect.y, rect.width, rect.height, &memory, rect.x, rect.y, wxCOPY, false);
  memory.SelectObject(wxNullBitmap);
  m_bufferValid.Union(update);

  // What the screen shows now, for the next layout.  The empty slots in
  // the area were painted as ground.
  long long first = 0, end = 0;
  ScreenSlots(&first, &end);
  for (long long i = std::max(first, shown); i < end; ++i) {
    drawn.emplace_back();
    drawn.back().index = i;
  }
  NoteDrawnCells(drawn, drawArea, upLeft, lowRight);
}
