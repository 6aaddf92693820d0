// Storages in memory: making, growth, adding and deleting items, EStoreCopy's
// copy, insertion and removal forms, and formatted text.  File storages are in
// filestore_test.cpp.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "core/store.h"
#include "support.h"

namespace kivora::test {
namespace {

// The header shares one allocation with the items, so the byte count in an out-of-memory message
// is this size plus room times item size.
constexpr size_t kHeader = sizeof(EStoreHeader);

// The text brings its own newline. The line number is a place in the store's source, so the
// expected values have to follow when lines shift there.
std::string Msg(const std::string &text, const char *unit, int line)
{
  return text + "file " + unit + ", line " + std::to_string(line) + ".";
}

// A storage of 32-bit items holding 0, 1, ..., n-1 (room n).
uint32_t *Numbers(size_t n)
{
  // Amount equals room, so the storage starts full and the first item added has to allocate. The
  // caller releases it with EStoreFree.
  auto *items = static_cast<uint32_t *>(EStoreInit(4, n, n));
  for (size_t i = 0; i < n; ++i)
    items[i] = static_cast<uint32_t>(i);
  return items;
}

// Reads the first amount slots, so it suits a storage without deleted items; after a deletion the
// amount counts live items and no longer reaches the last slot.
std::vector<uint32_t> Items(const uint32_t *items)
{
  return std::vector<uint32_t>(items, items + EStoreHead(items)->amount);
}

// Snapshot of a storage, to prove that a refused call changed nothing.
struct Snapshot {
  // The order of the members matters: bytes is sized from head, so head has to be declared, and
  // thereby initialised, before it.
  explicit Snapshot(const void *handle)
      : handle(handle), head(*EStoreHead(handle)),
        bytes(static_cast<const char *>(handle),
              static_cast<const char *>(handle) + head.amount * head.itemSize)
  {
  }
  bool Same(const void *now) const
  {
    const EStoreHeader &h = *EStoreHead(now);
    // The same address is required too, so a block that moved counts as a change. The sizes are
    // compared before memcmp, which therefore reads no more of the storage than was saved.
    return now == handle && h.itemSize == head.itemSize && h.amount == head.amount &&
           h.room == head.room && h.freeHead == head.freeHead && h.spare == head.spare &&
           std::memcmp(now, bytes.data(), bytes.size()) == 0;
  }
  // Kept for comparison of the address; Same reads through its argument instead.
  const void *handle;
  EStoreHeader head;
  std::string bytes;
};

using StoreTest = CoreTest;

TEST_F(StoreTest, InitKeepsRoomAtLeastAmountAndSetsHeader)
{
  // The amount of 10 exceeds the requested room of 3, so the room is raised to 10.
  void *s = EStoreInit(4, 10, 3);
  ASSERT_NE(s, nullptr);
  const EStoreHeader &h = *EStoreHead(s);
  EXPECT_EQ(h.itemSize, 4u);
  EXPECT_EQ(h.amount, 10u);
  EXPECT_EQ(h.room, 10u);
  // E_NPOS ends the free list, and spare stays 0 as long as no slot is on it.
  EXPECT_EQ(h.freeHead, E_NPOS);
  EXPECT_EQ(h.spare, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 16, 0u) << "items stay 16-byte aligned";
  EXPECT_EQ(EStoreFree(s), 0);
  EXPECT_EQ(EStoreFree(nullptr), 0);
}

TEST_F(StoreTest, InitRefusesItemSizeZero)
{
  MessagesOn();
  EXPECT_EQ(EStoreInit(0, 1, 1), nullptr);
  EXPECT_EQ(LastCode(), -6);
  EXPECT_EQ(LastMessage(), Msg("Invalid item size 0\n", "store", 51));
}

TEST_F(StoreTest, InitOutOfMemoryNamesTheBytes)
{
  MessagesOn();
  // The 1 makes the next allocation fail, and just that one: LastMessage allocates a storage of
  // its own afterwards and succeeds. It is armed last so that no setup step can use it up.
  ECoreFailAllocation(1);
  EXPECT_EQ(EStoreInit(4, 0, 100), nullptr);
  EXPECT_EQ(LastCode(), -4);
  EXPECT_EQ(LastMessage(), "Can't allocate " + std::to_string(kHeader + 400) +
                               " bytes of memory, file store, line 62.");
}

TEST_F(StoreTest, InitSizeOverflowIsOutOfMemory)
{
  // Three items of half the size_t range don't fit in size_t. The failure comes from the size
  // calculation, without an armed allocation failure, yet gives the same code -4.
  EXPECT_EQ(EStoreInit(SIZE_MAX / 2, 3, 3), nullptr);
  EXPECT_EQ(LastCode(), -4);
}

TEST_F(StoreTest, StringCopiesTextAndCountsItsZero)
{
  char *s = EString("hello");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "hello");
  // Five letters and the terminating zero make 6, and the room is exactly as large.
  EXPECT_EQ(EStoreHead(s)->amount, 6u);
  EXPECT_EQ(EStoreHead(s)->room, 6u);
  EXPECT_EQ(EStoreHead(s)->itemSize, 1u);
  EStoreFree(s);

