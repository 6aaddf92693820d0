// ECCW, EPermutations, ECombinations, EGCD and EStringHashFLV1a: edge-case
// tables and checks against independent computations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "core/numeric.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;

class NumericTest : public CoreTest {};

int Turn(std::vector<long double> x, std::vector<long double> y, size_t i, size_t j, size_t k)
{
  const long double *points[2] = {x.data(), y.data()};
  return ECCW(points, i, j, k);
}

TEST_F(NumericTest, OrientationOfThreePoints)
{
  const long double nan = NAN;
  struct Case {
    const char *name;
    std::vector<long double> x, y;
    size_t i, j, k;
    int expected;
  } cases[] = {
      {"counter-clockwise", {0, 1, 0}, {0, 0, 1}, 0, 1, 2, 1},
      {"same points, order 1 0 2", {0, 1, 0}, {0, 0, 1}, 1, 0, 2, -1},
      {"every rotation agrees", {0, 1, 0}, {0, 0, 1}, 2, 0, 1, 1},
      {"collinear", {0, 1, 2}, {0, 1, 2}, 0, 1, 2, 0},
      {"collinear, far apart", {-1e300L, 0, 1e300L}, {-2e300L, 0, 2e300L}, 0, 1, 2, 0},
      {"repeated point", {0, 1, 0}, {0, 0, 1}, 0, 1, 1, 0},
      {"all the same point", {3, 3, 3}, {4, 4, 4}, 0, 1, 2, 0},
      {"tiny triangle", {0, 1e-2000L, 0}, {0, 0, 1e-2000L}, 0, 1, 2, 1},
      {"huge triangle, clockwise", {0, 0, 1e2000L}, {0, 1e2000L, 0}, 0, 1, 2, -1},
      {"NaN coordinate", {0, nan, 0}, {0, 0, 1}, 0, 1, 2, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Turn(c.x, c.y, c.i, c.j, c.k), c.expected) << c.name;
}

// A point just off a long line: the tolerance is relative, so a deviation far
// above the rounding of extended precision still decides.
TEST_F(NumericTest, OrientationSeesSmallButRealDeviations)
{
  const long double off = std::ldexp(1.0L, -40);
  EXPECT_EQ(Turn({0, 1, 2}, {0, 1, 2 + off}, 0, 1, 2), 1);
  EXPECT_EQ(Turn({0, 1, 2}, {0, 1, 2 - off}, 0, 1, 2), -1);
}

TEST_F(NumericTest, Permutations)
{
  struct Case {
    uint32_t n, k, expected;
  } cases[] = {
      {5, 2, 20}, {5, 0, 1}, {5, 6, 0}, {5, 5, 120}, {5, 1, 5}, {0, 0, 1}, {12, 12, 479001600u},
      {70000, 2, static_cast<uint32_t>(70000ull * 69999ull)},     // wraps modulo 2^32
      {13, 13, static_cast<uint32_t>(6227020800ull)},              // 13! wraps
      {100, 50, 0},                                                // holds 2^32 as a factor
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0},                               // must not take 2^32 steps
  };
  for (const Case &c : cases)
    EXPECT_EQ(EPermutations(c.n, c.k), c.expected) << c.n << " P " << c.k;
}

TEST_F(NumericTest, CombinationsTable)
{
  struct Case {
    uint32_t n, k, expected;
  } cases[] = {
      {5, 2, 10}, {5, 5, 1}, {5, 4, 5}, {10, 3, 120}, {5, 6, 0}, {0, 0, 1}, {7, 0, 1}, {7, 1, 7},
      {0xFFFFFFFFu, 1, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu},
      {92682, 2, 4294930221u},  // the largest n whose pairs fit in 32 bits
      {34, 17, 2333606220u},    // fits, though its intermediate products do not
      {33, 16, 1166803110u},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ECombinations(c.n, c.k), c.expected) << c.n << " C " << c.k;
}

// Pascal's triangle in 64 bits: every result that fits in 32 bits is exact,
// every one that does not gives 0xFFFFFFFF.
TEST_F(NumericTest, CombinationsExactWheneverTheResultFits)
{
  std::vector<uint64_t> row = {1};
  for (uint32_t n = 0; n <= 80; n++) {
    for (uint32_t k = 0; k <= n; k++) {
      uint64_t exact = row[k];
      uint32_t expected = exact > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(exact);
      ASSERT_EQ(ECombinations(n, k), expected) << n << " C " << k;
    }
    std::vector<uint64_t> next(n + 2, 1);
    for (uint32_t k = 1; k <= n; k++) {
      uint64_t sum = row[k - 1] + row[k];
      next[k] = sum < row[k] || sum > (1ull << 62) ? (1ull << 62) : sum;  // saturate, only compared > 2^32
    }
    row = next;
  }
}

TEST_F(NumericTest, CombinationsTooLargeAnswerAtOnce)
{
  EXPECT_EQ(ECombinations(92683, 2), 0xFFFFFFFFu);
  EXPECT_EQ(ECombinations(0xFFFFFFFFu, 0x7FFFFFFFu), 0xFFFFFFFFu);
}

TEST_F(NumericTest, GreatestCommonDivisor)
{
  struct Case {
    uint32_t a, b, expected;
  } cases[] = {
      {12, 18, 6}, {0, 7, 7}, {7, 0, 7}, {0, 0, 0}, {1, 1, 1}, {17, 5, 1},
      {0x80000000u, 0x40000000u, 0x40000000u}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {48, 180, 12}, {3u << 20, 9u << 5, 3u << 5},
  };
  for (const Case &c : cases)
    EXPECT_EQ(EGCD(c.a, c.b), c.expected) << c.a << ", " << c.b;

  std::mt19937 random(17);
  for (int round = 0; round < 2000; round++) {
    uint32_t scale = 1u << (random() % 12);
    uint32_t a = random() % 100000 * scale, b = random() % 100000 * scale;
    ASSERT_EQ(EGCD(a, b), std::gcd(a, b)) << a << ", " << b;
  }
}

TEST_F(NumericTest, StringHashKeepsItsOwnConstants)
{
  struct Case {
    const char *text;
    uint32_t expected;
  } cases[] = {
      {"", 0},
      {"a", 97u * 435u},
      {"\xFF", 255u * 435u},  // bytes are unsigned
      {"ab", 18340035u},      // ((97 * 435) ^ 98) * 435
      // Not the published 32-bit FNV-1a, which gives 0xE40C292C for "a".
  };
  for (const Case &c : cases)
    EXPECT_EQ(EStringHashFLV1a(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(EStringHashFLV1a(nullptr), 0u);
}

TEST_F(NumericTest, StringHashWrapsModulo32Bits)
{
  // A long text multiplies far past 32 bits; the result is the 32-bit residue.
  std::string text(1000, 'z');
  uint64_t h = 0;
  for (unsigned char c : text)
    h = ((h ^ c) * 435u) & 0xFFFFFFFFu;
  EXPECT_EQ(EStringHashFLV1a(text.c_str()), static_cast<uint32_t>(h));
}

}  // namespace
