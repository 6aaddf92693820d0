// A sorted array of non-owning pointers with a comparison function: the form
// in which the catalogue keeps its photo lists, work queues and sorted
// category list.  Insertion puts the pointer at its sorted place (after the
// equal ones); lookup is a binary search in the array's order.
//
// The array's owner may attach a note about the present contents (what a
// rebuild learnt of them, say); every change of the contents drops it, so a
// note that is still there speaks of exactly the items the array holds.  The
// same changes move a counter (Changes), so that a holder can tell whether
// anything changed since it looked, without a note of its own.
//
// Insertions may also be deferred (AddUnlessHeldDeferred): they wait in a
// small batch that every other call merges in first, one pass over the array
// for the whole batch where one insertion each would shift the array every
// time.  Every call sees the array as the insertions one by one would have
// left it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

template <typename T>
class SortedPtrArray {
 public:
  using Compare = int (*)(T *, T *);

  explicit SortedPtrArray(Compare compare) : m_compare(compare) {}

  size_t GetCount() const { return Settled().size(); }
  bool IsEmpty() const { return Settled().empty(); }
  T *operator[](size_t i) const { return Settled()[i]; }
  T *Item(size_t i) const { return Settled()[i]; }
  T *Last() const { return Settled().back(); }
  Compare GetCompare() const { return m_compare; }
  // The number of changes of the contents so far: it moves whenever the note
  // is dropped (and only then), so an equal count means the same contents.
  uint64_t Changes() const
  {
    Settled();
    return m_changes;
  }

  // Inserts `item` after every item that compares equal; returns its index.
  size_t Add(T *item)
  {
    Settled();
    Changed();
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
    Settled();
    auto at = LowerBound(item);
    // The equal items stand together: past them is where Add inserts.
    for (; at != m_items.end() && m_compare(*at, item) == 0; ++at)
      if (*at == item)
        return -1;
    Changed();
    const auto inserted = m_items.insert(at, item);
    return static_cast<long>(inserted - m_items.begin());
  }

  // AddUnlessHeld later: `item` joins the batch of deferred insertions,
  // which is merged in by the next other call, or now when it is full.  The
  // contents every call sees are those that AddUnlessHeld at this point
  // would have given (a pointer held already, or offered twice, is added
  // once).  For the callers that do not need the index at once.
  void AddUnlessHeldDeferred(T *item)
  {
    m_pending.push_back(item);
    if (m_pending.size() >= kPendingBatch)
      Settled();
  }

  // Index of the first item that compares equal to `key`, or -1.
  int Index(T *key) const
  {
    Settled();
    auto at = LowerBound(key);
    if (at == m_items.end() || m_compare(*at, key) != 0)
      return -1;
    return static_cast<int>(at - m_items.begin());
  }

  // Index where `key` would be inserted before every equal item.
  size_t IndexForInsert(T *key) const
  {
    Settled();
    return static_cast<size_t>(LowerBound(key) - m_items.begin());
  }

  // Index of exactly this pointer (searching among the equal items), or -1.
  int IndexOfPointer(T *item) const
  {
    Settled();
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
    Settled();
    if (guess < m_items.size() && m_items[guess] == item)
      return static_cast<int>(guess);
    return IndexOfPointer(item);
  }

  void RemoveAt(size_t i, size_t count = 1)
  {
    Settled();
    Changed();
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
    Settled();
    Changed();
    T *item = m_items.back();
    m_items.pop_back();
    return item;
  }

  void Empty()
  {
    Changed();
    m_pending.clear();
    m_items.clear();
  }
  void Reserve(size_t n) { m_items.reserve(n); }

  // Replaces the contents with `items`, which the caller has sorted in this
  // array's order (bulk rebuilds without one insertion per item).
  void AssignSorted(std::vector<T *> items)
  {
    Changed();
    m_pending.clear();
    m_items = std::move(items);
  }

  // Adds `items`, sorted in this array's order, as Add one after the other
  // would: each after the items that compare equal to it, those of `items`
  // among themselves in their order.  One pass over the array instead of a
  // shift of it per item.
  void MergeSorted(const std::vector<T *> &items)
  {
    Settled();
    if (items.empty())
      return;
    Changed();
    std::vector<size_t> at;
    at.reserve(items.size());
    auto from = m_items.begin();
    for (T *item : items) {
      from = UpperBound(from, item);
      at.push_back(static_cast<size_t>(from - m_items.begin()));
    }
    Insert(items, at);
  }