  ECoreFailAllocation(1);
  EXPECT_EQ(EString("x"), nullptr);
  EXPECT_EQ(LastCode(), -4);
  // A null text has its own code, -3, distinct from the -4 of a refused allocation.
  EXPECT_EQ(EString(nullptr), nullptr);
  EXPECT_EQ(LastCode(), -3);
}

TEST_F(StoreTest, SuccessLeavesTheLastCode)
{
  // This call fails on purpose to leave -6 behind. The two successes after it don't clear the
  // code, so LastCode says something about a call only when that call reported failure.
  EXPECT_EQ(EStoreInit(0, 0, 0), nullptr);
  void *s = EStoreInit(1, 0, 0);
  EXPECT_EQ(EStoreNew(&s), 0u);
  EXPECT_EQ(LastCode(), -6);
  EStoreFree(s);
}

// --- EStoreNew --------------------------------------------------------------

TEST_F(StoreTest, NewGrowsByFactorOnePointFour)
{
  void *s = EStoreInit(4, 0, 0);
  EXPECT_EQ(EStoreHead(s)->room, 0u);
  EXPECT_EQ(EStoreNew(&s), 0u);
  EXPECT_EQ(EStoreHead(s)->room, 44u) << "max(amount, 32) * 1.4 for small amounts";
  // Item 0 was added above, so indexes 1 to 43 fill the 44 slots without growth and the call after
  // the loop is the first that has to grow again.
  for (size_t i = 1; i < 44; ++i)
    ASSERT_EQ(EStoreNew(&s), i);
  EXPECT_EQ(EStoreHead(s)->room, 44u);
  EXPECT_EQ(EStoreNew(&s), 44u);
  EXPECT_EQ(EStoreHead(s)->room, 61u) << "44 * 14 / 10, rounded down";
  EXPECT_EQ(EStoreHead(s)->amount, 45u);
  EStoreFree(s);
}

TEST_F(StoreTest, NewOutOfMemoryChangesNothing)
{
  MessagesOn();
  // Five items in a room of 5 force a growth. The new room is max(5, 32) * 14 / 10 = 44, hence the
  // 44 * 4 bytes in the expected message.
  uint32_t *s = Numbers(5);
  Snapshot before(s);
  ECoreFailAllocation(1);
  EXPECT_EQ(EStoreNew(&s), E_NPOS);
  EXPECT_TRUE(before.Same(s));
  EXPECT_EQ(LastCode(), -4);
  EXPECT_EQ(LastMessage(), "Can't allocate " + std::to_string(kHeader + 44 * 4) +
                               " bytes of memory, file store, line 588.");
  EStoreFree(s);
}

TEST_F(StoreTest, NewWithoutStorageGivesMinusOneAndRecordsNothing)
{
  void *none = nullptr;
  EXPECT_EQ(EStoreNew(nullptr), E_NPOS);
  EXPECT_EQ(EStoreNew(&none), E_NPOS);
  // The fixture reset the code to 0, so 0 here proves that neither call recorded an error,
  // although both returned E_NPOS.
  EXPECT_EQ(LastCode(), 0);
}

// --- EStoreDelete -----------------------------------------------------------

TEST_F(StoreTest, DeleteThreadsFreeListAndNewReusesIt)
{
  uint32_t *s = Numbers(10);
  // A slot in the middle can't simply be dropped, so it heads the free list. The amount falls to
  // the 9 live items, and spare takes over the slot count of 10 until the list is empty again.
  ASSERT_EQ(EStoreDelete(&s, 3), 0);
  EXPECT_EQ(EStoreHead(s)->freeHead, 3u);
  EXPECT_EQ(EStoreHead(s)->amount, 9u);
  EXPECT_EQ(EStoreHead(s)->spare, 10u) << "slot count";
  EXPECT_EQ(EStoreNew(&s), 3u);
  EXPECT_EQ(EStoreHead(s)->freeHead, E_NPOS);
  EXPECT_EQ(EStoreHead(s)->spare, 0u);
  EXPECT_EQ(EStoreHead(s)->amount, 10u);

  // Several deletions come back most recent first; then the end is used.
  for (size_t i : {2u, 5u, 7u})
    ASSERT_EQ(EStoreDelete(&s, i), 0);
  EXPECT_EQ(EStoreHead(s)->amount, 7u);
  EXPECT_EQ(EStoreHead(s)->spare, 10u);
  // The deletions of 2, 5 and 7 leave the list as 7, 5, 2. Once these are used up, index 10 lies
  // past the room of 10 and the storage grows.
  EXPECT_EQ(EStoreNew(&s), 7u);
  EXPECT_EQ(EStoreNew(&s), 5u);
  EXPECT_EQ(EStoreNew(&s), 2u);
  EXPECT_EQ(EStoreNew(&s), 10u);
  EStoreFree(s);
}

TEST_F(StoreTest, DeleteLastItemOnlyLowersAmount)
{
  uint32_t *s = Numbers(10);
  // With no free list yet, the last slot needs no link: the amount drops to 9 and the slot count
  // with it.
  ASSERT_EQ(EStoreDelete(&s, 9), 0);
  EXPECT_EQ(EStoreHead(s)->amount, 9u);
  EXPECT_EQ(EStoreHead(s)->freeHead, E_NPOS);
  EXPECT_EQ(EStoreHead(s)->spare, 0u);
  EStoreFree(s);
}

TEST_F(StoreTest, DeleteWithDeletedItemsAcceptsAnyLivePosition)
{
  uint32_t *s = Numbers(10);
  // This deletion starts the free list, which changes the rule for the next one. Index 9 now
  // equals the amount but is still below the slot count of 10, so it is accepted and linked rather
  // than cut off.
  ASSERT_EQ(EStoreDelete(&s, 4), 0);
  ASSERT_EQ(EStoreDelete(&s, 9), 0) << "last slot joins the free list";
  EXPECT_EQ(EStoreHead(s)->freeHead, 9u);
  EXPECT_EQ(EStoreHead(s)->amount, 8u);
  EXPECT_EQ(EStoreHead(s)->spare, 10u);
  EStoreFree(s);
}

TEST_F(StoreTest, DeleteRefusesSmallItems)
{
  MessagesOn();
  // The link to the next free slot is kept in the deleted item itself, and 2 bytes are too few for
  // it. The 4-byte items of the other tests are large enough.
  auto *s = static_cast<uint16_t *>(EStoreInit(2, 5, 5));
  Snapshot before(s);
  EXPECT_EQ(EStoreDelete(&s, 2), -6);
  EXPECT_TRUE(before.Same(s));
  EXPECT_EQ(LastMessage(), Msg("Too small item size 2 to maintain free items list\n", "store", 642));
  EXPECT_EQ(EStoreDelete(&s, 4), 0) << "the last item needs no link";
  EXPECT_EQ(EStoreHead(s)->amount, 4u);
  EStoreFree(s);
}

TEST_F(StoreTest, DeleteRefusesIndexesThatWereNeverLive)
{
  MessagesOn();
  // E_NPOS in deleteFirst means that nothing is deleted beforehand. In the last row, deleting 3
  // leaves 9 live items in 10 slots, so index 10 is refused although the room is 12.
  struct Case {
    size_t amount, room, deleteFirst, index;
  } cases[] = {
      {10, 12, E_NPOS, 10},  // at the amount
      {10, 12, E_NPOS, 11},  // inside the room, never live
      {0, 4, E_NPOS, 0},     // empty storage
      {0, 4, E_NPOS, E_NPOS},// empty storage, "last item" would wrap
      {10, 12, 3, 10},       // with deleted items: at the slot count
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    auto *s = static_cast<uint32_t *>(EStoreInit(4, c.amount, c.room));
    if (c.deleteFirst != E_NPOS) {
      ASSERT_EQ(EStoreDelete(&s, c.deleteFirst), 0);
    }
    Snapshot before(s);
    EXPECT_EQ(EStoreDelete(&s, c.index), -6);
    EXPECT_TRUE(before.Same(s));
    // The message quotes the room even when the index lies inside it: index 11 in a room of 12 is
    // still refused, because the limit is the number of slots in use.
    EXPECT_EQ(LastMessage(), Msg("Index " + std::to_string(c.index) +
                                     " is outside of storage room " + std::to_string(c.room) +
                                     "\n",
                                 "store", 639));
    EStoreFree(s);
  }
}

TEST_F(StoreTest, DeleteWithoutStorageIsZero)
{
  void *none = nullptr;
  // Deleting from no storage counts as success, both for a null pointer and for a pointer to a
  // null handle.
  EXPECT_EQ(EStoreDelete(nullptr, 0), 0);
  EXPECT_EQ(EStoreDelete(&none, 0), 0);
}

// --- EStoreNewRoom ----------------------------------------------------------

TEST_F(StoreTest, NewRoomSetsExactRoom)
{
  uint32_t *s = Numbers(10);
  ASSERT_EQ(EStoreNewRoom(&s, 100), 0);
  EXPECT_EQ(EStoreHead(s)->room, 100u);
  EXPECT_EQ(Items(s)[9], 9u);
  // E_NPOS asks for the smallest room that holds all slots, so 100 goes back to 10.
  ASSERT_EQ(EStoreNewRoom(&s, E_NPOS), 0);
  EXPECT_EQ(EStoreHead(s)->room, 10u) << "shrink to fit";
  // After 2 is deleted, 9 joins the free list as well. That leaves 8 live items in 10 slots, and a
  // room of 8 would cut off slot 8, which is live, and slot 9, which is on the list.
  ASSERT_EQ(EStoreDelete(&s, 2), 0);
  ASSERT_EQ(EStoreDelete(&s, 9), 0);
  ASSERT_EQ(EStoreNewRoom(&s, E_NPOS), 0);
  EXPECT_EQ(EStoreHead(s)->room, 10u) << "fit to the slot count, not the 8 live items";
  EStoreFree(s);

  // A room of 0 is allowed for an empty storage; the handle stays valid because the header
  // remains.
  void *empty = EStoreInit(8, 0, 5);
  ASSERT_EQ(EStoreNewRoom(&empty, 0), 0);
  EXPECT_EQ(EStoreHead(empty)->room, 0u);
  EStoreFree(empty);
}

TEST_F(StoreTest, NewRoomRefusals)
{
  MessagesOn();
  EXPECT_EQ(EStoreNewRoom(nullptr, 5), -3);
  EXPECT_EQ(LastMessage(), "NULL array, file store, line 533.");

  uint32_t *s = Numbers(10);
  Snapshot before(s);
  EXPECT_EQ(EStoreNewRoom(&s, 9), -6) << "below the amount";
  EXPECT_TRUE(before.Same(s));

  ASSERT_EQ(EStoreDelete(&s, 2), 0);
  Snapshot deleted(s);
  // The amount is 9 by now, so a room of 9 would fit the live items, but item 9 still sits in the
  // tenth slot.
  EXPECT_EQ(EStoreNewRoom(&s, 9), -6) << "below the slot count";
  EXPECT_TRUE(deleted.Same(s));

  ECoreFailAllocation(1);
  EXPECT_EQ(EStoreNewRoom(&s, 1000), -4);
  EXPECT_TRUE(deleted.Same(s));
  EXPECT_EQ(LastMessage(), "Can't allocate " + std::to_string(kHeader + 4000) +
                               " bytes of memory, file store, line 546.");
  EStoreFree(s);
}

// --- EStoreCopy: copies -----------------------------------------------------

TEST_F(StoreTest, CopyTrivialFormsDoNothing)
{
  uint32_t *s = Numbers(4);
  Snapshot before(s);
  // A source index of E_NPOS marks the source as a plain buffer without a header; any other index
  // means a storage whose header can be read.
  uint32_t buffer[2] = {7, 8};
  EXPECT_EQ(EStoreCopy(&s, 0, buffer, E_NPOS, 0), 0) << "count 0";
  EXPECT_EQ(EStoreCopy(nullptr, 0, nullptr, 0, 5), 0) << "neither side";
  EXPECT_EQ(EStoreCopy(nullptr, 0, buffer, E_NPOS, 2), 0) << "buffer, no destination";
  EXPECT_EQ(EStoreCopy(&s, 0, s, 9, 3), 0) << "source index past the amount";
  EXPECT_TRUE(before.Same(s));
  EStoreFree(s);
}

TEST_F(StoreTest, CopyConvertsBetweenItemSizes)
{
  MessagesOn();
  uint16_t words[4] = {1, 2, 3, 4};
  auto *src = static_cast<uint16_t *>(EStoreInit(2, 4, 4));
  std::memcpy(src, words, sizeof words);
  auto *dest = static_cast<uint32_t *>(EStoreInit(4, 0, 0));
  Snapshot before(dest);
  // The count is in source items: 3 of 2 bytes make 6 bytes, which is no whole number of 4-byte
  // items. Four make 8 bytes and so 2 items.
  EXPECT_EQ(EStoreCopy(&dest, 0, src, 0, 3), -6);
  EXPECT_TRUE(before.Same(dest));
  EXPECT_EQ(LastMessage(),
            Msg("Can't copy 6 bytes into the storage with item size 4\n", "store", 366));
  ASSERT_EQ(EStoreCopy(&dest, 0, src, 0, 4), 0);
  EXPECT_EQ(EStoreHead(dest)->amount, 2u);
  EXPECT_EQ(std::memcmp(dest, words, 8), 0);
  EStoreFree(src);
  EStoreFree(dest);
}

TEST_F(StoreTest, CopyFromBufferNeedsACount)
{
  MessagesOn();
  uint32_t *s = Numbers(3);
  uint32_t value = 42;
  Snapshot before(s);
  // With a storage as source, a count of E_NPOS means all the rest. A buffer has no header to tell
  // its length, so the same count is refused.
  EXPECT_EQ(EStoreCopy(&s, E_NPOS, &value, E_NPOS, E_NPOS), -6);
  EXPECT_TRUE(before.Same(s));
  EXPECT_EQ(LastMessage(), Msg("Can't add infinite items to destination storage\n", "store", 350));
  ASSERT_EQ(EStoreCopy(&s, E_NPOS, &value, E_NPOS, 1), 0);
  EXPECT_EQ(Items(s), (std::vector<uint32_t>{0, 1, 2, 42}));
  EXPECT_EQ(EStoreHead(s)->room, 4u) << "grows to exactly what the copy needs";
  EStoreFree(s);
}

TEST_F(StoreTest, CopyPlacesItemsAndRaisesAmount)
{
  // An index past the destination's amount is lowered to it, and a count is cut to what the source
  // has left. In the last row, 99 becomes 3, so items 1 to 3 are overwritten and item 4 stays.
  struct Case {
    size_t destIndex, srcIndex, count;
    std::vector<uint32_t> expected;
  } cases[] = {
      {0, 0, E_NPOS, {100, 101, 102, 103}},          // whole source over the start
      {3, 0, 4, {0, 1, 2, 100, 101, 102, 103}},      // over the end: amount grows
      {E_NPOS, 2, E_NPOS, {0, 1, 2, 3, 4, 102, 103}},// append the rest from index 2
      {99, 3, 1, {0, 1, 2, 3, 4, 103}},              // index past the amount: append
      {1, 1, 99, {0, 101, 102, 103, 4}},             // count past the source amount
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.destIndex);
    uint32_t *dest = Numbers(5);
    uint32_t *src = Numbers(4);
    // Values from 100 up tell copied items apart from those already in the destination.
    for (int i = 0; i < 4; ++i)
      src[i] += 100;
    ASSERT_EQ(EStoreCopy(&dest, c.destIndex, src, c.srcIndex, c.count), 0);
    std::vector<uint32_t> expected = c.expected;
    if (c.destIndex == 0)
      expected.push_back(4);  // the fifth item stays
    EXPECT_EQ(Items(dest), expected);
    EStoreFree(dest);
    EStoreFree(src);
  }
}

