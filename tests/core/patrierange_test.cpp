// Points in a patricia trie: interleaving against a direct reading of the
// Morton rule, distances, EMaxDiff, the record comparison, range and
// nearest-neighbour searches against brute force for d from 1 to 8 and w from
// 1 to 4 (seeded), their documented cases, refusals, every allocation failure,
// and the self-test ETestPatrieRange at small sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/patrieptr.h"
#include "support.h"

namespace kivora::test {
namespace {

using Bytes = std::vector<unsigned char>;

// The dimensions of the brute-force comparisons: every small one, and past 8
// up to the searches' limit of 32, where a coordinate's mask takes the top bit
// of a 32-bit word and a key bit's coordinate repeats only every 32 bits.
const size_t kDimensions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 31, 32};

// A coordinate array of d coordinates of w bytes, least significant first.
Bytes Coordinates(const std::vector<uint64_t> &values, size_t w)
{
  // The bytes come from shifts, so the layout does not depend on the machine's byte order: 0x0102
  // with w = 2 becomes 02 01. Bits above the lowest 8w of a value are dropped.
  Bytes out(values.size() * w);
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t k = 0; k < w; ++k)
      out[i * w + k] = static_cast<unsigned char>(values[i] >> (8 * k));
  return out;
}

// The key by the rule itself: key bit b is bit 8w - 1 - floor(b / d) of
// coordinate b mod d.
Bytes MortonKey(const std::vector<uint64_t> &values, size_t w)
{
  // For d = 2 and w = 1, key bits 0 and 1 are the top bits of coordinates 0 and 1, bits 2 and 3
  // their next lower ones. The values are read as numbers here, not as byte arrays, so this
  // reference shares no byte handling with the function under test.
  size_t d = values.size();
  Bytes key(d * w);
  for (size_t b = 0; b < 8 * d * w; ++b)
    if ((values[b % d] >> (8 * w - 1 - b / d)) & 1)
      key[b / 8] |= static_cast<unsigned char>(0x80 >> (b % 8));
  return key;
}

Bytes Interleave(const std::vector<uint64_t> &values, size_t w, int flags = 0)
{
  // The output starts as 0xEE bytes, so a byte that the call leaves unwritten shows up as a wrong
  // key instead of passing as zero.
  Bytes in = Coordinates(values, w), out(in.size(), 0xEE);
  EXPECT_EQ(EInterleaveBits(out.data(), in.data(), values.size(), w, flags), 0);
  return out;
}

// Fixture with one trie, the storages a search writes to, and a plain copy of every point by item
// number. A test adds points with AddPoint, searches through Range or Nearest, and compares the
// items with what it reads from the copy.
class PointsTest : public CoreTest {
 protected:
  void SetUp() override
  {
    CoreTest::SetUp();
    trie = EPatrieInit(0);
    // The result storages start with no entries and no room, so the first result already forces a
    // growth. The work storage starts with one entry because the range search refuses one that has
    // none.
    items = static_cast<uint32_t *>(EStoreInit(4, 0, 0));
    distances = static_cast<long double *>(EStoreInit(E_KNN_DISTANCE_SIZE, 0, 0));
    work = static_cast<uint32_t *>(EStoreInit(4, 1, 1));
    ASSERT_TRUE(trie && items && distances && work);
  }
  void TearDown() override
  {
    EPatrieFree(trie);
    EStoreFree(items);
    EStoreFree(distances);
    EStoreFree(work);
    CoreTest::TearDown();
  }
  // Adds a point; returns its item.  Equal points share one item.
  size_t AddPoint(const std::vector<uint64_t> &values, size_t w)
  {
    // The point is stored under its unsigned interleaved key, so later limits and queries must be
    // interleaved the same way. The brute-force loops treat each index of points as a stored item,
    // which holds because these tests remove no keys and the item numbers leave no gaps.
    Bytes key = Interleave(values, w);
    ptrdiff_t item = EPatrieAdd(&trie, reinterpret_cast<const char *>(key.data()), key.size());
    EXPECT_GE(item, 0);
    if (static_cast<size_t>(item) >= points.size())
      points.resize(item + 1);
    points[item] = values;
    return static_cast<size_t>(item);
  }
  size_t Amount(const void *storage) const { return EStoreHead(storage)->amount; }
  std::vector<uint32_t> Items() const { return {items, items + Amount(items)}; }
  void Clear()
  {
    // Searches append to what the storages hold, so a test must empty them between two searches
    // whose results it reads separately. Only the amounts are reset; the blocks and their room
    // stay.
    EStoreHead(items)->amount = 0;
    EStoreHead(distances)->amount = 0;
  }
  int Range(const Bytes *lower, const Bytes *upper, size_t d, size_t w)
  {
    // A null limit leaves that side of the box open. The work and item storages go in by address
    // because growing can move their blocks, and the fixture's pointers must follow.
    return EPatriePtrRange(&work, trie, &items, lower ? lower->data() : nullptr,
                           upper ? upper->data() : nullptr, d, w);
  }
  int Nearest(bool euclid, size_t k, const Bytes &query, size_t d, size_t w, bool withDistances = true)
  {
    // The searches take the address of the distance pointer, or null when no distances are wanted.
    // In that case the distance storage must stay as it was.
    void *dist = withDistances ? static_cast<void *>(&distances) : nullptr;
    return euclid ? EPatriekNNEuclid(trie, k, &items, dist, query.data(), d, w)
                  : EPatriekNNManhattan(trie, k, &items, dist, query.data(), d, w);
  }

