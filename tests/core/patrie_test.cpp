// Patricia trie: the documented cases, the item-number and count checks,
// refusals, every allocation failure, and randomised runs against
// std::map<std::string, count> on binary keys and on photo paths, with the
// whole structure checked after every operation.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/patrie.h"
#include "patrie_check.h"
#include "support.h"

namespace kivora::test {
namespace {

using namespace std::string_literals;

// Drives a patricia trie through adds, removals and look-ups and compares it with standard
// containers that model the same keys. The fixture gives each test a new trie; a test changes it,
// records the expected reference counts in counts, and Check then walks the whole structure and
// fills items with each key's number. The model must be brought up to date before Check runs, or a
// correct trie is reported as wrong. The longer tests hand the trie to helpers: EveryFailure
// repeats one operation under failing allocations, and RandomRun mixes operations from one seeded
// generator.
class PatrieTest : public CoreTest {
 protected:
  void SetUp() override
  {
    CoreTest::SetUp();
    trie = EPatrieInit(0);
    ASSERT_NE(trie, nullptr);
  }
  void TearDown() override
  {
    EPatrieFree(trie);
    CoreTest::TearDown();
  }
  // The trie goes in by address, because an add may have to grow it. The explicit length lets keys
  // carry zero bytes.
  ptrdiff_t Add(const std::string &key) { return EPatrieAdd(&trie, key.data(), key.size()); }
  size_t Find(const std::string &key) { return EPatrieFind(trie, key.data(), key.size()); }
  // Node 0 is the root, so item i lives in node i + 1. The item number isn't checked here.
  uint32_t Refs(size_t item) { return EPatrieNodes(trie)[item + 1].refs; }
  // The model of what the trie must hold; Check compares the whole trie.
  std::string Check() { return CheckTrie(trie, counts, &items); }