TEST_F(StoreTest, CopyRefusesStoragesWithDeletedItems)
{
  MessagesOn();
  uint32_t *a = Numbers(5);
  uint32_t *b = Numbers(5);
  // One deletion is enough to bar a storage from EStoreCopy, whether as source, as destination or
  // for removal. Deleted slots hold links of the free list rather than values.
  ASSERT_EQ(EStoreDelete(&a, 1), 0);
  Snapshot sa(a), sb(b);
  EXPECT_EQ(EStoreCopy(&b, 0, a, 0, 2), -6);
  EXPECT_EQ(LastMessage(), Msg("Can't copy dynamic storages\n", "store", 315));
  EXPECT_EQ(EStoreCopy(&a, 0, b, 0, 2), -6);
  EXPECT_EQ(LastMessage(), Msg("Can't copy dynamic storages\n", "store", 355));
  EXPECT_EQ(EStoreCopy(nullptr, 0, a, 0, 2), -6) << "no removal either";
  EXPECT_TRUE(sa.Same(a));
  EXPECT_TRUE(sb.Same(b));
  EStoreFree(a);
  EStoreFree(b);
}

TEST_F(StoreTest, CopyOutOfMemoryChangesNothing)
{
  MessagesOn();
  uint32_t *dest = Numbers(5);
  uint32_t *src = Numbers(10);
  Snapshot before(dest);
  // Five items plus ten need exactly 15 * 4 = 60 bytes, since a copy grows without reserve.
  ECoreFailAllocation(1);
  EXPECT_EQ(EStoreCopy(&dest, E_NPOS, src, 0, E_NPOS), -4);
  EXPECT_TRUE(before.Same(dest));
  EXPECT_EQ(LastMessage(), "Can't allocate " + std::to_string(kHeader + 60) +
                               " bytes of memory, file store, line 414.");
  ECoreFailAllocation(1);
  // A null source opens a gap of 3 at index 2, which the full storage can't take without growing.
  EXPECT_EQ(EStoreCopy(&dest, 2, nullptr, 1, 3), -4) << "a gap grows too";
  EXPECT_TRUE(before.Same(dest));
  EStoreFree(dest);
  EStoreFree(src);
}

