// The quicksort family: every member against the runtime's qsort over many
// sizes, item sizes and input shapes, with comparisons counted to catch a
// partition that degrades to quadratic time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/sort.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;

using SortFunc = void (*)(void *, size_t, size_t, void *, ESortCmpFunc);

struct Member {
  const char *name;
  SortFunc sort;
};

const Member kMembers[] = {
    {"EQSort", EQSort},   {"EQSort00", EQSort00}, {"EQSort0", EQSort0}, {"EQSort1", EQSort1},
    {"EQSort2", EQSort2}, {"EQSort3", EQSort3},   {"EQSort4", EQSort4},
};

void PrintTo(const Member &member, std::ostream *out) { *out << member.name; }

// The comparator's context: how wide the key is, how many calls were made,
// and a factor for the result (the sorts must look only at its sign).
struct Counter {
  size_t keyBytes;
  size_t calls = 0;
  int scale = 1;
};

uint32_t KeyOf(const void *item, size_t keyBytes)
{
  if (keyBytes == 1)
    return *static_cast<const unsigned char *>(item);
  uint32_t key;
  std::memcpy(&key, item, 4);
  return key;
}

int CountingCompare(void *context, const void *a, const void *b)
{
  Counter *counter = static_cast<Counter *>(context);
  counter->calls++;
  uint32_t x = KeyOf(a, counter->keyBytes), y = KeyOf(b, counter->keyBytes);
  return counter->scale * ((x > y) - (x < y));
}

int QsortCompareByte(const void *a, const void *b) { return KeyOf(a, 1) - static_cast<int>(KeyOf(b, 1)); }
int QsortCompareWord(const void *a, const void *b)
{
  uint32_t x = KeyOf(a, 4), y = KeyOf(b, 4);
  return (x > y) - (x < y);
}

enum class Shape { Random, Sorted, Reversed, AllEqual, ManyDuplicates, OrganPipe };

const char *ShapeName(Shape shape)
{
  switch (shape) {
  case Shape::Random: return "random";
  case Shape::Sorted: return "sorted";
  case Shape::Reversed: return "reversed";
  case Shape::AllEqual: return "all equal";
  case Shape::ManyDuplicates: return "many duplicates";
  case Shape::OrganPipe: return "organ pipe";
  }
  return "?";
}

std::vector<uint32_t> MakeKeys(Shape shape, size_t n, size_t keyBytes, std::mt19937 &random)
{
  const uint32_t mask = keyBytes == 1 ? 0xFFu : 0xFFFFFFFFu;
  std::vector<uint32_t> keys(n);
  for (uint32_t &key : keys)
    key = static_cast<uint32_t>(random()) & mask;
  switch (shape) {
  case Shape::Random: break;
  case Shape::Sorted: std::sort(keys.begin(), keys.end()); break;
  case Shape::Reversed: std::sort(keys.rbegin(), keys.rend()); break;
  case Shape::AllEqual: std::fill(keys.begin(), keys.end(), 42u); break;
  case Shape::ManyDuplicates:
    for (uint32_t &key : keys)
      key %= 8;
    break;
  case Shape::OrganPipe:
    std::sort(keys.begin(), keys.begin() + n / 2);
    std::sort(keys.begin() + n / 2, keys.end(), [](uint32_t a, uint32_t b) { return a > b; });
    break;
  }
  return keys;
}

// Items of `itemSize` bytes: the key first; from byte 4 on, the item's original
// position and a filler derived from it, so that a torn or lost swap shows.
std::vector<unsigned char> MakeItems(const std::vector<uint32_t> &keys, size_t itemSize)
{
  std::vector<unsigned char> items(keys.size() * itemSize);
  for (size_t i = 0; i < keys.size(); i++) {
    unsigned char *item = &items[i * itemSize];
    if (itemSize == 1) {
      item[0] = static_cast<unsigned char>(keys[i]);
      continue;
    }
    std::memcpy(item, &keys[i], 4);
    uint32_t tag = static_cast<uint32_t>(i);
    if (itemSize >= 8)
      std::memcpy(item + 4, &tag, 4);
    for (size_t k = 8; k < itemSize; k++)
      item[k] = static_cast<unsigned char>(tag * 31 + k);
  }
  return items;
}

