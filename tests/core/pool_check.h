// Whole-structure validator of a block pool, shared by the pool and trie
// tests: the blocks tile the payload, every free span is in both tables of
// the offset index (by its start and by its end, each reachable from its home
// slot) and in exactly one place of the size index (the bin of its
// size, a heap with the lowest record on top, or the size tree in its order),
// no two free spans touch.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/pool.h"
#include "core/store.h"
#include "core/tree.h"

namespace kivora::test {

struct PoolLayout {
  size_t total = 0;
  std::vector<std::pair<size_t, size_t>> spans; // {offset, size} by offset
  std::vector<std::pair<size_t, size_t>> used;  // {data offset, data length} by offset
  bool operator==(const PoolLayout &o) const
  {
    return total == o.total && spans == o.spans && used == o.used;
  }
};

// In-order items of a tree, walking the link words directly; false when the
// walk meets an index outside the room or more items than `limit`.
inline bool TreeItems(const uint32_t *tree, size_t limit, std::vector<size_t> *out)
{
  size_t room = EStoreHead(tree)->room;
  std::vector<std::pair<uint32_t, int>> stack; // item, state
  uint32_t root = ETreeLinkItem(tree[0]);
  if (root != E_TREE_NONE)
    stack.push_back({root, 0});
  while (!stack.empty()) {
    auto &[item, state] = stack.back();
    if (item + 2 > room || out->size() > limit)
      return false;
    uint32_t child = ETreeLinkItem(tree[2 * item + 2 + (state == 0 ? 0 : 1)]);
    if (state == 0) {
      state = 1;
      if (child != E_TREE_NONE)
        stack.push_back({child, 0});
    } else if (state == 1) {
      out->push_back(item);
      state = 2;
      if (child != E_TREE_NONE)
        stack.push_back({child, 0});
    } else {
      stack.pop_back();
    }
  }
  return true;
}

// The span records of one table of the offset index, checking that every
// slot's edge is its record's start (`ends` false) or end (`ends` true) and
// that a probe from the edge's home slot reaches it.  Returns "" or what is
// wrong.
inline std::string EdgeRecords(const EStockIndex *index, bool ends, std::vector<size_t> *out)
{
  const EStockEdges &edges = ends ? index->ends : index->starts;
  if (edges.slots == nullptr)
    return edges.used == 0 ? "" : "an offset table without slots holds edges";
  size_t slots = edges.mask + 1, used = 0;
  if ((slots & edges.mask) != 0 || edges.used * 4 > slots * 3)
    return "an offset table is not a power of two or too full";
  size_t room = EStoreHead(index->spans)->room;
  for (size_t i = 0; i < slots; ++i) {
    uint64_t slot = edges.slots[i];
    if (static_cast<uint32_t>(slot) == 0)
      continue;
    ++used;
    size_t r = static_cast<uint32_t>(slot) - 1, edge = slot >> 32;
    if (r >= room)
      return "an offset table names a record outside the storage";
    const EStockSpan &span = index->spans[r];
    if (edge != (ends ? static_cast<size_t>(span.offset) + span.size : span.offset))
      return ends ? "an end in the offset index is not its span's" : "a start in the offset index is not its span's";
    size_t home = static_cast<size_t>((static_cast<uint32_t>(edge) * UINT64_C(0x9E3779B97F4A7C15)) >> 32) & edges.mask;
    for (size_t j = home; j != i; j = (j + 1) & edges.mask)
      if (static_cast<uint32_t>(edges.slots[j]) == 0)
        return "an edge of the offset index cannot be reached from its home slot";
    out->push_back(r);
  }
  return used == edges.used ? "" : "an offset table's count is wrong";
}

// Checks the pool whose tiling starts at `first` (E_STOCK_FIRST, or later
// when the pool's user reserved front bytes).  Returns "" or what is wrong;
// fills `layout` when given.
inline std::string CheckPool(const EStock *pool, size_t first = E_STOCK_FIRST,
                             PoolLayout *layout = nullptr)
{
  std::ostringstream why;
  const EStockIndex *index = pool->index;
  const EStockSpan *spans = index->spans;
  size_t live = EStoreHead(spans)->amount;
  std::vector<size_t> byOffset, byEnd, bySize;
  if (!TreeItems(index->bySize, live, &bySize))
    return "a tree walk left the tree or met too many items";
  for (bool ends : {false, true}) {
    std::string wrong = EdgeRecords(index, ends, ends ? &byEnd : &byOffset);
    if (!wrong.empty())
      return wrong;
  }
  std::sort(byOffset.begin(), byOffset.end(),
            [&](size_t a, size_t b) { return spans[a].offset < spans[b].offset; });
  for (size_t i = 0; i < bySize.size(); ++i) {
    const EStockSpan &b = spans[bySize[i]];
    if (b.size < E_STOCK_BINS)
      return "a span below the bins' limit is in the size tree";
    if (i > 0) {
      const EStockSpan &a = spans[bySize[i - 1]];
      if (a.size > b.size || (a.size == b.size && bySize[i - 1] > bySize[i]))
        return "the size tree is out of order";
    }
  }
  // The bins: each a heap of records of its size, with the places noted and
  // the bitmaps telling exactly which bins hold something.
  std::vector<size_t> sizeIndex = bySize;
  for (size_t s = 0; s < E_STOCK_BINS; ++s) {
    const EStockBin &bin = index->bins[s];
    bool marked = (index->binMap[s / 64] >> (s % 64)) & 1;
    if (marked != (bin.count != 0)) {
      why << "bin " << s << " holds " << bin.count << " but is " << (marked ? "" : "not ") << "marked";
      return why.str();
    }
    if (bin.count > bin.room || bin.count > live) {
      why << "bin " << s << " holds " << bin.count << " of room " << bin.room;
      return why.str();
    }
    for (uint32_t at = 0; at < bin.count; ++at) {
      uint32_t r = bin.heap[at];
      if (r >= EStoreHead(spans)->room || spans[r].size != s) {
        why << "record " << r << " in bin " << s << " is not a span of that size";
        return why.str();
      }
      if (r >= index->binAtRoom || index->binAt[r] != at) {
        why << "record " << r << " of bin " << s << " has a wrong place";
        return why.str();
      }
      if (at > 0 && bin.heap[(at - 1) / 2] > r) {
        why << "bin " << s << " is not a heap at " << at;
        return why.str();
      }
      sizeIndex.push_back(r);
    }
  }
  for (size_t w = 0; w < E_STOCK_BINS / 64; ++w)
    if (((index->binWords >> w) & 1) != (index->binMap[w] != 0))
      return "the summary of the bin bitmap is wrong";
  if (byOffset.size() != live || byEnd.size() != live || sizeIndex.size() != live) {
    why << "records " << live << ", by start " << byOffset.size() << ", by end " << byEnd.size() << ", by size "
        << sizeIndex.size();
    return why.str();
  }
  std::vector<size_t> a = byOffset, b = sizeIndex, c = byEnd;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::sort(c.begin(), c.end());
  if (a != b || a != c || std::adjacent_find(a.begin(), a.end()) != a.end())
    return "the offset index and the size index hold different records";
  for (size_t i = 1; i < live; ++i)
    if (spans[byOffset[i - 1]].offset >= spans[byOffset[i]].offset)
      return "two spans start at the same offset";
  // The spans in offset order, met one by one while walking the blocks.
  PoolLayout out;
  out.total = pool->total;
  out.spans.reserve(live);
  for (size_t r : byOffset)
    out.spans.push_back({spans[r].offset, spans[r].size});
  out.used.reserve(64);
  size_t next = 0; // the next span the walk must meet
  size_t at = first;
  bool afterFree = false;
  while (at < pool->total || (next < live && out.spans[next].first == at)) {
    if (next < live && out.spans[next].first == at) {
      if (afterFree) {
        why << "free spans touch at " << at;
        return why.str();
      }
      at += out.spans[next++].second;
      afterFree = true;
      continue;
    }
    if (next < live && out.spans[next].first < at) {
      why << "the span at " << out.spans[next].first << " overlaps a block";
      return why.str();
    }
    if (at + 4 > pool->total) {
      why << "a size word runs past the end at " << at;
      return why.str();
    }
    uint32_t size;
    std::memcpy(&size, reinterpret_cast<const char *>(pool) + at, 4);
    if (size < 5 || size > pool->total - at) {
      why << "bad block size " << size << " at " << at;
      return why.str();
    }
    out.used.push_back({at + 4, size - 4});
    at += size;
    afterFree = false;
  }
  if (at != pool->total) {
    why << "blocks end at " << at << ", total " << pool->total;
    return why.str();
  }
  if (next != live) {
    why << "free spans outside the tiling: " << live - next;
    return why.str();
  }
  if (layout != nullptr)
    *layout = std::move(out);
  return "";
}

} // namespace kivora::test