  EPatrie *trie = nullptr;
  std::map<std::string, uint32_t> counts;
  // Filled by Check only when the trie passes; after a failure it keeps its earlier content.
  std::map<std::string, size_t> items;
};

TEST_F(PatrieTest, NewTriesFindNothingAndStartAtItemZero)
{
  for (size_t room : {0, 1, 1024}) {
    EPatrie *t = EPatrieInit(room);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CheckTrie(t, {}), "");
    EXPECT_EQ(EPatrieFind(t, "a", 1), E_NPOS);
    // A key of one zero byte isn't the empty key that the root holds, so the search must not
    // answer with the root.
    EXPECT_EQ(EPatrieFind(t, "\0"s.data(), 1), E_NPOS);
    EXPECT_EQ(EPatrieAdd(&t, "photo", E_NPOS), 0);
    EXPECT_EQ(EPatrieFind(t, "photo", E_NPOS), 0u);
    EXPECT_EQ(CheckTrie(t, {{"photo", 1}}), "");
    EXPECT_EQ(EPatrieFree(t), 0);
  }
  EXPECT_EQ(EPatrieFree(nullptr), 0);
}

TEST_F(PatrieTest, NewTriesReserveAWordAndTheRootKeyInFrontOfTheKeys)
{
  struct Case {
    size_t room, total;
    // Free spans as (offset, size). The root's empty key takes its zero byte at offset 24, so free
    // room starts at 25: room 100 gives total 125 and the span (25, 100).
    std::vector<std::pair<size_t, size_t>> spans;
  } cases[] = {{100, 125, {{25, 100}}}, {0, 25, {}}, {1024, 1049, {{25, 1024}}}};
  for (const Case &c : cases) {
    EPatrie *t = EPatrieInit(c.room);
    ASSERT_NE(t, nullptr);
    PoolLayout layout;
    EXPECT_EQ(CheckPool(t, E_PATRIE_NODES + E_PATRIE_RESERVED, &layout), "");
    EXPECT_EQ(t->total, c.total);
    EXPECT_EQ(layout.spans, c.spans) << c.room;
    EXPECT_EQ(EPatrieNodes(t)[0].key, 24u) << "the root's empty key";
    uint32_t reserved;
    std::memcpy(&reserved, EStockAt(t, E_PATRIE_NODES), 4);
    EXPECT_EQ(reserved, 0u);
    // Each key costs its length + 5 bytes of pool: 95 + 5 fills room 100.
    if (c.room == 100) {
      EXPECT_EQ(EPatrieAdd(&t, std::string(95, 'k').data(), 95), 0);
      EXPECT_EQ(t->total, 125u) << "no growth";
      EXPECT_EQ(CheckPool(t, E_PATRIE_NODES + E_PATRIE_RESERVED, &layout), "");
      EXPECT_TRUE(layout.spans.empty());
    }
    EPatrieFree(t);
  }
}

TEST_F(PatrieTest, CountsRiseAndFallWithTheSameItem)
{
  EXPECT_EQ(Add("key"), 0);
  EXPECT_EQ(Add("key"), 0);
  EXPECT_EQ(Add("key"), 0);
  EXPECT_EQ(Refs(0), 3u);
  EXPECT_EQ(EPatrieRemove(&trie, 0), 0);
  EXPECT_EQ(EPatrieRemove(&trie, 0), 0);
  EXPECT_EQ(Find("key"), 0u) << "a count of 1 is left";
  EXPECT_EQ(EPatrieRemove(&trie, 0), 0);
  EXPECT_EQ(Find("key"), E_NPOS);
  EXPECT_EQ(Check(), "");
}

TEST_F(PatrieTest, FreedItemNumbersAreReusedMostRecentFirst)
{
  // The keys go in as b, a, c, so the numbers 0, 1, 2 follow the order of adding and not the order
  // of the keys.
  EXPECT_EQ(Add("\x62"), 0);
  EXPECT_EQ(Add("\x61"), 1);
  EXPECT_EQ(Add("\x63"), 2);
  EXPECT_EQ(EPatrieRemove(&trie, 1), 0);
  EXPECT_EQ(Add("\x64"), 1);
  EXPECT_EQ(Find("\x62"), 0u);
  EXPECT_EQ(Find("\x63"), 2u);
  EXPECT_EQ(Find("\x61"), E_NPOS);
  counts = {{"\x62", 1}, {"\x63", 1}, {"\x64", 1}};
  EXPECT_EQ(Check(), "");
}

TEST_F(PatrieTest, KeysThatStartOthersOrCarryZeroBytesAreDistinct)
{
  // A key is compared as if followed by one zero byte and then 0xFF for ever. So "a" reads 61 00
  // FF FF and "a\0\xFF" reads 61 00 FF 00: they part only at the fourth byte. The s suffix keeps
  // the embedded zeros, which a plain C string would cut off.
  const std::vector<std::string> keys = {"a"s,       "a\0"s,   "ab"s,      "a\0\xFF"s,
                                         "\0"s,      "\0\0"s,  "a\0b"s,    "\xFF"s,
                                         "\xFF\xFF"s, "a\xFF"s, "a\xFF\0"s, "a\0\0"s};
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(Add(keys[i]), static_cast<ptrdiff_t>(i)) << i;
    counts[keys[i]] = 1;
    ASSERT_EQ(Check(), "") << "after " << i;
  }
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(Find(keys[i]), i) << i;
  EXPECT_EQ(Find("b"), E_NPOS);
  // This key reads 61 00 FF FF 00, which agrees with the extended "a" for four bytes and differs
  // at the fifth.
  EXPECT_EQ(Find("a\0\xFF\xFF"s), E_NPOS);
}

