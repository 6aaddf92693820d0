// What the thumbnail grid's cells on screen show, and the refresh of those
// that changed.
//
// The catalogue asks for a new layout whenever anything about its shown
// photos may have changed: a folder loaded, the shown list rebuilt, a file
// the watcher reported again, a photo filed under a special category.  In a
// settle most of these change nothing on screen (the watcher lists every
// file of every folder it starts to watch, and each known photo brings a
// layout), so a layout that repainted the whole window each time kept the
// grid painting every cell at the toolkit's frame rate for as long as the
// catalogue worked.  Instead the paint notes the look of each cell it
// draws (ThumbCellLook: everything the paint takes from the catalogue), and
// a layout that keeps the geometry refreshes only the cells whose look is
// now another, each with its reach: what its paints drew past the cell (a
// portrait's turned caption below its row, a long name beside it), which
// would stay on screen where no other cell is drawn.
//
// Limits: a look compares the thumbnail image by identity, size and the
// times and sizes the catalogue keeps with it, not by its pixels; an image
// replaced in place by one of the same size, times and memory would not be
// seen (the catalogue always makes a new image with a new thumbnail file).
// The captions are compared as text only when something they are made of
// may have moved (the cell's categories or name, the catalogue's data or
// filter version, the count of category renames, the templates).  Those
// that move without a layout (a category given to a photo already under
// "Modified", a rename) have the idle handler compare them (OnIdle).
#include "views/thumbview.h"

#include <wx/confbase.h>
#include <wx/hashmap.h>
#include <wx/image.h>
#include <wx/region.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <functional>

#include "catalogue/kivora.h"
#include "catalogue/renames.h"
#include "imaging/photoframe.h"
#include "settings/settings.h"
#include "views/thumbview_look.h"

namespace {

// The parts of a look without its captions.
bool SameWithoutCaptions(const ThumbCellLook &a, const ThumbCellLook &b)
{
  return a.known == b.known && a.photo == b.photo && a.thumbnail == b.thumbnail &&
         a.thumbnailWidth == b.thumbnailWidth && a.thumbnailHeight == b.thumbnailHeight &&
         a.thumbnailTime == b.thumbnailTime && a.fileTime == b.fileTime && a.fileSize == b.fileSize &&
         a.marks == b.marks && a.state == b.state && a.categories == b.categories;
}

enum : uint32_t {
  kMarkCd = 1u,
  kMarkLost = 2u,
  kMarkModified = 4u,
  kMarkNew = 8u,
  kMarkRefused = 16u, // no thumbnail can be made: no "Loading..."
};

} // namespace

bool ThumbCellLook::operator==(const ThumbCellLook &other) const
{
  return SameWithoutCaptions(*this, other) && upper == other.upper && lower == other.lower;
}

void MyThumbView::ScreenSlots(long long *first, long long *end) const
{
  *first = 0;
  *end = 0;
  const wxSize client = m_window->GetClientSize();
  if (client.x <= 0 || client.y <= 0 || m_cellHeight <= 0)
    return;
  int top = 0;
  m_window->CalcUnscrolledPosition(0, 0, nullptr, &top);
  top = std::max(top, 0);
  const long long bottom = static_cast<long long>(top) + client.y; // exclusive
  *first = static_cast<long long>(top / m_cellHeight) * m_columns;
  *end = ((bottom - 1) / m_cellHeight + 1) * m_columns;
}