  EPatrie *trie = nullptr;
  uint32_t *items = nullptr;
  long double *distances = nullptr;
  uint32_t *work = nullptr;
  std::vector<std::vector<uint64_t>> points;  // by item
};

// ---- interleaving ----

TEST_F(PointsTest, InterleavingFollowsTheMortonRule)
{
  // In the top four bits coordinate 0 has zeros and coordinate 1 ones, so the first key byte
  // alternates 0, 1, 0, 1 and is 0x55. In the low four bits the roles change, which gives 0xAA.
  EXPECT_EQ(Interleave({0x0F, 0xF0}, 1), (Bytes{0x55, 0xAA}));
  // Split with d = 2 and w = 2: key bit 0 is bit 15 of coordinate 0. The 0x02 in the last byte is
  // key bit 30, which is even and so also belongs to coordinate 0, as bit 15 - 15 = 0. Together
  // they make 0x8001, and coordinate 1 stays 0.
  Bytes key{0x80, 0x00, 0x00, 0x02}, out(4, 0xEE);
  ASSERT_EQ(EInterleaveBits(out.data(), key.data(), 2, 2, E_INTERLEAVE_SPLIT), 0);
  EXPECT_EQ(out, Coordinates({0x8001, 0}, 2));

  std::mt19937_64 rng(7);
  for (size_t d = 1; d <= 9; ++d)
    for (size_t w = 1; w <= 5; ++w)
      for (int round = 0; round < 20; ++round) {
        // The values are cut to w bytes, for example by the mask 0xFFFFFF for w = 3. The special
        // case for w = 8 avoids a shift by 64, which is undefined; the widths here end at 5.
        std::vector<uint64_t> values(d);
        for (auto &v : values)
          v = rng() & ((w == 8 ? 0 : uint64_t{1} << (8 * w)) - 1);
        Bytes made = Interleave(values, w);
        ASSERT_EQ(made, MortonKey(values, w)) << "d " << d << " w " << w;
        Bytes back(d * w, 0xEE);
        ASSERT_EQ(EInterleaveBits(back.data(), made.data(), d, w, E_INTERLEAVE_SPLIT), 0);
        ASSERT_EQ(back, Coordinates(values, w));
        // Signed coordinates go through the inverted top bits and come back.
        Bytes signedKey = Interleave(values, w, E_INTERLEAVE_SIGNED);
        // The split needs the signed flag as well. Without it the top bit of each coordinate would
        // come back inverted.
        ASSERT_EQ(EInterleaveBits(back.data(), signedKey.data(), d, w,
                                  E_INTERLEAVE_SPLIT | E_INTERLEAVE_SIGNED),
                  0);
        ASSERT_EQ(back, Coordinates(values, w));
      }
}

TEST_F(PointsTest, SignedKeysSortInTwosComplementOrder)
{
  // One dimension of 2 bytes: -1 (0xFFFF) below 0, -32768 below -1, 32767 top.
  Bytes minus1 = Interleave({0xFFFF}, 2, E_INTERLEAVE_SIGNED);
  Bytes zero = Interleave({0}, 2, E_INTERLEAVE_SIGNED);
  Bytes lowest = Interleave({0x8000}, 2, E_INTERLEAVE_SIGNED);
  Bytes highest = Interleave({0x7FFF}, 2, E_INTERLEAVE_SIGNED);
  // Comparing the vectors compares the keys byte by byte as unsigned values. With the top bit
  // inverted the four keys are 00 00 for -32768, 7F FF for -1, 80 00 for 0 and FF FF for 32767.
  EXPECT_LT(lowest, minus1);
  EXPECT_LT(minus1, zero);
  EXPECT_LT(zero, highest);
  // With two dimensions the first key bit is the inverted sign of coordinate 0: 0 for -1 and 1 for
  // 0. It decides the order before the 5 in coordinate 1 can matter.
  EXPECT_LT(Interleave({0xFFFF, 5}, 2, E_INTERLEAVE_SIGNED), Interleave({0, 0}, 2, E_INTERLEAVE_SIGNED));
}

TEST_F(PointsTest, InterleavingRefusesMissingBuffers)
{
  unsigned char buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(EInterleaveBits(nullptr, buffer, 2, 2, 0), E_ARG);
  EXPECT_EQ(EInterleaveBits(buffer, nullptr, 2, 2, 0), E_ARG);
  // With no dimensions or no width there is nothing to convert, so the call succeeds, in the next
  // line even with null buffers.
  EXPECT_EQ(EInterleaveBits(buffer, buffer, 0, 4, 0), 0);
  EXPECT_EQ(EInterleaveBits(nullptr, nullptr, 3, 0, 0), 0);
  EXPECT_EQ(EInterleaveBits(buffer, buffer, E_NPOS, 2, 0), E_ARG);
  EXPECT_EQ(buffer[0], 1);
}

