// Balanced index tree and cursors: a validator of the whole structure (AVL
// heights against the balance flags, in-order against a std::multiset of
// (key, index)) run after every operation, the edge-case tables, a seeded
// differential run against std::multiset, the out-of-memory rules and the
// self-test.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/random.h"
#include "core/sort.h"
#include "core/store.h"
#include "core/tree.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;
using kivora::test::LastCode;

using Ref = std::multiset<std::pair<uint32_t, uint32_t>>;  // (key, index)

// Tests the index tree and its cursors by reading the raw link words and comparing them with a
// reference set. Child and Flag decode single words, Check recurses over them to measure heights
// and collect the items in order, and Valid compares the outcome with a Ref. Keys holds the data
// that the tree's indexes refer to, and Handle owns a tree or a cursor. The tests change tree and
// reference in step and then validate; where nothing may change they compare Snapshot bytes
// instead.
uint32_t Word(const uint32_t *tree, ptrdiff_t link) { return tree[link + 2]; }
// Item i has its left link (side 0) at 2i and its right link (side 1) at 2i + 1, so item 3's right
// link is link 7, word 9 of the array. The word also carries a balance flag, which must be taken
// off to get the item.
uint32_t Child(const uint32_t *tree, uint32_t item, int side)
{
  return ETreeLinkItem(Word(tree, ptrdiff_t(item) * 2 + side));
}
// The flag marks the higher side, so at most one of an item's two words has it. It belongs to the
// parent's link word, not to the child.
bool Flag(const uint32_t *tree, uint32_t item, int side)
{
  return (Word(tree, ptrdiff_t(item) * 2 + side) & E_TREE_FLAG) != 0;
}

// Height of the subtree at `item`, checking every node's balance and flags and
// appending its items in order; -1000 after a failure (recorded in `error`).
int Check(const uint32_t *tree, uint32_t item, std::vector<uint32_t> &order, size_t limit,
          std::string &error)
{
  if (item == E_TREE_NONE)
    return 0;
  if (!error.empty())
    return -1000;
  // Item i lies in slot i + 1, behind the slot of the header links, so it needs a room of at least
  // i + 2: item 98 fits a room of 100, item 99 does not. This has to come before Child reads the
  // item's words, or a wild number would read outside the block.
  if (size_t(item) + 2 > EStoreHead(tree)->room) {
    error = "item " + std::to_string(item) + " outside the room";
    return -1000;
  }
  // The limit is the size of the reference. The count can pass it by one before this stops the
  // walk, and a single surplus item is then caught by the comparison in Valid.
  if (order.size() > limit) {
    error = "more items than expected (a cycle?)";
    return -1000;
  }
  int hl = Check(tree, Child(tree, item, 0), order, limit, error);
  order.push_back(item);
  int hr = Check(tree, Child(tree, item, 1), order, limit, error);
  // Must come before the balance test: the -1000 of a failed side would look like an imbalance and
  // overwrite the first message.
  if (!error.empty())
    return -1000;
  // With hl = 2 and hr = 1 the left word must be flagged and the right one clear; with 2 and 2
  // both must be clear. A difference of 2 is an error whatever the flags say.
  if (hl - hr > 1 || hr - hl > 1)
    error = "item " + std::to_string(item) + " out of balance";
  else if (Flag(tree, item, 0) != (hl > hr) || Flag(tree, item, 1) != (hr > hl))
    error = "item " + std::to_string(item) + " has wrong balance flags";
  return 1 + (hl > hr ? hl : hr);
}

// The whole-structure validator: header links, AVL balance against the flags,
// and the in-order sequence against the reference.
::testing::AssertionResult Valid(const uint32_t *tree, const Ref &ref)
{
  if (EStoreHead(tree)->amount != 0)
    return ::testing::AssertionFailure() << "tree amount is not 0";
  // The whole word is compared, so a flag left on an otherwise empty link fails too.
  if (Word(tree, -1) != E_TREE_NONE)
    return ::testing::AssertionFailure() << "link -1 is not empty and clear";
  if (Word(tree, E_TREE_ROOT) & E_TREE_FLAG)
    return ::testing::AssertionFailure() << "root link flagged";
  std::vector<uint32_t> order;
  std::string error;
  Check(tree, ETreeLinkItem(Word(tree, E_TREE_ROOT)), order, ref.size(), error);
  if (!error.empty())
    return ::testing::AssertionFailure() << error;
  // The set sorts by key and then by index, so equal keys must stand in index order in the tree as
  // well: key 5 at indexes 4 and 2 has to come out as 2, 4.
  std::vector<uint32_t> expected;
  for (const auto &entry : ref)
    expected.push_back(entry.second);
  if (order != expected)
    return ::testing::AssertionFailure() << "in-order sequence differs from the reference ("
                                         << order.size() << " vs " << expected.size()
                                         << " items)";
  return ::testing::AssertionSuccess();
}

