// SortedPtrArray's note: it speaks of the contents it was attached to, so
// every call that changes the contents must drop it (and move the count of
// changes), and a call that leaves them alone must keep it.  Deferred
// insertions and batch merges give what insertions one by one give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "catalogue/sortedarray.h"

namespace {

struct Entry {
  int key;
};

int CompareEntries(Entry *a, Entry *b) { return a->key < b->key ? -1 : a->key > b->key ? 1 : 0; }

using Array = SortedPtrArray<Entry>;

struct NoteCase {
  const char *call;
  std::function<void(Array &, Entry *extra)> run;
  bool keepsNote;
};

TEST(SortedPtrArray, ChangesOfTheContentsDropTheNote)
{
  const std::vector<NoteCase> cases = {
      {"Add", [](Array &a, Entry *e) { a.Add(e); }, false},
      {"AddUnlessHeld of a new item", [](Array &a, Entry *e) { EXPECT_GE(a.AddUnlessHeld(e), 0); }, false},
      {"AddUnlessHeld of a held item", [](Array &a, Entry *) { EXPECT_EQ(a.AddUnlessHeld(a[1]), -1); }, true},
      {"Remove of a held item", [](Array &a, Entry *) { a.Remove(a[0]); }, false},
      {"Remove of another item", [](Array &a, Entry *e) { EXPECT_FALSE(a.Remove(e)); }, true},
      {"RemoveAt", [](Array &a, Entry *) { a.RemoveAt(1); }, false},
      {"PopLast", [](Array &a, Entry *) { a.PopLast(); }, false},
      {"Empty", [](Array &a, Entry *) { a.Empty(); }, false},
      {"AssignSorted", [](Array &a, Entry *e) { a.AssignSorted({e}); }, false},
      {"MergeSorted", [](Array &a, Entry *e) { a.MergeSorted({e}); }, false},
      {"MergeSorted of nothing", [](Array &a, Entry *) { a.MergeSorted({}); }, true},
      {"AddUnlessHeldDeferred of a new item, then a reader", [](Array &a, Entry *e) {
         a.AddUnlessHeldDeferred(e);
         a.GetCount();
       }, false},
      {"AddUnlessHeldDeferred of held items, then a reader", [](Array &a, Entry *) {
         a.AddUnlessHeldDeferred(a[0]);
         a.AddUnlessHeldDeferred(a[2]);
         a.IsEmpty();
       }, true},
      {"readers", [](Array &a, Entry *e) {
         a.Index(e);
         a.IndexOfPointer(e);
         a.IndexForInsert(e);
         a.Items();
         a.Last();
         a.Reserve(10);
       }, true},
  };
  for (const NoteCase &c : cases) {
    SCOPED_TRACE(c.call);
    Entry a{1}, b{2}, c3{3}, extra{2};
    Array array(CompareEntries);
    array.AssignSorted({&a, &b, &c3});
    const auto note = std::make_shared<int>(7);
    array.SetNote(note);
    ASSERT_EQ(array.Note(), note);
    const uint64_t changes = array.Changes();
    c.run(array, &extra);
    EXPECT_EQ(array.Note() != nullptr, c.keepsNote);
    EXPECT_EQ(array.Changes() == changes, c.keepsNote);
  }
}

// Entries whose keys repeat, so that equal entries that are other pointers
// stand side by side; each keeps its own place in `entries`.
std::vector<Entry> RandomEntries(std::mt19937 &random, size_t count)
{
  std::vector<Entry> entries;
  for (size_t i = 0; i < count; ++i)
    entries.push_back(Entry{static_cast<int>(random() % 40)});
  return entries;
}

TEST(SortedPtrArray, DeferredInsertionsGiveWhatInsertionsOneByOneGive)
{
  // Batches smaller and larger than the array's own batch, items offered
  // twice or held already, equal ones in any order, the array read (which
  // merges) or changed otherwise in between.
  std::mt19937 random(20261216);
  for (int round = 0; round < 200; ++round) {
    std::vector<Entry> entries = RandomEntries(random, 1500);
    Array ours(CompareEntries), peer(CompareEntries);
    const size_t steps = 1 + random() % 2000;
    for (size_t step = 0; step < steps; ++step) {
      Entry *item = &entries[random() % entries.size()];
      const unsigned pick = random() % 100;
      if (pick < 85) {
        ours.AddUnlessHeldDeferred(item);
        peer.AddUnlessHeld(item);
      } else if (pick < 90) {
        ASSERT_EQ(ours.Remove(item), peer.Remove(item)) << "round " << round << " step " << step;
      } else if (pick < 95) {
        ASSERT_EQ(ours.GetCount(), peer.GetCount()) << "round " << round << " step " << step;
      } else if (pick < 97) {
        if (!peer.IsEmpty()) {
          ASSERT_EQ(ours.PopLast(), peer.PopLast()) << "round " << round << " step " << step;
        }
      } else {
        // Added now, where the deferred ones would have gone before it.
        ASSERT_EQ(ours.AddUnlessHeld(item), peer.AddUnlessHeld(item)) << "round " << round << " step " << step;
      }
    }
    ASSERT_EQ(ours.Items(), peer.Items()) << "round " << round;
  }
}

TEST(SortedPtrArray, DeferredInsertionsBeyondOneBatchGiveWhatInsertionsOneByOneGive)
{
  // Thousands in a row, so that full batches merge by themselves, each
  // offered twice somewhere.
  std::mt19937 random(7);
  std::vector<Entry> entries = RandomEntries(random, 3000);
  Array ours(CompareEntries), peer(CompareEntries);
  for (int pass = 0; pass < 2; ++pass)
    for (Entry &entry : entries) {
      ours.AddUnlessHeldDeferred(&entry);
      peer.AddUnlessHeld(&entry);
    }
  EXPECT_EQ(ours.Items(), peer.Items());
  EXPECT_EQ(ours.GetCount(), entries.size());
}

TEST(SortedPtrArray, DeferredInsertionsAreDroppedByAssignAndEmpty)
{
  Entry a{1}, b{2}, c{3};
  Array array(CompareEntries);
  array.AddUnlessHeldDeferred(&a);
  array.AssignSorted({&b});
  EXPECT_EQ(array.Items(), std::vector<Entry *>({&b}));
  array.AddUnlessHeldDeferred(&c);
  array.Empty();
  EXPECT_TRUE(array.IsEmpty());
}

// MergeSorted of a sorted batch, and InsertSortedAt at the places a search
// finds, give what Add of each item in turn gives.
struct MergeCase {
  const char *name;
  std::vector<int> keys;  // the contents
  std::vector<int> batch; // the keys merged, sorted
};

TEST(SortedPtrArray, MergeSortedAddsWhereAddWould)
{
  const MergeCase cases[] = {
      {"into nothing", {}, {1, 2, 2, 3}},
      {"before all", {5, 6}, {1, 2}},
      {"after all", {1, 2}, {5, 6}},
      {"between, spread", {1, 3, 5, 7}, {2, 4, 6, 8}},
      {"after equals, in their order", {2, 4, 4, 6}, {4, 4, 4}},
      {"all equal", {3, 3}, {3, 3}},
      {"one among many", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {5}},
  };
  for (const MergeCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> held, merged;
    for (int key : c.keys)
      held.push_back(Entry{key});
    for (int key : c.batch)
      merged.push_back(Entry{key});
    std::vector<Entry *> sorted, batch;
    for (Entry &entry : held)
      sorted.push_back(&entry);
    for (Entry &entry : merged)
      batch.push_back(&entry);
    Array ours(CompareEntries), peer(CompareEntries), placed(CompareEntries);
    ours.AssignSorted(sorted);
    peer.AssignSorted(sorted);
    placed.AssignSorted(sorted);
    ours.MergeSorted(batch);
    // The places a search of the contents finds: past the equal ones.
    std::vector<size_t> at;
    for (Entry *item : batch)
      at.push_back(static_cast<size_t>(
          std::upper_bound(sorted.begin(), sorted.end(), item,
                           [](Entry *a, Entry *b) { return CompareEntries(a, b) < 0; }) -
          sorted.begin()));
    placed.InsertSortedAt(batch, at);
    for (Entry *item : batch)
      peer.Add(item);
    EXPECT_EQ(ours.Items(), peer.Items());
    EXPECT_EQ(placed.Items(), peer.Items());
  }
}

// Merges and deferred insertions into large arrays, more than one batch of
// them, with batches spread evenly, bunched at either end and in one place,
// and with repeats of held keys: the result is that of insertions one by
// one.
TEST(SortedPtrArray, LargeMergesGiveWhatInsertionsOneByOneGive)
{
  std::mt19937 random(7);
  const std::vector<std::function<int(size_t k, size_t count)>> spreads = {
      [](size_t k, size_t count) { return static_cast<int>(k * 20000 / count); },
      [](size_t k, size_t) { return static_cast<int>(k); },
      [](size_t k, size_t) { return 19000 + static_cast<int>(k); },
      [](size_t, size_t) { return 5000; },
      [&random](size_t, size_t) { return static_cast<int>(random() % 20000); },
  };
  for (size_t spread = 0; spread < spreads.size(); ++spread) {
    for (size_t count : {1, 5, 300, 2000}) {
      SCOPED_TRACE("spread " + std::to_string(spread) + ", batch of " + std::to_string(count));
      std::vector<Entry> held(10000), batchEntries(count);
      for (size_t i = 0; i < held.size(); ++i)
        held[i].key = static_cast<int>(2 * i); // even keys, so a batch meets equals too
      for (size_t k = 0; k < count; ++k)
        batchEntries[k].key = spreads[spread](k, count);
      std::vector<Entry *> sorted, batch;
      for (Entry &entry : held)
        sorted.push_back(&entry);
      for (Entry &entry : batchEntries)
        batch.push_back(&entry);
      std::stable_sort(batch.begin(), batch.end(), [](Entry *a, Entry *b) { return CompareEntries(a, b) < 0; });
      Array merged(CompareEntries), deferred(CompareEntries), peer(CompareEntries);
      merged.AssignSorted(sorted);
      deferred.AssignSorted(sorted);
      peer.AssignSorted(sorted);
      merged.MergeSorted(batch);
      // Offered in an order of their own, some of the held ones again.
      std::vector<Entry *> offered = batch;
      std::shuffle(offered.begin(), offered.end(), random);
      for (size_t k = 0; k < offered.size(); k += 3)
        offered.insert(offered.begin() + static_cast<long>(k), sorted[(k * 7) % sorted.size()]);
      for (Entry *item : offered)
        deferred.AddUnlessHeldDeferred(item);
      Array oneByOne(CompareEntries);
      oneByOne.AssignSorted(sorted);
      for (Entry *item : offered)
        oneByOne.AddUnlessHeld(item);
      for (Entry *item : batch)
        peer.Add(item);
      EXPECT_EQ(merged.Items(), peer.Items());
      EXPECT_EQ(deferred.Items(), oneByOne.Items());
    }
  }
}

// AddUnlessHeld gives what IndexOfPointer followed by Add gives: the same
// contents in the same order and the index Add returns, or -1 and nothing
// added for a pointer that is held.
struct AddCase {
  const char *name;
  std::vector<int> keys;  // the contents, one entry each
  int key;                // of the item offered
  int held;               // index of the entry offered itself, or -1 for a new one
};

TEST(SortedPtrArray, AddUnlessHeldAddsWhereAddWouldAndOnlyOnce)
{
  const AddCase cases[] = {
      {"into nothing", {}, 5, -1},
      {"first", {2, 4}, 1, -1},
      {"last", {2, 4}, 9, -1},
      {"between", {2, 4, 6}, 5, -1},
      {"after its equals", {2, 4, 4, 4, 6}, 4, -1},
      {"held alone", {2, 4, 6}, 4, 1},
      {"held first of its equals", {4, 4, 4}, 4, 0},
      {"held among its equals", {2, 4, 4, 4, 6}, 4, 2},
      {"held last of its equals", {2, 4, 4, 4}, 4, 3},
  };
  for (const AddCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> entries;
    for (int key : c.keys)
      entries.push_back(Entry{key});
    Entry offered{c.key};
    Entry *item = c.held >= 0 ? &entries[static_cast<size_t>(c.held)] : &offered;
    std::vector<Entry *> sorted;
    for (Entry &entry : entries)
      sorted.push_back(&entry);
    Array ours(CompareEntries), peer(CompareEntries);
    ours.AssignSorted(sorted);
    peer.AssignSorted(sorted);
    const long index = ours.AddUnlessHeld(item);
    const long expected = peer.IndexOfPointer(item) < 0 ? static_cast<long>(peer.Add(item)) : -1;
    EXPECT_EQ(index, expected);
    EXPECT_EQ(ours.Items(), peer.Items());
    EXPECT_EQ(ours.AddUnlessHeld(item), -1);
    EXPECT_EQ(ours.Items(), peer.Items());
  }
}

// IndexOfPointerAt gives what IndexOfPointer gives for every guess: right,
// wrong, past the end, at an equal entry that is another pointer.
struct GuessCase {
  const char *name;
  std::vector<int> keys;  // the contents, one entry each
  int key;                // of the item looked for
  int held;               // index of the entry looked for itself, or -1 for one not held
};

TEST(SortedPtrArray, IndexOfPointerAtFindsWhatIndexOfPointerFinds)
{
  const GuessCase cases[] = {
      {"in nothing", {}, 5, -1},
      {"held alone", {2, 4, 6}, 4, 1},
      {"held first", {2, 4, 6}, 2, 0},
      {"held last", {2, 4, 6}, 6, 2},
      {"held first of its equals", {4, 4, 4}, 4, 0},
      {"held among its equals", {2, 4, 4, 4, 6}, 4, 2},
      {"held last of its equals", {2, 4, 4, 4}, 4, 3},
      {"not held, equals there", {2, 4, 4, 6}, 4, -1},
      {"not held, no equal", {2, 4, 6}, 5, -1},
  };
  for (const GuessCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> entries;
    for (int key : c.keys)
      entries.push_back(Entry{key});
    Entry other{c.key};
    Entry *item = c.held >= 0 ? &entries[static_cast<size_t>(c.held)] : &other;
    std::vector<Entry *> sorted;
    for (Entry &entry : entries)
      sorted.push_back(&entry);
    Array array(CompareEntries);
    array.AssignSorted(sorted);
    const int expected = array.IndexOfPointer(item);
    EXPECT_EQ(expected, c.held);
    for (size_t guess = 0; guess <= entries.size() + 1; ++guess)
      EXPECT_EQ(array.IndexOfPointerAt(item, guess), expected) << "guess " << guess;
    EXPECT_EQ(array.IndexOfPointerAt(item, SIZE_MAX), expected);
  }
}

} // namespace