// ---- distances, EMaxDiff, the record comparison ----

TEST_F(PointsTest, DistancesSumInExtendedPrecision)
{
  // The expected values start with a long double factor, so the products are not computed in
  // integers. In the 4-byte case the sum of squares is close to 2 to the power of 65, more than a
  // 64-bit integer can hold.
  struct Case {
    std::vector<uint64_t> a, b;
    size_t w;
    long double manhattan, squares;
  } cases[] = {
      {{3}, {7}, 1, 4, 16},
      {{0, 0}, {3, 4}, 1, 7, 25},
      {{0xFFFF, 0}, {0, 0xFFFF}, 2, 2.0L * 0xFFFF, 2.0L * 0xFFFF * 0xFFFF},
      {{0xFFFFFFFF, 0, 5}, {0, 0xFFFFFFFF, 5}, 4, 2.0L * 0xFFFFFFFF,
       2.0L * 0xFFFFFFFFL * (long double)0xFFFFFFFF},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 3, 0, 0},
  };
  for (const Case &c : cases) {
    Bytes a = Coordinates(c.a, c.w), b = Coordinates(c.b, c.w);
    EXPECT_EQ(EDistanceManhattan(a.data(), b.data(), c.a.size(), c.w), c.manhattan);
    EXPECT_EQ(EDistanceEuclid(a.data(), b.data(), c.a.size(), c.w), sqrtl(c.squares));
    // Swapping the points must not change the result, although the coordinates are unsigned and a
    // difference taken the wrong way round would wrap.
    EXPECT_EQ(EDistanceEuclid(b.data(), a.data(), c.a.size(), c.w), sqrtl(c.squares));
  }
}

TEST_F(PointsTest, DistancesRefuseDimensionsAndWidthsOutsideTheirRange)
{
  MessagesOn();
  Bytes a(40 * 5), b(40 * 5);
  struct Case {
    size_t d, w;
    const char *message;
  } cases[] = {{0, 2, "Dimension 0 lower than supported 1."},
               {33, 1, "Dimension 33 higher than supported 32."},
               {2, 0, "Coordinate width 0 outside supported 1 to 4."},
               {2, 5, "Coordinate width 5 outside supported 1 to 4."}};
  for (const Case &c : cases) {
    // Refusals are told apart from results by the sign, since a distance cannot be negative.
    EXPECT_EQ(EDistanceManhattan(a.data(), b.data(), c.d, c.w), -3.0L);
    EXPECT_EQ(LastMessage(), c.message);
    // The error is cleared so that the code checked below must come from the Euclidean call and
    // not from the Manhattan one.
    ESetError(0, nullptr);
    EXPECT_EQ(EDistanceEuclid(a.data(), b.data(), c.d, c.w), -3.0L);
    EXPECT_EQ(LastCode(), E_ARG);
  }
  EXPECT_EQ(EDistanceEuclid(nullptr, b.data(), 2, 2), -3.0L);
}

TEST_F(PointsTest, MaxDiffReadsTheItemsBothStoragesHoldAtTheirOwnSizes)
{
  // Builds a storage of items of the given size. At most 4 bytes of each value are copied, lowest
  // first on a little-endian machine, so a 1-byte item keeps the value's low byte; for 8-byte
  // items the upper half stays zero from the memset.
  auto make = [](size_t size, std::vector<uint32_t> values) {
    void *s = EStoreInit(size, values.size(), values.size());
    std::memset(s, 0, values.size() * size);
    for (size_t i = 0; i < values.size(); ++i)
      std::memcpy(static_cast<char *>(s) + i * size, &values[i], std::min<size_t>(size, 4));
    return s;
  };
  // The first case has the differences 2, 15 and 0, so 15 is expected. In the second, 200 against
  // 256 gives 56 and 3 against 0x0203 gives 0x0200. The fifth needs an unsigned result, as its
  // difference fills all 32 bits.
  struct Case {
    size_t sizeA;
    std::vector<uint32_t> a;
    size_t sizeB;
    std::vector<uint32_t> b;
    uint32_t most;
  } cases[] = {
      {4, {10, 20, 30}, 4, {12, 5, 30}, 15},
      {1, {200, 3}, 2, {0x0100, 0x0203}, 0x0200},  // stepped by each own size
      {2, {1, 2, 3, 4}, 2, {1, 2}, 0},              // only the items both hold
      {4, {1, 2}, 4, {1, 2, 0xFFFFFFFF}, 0},
      {4, {0xFFFFFFFF}, 1, {0}, 0xFFFFFFFF},
      {4, {}, 4, {7}, 0},
  };
  for (const Case &c : cases) {
    void *a = make(c.sizeA, c.a), *b = make(c.sizeB, c.b);
    EXPECT_EQ(EMaxDiff(a, b), c.most);
    EStoreFree(a);
    EStoreFree(b);
  }
  // A refusal returns 0, the same as for equal storages, so only the error code tells the two
  // apart.
  void *a = make(4, {1, 2}), *wide = make(8, {0, 0});
  EXPECT_EQ(EMaxDiff(a, nullptr), 0u);
  EXPECT_EQ(EMaxDiff(a, wide), 0u);
  EXPECT_EQ(LastCode(), E_INVALID);
  EStoreFree(wide);
  void *file = EFile("/nonexistent/kivora-maxdiff", 4);
  ASSERT_NE(file, nullptr);
  // Clears the E_INVALID left by the 8-byte storage, so that the check after the next call proves
  // that the EFile storage itself was refused.
  ESetError(0, nullptr);
  EXPECT_EQ(EMaxDiff(file, a), 0u);
  EXPECT_EQ(LastCode(), E_INVALID);
  EStoreFree(file);
  EStoreFree(a);
}