TEST_F(StoreTest, CopyRefusesNullHandle)
{
  uint32_t *none = nullptr;
  uint32_t value = 1;
  // A pointer to a null handle is an error, unlike a null first argument, which means that there
  // is no destination and gives 0 for a buffer.
  EXPECT_EQ(EStoreCopy(&none, 0, &value, E_NPOS, 1), -3);
  EXPECT_EQ(none, nullptr);
}

TEST_F(StoreTest, CopyOfAStorageOntoItselfFollowsTheMovedBlock)
{
  // The storage is full, so appending has to grow it and may move the block. The source is that
  // same block, so its address has to be taken anew after the growth.
  uint32_t *s = Numbers(1000);
  ASSERT_EQ(EStoreCopy(&s, E_NPOS, s, 0, E_NPOS), 0);
  ASSERT_EQ(EStoreHead(s)->amount, 2000u);
  for (uint32_t i = 0; i < 2000; ++i)
    ASSERT_EQ(s[i], i % 1000);
  EStoreFree(s);
}

// --- EStoreCopy: removal and gaps -------------------------------------------

TEST_F(StoreTest, RemovalKeepsOrderOrFillsFromTheEnd)
{
  // With a null destination, destIndex turns into a flag: 0 may fill the hole from the end,
  // nonzero keeps the order. In the first row, the hole at 1 and 2 has 7 items behind it, so just
  // 8 and 9 move. A tail no longer than the hole moves down whole, which keeps the order in either
  // mode.
  struct Case {
    size_t index, count, destIndex;
    std::vector<uint32_t> expected;
  } cases[] = {
      {1, 2, 0, {0, 8, 9, 3, 4, 5, 6, 7}},  // last 2 items move into the hole
      {1, 2, 1, {0, 3, 4, 5, 6, 7, 8, 9}},  // tail moves down, order kept
      {5, 3, 0, {0, 1, 2, 3, 4, 8, 9}},     // tail (2) not longer than the hole
      {6, 4, 0, {0, 1, 2, 3, 4, 5}},        // up to the end: amount drops
      {7, E_NPOS, 1, {0, 1, 2, 3, 4, 5, 6}},// all from 7 on
      {0, 10, 0, {}},                       // everything
      {12, 2, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // past the amount: nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.count << " " << c.destIndex);
    uint32_t *s = Numbers(10);
    ASSERT_EQ(EStoreCopy(nullptr, c.destIndex, s, c.index, c.count), 0);
    EXPECT_EQ(Items(s), c.expected);
    EXPECT_EQ(EStoreHead(s)->room, 10u) << "removal never shrinks the room";
    EStoreFree(s);
  }
}

TEST_F(StoreTest, GapKeepsOrderOrMovesTheFirstItemsToTheEnd)
{
  const uint32_t X = 0xEEEEEEEE;  // bytes of the gap, left as they were
  // Here srcIndex is the flag for keeping the order. In the first row, items 1 and 2 move to slots
  // 10 and 11 and leave the gap at 1 and 2. In the third, the run of 8 and 9 is shorter than the
  // gap of 3 and moves whole to slots 11 and 12.
  struct Case {
    size_t index, count, srcIndex;
    std::vector<uint32_t> expected;  // X: any value
  } cases[] = {
      {1, 2, 0, {0, X, X, 3, 4, 5, 6, 7, 8, 9, 1, 2}},
      {1, 2, 1, {0, X, X, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {8, 3, 0, {0, 1, 2, 3, 4, 5, 6, 7, X, X, X, 8, 9}},  // run (2) not longer than the gap
      {10, 2, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, X, X}},    // at the end: nothing moves
      {E_NPOS, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, X}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.count << " " << c.srcIndex);
    uint32_t *s = Numbers(10);
    ASSERT_EQ(EStoreCopy(&s, c.index, nullptr, c.srcIndex, c.count), 0);
    std::vector<uint32_t> got = Items(s);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Gap slots have no defined value, so they count for the size but aren't compared. The
      // marker can't be mistaken for an item, as those are 0 to 9.
      if (c.expected[i] != X) {
        EXPECT_EQ(got[i], c.expected[i]) << "at " << i;
      }
    }
    EStoreFree(s);
  }
}