TEST_F(PatrieTest, AddingByItemNumberRaisesItsCount)
{
  for (int i = 0; i < 6; ++i)
    Add(std::string(1, static_cast<char>('a' + i)));
  // With a null key the length argument is an item number, and E_NPOS then means no item and gives
  // -1.
  EXPECT_EQ(EPatrieAdd(&trie, nullptr, 5), 5);
  EXPECT_EQ(Refs(5), 2u);
  EXPECT_EQ(EPatrieAdd(&trie, nullptr, E_NPOS), -1);
  EXPECT_EQ(EPatrieRemove(&trie, 5), 0);
  EXPECT_EQ(Find("f"), 5u) << "a count of 2 loses one reference only";
}

TEST_F(PatrieTest, ItemNumbersAreCheckedBeforeUse)
{
  Add("one");
  Add("two");
  Add("three");
  EXPECT_EQ(EPatrieRemove(&trie, 1), 0); // item 1 is dead now
  counts = {{"one", 1}, {"three", 1}};
  // 1 is the freed item and 3 the first number past the end. UINT32_MAX + 1 is 0 in 32 bits, so a
  // node index cut to 32 bits before the range check would name the root.
  const size_t bad[] = {1, 3, 1000, E_NPOS, E_NPOS - 1, UINT32_MAX};
  for (size_t item : bad) {
    // Clearing the code makes each pass prove that its own calls set it. For E_NPOS the add only
    // returns -1, so the removal has to be the call that records the error.
    ESetError(0, nullptr);
    EXPECT_EQ(EPatrieAdd(&trie, nullptr, item), item == E_NPOS ? -1 : E_INVALID) << item;
    EXPECT_EQ(EPatrieRemove(&trie, item), E_INVALID) << item;
    EXPECT_EQ(LastCode(), E_INVALID);
    EXPECT_EQ(Check(), "") << item;
  }
  EXPECT_EQ(EPatrieRemove(nullptr, 0), E_ARG);
  EXPECT_EQ(EPatrieAdd(nullptr, "x", 1), E_ARG);
}

TEST_F(PatrieTest, EmptyKeysGiveMinusOneAndRecordNothing)
{
  Add("x");
  // Starts from a clear code, so the 0 expected below shows that none of these calls recorded an
  // error.
  ESetError(0, nullptr);
  EXPECT_EQ(EPatrieAdd(&trie, "", 0), -1);
  EXPECT_EQ(EPatrieAdd(&trie, "", E_NPOS), -1);
  EXPECT_EQ(EPatrieFind(trie, "", E_NPOS), E_NPOS);
  EXPECT_EQ(EPatrieFind(trie, "x", 0), E_NPOS);
  EXPECT_EQ(EPatrieFind(trie, nullptr, 1), E_NPOS);
  EXPECT_EQ(EPatrieFind(nullptr, "x", 1), E_NPOS);
  EXPECT_EQ(LastCode(), 0);
  counts = {{"x", 1}};
  EXPECT_EQ(Check(), "");
}

TEST_F(PatrieTest, OverlongKeysAndFullCountsAreRefused)
{
  Add("x");
  char tiny[1] = {'y'}; // the length is refused before any byte is read
  EXPECT_EQ(EPatrieAdd(&trie, tiny, E_PATRIE_MAX_KEY + 1), E_INVALID);
  // The count is set by hand, since reaching it through adds would take 2^32 - 1 calls.
  EPatrieNodes(trie)[1].refs = UINT32_MAX;
  EXPECT_EQ(Add("x"), E_INVALID);
  EXPECT_EQ(EPatrieAdd(&trie, nullptr, 0), E_INVALID);
  // A count that wrapped to 0 would mark the node as deleted while it is still linked.
  EXPECT_EQ(Refs(0), UINT32_MAX);
  counts = {{"x", UINT32_MAX}};
  EXPECT_EQ(Check(), "");
}