TEST_F(PointsTest, RecordsOrderByBoundThenByMoreBits)
{
  auto record = [](long double bound, int32_t bit) {
    EkNNCandidate r{};
    r.bound = bound;
    r.bit = bit;
    return r;
  };
  // A result of 1 means that the first record comes later: its bound is larger, or the bounds tie
  // and it has fewer bits. A NaN bound is neither larger nor smaller than another, so it counts as
  // a tie and the bits decide: 2 against 3 gives 1, 3 against 2 gives -1.
  struct Case {
    EkNNCandidate a, b;
    int result;
  } cases[] = {{record(2, 5), record(1, 9), 1},
               {record(1, 9), record(2, 5), -1},
               {record(3, 4), record(3, 7), 1},
               {record(3, 7), record(3, 4), -1},
               {record(3, 7), record(3, 7), 0},
               {record(NAN, 2), record(1, 3), 1},
               {record(NAN, 3), record(1, 2), -1}};
  for (const Case &c : cases) {
    EXPECT_EQ(ECmpkNNManhattan(&c.a, &c.b), c.result);
    EXPECT_EQ(ECmpkNNEuclid(&c.a, &c.b), c.result);
  }
  // Unaligned records are read through copies.
  unsigned char buffer[2 * sizeof(EkNNCandidate) + 1];
  // Both bounds are 1, so the result depends on the bit fields 0 and 1, which sit at shifted
  // addresses in the buffer. The first record has fewer bits and must give 1.
  EkNNCandidate a = record(1, 0), b = record(1, 1);
  std::memcpy(buffer + 1, &a, sizeof a);
  std::memcpy(buffer + 1 + sizeof a, &b, sizeof b);
  EXPECT_EQ(ECmpkNNEuclid(buffer + 1, buffer + 1 + sizeof a), 1);
}

// ---- range search ----

TEST_F(PointsTest, RangeWithBothLimitsOnAStoredPointReportsItOnce)
{
  // Both limits belong to the box, so a box with equal limits still holds one point. Two of the
  // other points miss it by 1 in a single coordinate.
  size_t item = AddPoint({10, 20}, 1);
  AddPoint({10, 21}, 1);
  AddPoint({11, 20}, 1);
  AddPoint({0, 0}, 1);
  Bytes limit = Interleave({10, 20}, 1);
  ASSERT_EQ(Range(&limit, &limit, 2, 1), 0);
  EXPECT_EQ(Items(), std::vector<uint32_t>{static_cast<uint32_t>(item)});
  EXPECT_EQ(Amount(work), 1u) << "the work storage keeps its first entry only";
}

TEST_F(PointsTest, RangeChecksTheBitsTheLimitsShare)
{
  // Limits 0x20 and 0x2F share their top nibble; 0x35 and 0x37 differ there
  // although no branching node tests those bits.
  AddPoint({0x35}, 1);
  AddPoint({0x37}, 1);
  Bytes lower{0x20}, upper{0x2F};
  ASSERT_EQ(Range(&lower, &upper, 1, 1), 0);
  EXPECT_TRUE(Items().empty());
  // 0x2A starts with the nibble 2 that the limits share, so it lies inside while the two older
  // keys stay out. The item storage needs no reset because the first search added nothing.
  size_t inside = AddPoint({0x2A}, 1);
  ASSERT_EQ(Range(&lower, &upper, 1, 1), 0);
  EXPECT_EQ(Items(), std::vector<uint32_t>{static_cast<uint32_t>(inside)});
}

TEST_F(PointsTest, RangeWithOneLimitAndOnAnEmptyTrie)
{
  Bytes limit = Interleave({5, 5}, 1);
  ASSERT_EQ(Range(&limit, nullptr, 2, 1), 0);
  ASSERT_EQ(Range(nullptr, &limit, 2, 1), 0);
  EXPECT_TRUE(Items().empty());
  // Against the lower limit (5, 5) each coordinate must reach 5: (4, 9) fails in the first and (5,
  // 4) in the second, which leaves (6, 6). As an upper limit the same point admits only (5, 4).
  size_t a = AddPoint({4, 9}, 1), b = AddPoint({6, 6}, 1), c = AddPoint({5, 4}, 1);
  ASSERT_EQ(Range(&limit, nullptr, 2, 1), 0);
  EXPECT_EQ(Items(), std::vector<uint32_t>{static_cast<uint32_t>(b)});
  Clear();
  ASSERT_EQ(Range(nullptr, &limit, 2, 1), 0);
  EXPECT_EQ(Items(), std::vector<uint32_t>{static_cast<uint32_t>(c)});
  Clear();
  Bytes upper = Interleave({5, 9}, 1);
  ASSERT_EQ(Range(nullptr, &upper, 2, 1), 0);
  std::vector<uint32_t> both = Items();
  // Results come in key order, not in item order, so they are sorted before the comparison.
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<uint32_t>{static_cast<uint32_t>(std::min(a, c)),
                                         static_cast<uint32_t>(std::max(a, c))}));
}