int TreeHeight(const uint32_t *tree, uint32_t item)
{
  if (item == E_TREE_NONE)
    return 0;
  return 1 + std::max(TreeHeight(tree, Child(tree, item, 0)), TreeHeight(tree, Child(tree, item, 1)));
}

// A storage of 32-bit keys, freed with the test.
struct Keys {
  // EStoreDelete and EStoreNew take the address of a pointer, so a test that passes them a copy
  // stores it back here afterwards; the destructor frees whatever stands here.
  uint32_t *data = nullptr;
  explicit Keys(std::initializer_list<uint32_t> values)
  {
    data = static_cast<uint32_t *>(EStoreInit(sizeof(uint32_t), values.size(), values.size()));
    size_t i = 0;
    for (uint32_t v : values)
      data[i++] = v;
  }
  // Takes parentheses: Keys keys(3) makes three items for the test to fill, while Keys keys{3}
  // picks the list constructor and makes one item holding 3.
  explicit Keys(size_t n) { data = static_cast<uint32_t *>(EStoreInit(sizeof(uint32_t), n, n)); }
  ~Keys() { EStoreFree(data); }
  Keys(const Keys &) = delete;
  Keys &operator=(const Keys &) = delete;
};

// Owns a tree or cursor handle.
struct Handle {
  uint32_t *h = nullptr;
  explicit Handle(uint32_t *handle = nullptr) : h(handle) {}
  ~Handle() { EStoreFree(h); }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
};

// Copies the header and 8 bytes per slot, the two link words of an item. A comparison therefore
// also notices a changed room, a moved flag and writes to the words of items that are not in the
// tree.
std::vector<unsigned char> Snapshot(const uint32_t *tree)
{
  const EStoreHeader *h = EStoreHead(tree);
  const unsigned char *start = reinterpret_cast<const unsigned char *>(h);
  return std::vector<unsigned char>(start, start + sizeof(EStoreHeader) + h->room * 8);
}

// Direction -1 starts at the first item. The cap, far above the 600 items of the largest tree
// walked, ends the loop if a broken path never reaches the end.
std::vector<size_t> WalkForward(uint32_t **cursor, const uint32_t *tree)
{
  std::vector<size_t> seen;
  ETreePtrReset(cursor, tree, -1);
  for (size_t item = ETreePtrItem(*cursor); item != E_NPOS && seen.size() < 100000;
       item = ETreePtrItem(*cursor)) {
    seen.push_back(item);
    ETreePtrNext(cursor, tree);
  }
  return seen;
}

std::vector<size_t> WalkBackward(uint32_t **cursor, const uint32_t *tree)
{
  std::vector<size_t> seen;
  ETreePtrReset(cursor, tree, 1);
  for (size_t item = ETreePtrItem(*cursor); item != E_NPOS && seen.size() < 100000;
       item = ETreePtrItem(*cursor)) {
    seen.push_back(item);
    ETreePtrPrev(cursor, tree);
  }
  return seen;
}

class TreeTest : public CoreTest {};

// ---- edge-case tables ----

TEST_F(TreeTest, EmptyTreeFindsNothing)
{
  Keys empty(size_t(0));
  for (const void *data : {static_cast<const void *>(empty.data), static_cast<const void *>(nullptr)}) {
    Handle tree(ETreeInit(data, ECmpNat));
    ASSERT_NE(tree.h, nullptr);
    EXPECT_TRUE(Valid(tree.h, {}));
    uint32_t key = 7;
    for (int mode : {-2, -1, 0, 1, 2})
      EXPECT_EQ(ETreeFind(tree.h, empty.data, &key, mode), E_NPOS) << mode;
    for (int direction : {-1, 0, 1}) {
      Handle cursor(ETreePtrInit(tree.h, direction));
      ASSERT_NE(cursor.h, nullptr);
      EXPECT_EQ(ETreePtrItem(cursor.h), E_NPOS);
      ETreePtrPrev(&cursor.h, tree.h);
      EXPECT_EQ(ETreePtrItem(cursor.h), E_NPOS);
      ETreePtrNext(&cursor.h, tree.h);
      EXPECT_EQ(ETreePtrItem(cursor.h), E_NPOS);
      EXPECT_EQ(ETreePtrMove(&cursor.h, tree.h, empty.data, 0), -6);  // no item 0 in the storage
    }
  }
  EXPECT_EQ(LastCode(), -6);
}

