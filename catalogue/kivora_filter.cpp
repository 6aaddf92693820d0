// The filter of shown photos: which photos the thumbnail grid shows, chosen
// by the show list (categories with CAT_FILTER) and the excluding list (the
// other categories with CAT_EXCLUDE).  A photo carries a category when it
// holds it or any category below it.
#include "catalogue/kivora.h"
#include "catalogue/kivora_filter.h"

#include <wx/image.h>

#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

FilterLists::FilterLists(const MyCategoryArray &categories)
{
  for (MyCategory *category : categories) {
    if (category->m_flags & CAT_FILTER)
      m_show.push_back(category);
    else if (category->m_flags & CAT_EXCLUDE)
      m_exclude.push_back(category);
  }
  // Sorted by address for the look-ups: the show and excluding tests ask
  // only which members are ticked, never in what order they stand.
  std::sort(m_show.begin(), m_show.end());
  std::sort(m_exclude.begin(), m_exclude.end());
  m_showTicks.assign(m_show.size(), 0);
  m_excludeTicks.assign(m_exclude.size(), 0);
}

bool FilterLists::Passes(const MyKivoraItem *photo, bool showAll, bool excludeAll)
{
  if (Empty())
    return true;
  // A new mark per photo: a tick of an earlier photo never counts, and a
  // category reached by several routes is counted once.
  if (++m_mark == 0) {
    std::fill(m_showTicks.begin(), m_showTicks.end(), 0);
    std::fill(m_excludeTicks.begin(), m_excludeTicks.end(), 0);
    m_mark = 1;
  }
  size_t shown = 0, excluded = 0;
  for (const MyCategory *held : photo->m_categories) {
    for (const MyCategory *c = held; c; c = c->m_parent) {
      // Most categories are in neither list: no look-up for them.
      if (c->m_flags & CAT_FILTER)
        shown += Tick(m_show, m_showTicks, c);
      else if (c->m_flags & CAT_EXCLUDE)
        excluded += Tick(m_exclude, m_excludeTicks, c);
    }
  }
  const bool showPasses = m_show.empty() || (showAll ? shown == m_show.size() : shown > 0);
  const bool excludeFails = !m_exclude.empty() && (excludeAll ? excluded == m_exclude.size() : excluded > 0);
  return showPasses && !excludeFails;
}

// Ticks `c` off when it stands in `list` and is not ticked yet for this
// photo; 1 when it was ticked now.
size_t FilterLists::Tick(const std::vector<const MyCategory *> &list, std::vector<uint32_t> &ticks,
                         const MyCategory *c)
{
  const auto at = std::lower_bound(list.begin(), list.end(), c);
  if (at == list.end() || *at != c)
    return 0;
  uint32_t &tick = ticks[static_cast<size_t>(at - list.begin())];
  if (tick == m_mark)
    return 0;
  tick = m_mark;
  return 1;
}

namespace {

// Asks the processor to fetch what the rebuild will read of the photos a few
// places ahead: the records lie scattered over the heap, where the memory's
// own prefetching cannot follow, and at 10^5 photos they no longer fit in
// the caches.  The record first, its name and categories once the record
// has arrived.
void Prefetch(const std::vector<MyKivoraItem *> &photos, size_t k)
{
  constexpr size_t kRecordAhead = 16, kDataAhead = 8;
  if (k + kRecordAhead < photos.size()) {
    // Only addresses are taken here; nothing of the record is read yet.
    const MyKivoraItem *record = photos[k + kRecordAhead];
    __builtin_prefetch(&record->m_name);
    __builtin_prefetch(&record->m_thumbnail);
    __builtin_prefetch(&record->m_categories);
  }
  if (k + kDataAhead < photos.size()) {
    const MyKivoraItem *photo = photos[k + kDataAhead];
    __builtin_prefetch(photo->m_name.wx_str());
    if (!photo->m_categories.empty())
      __builtin_prefetch(photo->m_categories.data());
  }
}

// Whether `photo` belongs in the thumbnail queue: its image is not loaded.
bool NeedsThumbnail(const MyKivoraItem *photo) { return photo->m_thumbnail == nullptr; }

// The two results of a rebuild, filled one photo after another in the shown
// list's order, as FilterItem on every photo in order would leave them: the
// shown list as it comes, and the thumbnail queue backwards with every run of
// equal photos in the order they came (sorted insertion after the equal ones
// keeps that order).  Also gathers the note of the list.
class RebuildResult {
 public:
  explicit RebuildResult(size_t room)
  {
    // Room for every photo at once: growing the lists step by step copied
    // them over and over (untouched room costs no memory on this system).
    m_shown.reserve(room);
    m_queue.reserve(room);
  }