// --- EStringPrintf ----------------------------------------------------------

TEST_F(StoreTest, PrintfAppendsOrReplaces)
{
  char *s = EString("ab");
  // E_NPOS writes from the terminating zero on. The result counts the characters written by this
  // call, here the 4 of "12-x", while the amount covers the whole text and its zero: 6 + 1.
  EXPECT_EQ(EStringPrintf(&s, E_NPOS, "%d-%s", 12, "x"), 4u);
  EXPECT_STREQ(s, "ab12-x");
  EXPECT_EQ(EStoreHead(s)->amount, 7u);
  EXPECT_EQ(EStringPrintf(&s, 0, "q"), 1u);
  EXPECT_STREQ(s, "q");
  EXPECT_EQ(EStoreHead(s)->amount, 2u) << "a shorter text lowers the amount";
  EXPECT_EQ(EStringPrintf(&s, 1, "rs"), 2u) << "the offset of the zero appends";
  EXPECT_STREQ(s, "qrs");
  // Zero characters written is a success and differs from the E_NPOS of a failure. The new zero
  // lands at offset 1, so "qrs" becomes "q".
  EXPECT_EQ(EStringPrintf(&s, 1, "%s", ""), 0u) << "cuts the text behind the offset";
  EXPECT_STREQ(s, "q");
  EXPECT_EQ(EStoreHead(s)->amount, 2u);
  EStoreFree(s);
}

