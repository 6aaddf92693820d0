// Whole-structure validator of a block pool, shared by the pool and trie
// tests: the blocks tile the payload, every free span is in both trees (in the
// trees' order), no two free spans touch.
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
  std::vector<size_t> byOffset, bySize;
  if (!TreeItems(index->byOffset, live, &byOffset) || !TreeItems(index->bySize, live, &bySize))
    return "a tree walk left the tree or met too many items";
  if (byOffset.size() != live || bySize.size() != live) {
    why << "records " << live << ", by offset " << byOffset.size() << ", by size " << bySize.size();
    return why.str();
  }
  std::vector<size_t> a = byOffset, b = bySize;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a != b || std::adjacent_find(a.begin(), a.end()) != a.end())
    return "the trees hold different records";
  for (size_t i = 1; i < live; ++i) {
    if (spans[byOffset[i - 1]].offset >= spans[byOffset[i]].offset)
      return "the offset tree is out of order";
    const EStockSpan &a = spans[bySize[i - 1]], &b = spans[bySize[i]];
    if (a.size > b.size || (a.size == b.size && bySize[i - 1] > bySize[i]))
      return "the size tree is out of order";
  }
  // The spans in offset order (the offset tree's in-order walk), met one by
  // one while walking the blocks.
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
