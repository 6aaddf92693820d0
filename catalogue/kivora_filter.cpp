// The filter of shown photos: which photos the thumbnail grid shows, chosen
// by the show list (categories with CAT_FILTER) and the excluding list (the
// other categories with CAT_EXCLUDE).  A photo carries a category when it
// holds it or any category below it.
#include "catalogue/kivora.h"

#include <wx/image.h>

#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The two lists of the filter, taken from the catalogue's categories, with a
// tick sheet for testing one photo after another without clearing it.
class FilterLists {
 public:
  explicit FilterLists(const MyCategoryArray &categories)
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

  bool Empty() const { return m_show.empty() && m_exclude.empty(); }

  // Whether `photo` passes the show test and the excluding test.
  bool Passes(const MyKivoraItem *photo, bool showAll, bool excludeAll)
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
    const bool excludeFails =
        !m_exclude.empty() && (excludeAll ? excluded == m_exclude.size() : excluded > 0);
    return showPasses && !excludeFails;
  }

 private:
  // Ticks `c` off when it stands in `list` and is not ticked yet for this
  // photo; 1 when it was ticked now.
  size_t Tick(const std::vector<const MyCategory *> &list, std::vector<uint32_t> &ticks,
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

  std::vector<const MyCategory *> m_show, m_exclude;
  std::vector<uint32_t> m_showTicks, m_excludeTicks;
  uint32_t m_mark = 0;
};

// Compares two texts as wxString::CmpNoCase does (characters folded with
// towlower, compared one by one), without folding the characters they share:
// the texts are compared exactly up to their first difference, and only the
// two characters there are folded.  Gives true with the sign in `order` when
// that settles it: the texts are identical (0), or the folded characters at
// the first difference differ.  Gives false when it does not (they fold alike,
// one text is the start of the other, or a NUL character comes first), and
// the caller asks CmpNoCase itself.
bool QuickCompareNoCase(const wxString &a, const wxString &b, int &order)
{
  const wxString::const_iterator aEnd = a.end(), bEnd = b.end();
  wxString::const_iterator i = a.begin(), j = b.begin();
  for (; i != aEnd && j != bEnd; ++i, ++j) {
    const wxUniChar x = *i, y = *j;
    if (x == 0)
      return false;
    if (x == y)
      continue;
    const wint_t fx = towlower(static_cast<wint_t>(x.GetValue())), fy = towlower(static_cast<wint_t>(y.GetValue()));
    if (fx == fy || y == 0)
      return false;
    order = fx < fy ? -1 : 1;
    return true;
  }
  if (i != aEnd || j != bEnd)
    return false;
  order = 0;
  return true;
}

// CompareItemsByName(a, b), mostly without its cost: consecutive photos of
// the sorted list share most of their names, and folding every character of
// two names for each pair took most of a rebuild's time.
int CompareNeighbours(MyKivoraItem *a, MyKivoraItem *b)
{
  int order = 0;
  if (QuickCompareNoCase(a->m_name, b->m_name, order)) {
    if (order != 0)
      return order;
    if (QuickCompareNoCase(a->m_folder, b->m_folder, order))
      return order;
  }
  return CompareItemsByName(a, b);
}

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

} // namespace

bool MyKivora::FilterItem(MyKivoraItem *photo)
{
  FilterLists lists(m_categories);
  if (!lists.Passes(photo, m_showAll, m_excludeAll))
    return false;
  // A photo stands in the shown list once, however often it is tested.
  if (m_shownPhotos.IndexOfPointer(photo) < 0)
    m_shownPhotos.Add(photo);
  if (NeedsThumbnail(photo) && m_thumbQueue.IndexOfPointer(photo) < 0)
    m_thumbQueue.Add(photo);
  return true;
}

int MyKivora::ApplyFilter()
{
  // The grid reloads thumbnails for the new list, and memory keeps only those
  // of shown photos.
  for (size_t i = 0; i < m_shownPhotos.GetCount(); ++i) {
    MyKivoraItem *photo = m_shownPhotos[i];
    delete photo->m_thumbnail;
    photo->m_thumbnail = nullptr;
  }
  m_shownPhotos.Empty();
  m_selectedPhotos.Empty();
  m_thumbQueue.Empty();
  m_visibleThumbQueue.Empty();
  ++m_filterVersion;
  ++m_viewVersion;
  m_currentPhoto = -1;

  // The same as FilterItem on every photo in order, with the lists built once
  // and the two results filled in one pass instead of one sorted insertion
  // per photo (a thumbnail queue is kept in descending order, so inserting
  // photo after photo would move the whole queue each time).
  FilterLists lists(m_categories);
  const std::vector<MyKivoraItem *> &photos = m_photos.Items();
  // Room for every photo at once: growing the two lists step by step copied
  // them over and over (untouched room costs no memory on this system).
  std::vector<MyKivoraItem *> shown, queue;
  shown.reserve(photos.size());
  queue.reserve(photos.size());
  // Runs of queued photos that compare equal (name and folder equal without
  // regard to case; a sound catalogue has none): the queue keeps each run in
  // the order the photos came, as sorted insertion after the equal ones does.
  // Each is a range [first, end) of `queue`.
  std::vector<std::pair<size_t, size_t>> equalRuns;
  bool sorted = true;
  size_t runStart = 0;                    // where the run of equal shown photos starts
  size_t lastQueuedRun = SIZE_MAX;        // runStart of the last queued photo
  MyKivoraItem *previous = nullptr;
  const size_t count = photos.size();
  for (size_t k = 0; k < count; ++k) {
    MyKivoraItem *photo = photos[k];
    Prefetch(photos, k);
    if (!lists.Passes(photo, m_showAll, m_excludeAll))
      continue;
    const int order = previous ? CompareNeighbours(previous, photo) : 1;
    if (order > 0 && previous)
      sorted = false;
    if (order != 0)
      runStart = shown.size();
    shown.push_back(photo);
    previous = photo;
    if (!NeedsThumbnail(photo))
      continue;
    if (runStart == lastQueuedRun) {
      if (!equalRuns.empty() && equalRuns.back().second == queue.size())
        ++equalRuns.back().second;
      else
        equalRuns.emplace_back(queue.size() - 1, queue.size() + 1);
    }
    lastQueuedRun = runStart;
    queue.push_back(photo);
  }

  if (sorted) {
    // The photos came in the shown list's order: it is `shown` as it stands,
    // and the queue is `queue` backwards with each run of equal photos put
    // back into its arrival order.
    std::reverse(queue.begin(), queue.end());
    const size_t n = queue.size();
    for (const auto &run : equalRuns)
      std::reverse(queue.begin() + static_cast<std::ptrdiff_t>(n - run.second),
                   queue.begin() + static_cast<std::ptrdiff_t>(n - run.first));
    m_shownPhotos.AssignSorted(std::move(shown));
    m_thumbQueue.AssignSorted(std::move(queue));
  } else {
    // m_photos out of its order (it should never be): insert one by one, as
    // the filter does for a single photo, so the result is the same anyway.
    for (MyKivoraItem *photo : shown)
      m_shownPhotos.Add(photo);
    for (MyKivoraItem *photo : queue)
      m_thumbQueue.Add(photo);
  }

  m_needsRelayout = 1;
  return 0;
}
