// Binary heap: a validator of the heap order after every operation, the
// edge-case table, seeded differential runs against std::priority_queue with
// items of odd sizes, the out-of-memory rules and the self-test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/heap.h"
#include "core/sort.h"
#include "core/store.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;
using kivora::test::LastCode;

size_t Items(const void *heap) { return EStoreHead(heap)->amount - 1; }

// The heap order: no item ranks before its parent.
::testing::AssertionResult Ordered(const void *heap)
{
  const EStoreHeader *h = EStoreHead(heap);
  if (h->amount < 1 || h->freeHead != E_NPOS)
    return ::testing::AssertionFailure() << "not a heap storage";
  const char *items = static_cast<const char *>(heap);
  EHeapCompare compare = reinterpret_cast<EHeapCompare>(h->spare);
  for (size_t i = 2; i < h->amount; ++i)
    if (compare(items + i * h->itemSize, items + i / 2 * h->itemSize) < 0)
      return ::testing::AssertionFailure() << "slot " << i << " ranks before its parent";
  return ::testing::AssertionSuccess();
}

struct Heap {
  void *h = nullptr;
  Heap(size_t itemSize, EHeapCompare compare) : h(EHeapInit(itemSize, compare)) {}
  ~Heap() { EStoreFree(h); }
  Heap(const Heap &) = delete;
  Heap &operator=(const Heap &) = delete;
  uint32_t *Nat() const { return static_cast<uint32_t *>(h); }
};

// Items of odd sizes: a 32-bit key at offset 1 (unaligned on purpose), a 32-bit
// serial number at offset 5, and filler bytes derived from the serial so that a
// torn or mixed-up copy shows.
template <size_t Size>
struct OddItem {
  unsigned char bytes[Size];
  static OddItem Make(uint32_t key, uint32_t serial)
  {
    OddItem item;
    item.bytes[0] = static_cast<unsigned char>(serial * 7);
    std::memcpy(item.bytes + 1, &key, 4);
    std::memcpy(item.bytes + 5, &serial, 4);
    for (size_t i = 9; i < Size; ++i)
      item.bytes[i] = static_cast<unsigned char>(serial * 31 + i);
    return item;
  }
  uint32_t Key() const { uint32_t k; std::memcpy(&k, bytes + 1, 4); return k; }
  uint32_t Serial() const { uint32_t s; std::memcpy(&s, bytes + 5, 4); return s; }
  bool Intact() const { return std::memcmp(bytes, Make(Key(), Serial()).bytes, Size) == 0; }
  static int Compare(const void *a, const void *b)
  {
    uint32_t x, y;
    std::memcpy(&x, static_cast<const unsigned char *>(a) + 1, 4);
    std::memcpy(&y, static_cast<const unsigned char *>(b) + 1, 4);
    return x < y ? -1 : x > y ? 1 : 0;
  }
};
static_assert(sizeof(OddItem<13>) == 13 && sizeof(OddItem<44>) == 44, "items of odd sizes");

class HeapTest : public CoreTest {};

// ---- edge cases ----

TEST_F(HeapTest, NewHeapIsEmpty)
{
  Heap heap(sizeof(uint32_t), ECmpNat);
  ASSERT_NE(heap.h, nullptr);
  EXPECT_EQ(EStoreHead(heap.h)->amount, 1u);
  EXPECT_EQ(EStoreHead(heap.h)->room, 1u);
  uint32_t buffer = 0xDEADBEEF;
  EXPECT_EQ(EHeapRemove(&heap.h, &buffer), -1);
  EXPECT_EQ(buffer, 0xDEADBEEFu);
  EXPECT_EQ(LastCode(), 0);  // an empty heap records nothing
}

TEST_F(HeapTest, RemovesInOrder)
{
  Heap heap(sizeof(uint32_t), ECmpNat);
  for (uint32_t v : {5u, 3u, 8u, 1u}) {
    ASSERT_EQ(EHeapAdd(&heap.h, &v), 0);
    ASSERT_TRUE(Ordered(heap.h));
  }
  std::vector<uint32_t> out;
  uint32_t v;
  while (EHeapRemove(&heap.h, &v) == 0) {
    out.push_back(v);
    ASSERT_TRUE(Ordered(heap.h));
  }
  EXPECT_EQ(out, (std::vector<uint32_t>{1, 3, 5, 8}));
  EXPECT_EQ(EHeapRemove(&heap.h, &v), -1);
}

