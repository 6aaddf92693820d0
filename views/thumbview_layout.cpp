// The thumbnail grid's layout: cells, columns and rows from the thumbnail
// size and the client width, and the scrolled window's scroll rate and
// virtual height.
#include "views/thumbview.h"

#include <wx/scrolwin.h>

#include <algorithm>
#include <climits>

#include "catalogue/kivora.h"

int ThumbGridFontPoints(int cellHeight)
{
  return cellHeight > 139 ? 10 : std::max(cellHeight / 14, 1);
}

ThumbGridGeometry ComputeThumbGridGeometry(int thumbSize, int clientWidth, int count)
{
  thumbSize = std::max(thumbSize, 1);
  clientWidth = std::max(clientWidth, 0);
  count = std::max(count, 0);
  ThumbGridGeometry g;
  // 64-bit products: a thumbnail size near INT_MAX must not wrap.
  const long long cell = static_cast<long long>(thumbSize) * 11 / 10;
  g.cellHeight = static_cast<int>(std::clamp<long long>(cell, 1, INT_MAX));
  g.columns = std::max(clientWidth / g.cellHeight, 1);
  g.cellWidth = clientWidth / g.columns;
  g.rows = static_cast<int>((static_cast<long long>(count) + g.columns - 1) / g.columns);
  // A scroll rate of 0 raises the toolkit's assertion (sizes below 8).
  const long long unit = static_cast<long long>(thumbSize) * 11 / 80;
  g.scrollUnit = static_cast<int>(std::clamp<long long>(unit, 1, INT_MAX));
  g.fontPoints = ThumbGridFontPoints(g.cellHeight);
  // From the whole product, not from the cell height: for sizes that are not
  // multiples of 10 the virtual height may exceed rows * cellHeight by a few
  // pixels.  The toolkit's int caps it.
  const long long virtualHeight = static_cast<long long>(g.rows) * thumbSize * 11 / 10;
  g.virtualHeight = static_cast<int>(std::min<long long>(virtualHeight, INT_MAX));
  return g;
}

void MyThumbView::Relayout(int size)
{
  m_thumbSize = size;
  wxSizeEvent event;
  OnSize(event);
}

void MyThumbView::OnSize(wxSizeEvent &)
{
  // The layout divides by the cell height; a size below 1 would divide by 0.
  if (m_thumbSize < 1)
    m_thumbSize = 1;
  int width = 0;
  int height = 0;
  m_window->GetClientSize(&width, &height);

  const int shown = static_cast<int>(std::min<size_t>(m_kivora->m_shownPhotos.GetCount(), INT_MAX));
  const ThumbGridGeometry g = ComputeThumbGridGeometry(m_thumbSize, width, shown);
  // The cells stay where they were when the thumbnail size and the client
  // size stay (the cell sizes, the columns and the scroll unit follow from
  // those two); only the rows may differ.
  const bool sameCells =
      m_thumbSize == m_laidOutThumbSize && width == m_laidOutClientWidth && height == m_laidOutClientHeight;
  m_laidOutThumbSize = m_thumbSize;
  m_laidOutClientWidth = width;
  m_laidOutClientHeight = height;
  m_cellHeight = g.cellHeight;
  m_columns = g.columns;
  m_rows = g.rows;
  m_cellWidth = g.cellWidth;
  m_laidOutCount = static_cast<size_t>(shown);

  // A buffer that does not exist counts as 0 by 0; a client area of 0 pixels
  // keeps the old one, since the toolkit cannot make an empty bitmap.
  const wxSize have = m_buffer.IsOk() ? m_buffer.GetSize() : wxSize(0, 0);
  if (have != wxSize(width, height) && width > 0 && height > 0)
    m_buffer.Create(width, height);

  // The scrolled window recomputes its scroll bars (and may scroll) at
  // every call, so an unchanged rate or height is not set again while the
  // client size stays too (the grid takes the window's size events, so
  // after a resize these calls are what fits the scroll bars to it).
  if (!sameCells)
    m_window->SetScrollRate(0, g.scrollUnit);
  if (!sameCells || g.virtualHeight != m_laidOutVirtualHeight) {
    m_window->SetVirtualSize(-1, g.virtualHeight);
    m_laidOutVirtualHeight = g.virtualHeight;
  }
  // A layout that changed no cell on screen repaints nothing; one that
  // moved the cells repaints the whole window.
  if (sameCells) {
    RefreshChangedCells();
  } else {
    // The buffer shows the old cells: nothing of it is copied again.
    ForgetLooks();
    m_bufferValid.Clear();
    m_window->Refresh(false);
  }
}

void MyThumbView::FollowAddedPhoto(int index)
{
  int width = 0;
  int height = 0;
  m_window->GetClientSize(&width, &height);
  const int shown = static_cast<int>(std::min<size_t>(m_kivora->m_shownPhotos.GetCount(), INT_MAX));
  const ThumbGridGeometry g = ComputeThumbGridGeometry(m_thumbSize, width, shown);
  m_rows = g.rows;
  m_laidOutCount = static_cast<size_t>(shown);
  int virtualWidth = 0;
  int virtualHeight = 0;
  m_window->GetVirtualSize(&virtualWidth, &virtualHeight);
  if (virtualHeight != g.virtualHeight)
    m_window->SetVirtualSize(-1, g.virtualHeight);
  m_laidOutVirtualHeight = g.virtualHeight;
  // The top of the photo's row in client coordinates; a row above the
  // window's top repaints from the top.
  const int top = std::max(CellClientRect(index).y, 0);
  if (top < height)
    RefreshArea(wxRect(0, top, width, height - top));
}
