// Patricia trie cursors: the documented walks and look-ups, walks and every
// look-up mode against a std::map in the trie's order (binary keys with zero
// bytes and shared starts), the stop at the root entry in both directions,
// refusals, every allocation failure of a move, and the cursor phases of the
// trie's self-test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/patrieptr.h"
#include "patrie_order.h"
#include "support.h"

namespace kivora::test {
namespace {

using namespace std::string_literals;
using Model = std::map<std::string, size_t, TrieLess>;  // key -> item

class PatriePtrTest : public CoreTest {
 protected:
  void SetUp() override
  {
    CoreTest::SetUp();
    trie = EPatrieInit(0);
    ASSERT_NE(trie, nullptr);
  }
  void TearDown() override
  {
    EStoreFree(cursor);
    EPatrieFree(trie);
    CoreTest::TearDown();
  }
  void Add(const std::string &key)
  {
    ptrdiff_t item = EPatrieAdd(&trie, key.data(), key.size());
    ASSERT_GE(item, 0);
    model[key] = static_cast<size_t>(item);
    if (static_cast<size_t>(item) >= byItem.size())
      byItem.resize(item + 1);
    byItem[item] = key;
  }
  void Remove(const std::string &key)
  {
    ASSERT_EQ(EPatrieRemove(&trie, model.at(key)), 0);
    model.erase(key);
  }
  void MakeCursor(int direction)
  {
    EStoreFree(cursor);
    cursor = EPatriePtrInit(trie, direction);
    ASSERT_NE(cursor, nullptr);
  }
  // The key at the cursor, or "<end>".
  std::string At() const
  {
    size_t item = EPatriePtrItem(cursor);
    if (item == E_NPOS)
      return "<end>";
    auto found = item < byItem.size() ? model.find(byItem[item]) : model.end();
    if (found == model.end() || found->second != item)
      return "<item " + std::to_string(item) + " not in the model>";
    return found->first;
  }
  int Find(const std::string &key, int mode)
  {
    return EPatriePtrFind(&cursor, trie, key.data(), key.size(), mode);
  }
  // Every key from the cursor on, the current one included.
  std::vector<std::string> WalkOn(bool forwards)
  {
    std::vector<std::string> seen;
    while (EPatriePtrItem(cursor) != E_NPOS && seen.size() <= model.size()) {
      seen.push_back(At());
      EXPECT_EQ(forwards ? EPatriePtrNext(&cursor, trie) : EPatriePtrPrev(&cursor, trie), 0);
    }
    return seen;
  }
  std::vector<EPatriePtr> Entries() const
  {
    return {cursor, cursor + EStoreHead(cursor)->amount};
  }
  // What a look-up with `mode` must give, from the model.
  std::string Expected(const std::string &key, int mode) const
  {
    if (key.empty())
      return "<end>";
    auto found = model.find(key);
    auto below = [&](Model::const_iterator it) {
      return it == model.begin() ? "<end>"s : std::prev(it)->first;
    };
    auto above = [&](Model::const_iterator it) { return it == model.end() ? "<end>"s : it->first; };
    if (mode == 0)
      return found != model.end() ? key : "<end>";
    if (found != model.end()) {
      if (mode == -2)
        return below(found);
      if (mode == 2)
        return above(std::next(found));
      return key;
    }
    return mode < 0 ? below(model.lower_bound(key)) : above(model.lower_bound(key));
  }