TEST_F(PointsTest, RangeRefusesWithoutChangingTheStorages)
{
  MessagesOn();
  AddPoint({1}, 1);
  Bytes limit{1};
  EStoreHead(work)->amount = 1;
  struct Case {
    const Bytes *lower, *upper;
    size_t d, w;
    const char *message;
  } cases[] = {{nullptr, nullptr, 1, 1, "No limits specified."},
               {&limit, nullptr, 33, 1, "Dimension 33 higher than supported 32."},
               {&limit, nullptr, 0, 1, "Dimension 0 lower than supported 1."},
               {&limit, nullptr, 1, 0, "Coordinate width 0 outside supported 1 to 268435455."}};
  for (const Case &c : cases) {
    EXPECT_EQ(Range(c.lower, c.upper, c.d, c.w), E_ARG);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(Amount(items), 0u);
    EXPECT_EQ(Amount(work), 1u);
  }
  EXPECT_EQ(EPatriePtrRange(&work, nullptr, &items, limit.data(), nullptr, 1, 1), E_ARG);
  // The same storage cannot serve as work stack and as result list.
  EXPECT_EQ(EPatriePtrRange(&work, trie, &work, limit.data(), nullptr, 1, 1), E_INVALID);
  // The first has room but no entry and is refused as work storage; the second has 8-byte items
  // and is refused as item storage.
  void *empty = EStoreInit(4, 0, 4), *wide = EStoreInit(8, 1, 4);
  EXPECT_EQ(EPatriePtrRange(&empty, trie, &items, limit.data(), nullptr, 1, 1), E_INVALID);
  EXPECT_EQ(EPatriePtrRange(&work, trie, &wide, limit.data(), nullptr, 1, 1), E_INVALID);
  EStoreFree(empty);
  EStoreFree(wide);
  EXPECT_EQ(Amount(items), 0u);
}

// Random points for a differential run: uniform, or packed into a small part
// of the space so that boxes catch many of them.
std::vector<uint64_t> RandomPoint(std::mt19937_64 &rng, size_t d, size_t w, bool packed)
{
  // The packed values are 24 neighbours starting at max / 2, for w = 1 the values 127 to 150. They
  // straddle the middle of the range, where 127 and 128 differ in all eight bits, so close points
  // can have very different keys. The shift is valid for w below 8 only.
  uint64_t max = (uint64_t{1} << (8 * w)) - 1;
  std::vector<uint64_t> values(d);
  for (auto &v : values)
    v = packed ? (max / 2 + rng() % 24) & max : rng() & max;
  return values;
}

TEST_F(PointsTest, RangeMatchesBruteForce)
{
  std::mt19937_64 rng(11);
  for (size_t d : kDimensions)
    for (size_t w = 1; w <= 4; ++w) {
      // Each pair of d and w gets a new trie, since its keys have their own length of d * w bytes.
      // The point list must be emptied with it because the new trie numbers its items afresh.
      EPatrieFree(trie);
      trie = EPatrieInit(0);
      points.clear();
      for (int n = 0; n < 250; ++n)
        AddPoint(RandomPoint(rng, d, w, n % 2 == 0), w);
      uint64_t max = (uint64_t{1} << (8 * w)) - 1;
      for (int q = 0; q < 30; ++q) {
        // A box around a stored point or anywhere, sometimes empty (lower above
        // upper in a coordinate), sometimes open on one side.
        std::vector<uint64_t> lo(d), hi(d);
        // The reference stays valid because no point is added while the queries run. Duplicate
        // points share an item, so the list can be shorter than the 250 insertions.
        const auto &centre = points[rng() % points.size()];
        for (size_t i = 0; i < d; ++i) {
          uint64_t half = q % 3 == 0 ? rng() % (max / 2 + 1) : rng() % 40;
          uint64_t c = q % 5 == 4 ? rng() & max : centre[i];
          // The box is clamped to the coordinate range instead of wrapping. For w = 1, a centre of
          // 250 and a half width of 10 give 240 to 255.
          lo[i] = c > half ? c - half : 0;
          hi[i] = max - c > half ? c + half : max;
          if (q % 7 == 6 && i == d - 1)
            std::swap(lo[i], hi[i]);
        }
        // Every fourth query has only one limit: for q % 8 == 7 the lower one is missing, for q %
        // 8 == 3 the upper one. The brute force below must repeat the same choice.
        bool open = q % 4 == 3;
        Bytes lower = Interleave(lo, w), upper = Interleave(hi, w);
        Clear();
        ASSERT_EQ(Range(q % 8 == 7 && open ? nullptr : &lower, open && q % 8 != 7 ? nullptr : &upper,
                        d, w),
                  0);
        std::set<uint32_t> want;
        for (size_t item = 0; item < points.size(); ++item) {
          bool inside = true;
          for (size_t i = 0; i < d; ++i) {
            bool lowOk = (open && q % 8 == 7) || points[item][i] >= lo[i];
            bool highOk = (open && q % 8 != 7) || points[item][i] <= hi[i];
            inside = inside && lowOk && highOk;
          }
          if (inside)
            want.insert(static_cast<uint32_t>(item));
        }
        std::vector<uint32_t> got = Items();
        ASSERT_EQ(std::set<uint32_t>(got.begin(), got.end()), want) << "d " << d << " w " << w;
        // The set comparison above would hide duplicates, so the plain count is compared too.
        ASSERT_EQ(got.size(), want.size()) << "an item reported twice";
        for (size_t m = 1; m < got.size(); ++m)  // descending key order
          ASSERT_GT(Interleave(points[got[m - 1]], w), Interleave(points[got[m]], w));
        // The search must leave the work storage with its one entry, since the next query uses it
        // again.
        ASSERT_EQ(Amount(work), 1u);
      }
    }
}

