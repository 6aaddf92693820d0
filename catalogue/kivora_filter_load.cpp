// The shown list after a folder load, brought up to date from the photos the
// load's database read made or named, instead of a rebuild over every photo
// (kivora.h, ShownListIsCurrent and RefilterAfterLoad).
//
// A start loads its folders one after the other, each with a rebuild of the
// shown list; with a filter set every rebuild tested every photo loaded so
// far, quadratic in the catalogue's size (500 rebuilds over up to 100,000
// photos).  Between two folder loads nothing else runs unless the user acts,
// and a load changes only the photos its database names: the others pass or
// fail the filter as they did, so the previous shown list is the result for
// them.  The mark that the rebuild left with the list (kivora_filter.h) tells
// whether that holds.
#include "catalogue/kivora.h"
#include "catalogue/kivora_filter.h"

#include <wx/image.h>

#include <algorithm>
#include <memory>
#include <vector>

bool MyKivora::ShownListIsCurrent() const
{
  const ShownListNote *note = NoteOfShownList(*this);
  // Category operations move m_dataVersion (a category made, given, taken
  // or removed), the photo list counts its changes, and every image the
  // catalogue loads into a record is counted.
  return note && note->mark.dataVersion == m_dataVersion && note->mark.thumbnailLoads == m_thumbnailLoads &&
         note->mark.photoChanges == m_photos.Changes();
}

bool MyKivora::RefilterAfterLoad(const DatabasePhotos &photos)
{
  // Kept alive while the list it came with is replaced.
  const std::shared_ptr<const ShownListNote> note =
      std::static_pointer_cast<const ShownListNote>(m_shownPhotos.Note());
  // Photos that compare equal need the order of m_photos among them, which
  // only the rebuild follows.
  if (!note || !note->equalNeighbours.empty())
    return false;
  FilterLists lists(m_categories);
  const ShownListMark &was = note->mark;
  // A key of the database may have made a category of the show or the
  // excluding list ("+||Places"): then every photo may pass otherwise.
  if (lists.Show() != was.show || lists.Exclude() != was.exclude || m_showAll != was.showAll ||
      m_excludeAll != was.excludeAll)
    return false;

  const auto before = [](MyKivoraItem *a, MyKivoraItem *b) { return CompareItemsByName(a, b) < 0; };
  // The photos whose test may have changed: those the read made, which were
  // in no list, and those it named, which may have got categories.  Nothing
  // else changed since the list was made.
  std::vector<MyKivoraItem *> named = photos.named;
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  std::vector<MyKivoraItem *> leaving, joining;
  for (MyKivoraItem *photo : named) {
    const bool shown = m_shownPhotos.IndexOfPointer(photo) >= 0;
    const bool passes = lists.Passes(photo, m_showAll, m_excludeAll);
    if (shown && !passes)
      leaving.push_back(photo);
    else if (!shown && passes)
      joining.push_back(photo);
  }
  for (MyKivoraItem *photo : photos.made)
    if (lists.Passes(photo, m_showAll, m_excludeAll))
      joining.push_back(photo);
  std::stable_sort(joining.begin(), joining.end(), before);
  for (size_t k = 1; k < joining.size(); ++k)
    if (CompareItemsByName(joining[k - 1], joining[k]) == 0)
      return false;
  std::sort(leaving.begin(), leaving.end());

  // Where each photo that joins goes in the previous list, as the rebuild
  // over every photo in order puts it.
  const std::vector<MyKivoraItem *> &previous = m_shownPhotos.Items();
  std::vector<size_t> places;
  places.reserve(joining.size());
  auto from = previous.cbegin();
  for (MyKivoraItem *photo : joining) {
    const auto at = std::upper_bound(from, previous.cend(), photo, before);
    if (at != previous.cbegin() && CompareItemsByName(*(at - 1), photo) == 0)
      return false;
    places.push_back(static_cast<size_t>(at - previous.cbegin()));
    from = at;
  }
  std::vector<MyKivoraItem *> holding;
  for (MyKivoraItem *photo : joining)
    if (photo->m_thumbnail)
      holding.push_back(photo);
  std::sort(holding.begin(), holding.end());

  m_selectedPhotos.Empty();
  m_visibleThumbQueue.Empty();
  ++m_filterVersion;
  ++m_viewVersion;
  m_currentPhoto = -1;
  // With no photo leaving and no image in the previous list, the queue made
  // with it (still the same) is that list backwards: both take the photos
  // that join where they go, in place, where copies of both lists were made
  // at every load (a start with every photo shown copied lists of up to
  // 100,000 photos 500 times).
  if (leaving.empty() && !was.shownHoldImages && note->queueChanges == m_thumbQueue.Changes()) {
    const size_t count = previous.size();
    std::vector<MyKivoraItem *> queued;
    std::vector<size_t> queuedAt;
    for (size_t k = joining.size(); k-- > 0;) {
      if (std::binary_search(holding.begin(), holding.end(), joining[k]))
        continue;
      queued.push_back(joining[k]);
      queuedAt.push_back(count - places[k]);
    }
    m_shownPhotos.InsertSortedAt(joining, places);
    m_thumbQueue.InsertSortedAt(queued, queuedAt);
    StoreShownListNote(lists, !holding.empty());
    return true;
  }

  // The previous list without the photos that leave it, with those that
  // join it merged in.
  std::vector<MyKivoraItem *> shown;
  shown.reserve(previous.size() + joining.size());
  const auto keep = [&](std::vector<MyKivoraItem *>::const_iterator begin,
                        std::vector<MyKivoraItem *>::const_iterator end) {
    if (leaving.empty()) {
      shown.insert(shown.end(), begin, end);
      return;
    }
    for (auto at = begin; at != end; ++at)
      if (!std::binary_search(leaving.begin(), leaving.end(), *at))
        shown.push_back(*at);
  };
  size_t kept = 0;
  for (size_t k = 0; k < joining.size(); ++k) {
    keep(previous.cbegin() + static_cast<std::ptrdiff_t>(kept),
         previous.cbegin() + static_cast<std::ptrdiff_t>(places[k]));
    shown.push_back(joining[k]);
    kept = places[k];
  }
  keep(previous.cbegin() + static_cast<std::ptrdiff_t>(kept), previous.cend());

  // The images of the photos shown before are dropped, when any can hold
  // one, as ApplyFilter drops them.
  if (was.shownHoldImages) {
    for (MyKivoraItem *photo : previous) {
      delete photo->m_thumbnail;
      photo->m_thumbnail = nullptr;
    }
  }
  // Every photo shown before lost its image (or held none), so only one
  // that joins can hold one: it was not shown, keeps it and waits for none.
  // The queue is the shown list backwards without those, taken without a
  // look at the other records, which lie all over the heap.
  std::vector<MyKivoraItem *> queue;
  if (holding.empty()) {
    queue.assign(shown.crbegin(), shown.crend());
  } else {
    queue.reserve(shown.size());
    for (auto at = shown.crbegin(); at != shown.crend(); ++at)
      if (!std::binary_search(holding.begin(), holding.end(), *at))
        queue.push_back(*at);
  }

  m_shownPhotos.AssignSorted(std::move(shown));
  m_thumbQueue.AssignSorted(std::move(queue));
  StoreShownListNote(lists, !holding.empty());
  return true;
}

void MyKivora::StoreShownListNote(const FilterLists &lists, bool shownHoldImages)
{
  auto next = std::make_shared<ShownListNote>();
  next->mark = MarkShownList(lists, shownHoldImages);
  next->queueChanges = m_thumbQueue.Changes();
  m_shownPhotos.SetNote(std::move(next));
  m_needsRelayout = true;
}