TEST_F(TreeTest, FindModesOnEqualKeys)
{
  Keys keys{10, 20, 20, 30};
  Handle tree(ETreeInit(nullptr, ECmpNat));
  for (size_t i = 0; i < 4; ++i)
    ASSERT_EQ(ETreeAdd(&tree.h, keys.data, i), 0);
  ASSERT_TRUE(Valid(tree.h, {{10, 0}, {20, 1}, {20, 2}, {30, 3}}));
  // Mode 0 wants an equal key and gives its lowest index, a positive mode the first item not below
  // the key, a negative one an equal item or else the last one below. For key 25, mode 0 finds
  // nothing, 1 gives index 3 (key 30) and -1 gives index 2, the later of the two 20s. Only the
  // sign counts, as 7 and -5 show.
  struct Case {
    uint32_t key;
    int mode;
    size_t expected;
  } cases[] = {
      {20, 0, 1},  {10, 0, 0},  {25, 0, E_NPOS}, {20, 1, 1},      {25, 1, 3},
      {35, 1, E_NPOS}, {5, 1, 0}, {20, 7, 1},    {25, -1, 2},     {5, -1, E_NPOS},
      {25, -2, 2}, {5, -2, E_NPOS}, {35, -1, 3}, {10, -1, 0},     {30, -5, 3},
  };
  Handle cursor(ETreePtrInit(tree.h, 0));
  for (const Case &c : cases) {
    EXPECT_EQ(ETreeFind(tree.h, keys.data, &c.key, c.mode), c.expected)
        << "key " << c.key << " mode " << c.mode;
    // The cursor form returns 0 even when nothing matches; a miss shows only in the cursor
    // standing at the end.
    EXPECT_EQ(ETreePtrFind(&cursor.h, tree.h, keys.data, &c.key, c.mode), 0);
    EXPECT_EQ(ETreePtrItem(cursor.h), c.expected) << "cursor: key " << c.key << " mode " << c.mode;
  }
  // A negative mode with equal keys answers one of the equal items.
  uint32_t twenty = 20;
  size_t any = ETreeFind(tree.h, keys.data, &twenty, -1);
  EXPECT_TRUE(any == 1 || any == 2) << any;
  EXPECT_EQ(LastCode(), 0);  // searches record nothing
}

// Increasing keys arrive at the right edge each time, so only rotations keep the tree from
// becoming a chain of height 7. Seven is 2^3 - 1, which fills three levels: both sides of each
// item are equally high, no flag is set, and key 4 (index 3) is the root.
TEST_F(TreeTest, IncreasingSevenItemsArePerfectlyBalanced)
{
  Keys keys{1, 2, 3, 4, 5, 6, 7};
  Handle tree(ETreeInit(nullptr, ECmpNat));
  Ref ref;
  for (uint32_t i = 0; i < 7; ++i) {
    ASSERT_EQ(ETreeAdd(&tree.h, keys.data, i), 0);
    ref.insert({keys.data[i], i});
    ASSERT_TRUE(Valid(tree.h, ref)) << "after adding " << i;
  }
  EXPECT_EQ(TreeHeight(tree.h, ETreeLinkItem(Word(tree.h, E_TREE_ROOT))), 3);
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_FALSE(Flag(tree.h, i, 0)) << i;
    EXPECT_FALSE(Flag(tree.h, i, 1)) << i;
  }
  EXPECT_EQ(ETreeLinkItem(Word(tree.h, E_TREE_ROOT)), 3u);
}

TEST_F(TreeTest, AddingPresentAndRemovingAbsentChangeNothing)
{
  Keys keys{5, 1, 9, 3, 7, 5};
  Handle tree(ETreeInit(keys.data, ECmpNat));
  // Index 5 shares key 5 with index 0. Once it is out, removing it again meets an equal key and
  // must tell by the index that this is another item.
  ASSERT_EQ(ETreeRemove(&tree.h, keys.data, 5), 0);  // keep index 5 out
  std::vector<unsigned char> before = Snapshot(tree.h);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ETreeAdd(&tree.h, keys.data, i), 0);
    EXPECT_EQ(Snapshot(tree.h), before) << "adding present index " << i;
  }
  EXPECT_EQ(ETreeRemove(&tree.h, keys.data, 5), 0);  // equal key 5, but index 5 is absent
  EXPECT_EQ(Snapshot(tree.h), before);
  EXPECT_EQ(LastCode(), 0);
}

