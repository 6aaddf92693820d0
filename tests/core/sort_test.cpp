// Comparators, EBinFind and ESwap: edge-case tables and differential checks.
// The quicksort family has its own file (sort_family_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/error.h"
#include "core/sort.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;

class CompareTest : public CoreTest {};

// Items laid out at an odd offset, so that the comparators must read through
// memcpy rather than aligned loads (UBSan would flag the latter).
template <typename T, size_t N>
struct Unaligned {
  // One spare byte comes first, so the N values start at bytes + 1; two uint32_t take 9 bytes in
  // all.
  unsigned char bytes[1 + N * sizeof(T)];
  // Taking the array by reference keeps its length in the type, so sizeof values is the whole
  // array (8 bytes for two uint32_t) and not the size of a pointer.
  explicit Unaligned(const T (&values)[N]) { std::memcpy(bytes + 1, values, sizeof values); }
  const void *Get() const { return bytes + 1; }
};

// One comparison of two-word items. Both words are given on each side even for comparators that
// use just one of them, and expected is the result of compare(a, b).
struct WordCase {
  const char *name;
  ECmpFunc compare;
  uint32_t a[2], b[2];
  int expected;
};

TEST_F(CompareTest, WordComparatorsFollowTheirSignednessAndWord)
{
  // Where a comparator uses one word, several rows set the other so that reading it would change
  // the answer: Nat1 on {9, 1} and {0, 2} expects -1, while the first words alone would give 1.
  const WordCase cases[] = {
      {"Nat: all bits set is above 1", ECmpNat, {0xFFFFFFFFu, 0}, {1, 0}, 1},
      {"Nat: 1 below all bits set", ECmpNat, {1, 0}, {0xFFFFFFFFu, 0}, -1},
      {"Nat: ignores the second word", ECmpNat, {7, 1}, {7, 2}, 0},
      {"Whole: all bits set is -1, below 1", ECmpWhole, {0xFFFFFFFFu, 0}, {1, 0}, -1},
      {"Whole: INT_MIN below INT_MAX", ECmpWhole, {0x80000000u, 0}, {0x7FFFFFFFu, 0}, -1},
      {"Whole: equal", ECmpWhole, {5, 9}, {5, 1}, 0},
      {"NatPair: first word decides", ECmpNatPair, {2, 0}, {1, 0xFFFFFFFFu}, 1},
      {"NatPair: second word breaks the tie", ECmpNatPair, {1, 0xFFFFFFFFu}, {1, 2}, 1},
      {"NatPair: both equal", ECmpNatPair, {3, 4}, {3, 4}, 0},
      {"Nat1: only the second word", ECmpNat1, {9, 1}, {0, 2}, -1},
      {"Nat1: second word unsigned", ECmpNat1, {0, 0xFFFFFFFFu}, {0, 1}, 1},
      {"WholePair: first word signed", ECmpWholePair, {0xFFFFFFFFu, 5}, {0, 0}, -1},
      {"WholePair: second word signed", ECmpWholePair, {1, 0xFFFFFFFFu}, {1, 0}, -1},
      {"Whole1: only the second word, signed", ECmpWhole1, {0, 0xFFFFFFFEu}, {9, 0xFFFFFFFFu}, -1},
      {"Whole1: equal second words", ECmpWhole1, {1, 3}, {2, 3}, 0},
  };
  for (const WordCase &c : cases) {
    Unaligned<uint32_t, 2> a(c.a), b(c.b);
    EXPECT_EQ(c.compare(a.Get(), b.Get()), c.expected) << c.name;
    // Swapping the arguments must negate the result. As both checks test for equality, the
    // comparators are held to exactly -1, 0 and 1, not just to a sign.
    EXPECT_EQ(c.compare(b.Get(), a.Get()), -c.expected) << c.name << " (swapped)";
  }
}

TEST_F(CompareTest, ByteComparesUnsigned)
{
  // 0xFF tells the two readings apart: unsigned it is 255 and above 1, as a signed char it would
  // be -1 and below 1.
  const unsigned char high = 0xFF, low = 1, same = 1;
  EXPECT_EQ(ECmpByte(&high, &low), 1);
  EXPECT_EQ(ECmpByte(&low, &high), -1);
  EXPECT_EQ(ECmpByte(&low, &same), 0);
}

struct RealCase {
  const char *name;
  ECmpFunc compare;
  long double a[2], b[2];
  int expected;
};