TEST_F(PatrieTest, KeysReadFromTheTrieItselfSurviveItsGrowth)
{
  std::string path = "/home/ann/Pictures/2021/2021-08-04 Coast/IMG_4711.JPG";
  ASSERT_EQ(Add(path), 0);
  for (size_t length = path.size() - 1; length > 0; --length) {
    // Fetched again on each pass, because the previous add may have moved the pool and left the
    // old pointer dangling.
    const char *stored = reinterpret_cast<const char *>(EPatrieKeyBytes(trie, EPatrieNodes(trie)[1].key));
    ptrdiff_t item = EPatrieAdd(&trie, stored, length); // the pool grows under the key
    ASSERT_GE(item, 0);
    counts[path.substr(0, length)] = 1;
  }
  counts[path] = 1;
  EXPECT_EQ(Check(), "");
}

TEST_F(PatrieTest, ABrokenPathIsReportedAndLeavesTheNode)
{
  MessagesOn();
  Add("alpha");
  Add("beta");
  // Change the stored key so that its own search no longer leads to its node.
  unsigned char *stored = const_cast<unsigned char *>(EPatrieKeyBytes(trie, EPatrieNodes(trie)[2].key));
  // "beta" becomes "aeta", which now shares its first byte with "alpha"; the node's links and
  // stored hash still belong to "beta".
  stored[0] = 'a';
  EXPECT_EQ(EPatrieRemove(&trie, 1), E_INVALID);
  EXPECT_EQ(LastMessage(), "Lost patricia trie consistency.");
  // The last reference is already given up when the path turns out broken, so the count is 0
  // although the call reports an error.
  EXPECT_EQ(Refs(1), 0u);
}

// Runs `op` with the n-th allocation failing, n = 1, 2, ..., until it
// succeeds; each failure must give -4 with the trie as it was.
template <typename Op>
void EveryFailure(EPatrie *const *trie, const std::map<std::string, uint32_t> &counts, Op op)
{
  // Item numbers are compared as well as keys and counts, so a failed call may not renumber
  // anything.
  std::map<std::string, size_t> before, after;
  ASSERT_EQ(CheckTrie(*trie, counts, &before), "");
  for (size_t n = 1;; ++n) {
    ESetError(0, nullptr);
    ECoreFailAllocation(n);
    long long result = op();
    // Must be disarmed on each pass: an operation that needs fewer than n allocations leaves the
    // failure pending, and it would strike a later call.
    ECoreFailAllocation(0);
    // The operation has now taken effect exactly once, so the caller updates its model after this
    // function returns.
    if (result >= 0)
      return;
    ASSERT_EQ(result, E_NOMEM) << "failure " << n;
    EXPECT_EQ(LastCode(), E_NOMEM) << "failure " << n;
    ASSERT_EQ(CheckTrie(*trie, counts, &after), "") << "failure " << n;
    ASSERT_EQ(after, before) << "failure " << n;
    // Ends the loop if the operation goes on failing however late the failure is placed.
    ASSERT_LT(n, 50u);
  }
}

TEST_F(PatrieTest, EveryFailedAllocationLeavesTheTrieAsItWas)
{
  for (size_t n = 1; n < 12; ++n) {
    ECoreFailAllocation(n);
    EPatrie *t = EPatrieInit(16);
    ECoreFailAllocation(0);
    // Once n is past the number of allocations that creation needs, a trie comes back and must be
    // valid and empty. Otherwise t is null, which EPatrieFree accepts.
    if (t != nullptr) {
      EXPECT_EQ(CheckTrie(t, {}), "");
    }
    EPatrieFree(t);
  }
  std::mt19937 random(5);
  std::vector<std::string> live;
  for (int step = 0; step < 500; ++step) {
    if (live.empty() || random() % 3 != 0) {
      std::string key(1 + random() % 24, '\0');
      for (char &c : key)
        c = static_cast<char>("/ab\0\xFF"[random() % 5]);
      EveryFailure(&trie, counts, [&] { return static_cast<long long>(Add(key)); });
      // The old count decides: only a key that was absent joins live, so live holds each key once
      // however often it is added.
      if (counts[key]++ == 0)
        live.push_back(key);
    } else {
      size_t pick = random() % live.size();
      size_t item = Find(live[pick]);
      EveryFailure(&trie, counts, [&] { return static_cast<long long>(EPatrieRemove(&trie, item)); });
      if (--counts[live[pick]] == 0) {
        counts.erase(live[pick]);
        live.erase(live.begin() + static_cast<ptrdiff_t>(pick));
      }
    }
  }
  EXPECT_EQ(Check(), "");
}