TEST_F(TreeTest, RemovingItemsWithTwoChildrenKeepsOrderAndBalance)
{
  Keys keys(31);
  // 3 and 31 have no common divisor, so the keys are a permutation of 0 to 30: 0, 3, up to 30,
  // then 2 for i = 11.
  for (uint32_t i = 0; i < 31; ++i)
    keys.data[i] = i * 3 % 31;
  Handle tree(ETreeInit(keys.data, ECmpNat));
  Ref ref;
  for (uint32_t i = 0; i < 31; ++i)
    ref.insert({keys.data[i], i});
  ASSERT_TRUE(Valid(tree.h, ref));
  // Always remove the root while it has two children, then everything else.
  while (!ref.empty()) {
    // A balanced root has two children as long as three items are left, so taking the root meets
    // the hard case nearly every time: another item must take its place and the balance be
    // restored from where that one stood.
    uint32_t root = ETreeLinkItem(Word(tree.h, E_TREE_ROOT));
    ASSERT_NE(root, E_TREE_NONE);
    ASSERT_EQ(ETreeRemove(&tree.h, keys.data, root), 0);
    ref.erase({keys.data[root], root});
    ASSERT_TRUE(Valid(tree.h, ref)) << "after removing " << root;
  }
  EXPECT_EQ(Word(tree.h, E_TREE_ROOT), E_TREE_NONE);
}

TEST_F(TreeTest, CursorWalksAndEnds)
{
  Keys keys{40, 10, 30, 10, 20};
  Handle tree(ETreeInit(keys.data, ECmpNat));
  Handle cursor(ETreePtrInit(tree.h, -1));
  std::vector<size_t> forward = WalkForward(&cursor.h, tree.h);
  EXPECT_EQ(forward, (std::vector<size_t>{1, 3, 4, 2, 0}));
  EXPECT_EQ(WalkBackward(&cursor.h, tree.h), (std::vector<size_t>{0, 2, 4, 3, 1}));

  // Stepping back from the end gives the last item; from the first, the end.
  ETreePtrReset(&cursor.h, tree.h, 0);
  EXPECT_EQ(ETreePtrItem(cursor.h), E_NPOS);
  ETreePtrNext(&cursor.h, tree.h);
  EXPECT_EQ(ETreePtrItem(cursor.h), E_NPOS);  // the end stays the end
  ETreePtrPrev(&cursor.h, tree.h);
  EXPECT_EQ(ETreePtrItem(cursor.h), 0u);
  ETreePtrReset(&cursor.h, tree.h, -1);
  EXPECT_EQ(ETreePtrItem(cursor.h), 1u);
  ETreePtrPrev(&cursor.h, tree.h);
  EXPECT_EQ(ETreePtrItem(cursor.h), E_NPOS);
  ETreePtrPrev(&cursor.h, tree.h);
  EXPECT_EQ(ETreePtrItem(cursor.h), 0u);  // from the end again to the last item

  // Move: present items are reached, absent ones give -1.
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ETreePtrMove(&cursor.h, tree.h, keys.data, i), 0);
    EXPECT_EQ(ETreePtrItem(cursor.h), i);
    ETreePtrNext(&cursor.h, tree.h);
    // The successor is looked up in the earlier walk: index 1 stands first, so 3 must follow, and
    // index 0 has the highest key, so its step reaches the end. This shows that the move built a
    // usable path, not just a position.
    size_t at = std::find(forward.begin(), forward.end(), i) - forward.begin();
    EXPECT_EQ(ETreePtrItem(cursor.h), at + 1 < forward.size() ? forward[at + 1] : E_NPOS);
  }
  ETreeRemove(&tree.h, keys.data, 4);
  // Index 4 still exists in the storage, so the answer is -1 for an item absent from the tree, not
  // the -6 of an index outside the storage.
  EXPECT_EQ(ETreePtrMove(&cursor.h, tree.h, keys.data, 4), -1);
}