TEST_F(CompareTest, RealComparatorsTreatNaNAsEqual)
{
  // NaN is neither below nor above any value, itself included, so the table expects a tie wherever
  // one takes part.
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inf = std::numeric_limits<long double>::infinity();
  // 1 + 2^-63 differs from 1 only in extended precision.
  const long double tiny = std::ldexp(1.0L, -63);
  // Since NaN ties with everything, these ties are not transitive: 1 and 2 both tie with NaN, yet
  // 1 is below 2. Values containing NaN therefore have no consistent sort order. In the pair
  // comparator a NaN in the first place leaves the decision to the second: {nan, 1} against {5, 3}
  // gives -1.
  const RealCase cases[] = {
      {"Real: NaN against 1", ECmpReal, {nan, 0}, {1, 0}, 0},
      {"Real: NaN against NaN", ECmpReal, {nan, 0}, {nan, 0}, 0},
      {"Real: -inf below +inf", ECmpReal, {-inf, 0}, {inf, 0}, -1},
      {"Real: extended precision kept", ECmpReal, {1 + tiny, 0}, {1, 0}, 1},
      {"Real: -0 equals +0", ECmpReal, {-0.0L, 0}, {0.0L, 0}, 0},
      {"Real: ignores the second value", ECmpReal, {2, 1}, {2, 3}, 0},
      {"RealPair: first decides", ECmpRealPair, {3, 0}, {2, 9}, 1},
      {"RealPair: second breaks the tie", ECmpRealPair, {2, 1}, {2, 3}, -1},
      {"RealPair: NaN first falls through to the second", ECmpRealPair, {nan, 1}, {5, 3}, -1},
      {"RealPair: NaN second is equal", ECmpRealPair, {2, nan}, {2, 3}, 0},
      {"Real1: only the second value", ECmpReal1, {9, 1}, {0, 2}, -1},
      {"Real1: NaN", ECmpReal1, {0, nan}, {0, 2}, 0},
  };
  for (const RealCase &c : cases) {
    Unaligned<long double, 2> a(c.a), b(c.b);
    EXPECT_EQ(c.compare(a.Get(), b.Get()), c.expected) << c.name;
    EXPECT_EQ(c.compare(b.Get(), a.Get()), -c.expected) << c.name << " (swapped)";
  }
}

TEST_F(CompareTest, ServesTheRuntimeQsort)
{
  // The two words with the top bit set sort last as unsigned numbers but first as signed ones,
  // where they are INT_MIN and -1, so the second sort has to move them to the front.
  std::vector<uint32_t> words = {5, 0xFFFFFFFFu, 0, 1, 0x80000000u, 1};
  qsort(words.data(), words.size(), sizeof(uint32_t), ECmpNat);
  EXPECT_EQ(words, (std::vector<uint32_t>{0, 1, 1, 5, 0x80000000u, 0xFFFFFFFFu}));
  qsort(words.data(), words.size(), sizeof(uint32_t), ECmpWhole);
  EXPECT_EQ(words, (std::vector<uint32_t>{0x80000000u, 0xFFFFFFFFu, 0, 1, 1, 5}));
}

// ---- EBinFind ----

class BinFindTest : public CoreTest {};

// Searches in unsigned order, so items must be sorted ascending by ECmpNat. The key's address is
// that of the parameter and is valid only during the call.
size_t Find(const std::vector<uint32_t> &items, uint32_t key, int mode)
{
  return EBinFind(items.data(), items.size(), sizeof(uint32_t), ECmpNat, &key, mode);
}

struct FindCase {
  uint32_t key;
  int mode;
  size_t expected;
};

TEST_F(BinFindTest, ModesOverOneThreeThreeFive)
{
  const std::vector<uint32_t> items = {1, 3, 3, 5};
  // Mode 1 finds the first item not below the key, 2 or more the first above it, -1 the last not
  // above it, -2 or less the last below it, and 0 an equal item; E_NPOS means there is none. For
  // key 3 in {1, 3, 3, 5} modes 1, 2, -1 and -2 give 1, 3, 2 and 0.
  const FindCase cases[] = {
      {3, 1, 1},      {3, 2, 3},      {3, -1, 2},     {3, -2, 0},     {6, 1, E_NPOS},
      {6, -1, 3},     {0, -1, E_NPOS}, {0, 1, 0},     {0, -2, E_NPOS}, {6, 2, E_NPOS},
      {6, -2, 3},     {5, 2, E_NPOS}, {1, -2, E_NPOS}, {4, 0, E_NPOS}, {1, 0, 0},
      {5, 0, 3},      {3, 7, 3},      {3, -7, 0},     {2, 1, 1},      {2, -1, 0},
  };
  for (const FindCase &c : cases)
    EXPECT_EQ(Find(items, c.key, c.mode), c.expected) << "key " << c.key << " mode " << c.mode;
  // With duplicates, mode 0 may return whichever equal item it meets, so this case accepts both
  // positions and stays out of the table.
  size_t equal = Find(items, 3, 0);
  EXPECT_TRUE(equal == 1 || equal == 2) << equal;
}

TEST_F(BinFindTest, EmptyArrayFindsNothingInEveryMode)
{
  // The base is null here, so the search must return before it reads an item.
  const uint32_t key = 3;
  for (int mode = -3; mode <= 3; mode++)
    EXPECT_EQ(EBinFind(nullptr, 0, sizeof(uint32_t), ECmpNat, &key, mode), E_NPOS) << mode;
}