// A generator of keys over a few byte values that are the interesting ones
// for the bit order, often starting or extending keys already held.
class KeyMaker {
 public:
  explicit KeyMaker(unsigned seed) : m_random(seed) {}
  std::string Make(const std::vector<std::string> &held)
  {
    // The neighbours 00 and 01, and FE and FF, differ in the last bit alone, while 7F and 80
    // differ in all eight. This is an array of 8 characters without a closing zero, hence the
    // modulo 8.
    static const char alphabet[] = {'\0', '\x01', 'a', 'b', '\x7F', '\x80', '\xFE', '\xFF'};
    std::string key;
    // With keys held, 0 to 2 extend one, 3 and 4 cut one short, and 5 to 9 make a new key of 1 to
    // 5 bytes.
    unsigned kind = m_random() % 10;
    if (!held.empty() && kind < 3) { // extend a held key
      key = held[m_random() % held.size()];
      for (unsigned n = 1 + m_random() % 3; n > 0; --n)
        key += alphabet[m_random() % 8];
    } else if (!held.empty() && kind < 5) { // start of a held key
      key = held[m_random() % held.size()];
      // The new length runs from 1 to the full size, so the key is never empty and may be the held
      // key itself, which then raises a count.
      key.resize(1 + m_random() % key.size());
    } else {
      key.resize(1 + m_random() % 5);
      for (char &c : key)
        c = alphabet[m_random() % 8];
    }
    return key;
  }
  // Callers draw from the same generator, so one seed fixes both the keys and the choice of
  // operations.
  unsigned Next() { return m_random(); }

 private:
  std::mt19937 m_random;
};

// One randomised run: adds (new and held keys), additions by item number,
// removals and look-ups against the model, checking the returned item numbers
// (a new key takes the most recently freed number) and, every `checkEvery`
// operations, the whole trie.
void RandomRun(EPatrie **trie, unsigned seed, int operations, size_t target, int checkEvery,
               std::string (*make)(KeyMaker &, const std::vector<std::string> &))
{
  KeyMaker maker(seed);
  std::map<std::string, uint32_t> counts;
  std::map<std::string, size_t> items;
  std::vector<std::string> held;
  std::vector<size_t> freed; // most recently freed last
  size_t fresh = 0;          // the next never-used item number
  for (int op = 0; op < operations; ++op) {
    unsigned roll = maker.Next() % 100;
    // Up to the target, rolls 0-49 add a key, 50-59 add a reference by number, 60-89 remove and
    // 90-99 look up. Above it, no keys are added: 0-59 add a reference and 60-99 remove.
    bool shrink = held.size() > target;
    if (held.empty() || (!shrink && roll < 50)) {
      std::string key = make(maker, held);
      ptrdiff_t item = EPatrieAdd(trie, key.data(), key.size());
      auto known = items.find(key);
      if (known != items.end()) {
        ASSERT_EQ(item, static_cast<ptrdiff_t>(known->second));
      } else {
        // Freed numbers are used up, last freed first, before a new one is taken. After freeing 4
        // and then 7, the next new keys get 7, then 4, then fresh.
        size_t expected = freed.empty() ? fresh++ : freed.back();
        if (!freed.empty())
          freed.pop_back();
        ASSERT_EQ(item, static_cast<ptrdiff_t>(expected)) << "op " << op;
        items[key] = expected;
        held.push_back(key);
      }
      ++counts[key];
    } else if (roll < 60) {
      const std::string &key = held[maker.Next() % held.size()];
      ASSERT_EQ(EPatrieAdd(trie, nullptr, items[key]), static_cast<ptrdiff_t>(items[key]));
      ++counts[key];
    } else if (roll < 90 || shrink) {
      size_t pick = maker.Next() % held.size();
      // A copy, since held[pick] is overwritten below while the key is still needed for the final
      // look-up.
      std::string key = held[pick];
      ASSERT_EQ(EPatrieRemove(trie, items[key]), 0);
      if (--counts[key] == 0) {
        freed.push_back(items[key]);
        counts.erase(key);
        items.erase(key);
        // The last key fills the gap, which avoids shifting the rest; the order of held carries no
        // meaning.
        held[pick] = held.back();
        held.pop_back();
        ASSERT_EQ(EPatrieFind(*trie, key.data(), key.size()), E_NPOS);
      }
    } else {
      // The key may be held, a prefix of a held key or unknown, so both outcomes of the look-up
      // are exercised.
      std::string key = make(maker, held);
      auto known = items.find(key);
      ASSERT_EQ(EPatrieFind(*trie, key.data(), key.size()), known == items.end() ? E_NPOS : known->second);
    }
    if (op % checkEvery == 0) {
      ASSERT_EQ(CheckTrie(*trie, counts), "") << "op " << op;
    }
  }
  ASSERT_EQ(CheckTrie(*trie, counts), "");
  // Empties the trie through ordinary removals, one call per reference, so a key with count 3 is
  // removed three times.
  while (!held.empty()) {
    std::string key = held.back();
    for (; counts[key] > 0; --counts[key])
      ASSERT_EQ(EPatrieRemove(trie, items[key]), 0);
    counts.erase(key);
    held.pop_back();
  }
  ASSERT_EQ(CheckTrie(*trie, {}), "");
  // With all keys gone the free room must be a single span; neighbours left unmerged would give a
  // higher amount.
  ASSERT_EQ(EStoreHead((*trie)->index->spans)->amount, 1u) << "the key blocks merge back into one";
}