TEST_F(TreeTest, RemovingThroughCursorEmptiesInOrder)
{
  Keys keys(200);
  std::mt19937 rng(7);
  for (size_t i = 0; i < 200; ++i)
    keys.data[i] = rng() % 50;
  Handle tree(ETreeInit(keys.data, ECmpNat));
  Ref ref;
  for (uint32_t i = 0; i < 200; ++i)
    ref.insert({keys.data[i], i});
  Handle cursor(ETreePtrInit(tree.h, -1));
  uint32_t previous = 0;
  size_t count = 0;
  while (ETreePtrItem(cursor.h) != E_NPOS) {
    size_t item = ETreePtrItem(cursor.h);
    // The removal leaves the cursor on the successor. Since the first item was removed, that must
    // again be the first of the rest, without a step in this loop.
    ASSERT_EQ(item, ref.begin()->second);
    ASSERT_GE(keys.data[item], previous);
    previous = keys.data[item];
    // Both handles go in by address: the removal relinks the tree, which makes the cursor's old
    // path stale, so both change together.
    ASSERT_EQ(ETreePtrRemove(&cursor.h, &tree.h, keys.data), 0);
    ref.erase(ref.begin());
    ASSERT_TRUE(Valid(tree.h, ref));
    ++count;
  }
  EXPECT_EQ(count, 200u);
  EXPECT_EQ(Word(tree.h, E_TREE_ROOT), E_TREE_NONE);
  EXPECT_EQ(ETreePtrRemove(&cursor.h, &tree.h, keys.data), 0);  // at the end: nothing
}

TEST_F(TreeTest, RotateMovesItemsAndKeepsFlagsOnWords)
{
  Keys keys{1, 2, 3};
  Handle tree(ETreeInit(keys.data, ECmpNat));  // 1 at the root, 0 and 2 below
  ASSERT_EQ(ETreeLinkItem(Word(tree.h, E_TREE_ROOT)), 1u);
  // This is no valid balance state, as item 1 has equal sides. It only marks the word, to show
  // that a rotation moves item numbers and leaves the flags to its caller.
  tree.h[2 + 2 * 1 + 1] |= E_TREE_FLAG;  // flag item 1's right word by hand
  // Side 0 lifts the right child into the given link and hangs the old top on its left, so 1 above
  // 0 and 2 becomes 2 above 1 above 0. Side 1 is the mirror image.
  ASSERT_EQ(ETreeRotate(tree.h, E_TREE_ROOT, 0), 0);  // lift the right child
  EXPECT_EQ(ETreeLinkItem(Word(tree.h, E_TREE_ROOT)), 2u);
  EXPECT_EQ(Child(tree.h, 2, 0), 1u);
  EXPECT_EQ(Child(tree.h, 1, 1), E_TREE_NONE);
  EXPECT_TRUE(Flag(tree.h, 1, 1));  // the flag stayed on its word
  // Cleared again because Valid would report it as a wrong balance flag.
  tree.h[2 + 2 * 1 + 1] &= ~E_TREE_FLAG;
  ASSERT_EQ(ETreeRotate(tree.h, E_TREE_ROOT, 1), 0);  // and back
  EXPECT_EQ(ETreeLinkItem(Word(tree.h, E_TREE_ROOT)), 1u);
  EXPECT_TRUE(Valid(tree.h, {{1, 0}, {2, 1}, {3, 2}}));
  std::vector<unsigned char> before = Snapshot(tree.h);
  EXPECT_EQ(ETreeRotate(tree.h, 0, 0), 0);  // item 0 has no right child
  EXPECT_EQ(ETreeRotate(tree.h, -1, 1), 0); // link -1 is empty
  EXPECT_EQ(Snapshot(tree.h), before);
  EXPECT_EQ(ETreeRotate(tree.h, -3, 0), -6);
  EXPECT_EQ(ETreeRotate(tree.h, 2 * 3, 0), -6);  // past the room
  EXPECT_EQ(ETreeRotate(tree.h, E_TREE_ROOT, 2), -6);
  EXPECT_EQ(Snapshot(tree.h), before);
}

// ---- initialisation over every kind of storage ----

