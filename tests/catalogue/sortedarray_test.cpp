// SortedPtrArray's note: it speaks of the contents it was attached to, so
// every call that changes the contents must drop it, and a call that leaves
// them alone must keep it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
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
    c.run(array, &extra);
    EXPECT_EQ(array.Note() != nullptr, c.keepsNote);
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
