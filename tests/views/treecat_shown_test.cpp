// The category tree's table of what it last set on each item: names kept
// inside an entry or beside it, compared exactly; entries found again after
// the table grew, made empty the first time, forgotten by Clear.  Headless.
#include <vector>

#include <gtest/gtest.h>

#include "views/treecat_shown.h"

namespace {

TEST(TreeCatShownName, ComparesExactlyWhetherKeptInsideOrBeside)
{
  const wxString inlineLongest(L'x', TreeCatShownName::kInlineName);
  const wxString longer(L'x', TreeCatShownName::kInlineName + 1);
  const struct {
    const char *what;
    wxString remembered, asked;
    bool equal;
  } cases[] = {
      {"empty", "", "", true},
      {"empty against a name", "", "a", false},
      {"short, the same", "Paris", "Paris", true},
      {"short, case differs", "Paris", "paris", false},
      {"short, a prefix", "Paris", "Pari", false},
      {"short, longer asked", "Paris", "Paris Nord", false},
      {"the longest kept inside", inlineLongest, inlineLongest, true},
      {"one longer than that", longer, longer, true},
      {"inside against beside", inlineLongest, longer, false},
      {"beside against inside", longer, inlineLongest, false},
      {"long, the last character differs", L"Saint-Germain-des-Pr\u00e9s", "Saint-Germain-des-Pres", false},
      {"long, not ASCII", L"Saint-Germain-des-Pr\u00e9s", L"Saint-Germain-des-Pr\u00e9s", true},
      {"a blank at the end", "Paris", "Paris ", false},
      {"Latin-1 kept inside, the same", L"Z\u00fcrich", L"Z\u00fcrich", true},
      {"Latin-1 kept inside, another accent", L"Z\u00fcrich", L"Z\u00f9rich", false},
      {"above U+00FF, the same", L"\u0141\u00f3d\u017a", L"\u0141\u00f3d\u017a", true},
      {"above U+00FF against its low byte", L"\u0141\u00f3d\u017a", L"A\u00f3dz", false},
      {"low byte against above U+00FF", L"A\u00f3dz", L"\u0141\u00f3d\u017a", false},
      {"a NUL inside", wxString(L"a\0b", 3), wxString(L"a\0b", 3), true},
      {"a NUL against its end", wxString(L"a\0b", 3), "a", false},
      {"the highest byte", L"\u00ff", L"\u00ff", true},
      {"just above it", L"\u0100", L"\u0100", true},
      {"the highest byte against just above it", L"\u00ff", L"\u0100", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TreeCatShownName name;
    name.Assign(c.remembered);
    EXPECT_EQ(name.Equals(c.asked), c.equal);
    EXPECT_TRUE(name.Equals(c.remembered));
  }
}

TEST(TreeCatShownName, ReassignedBetweenInsideAndBesideKeepsOnlyTheLast)
{
  const std::vector<wxString> names{"a", "a name longer than the inside room", "another long name of a size",
                                    "another long name of a sizf", "b", "", L"Z\u00fcrich", L"\u0141\u00f3d\u017a",
                                    L"\u0141\u00f3d\u017a, a longer one", "c"};
  TreeCatShownName name;
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    name.Assign(names[i]);
    for (size_t j = 0; j < names.size(); ++j)
      EXPECT_EQ(name.Equals(names[j]), i == j) << j;
  }
}

TEST(TreeCatShownTable, FindsEveryEntryAgainAfterGrowingAndForgetsOnClear)
{
  // Records stand for themselves by address only: the table never reads them.
  std::vector<long> records(5000);
  const auto record = [&](size_t i) { return reinterpret_cast<const MyCategory *>(&records[i]); };
  // Every third name lies beside its entry: its block must move with the
  // entry when the table grows.
  const auto nameOf = [](size_t i) {
    return i % 3 == 0 ? wxString::Format(L"category number %zu, \u0141\u00f3d\u017a", i) : wxString::Format("c%zu", i);
  };
  TreeCatShownTable table;
  EXPECT_EQ(table.Find(record(0)), nullptr);
  for (size_t i = 0; i < records.size(); ++i) {
    TreeCatShownTable::Entry &entry = table.FindOrAdd(record(i));
    EXPECT_EQ(entry.epoch, 0u); // made empty
    EXPECT_EQ(entry.record, record(i));
    entry.count = static_cast<int>(i);
    entry.epoch = 1;
    entry.name.Assign(nameOf(i));
  }
  EXPECT_EQ(table.Size(), records.size());
  const struct {
    const char *what;
    size_t index;
  } cases[] = {{"the first", 0}, {"one early", 7}, {"in the middle", 2500}, {"late, its name beside", 4998}, {"the last", 4999}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TreeCatShownTable::Entry *entry = table.Find(record(c.index));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->count, static_cast<int>(c.index));
    EXPECT_TRUE(entry->name.Equals(nameOf(c.index)));
    EXPECT_EQ(&table.FindOrAdd(record(c.index)), entry); // found, not made again
  }
  EXPECT_EQ(table.Size(), records.size());
  long stranger = 0;
  EXPECT_EQ(table.Find(reinterpret_cast<const MyCategory *>(&stranger)), nullptr);