TEST_F(TreeTest, InitOverStorageWithDeletedItemsIndexesLiveItems)
{
  Keys keys{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  uint32_t *data = keys.data;
  // A deleted item holds a free-list link where its key was, so it must be skipped: sorting by
  // that link would put it at a meaningless place.
  ASSERT_EQ(EStoreDelete(&data, 3), 0);
  ASSERT_EQ(EStoreDelete(&data, 7), 0);
  ASSERT_EQ(EStoreDelete(&data, 0), 0);
  keys.data = data;
  Handle tree(ETreeInit(keys.data, ECmpNat));
  ASSERT_NE(tree.h, nullptr);
  Ref ref;
  for (uint32_t i : {1, 2, 4, 5, 6, 8, 9})
    ref.insert({keys.data[i], i});
  EXPECT_TRUE(Valid(tree.h, ref));
  // The room follows the highest index, not the count: index 9 lies in slot 10 and needs 11 slots,
  // though only seven items are in the tree.
  EXPECT_GE(EStoreHead(tree.h)->room, 11u);
  // A deleted index is still a position of the storage: it can be indexed
  // again once reused.
  size_t again = EStoreNew(&data);
  keys.data = data;
  EXPECT_EQ(again, 0u);
  keys.data[again] = 100;
  ASSERT_EQ(ETreeAdd(&tree.h, keys.data, again), 0);
  ref.insert({100, 0});
  EXPECT_TRUE(Valid(tree.h, ref));
}

TEST_F(TreeTest, InitRefusesBrokenFreeListAndFileStorage)
{
  Keys keys{1, 2, 3, 4, 5, 6};
  uint32_t *data = keys.data;
  ASSERT_EQ(EStoreDelete(&data, 1), 0);
  ASSERT_EQ(EStoreDelete(&data, 3), 0);
  keys.data = data;
  uint32_t saved = keys.data[1];
  keys.data[1] = 3;  // item 1's link leads back to 3: a loop
  EXPECT_EQ(ETreeInit(keys.data, ECmpNat), nullptr);
  EXPECT_EQ(LastCode(), -6);
  keys.data[1] = 40;  // outside the storage
  EXPECT_EQ(ETreeInit(keys.data, ECmpNat), nullptr);
  EXPECT_EQ(LastCode(), -6);
  // The list is mended before the null comparator is tried, so that -3 can come only from that
  // argument, and before Keys frees the storage.
  keys.data[1] = saved;

  void *file = EFile("/nonexistent-kivora-dir/keys.bin", 4);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ETreeInit(file, ECmpNat), nullptr);
  EXPECT_EQ(LastCode(), -6);
  EStoreFree(file);

  EXPECT_EQ(ETreeInit(keys.data, nullptr), nullptr);
  EXPECT_EQ(LastCode(), -3);
}

TEST_F(TreeTest, IndexesOutsideTheDataStorageAreRefused)
{
  Keys keys{1, 2, 3};
  Handle tree(ETreeInit(keys.data, ECmpNat));
  std::vector<unsigned char> before = Snapshot(tree.h);
  struct Case {
    size_t index;
  } cases[] = {{3}, {1000}, {E_TREE_MAX_INDEX + size_t(1)}, {E_NPOS}};
  Handle cursor(ETreePtrInit(tree.h, -1));
  for (const Case &c : cases) {
    ESetError(0, E_MESSAGES);
    EXPECT_EQ(ETreeAdd(&tree.h, keys.data, c.index), -6) << c.index;
    EXPECT_EQ(ETreeRemove(&tree.h, keys.data, c.index), -6) << c.index;
    EXPECT_EQ(ETreePtrMove(&cursor.h, tree.h, keys.data, c.index), -6) << c.index;
    // A refused move also takes the cursor off its item. The first round proves this, starting on
    // the first item; later rounds already start at the end.
    EXPECT_EQ(ETreePtrItem(cursor.h), E_NPOS);
    EXPECT_EQ(Snapshot(tree.h), before);
  }
  EXPECT_EQ(ETreeAdd(nullptr, keys.data, 0), -3);
  EXPECT_EQ(ETreeAdd(&tree.h, nullptr, 0), -3);
}

TEST_F(TreeTest, GrowsByOnePointFourForHighIndexes)
{
  Keys keys(1000);
  for (size_t i = 0; i < 1000; ++i)
    keys.data[i] = uint32_t(i);
  Handle tree(ETreeInit(nullptr, ECmpNat));
  ASSERT_EQ(EStoreHead(tree.h)->room, 1u);
  ASSERT_EQ(ETreeAdd(&tree.h, keys.data, 99), 0);
  // Index 99 needs slot 100, and the new room is the slot times 14 / 10, rounded down, plus 1,
  // which gives 141 for a tree of one item.
  EXPECT_EQ(EStoreHead(tree.h)->room, 100u * 14 / 10 + 1);
  ASSERT_EQ(ETreeAdd(&tree.h, keys.data, 139), 0);  // slot 140 < room 141: no growth
  EXPECT_EQ(EStoreHead(tree.h)->room, 141u);
  // Slot 141 is the first that no longer fits: 1974 / 10 is 197, plus 1 makes 198.
  ASSERT_EQ(ETreeAdd(&tree.h, keys.data, 140), 0);
  EXPECT_EQ(EStoreHead(tree.h)->room, 141u * 14 / 10 + 1);
  EXPECT_TRUE(Valid(tree.h, {{99, 99}, {139, 139}, {140, 140}}));
}

// ---- out of memory: -4 and nothing changed ----