  // MergeSorted where the caller has found the places already: items[k]
  // goes before the item at index at[k] of the present contents (ascending;
  // the equal ones' order kept), as searches of this array in its order,
  // with nothing changed since, found them.
  void InsertSortedAt(const std::vector<T *> &items, const std::vector<size_t> &at)
  {
    Settled();
    if (items.empty())
      return;
    Changed();
    Insert(items, at);
  }

  const std::vector<T *> &Items() const { return Settled(); }

  // Attaches `note` to the present contents (shared, never changed through
  // the array); it is dropped by the next Add, AddUnlessHeld that adds,
  // Remove, RemoveAt, PopLast, Empty or AssignSorted.
  void SetNote(std::shared_ptr<const void> note)
  {
    Settled();
    m_note = std::move(note);
  }
  // The note attached to the present contents, or null.
  const std::shared_ptr<const void> &Note() const
  {
    Settled();
    return m_note;
  }

 private:
  // Deferred insertions wait for at most this many: a merge then shifts the
  // array once per this many insertions, and sorts no more than these.
  static constexpr size_t kPendingBatch = 512;

  using Iterator = typename std::vector<T *>::iterator;

  typename std::vector<T *>::const_iterator LowerBound(T *key) const
  {
    return std::lower_bound(m_items.begin(), m_items.end(), key,
                            [this](T *a, T *b) { return m_compare(a, b) < 0; });
  }

  // Past the items from `from` on that compare less than or equal to `key`.
  Iterator UpperBound(Iterator from, T *key)
  {
    return std::upper_bound(from, m_items.end(), key, [this](T *a, T *b) { return m_compare(a, b) < 0; });
  }

  void Changed()
  {
    m_note.reset();
    ++m_changes;
  }

  // items[k] goes before the item that stood at at[k] (ascending), shifting
  // the array once, from its end.
  void Insert(const std::vector<T *> &items, const std::vector<size_t> &at)
  {
    size_t source = m_items.size();
    m_items.resize(source + items.size());
    size_t target = m_items.size();
    for (size_t k = items.size(); k-- > 0;) {
      const size_t stop = at[k];
      target -= source - stop;
      std::move_backward(m_items.begin() + static_cast<std::ptrdiff_t>(stop),
                         m_items.begin() + static_cast<std::ptrdiff_t>(source),
                         m_items.begin() + static_cast<std::ptrdiff_t>(target + (source - stop)));
      source = stop;
      m_items[--target] = items[k];
    }
  }

  // The contents with the deferred insertions merged in.  Const, as every
  // reader calls it: the merge changes what the array holds only as the
  // insertions one by one would have.
  const std::vector<T *> &Settled() const
  {
    if (!m_pending.empty())
      const_cast<SortedPtrArray *>(this)->MergePending();
    return m_items;
  }

  // AddUnlessHeld for every deferred item in turn, in one pass: sorted
  // stably (equal ones keep the order they came in), a pointer held or met
  // before in the batch passed over, each after the equal ones.
  void MergePending()
  {
    std::vector<T *> batch;
    batch.swap(m_pending);
    std::stable_sort(batch.begin(), batch.end(), [this](T *a, T *b) { return m_compare(a, b) < 0; });
    std::vector<T *> added;
    std::vector<size_t> at;
    added.reserve(batch.size());
    at.reserve(batch.size());
    auto from = m_items.begin();
    for (size_t k = 0; k < batch.size(); ++k) {
      T *item = batch[k];
      bool held = false;
      // A repeat stands among the equal ones just before it in the batch.
      for (size_t j = k; j > 0 && !held && m_compare(batch[j - 1], item) == 0; --j)
        held = batch[j - 1] == item;
      // Later items of the batch are not smaller: their search starts at
      // this item's equal ones, which may hold them too.
      from = std::lower_bound(from, m_items.end(), item, [this](T *a, T *b) { return m_compare(a, b) < 0; });
      auto past = from;
      for (; past != m_items.end() && m_compare(*past, item) == 0; ++past)
        held = held || *past == item;
      if (held)
        continue;
      added.push_back(item);
      at.push_back(static_cast<size_t>(past - m_items.begin()));
    }
    if (added.empty())
      return;
    Changed();
    Insert(added, at);
  }

  Compare m_compare;
  std::vector<T *> m_items;
  std::vector<T *> m_pending; // deferred insertions, in the order they came
  std::shared_ptr<const void> m_note;
  uint64_t m_changes = 0;
};
