// SortedPtrArray: deferred insertions (AddLater) must leave every reader with
// the array that one Add per item, in the same order, would have made; runs
// of random operations on two arrays side by side, with many equal keys so
// that the order among equal items shows.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "catalogue/sortedarray.h"

namespace {

struct Entry {
  int key;
};

int CompareEntries(Entry *a, Entry *b) { return a->key < b->key ? -1 : a->key > b->key ? 1 : 0; }
int CompareEntriesReverse(Entry *a, Entry *b) { return -CompareEntries(a, b); }

using Array = SortedPtrArray<Entry>;

TEST(SortedPtrArray, AddLaterKeepsTheOrderOfAddAmongEqualItems)
{
  // A long run, as a folder's listing makes: the merge sorts it in one go.
  std::vector<Entry> entries(500);
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].key = static_cast<int>((i * 7) % 5);
  Array direct(CompareEntries), deferred(CompareEntries);
  direct.Add(&entries[0]);
  deferred.Add(&entries[0]);
  for (size_t i = 1; i < entries.size(); ++i) {
    direct.Add(&entries[i]);
    deferred.AddLater(&entries[i]);
  }
  EXPECT_EQ(deferred.Items(), direct.Items());
  EXPECT_EQ(deferred[1], &entries[5]); // key 0 after entries[0]
}

TEST(SortedPtrArray, ContainsPointerSeesWaitingAndMergedItems)
{
  Entry a{1}, b{1}, c{2};
  Array array(CompareEntries);
  array.Add(&a);
  array.AddLater(&c);
  EXPECT_TRUE(array.ContainsPointer(&a));
  EXPECT_TRUE(array.ContainsPointer(&c));
  EXPECT_FALSE(array.ContainsPointer(&b)); // equal to a, but another pointer
  EXPECT_EQ(array.GetCount(), 2u);
  EXPECT_TRUE(array.ContainsPointer(&c));
  array.AddLater(&b);
  array.Empty();
  EXPECT_FALSE(array.ContainsPointer(&b));
  EXPECT_TRUE(array.IsEmpty());
  array.AddLater(&b);
  array.AssignSorted({&c});
  EXPECT_FALSE(array.ContainsPointer(&b));
  EXPECT_EQ(array.GetCount(), 1u);
}

// Random runs: each step one of Add, AddLater (on the deferred array; Add on
// the direct one), Remove, RemoveAt, PopLast, Index, IndexOfPointer,
// IndexForInsert, Last, or a whole comparison.
class SortedPtrArrayRuns : public ::testing::TestWithParam<Array::Compare> {};

TEST_P(SortedPtrArrayRuns, DeferredArrayMatchesDirectOneAfterEveryRead)
{
  std::mt19937 random(20261215);
  std::vector<Entry> entries(300);
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].key = static_cast<int>(random() % 25);
  for (int run = 0; run < 40; ++run) {
    Array direct(GetParam()), deferred(GetParam());
    for (int step = 0; step < 400; ++step) {
      Entry *entry = &entries[random() % entries.size()];
      switch (random() % 10) {
      case 0:
        EXPECT_EQ(deferred.Add(entry), direct.Add(entry));
        break;
      case 1:
      case 2:
      case 3:
        // Queues hold a pointer once: ContainsPointer before each insertion.
        ASSERT_EQ(deferred.ContainsPointer(entry), direct.IndexOfPointer(entry) >= 0);
        if (!deferred.ContainsPointer(entry)) {
          direct.Add(entry);
          deferred.AddLater(entry);
        }
        break;
      case 4:
        EXPECT_EQ(deferred.Remove(entry), direct.Remove(entry));
        break;
      case 5:
        if (!direct.IsEmpty()) {
          ASSERT_FALSE(deferred.IsEmpty());
          EXPECT_EQ(deferred.PopLast(), direct.PopLast());
        }
        break;
      case 6:
        EXPECT_EQ(deferred.Index(entry), direct.Index(entry));
        EXPECT_EQ(deferred.IndexOfPointer(entry), direct.IndexOfPointer(entry));
        break;
      case 7:
        EXPECT_EQ(deferred.IndexForInsert(entry), direct.IndexForInsert(entry));
        break;
      case 8:
        if (direct.GetCount() > 2) {
          ASSERT_EQ(deferred.GetCount(), direct.GetCount());
          EXPECT_EQ(deferred[1], direct[1]);
          deferred.RemoveAt(1);
          direct.RemoveAt(1);
        }
        break;
      default:
        ASSERT_EQ(deferred.Items(), direct.Items());
        if (!direct.IsEmpty()) {
          EXPECT_EQ(deferred.Last(), direct.Last());
        }
        break;
      }
    }
    ASSERT_EQ(deferred.Items(), direct.Items());
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, SortedPtrArrayRuns, ::testing::Values(CompareEntries, CompareEntriesReverse));

} // namespace