TEST_F(TreeTest, FailedAllocationsChangeNothing)
{
  Keys keys(100);
  for (size_t i = 0; i < 100; ++i)
    keys.data[i] = uint32_t(i % 7);

  ECoreFailAllocation(1);
  EXPECT_EQ(ETreeInit(keys.data, ECmpNat), nullptr);
  EXPECT_EQ(LastCode(), -4);

  Handle tree(ETreeInit(nullptr, ECmpNat));
  Ref ref;
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_EQ(ETreeAdd(&tree.h, keys.data, i), 0);
    ref.insert({keys.data[i], i});
  }
  std::vector<unsigned char> before = Snapshot(tree.h);
  uint32_t *handle = tree.h;
  // The failed init above already left -4; setting 0 first ties the -4 checked below to this add.
  ESetError(0, E_MESSAGES);
  ECoreFailAllocation(1);
  // Index 90 needs slot 91, far past the room that indexes 0 to 9 called for, so this add has to
  // allocate. It must do so before it touches a link, or the failure would leave half an
  // insertion.
  EXPECT_EQ(ETreeAdd(&tree.h, keys.data, 90), -4);
  EXPECT_EQ(LastCode(), -4);
  EXPECT_EQ(tree.h, handle);
  EXPECT_EQ(Snapshot(tree.h), before);
  EXPECT_TRUE(Valid(tree.h, ref));
  ASSERT_EQ(ETreeAdd(&tree.h, keys.data, 90), 0);  // works once memory is back

  ECoreFailAllocation(1);
  EXPECT_EQ(ETreePtrInit(tree.h, -1), nullptr);
  EXPECT_EQ(LastCode(), -4);

  // Cursors never allocate once made, whatever the walk.
  Handle cursor(ETreePtrInit(tree.h, -1));
  size_t allocations = ECoreAllocationCount();
  WalkForward(&cursor.h, tree.h);
  WalkBackward(&cursor.h, tree.h);
  EXPECT_EQ(ECoreAllocationCount(), allocations);
}

// ---- a differential run against std::multiset ----

class TreeDifferential : public CoreTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(TreeDifferential, MatchesMultiset)
{
  const uint32_t seed = GetParam();
  std::mt19937 rng(seed);
  const size_t items = 600;
  const uint32_t keyRange = seed % 2 ? 40 : 100000;  // many duplicates, or few
  Keys keys(items);
  for (size_t i = 0; i < items; ++i)
    keys.data[i] = rng() % keyRange;
  Handle tree(ETreeInit(nullptr, ECmpNat));
  Handle cursor(ETreePtrInit(tree.h, 0));
  Ref ref;
  // Adding a present index leaves the tree as it is, but the multiset would store the pair twice.
  // This keeps the two in step.
  std::vector<bool> in(items, false);

  // No index is below 0, so the bound stops at the key's first item or at the next higher key.
  // With (20, 1), (20, 2) and (30, 3), key 20 gives 1, while 25 stops at key 30 and gives E_NPOS.
  auto lowestEqual = [&](uint32_t key) -> size_t {
    auto it = ref.lower_bound({key, 0});
    return it != ref.end() && it->first == key ? it->second : E_NPOS;
  };
  auto firstNotBelow = [&](uint32_t key) -> size_t {
    auto it = ref.lower_bound({key, 0});
    return it != ref.end() ? it->second : E_NPOS;
  };
  // The entry before the bound has the highest index of the next lower key. At begin() there is
  // none, and stepping back would be undefined.
  auto lastBelow = [&](uint32_t key) -> size_t {
    auto it = ref.lower_bound({key, 0});
    return it == ref.begin() ? E_NPOS : std::prev(it)->second;
  };

