// SortedPtrArray's note: it speaks of the contents it was attached to, so
// every call that changes the contents must drop it, and a call that leaves
// them alone must keep it.
#include <gtest/gtest.h>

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

} // namespace