  table.Reserve(20000); // grows without losing an entry
  for (const auto &c : cases) {
    const TreeCatShownTable::Entry *entry = table.Find(record(c.index));
    ASSERT_NE(entry, nullptr) << c.what;
    EXPECT_TRUE(entry->name.Equals(nameOf(c.index))) << c.what;
  }

  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
  for (const auto &c : cases)
    EXPECT_EQ(table.Find(record(c.index)), nullptr) << c.what;
  EXPECT_EQ(table.FindOrAdd(record(3)).epoch, 0u);
  EXPECT_EQ(table.Size(), 1u);
}

TEST(TreeCatShownTable, WalksInTheEntriesOrderFindTheRightEntryWithoutTheIndex)
{
  // Entries made for records 0..99 in order; each walk asks for the listed
  // records in turn and must find each one's own entry (or none), and tells
  // which look-ups followed the one before without the index.
  std::vector<long> records(102);
  const auto record = [&](size_t i) { return reinterpret_cast<const MyCategory *>(&records[i]); };
  const struct {
    const char *what;
    std::vector<size_t> asked;
    std::vector<bool> inStep;
  } cases[] = {
      {"in order from the first", {0, 1, 2, 3}, {true, true, true, true}},
      {"in order from the middle", {50, 51, 52}, {false, true, true}},
      {"one left out", {10, 11, 13, 14}, {false, true, false, true}},
      {"backwards", {5, 4, 3}, {false, false, false}},
      {"the same twice", {20, 20, 21}, {false, false, true}},
      {"a record without an entry between", {30, 31, 100, 32, 33}, {false, true, false, true, true}},
      {"the last and on past the end", {98, 99, 101}, {false, true, false}},
      {"the first after the last", {99, 0, 1}, {false, true, true}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TreeCatShownTable table;
    for (size_t i = 0; i < 100; ++i)
      table.FindOrAdd(record(i)).count = static_cast<int>(i);
    table.Find(record(99)); // the walk before ended at the last entry
    for (size_t k = 0; k < c.asked.size(); ++k) {
      SCOPED_TRACE(k);
      const size_t i = c.asked[k];
      TreeCatShownTable::Entry *entry = table.Find(record(i));
      if (i < 100) {
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->record, record(i));
        EXPECT_EQ(entry->count, static_cast<int>(i));
      } else {
        EXPECT_EQ(entry, nullptr);
      }
      EXPECT_EQ(table.InStep(), c.inStep[k]);
    }
    EXPECT_EQ(table.Size(), 100u);
  }
}

TEST(TreeCatShownTable, OneRecordAddedInTheMiddleOfAWalkLeavesTheRestInStep)
{
  // The list after one new category: 0..49, the new one, 50..99; its entry
  // is made at the end of the table.
  std::vector<long> records(101);
  const auto record = [&](size_t i) { return reinterpret_cast<const MyCategory *>(&records[i]); };
  TreeCatShownTable table;
  for (size_t i = 0; i < 100; ++i)
    table.FindOrAdd(record(i)).count = static_cast<int>(i);
  std::vector<size_t> walk;
  for (size_t i = 0; i < 50; ++i)
    walk.push_back(i);
  walk.push_back(100);
  for (size_t i = 50; i < 100; ++i)
    walk.push_back(i);
  size_t outOfStep = 0;
  for (const size_t i : walk) {
    TreeCatShownTable::Entry &entry = table.FindOrAdd(record(i));
    EXPECT_EQ(entry.record, record(i)) << i;
    if (i == 100)
      EXPECT_EQ(entry.epoch, 0u); // made just now
    else
      EXPECT_EQ(entry.count, static_cast<int>(i)) << i;
    if (!table.InStep())
      ++outOfStep;
  }
  EXPECT_EQ(table.Size(), 101u);
  EXPECT_EQ(outOfStep, 2u); // the new one, the one after it
  // The next walk in the new order: the table's order differs at two places,
  // and the walk before ended in the middle.
  outOfStep = 0;
  for (const size_t i : walk) {
    EXPECT_EQ(table.Find(record(i))->record, record(i)) << i;
    if (!table.InStep())
      ++outOfStep;
  }
  EXPECT_EQ(outOfStep, 3u);
}

} // namespace