TEST_F(PointsTest, RangeAppendsToWhatTheItemStorageHolds)
{
  AddPoint({1}, 1);
  EStoreHead(items)->amount = 0;
  // The new entry may move the block, so it is written only after the call has updated the
  // pointer. Item 0 is the first key added to the trie, hence 77 followed by 0 in the result.
  ASSERT_NE(EStoreNew(&items), E_NPOS);
  items[0] = 77;
  Bytes limit{1};
  ASSERT_EQ(Range(&limit, &limit, 1, 1), 0);
  EXPECT_EQ(Items(), (std::vector<uint32_t>{77, 0}));
}

TEST_F(PointsTest, RangeOutOfMemoryChangesNothing)
{
  std::mt19937_64 rng(3);
  for (int n = 0; n < 300; ++n)
    AddPoint(RandomPoint(rng, 2, 2, false), 2);
  // The first coordinate is unrestricted and the second reaches up to 0x9000, about 56 percent of
  // its range. Roughly 170 of the 300 points fall inside, enough to make both storages grow.
  Bytes lower = Interleave({0, 0}, 2), upper = Interleave({0xFFFF, 0x9000}, 2);
  ASSERT_EQ(Range(&lower, &upper, 2, 2), 0);
  std::vector<uint32_t> want = Items();
  ASSERT_GT(want.size(), 100u);
  int failures = 0;
  // Each round lets allocation number n fail, starting from fresh small storages so that the same
  // growths are needed again. The loop ends with the first n that a whole search does not reach,
  // and that run must give the full result.
  for (size_t n = 1;; ++n) {
    EStoreFree(items);
    EStoreFree(work);
    items = static_cast<uint32_t *>(EStoreInit(4, 0, 0));
    work = static_cast<uint32_t *>(EStoreInit(4, 1, 1));
    ECoreFailAllocation(n);
    int code = Range(&lower, &upper, 2, 2);
    ECoreFailAllocation(0);
    if (code == 0) {
      EXPECT_EQ(Items(), want);
      break;
    }
    ASSERT_EQ(code, E_NOMEM);
    EXPECT_EQ(Amount(items), 0u);
    EXPECT_EQ(Amount(work), 1u);
    ++failures;
  }
  EXPECT_GE(failures, 2) << "both the work stack and the items had to grow";
}

// ---- nearest neighbours ----

// Exact squared or plain distances for the brute force.
unsigned __int128 ExactDistance(const std::vector<uint64_t> &a, const std::vector<uint64_t> &b,
                                bool euclid)
{
  // For 4-byte coordinates one square can take nearly 64 bits and 32 of them are added, so the sum
  // needs up to 69 bits. Euclidean distances stay squared, which keeps the order and avoids
  // rounding.
  unsigned __int128 sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t diff = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    sum += euclid ? static_cast<unsigned __int128>(diff) * diff : diff;
  }
  return sum;
}

TEST_F(PointsTest, NearestNeighboursMatchBruteForce)
{
  std::mt19937_64 rng(5);
  for (bool euclid : {false, true})
    for (size_t d : kDimensions)
      for (size_t w = 1; w <= 4; ++w) {
        EPatrieFree(trie);
        trie = EPatrieInit(0);
        points.clear();
        for (int n = 0; n < 200; ++n)
          AddPoint(RandomPoint(rng, d, w, n % 3 == 0), w);
        for (int q = 0; q < 12; ++q) {
          // Even queries start from a stored point, so their nearest distance is 0. Odd ones take
          // a random point, packed and uniform in turn.
          std::vector<uint64_t> centre =
              q % 2 == 0 ? points[rng() % points.size()] : RandomPoint(rng, d, w, q % 4 == 1);
          // Up to 32 neighbours wait outside the heap: pass that too.
          size_t k = q == 11 ? points.size() + 5 : q == 10 ? 33 : q == 9 ? 30 + rng() % 40 : 1 + rng() % 12;
          Clear();
          ASSERT_EQ(Nearest(euclid, k, Interleave(centre, w), d, w), 0);
          // The check goes by the distance at each rank, not by item number, because points at
          // equal distance may be reported in any order.
          std::vector<unsigned __int128> all;
          for (const auto &p : points)
            all.push_back(ExactDistance(centre, p, euclid));
          std::sort(all.begin(), all.end());
          std::vector<uint32_t> got = Items();
          ASSERT_EQ(got.size(), std::min(k, points.size())) << "d " << d << " w " << w;
          ASSERT_EQ(Amount(distances), got.size());
          ASSERT_EQ(std::set<uint32_t>(got.begin(), got.end()).size(), got.size());
          for (size_t r = 0; r < got.size(); ++r) {
            const auto &p = points[got[r]];
            ASSERT_TRUE(ExactDistance(centre, p, euclid) == all[r])
                << "result " << r << " is not the " << r << "-th nearest, d " << d << " w " << w
                << (euclid ? " Euclid" : " Manhattan");
            Bytes a = Coordinates(centre, w), b = Coordinates(p, w);
            long double want = euclid ? EDistanceEuclid(a.data(), b.data(), d, w)
                                      : EDistanceManhattan(a.data(), b.data(), d, w);
            // Exact equality is intended: the search must report the very value that the distance
            // functions compute from the plain coordinates.
            ASSERT_EQ(distances[r], want);
          }
        }
      }
}

