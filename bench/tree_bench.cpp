// The balanced index tree against std::multiset<uint32_t> (insert, find,
// erase of random 32-bit keys) and the binary heap against
// std::priority_queue with a function-pointer comparator (push, pop), on 10^5
// and 10^6 items.  Both sides compare through a function pointer: ours through
// ECmpNat, the queue through a plain function; the multiset inlines its
// std::less.  Seven repetitions of each, interleaved at random; after the
// runs a table gives the medians with their range and the peer's time / ours
// for each pair (goal: 0.5 or more, within 2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "core/heap.h"
#include "core/sort.h"
#include "core/store.h"
#include "core/tree.h"

namespace {

// The fixed seed gives both sides of a comparison the same keys in each run. The reference stays
// valid while other sizes are added, since a std::map does not move its elements. Among 10^6
// random 32-bit keys about 10^12 / 2 / 2^32, or 116, equal pairs are to be expected, so the
// benchmarks must cope with duplicates.
const std::vector<uint32_t> &Keys(size_t n)
{
  static std::map<size_t, std::vector<uint32_t>> cache;
  auto &keys = cache[n];
  if (keys.empty()) {
    std::mt19937 rng(1106);
    keys.resize(n);
    for (auto &k : keys)
      k = rng();
  }
  return keys;
}

// A data storage holding the keys, and the order in which to visit them.
struct TreeInput {
  // Owned by this object and released in its destructor, so an instance must not be copied: two of
  // them would free the same storage.
  uint32_t *data = nullptr;
  std::vector<uint32_t> visit;
  explicit TreeInput(size_t n)
  {
    const auto &keys = Keys(n);
    data = static_cast<uint32_t *>(EStoreInit(sizeof(uint32_t), n, n));
    std::memcpy(data, keys.data(), n * sizeof(uint32_t));
    visit.resize(n);
    for (size_t i = 0; i < n; ++i)
      visit[i] = uint32_t(i);
    // The generator is made anew with a fixed seed, so for a given size both sides visit the keys
    // in the same order.
    std::shuffle(visit.begin(), visit.end(), std::mt19937(7));
  }
  ~TreeInput() { EStoreFree(data); }
};

void BM_Tree_Insert_ETree(benchmark::State &state)
{
  TreeInput in(size_t(state.range(0)));
  for (auto _ : state) {
    uint32_t *tree = ETreeInit(nullptr, ECmpNat);
    // The tree is given the position of a key in the data, where the multiset is given the key
    // itself. Its own address is passed along, so the variable must be used for every later call.
    for (uint32_t i : in.visit)
      ETreeAdd(&tree, in.data, i);
    benchmark::DoNotOptimize(tree);
    // Freeing belongs to the timed work on both sides: the multiset of the peer benchmark is
    // destroyed, node by node, at the end of each iteration.
    EStoreFree(tree);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Tree_Insert_Multiset(benchmark::State &state)
{
  TreeInput in(size_t(state.range(0)));
  for (auto _ : state) {
    std::multiset<uint32_t> set;
    for (uint32_t i : in.visit)
      set.insert(in.data[i]);
    benchmark::DoNotOptimize(set);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Tree_Find_ETree(benchmark::State &state)
{
  TreeInput in(size_t(state.range(0)));
  // The tree is made from the whole data before the loop, so only the searches are timed. Each key
  // sought comes from that data, which means that misses are not measured.
  uint32_t *tree = ETreeInit(in.data, ECmpNat);
  for (auto _ : state)
    for (uint32_t i : in.visit)
      benchmark::DoNotOptimize(ETreeFind(tree, in.data, &in.data[i], 0));
  EStoreFree(tree);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Tree_Find_Multiset(benchmark::State &state)
{
  TreeInput in(size_t(state.range(0)));
  // Filled before the loop, like the tree on our side.
  std::multiset<uint32_t> set(in.data, in.data + state.range(0));
  for (auto _ : state)
    for (uint32_t i : in.visit)
      benchmark::DoNotOptimize(set.find(in.data[i]));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Erasing uses up the tree, so an untouched one is kept and copied back before each iteration
// instead of being built again.
void BM_Tree_Erase_ETree(benchmark::State &state)
{
  TreeInput in(size_t(state.range(0)));
  uint32_t *full = ETreeInit(in.data, ECmpNat);
  // The size covers the header and the whole room, not just the part in use.
  size_t bytes = sizeof(EStoreHeader) + EStoreHead(full)->room * 8;
  // Made by the same call from the same data as the full tree, so that its block can take the
  // copy.
  uint32_t *tree = ETreeInit(in.data, ECmpNat);
  for (auto _ : state) {
    state.PauseTiming();
    // The header is copied with the items, so the state kept there is restored together with them.
    std::memcpy(EStoreHead(tree), EStoreHead(full), bytes);
    state.ResumeTiming();
    for (uint32_t i : in.visit)
      ETreeRemove(&tree, in.data, i);
    benchmark::DoNotOptimize(tree);
  }
  EStoreFree(tree);
  EStoreFree(full);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Tree_Erase_Multiset(benchmark::State &state)
{
  TreeInput in(size_t(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    // Allocated with new so that its destruction can be placed in a pause; a local set would be
    // destroyed with the clock running.
    auto *set = new std::multiset<uint32_t>(in.data, in.data + state.range(0));
    state.ResumeTiming();
    // Erasing through an iterator removes one element. Erasing by key would remove all equal keys
    // at once, and the later find for a duplicate would return end(), which must not be erased.
    for (uint32_t i : in.visit)
      set->erase(set->find(in.data[i]));
    benchmark::DoNotOptimize(set);
    state.PauseTiming();
    delete set;  // freeing the empty set costs nothing; keep it untimed anyway
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A priority queue puts the item that its comparator ranks last on top, so with "greater" the
// smallest comes out first: 5, 2, 9 pops as 2, 5, 9.
bool GreaterNat(uint32_t a, uint32_t b) { return a > b; }
using PeerQueue = std::priority_queue<uint32_t, std::vector<uint32_t>, bool (*)(uint32_t, uint32_t)>;

void BM_Heap_Push_EHeap(benchmark::State &state)
{
  const auto &keys = Keys(size_t(state.range(0)));
  for (auto _ : state) {
    void *heap = EHeapInit(sizeof(uint32_t), ECmpNat);
    // The loop variable is a copy, so the heap gets the address of that copy and not of the cached
    // key.
    for (uint32_t k : keys)
      EHeapAdd(&heap, &k);
    benchmark::DoNotOptimize(heap);
    EStoreFree(heap);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Heap_Push_PriorityQueue(benchmark::State &state)
{
  const auto &keys = Keys(size_t(state.range(0)));
  for (auto _ : state) {
    PeerQueue queue(GreaterNat);
    for (uint32_t k : keys)
      queue.push(k);
    benchmark::DoNotOptimize(queue);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Heap_Pop_EHeap(benchmark::State &state)
{
  const auto &keys = Keys(size_t(state.range(0)));
  void *full = EHeapInit(sizeof(uint32_t), ECmpNat);
  for (uint32_t k : keys)
    EHeapAdd(&full, &k);
  size_t bytes = sizeof(EStoreHeader) + EStoreHead(full)->room * sizeof(uint32_t);
  void *heap = EHeapInit(sizeof(uint32_t), ECmpNat);
  // The room is raised to that of the full heap first; otherwise the copy in the loop could write
  // past the end of the block.
  EStoreNewRoom(&heap, EStoreHead(full)->room);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(EStoreHead(heap), EStoreHead(full), bytes);
    state.ResumeTiming();
    uint32_t top;
    // A return value of zero means that an item was taken; the first other value ends the loop.
    while (EHeapRemove(&heap, &top) == 0)
      benchmark::DoNotOptimize(top);
  }
  EStoreFree(heap);
  EStoreFree(full);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Heap_Pop_PriorityQueue(benchmark::State &state)
{
  const auto &keys = Keys(size_t(state.range(0)));
  // The constructor copies the keys and orders them as a heap in one step, outside the timing.
  PeerQueue full(GreaterNat, keys);
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is made while the clock stands still, so the timed part is the popping and the
    // release of the queue's single vector.
    PeerQueue queue = full;
    state.ResumeTiming();
    while (!queue.empty()) {
      benchmark::DoNotOptimize(queue.top());
      queue.pop();
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The macro begins with an arrow because it continues the expression BENCHMARK(...) yields. Both
// sides of a pair need the same sizes, since the size is part of the name by which the partner is
// found.
#define SIZES ->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Tree_Insert_ETree) SIZES;
BENCHMARK(BM_Tree_Insert_Multiset) SIZES;
BENCHMARK(BM_Tree_Find_ETree) SIZES;
BENCHMARK(BM_Tree_Find_Multiset) SIZES;
BENCHMARK(BM_Tree_Erase_ETree) SIZES;
BENCHMARK(BM_Tree_Erase_Multiset) SIZES;
BENCHMARK(BM_Heap_Push_EHeap) SIZES;
BENCHMARK(BM_Heap_Push_PriorityQueue) SIZES;
BENCHMARK(BM_Heap_Pop_EHeap) SIZES;
BENCHMARK(BM_Heap_Pop_PriorityQueue) SIZES;

}  // namespace

int main(int argc, char **argv)
{
  kivora::bench::RatioReporter reporter;
  // The first "ETree" in BM_Tree_Insert_ETree/100000 is the one at the end, as the earlier "Tree"
  // has no E before it, so the partner is BM_Tree_Insert_Multiset/100000.
  reporter.ComparePairs("ETree", "Multiset");
  reporter.ComparePairs("EHeap", "PriorityQueue");
  const int status = kivora::bench::RunBenchmarks(argc, argv, reporter, 7);
  // Must follow the run, which fills the samples. After an unknown flag nothing has run, so no
  // table appears and the status 2 is returned.
  reporter.PrintRatios("Medians of interleaved repetitions (lowest-highest); above 1: ours is faster");
  return status;
}