std::string BinaryKey(KeyMaker &maker, const std::vector<std::string> &held) { return maker.Make(held); }

// Paths as a photo catalogue holds them: a few roots, dated folders, camera
// file names; folders are also keys, so many keys start others.
std::string PhotoPath(KeyMaker &maker, const std::vector<std::string> &held)
{
  // The third root begins with the whole of the first, so keys under the two part only after a
  // long common start.
  static const char *roots[] = {"/home/ann/Pictures/", "/media/ann/CARD/DCIM/",
                                "/home/ann/Pictures/Scans/", "/srv/photos/archive/"};
  // About a quarter of the calls return a held key, which turns an add into a count increase and a
  // look-up into a hit.
  if (!held.empty() && maker.Next() % 4 == 0)
    return held[maker.Next() % held.size()];
  std::string path = roots[maker.Next() % 4];
  unsigned year = 2005 + maker.Next() % 3, month = 1 + maker.Next() % 12;
  path += std::to_string(year) + "/" + std::to_string(year) + "-" + (month < 10 ? "0" : "") +
          std::to_string(month);
  // A fifth of the new paths stop at the folder, such as /srv/photos/archive/2006/2006-03, which
  // is also the start of /srv/photos/archive/2006/2006-03 Holiday/IMG_1042.JPG.
  if (maker.Next() % 5 == 0)
    return path;
  path += (maker.Next() % 2 ? " Holiday/" : " Family/");
  // The two extensions are different keys: J is 4A and j is 6A, so such a pair first differs in a
  // single bit.
  return path + "IMG_" + std::to_string(1000 + maker.Next() % 200) + (maker.Next() % 3 ? ".JPG" : ".jpg");
}

TEST_F(PatrieTest, RandomBinaryKeysMatchAMapAfterEveryOperation)
{
  RandomRun(&trie, 1, 10000, 100, 1, BinaryKey);
}

