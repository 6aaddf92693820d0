// CategoryChanges: the catalogue's list of the categories whose shown values
// changed since a holder last took the list, so that the category tree can
// bring its items up to date by visiting those records alone instead of
// every record of the catalogue.
//
// "Shown values" are what the tree shows of a record: its name
// (MyCategory::m_name), its two counts (m_count, m_subCount), its flags
// (m_flags, which choose its style and tell a sorted parent) and its icon
// (m_icon); and a record that was made is listed as well.  The catalogue's
// operations list every record whose shown value they change:
// CountAssignment (the one place counts change, for the category and each
// ancestor), RenameCategory, FindOrAddCategory (new records, and the "auto"
// kind given back), UpdateCategoryIcon, SetSubtreeFlags and
// PropagateSubtreeFlags, DemoteEmptiedAutoCategory, the special slots that
// enter the tree (SetSpecialInTree) and the folder found unwritable at its
// loading.  The flags the views set themselves (the show and excluding
// lists, CAT_SORTED while a sort runs once) are not listed: the view that
// sets them relabels the items itself or applies the filter, whose counter
// (m_filterVersion) has the tree relabel every item.  A record that leaves
// the catalogue is taken off the list (RemoveCategory), so the list never
// names a deleted record.
//
// Each record is listed once until the list is taken, in the order it was
// first listed; its place is kept in the record (MyCategory::m_changeMark),
// so listing a record already listed is one test of that record's memory,
// which the caller has just written.  Without a holder that takes it the
// list holds each category of the catalogue at most once.
//
// There is one taker in the program, the category tree; the number of takes
// tells a taker whether anyone else took the list since it did (then what it
// would find is incomplete, and it must look at every record).
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/records.h"

class CategoryChanges {
 public:
  CategoryChanges() = default;
  CategoryChanges(const CategoryChanges &) = delete;
  CategoryChanges &operator=(const CategoryChanges &) = delete;

  // Lists `category` (a record of the catalogue's tree) unless it is listed.
  void Note(MyCategory *category)
  {
    if (category->m_changeMark != 0)
      return;
    m_records.push_back(category);
    category->m_changeMark = static_cast<uint32_t>(m_records.size());
  }
  // Takes `category` off the list, to be called before it leaves the
  // catalogue: its entry becomes null.  Nothing for a record not listed.
  void Forget(MyCategory *category)
  {
    const uint32_t mark = category->m_changeMark;
    if (mark == 0)
      return;
    if (mark <= m_records.size() && m_records[mark - 1] == category)
      m_records[mark - 1] = nullptr;
    category->m_changeMark = 0;
  }
  // Moves the listed records into `into` (its former content dropped), in
  // the order they were first listed, with null entries for records
  // forgotten since; clears their marks and empties the list; counts one
  // take.  `into` keeps its storage for the next take, and so does the list.
  void Take(std::vector<MyCategory *> &into)
  {
    into.clear();
    into.swap(m_records);
    for (MyCategory *category : into)
      if (category)
        category->m_changeMark = 0;
    ++m_takes;
  }
  // The number of entries listed (forgotten ones included), and the
  // entries, in the order listed (null: forgotten).
  size_t Size() const { return m_records.size(); }
  const std::vector<MyCategory *> &Records() const { return m_records; }
  // The number of takes so far; it only grows (wrapping after 2^32).
  unsigned Takes() const { return m_takes; }

 private:
  std::vector<MyCategory *> m_records; // null: forgotten
  unsigned m_takes = 0;
};