// Every original item is present exactly once and intact.
void ExpectSameItems(const std::vector<unsigned char> &sorted, const std::vector<uint32_t> &keys,
                     size_t itemSize)
{
  if (itemSize < 8)
    return;  // no room for a tag: the key comparison with qsort covers the multiset
  std::vector<bool> seen(keys.size());
  std::vector<unsigned char> filler(itemSize);
  for (size_t i = 0; i < keys.size(); i++) {
    const unsigned char *item = &sorted[i * itemSize];
    uint32_t tag;
    std::memcpy(&tag, item + 4, 4);
    ASSERT_LT(tag, keys.size()) << "item " << i;
    ASSERT_FALSE(seen[tag]) << "item " << i << " duplicates original " << tag;
    seen[tag] = true;
    ASSERT_EQ(KeyOf(item, 4), keys[tag]) << "item " << i;
    for (size_t k = 8; k < itemSize; k++)
      filler[k] = static_cast<unsigned char>(tag * 31 + k);
    ASSERT_EQ(std::memcmp(item + 8, filler.data() + 8, itemSize - 8), 0) << "item " << i;
  }
}

// A generous n log n bound: every member stays well below it on these inputs,
// while a quadratic partition on 2000 items needs over twenty times more.
size_t ComparisonBound(size_t n)
{
  if (n < 2)
    return 0;
  return static_cast<size_t>(4.0 * n * std::log2(static_cast<double>(n))) + 40;
}

class SortFamilyTest : public CoreTest, public testing::WithParamInterface<Member> {};

TEST_P(SortFamilyTest, AgreesWithQsortOnEveryShapeAndItemSize)
{
  const SortFunc sort = GetParam().sort;
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 33; n++)
    sizes.push_back(n);
  for (size_t n : {47u, 64u, 65u, 100u, 128u, 255u, 257u, 500u, 1000u, 1023u, 2000u})
    sizes.push_back(n);
  const Shape shapes[] = {Shape::Random,   Shape::Sorted,         Shape::Reversed,
                          Shape::AllEqual, Shape::ManyDuplicates, Shape::OrganPipe};

  std::mt19937 random(2024);
  for (size_t itemSize : {1u, 4u, 12u, 300u}) {
    const size_t keyBytes = itemSize == 1 ? 1 : 4;
    for (Shape shape : shapes) {
      for (size_t n : sizes) {
        SCOPED_TRACE(testing::Message() << ShapeName(shape) << ", " << n << " items of "
                                        << itemSize << " bytes");
        std::vector<uint32_t> keys = MakeKeys(shape, n, keyBytes, random);
        std::vector<unsigned char> items = MakeItems(keys, itemSize);
        std::vector<unsigned char> expected = items;
        if (n > 0)  // the runtime's qsort wants a base even for no items
          qsort(expected.data(), n, itemSize, keyBytes == 1 ? QsortCompareByte : QsortCompareWord);

        Counter counter{keyBytes};
        sort(items.data(), n, itemSize, &counter, CountingCompare);

        for (size_t i = 0; i < n; i++)
          ASSERT_EQ(KeyOf(&items[i * itemSize], keyBytes), KeyOf(&expected[i * itemSize], keyBytes))
              << "key at " << i;
        ExpectSameItems(items, keys, itemSize);
        ASSERT_LE(counter.calls, ComparisonBound(n));
      }
    }
  }
}

