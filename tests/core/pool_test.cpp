// Block pool: the documented layouts of small pools, merging, growth, refusals,
// the 4 GiB cap (through the test limit), every allocation failure, and a long
// randomised run against a model with the whole structure checked each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "core/pool.h"
#include "pool_check.h"
#include "support.h"

namespace kivora::test {
namespace {

using Spans = std::vector<std::pair<size_t, size_t>>;

class PoolTest : public CoreTest {
 protected:
  void TearDown() override
  {
    EStockFree(pool);
    EStockSetLimit(0);
    CoreTest::TearDown();
  }
  PoolLayout Layout()
  {
    PoolLayout layout;
    std::string why = CheckPool(pool, E_STOCK_FIRST, &layout);
    EXPECT_EQ(why, "");
    return layout;
  }
  // Gives the C heap back a block of `bytes` that reads as a size word of 8
  // at every fourth byte from its start, so that a pool made next of that
  // total most likely starts with those bytes (the heap hands out the block
  // of a size freed last first), as memory used before would.
  static void LeaveStaleWords(size_t bytes)
  {
    auto *stale = static_cast<unsigned char *>(std::malloc(bytes));
    ASSERT_NE(stale, nullptr);
    for (size_t i = 0; i < bytes; ++i)
      stale[i] = i % 4 == 0 ? 8 : 0;
    asm volatile("" : : "r"(stale) : "memory"); // the writes and the block stay
    std::free(stale);
  }
  // True when every payload byte from `from` to `to` - 1 is zero.
  bool Cleared(size_t from, size_t to)
  {
    const auto *bytes = static_cast<const unsigned char *>(EStockAt(pool, 0));
    return std::all_of(bytes + from, bytes + to, [](unsigned char b) { return b == 0; });
  }
  uint32_t SizeWord(size_t dataOffset)
  {
    uint32_t word;
    std::memcpy(&word, static_cast<char *>(EStockAt(pool, dataOffset - 4)), 4);
    return word;
  }
  EStock *pool = nullptr;
};

TEST_F(PoolTest, SmallPoolCarvesATextAndGetsItBack)
{
  pool = EStockInit(100);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->total, 116u);
  EXPECT_EQ(Layout().spans, (Spans{{16, 100}}));
  size_t at = EStockNew(&pool, "abc", E_NPOS);
  EXPECT_EQ(at, 20u);
  EXPECT_EQ(SizeWord(at), 8u);
  EXPECT_STREQ(static_cast<char *>(EStockAt(pool, at)), "abc");
  EXPECT_EQ(Layout().spans, (Spans{{24, 92}}));
  EXPECT_EQ(EStockDelete(&pool, at), 0);
  EXPECT_EQ(Layout().spans, (Spans{{16, 100}}));
}

// A block at the very end of the pool with fewer payload bytes than a size
// word (a one-byte trie key) is a used block like any other.
TEST_F(PoolTest, ShortBlockAtTheEndIsGivenBack)
{
  pool = EStockInit(5);
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(pool->total, 21u);
  size_t at = EStockNew(&pool, "x", 1);
  ASSERT_EQ(at, 20u);
  EXPECT_EQ(EStockDelete(&pool, at), 0);
  EXPECT_EQ(Layout().spans, (Spans{{16, 5}}));
}

TEST_F(PoolTest, EmptyPoolGrowsByExtendingItsZeroSpan)
{
  pool = EStockInit(0);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(Layout().spans, (Spans{{16, 0}}));
  EXPECT_EQ(EStockNew(&pool, nullptr, 4), 20u);
  // max(16 + 8, 32) * 1.4 = 44, + 16.
  EXPECT_EQ(pool->total, 60u);
  EXPECT_EQ(Layout().spans, (Spans{{24, 36}}));
}

TEST_F(PoolTest, GrowthAfterAUsedEndAddsANewSpan)
{
  pool = EStockInit(100);
  size_t a = EStockNew(&pool, nullptr, 96); // takes the whole span
  EXPECT_EQ(a, 20u);
  EXPECT_TRUE(Layout().spans.empty());
  size_t b = EStockNew(&pool, nullptr, 10);
  // max(116 + 14, 32) * 1.4 = 182, + 16.
  EXPECT_EQ(pool->total, 198u);
  EXPECT_EQ(b, 120u);
  EXPECT_EQ(Layout().spans, (Spans{{130, 68}}));
}

TEST_F(PoolTest, RefusalsChangeNothing)
{
  LeaveStaleWords(116);
  pool = EStockInit(100);
  size_t a = EStockNew(&pool, "xy", E_NPOS);
  PoolLayout before = Layout();
  EXPECT_EQ(EStockNew(&pool, "data", 0), E_NPOS);
  EXPECT_EQ(EStockNew(&pool, nullptr, E_NPOS), E_NPOS);
  EXPECT_EQ(EStockNew(&pool, nullptr, E_STOCK_MAX_TOTAL), E_NPOS);
  EXPECT_EQ(EStockNew(nullptr, "x", 1), E_NPOS);
  EXPECT_EQ(Layout(), before);
  struct Case {
    size_t offset;
    const char *what;
  } bad[] = {{0, "the header"},
             {19, "before the payload"},
             {a + 200, "past the end"},
             {a + 4, "a word over a block's last bytes and free space"},
             {a + 12, "free space never handed out"},
             {a + 1, "inside a block"}};
  for (const Case &c : bad) {
    ESetError(0, nullptr);
    EXPECT_EQ(EStockDelete(&pool, c.offset), E_INVALID) << c.what;
    EXPECT_EQ(LastCode(), E_INVALID) << c.what;
    EXPECT_EQ(Layout(), before) << c.what;
  }
  EXPECT_EQ(EStockDelete(&pool, a), 0);
  PoolLayout freed = Layout();
  EXPECT_EQ(EStockDelete(&pool, a), E_INVALID) << "a second free";
  EXPECT_EQ(Layout(), freed);
  EXPECT_EQ(EStockDelete(nullptr, 20), E_ARG);
  EXPECT_EQ(EStockFree(nullptr), 0);
}

// Frees the middle one of five blocks after freeing the given neighbours of
// it: the four merge cases of EStockDelete.
TEST_F(PoolTest, FreeingMergesWithFreeNeighbours)
{
  struct Case {
    bool left, right;
    Spans after;
  } cases[] = {
      {false, false, {{48, 16}, {85, 31}}},
      {true, false, {{32, 32}, {85, 31}}},
      {false, true, {{48, 32}, {85, 31}}},
      {true, true, {{32, 48}, {85, 31}}},
  };
  for (const Case &c : cases) {
    EStockFree(pool);
    pool = EStockInit(100);
    ASSERT_EQ(EStockNew(&pool, nullptr, 12), 20u);   // [16, 32) stays used
    size_t left = EStockNew(&pool, nullptr, 12);     // [32, 48)
    size_t mid = EStockNew(&pool, nullptr, 12);      // [48, 64)
    size_t right = EStockNew(&pool, nullptr, 12);    // [64, 80)
    ASSERT_EQ(EStockNew(&pool, nullptr, 1), 84u);    // [80, 85) stays used
    if (c.left) {
      EXPECT_EQ(EStockDelete(&pool, left), 0);
    }
    if (c.right) {
      EXPECT_EQ(EStockDelete(&pool, right), 0);
    }
    EXPECT_EQ(EStockDelete(&pool, mid), 0);
    EXPECT_EQ(Layout().spans, c.after) << c.left << c.right;
    // Freeing it again is refused whichever span took it in.
    EXPECT_EQ(SizeWord(mid), 0u) << c.left << c.right;
    EXPECT_EQ(EStockDelete(&pool, mid), E_INVALID) << c.left << c.right;
    EXPECT_EQ(Layout().spans, c.after) << c.left << c.right;
  }
}

// Free space that was never handed out reads as zeros, whatever the heap's
// memory held before, in the span a pool is made with and in the span its
// growth adds; a free of an offset inside it is refused for its size word.
TEST_F(PoolTest, FreeSpaceNeverHandedOutIsClearedAndItsFreesRefused)
{
  struct Case {
    bool grown;
    size_t from, to; // the free bytes never handed out
    const char *what;
  } cases[] = {{false, 23, 116, "the span the pool was made with"}, {true, 130, 198, "the span growth added"}};
  for (const Case &c : cases) {
    EStockFree(pool);
    LeaveStaleWords(116);
    LeaveStaleWords(198);
    pool = EStockInit(100);
    if (c.grown) {
      ASSERT_EQ(EStockNew(&pool, nullptr, 96), 20u); // the whole span
      ASSERT_EQ(EStockNew(&pool, "the tenth", 10), 120u);
    } else {
      ASSERT_EQ(EStockNew(&pool, "xy", E_NPOS), 20u);
    }
    ASSERT_EQ(pool->total, c.to) << c.what;
    EXPECT_TRUE(Cleared(c.from, c.to)) << c.what;
    PoolLayout before = Layout();
    for (size_t offset = c.from + 4; offset < c.to; ++offset) {
      ESetError(0, nullptr);
      EXPECT_EQ(EStockDelete(&pool, offset), E_INVALID) << c.what << " at " << offset;
      EXPECT_EQ(LastCode(), E_INVALID) << c.what << " at " << offset;
    }
    EXPECT_EQ(Layout(), before) << c.what;
  }
}

// Free space holds whatever bytes it held: a free of an offset at the start of
// a free span is refused even when the bytes there read as a plausible size.
TEST_F(PoolTest, FreeAtTheStartOfAFreeSpanIsRefused)
{
  struct Case {
    bool grown;
    const char *what;
  } cases[] = {{false, "the span the pool was made with"}, {true, "the span growth added"}};
  for (const Case &c : cases) {
    EStockFree(pool);
    pool = EStockInit(100);
    size_t span = 16;
    if (c.grown) {
      ASSERT_EQ(EStockNew(&pool, nullptr, 96), 20u); // the whole span
      ASSERT_EQ(EStockNew(&pool, nullptr, 10), 120u);
      span = 130;
    }
    uint32_t plausible = 12;
    std::memcpy(static_cast<char *>(EStockAt(pool, span)), &plausible, 4);
    PoolLayout before = Layout();
    EXPECT_EQ(EStockDelete(&pool, span + 4), E_INVALID) << c.what;
    EXPECT_EQ(Layout(), before) << c.what;
  }
}

// Many spans at once: the offset tables double several times while every
// other block is freed, then shrink back in use as the rest merge them.
TEST_F(PoolTest, ManySpansGrowTheOffsetTablesAndMergeBack)
{
  pool = EStockInit(0);
  std::vector<size_t> blocks;
  for (size_t i = 0; i < 400; ++i)
    blocks.push_back(EStockNew(&pool, nullptr, 1 + i % 37));
  for (size_t i = 0; i < blocks.size(); i += 2) {
    ASSERT_EQ(EStockDelete(&pool, blocks[i]), 0);
    ASSERT_EQ(CheckPool(pool), "") << "block " << i;
  }
  EXPECT_GE(pool->index->starts.mask + 1, 256u);
  for (size_t i = 1; i < blocks.size(); i += 2) {
    ASSERT_EQ(EStockDelete(&pool, blocks[i]), 0);
    ASSERT_EQ(CheckPool(pool), "") << "block " << i;
  }
  EXPECT_EQ(Layout().spans, (Spans{{16, pool->total - 16}}));
  EXPECT_EQ(pool->index->starts.used, 1u);
  EXPECT_EQ(pool->index->ends.used, 1u);
}

TEST_F(PoolTest, BestFitTakesTheSmallestSpanThenTheLowestRecord)
{
  pool = EStockInit(200);
  std::vector<size_t> blocks;
  for (int i = 0; i < 8; ++i)
    blocks.push_back(EStockNew(&pool, nullptr, 16)); // 20 bytes each from 16 on
  // Free spans of 20, 20 and 40 bytes, made in this order, plus the end span.
  EXPECT_EQ(EStockDelete(&pool, blocks[5]), 0);
  EXPECT_EQ(EStockDelete(&pool, blocks[1]), 0);
  EXPECT_EQ(EStockDelete(&pool, blocks[3]), 0);
  EXPECT_EQ(EStockDelete(&pool, blocks[4]), 0); // joins blocks[3] and [5]: 60 bytes
  EXPECT_EQ(Layout().spans, (Spans{{36, 20}, {76, 60}, {176, 40}}));
  // 16 + 4 fits the 20-byte span exactly and removes it.
  EXPECT_EQ(EStockNew(&pool, nullptr, 16), blocks[1]);
  // 30 + 4 goes to the 40-byte end span, the smallest that fits.
  EXPECT_EQ(EStockNew(&pool, nullptr, 30), 180u);
  EXPECT_EQ(Layout().spans, (Spans{{76, 60}, {210, 6}}));
}

TEST_F(PoolTest, DataFromInsideThePoolSurviveItsGrowth)
{
  pool = EStockInit(0);
  size_t a = EStockNew(&pool, "a text that lives in the pool", E_NPOS);
  ASSERT_NE(a, E_NPOS);
  for (int i = 0; i < 20; ++i) {
    size_t total = pool->total;
    size_t b = EStockNew(&pool, EStockAt(pool, a), E_NPOS);
    ASSERT_NE(b, E_NPOS);
    EXPECT_STREQ(static_cast<char *>(EStockAt(pool, b)), "a text that lives in the pool");
    if (pool->total != total)
      a = b; // copy the copy next, so the source moves around
  }
  EXPECT_EQ(CheckPool(pool), "");
}

TEST_F(PoolTest, CapRefusesGrowthPastItAndClipsGrowthNearIt)
{
  EStockSetLimit(200);
  EXPECT_EQ(EStockInit(185), nullptr);
  pool = EStockInit(100);
  ASSERT_NE(pool, nullptr);
  size_t a = EStockNew(&pool, nullptr, 90);
  ASSERT_NE(a, E_NPOS);
  PoolLayout before = Layout();
  // 116 + 104 passes 200: refused, nothing changed.
  EXPECT_EQ(EStockNew(&pool, nullptr, 100), E_NPOS);
  EXPECT_EQ(Layout(), before);
  // 116 + 54 fits; 1.4 times it would not: the pool takes exactly the cap.
  size_t b = EStockNew(&pool, nullptr, 50);
  EXPECT_NE(b, E_NPOS);
  EXPECT_EQ(pool->total, 200u);
  EXPECT_EQ(CheckPool(pool), "");
}

// Runs `op` with the n-th allocation failing, for n = 1, 2, ... until it
// succeeds; after every failure the pool must be as it was.
template <typename Op>
void EveryFailure(EStock **pool, Op op)
{
  for (size_t n = 1;; ++n) {
    PoolLayout before;
    ASSERT_EQ(CheckPool(*pool, E_STOCK_FIRST, &before), "");
    ECoreFailAllocation(n);
    bool done = op();
    ECoreFailAllocation(0);
    PoolLayout after;
    ASSERT_EQ(CheckPool(*pool, E_STOCK_FIRST, &after), "") << "failure " << n;
    if (done)
      return;
    EXPECT_EQ(after, before) << "failure " << n;
    ASSERT_LT(n, 50u);
  }
}

TEST_F(PoolTest, EveryFailedAllocationLeavesThePoolAsItWas)
{
  for (size_t n = 1; n < 10; ++n) {
    ECoreFailAllocation(n);
    EStock *p = EStockInit(64);
    ECoreFailAllocation(0);
    EStockFree(p); // a success or null; either way nothing leaks
  }
  pool = EStockInit(0);
  std::mt19937 random(7);
  std::vector<size_t> live;
  for (int step = 0; step < 600; ++step) {
    bool add = live.empty() || random() % 3 != 0;
    if (add) {
      size_t length = 1 + random() % 64;
      EveryFailure(&pool, [&] {
        size_t at = EStockNew(&pool, nullptr, length);
        if (at != E_NPOS)
          live.push_back(at);
        return at != E_NPOS;
      });
    } else {
      size_t pick = random() % live.size();
      EveryFailure(&pool, [&] {
        int code = EStockDelete(&pool, live[pick]);
        EXPECT_TRUE(code == 0 || code == E_NOMEM) << code;
        return code == 0;
      });
      live.erase(live.begin() + static_cast<ptrdiff_t>(pick));
    }
  }
}

// The record index and size of the span EStockNew must carve for `need`
// bytes: the smallest size, then the lowest record index.
size_t PredictBestFit(const EStock *pool, size_t need)
{
  std::vector<size_t> records;
  EXPECT_EQ(EdgeRecords(pool->index, false, &records), "");
  size_t best = E_NPOS;
  for (size_t r : records) {
    const EStockSpan &s = pool->index->spans[r];
    if (s.size >= need &&
        (best == E_NPOS || s.size < pool->index->spans[best].size ||
         (s.size == pool->index->spans[best].size && r < best)))
      best = r;
  }
  return best == E_NPOS ? E_NPOS : pool->index->spans[best].offset + 4;
}

// The size index on either side of its two parts (bins by exact size below
// E_STOCK_BINS bytes, the size tree from there on): a pool tiled exactly by
// blocks of the given data lengths, some of them freed in the given order,
// then one allocation that must carve the front of the span starting at block
// `expect`.  Records are handed out again from the most recently freed, so the
// first span freed gets the lower record.
TEST_F(PoolTest, SizeIndexChoosesAcrossBinsAndTree)
{
  static_assert(E_STOCK_BINS == 2048, "the cases below straddle 2048 bytes");
  struct Case {
    const char *what;
    std::vector<size_t> lengths; // data bytes; each block is 4 more
    std::vector<size_t> frees;   // blocks freed, in this order
    size_t length;               // data bytes then allocated
    size_t expect;               // the block where that allocation starts
  } cases[] = {
      {"equal small spans: the lowest record, not the lowest offset", {16, 16, 16, 16, 16}, {3, 1}, 16, 3},
      {"the smallest small span that fits", {40, 4, 16, 4, 28, 4}, {0, 2, 4}, 20, 4},
      {"an exact small fit", {40, 4, 16, 4, 28, 4}, {0, 2, 4}, 16, 2},
      {"past every bin: the smallest large span", {3000, 4, 2500, 4, 100, 4}, {0, 2, 4}, 200, 2},
      {"2047 bytes in the last bin before 2048 in the tree", {2043, 4, 2044, 4}, {2, 0}, 2043, 0},
      {"a need of 2048 skips the bins", {2043, 4, 2044, 4}, {2, 0}, 2044, 2},
      {"both neighbours merge: from the bins into the tree", {4, 1000, 100, 1000, 4}, {1, 3, 2}, 2100, 1},
      {"a left neighbour in the tree takes a small block", {4, 3000, 50, 4}, {1, 2}, 3050, 1},
      {"a right neighbour in the tree takes a small block", {4, 50, 3000, 4}, {2, 1}, 3050, 1},
      {"a large span carved down into a bin", {4, 2100, 4, 50, 4}, {1, 3}, 100, 1},
      {"equal large spans: the lowest record", {4, 3000, 4, 3000, 4}, {3, 1}, 3000, 3},
      {"small spans merge within the bins", {4, 20, 20, 20, 4, 64, 4}, {1, 3, 2, 5}, 68, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EStockFree(pool);
    size_t payload = 0;
    for (size_t length : c.lengths)
      payload += length + 4;
    pool = EStockInit(payload);
    ASSERT_NE(pool, nullptr);
    std::vector<size_t> blocks;
    size_t next = E_STOCK_FIRST + 4;
    for (size_t length : c.lengths) {
      blocks.push_back(EStockNew(&pool, nullptr, length));
      ASSERT_EQ(blocks.back(), next);
      next += length + 4;
    }
    ASSERT_TRUE(Layout().spans.empty());
    for (size_t b : c.frees) {
      ASSERT_EQ(EStockDelete(&pool, blocks[b]), 0);
      ASSERT_EQ(CheckPool(pool), "");
    }
    size_t total = pool->total;
    EXPECT_EQ(PredictBestFit(pool, c.length + 4), blocks[c.expect]);
    EXPECT_EQ(EStockNew(&pool, nullptr, c.length), blocks[c.expect]);
    EXPECT_EQ(pool->total, total) << "a fit was there: no growth";
    EXPECT_EQ(CheckPool(pool), "");
    // Everything back: one span over the whole payload.
    for (size_t i = 0; i < blocks.size(); ++i) {
      bool freed = std::find(c.frees.begin(), c.frees.end(), i) != c.frees.end();
      if (!freed && i != c.expect) {
        ASSERT_EQ(EStockDelete(&pool, blocks[i]), 0);
      }
    }
    ASSERT_EQ(EStockDelete(&pool, blocks[c.expect]), 0);
    EXPECT_EQ(Layout().spans, (Spans{{E_STOCK_FIRST, payload}}));
  }
}

// Many spans of one size share one bin: its heap must keep the lowest
// record on top through removals from every place of it.
TEST_F(PoolTest, OneBinOfManySpansKeepsTheLowestRecordOnTop)
{
  pool = EStockInit(0);
  std::mt19937 random(4711);
  std::vector<size_t> blocks;
  for (int i = 0; i < 1500; ++i)
    blocks.push_back(EStockNew(&pool, nullptr, 12));
  // Every other block freed, in a random order: 750 spans of 16 bytes.
  std::vector<size_t> freed, kept;
  for (size_t i = 0; i < blocks.size(); ++i)
    (i % 2 == 0 ? freed : kept).push_back(blocks[i]);
  std::shuffle(freed.begin(), freed.end(), random);
  for (size_t at : freed)
    ASSERT_EQ(EStockDelete(&pool, at), 0);
  ASSERT_EQ(CheckPool(pool), "");
  for (int step = 0; step < 3000; ++step) {
    if (random() % 2 == 0 && !kept.empty()) {
      size_t pick = random() % kept.size();
      ASSERT_EQ(EStockDelete(&pool, kept[pick]), 0);
      kept.erase(kept.begin() + static_cast<ptrdiff_t>(pick));
    } else {
      size_t length = random() % 4 == 0 ? 28 : 12;
      size_t expected = PredictBestFit(pool, length + 4);
      size_t at = EStockNew(&pool, nullptr, length);
      if (expected != E_NPOS) {
        ASSERT_EQ(at, expected) << "step " << step;
      }
      kept.push_back(at);
    }
    ASSERT_EQ(CheckPool(pool), "") << "step " << step;
  }
}

TEST_F(PoolTest, RandomRunMatchesAModel)
{
  pool = EStockInit(0);
  std::mt19937 random(20240611);
  std::map<size_t, std::vector<unsigned char>> model; // data offset -> bytes
  for (int step = 0; step < 10000; ++step) {
    bool add = model.empty() || random() % 100 < 55 - static_cast<int>(model.size() > 150) * 20;
    if (add) {
      size_t length = random() % 16 == 0 ? 1 + random() % 2000 : 1 + random() % 256;
      std::vector<unsigned char> data(length);
      for (auto &byte : data)
        byte = static_cast<unsigned char>(random());
      size_t expected = PredictBestFit(pool, length + 4);
      size_t at = EStockNew(&pool, data.data(), length);
      ASSERT_NE(at, E_NPOS);
      if (expected != E_NPOS) {
        ASSERT_EQ(at, expected) << "step " << step;
      }
      ASSERT_TRUE(model.emplace(at, std::move(data)).second) << "handed out twice: " << at;
    } else {
      auto it = model.begin();
      std::advance(it, random() % model.size());
      ASSERT_EQ(EStockDelete(&pool, it->first), 0);
      model.erase(it);
    }
    PoolLayout layout;
    ASSERT_EQ(CheckPool(pool, E_STOCK_FIRST, &layout), "") << "step " << step;
    ASSERT_EQ(layout.used.size(), model.size());
    if (step % 64 == 0) {
      for (const auto &[at, data] : model)
        ASSERT_EQ(std::memcmp(EStockAt(pool, at), data.data(), data.size()), 0) << "at " << at;
    }
  }
  for (const auto &[at, data] : model)
    ASSERT_EQ(EStockDelete(&pool, at), 0);
  PoolLayout layout;
  ASSERT_EQ(CheckPool(pool, E_STOCK_FIRST, &layout), "");
  EXPECT_EQ(layout.spans, (Spans{{16, pool->total - 16}})) << "everything merges back";
}

}  // namespace
}  // namespace kivora::test
