// Multi-dimensional arrays (layout of the words and row tables) and arrays of
// storages (rows added, removed and cut in step).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/store.h"
#include "support.h"

namespace kivora::test {
namespace {

using ArrayTest = CoreTest;

// Pins down the memory layout of blocks by reading raw pointers next to the accessors, then checks
// that arrays of storages keep all their columns the same length. Columns builds storages whose
// values name their own place, and Column copies one back by its own amount, so a lost or
// misplaced row shows as a wrong number. The failure tests arm ECoreFailAllocation just before the
// call under test, then read LastCode; exact message texts are compared only after MessagesOn.
// Arrays that were made are freed by the test that made them.
const char *Bytes(const void *p) { return static_cast<const char *>(p); }

TEST_F(ArrayTest, TwoDimensionsGiveARowTableFollowedByItems)
{
  // The first argument is the item size in bytes and the rest are the dimensions: 3 row pointers,
  // then 12 doubles.
  auto **a = static_cast<double **>(E_ARRAY_INIT(8, 3, 4));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(EArrayDims(a), 2u);
  EXPECT_EQ(reinterpret_cast<size_t *>(a)[-1], 2u) << "the word before the handle is n";
  EXPECT_EQ(EArrayDim(a, 0), 3u);
  EXPECT_EQ(EArrayDim(a, 1), 4u);
  EXPECT_EQ(Bytes(a[0]), Bytes(a) + 3 * sizeof(void *)) << "first row at the table's end";
  // One row is 4 items of 8 bytes, so neighbouring rows lie 32 bytes apart with no gap.
  EXPECT_EQ(Bytes(a[1]) - Bytes(a[0]), 32);
  EXPECT_EQ(Bytes(a[2]) - Bytes(a[1]), 32);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      // The zero check and the write share one loop, so if two rows overlapped, a later zero check
      // would meet a value written earlier.
      EXPECT_EQ(a[i][j], 0.0) << "zeroed";
      a[i][j] = i * 10 + j;
    }
  EXPECT_EQ(a[2][3], 23.0);
  EXPECT_EQ(EArrayFree(a), 0);
}

TEST_F(ArrayTest, OneDimensionPointsAtTheItems)
{
  // With one dimension there is no pointer table, so the handle can be cast straight to the item
  // type.
  auto *a = static_cast<uint32_t *>(E_ARRAY_INIT(4, 5));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(EArrayDims(a), 1u);
  EXPECT_EQ(EArrayDim(a, 0), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(a[i], 0u);
  a[4] = 7;
  EArrayFree(a);
}

TEST_F(ArrayTest, ThreeDimensionsChainTheTables)
{
  auto ***a = static_cast<uint16_t ***>(E_ARRAY_INIT(2, 2, 3, 4));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(EArrayDims(a), 3u);
  for (size_t k = 0; k < 3; ++k)
    EXPECT_EQ(EArrayDim(a, k), k + 2);
  // Level 1: 2 pointers, then level 2: 6 pointers, then 24 items.
  auto *level2 = reinterpret_cast<uint16_t **>(reinterpret_cast<void **>(a) + 2);
  const char *items = reinterpret_cast<const char *>(level2 + 6);
  EXPECT_EQ(a[0], level2);
  // Each first-level entry owns 3 second-level pointers, so the second one starts 3 entries into
  // level 2.
  EXPECT_EQ(a[1], level2 + 3);
  // Items lie in one run across all rows: a[1][2][3] is item (1 * 3 + 2) * 4 + 3 = 23, which is 46
  // bytes after the first.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Bytes(&a[i][j][k]), items + ((i * 3 + j) * 4 + k) * 2);
  EArrayFree(a);
}

TEST_F(ArrayTest, DimensionListEndsAtTheFirstZeroAfterTheFirst)
{
  // All four arrays are made while the table is initialised, so each is live until the loop below
  // frees it.
  struct Case {
    void *array;
    std::vector<size_t> dims;
  } cases[] = {
      {E_ARRAY_INIT(4, 0), {0}},        // d0 is taken even when it is 0
      {E_ARRAY_INIT(4, 0, 5), {0, 5}},  // and the list goes on behind it
      {E_ARRAY_INIT(4, 3, 0, 7), {3}},  // ends at the first 0 after d0
      {E_ARRAY_INIT(0, 2, 2), {2, 2}},  // item size 0
  };
  for (const Case &c : cases) {
    ASSERT_NE(c.array, nullptr);
    ASSERT_EQ(EArrayDims(c.array), c.dims.size());
    for (size_t k = 0; k < c.dims.size(); ++k)
      EXPECT_EQ(EArrayDim(c.array, k), c.dims[k]);
    EArrayFree(c.array);
  }
}

TEST_F(ArrayTest, InitOutOfMemory)
{
  MessagesOn();
  ECoreFailAllocation(1);
  EXPECT_EQ(E_ARRAY_INIT(8, 3, 4), nullptr);
  EXPECT_EQ(LastCode(), -4);
  // Three leading words (the count n and two dimensions), three row pointers and 12 items of 8
  // bytes: 24 + 24 + 96 = 144 bytes where words and pointers take 8.
  const size_t bytes = 3 * sizeof(size_t) + 3 * sizeof(void *) + 12 * 8;
  EXPECT_EQ(LastMessage(),
            "Can't allocate " + std::to_string(bytes) + " bytes of memory, file array, line 69.");
  // The armed failure is already used up here; this null comes from the size calculation, since
  // SIZE_MAX / 4 rows of 4 items nearly fill size_t before the factor of 8. It reports the same
  // code as a failed allocation.
  EXPECT_EQ(E_ARRAY_INIT(8, SIZE_MAX / 4, 4), nullptr) << "size overflow";
  EXPECT_EQ(LastCode(), -4);
}

TEST_F(ArrayTest, ArrayArrayHoldsTheListedWords)
{
  // The number of listed words becomes dimension 0 and the given dimensions follow it, so this
  // array has dimensions 3, 5, 6, 7.
  const size_t dims[3] = {5, 6, 7};
  auto *a = static_cast<size_t *>(E_ARRAY_ARRAY_INIT(3, dims, 11, 12, 13));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(EArrayDims(a), 4u);
  EXPECT_EQ(EArrayDim(a, 0), 3u) << "m, the number of listed words";
  EXPECT_EQ(EArrayDim(a, 1), 5u);
  EXPECT_EQ(EArrayDim(a, 3), 7u);
  EXPECT_EQ(a[0], 11u);
  EXPECT_EQ(a[2], 13u);
  EArrayFree(a);

  // With null dims the first argument is a dimension itself instead of the length of a list, which
  // gives dimensions 1 and 9.
  auto *single = static_cast<size_t *>(E_ARRAY_ARRAY_INIT(9, nullptr, 0));
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(EArrayDims(single), 2u) << "null dims: the single dimension n";
  EXPECT_EQ(EArrayDim(single, 0), 1u) << "w0 is taken even when it is 0";
  EXPECT_EQ(EArrayDim(single, 1), 9u);
  EXPECT_EQ(single[0], 0u);
  EArrayFree(single);

  // Row pointers the caller owns.
  double rows[2][2] = {{1, 2}, {3, 4}};
  auto **m = static_cast<double **>(E_ARRAY_ARRAY_INIT(2, nullptr, rows[0], rows[1]));
  ASSERT_NE(m, nullptr);
  // The words are the row pointers themselves, so m[1][0] reads rows[1][0]. The rows are on the
  // stack, so freeing m must release the table alone.
  EXPECT_EQ(m[1][0], 3.0);
  EArrayFree(m);
  EXPECT_EQ(EArrayFree(nullptr), 0);
}

TEST_F(ArrayTest, ArrayArrayOutOfMemory)
{
  MessagesOn();
  ECoreFailAllocation(1);
  EXPECT_EQ(E_ARRAY_ARRAY_INIT(4, nullptr, 1, 2), nullptr);
  EXPECT_EQ(LastCode(), -4);
  // Five words: the count, the dimensions 2 and 4, and the two listed values.
  EXPECT_EQ(LastMessage(), "Can't allocate " + std::to_string(5 * sizeof(size_t)) +
                               " bytes of memory, file array, line 152.");
}

// --- Arrays of storages -----------------------------------------------------

// An array of `count` storages of 32-bit items; item r of storage i is
// 100 * i + r.
void **Columns(size_t count, size_t rows)
{
  void **array = EArrayStoreInit(count, 4, rows);
  // Values stay distinct between storages as long as there are fewer than 100 rows; with 5 rows,
  // storage 1 holds 100 to 104.
  for (size_t i = 0; i < count; ++i)
    for (size_t r = 0; r < rows; ++r)
      static_cast<uint32_t *>(array[i])[r] = static_cast<uint32_t>(100 * i + r);
  return array;
}

// Takes the length from the storage's own header, not from the array's row count, so a column out
// of step with the others is seen.
std::vector<uint32_t> Column(void **array, size_t i)
{
  auto *items = static_cast<uint32_t *>(array[i]);
  return std::vector<uint32_t>(items, items + EStoreHead(items)->amount);
}

TEST_F(ArrayTest, StoreInitMakesEqualStorages)
{
  void **array = EArrayStoreInit(3, 4, 5);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(EArrayStoreCount(array), 3u);
  EXPECT_EQ(EArrayStoreRows(array), 5u);
  for (size_t i = 0; i < 3; ++i) {
    const EStoreHeader &h = *EStoreHead(array[i]);
    EXPECT_EQ(h.itemSize, 4u);
    EXPECT_EQ(h.amount, 5u);
    // There is no spare room at the start, so the first added row needs an allocation in each
    // storage; the failure test below depends on that.
    EXPECT_EQ(h.room, 5u);
  }
  EXPECT_EQ(EArrayStoreFree(array), 0);
  EXPECT_EQ(EArrayStoreFree(nullptr), 0);
}

TEST_F(ArrayTest, StoreInitFailureLeavesNothing)
{
  // The array, then one block per storage; failing any of them gives null and
  // (checked by the leak sanitizer) frees what was made.
  for (size_t failAt = 1; failAt <= 4; ++failAt) {
    ECoreFailAllocation(failAt);
    EXPECT_EQ(EArrayStoreInit(3, 4, 5), nullptr) << failAt;
    EXPECT_EQ(LastCode(), -4);
  }
  // Unlike E_ARRAY_INIT, which takes an item size of 0, storages refuse it, with -6 and not the
  // out-of-memory code.
  EXPECT_EQ(EArrayStoreInit(2, 0, 5), nullptr) << "item size 0";
  EXPECT_EQ(LastCode(), -6);
}

TEST_F(ArrayTest, StoreAddGrowsEveryStorage)
{
  void **array = Columns(3, 5);
  // The result is the index of the new row, which equals the old row count.
  EXPECT_EQ(EArrayStoreAdd(array), 5u);
  EXPECT_EQ(EArrayStoreRows(array), 6u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(EStoreHead(array[i])->amount, 6u);
    EXPECT_EQ(Column(array, i)[4], 100 * i + 4) << "old rows kept across the move";
  }
  EArrayStoreFree(array);
  EXPECT_EQ(EArrayStoreAdd(nullptr), E_NPOS);
}

TEST_F(ArrayTest, StoreAddWithoutStoragesCountsRows)
{
  // With no storage to ask, the row count has to live in the array itself, and it still goes from
  // 7 to 8.
  void **array = EArrayStoreInit(0, 4, 7);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(EArrayStoreAdd(array), 7u);
  EXPECT_EQ(EArrayStoreRows(array), 8u);
  EArrayStoreFree(array);
}

TEST_F(ArrayTest, StoreAddFailingPartWayUndoesItsRows)
{
  void **array = Columns(3, 5);
  ECoreFailAllocation(2);  // storage 0 grows, storage 1 cannot
  EXPECT_EQ(EArrayStoreAdd(array), E_NPOS);
  EXPECT_EQ(LastCode(), -4);
  EXPECT_EQ(EArrayStoreRows(array), 5u);
  // Storage 0 had already grown when storage 1 failed, so its amount must be back at 5 as well.
  for (size_t i = 0; i < 3; ++i) {
    std::vector<uint32_t> expected;
    for (uint32_t r = 0; r < 5; ++r)
      expected.push_back(static_cast<uint32_t>(100 * i + r));
    EXPECT_EQ(Column(array, i), expected) << i;
  }
  EXPECT_EQ(EArrayStoreAdd(array), 5u) << "works again afterwards";
  EArrayStoreFree(array);
}

TEST_F(ArrayTest, StoreAddRefusesStoragesOutOfStep)
{
  void **array = Columns(2, 4);
  // Puts storage 1 one row behind by hand. The add must notice this before it grows anything, so
  // storage 0 stays at 4.
  EStoreHead(array[1])->amount = 3;
  EXPECT_EQ(EArrayStoreAdd(array), E_NPOS);
  EXPECT_EQ(LastCode(), -6);
  EXPECT_EQ(EStoreHead(array[0])->amount, 4u);
  EXPECT_EQ(EArrayStoreRows(array), 4u);
  EArrayStoreFree(array);
}

TEST_F(ArrayTest, StoreRemoveMovesTheLastRowIntoTheHole)
{
  struct Case {
    size_t row;
    std::vector<uint32_t> column1;
  } cases[] = {
      {1, {100, 102}},  // row 2 copied over row 1
      {2, {100, 101}},  // the last row: dropped
      {9, {100, 101}},  // beyond the last: drops the last
      {0, {102, 101}},
  };
  // Storage 1 starts as 100, 101, 102. Removing row 0 copies 102 over 100 and leaves 102, 101, so
  // removal does not keep the order of rows.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    void **array = Columns(2, 3);
    EXPECT_EQ(EArrayStoreRemove(array, c.row), 2);
    EXPECT_EQ(EArrayStoreRows(array), 2u);
    EXPECT_EQ(Column(array, 1), c.column1);
    EXPECT_EQ(Column(array, 0).size(), 2u);
    EArrayStoreFree(array);
  }
  EXPECT_EQ(EArrayStoreRemove(nullptr, 0), 0);
}

TEST_F(ArrayTest, StoreCutDropsTheLastRow)
{
  void **array = Columns(2, 3);
  EXPECT_EQ(EArrayStoreCut(array), 0);
  EXPECT_EQ(EArrayStoreRows(array), 2u);
  EXPECT_EQ(Column(array, 0), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(Column(array, 1), (std::vector<uint32_t>{100, 101}));
  EArrayStoreFree(array);
  EXPECT_EQ(EArrayStoreCut(nullptr), 0);
}

TEST_F(ArrayTest, StoreRemoveAndCutRefuseAnEmptyArray)
{
  MessagesOn();
  void **array = Columns(2, 0);
  // With no rows there is no last row to drop, so even index 0 is refused and the count stays at 0
  // instead of wrapping round.
  EXPECT_EQ(EArrayStoreRemove(array, 0), -6);
  EXPECT_EQ(LastMessage(), "Index 0 is outside of storage room 0\nfile array, line 231.");
  EXPECT_EQ(EArrayStoreCut(array), -6);
  EXPECT_EQ(LastMessage(), "Index 0 is outside of storage room 0\nfile array, line 262.");
  EXPECT_EQ(EArrayStoreRows(array), 0u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(EStoreHead(array[i])->amount, 0u);
  EArrayStoreFree(array);
}

}  // namespace
}  // namespace kivora::test