TEST_F(HeapTest, NullBufferDropsTheTop)
{
  Heap heap(sizeof(uint32_t), ECmpNat);
  for (uint32_t v : {4u, 2u, 9u})
    EHeapAdd(&heap.h, &v);
  EXPECT_EQ(EHeapRemove(&heap.h, nullptr), 0);
  EXPECT_EQ(Items(heap.h), 2u);
  EXPECT_EQ(heap.Nat()[1], 4u);
}

TEST_F(HeapTest, EqualItemsKeepTheirPlace)
{
  using Item = OddItem<13>;
  Heap heap(sizeof(Item), Item::Compare);
  Item top = Item::Make(10, 1), same = Item::Make(10, 2), big = Item::Make(20, 3);
  ASSERT_EQ(EHeapAdd(&heap.h, &big), 0);
  ASSERT_EQ(EHeapAdd(&heap.h, &top), 0);
  ASSERT_EQ(EHeapAdd(&heap.h, &same), 0);  // equal to the top: does not move above it
  const Item *slots = static_cast<const Item *>(heap.h);
  EXPECT_EQ(slots[1].Serial(), 1u);
  // Equal items come out one after the other.
  std::vector<uint32_t> keys;
  Item out;
  while (EHeapRemove(&heap.h, &out) == 0) {
    EXPECT_TRUE(out.Intact());
    keys.push_back(out.Key());
  }
  EXPECT_EQ(keys, (std::vector<uint32_t>{10, 10, 20}));
}

// The tie rules of sifting down, seen through the serial numbers of equal keys.
TEST_F(HeapTest, SiftDownTieRules)
{
  using Item = OddItem<13>;
  struct Case {
    std::vector<uint32_t> keys;  // added in this order, serials 1, 2, ...
    uint32_t topSerialAfterRemove;
  } cases[] = {
      // The moved last item (5, serial 4) equals its child (5, serial 2): it stays.
      {{0, 5, 9, 5}, 4},
      // Two equal children (5, serials 2 and 3): the left one comes up.
      {{0, 5, 5, 9, 9}, 2},
  };
  for (const Case &c : cases) {
    Heap heap(sizeof(Item), Item::Compare);
    uint32_t serial = 1;
    for (uint32_t key : c.keys) {
      Item item = Item::Make(key, serial++);
      ASSERT_EQ(EHeapAdd(&heap.h, &item), 0);
    }
    ASSERT_EQ(EHeapRemove(&heap.h, nullptr), 0);
    EXPECT_EQ(static_cast<const Item *>(heap.h)[1].Serial(), c.topSerialAfterRemove);
  }
}

TEST_F(HeapTest, SiftUpAndDownAfterChangesInPlace)
{
  Heap heap(sizeof(uint32_t), ECmpNat);
  for (uint32_t v = 10; v <= 150; v += 10)
    EHeapAdd(&heap.h, &v);  // already in order: slot i holds 10 i
  uint32_t *slots = heap.Nat();
  slots[13] = 5;  // smaller: rises to the top along 13, 6, 3, 1
  EXPECT_EQ(EHeapUp(heap.h, 13), 1u);
  EXPECT_EQ(slots[1], 5u);
  EXPECT_TRUE(Ordered(heap.h));
  slots[1] = 1000;  // larger: sinks to a leaf
  size_t rest = EHeapDown(heap.h, 1);
  EXPECT_EQ(slots[rest], 1000u);
  EXPECT_GT(rest * 2, Items(heap.h));  // a leaf
  EXPECT_TRUE(Ordered(heap.h));
  // A slot already in place stays where it is.
  EXPECT_EQ(EHeapUp(heap.h, 2), 2u);
  EXPECT_EQ(EHeapDown(heap.h, Items(heap.h)), Items(heap.h));
}

TEST_F(HeapTest, SiftRefusesSlotsWithoutItems)
{
  Heap heap(sizeof(uint32_t), ECmpNat);
  uint32_t v = 1;
  EHeapAdd(&heap.h, &v);
  for (size_t slot : {size_t(0), size_t(2), E_NPOS}) {
    ESetError(0, E_MESSAGES);
    EXPECT_EQ(EHeapUp(heap.h, slot), E_NPOS) << slot;
    EXPECT_EQ(LastCode(), -6);
    ESetError(0, E_MESSAGES);
    EXPECT_EQ(EHeapDown(heap.h, slot), E_NPOS) << slot;
    EXPECT_EQ(LastCode(), -6);
  }
  EXPECT_EQ(heap.Nat()[1], 1u);
}