// The documented small cases by themselves: nine equal items, sorted and reversed
// runs at the short-range limit, and 1,000 items with many duplicates.
TEST_P(SortFamilyTest, SortsTheShortRangeLimitsAndDuplicates)
{
  const SortFunc sort = GetParam().sort;
  const std::vector<std::vector<uint32_t>> inputs = {
      std::vector<uint32_t>(9, 7u),
      {1, 2, 3, 4, 5, 6, 7, 8, 9},
      {9, 8, 7, 6, 5, 4, 3, 2, 1},
      {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
      {2, 1},
      {1, 1, 0},
  };
  for (std::vector<uint32_t> keys : inputs) {
    std::vector<uint32_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    Counter counter{4};
    sort(keys.data(), keys.size(), 4, &counter, CountingCompare);
    EXPECT_EQ(keys, expected);
  }

  std::mt19937 random(5);
  std::vector<uint32_t> keys(1000);
  for (uint32_t &key : keys)
    key = random() % 5;
  std::vector<uint32_t> expected = keys;
  std::sort(expected.begin(), expected.end());
  Counter counter{4};
  sort(keys.data(), keys.size(), 4, &counter, CountingCompare);
  EXPECT_EQ(keys, expected);
}

TEST_P(SortFamilyTest, LeavesDegenerateArraysUntouched)
{
  const SortFunc sort = GetParam().sort;
  Counter counter{4};
  sort(nullptr, 0, 4, &counter, CountingCompare);
  uint32_t one[2] = {9, 1};
  sort(one, 1, 4, &counter, CountingCompare);
  sort(one, 2, 0, &counter, CountingCompare);  // item size 0
  // A total size beyond size_t must not be walked (ASan would see it).
  sort(one, SIZE_MAX / 2, 4, &counter, CountingCompare);
  EXPECT_EQ(counter.calls, 0u);
  EXPECT_EQ(one[0], 9u);
  EXPECT_EQ(one[1], 1u);
}

// Comparators may answer with any negative or positive value.
TEST_P(SortFamilyTest, LooksOnlyAtTheSignOfTheComparison)
{
  const SortFunc sort = GetParam().sort;
  std::mt19937 random(3);
  std::vector<uint32_t> keys(300);
  for (uint32_t &key : keys)
    key = random() % 50;
  std::vector<uint32_t> expected = keys;
  std::sort(expected.begin(), expected.end());
  Counter counter{4};
  counter.scale = 1000;
  sort(keys.data(), keys.size(), 4, &counter, CountingCompare);
  EXPECT_EQ(keys, expected);
}

// A comparator that contradicts itself (a caller's bug) must not make a sort
// leave the array, lose an item or loop forever; the order is then undefined.
int InconsistentCompare(void *context, const void *, const void *)
{
  return static_cast<int>((*static_cast<std::mt19937 *>(context))() % 3) - 1;
}

TEST_P(SortFamilyTest, SurvivesAnInconsistentComparator)
{
  std::mt19937 random(9);
  for (size_t n : {9u, 10u, 41u, 300u, 2000u}) {
    std::vector<uint32_t> keys(n);
    for (size_t i = 0; i < n; i++)
      keys[i] = static_cast<uint32_t>(i);
    std::vector<unsigned char> items = MakeItems(keys, 12);
    GetParam().sort(items.data(), n, 12, &random, InconsistentCompare);
    ExpectSameItems(items, keys, 12);
  }
}

// The context lets a caller sort by keys held elsewhere: here indexes by the
// texts they name.
int CompareIndexedTexts(void *context, const void *a, const void *b)
{
  const auto *texts = static_cast<const std::vector<std::string> *>(context);
  uint32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return (*texts)[x].compare((*texts)[y]);
}

TEST_P(SortFamilyTest, SortsByKeysHeldInTheContext)
{
  std::vector<std::string> texts = {"pear", "apple", "fig", "kiwi", "date", "lime", "plum",
                                    "apple", "cherry", "banana", "grape", "melon"};
  std::vector<uint32_t> order(texts.size());
  for (uint32_t i = 0; i < order.size(); i++)
    order[i] = i;
  GetParam().sort(order.data(), order.size(), 4, &texts, CompareIndexedTexts);
  for (size_t i = 1; i < order.size(); i++)
    EXPECT_LE(texts[order[i - 1]], texts[order[i]]) << i;
}

INSTANTIATE_TEST_SUITE_P(Members, SortFamilyTest, testing::ValuesIn(kMembers),
                         [](const testing::TestParamInfo<Member> &info) { return info.param.name; });

}  // namespace