// Every mode against the standard library's bounds, on sorted arrays with runs
// of duplicates, including every key between and around the items.
TEST_F(BinFindTest, AgreesWithStandardBounds)
{
  // The fixed seed gives the same arrays on every run, so a failure can be repeated.
  std::mt19937 random(11);
  for (size_t count = 1; count <= 70; count++) {
    std::vector<uint32_t> items(count);
    for (uint32_t &item : items)
      item = 2 * (random() % 12) + 1;  // odd values, so even keys fall between
    std::sort(items.begin(), items.end());
    // Items lie between 1 and 23, so key 0 is below them all and keys 24 to 26 are above them all.
    for (uint32_t key = 0; key <= 26; key++) {
      // The items equal to the key are those from first up to, but not including, after. In {1, 3,
      // 3, 5} key 3 gives 1 and 3, key 4 gives 3 and 3.
      size_t first = std::lower_bound(items.begin(), items.end(), key) - items.begin();
      size_t after = std::upper_bound(items.begin(), items.end(), key) - items.begin();
      auto index = [&](size_t i) { return i >= count ? E_NPOS : i; };
      // A bound of 0 has no item before it; the test also keeps i - 1 from wrapping around.
      auto before = [&](size_t i) { return i == 0 ? E_NPOS : i - 1; };
      SCOPED_TRACE(testing::Message() << "count " << count << " key " << key);
      EXPECT_EQ(Find(items, key, 1), index(first));
      EXPECT_EQ(Find(items, key, 2), index(after));
      // Modes beyond 2 in either direction must act like 2 and -2.
      EXPECT_EQ(Find(items, key, 5), index(after));
      EXPECT_EQ(Find(items, key, -1), before(after));
      EXPECT_EQ(Find(items, key, -2), before(first));
      EXPECT_EQ(Find(items, key, -5), before(first));
      size_t equal = Find(items, key, 0);
      // An empty run means that the key is absent.
      if (first == after)
        EXPECT_EQ(equal, E_NPOS);
      else
        EXPECT_TRUE(equal >= first && equal < after) << equal;
    }
  }
}

// The key is passed first and may be a different record than the items.
int CompareKeyToPairSecond(const void *key, const void *item)
{
  uint32_t k, second;
  std::memcpy(&k, key, 4);
  std::memcpy(&second, static_cast<const char *>(item) + 4, 4);
  // The comparison k > second yields 1 or 0, which covers both the greater and the equal case.
  return k < second ? -1 : k > second;
}

TEST_F(BinFindTest, CallsTheComparatorWithTheKeyFirst)
{
  // Only the second words are ascending; the first ones (9, 0, 7) are not, so a search that used
  // them would go astray. The key is a single word, so passing it as the item would make the
  // comparator read past its end.
  const uint32_t pairs[][2] = {{9, 10}, {0, 20}, {7, 30}};
  const uint32_t key = 20;
  EXPECT_EQ(EBinFind(pairs, 3, sizeof pairs[0], CompareKeyToPairSecond, &key, 0), 1u);
  // 25 lies between 20 and 30, so mode 1 must give index 2, the first item not below it.
  const uint32_t between = 25;
  EXPECT_EQ(EBinFind(pairs, 3, sizeof pairs[0], CompareKeyToPairSecond, &between, 1), 2u);
}

// ---- ESwap ----

class SwapTest : public CoreTest {};

TEST_F(SwapTest, ExchangesWholeItemsOfEverySize)
{
  // Sizes around the 256-byte buffer and its multiples.
  for (size_t size : {0u, 1u, 4u, 12u, 255u, 256u, 257u, 300u, 512u, 513u, 1000u}) {
    std::vector<unsigned char> a(size), b(size);
    for (size_t i = 0; i < size; i++) {
      // The two fills run in opposite directions from different starts; at size 1 the swap
      // exchanges 1 and 255.
      a[i] = static_cast<unsigned char>(i * 7 + 1);
      b[i] = static_cast<unsigned char>(255 - i * 3);
    }
    // The copies must be taken before the call, as ESwap overwrites both items.
    std::vector<unsigned char> oldA = a, oldB = b;
    ESwap(a.data(), b.data(), size);
    EXPECT_EQ(a, oldB) << size;
    EXPECT_EQ(b, oldA) << size;
  }
}

TEST_F(SwapTest, ItemWithItselfIsUnchanged)
{
  // 300 bytes do not fit into one 256-byte buffer, so the item cannot be exchanged with itself in
  // a single piece.
  std::vector<unsigned char> item(300);
  for (size_t i = 0; i < item.size(); i++)
    item[i] = static_cast<unsigned char>(i);
  std::vector<unsigned char> old = item;
  ESwap(item.data(), item.data(), item.size());
  EXPECT_EQ(item, old);
}

}  // namespace
