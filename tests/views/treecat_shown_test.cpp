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
                                    "another long name of a sizf", "b", "", L"Z\u00fcrich"};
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
  TreeCatShownTable table;
  EXPECT_EQ(table.Find(record(0)), nullptr);
  for (size_t i = 0; i < records.size(); ++i) {
    TreeCatShownTable::Entry &entry = table.FindOrAdd(record(i));
    EXPECT_EQ(entry.epoch, 0u); // made empty
    EXPECT_EQ(entry.record, record(i));
    entry.count = static_cast<int>(i);
    entry.epoch = 1;
    entry.name.Assign(wxString::Format("c%zu", i));
  }
  EXPECT_EQ(table.Size(), records.size());
  const struct {
    const char *what;
    size_t index;
  } cases[] = {{"the first", 0}, {"one early", 7}, {"in the middle", 2500}, {"the last", 4999}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TreeCatShownTable::Entry *entry = table.Find(record(c.index));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->count, static_cast<int>(c.index));
    EXPECT_TRUE(entry->name.Equals(wxString::Format("c%zu", c.index)));
    EXPECT_EQ(&table.FindOrAdd(record(c.index)), entry); // found, not made again
  }
  EXPECT_EQ(table.Size(), records.size());
  long stranger = 0;
  EXPECT_EQ(table.Find(reinterpret_cast<const MyCategory *>(&stranger)), nullptr);

  table.Reserve(20000); // grows without losing an entry
  for (const auto &c : cases)
    ASSERT_NE(table.Find(record(c.index)), nullptr) << c.what;

  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
  for (const auto &c : cases)
    EXPECT_EQ(table.Find(record(c.index)), nullptr) << c.what;
  EXPECT_EQ(table.FindOrAdd(record(3)).epoch, 0u);
  EXPECT_EQ(table.Size(), 1u);
}

} // namespace