TEST_F(PointsTest, NearestNeighboursDocumentedCases)
{
  size_t centre = AddPoint({100, 100}, 1);
  AddPoint({101, 100}, 1);
  AddPoint({90, 90}, 1);
  AddPoint({0, 255}, 1);
  Bytes query = Interleave({100, 100}, 1);
  for (bool euclid : {false, true}) {
    // k = 0 yields nothing.
    Clear();
    // Nothing is appended for k = 0, so the following search can start without another reset.
    ASSERT_EQ(Nearest(euclid, 0, query, 2, 1), 0);
    EXPECT_TRUE(Items().empty());
    // k beyond the items: every item once, nearest first, the stored query
    // itself first with distance 0.
    ASSERT_EQ(Nearest(euclid, 10, query, 2, 1), 0);
    std::vector<uint32_t> got = Items();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], centre);
    EXPECT_EQ(distances[0], 0.0L);
    EXPECT_EQ(distances[1], 1.0L);
    // From (100, 100) to (90, 90) the differences are 10 and 10: 20 in the plain sum, the root of
    // 200 in the Euclidean one. The last point differs by 100 and 155.
    EXPECT_EQ(distances[2], euclid ? sqrtl(200) : 20.0L);
    EXPECT_EQ(distances[3], euclid ? sqrtl(100.0L * 100 + 155.0L * 155) : 255.0L);
    // Without a distance storage, only items.
    Clear();
    ASSERT_EQ(Nearest(euclid, 2, query, 2, 1, false), 0);
    EXPECT_EQ(Items().size(), 2u);
    EXPECT_EQ(Amount(distances), 0u);
  }
}

TEST_F(PointsTest, NearestNeighboursOnAnEmptyTrieAndRefusals)
{
  Bytes query(8 * 5);
  ASSERT_EQ(Nearest(false, 3, query, 2, 2), 0);
  ASSERT_EQ(Nearest(true, 3, query, 2, 2), 0);
  EXPECT_TRUE(Items().empty());
  AddPoint({1, 2}, 2);
  struct Case {
    size_t d, w;
    const char *message;
  } cases[] = {{33, 1, "Dimension 33 higher than supported 32."},
               {0, 1, "Dimension 0 lower than supported 1."},
               {2, 0, "Coordinate width 0 outside supported 1 to 4."},
               {2, 5, "Coordinate width 5 outside supported 1 to 4."}};
  // The first pass checks that a refusal allocates nothing. The second switches messages on and
  // checks the text instead of the allocation count.
  for (bool messages : {false, true}) {
    if (messages)
      MessagesOn();
    for (bool euclid : {false, true})
      for (const Case &c : cases) {
        size_t allocations = ECoreAllocationCount();
        EXPECT_EQ(Nearest(euclid, 3, query, c.d, c.w), E_ARG);
        if (!messages)
          EXPECT_EQ(ECoreAllocationCount(), allocations) << "refused before anything is allocated";
        else
          EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(Amount(items), 0u);
      }
  }
  EXPECT_EQ(EPatriekNNEuclid(nullptr, 1, &items, nullptr, query.data(), 2, 2), E_ARG);
  EXPECT_EQ(EPatriekNNEuclid(trie, 1, &items, nullptr, nullptr, 2, 2), E_ARG);
  EXPECT_EQ(EPatriekNNManhattan(trie, 1, &items, &items, query.data(), 2, 2), E_INVALID);
  // An item size of 12 fits neither result storage, so the same block is tried as the distance
  // storage and then as the item storage.
  void *small = EStoreInit(12, 0, 0);
  EXPECT_EQ(EPatriekNNManhattan(trie, 1, &items, &small, query.data(), 2, 2), E_INVALID);
  EXPECT_EQ(EPatriekNNManhattan(trie, 1, &small, nullptr, query.data(), 2, 2), E_INVALID);
  EStoreFree(small);
  EXPECT_EQ(Amount(items), 0u);
}