TEST_F(PatrieTest, ManyRandomBinaryKeysMatchAMap)
{
  // A full check walks every node, so this larger run makes one per 2500 operations, 40 in all,
  // and one more at the end.
  RandomRun(&trie, 2, 100000, 3000, 2500, BinaryKey);
}

TEST_F(PatrieTest, PhotoPathsMatchAMapAfterEveryOperation)
{
  RandomRun(&trie, 3, 4000, 120, 1, PhotoPath);
}

TEST_F(PatrieTest, ManyPhotoPathsMatchAMap)
{
  RandomRun(&trie, 4, 60000, 2500, 3000, PhotoPath);
}

TEST_F(PatrieTest, SelfTestPassesAndPrintsItsPhases)
{
  testing::internal::CaptureStdout();
  ptrdiff_t result = ETestPatrie(2000, 12);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 2000);
  size_t at = 0;
  for (const char *phase : {"create (", "delete+add/2 (", "add+delete/2 (", "read ("}) {
    // Each search starts where the previous phase was found, so the phases must also appear in
    // this order. A missing phase makes the later searches fail too.
    at = printed.find(phase, at);
    EXPECT_NE(at, std::string::npos) << phase << " in " << printed;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(ETestPatrie(0, 5), 0);
  EXPECT_EQ(ETestPatrie(10, 0), E_ARG);
  testing::internal::GetCapturedStdout();
}

// Look-ups go through the trie's hash table: across its doublings and the
// shifts of removals, every present key is found at its item and every
// removed or never added key is not, including keys that share long starts
// and keys that are prefixes of others.
TEST_F(PatrieTest, LookUpsStayExactThroughGrowthAndRemovals)
{
  std::vector<std::string> keys;
  // The number i ends each name, so all 3000 keys differ, while i % 37 spreads them over 37
  // folders with a long common start.
  for (int i = 0; i < 3000; ++i)
    keys.push_back("/home/ann/Pictures/2021/" + std::to_string(i % 37) + "/IMG_" + std::to_string(i));
  std::set<std::string> distinct(keys.begin(), keys.end());
  for (int i = 0; i < 200; ++i) {
    std::string prefix = keys[static_cast<size_t>(i)].substr(0, keys[static_cast<size_t>(i)].size() - 1);
    if (distinct.insert(prefix).second) // some are keys already ("…/8/IMG_8" of "…/8/IMG_82")
      keys.push_back(prefix);
  }
  std::map<std::string, size_t> present;
  for (const std::string &key : keys) {
    // Each key is added once, so its count is 1 and a single removal below deletes it.
    ptrdiff_t item = Add(key);
    ASSERT_GE(item, 0);
    present[key] = static_cast<size_t>(item);
  }
  std::mt19937 random(17);
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < keys.size(); ++i)
      if (random() % 3 == 0 && present.count(keys[i])) {
        ASSERT_EQ(EPatrieRemove(&trie, present[keys[i]]), 0);
        present.erase(keys[i]);
      }
    // Runs before the removed keys return, so the table is searched while it still has the gaps
    // that the removals left.
    for (const std::string &key : keys) {
      auto found = present.find(key);
      EXPECT_EQ(Find(key), found == present.end() ? E_NPOS : found->second) << key;
    }
    EXPECT_EQ(Find("/home/ann/Pictures/2021/"), E_NPOS);
    // IMG_1 in folder 1 is one of the keys, so this tests a key that only extends an existing one.
    EXPECT_EQ(Find("/home/ann/Pictures/2021/1/IMG_1x"), E_NPOS);
    for (const std::string &key : keys)
      if (!present.count(key)) {
        // A returning key may get another item number than before, so the model takes the number
        // from the call.
        ptrdiff_t item = Add(key);
        ASSERT_GE(item, 0);
        present[key] = static_cast<size_t>(item);
      }
  }
  counts.clear();
  for (const auto &[key, item] : present)
    counts[key] = 1;
  EXPECT_EQ(Check(), "");
}

}  // namespace
}  // namespace kivora::test