TEST_F(StoreTest, PrintfGrowsForLongText)
{
  char *s = EString("<");
  std::string longText(5000, 'z');
  EXPECT_EQ(EStringPrintf(&s, E_NPOS, "%s>", longText.c_str()), 5001u);
  EXPECT_EQ(std::string(s), "<" + longText + ">");
  // The old character, 5000 letters, the closing bracket and the zero make 5003. The room is only
  // checked from below, as growth may leave reserve.
  EXPECT_EQ(EStoreHead(s)->amount, 5003u);
  EXPECT_GE(EStoreHead(s)->room, 5003u);
  EStoreFree(s);
}

TEST_F(StoreTest, PrintfAppendingLinesGrowsGeometrically)
{
  char *s = EString("");
  size_t before = ECoreAllocationCount();
  for (size_t i = 0; i < 10000; ++i)
    ASSERT_EQ(EStringPrintf(&s, E_NPOS, "%05zu line of a database\r\n", i), 26u);
  EXPECT_EQ(EStoreHead(s)->amount, 260001u);
  EXPECT_LT(ECoreAllocationCount() - before, 60u) << "a growth per line would be quadratic";
  EXPECT_EQ(std::string(s + 259974), "09999 line of a database\r\n");
  EStoreFree(s);
}

TEST_F(StoreTest, PrintfRefusals)
{
  MessagesOn();
  EXPECT_EQ(EStringPrintf(nullptr, 0, "x"), 0u);

  char *s = EString("abc");
  Snapshot before(s);
  // The zero of "abc" is at offset 3, the largest one accepted.
  EXPECT_EQ(EStringPrintf(&s, 4, "x"), E_NPOS) << "offset past the text's zero";
  EXPECT_EQ(LastCode(), -6);
  EXPECT_TRUE(before.Same(s));
  EStoreFree(s);

  // A room of 8 doesn't help here: with an amount of 0 there is no zero that E_NPOS could refer
  // to.
  void *empty = EStoreInit(1, 0, 8);
  EXPECT_EQ(EStringPrintf(&empty, E_NPOS, "x"), E_NPOS) << "no terminating zero to append at";
  EXPECT_EQ(LastCode(), -6);
  EStoreFree(empty);

  void *words = EStoreInit(4, 1, 8);
  EXPECT_EQ(EStringPrintf(&words, 0, "x"), E_NPOS) << "not a char storage";
  EXPECT_EQ(LastCode(), -6);
  EStoreFree(words);
}