TEST_F(PointsTest, NearestNeighboursOutOfMemoryChangesNothing)
{
  std::mt19937_64 rng(9);
  for (int n = 0; n < 400; ++n)
    AddPoint(RandomPoint(rng, 3, 2, false), 2);
  Bytes query = Interleave(points[17], 2);
  for (bool euclid : {false, true}) {
    ASSERT_EQ(Nearest(euclid, 60, query, 3, 2), 0);
    std::vector<uint32_t> want = Items();
    int failures = 0;
    for (size_t n = 1;; ++n) {
      EStoreFree(items);
      EStoreFree(distances);
      // Both storages start with one entry, so a failed search must return to an amount of 1, not
      // merely to empty. On success the 60 neighbours follow it, which makes 61.
      items = static_cast<uint32_t *>(EStoreInit(4, 1, 1));
      distances = static_cast<long double *>(EStoreInit(E_KNN_DISTANCE_SIZE, 1, 1));
      items[0] = 5;
      ECoreFailAllocation(n);
      int code = Nearest(euclid, 60, query, 3, 2);
      ECoreFailAllocation(0);
      if (code == 0) {
        std::vector<uint32_t> got = Items();
        EXPECT_EQ(std::vector<uint32_t>(got.begin() + 1, got.end()), want);
        EXPECT_EQ(Amount(distances), 61u);
        break;
      }
      ASSERT_EQ(code, E_NOMEM);
      EXPECT_EQ(Amount(items), 1u);
      EXPECT_EQ(Amount(distances), 1u);
      ++failures;
    }
    EXPECT_GE(failures, 4) << "heap, heap growth, items and distances";
    // The expected list of the next metric is read from the whole item storage, so the entries of
    // this one have to go first.
    Clear();
  }
}

// ---- the self-test ----

TEST_F(PointsTest, SelfTestPassesOnSmallSizes)
{
  // A run over no points succeeds although k is 3, and k may equal the number of points, as in the
  // last case. With 9 dimensions the nearest-neighbour phases are expected to be absent.
  struct Case {
    size_t count, queries, k, d, w;
    int manhattan;
    bool nearest;
  } cases[] = {{400, 15, 5, 2, 2, 1, true},  {400, 15, 8, 3, 1, 0, true},
               {300, 10, 3, 1, 4, 1, true},  {200, 8, 4, 8, 4, 0, true},
               {150, 5, 3, 9, 1, 1, false},  {0, 5, 3, 2, 2, 1, true},
               {20, 4, 20, 2, 2, 0, true}};
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    ptrdiff_t result = ETestPatrieRange(c.count, c.queries, c.k, c.d, c.w, c.manhattan);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, static_cast<ptrdiff_t>(c.count)) << printed;
    std::vector<std::string> phases{"create ("};
    if (c.nearest) {
      phases.push_back("kNN=" + std::to_string(c.k) + " (");
      phases.push_back("check ");
    }
    phases.push_back("range ");
    size_t at = 0;
    for (const std::string &phase : phases) {
      // Each search starts where the previous phase was found, so the phases must appear in this
      // order and not just somewhere in the output.
      at = printed.find(phase, at);
      EXPECT_NE(at, std::string::npos) << phase << " in " << printed;
    }
    EXPECT_EQ(c.nearest, printed.find("kNN=") != std::string::npos);
  }
  EXPECT_EQ(LastCode(), 0);
}

TEST_F(PointsTest, SelfTestReportsFailures)
{
  MessagesOn();
  testing::internal::CaptureStdout();
  // More neighbours asked than points stored.
  EXPECT_EQ(ETestPatrieRange(5, 2, 9, 2, 2, 1), E_INVALID);
  EXPECT_EQ(LastMessage(), "5 items instead of 9 found.");
  EXPECT_EQ(ETestPatrieRange(10, 2, 2, 0, 2, 1), E_ARG);
  EXPECT_EQ(ETestPatrieRange(10, 2, 2, 2, 5, 1), E_ARG);
  EXPECT_EQ(ETestPatrieRange(10, 2, 2, 33, 1, 1), E_ARG);
  // Every allocation failing in turn: -4, until the run needs no more.
  for (size_t n = 1;; ++n) {
    // The whole self-test is repeated with a later allocation failing each time. A result of 100,
    // the number of points, means that the run finished before reaching allocation n.
    ECoreFailAllocation(n);
    ptrdiff_t result = ETestPatrieRange(100, 5, 3, 2, 2, 0);
    ECoreFailAllocation(0);
    if (result == 100)
      break;
    ASSERT_EQ(result, E_NOMEM) << "allocation " << n;
  }
  // Ends the capture begun at the top, since a second capture cannot start while one is active.
  // The text itself is not needed.
  testing::internal::GetCapturedStdout();
}

TEST_F(PointsTest, SelfTestIsTheSameAtEveryRun)
{
  auto run = [] {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ETestPatrieRange(300, 10, 4, 2, 2, 1), 300);
    // Keep the phases and counts, drop the times.
    return std::regex_replace(testing::internal::GetCapturedStdout(), std::regex("\\([^)]*\\) "), "");
  };
  std::string first = run();
  // Makes sure that the text left after the replacement still holds the check phase, so that the
  // comparison below is not between two empty strings.
  EXPECT_NE(first.find("check "), std::string::npos) << first;
  EXPECT_EQ(run(), first);
}

}  // namespace
}  // namespace kivora::test