  for (int op = 0; op < 12000; ++op) {
    // Adds change something only for absent items, plain removes only for present ones. With a
    // share p present, 45 (1 - p) = 35 p + 5 balances at p = 0.5, so the tree settles near 300
    // items and calls without effect stay frequent.
    uint32_t r = rng() % 100;
    uint32_t i = rng() % items;
    if (r < 45) {
      ASSERT_EQ(ETreeAdd(&tree.h, keys.data, i), 0);
      if (!in[i])
        ref.insert({keys.data[i], i});
      in[i] = true;
    } else if (r < 80) {
      ASSERT_EQ(ETreeRemove(&tree.h, keys.data, i), 0);
      if (in[i])
        ref.erase({keys.data[i], i});
      in[i] = false;
    } else if (r < 90) {
      uint32_t key = rng() % (keyRange + 2);
      int mode = int(rng() % 5) - 2;
      size_t found = ETreeFind(tree.h, keys.data, &key, mode);
      ASSERT_EQ(ETreePtrFind(&cursor.h, tree.h, keys.data, &key, mode), 0);
      ASSERT_EQ(ETreePtrItem(cursor.h), found);
      if (mode == 0) {
        ASSERT_EQ(found, lowestEqual(key)) << "key " << key;
      } else if (mode > 0) {
        ASSERT_EQ(found, firstNotBelow(key)) << "key " << key;
      } else if (lowestEqual(key) != E_NPOS) {
        // A negative mode may answer with whichever equal item it meets, so only the key and the
        // membership can be checked.
        ASSERT_NE(found, E_NPOS);
        ASSERT_EQ(keys.data[found], key);
        ASSERT_TRUE(in[found]);
      } else {
        ASSERT_EQ(found, lastBelow(key)) << "key " << key;
      }
      continue;  // nothing changed: no need to validate
    } else if (r < 95) {
      // Remove through a cursor placed on an item; it lands on the successor.
      if (ref.empty())
        continue;
      auto it = ref.begin();
      std::advance(it, rng() % ref.size());
      ASSERT_EQ(ETreePtrMove(&cursor.h, tree.h, keys.data, it->second), 0);
      // Worked out before the removal, because erasing from the set invalidates the iterator that
      // the successor is found from.
      auto after = std::next(it);
      size_t expectNext = after == ref.end() ? E_NPOS : after->second;
      in[it->second] = false;
      ASSERT_EQ(ETreePtrRemove(&cursor.h, &tree.h, keys.data), 0);
      ref.erase(it);
      ASSERT_EQ(ETreePtrItem(cursor.h), expectNext);
      if (expectNext != E_NPOS && rng() % 2) {
        // The rebuilt path steps on correctly in both directions.
        ETreePtrPrev(&cursor.h, tree.h);
        auto back = ref.find({keys.data[expectNext], uint32_t(expectNext)});
        ASSERT_EQ(ETreePtrItem(cursor.h),
                  back == ref.begin() ? E_NPOS : std::prev(back)->second);
      }
    } else {
      std::vector<size_t> expected;
      for (const auto &entry : ref)
        expected.push_back(entry.second);
      ASSERT_EQ(WalkForward(&cursor.h, tree.h), expected);
      std::reverse(expected.begin(), expected.end());
      ASSERT_EQ(WalkBackward(&cursor.h, tree.h), expected);
      continue;
    }
    ASSERT_TRUE(Valid(tree.h, ref)) << "seed " << seed << " op " << op;
  }
  EXPECT_EQ(LastCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TreeDifferential, ::testing::Values(1u, 2u, 3u, 4u));

// A tree of 20,000 random keys stays within the AVL height bound, and
// removing every second item keeps it valid.
TEST_F(TreeTest, LargeRunKeepsHeightWithinAvlBound)
{
  const size_t n = 20000;
  Keys keys(n);
  std::mt19937 rng(11);
  for (size_t i = 0; i < n; ++i)
    keys.data[i] = rng();
  // Built in one call instead of by adds, so the height measured is the one ETreeInit itself
  // produces.
  Handle tree(ETreeInit(keys.data, ECmpNat));
  int height = TreeHeight(tree.h, ETreeLinkItem(Word(tree.h, E_TREE_ROOT)));
  EXPECT_LE(height, 20);  // 1.44 * log2(20002) - 0.33 = 20.2
  Ref ref;
  for (uint32_t i = 0; i < n; ++i)
    ref.insert({keys.data[i], i});
  EXPECT_TRUE(Valid(tree.h, ref));
  for (uint32_t i = 0; i < n; i += 2)
    ETreeRemove(&tree.h, keys.data, i);
  for (uint32_t i = 0; i < n; i += 2)
    ref.erase({keys.data[i], i});
  EXPECT_TRUE(Valid(tree.h, ref));
}

// ---- the self-test ----

TEST_F(TreeTest, SelfTestPassesOnSmallSizes)
{
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(50), size_t(700)}) {
    ::testing::internal::CaptureStdout();
    ptrdiff_t result = ETestTree(n);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, ptrdiff_t(n));
    for (const char *phase :
         {"create (", "delete+add/2 (", "add+delete/2 (", "read forw. (", "backw. (", "remove ("})
      EXPECT_NE(out.find(phase), std::string::npos) << phase << " in " << out;
  }
  EXPECT_EQ(LastCode(), 0);
}

TEST_F(TreeTest, SelfTestReportsOutOfMemory)
{
  ::testing::internal::CaptureStdout();
  // Two allocations succeed first, so the failure strikes in the middle of the work. The error has
  // to come back as the result, where success would give the size 100.
  ECoreFailAllocation(3);
  ptrdiff_t result = ETestTree(100);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, -4);
}

}  // namespace