  // Appends `photo`, which compared to the previous one as `order` says
  // (CompareItemsByName's sign; any value for the first photo).  False when
  // it came before the previous one: the photos are out of order.
  bool Append(MyKivoraItem *photo, int order, bool needsThumbnail)
  {
    if (!m_shown.empty()) {
      if (order > 0)
        return false;
      if (order == 0)
        m_note->equalNeighbours.emplace_back(m_shown.back(), photo);
    }
    if (m_shown.empty() || order != 0)
      m_runStart = m_shown.size();
    m_shown.push_back(photo);
    if (!needsThumbnail) {
      m_holdsImages = true;
      return true;
    }
    if (m_runStart == m_lastQueuedRun) {
      if (!m_equalRuns.empty() && m_equalRuns.back().second == m_queue.size())
        ++m_equalRuns.back().second;
      else
        m_equalRuns.emplace_back(m_queue.size() - 1, m_queue.size() + 1);
    }
    m_lastQueuedRun = m_runStart;
    m_queue.push_back(photo);
    return true;
  }

  // Hands the results to the catalogue's lists, the note with the shown one
  // and in it `mark` (whose shownHoldImages this sets).
  void Store(MyKivoraItemArray &shownPhotos, MyKivoraItemArray &thumbQueue, ShownListMark mark)
  {
    mark.shownHoldImages = m_holdsImages;
    m_note->mark = std::move(mark);
    std::reverse(m_queue.begin(), m_queue.end());
    const size_t n = m_queue.size();
    for (const auto &run : m_equalRuns)
      std::reverse(m_queue.begin() + static_cast<std::ptrdiff_t>(n - run.second),
                   m_queue.begin() + static_cast<std::ptrdiff_t>(n - run.first));
    std::sort(m_note->equalNeighbours.begin(), m_note->equalNeighbours.end());
    shownPhotos.AssignSorted(std::move(m_shown));
    thumbQueue.AssignSorted(std::move(m_queue));
    m_note->queueChanges = thumbQueue.Changes();
    shownPhotos.SetNote(std::move(m_note));
  }

  const std::vector<MyKivoraItem *> &Shown() const { return m_shown; }

 private:
  std::vector<MyKivoraItem *> m_shown, m_queue;
  // Runs of queued photos that compare equal, each a range [first, end) of
  // m_queue.
  std::vector<std::pair<size_t, size_t>> m_equalRuns;
  size_t m_runStart = 0;              // where the run of equal shown photos starts
  size_t m_lastQueuedRun = SIZE_MAX;  // m_runStart of the last queued photo
  bool m_holdsImages = false;         // a shown photo keeps its loaded image
  std::shared_ptr<ShownListNote> m_note = std::make_shared<ShownListNote>();
};

// The rebuild with both lists empty, when the previous shown list still
// carries its note: every photo passes, so the shown list is m_photos, and
// two photos that stood side by side in the previous list are not compared
// again (the note gives their order).  Only the photos that were not shown
// are read: their names for the comparison with their neighbours, their
// images for the queue (the previously shown ones have just lost theirs).
// False, with `result` to be thrown away, when m_photos does not hold every
// previously shown photo in the same order, or is out of order: the caller
// then rebuilds in full.
bool RebuildAllShown(const std::vector<MyKivoraItem *> &photos, const std::vector<MyKivoraItem *> &previous,
                     const ShownListNote &note, RebuildResult &result)
{
  size_t next = 0;                 // the next previously shown photo expected
  bool lastWasShown = false;       // the photo before was previously shown
  MyKivoraItem *last = nullptr;
  for (MyKivoraItem *photo : photos) {
    const bool wasShown = next < previous.size() && previous[next] == photo;
    if (wasShown)
      ++next;
    int order = 1;
    if (last) {
      // Two previously shown photos one after the other here stood side by
      // side in the previous list too: nothing came between them there.
      if (wasShown && lastWasShown)
        order = note.Equal(last, photo) ? 0 : -1;
      else
        order = CompareItemsByName(last, photo);
    }
    if (!result.Append(photo, order, wasShown || NeedsThumbnail(photo)))
      return false;
    last = photo;
    lastWasShown = wasShown;
  }
  return next == previous.size();
}

} // namespace

