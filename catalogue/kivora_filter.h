// What the two ways of bringing the shown list up to date share: the full
// rebuild of MyKivora::ApplyFilter (kivora_filter.cpp) and the refilter after
// a folder load (kivora_filter_load.cpp).  A rebuild leaves a note with the
// list it made (SortedPtrArray drops it at the list's next change): what it
// learnt of the list's order, and the mark of what the list depended on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "catalogue/kivora.h"

// The two lists of the filter, taken from the catalogue's categories, with a
// tick sheet for testing one photo after another without clearing it.
class FilterLists {
 public:
  explicit FilterLists(const MyCategoryArray &categories);

  bool Empty() const { return m_show.empty() && m_exclude.empty(); }

  // Whether `photo` passes the show test and the excluding test.
  bool Passes(const MyKivoraItem *photo, bool showAll, bool excludeAll);

  // The show list and the excluding list, each sorted by address.
  const std::vector<const MyCategory *> &Show() const { return m_show; }
  const std::vector<const MyCategory *> &Exclude() const { return m_exclude; }

 private:
  size_t Tick(const std::vector<const MyCategory *> &list, std::vector<uint32_t> &ticks, const MyCategory *c);

  std::vector<const MyCategory *> m_show, m_exclude;
  std::vector<uint32_t> m_showTicks, m_excludeTicks;
  uint32_t m_mark = 0;
};

// What a shown list depended on when it was made, as far as a folder load
// that follows can tell it unchanged (MyKivora::ShownListIsCurrent).
struct ShownListMark {
  int dataVersion = 0;          // MyKivora::m_dataVersion after the rebuild
  uint64_t thumbnailLoads = 0;  // MyKivora::m_thumbnailLoads then
  uint64_t photoChanges = 0;    // m_photos.Changes() then
  // The filter lists and modes the list was made with.
  std::vector<const MyCategory *> show, exclude;
  bool showAll = true, excludeAll = false;
  // Whether a shown photo held a loaded image when the list was made (one
  // not shown before keeps its image); without one, and with no image loaded
  // since, the next rebuild has no image of a shown photo to drop.
  bool shownHoldImages = true;
};

// The note of a shown list made by a rebuild.  Names change only through
// RenamePhoto, which takes a shown photo out of the list and puts it back, so
// while the note is there the photos it speaks of still compare as they did.
struct ShownListNote {
  // (previous, photo) for each photo of the list that compared equal to the
  // one before it, sorted; usually none (two names of one folder that
  // differ only in case).
  std::vector<std::pair<MyKivoraItem *, MyKivoraItem *>> equalNeighbours;
  ShownListMark mark;
  // m_thumbQueue.Changes() right after the rebuild set the queue: while it
  // is the same, the queue is still the one made with this list.
  uint64_t queueChanges = UINT64_MAX;

  bool Equal(MyKivoraItem *previous, MyKivoraItem *photo) const
  {
    return !equalNeighbours.empty() &&
           std::binary_search(equalNeighbours.begin(), equalNeighbours.end(), std::make_pair(previous, photo));
  }
};

// The note of the present shown list, or null when the list changed since a
// rebuild made it.
inline const ShownListNote *NoteOfShownList(const MyKivora &kivora)
{
  return static_cast<const ShownListNote *>(kivora.m_shownPhotos.Note().get());
}
