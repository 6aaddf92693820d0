// A sorted array of non-owning pointers with a comparison function: the form
// in which the catalogue keeps its photo lists, work queues and sorted
// category list.  Insertion puts the pointer at its sorted place (after the
// equal ones); lookup is a binary search in the array's order.
//
// The array's owner may attach a note about the present contents (what a
// rebuild learnt of them, say); every change of the contents drops it, so a
// note that is still there speaks of exactly the items the array holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

template <typename T>
class SortedPtrArray {
 public:
  using Compare = int (*)(T *, T *);

  explicit SortedPtrArray(Compare compare) : m_compare(compare) {}

  size_t GetCount() const { return m_items.size(); }
  bool IsEmpty() const { return m_items.empty(); }
  T *operator[](size_t i) const { return m_items[i]; }
  T *Item(size_t i) const { return m_items[i]; }
  T *Last() const { return m_items.back(); }
  Compare GetCompare() const { return m_compare; }

  // Inserts `item` after every item that compares equal; returns its index.
  size_t Add(T *item)
  {
    m_note.reset();
    auto at = std::upper_bound(m_items.begin(), m_items.end(), item,
                               [this](T *a, T *b) { return m_compare(a, b) < 0; });
    // Two statements: the insertion may move the items, and the operands of
    // one '-' may be evaluated in either order.
    const auto inserted = m_items.insert(at, item);
    return static_cast<size_t>(inserted - m_items.begin());
  }

  // Add unless this very pointer is held already: one search where
  // IndexOfPointer and Add take two.  The index of the inserted item (after
  // every item that compares equal, as Add puts it), or -1 when the pointer
  // was held; then nothing changes and the note stays.
  long AddUnlessHeld(T *item)
  {
    auto at = LowerBound(item);
    // The equal items stand together: past them is where Add inserts.
    for (; at != m_items.end() && m_compare(*at, item) == 0; ++at)
      if (*at == item)
        return -1;
    m_note.reset();
    const auto inserted = m_items.insert(at, item);
    return static_cast<long>(inserted - m_items.begin());
  }

  // Index of the first item that compares equal to `key`, or -1.
  int Index(T *key) const
  {
    auto at = LowerBound(key);
    if (at == m_items.end() || m_compare(*at, key) != 0)
      return -1;
    return static_cast<int>(at - m_items.begin());
  }

  // Index where `key` would be inserted before every equal item.
  size_t IndexForInsert(T *key) const { return static_cast<size_t>(LowerBound(key) - m_items.begin()); }

  // Index of exactly this pointer (searching among the equal items), or -1.
  int IndexOfPointer(T *item) const
  {
    for (auto at = LowerBound(item); at != m_items.end() && m_compare(*at, item) == 0; ++at)
      if (*at == item)
        return static_cast<int>(at - m_items.begin());
    return -1;
  }

  // IndexOfPointer with a first try at `guess`: each pointer stands in the
  // array once, so a pointer found there is at its index, found without a
  // search (a walk through the array in its order asks for the place after
  // the last one).  Any guess is allowed; one past the end only falls back to
  // the search.
  int IndexOfPointerAt(T *item, size_t guess) const
  {
    if (guess < m_items.size() && m_items[guess] == item)
      return static_cast<int>(guess);
    return IndexOfPointer(item);
  }

  void RemoveAt(size_t i, size_t count = 1)
  {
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
    m_note.reset();
    T *item = m_items.back();
    m_items.pop_back();
    return item;
  }

  void Empty()
  {
    m_note.reset();
    m_items.clear();
  }
  void Reserve(size_t n) { m_items.reserve(n); }

  // Replaces the contents with `items`, which the caller has sorted in this
  // array's order (bulk rebuilds without one insertion per item).
  void AssignSorted(std::vector<T *> items)
  {
    m_note.reset();
    m_items = std::move(items);
  }

  const std::vector<T *> &Items() const { return m_items; }

  // Attaches `note` to the present contents (shared, never changed through
  // the array); it is dropped by the next Add, AddUnlessHeld that adds,
  // Remove, RemoveAt, PopLast, Empty or AssignSorted.
  void SetNote(std::shared_ptr<const void> note) { m_note = std::move(note); }
  // The note attached to the present contents, or null.
  const std::shared_ptr<const void> &Note() const { return m_note; }

 private:
  typename std::vector<T *>::const_iterator LowerBound(T *key) const
  {
    return std::lower_bound(m_items.begin(), m_items.end(), key,
                            [this](T *a, T *b) { return m_compare(a, b) < 0; });
  }

  Compare m_compare;
  std::vector<T *> m_items;
  std::shared_ptr<const void> m_note;
};