  EPatrie *trie = nullptr;
  EPatriePtr *cursor = nullptr;
  Model model;
  std::vector<std::string> byItem;  // the key last added under each item
};

std::vector<std::string> Keys(const Model &model, bool forwards)
{
  std::vector<std::string> keys;
  for (const auto &entry : model)
    keys.push_back(entry.first);
  if (!forwards)
    std::reverse(keys.begin(), keys.end());
  return keys;
}

// ---- the documented cases ----

TEST_F(PatriePtrTest, NewCursorsOnAnEmptyTrieOrWithDirectionZeroAreAtTheEnd)
{
  for (int direction : {-1, 0, 1, -7, 9}) {
    MakeCursor(direction);
    EXPECT_EQ(EPatriePtrItem(cursor), E_NPOS) << direction;
    EXPECT_EQ(Entries(), std::vector<EPatriePtr>{0});
    EXPECT_EQ(EStoreHead(cursor)->room, E_PATRIE_PTR_ROOM);
    EXPECT_EQ(EPatriePtrNext(&cursor, trie), 0);
    EXPECT_EQ(EPatriePtrPrev(&cursor, trie), 0);
    EXPECT_EQ(Entries(), std::vector<EPatriePtr>{0});
  }
  Add("a");
  MakeCursor(0);
  EXPECT_EQ(EPatriePtrItem(cursor), E_NPOS);
  EXPECT_EQ(EPatriePtrItem(nullptr), E_NPOS);
}

TEST_F(PatriePtrTest, WalksGiveTheKeysInOrderAndStayAtTheEnd)
{
  for (const char *key : {"\x62", "\x61\x62", "\x61"})
    Add(key);
  MakeCursor(-1);
  EXPECT_EQ(WalkOn(true), (std::vector<std::string>{"a", "ab", "b"}));
  EXPECT_EQ(EPatriePtrNext(&cursor, trie), 0);
  EXPECT_EQ(At(), "<end>");
  MakeCursor(1);
  EXPECT_EQ(WalkOn(false), (std::vector<std::string>{"b", "ab", "a"}));
  EXPECT_EQ(EPatriePtrPrev(&cursor, trie), 0);
  EXPECT_EQ(Entries(), std::vector<EPatriePtr>{0});
}

TEST_F(PatriePtrTest, KeysStartingWithAZeroByteComeFirstAndTheRootIsNeverReported)
{
  for (const std::string &key : {"a"s, "\0"s, "\0\xff"s, "\0\0b"s, "\x01"s, "\xff"s})
    Add(key);
  MakeCursor(-1);
  std::vector<std::string> expected{"\0\0b"s, "\0"s, "\0\xff"s, "\x01"s, "a"s, "\xff"s};
  EXPECT_EQ(WalkOn(true), expected);
  MakeCursor(1);
  EXPECT_EQ(WalkOn(false), std::vector<std::string>(expected.rbegin(), expected.rend()));
}

TEST_F(PatriePtrTest, TheRootEndsWalksWhenEveryKeyOrNoKeyStartsWithAZeroByte)
{
  // Every key starts with a zero byte: the root's empty key sorts last, so
  // the walk to the last key lands on it and must step back; a walk backwards
  // must stop at the root's entry, never drop it.
  for (const std::string &key : {"\0"s, "\0a"s, "\0\0"s})
    Add(key);
  MakeCursor(1);
  EXPECT_EQ(At(), "\0a"s);
  EXPECT_EQ(WalkOn(false), (std::vector<std::string>{"\0a"s, "\0"s, "\0\0"s}));
  EXPECT_EQ(Entries(), std::vector<EPatriePtr>{0});
  MakeCursor(-1);
  EXPECT_EQ(WalkOn(true), (std::vector<std::string>{"\0\0"s, "\0"s, "\0a"s}));
  EXPECT_EQ(Entries(), std::vector<EPatriePtr>{0});
  // No key starts with one: the walk to the first key lands on the root.
  for (const std::string &key : {"\0"s, "\0a"s, "\0\0"s})
    Remove(key);
  for (const std::string &key : {"x"s, "y"s})
    Add(key);
  MakeCursor(-1);
  EXPECT_EQ(WalkOn(true), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Entries(), std::vector<EPatriePtr>{0});
  MakeCursor(1);
  EXPECT_EQ(WalkOn(false), (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(Entries(), std::vector<EPatriePtr>{0});
}

TEST_F(PatriePtrTest, FindPlacesTheCursorByMode)
{
  Add("\x61");
  Add("\x63");
  MakeCursor(0);
  struct Case {
    std::string key;
    int mode;
    std::string at;
  } cases[] = {
      {"b", -1, "a"}, {"b", 1, "c"},  {"b", 0, "<end>"}, {"a", -2, "<end>"}, {"a", 2, "c"},
      {"d", 1, "<end>"}, {"a", -1, "a"}, {"a", 0, "a"},  {"a", 1, "a"},      {"c", -2, "a"},
      {"c", 2, "<end>"}, {"d", -1, "c"}, {"d", -9, "c"}, {"b", 7, "c"},      {"", 1, "<end>"},
      {"\0"s, 1, "a"},   {"\0"s, -1, "<end>"}, {"a\0"s, -1, "<end>"}, {"a\0"s, 1, "a"},
      {"ab", -1, "a"},   {"ab", 1, "c"}};
  for (const Case &c : cases) {
    ASSERT_EQ(Find(c.key, c.mode), 0);
    EXPECT_EQ(At(), c.at) << "key \"" << c.key << "\" mode " << c.mode;
    EXPECT_EQ(At(), Expected(c.key, c.mode)) << "the model disagrees";
  }
  // Length E_NPOS reads up to the zero byte; a null key of length 0 is empty.
  ASSERT_EQ(EPatriePtrFind(&cursor, trie, "b", E_NPOS, 1), 0);
  EXPECT_EQ(At(), "c");
  ASSERT_EQ(EPatriePtrFind(&cursor, trie, nullptr, 0, 1), 0);
  EXPECT_EQ(At(), "<end>");
}

TEST_F(PatriePtrTest, FindOnAnEmptyTrieIsAlwaysAtTheEnd)
{
  MakeCursor(0);
  for (int mode = -3; mode <= 3; ++mode)
    for (const std::string &key : {"a"s, "\0"s, "\xff\xff"s}) {
      ASSERT_EQ(Find(key, mode), 0);
      EXPECT_EQ(Entries(), std::vector<EPatriePtr>{0}) << mode;
    }
}

// ---- against the model ----

std::string RandomKey(std::mt19937 &rng, const std::vector<std::string> &stems)
{
  // Short keys over a small alphabet with zero bytes and 0xFF, often extending
  // a stem, so that keys start one another and share long starts.
  static const char alphabet[] = {'\0', '\x01', 'a', 'b', '\x7f', '\x80', '\xfe', '\xff'};
  std::string key = stems.empty() || rng() % 3 == 0 ? "" : stems[rng() % stems.size()];
  size_t extra = (key.empty() ? 1 : 0) + rng() % 4;
  for (size_t i = 0; i < extra; ++i)
    key += alphabet[rng() % sizeof alphabet];
  return key;
}

TEST_F(PatriePtrTest, WalksAndLookUpsMatchAMapInTrieOrder)
{
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 rng(seed);
    std::vector<std::string> stems;
    for (int round = 0; round < 12; ++round) {
      // Grow, and now and then thin, the trie.
      for (int i = 0; i < 40; ++i) {
        std::string key = RandomKey(rng, stems);
        if (model.count(key) == 0)
          Add(key);
        stems.push_back(key);
      }
      for (int i = 0; i < 10 && !model.empty(); ++i)
        Remove(std::next(model.begin(), rng() % model.size())->first);
      MakeCursor(-1);
      ASSERT_EQ(WalkOn(true), Keys(model, true)) << "seed " << seed;
      MakeCursor(1);
      ASSERT_EQ(WalkOn(false), Keys(model, false)) << "seed " << seed;
      for (int probe = 0; probe < 60; ++probe) {
        std::string key = probe % 3 == 0 && !model.empty()
                              ? std::next(model.begin(), rng() % model.size())->first
                              : RandomKey(rng, stems);
        for (int mode = -2; mode <= 2; ++mode) {
          ASSERT_EQ(Find(key, mode), 0);
          ASSERT_EQ(At(), Expected(key, mode)) << "mode " << mode << " seed " << seed;
        }
        // From a found place a walk goes on in order.
        if (probe % 6 != 0)
          continue;
        ASSERT_EQ(Find(key, 1), 0);
        std::vector<std::string> rest = WalkOn(true);
        std::vector<std::string> all = Keys(model, true);
        auto from = std::distance(model.begin(), model.lower_bound(key));
        ASSERT_EQ(rest, (std::vector<std::string>(all.begin() + from, all.end())));
      }
    }
    for (const std::string &key : Keys(model, true))
      Remove(key);
  }
}

TEST_F(PatriePtrTest, LongPathsGrowTheCursor)
{
  // "a", "aa", "aaa", ...: each key starts the next, so the trie is one long
  // chain and the paths pass the first room of 35 entries.
  std::string key;
  for (int i = 0; i < 80; ++i)
    Add(key += 'a');
  MakeCursor(1);
  EXPECT_GT(EStoreHead(cursor)->amount, E_PATRIE_PTR_ROOM);
  EXPECT_EQ(WalkOn(false), Keys(model, false));
  MakeCursor(-1);
  EXPECT_EQ(WalkOn(true), Keys(model, true));
  // Longer runs of "a" sort after shorter ones, "a...ab" after all of them.
  ASSERT_EQ(Find(std::string(50, 'a') + "\x01", 1), 0);
  EXPECT_EQ(At(), std::string(51, 'a'));
  ASSERT_EQ(Find(std::string(50, 'a') + "b", -1), 0);
  EXPECT_EQ(At(), std::string(80, 'a'));
}

// ---- refusals and failures ----

TEST_F(PatriePtrTest, RefusesMissingArgumentsAndCursorsThatDoNotFit)
{
  Add("a");
  Add("b");
  MakeCursor(-1);
  MessagesOn();
  EXPECT_EQ(EPatriePtrInit(nullptr, -1), nullptr);
  EXPECT_EQ(LastCode(), E_ARG);
  EXPECT_EQ(EPatriePtrNext(nullptr, trie), E_ARG);
  EXPECT_EQ(EPatriePtrPrev(&cursor, nullptr), E_ARG);
  EXPECT_EQ(EPatriePtrFind(&cursor, trie, nullptr, 3, 1), E_ARG);
  EXPECT_EQ(EPatriePtrFind(&cursor, trie, nullptr, E_NPOS, 1), E_ARG);
  EXPECT_EQ(At(), "a") << "a refusal does not move the cursor";
  EPatriePtr *none = nullptr;
  EXPECT_EQ(EPatriePtrNext(&none, trie), E_ARG);

  // A storage of another item size, entry 0 that is not the root, and a node
  // beyond the node storage (a cursor from another, larger trie) are refused.
  void *wide = EStoreInit(8, 1, 4);
  std::memset(wide, 0, 8);
  EXPECT_EQ(EPatriePtrNext(&wide, trie), E_INVALID);
  EStoreFree(wide);
  std::vector<EPatriePtr> before = Entries();
  cursor[0] = 2;
  EXPECT_EQ(EPatriePtrNext(&cursor, trie), E_INVALID);
  cursor[0] = 0;
  size_t turn = EStoreHead(cursor)->amount - 2; // the entry a step climbs to
  EPatriePtr saved = cursor[turn];
  cursor[turn] = 2 * 1000;
  EXPECT_EQ(EPatriePtrNext(&cursor, trie), E_INVALID);
  cursor[turn] = saved;
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(EPatriePtrNext(&cursor, trie), 0);
  EXPECT_EQ(At(), "b");
}

TEST_F(PatriePtrTest, AFailedGrowthLeavesTheCursorUnchanged)
{
  // Chains of keys that start one another: longer runs of zero bytes sort
  // first, so the first key lies at the end of a long path.
  std::string key, zeros;
  for (int i = 0; i < 60; ++i) {
    Add(key += 'a');
    Add(key + "b");
    Add(zeros += '\0');
  }
  // Making a cursor: its block, then a growth on the long path.
  for (size_t n : {1, 2}) {
    ECoreFailAllocation(n);
    EXPECT_EQ(EPatriePtrInit(trie, -1), nullptr) << n;
    EXPECT_EQ(LastCode(), E_NOMEM);
    ECoreFailAllocation(0);
  }
  // Every move is tried first with its next allocation failing: it either
  // needs none and succeeds, or fails with -4 and nothing changed.
  for (bool forwards : {true, false}) {
    MakeCursor(forwards ? -1 : 1);
    std::vector<std::string> seen;
    int failures = 0;
    while (EPatriePtrItem(cursor) != E_NPOS) {
      seen.push_back(At());
      std::vector<EPatriePtr> before = Entries();
      ECoreFailAllocation(1);
      int code = forwards ? EPatriePtrNext(&cursor, trie) : EPatriePtrPrev(&cursor, trie);
      ECoreFailAllocation(0);
      if (code != 0) {
        ASSERT_EQ(code, E_NOMEM);
        ASSERT_EQ(Entries(), before);
        ++failures;
        ASSERT_EQ(forwards ? EPatriePtrNext(&cursor, trie) : EPatriePtrPrev(&cursor, trie), 0);
      }
    }
    EXPECT_EQ(seen, Keys(model, forwards));
    EXPECT_GT(failures, 0) << "some move must have needed more room";
  }
  // A look-up down the long path.
  MakeCursor(0);
  std::vector<EPatriePtr> before = Entries();
  ECoreFailAllocation(1);
  EXPECT_EQ(Find(std::string(59, 'a') + "c", -1), E_NOMEM);
  ECoreFailAllocation(0);
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(Find(std::string(59, 'a') + "c", -1), 0);
  EXPECT_EQ(At(), std::string(59, 'a') + "b");
}

// ---- the self-test's cursor phases ----

TEST_F(PatriePtrTest, TrieSelfTestWalksWithCursors)
{
  for (size_t count : {size_t{1}, size_t{300}, size_t{1500}}) {
    testing::internal::CaptureStdout();
    ptrdiff_t result = ETestPatrie(count, 6);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, static_cast<ptrdiff_t>(count)) << printed;
    size_t at = 0;
    for (const char *phase : {"read (", "forw (", "backw (", "both (", "iterator ("}) {
      at = printed.find(phase, at);
      EXPECT_NE(at, std::string::npos) << phase << " in " << printed;
    }
  }
  EXPECT_EQ(LastCode(), 0);
}

}  // namespace
}  // namespace kivora::test
