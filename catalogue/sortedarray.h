// A sorted array of non-owning pointers with a comparison function: the form
// in which the catalogue keeps its photo lists, work queues and sorted
// category list.  Insertion puts the pointer at its sorted place (after the
// equal ones); lookup is a binary search in the array's order.
//
// AddLater defers insertions: the items wait in a side buffer and are merged
// into place in batches of a few hundred, and by the next call that reads or
// changes the array in any other way.  A run of insertions at scattered
// places then costs one pass over the array per batch instead of one shift
// per item, and every reader sees exactly the array that Add one by one
// would have made.
//
// The array's owner may attach a note about the present contents (what a
// rebuild learnt of them, say); every change of the contents drops it, so a
// note that is still there speaks of exactly the items the array holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_set>
#include <vector>

template <typename T>
class SortedPtrArray {
 public:
  using Compare = int (*)(T *, T *);

  explicit SortedPtrArray(Compare compare) : m_compare(compare) {}

  size_t GetCount() const { return Merged().size(); }
  bool IsEmpty() const { return Merged().empty(); }
  T *operator[](size_t i) const { return Merged()[i]; }
  T *Item(size_t i) const { return Merged()[i]; }
  T *Last() const { return Merged().back(); }
  Compare GetCompare() const { return m_compare; }

  // Inserts `item` after every item that compares equal; returns its index.
  size_t Add(T *item)
  {
    Merge();
    m_note.reset();
    auto at = std::upper_bound(m_items.begin(), m_items.end(), item,
                               [this](T *a, T *b) { return m_compare(a, b) < 0; });
    // Two statements: the insertion may move the items, and the operands of
    // one '-' may be evaluated in either order.
    const auto inserted = m_items.insert(at, item);
    return static_cast<size_t>(inserted - m_items.begin());
  }

  // Add without its result: the item is merged into place before the array
  // is next read or changed.  Items added this way keep the order of the
  // calls among equal ones, as Add does.
  void AddLater(T *item)
  {
    m_note.reset();
    m_waiting.push_back(item);
    m_waitingSet.insert(item);
    // Merged in batches, so that no single call (an idle step) pays for a
    // whole folder tree's photos at once: a batch costs a sort of its own
    // items and one pass over the array.
    if (m_waiting.size() >= kMergeBatch)
      Merge();
  }

  // Whether this very pointer is in the array (waiting items included),
  // without merging the waiting ones.
  bool ContainsPointer(T *item) const
  {
    if (m_waitingSet.count(item))
      return true;
    for (auto at = SortedLowerBound(item); at != m_items.end() && m_compare(*at, item) == 0; ++at)
      if (*at == item)
        return true;
    return false;
  }

  // Index of the first item that compares equal to `key`, or -1.
  int Index(T *key) const
  {
    Merge();
    auto at = LowerBound(key);
    if (at == m_items.end() || m_compare(*at, key) != 0)
      return -1;
    return static_cast<int>(at - m_items.begin());
  }

  // Index where `key` would be inserted before every equal item.
  size_t IndexForInsert(T *key) const
  {
    Merge();
    return static_cast<size_t>(LowerBound(key) - m_items.begin());
  }

  // Index of exactly this pointer (searching among the equal items), or -1.
  int IndexOfPointer(T *item) const
  {
    Merge();
    for (auto at = LowerBound(item); at != m_items.end() && m_compare(*at, item) == 0; ++at)
      if (*at == item)
        return static_cast<int>(at - m_items.begin());
    return -1;
  }

  void RemoveAt(size_t i, size_t count = 1)
  {
    Merge();
    m_note.reset();
    m_items.erase(m_items.begin() + i, m_items.begin() + i + count);
  }

  // Removes this pointer if present; returns whether it was.
  bool Remove(T *item)
  {
    int i = IndexOfPointer(item);
    if (i < 0)
      return false;
    RemoveAt(static_cast<size_t>(i));
    return true;
  }

  T *PopLast()
  {
    Merge();
    m_note.reset();
    T *item = m_items.back();
    m_items.pop_back();
    return item;
  }

  // Empties the array, waiting items included.
  void Empty()
  {
    m_note.reset();
    m_items.clear();
    DropWaiting();
  }
  void Reserve(size_t n) { m_items.reserve(n); }

  // Replaces the contents with `items`, which the caller has sorted in this
  // array's order (bulk rebuilds without one insertion per item); waiting
  // items are dropped with the old contents.
  void AssignSorted(std::vector<T *> items)
  {
    m_note.reset();
    m_items = std::move(items);
    DropWaiting();
  }

  const std::vector<T *> &Items() const { return Merged(); }

  // Attaches `note` to the present contents (shared, never changed through
  // the array); it is dropped by the next Add, AddLater, Remove, RemoveAt,
  // PopLast, Empty or AssignSorted.
  void SetNote(std::shared_ptr<const void> note) { m_note = std::move(note); }
  // The note attached to the present contents, or null.
  const std::shared_ptr<const void> &Note() const { return m_note; }

 private:
  typename std::vector<T *>::const_iterator LowerBound(T *key) const
  {
    return SortedLowerBound(key);
  }

  // The lower bound among the merged items only.
  typename std::vector<T *>::const_iterator SortedLowerBound(T *key) const
  {
    return std::lower_bound(m_items.begin(), m_items.end(), key,
                            [this](T *a, T *b) { return m_compare(a, b) < 0; });
  }

  const std::vector<T *> &Merged() const
  {
    Merge();
    return m_items;
  }

  // Puts the waiting items into place.  The stable sort keeps equal waiting
  // items in the order they came, and the merge puts each after the equal
  // items already there: what one Add per item in that order gives.
  //
  // The merge runs from the back of the grown array, so it needs no second
  // array: at each place the larger of the two last items goes there, and
  // of two equal ones the waiting item, which belongs after the other.
  void Merge() const
  {
    if (m_waiting.empty())
      return;
    const auto less = [this](T *a, T *b) { return m_compare(a, b) < 0; };
    std::stable_sort(m_waiting.begin(), m_waiting.end(), less);
    size_t items = m_items.size(), waiting = m_waiting.size();
    m_items.resize(items + waiting);
    size_t place = items + waiting;
    while (waiting > 0) {
      if (items > 0 && less(m_waiting[waiting - 1], m_items[items - 1]))
        m_items[--place] = m_items[--items];
      else
        m_items[--place] = m_waiting[--waiting];
    }
    DropWaiting();
  }

  // Waiting items beyond which AddLater merges at once.
  static constexpr size_t kMergeBatch = 256;

  // Also gives the buffers' memory back: a long run of AddLater may have
  // grown them to the size of the catalogue.
  void DropWaiting() const
  {
    std::vector<T *>().swap(m_waiting);
    std::unordered_set<T *>().swap(m_waitingSet);
  }

  Compare m_compare;
  // Mutable so that the readers, which are const, can merge the waiting
  // items first; the array's contents as seen from outside do not change.
  mutable std::vector<T *> m_items;
  mutable std::vector<T *> m_waiting;          // AddLater's items, in call order
  mutable std::unordered_set<T *> m_waitingSet; // the same, for ContainsPointer
  std::shared_ptr<const void> m_note;
};