TEST_F(StoreTest, PrintfOutOfMemoryLeavesAValidText)
{
  // First growth refused: the text is unchanged.
  char *s = EString("abc");
  Snapshot before(s);
  // "abc" fills its room of 4 completely, so even one more character needs a growth, which is
  // refused before the text is touched.
  ECoreFailAllocation(1);
  EXPECT_EQ(EStringPrintf(&s, E_NPOS, "x"), E_NPOS);
  EXPECT_EQ(LastCode(), -4);
  EXPECT_TRUE(before.Same(s));

  // Growth for the second try refused: a cut-off text, still terminated and
  // counted.
  ASSERT_EQ(EStoreNewRoom(&s, 200), 0);
  std::string longText(1000, 'z');
  // Armed after the room was raised to 200, so it hits the formatter's own growth. The first try
  // runs in the existing room, finds 1000 characters too many and then can't get more.
  ECoreFailAllocation(1);
  EXPECT_EQ(EStringPrintf(&s, E_NPOS, "%s", longText.c_str()), E_NPOS);
  EXPECT_EQ(LastCode(), -4);
  // Where the text was cut is left open; what must hold is that the amount matches the length plus
  // the zero, so that later appends find the end.
  EXPECT_EQ(std::strlen(s) + 1, EStoreHead(s)->amount);
  EXPECT_EQ(std::string(s, 3), "abc");
  EStoreFree(s);
}

TEST_F(StoreTest, PrintfEncodingErrorEndsTheLoop)
{
  // The conversion of %lc depends on the locale of the whole process, so it is fixed here.
  std::setlocale(LC_ALL, "C");
  char *s = EString("abcdef");
  // A wide character that the C locale cannot encode makes the formatter fail.
  EXPECT_EQ(EStringPrintf(&s, 2, "%lc", static_cast<wint_t>(0x263A)), E_NPOS);
  // An encoding failure is not a lack of room: growing and trying again would fail the same way
  // each time, so the call has to give up.
  EXPECT_EQ(LastCode(), -6);
  EXPECT_STREQ(s, "ab") << "the text ends at the offset";
  // Unlike a refused offset, this failure changes the storage: "cdef" is gone, and the amount is 2
  // characters plus the zero.
  EXPECT_EQ(EStoreHead(s)->amount, 3u);
  EStoreFree(s);
}

}  // namespace
}  // namespace kivora::test