ThumbCellLook MyThumbView::LookOf(long long index) const
{
  ThumbCellLook look;
  look.known = true;
  const MyKivora &kivora = *m_kivora;
  if (index < 0 || static_cast<unsigned long long>(index) >= kivora.m_shownPhotos.GetCount())
    return look;
  const MyKivoraItem *photo = kivora.m_shownPhotos[static_cast<size_t>(index)];
  look.photo = photo;
  look.thumbnail = photo->m_thumbnail;
  if (photo->m_thumbnail) {
    look.thumbnailWidth = photo->m_thumbnail->GetWidth();
    look.thumbnailHeight = photo->m_thumbnail->GetHeight();
  }
  look.thumbnailTime = photo->m_thumbTime.IsValid() ? photo->m_thumbTime.GetValue().GetValue() : -1;
  look.fileTime = photo->m_fileTime.IsValid() ? photo->m_fileTime.GetValue().GetValue() : -1;
  look.fileSize = photo->m_fileSize;
  if (photo->m_flags & (ITEM_READONLY | ITEM_CDRECORD))
    look.marks |= kMarkCd;
  if (ThumbPhotoCarries(photo, kivora.m_specialCategories[SPECIAL_LOST]))
    look.marks |= kMarkLost;
  if (ThumbPhotoCarries(photo, kivora.m_specialCategories[SPECIAL_MODIFIED]))
    look.marks |= kMarkModified;
  if (ThumbPhotoCarries(photo, kivora.m_specialCategories[SPECIAL_NEW]))
    look.marks |= kMarkNew;
  if (photo->IsThumbnailRefused())
    look.marks |= kMarkRefused;
  look.state = ThumbFrameState(kivora, index, photo);
  size_t hash = wxStringHash()(photo->m_name);
  for (const MyCategory *category : photo->m_categories)
    hash = hash * 1000003u ^ std::hash<const MyCategory *>()(category);
  look.categories = hash;
  return look;
}

void MyThumbView::KeepLooksOf(long long first, long long end)
{
  if (first == m_looksFirst && static_cast<long long>(m_looks.size()) == end - first)
    return;
  std::vector<ThumbCellLook> looks(static_cast<size_t>(std::max<long long>(end - first, 0)));
  for (long long i = std::max(first, m_looksFirst);
       i < std::min(end, m_looksFirst + static_cast<long long>(m_looks.size())); ++i)
    looks[static_cast<size_t>(i - first)] = std::move(m_looks[static_cast<size_t>(i - m_looksFirst)]);
  m_looks = std::move(looks);
  m_looksFirst = first;
}

void MyThumbView::NoteDrawnCells(const std::vector<DrawnCell> &drawn, const wxRegion &update,
                                 const wxString &upLeft, const wxString &lowRight)
{
  long long first = 0, end = 0;
  ScreenSlots(&first, &end);
  KeepLooksOf(first, end);
  const wxRect client(m_window->GetClientSize());
  for (const DrawnCell &cell : drawn) {
    const long long i = cell.index;
    if (i < first || i >= end)
      continue;
    ThumbCellLook &noted = m_looks[static_cast<size_t>(i - first)];
    // The captions as the paint drew them.
    ThumbCellLook now = LookOf(i);
    now.upper = cell.upper;
    now.lower = cell.lower;
    // What this paint drew past the cell stays on screen where no later
    // paint covers it, as what earlier paints drew may: the slot's reach
    // grows until its next refresh.
    const wxRect reach = noted.reach.IsEmpty() ? cell.reach
                         : cell.reach.IsEmpty() ? noted.reach
                                                : wxRect(noted.reach).Union(cell.reach);
    const wxRect onScreen = CellClientRect(static_cast<int>(i)).Intersect(client);
    // What this paint drew past the area it drew in was clipped away: the
    // cell's picture grew past its old reach (a frame, a turned caption),
    // so the rest is painted at once, with the cells there.  It lies in
    // the reach noted now, so that paint asks for nothing more.
    const wxPoint corner = CellClientRect(static_cast<int>(i)).GetPosition();
    const wxRect drawnNow = cell.reach.IsEmpty()
                                ? wxRect()
                                : wxRect(corner + cell.reach.GetPosition(), cell.reach.GetSize()).Intersect(client);
    if (!drawnNow.IsEmpty() && (noted.reach.IsEmpty() || !noted.reach.Contains(cell.reach))) {
      wxRegion rest(drawnNow);
      rest.Subtract(update);
      for (wxRegionIterator it(rest); it; ++it)
        RefreshArea(it.GetRect());
    }
    if (update.Contains(onScreen) == wxInRegion)
      noted = std::move(now);
    else if (noted != now)
      noted = ThumbCellLook(); // partly old, partly new
    noted.reach = reach;
  }
  // The cells this paint left keep the captions they had, made from what
  // the looks were noted from before: only a paint of the whole screen
  // renews that.  Otherwise a category given while a thumbnail's cell was
  // waiting for its paint would never be compared in the other cells.
  if (update.Contains(client) == wxInRegion) {
    m_looksDataVersion = m_kivora->m_dataVersion;
    m_looksFilterVersion = m_kivora->m_filterVersion;
    m_looksRenames = CategoryRenames();
    m_looksUpLeft = upLeft;
    m_looksLowRight = lowRight;
  }
}