TEST_F(HeapTest, InitRefusesBadArguments)
{
  EXPECT_EQ(EHeapInit(0, ECmpNat), nullptr);
  EXPECT_EQ(LastCode(), -6);
  EXPECT_EQ(EHeapInit(4, nullptr), nullptr);
  EXPECT_EQ(LastCode(), -3);
  uint32_t v = 1;
  EXPECT_EQ(EHeapAdd(nullptr, &v), -1);
  EXPECT_EQ(EHeapRemove(nullptr, &v), -1);
}

// ---- out of memory ----

TEST_F(HeapTest, FailedGrowthKeepsTheItems)
{
  ECoreFailAllocation(1);
  EXPECT_EQ(EHeapInit(4, ECmpNat), nullptr);
  EXPECT_EQ(LastCode(), -4);

  Heap heap(sizeof(uint32_t), ECmpNat);
  for (uint32_t v = 0; v < 43; ++v)  // room 44 after the first growth: now full
    ASSERT_EQ(EHeapAdd(&heap.h, &v), 0);
  ASSERT_EQ(EStoreHead(heap.h)->room, EStoreHead(heap.h)->amount);
  std::vector<uint32_t> before(heap.Nat(), heap.Nat() + EStoreHead(heap.h)->amount);
  void *handle = heap.h;
  ESetError(0, E_MESSAGES);
  ECoreFailAllocation(1);
  uint32_t v = 0;
  EXPECT_EQ(EHeapAdd(&heap.h, &v), -1);
  EXPECT_EQ(LastCode(), -4);
  EXPECT_EQ(heap.h, handle);
  std::vector<uint32_t> after(heap.Nat(), heap.Nat() + EStoreHead(heap.h)->amount);
  EXPECT_EQ(std::vector<uint32_t>(before.begin() + 1, before.end()),
            std::vector<uint32_t>(after.begin() + 1, after.end()));  // slot 0 is scratch
  EXPECT_TRUE(Ordered(heap.h));
  EXPECT_EQ(EHeapAdd(&heap.h, &v), 0);
}

