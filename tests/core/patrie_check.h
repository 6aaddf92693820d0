// Whole-structure validator of a patricia trie: every node's key reachable by
// exactly one upward link and agreeing with the bits of its path, bits rising
// on every downward path, every node's parent link naming the node that leads
// down to it, counts equal to the model's, every key found, the hash table
// holding each key once with the node's hash bits, and the pool's blocks
// being exactly the keys.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/patrie.h"
#include "core/store.h"
#include "pool_check.h"

namespace kivora::test {

inline std::string TrieKey(const EPatrie *trie, uint32_t node)
{
  uint32_t at = EPatrieNodes(trie)[node].key;
  return std::string(reinterpret_cast<const char *>(EPatrieKeyBytes(trie, at)),
                     EPatrieKeyLength(trie, at));
}

// Checks `trie` against `counts` (key -> reference count); fills `items`
// (key -> item number) when given.  Returns "" or what is wrong.
inline std::string CheckTrie(const EPatrie *trie, const std::map<std::string, uint32_t> &counts,
                             std::map<std::string, size_t> *items = nullptr)
{
  std::ostringstream why;
  const EPatrieNode *nodes = EPatrieNodes(trie);
  const EStoreHeader *head = EStoreHead(nodes);
  size_t slots = head->freeHead != E_NPOS ? static_cast<size_t>(head->spare) : head->amount;
  if (head->itemSize != sizeof(EPatrieNode) || head->amount != counts.size() + 1) {
    why << "node storage amount " << head->amount << " for " << counts.size() << " keys";
    return why.str();
  }
  const EPatrieNode &root = nodes[0];
  if (root.bit != -1 || root.child[1] != 0 || root.refs != 0 || !TrieKey(trie, 0).empty())
    return "the root is broken";

  std::vector<int> down(slots, 0), up(slots, 0);
  std::vector<std::pair<uint32_t, int>> path{{0, 0}}; // node, next side to follow
  while (!path.empty()) {
    uint32_t p = path.back().first;
    int side = path.back().second;
    if (side >= (p == 0 ? 1 : 2)) {
      path.pop_back();
      continue;
    }
    ++path.back().second;
    uint32_t x = nodes[p].child[side];
    if (x >= slots) {
      why << "node " << p << " links to " << x << " outside the storage";
      return why.str();
    }
    if (nodes[x].bit > nodes[p].bit) {
      if (++down[x] > 1) {
        why << "node " << x << " is reached downward twice";
        return why.str();
      }
      if (nodes[x].parent != p) {
        why << "node " << x << " records parent " << nodes[x].parent << ", not " << p;
        return why.str();
      }
      path.push_back({x, 0});
      continue;
    }
    ++up[x];
    const unsigned char *key = EPatrieKeyBytes(trie, nodes[x].key);
    size_t length = EPatrieKeyLength(trie, nodes[x].key);
    bool onPath = false;
    for (const auto &[a, next] : path) {
      onPath = onPath || a == x;
      if (EGetBit(key, length, nodes[a].bit) != next - 1) {
        why << "the key of node " << x << " disagrees with bit " << nodes[a].bit << " of its path";
        return why.str();
      }
    }
    if (!onPath) {
      why << "node " << p << " links up to " << x << ", which is not above it";
      return why.str();
    }
  }

  std::map<std::string, size_t> found;
  size_t live = 0;
  for (size_t n = 1; n < slots; ++n) {
    if (nodes[n].refs == 0) {
      if (down[n] != 0 || up[n] != 0) {
        why << "deleted node " << n << " is linked";
        return why.str();
      }
      continue;
    }
    if (down[n] != 1 || up[n] != 1) {
      why << "node " << n << " is reached " << down[n] << " times down and " << up[n] << " up";
      return why.str();
    }
    std::string key = TrieKey(trie, static_cast<uint32_t>(n));
    auto model = counts.find(key);
    if (model == counts.end() || model->second != nodes[n].refs) {
      why << "node " << n << " holds an unexpected key or count " << nodes[n].refs;
      return why.str();
    }
    if (EPatrieKeyBytes(trie, nodes[n].key)[key.size()] != 0)
      return "a key block lacks its zero byte";
    // Also proves that no other node holds the same key.
    if (EPatrieFind(trie, key.data(), key.size()) != n - 1) {
      why << "the key of node " << n << " is not found";
      return why.str();
    }
    ++live;
    if (items != nullptr)
      found[key] = n - 1;
  }
  if (up[0] != 1)
    return "the root is not reached by exactly one upward link";
  if (live != counts.size())
    return "keys are missing";

  // The hash table: one slot per live node, reachable from its home slot, with
  // the node's hash bits and key offset (a node whose hash bits were
  // wrong would still be found by a look-up, which hashes the key, but its
  // removal would search the whole table).
  const auto *table = static_cast<const EPatrieTable *>(trie->index->user2);
  if (table != nullptr) {
    size_t used = 0;
    std::vector<int> seen(slots, 0);
    for (size_t i = 0; i <= table->mask; ++i) {
      const EPatrieSlot &slot = table->slots[i];
      if (slot.node == 0)
        continue;
      ++used;
      if (slot.node >= slots || nodes[slot.node].refs == 0 || ++seen[slot.node] > 1) {
        why << "hash slot " << i << " names node " << slot.node << ", which is not live or named twice";
        return why.str();
      }
      const EPatrieNode &node = nodes[slot.node];
      if (slot.hash != node.hash || slot.key != node.key) {
        why << "hash slot " << i << " disagrees with node " << slot.node;
        return why.str();
      }
      for (size_t j = slot.hash & table->mask; j != i; j = (j + 1) & table->mask)
        if (table->slots[j].node == 0) {
          why << "hash slot " << i << " cannot be reached from its home";
          return why.str();
        }
    }
    if (used != live || used != table->used || used * 4 > (table->mask + 1) * 3) {
      why << "the hash table holds " << used << " of " << table->used << " slots for " << live << " keys";
      return why.str();
    }
  } else if (live != 0) {
    return "keys without a hash table";
  }

  PoolLayout layout;
  std::string pool = CheckPool(trie, E_PATRIE_NODES + E_PATRIE_RESERVED, &layout);
  if (!pool.empty())
    return "pool: " + pool;
  if (layout.used.size() != counts.size() + 1) {
    why << "the pool holds " << layout.used.size() << " blocks for " << counts.size() << " keys";
    return why.str();
  }
  if (items != nullptr)
    *items = std::move(found);
  return "";
}

} // namespace kivora::test