bool MyKivora::FilterItem(MyKivoraItem *photo)
{
  FilterLists lists(m_categories);
  if (!lists.Passes(photo, m_showAll, m_excludeAll))
    return false;
  // A photo stands in the shown list once, however often it is tested.
  const long shown = m_shownPhotos.AddUnlessHeld(photo);
  if (shown >= 0)
    KeepCurrentPhoto(static_cast<int>(shown), true);
  if (NeedsThumbnail(photo))
    m_thumbQueue.AddUnlessHeld(photo);
  return true;
}

ShownListMark MyKivora::MarkShownList(const FilterLists &lists, bool shownHoldImages) const
{
  ShownListMark mark;
  mark.dataVersion = m_dataVersion;
  mark.thumbnailLoads = m_thumbnailLoads;
  mark.photoChanges = m_photos.Changes();
  mark.show = lists.Show();
  mark.exclude = lists.Exclude();
  mark.showAll = m_showAll;
  mark.excludeAll = m_excludeAll;
  mark.shownHoldImages = shownHoldImages;
  return mark;
}

int MyKivora::ApplyFilter()
{
  // What the previous rebuild left, when nothing changed the shown list since.
  // The note stays alive while the list it came with is replaced.
  const std::shared_ptr<const ShownListNote> note =
      std::static_pointer_cast<const ShownListNote>(m_shownPhotos.Note());
  std::vector<MyKivoraItem *> previous;
  if (note)
    previous = m_shownPhotos.Items();

  // The grid reloads thumbnails for the new list, and memory keeps only those
  // of shown photos.  The records lie scattered over the heap: each is asked
  // for a few places ahead.
  {
    const std::vector<MyKivoraItem *> &shown = m_shownPhotos.Items();
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (i + kAhead < shown.size())
        __builtin_prefetch(&shown[i + kAhead]->m_thumbnail, 1);
      MyKivoraItem *photo = shown[i];
      delete photo->m_thumbnail;
      photo->m_thumbnail = nullptr;
    }
  }
  m_shownPhotos.Empty();
  m_selectedPhotos.Empty();
  m_thumbQueue.Empty();
  m_visibleThumbQueue.Empty();
  ++m_filterVersion;
  ++m_viewVersion;
  m_currentPhoto = -1;

  FilterLists lists(m_categories);
  const std::vector<MyKivoraItem *> &photos = m_photos.Items();
  // Whether a shown photo holds an image is the rebuild's to find (Store).
  ShownListMark mark = MarkShownList(lists, true);
  if (note && lists.Empty()) {
    // Every photo passes (a folder loaded with no filter set, say): only the
    // photos that were not shown before are looked at.
    RebuildResult result(photos.size());
    if (RebuildAllShown(photos, previous, *note, result)) {
      result.Store(m_shownPhotos, m_thumbQueue, std::move(mark));
      m_needsRelayout = true;
      return 0;
    }
  }

  // The same as FilterItem on every photo in order, with the lists built once
  // and the two results filled in one pass instead of one sorted insertion
  // per photo (a thumbnail queue is kept in descending order, so inserting
  // photo after photo would move the whole queue each time).
  RebuildResult result(photos.size());
  bool sorted = true;
  const size_t count = photos.size();
  for (size_t k = 0; k < count && sorted; ++k) {
    MyKivoraItem *photo = photos[k];
    Prefetch(photos, k);
    if (!lists.Passes(photo, m_showAll, m_excludeAll))
      continue;
    const int order = result.Shown().empty() ? 1 : CompareItemsByName(result.Shown().back(), photo);
    sorted = result.Append(photo, order, NeedsThumbnail(photo));
  }

  if (sorted) {
    result.Store(m_shownPhotos, m_thumbQueue, std::move(mark));
  } else {
    // m_photos out of its order (it should never be): insert one by one, as
    // the filter does for a single photo, so the result is the same anyway.
    // The list gets no note.
    for (MyKivoraItem *photo : photos) {
      if (!lists.Passes(photo, m_showAll, m_excludeAll))
        continue;
      m_shownPhotos.Add(photo);
      if (NeedsThumbnail(photo))
        m_thumbQueue.Add(photo);
    }
  }

  m_needsRelayout = true;
  return 0;
}

void MyKivora::KeepCurrentPhoto(int index, bool gained)
{
  if (index < 0 || m_currentPhoto < 0)
    return;
  if (gained) {
    if (index <= m_currentPhoto)
      ++m_currentPhoto;
  } else if (index < m_currentPhoto) {
    --m_currentPhoto;
  } else if (index == m_currentPhoto) {
    m_currentPhoto = -1;
  }
}