// Items copied from the heap itself (its top, its last slot, one between) when
// the heap is full, so that the addition moves the block: the copy is of the
// item as it was, not of freed memory.  Under the sanitizers a read of the old
// block fails the test at once.
TEST_F(HeapTest, AddingAnItemOfTheHeapItselfSurvivesItsGrowth)
{
  using Item = OddItem<13>;
  struct Case {
    const char *name;
    size_t (*slot)(size_t amount);
  };
  const Case cases[] = {
      {"top", [](size_t) -> size_t { return 1; }},
      {"last", [](size_t amount) -> size_t { return amount - 1; }},
      {"middle", [](size_t amount) -> size_t { return amount / 2; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Heap heap(sizeof(Item), Item::Compare);
    std::multiset<std::pair<uint32_t, uint32_t>> model;
    uint32_t serial = 0;
    for (int growth = 0; growth < 4; ++growth) {
      do {  // fill the heap to its room (the first addition grows it)
        Item item = Item::Make((serial * 2654435761u) >> 8, serial);
        ASSERT_EQ(EHeapAdd(&heap.h, &item), 0);
        model.insert({item.Key(), item.Serial()});
        ++serial;
      } while (EStoreHead(heap.h)->amount < EStoreHead(heap.h)->room);
      const EStoreHeader *full = EStoreHead(heap.h);
      const Item *inside = static_cast<const Item *>(heap.h) + c.slot(full->amount);
      model.insert({inside->Key(), inside->Serial()});
      ASSERT_EQ(EHeapAdd(&heap.h, inside), 0);
      ASSERT_TRUE(Ordered(heap.h));
    }
    ASSERT_EQ(Items(heap.h), model.size());
    for (auto expected = model.begin(); expected != model.end(); ++expected) {
      Item top;
      ASSERT_EQ(EHeapRemove(&heap.h, &top), 0);
      ASSERT_TRUE(top.Intact());
      EXPECT_EQ(top.Key(), expected->first);
    }
    EXPECT_EQ(Items(heap.h), 0u);
  }
}

TEST_F(HeapTest, RefillingDoesNotAllocateAgain)
{
  Heap heap(sizeof(uint32_t), ECmpNat);
  std::mt19937 rng(3);
  for (int round = 0; round < 3; ++round) {
    size_t allocations = ECoreAllocationCount();
    for (int i = 0; i < 1000; ++i) {
      uint32_t v = rng();
      ASSERT_EQ(EHeapAdd(&heap.h, &v), 0);
    }
    while (EHeapRemove(&heap.h, nullptr) == 0) {
    }
    if (round > 0) {
      EXPECT_EQ(ECoreAllocationCount(), allocations) << "round " << round;
    }
  }
}

// ---- differential runs against std::priority_queue ----

template <size_t Size>
void RunAgainstPriorityQueue(uint32_t seed, int ops)
{
  using Item = OddItem<Size>;
  std::mt19937 rng(seed);
  Heap heap(sizeof(Item), Item::Compare);
  ASSERT_NE(heap.h, nullptr);
  // The peer orders by key only; the multiset checks that every item comes out
  // exactly once and whole.
  std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> peer;
  std::multiset<std::pair<uint32_t, uint32_t>> content;
  uint32_t serial = 0;
  const uint32_t keyRange = seed % 2 ? 50 : 1u << 30;
  for (int op = 0; op < ops; ++op) {
    uint32_t r = rng() % 100;
    if (r < 55) {
      Item item = Item::Make(rng() % keyRange, serial++);
      ASSERT_EQ(EHeapAdd(&heap.h, &item), 0);
      peer.push(item.Key());
      content.insert({item.Key(), item.Serial()});
    } else if (r < 95) {
      Item out = Item::Make(0, 0xFFFFFFFF);
      Item untouched = out;
      int result = EHeapRemove(&heap.h, &out);
      if (peer.empty()) {
        ASSERT_EQ(result, -1);
        ASSERT_EQ(std::memcmp(&out, &untouched, Size), 0);
        continue;
      }
      ASSERT_EQ(result, 0);
      ASSERT_TRUE(out.Intact());
      ASSERT_EQ(out.Key(), peer.top()) << "op " << op;
      peer.pop();
      auto it = content.find({out.Key(), out.Serial()});
      ASSERT_NE(it, content.end());
      content.erase(it);
    } else if (Items(heap.h) > 0) {
      // Change an item's key in place and restore the order.
      size_t slot = 1 + rng() % Items(heap.h);
      Item *items = static_cast<Item *>(heap.h);
      Item old = items[slot];
      ASSERT_TRUE(old.Intact());
      uint32_t key = rng() % keyRange;
      items[slot] = Item::Make(key, old.Serial());
      size_t rest = key < old.Key() ? EHeapUp(heap.h, slot) : EHeapDown(heap.h, slot);
      ASSERT_EQ(static_cast<Item *>(heap.h)[rest].Serial(), old.Serial());
      content.erase(content.find({old.Key(), old.Serial()}));
      content.insert({key, old.Serial()});
      // Rebuild the peer from the content.
      peer = decltype(peer)();
      for (const auto &entry : content)
        peer.push(entry.first);
    }
    ASSERT_EQ(Items(heap.h), peer.size());
    ASSERT_TRUE(Ordered(heap.h)) << "op " << op;
  }
}

TEST_F(HeapTest, MatchesPriorityQueueWith13ByteItems)
{
  for (uint32_t seed : {1u, 2u, 3u})
    RunAgainstPriorityQueue<13>(seed, 20000);
}

TEST_F(HeapTest, MatchesPriorityQueueWith44ByteItems)
{
  for (uint32_t seed : {4u, 5u})
    RunAgainstPriorityQueue<44>(seed, 20000);
}

// ---- the self-test ----

TEST_F(HeapTest, SelfTestPassesOnSmallSizes)
{
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(50), size_t(700)}) {
    ::testing::internal::CaptureStdout();
    ptrdiff_t result = ETestHeap(n);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, ptrdiff_t(n));
    for (const char *phase : {"fill (", "delete+add/2 (", "add+delete/2 (", "read ("})
      EXPECT_NE(out.find(phase), std::string::npos) << phase << " in " << out;
  }
  EXPECT_EQ(LastCode(), 0);
}

TEST_F(HeapTest, SelfTestReportsOutOfMemory)
{
  ::testing::internal::CaptureStdout();
  ECoreFailAllocation(3);  // the heap, the values, then the heap's first growth
  ptrdiff_t result = ETestHeap(100);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, -4);
}

}  // namespace