void MyThumbView::RefreshChangedCells()
{
  long long first = 0, end = 0;
  ScreenSlots(&first, &end);
  const wxString upLeft = ThumbCaptionTemplate(settings::kThumbViewUpLeft);
  const wxString lowRight = ThumbCaptionTemplate(settings::kThumbViewLowRight);
  const unsigned renames = CategoryRenames();
  const bool captionsMayHaveMoved = m_kivora->m_dataVersion != m_looksDataVersion ||
                                    m_kivora->m_filterVersion != m_looksFilterVersion ||
                                    renames != m_looksRenames || upLeft != m_looksUpLeft ||
                                    lowRight != m_looksLowRight;
  KeepLooksOf(first, end);
  for (long long i = first; i < end; ++i) {
    ThumbCellLook &was = m_looks[static_cast<size_t>(i - first)];
    bool changed = !was.known;
    if (!changed) {
      const ThumbCellLook now = LookOf(i);
      changed = !SameWithoutCaptions(now, was);
      if (!changed && captionsMayHaveMoved && now.photo && ThumbCellsShowCaptions(m_cellHeight))
        changed = now.photo->ExpandCaption(upLeft) != was.upper || now.photo->ExpandCaption(lowRight) != was.lower;
    }
    if (changed) {
      RefreshSlot(i);
      // Refreshed: its next paint notes what it shows then.  Until then
      // each layout refreshes it again, at no cost of comparing.
      was = ThumbCellLook();
    }
  }
  // Every cell on screen whose look is still known shows the captions of
  // now: the captions need no comparing again until something moves.
  m_looksDataVersion = m_kivora->m_dataVersion;
  m_looksFilterVersion = m_kivora->m_filterVersion;
  m_looksRenames = renames;
  m_looksUpLeft = upLeft;
  m_looksLowRight = lowRight;
}

bool MyThumbView::CaptionsMayHaveMoved() const
{
  return m_kivora->m_dataVersion != m_looksDataVersion || CategoryRenames() != m_looksRenames;
}

wxRect MyThumbView::SlotReach(long long index) const
{
  if (index < m_looksFirst || index >= m_looksFirst + static_cast<long long>(m_looks.size()))
    return wxRect();
  const wxRect &reach = m_looks[static_cast<size_t>(index - m_looksFirst)].reach;
  if (reach.IsEmpty())
    return wxRect();
  const wxRect cell = CellClientRect(static_cast<int>(index));
  return wxRect(cell.GetPosition() + reach.GetPosition(), reach.GetSize());
}

void MyThumbView::RefreshSlot(long long index)
{
  // With what its earlier paints drew past it: a portrait's turned caption
  // below its row stayed on the ground of an empty slot there when the
  // photo left the screen, and a placeholder's long caption in the cell
  // beside it when its thumbnail came.
  wxRect area = CellClientRect(static_cast<int>(index));
  const wxRect reach = SlotReach(index);
  if (!reach.IsEmpty())
    area.Union(reach);
  RefreshArea(area);
}

void MyThumbView::ForgetLooks()
{
  m_looks.clear();
  m_looksFirst = 0;
}
