// The thumbnail grid's idle handler: the one driver of the catalogue's
// background work, one step per idle event.  A step that finished the
// thumbnail of one photo repaints that cell's rectangle alone; the paint
// handler draws it (wxGTK 3 draws on a window only there).  The photos on
// screen come first also between a change of the view and its next paint.
#include "views/thumbview.h"

#include <wx/scrolwin.h>

#include <algorithm>
#include <climits>

#include "catalogue/kivora.h"

wxRect MyThumbView::CellClientRect(int index) const
{
  const int columns = m_columns > 0 ? m_columns : 1;
  const long long left = static_cast<long long>(index % columns) * m_cellWidth;
  const long long top = static_cast<long long>(index / columns) * m_cellHeight;
  // The scrolled window's own conversion from virtual to client
  // coordinates, the same that it gives a prepared device context.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  m_window->CalcScrolledPosition(static_cast<int>(left), static_cast<int>(std::min<long long>(top, INT_MAX)),
                                 &x0, &y0);
  m_window->CalcScrolledPosition(static_cast<int>(left + m_cellWidth),
                                 static_cast<int>(std::min<long long>(top + m_cellHeight, INT_MAX)), &x1, &y1);
  return wxRect(x0, y0, x1 - x0, y1 - y0);
}

void MyThumbView::OnIdle(wxIdleEvent &event)
{
  // Every paint refills the queue of the photos on screen, but the toolkit
  // paints at its frame rate while the idle steps run back to back: after
  // the filter emptied the queue, a scroll or a new layout, the steps until
  // the next paint would load the photos at the head of the general queue,
  // off the screen.  So the queue is refilled here too once the rows on
  // screen or the shown list differ from those of the last refill.  Only
  // then: a photo on screen whose thumbnail fails stays without image, and
  // refilling at every step would retry it at every step, ahead of all the
  // catalogue's other work.
  const int outerHeight = m_window->GetSize().y;
  if (VisibleQueueIsStale(outerHeight))
    RefillVisibleQueue(outerHeight);
  // Moved since the last layout the catalogue asked for, before this step:
  // by a command, not by the catalogue's own steps.
  const bool filteredByACommand = m_kivora->m_filterVersion != m_laidOutFilterVersion;
  const int result = m_kivora->DoIdleWork();
  if (result == IDLE_RELAYOUT) {
    wxSizeEvent size;
    OnSize(size);
    // A shown list that a command rebuilt (a filter, an exclusion) is
    // painted now, not at the toolkit's next frame: the command was run
    // just before this step, so the frame after it has mostly been drawn
    // already (the tree's changed line), and the next one comes a frame's
    // interval later (about 17 ms, longer than a filter of thousands of
    // photos), with idle steps loading other thumbnails in between.  A
    // folder's load rebuilds the list too, dozens of times in a row at the
    // start (inside the catalogue's steps, each followed by its layout);
    // those stay with the toolkit's frames, which merge them.
    if (filteredByACommand)
      m_window->Update();
    m_laidOutFilterVersion = m_kivora->m_filterVersion;
  } else if (result >= 0 && static_cast<size_t>(result) < m_kivora->m_shownPhotos.GetCount()) {
    const size_t count = m_kivora->m_shownPhotos.GetCount();
    if (count == m_laidOutCount + 1) {
      // A photo that appeared in a folder: the cells after it moved.
      FollowAddedPhoto(result);
    } else if (count != m_laidOutCount) {
      wxSizeEvent size;
      OnSize(size);
    } else {
      // A cell scrolled out of view gives a rectangle outside the client
      // area, which is clipped to nothing.  What the cell drew past its
      // edges (a placeholder's long caption) goes with it.
      RefreshSlot(result);
    }
  }
  // A category given to a photo on screen, taken from it or renamed changes
  // its captions, and only some such changes bring a layout (a photo newly
  // filed under "Modified"): the cells on screen are compared then, and
  // those whose captions read otherwise are repainted.  After this step's
  // own changes too, before the paint of a cell it reported.
  if (CaptionsMayHaveMoved())
    RefreshChangedCells();
  if (result != IDLE_NOTHING_LEFT)
    event.RequestMore();
}
