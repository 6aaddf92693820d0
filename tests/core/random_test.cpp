// Random generators: known answers, and sequences checked against independent
// references: a SUPER KISS written with 64-bit multiply-with-carry arithmetic,
// the standard library's mt19937 loaded with the twister's state, OpenSSL's
// MD5 for the seeding, and the C runtime's rand.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "core/random.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;
using kivora::test::LastCode;

// Words per refill: draw 1 and then every 41265th draw after it (41266, 82531, ...) is the first
// word of a new block, which the draw counts in the tests below rely on.
constexpr size_t kLag = 41265;

// SUPER KISS in its direct form: the refill is the complementary
// multiply-with-carry t = 640 h + c, c = t >> 32, h = ~t.
struct RefKiss {
  std::vector<uint32_t> q;
  // SIZE_MAX marks a table not yet built, so Next() fills q from the current cng and xs on its
  // first call.
  size_t index = SIZE_MAX;
  uint32_t xs = 521288629, cng = 1236789, carry = 362;

  void Seed(const char *text)
  {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text, std::strlen(text), d, &size, EVP_md5(), nullptr);
    auto le = [&](int at) {
      // Little-endian read; the casts come before the shifts so that a high byte shifted by 24
      // stays unsigned.
      return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
             uint32_t(d[at + 3]) << 24;
    };
    cng = le(0);
    xs = le(12);
    // The carry must stay below the multiplier: 640 * (2^32 - 1) + 639 is 640 * 2^32 - 1, whose
    // upper half is again at most 639.
    carry = le(6) % 640;
    index = SIZE_MAX;
  }

  // The xorshift step is split around the table work: the first fill starts from an xs that has
  // had only two of its three shifts, and the last shift comes after the refill. Moving either
  // part changes the whole sequence.
  uint32_t Next()
  {
    xs ^= xs << 13;
    xs ^= xs >> 17;
    if (index == SIZE_MAX) {
      q.assign(kLag, 0);
      for (auto &v : q) {
        cng = 69069u * cng + 123u;
        xs ^= xs << 13;
        xs ^= xs >> 17;
        xs ^= xs << 5;
        v = cng + xs;
      }
      // Forces a refill at once, so the raw fill words are never handed out.
      index = kLag;
    }
    if (index >= kLag) {
      for (auto &v : q) {
        uint64_t t = 640ull * v + carry;
        carry = uint32_t(t >> 32);
        v = ~uint32_t(t);
      }
      index = 0;
    }
    uint32_t word = q[index++];
    cng = 69069u * cng + 123u;
    xs ^= xs << 5;
    return word + cng + xs;
  }
};

// A standard mt19937 whose state is the given 624 words, twist due.
std::mt19937 TwisterWith(const std::vector<uint32_t> &words)
{
  std::ostringstream os;
  for (uint32_t w : words)
    os << w << ' ';
  // libstdc++ reads a position after the state words; 624 means all are used up, so the first draw
  // twists.
  os << 624;
  std::mt19937 mt;
  std::istringstream is(os.str());
  is >> mt;
  return mt;
}

// The library's own seeding of the twister from 5489.
std::vector<uint32_t> DefaultTwisterWords()
{
  std::vector<uint32_t> words(624);
  uint32_t x = 5489, w = 9;
  // Both recurrences step before a word is formed, in 32-bit wraparound. The first word is 5489 *
  // 5490 = 30134610 plus 293639696 >> 10 = 286757, giving 30421367.
  for (auto &v : words) {
    x = x * (x + 1);
    w = w * 509845221u + 3;
    v = (w >> 10) + x;
  }
  return words;
}

std::vector<uint32_t> Draw(uint32_t (*generator)(uint32_t), uint32_t n, size_t count)
{
  std::vector<uint32_t> values(count);
  for (auto &v : values)
    v = generator(n);
  return values;
}

class RandomTest : public CoreTest {};

TEST_F(RandomTest, KnownAnswersFromTheStartState)
{
  // The fixture has put the generators back to their start state.
  EXPECT_EQ(ERandomKISS(0), 1953147260u);
  uint32_t last = 0;
  for (size_t i = 1; i < kLag + 1; ++i)
    last = ERandomKISS(0);
  EXPECT_EQ(last, 4115144830u);  // the first draw after a refill
  // Continues the same sequence, so last ends as the millionth draw.
  for (size_t i = kLag + 1; i < 1000000; ++i)
    last = ERandomKISS(0);
  EXPECT_EQ(last, 2856080865u);

  EXPECT_EQ(ERandomMT(0), 643647759u);
  for (int i = 1; i < 1000; ++i)
    last = ERandomMT(0);
  EXPECT_EQ(last, 2109017686u);
}

TEST_F(RandomTest, KnownAnswerAfterSeeding)
{
  EXPECT_EQ(ERandomInit("kiss", "Kivora"), 0);
  uint32_t last = 0;
  for (int i = 0; i < 100000; ++i)
    last = ERandom(0);
  EXPECT_EQ(last, 373667327u);
}

TEST_F(RandomTest, KissFromStartMatchesReferenceAcrossRefills)
{
  RefKiss ref;
  // 123805 draws: three full blocks and the first ten words of a fourth.
  for (size_t i = 0; i < 3 * kLag + 10; ++i)
    ASSERT_EQ(ERandom(0), ref.Next()) << i;  // SUPER KISS is selected at start
}

TEST_F(RandomTest, KissBelowNIsTheDrawModuloN)
{
  RefKiss ref;
  // Each call must use exactly one draw, or ref falls out of step. The last two values of n lie
  // above 2^31 and need unsigned arithmetic.
  for (uint32_t n : {1u, 2u, 6u, 1000u, 0x80000001u, 0xFFFFFFFFu})
    for (int i = 0; i < 500; ++i) {
      uint32_t v = ERandomKISS(n);
      ASSERT_EQ(v, ref.Next() % n) << n;
      ASSERT_LT(v, n);
    }
  // About 1000 hits are expected per value; at() throws if a result is outside 0 to 5.
  std::vector<int> seen(6);
  for (int i = 0; i < 6000; ++i)
    ++seen.at(ERandomKISS(6));
  for (int count : seen)
    EXPECT_GT(count, 800);
}

TEST_F(RandomTest, TwisterSeedsItselfAndMatchesMt19937)
{
  std::mt19937 ref = TwisterWith(DefaultTwisterWords());
  for (int i = 0; i < 2000; ++i)  // more than three twists
    ASSERT_EQ(ERandomMT(0), ref()) << i;
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(ERandomMT(7), ref() % 7);
}

TEST_F(RandomTest, InitMtFillsTheTwisterFromKiss)
{
  for (const char *kind : {"mt", "MT", "Mt"}) {
    SCOPED_TRACE(kind);
    RefKiss kiss;
    kiss.Seed("holiday 2009");
    // Seeding uses up 624 KISS draws, so the KISS comparison after the loop starts at the 625th.
    std::vector<uint32_t> words(624);
    for (auto &w : words)
      w = kiss.Next();
    std::mt19937 ref = TwisterWith(words);

    EXPECT_EQ(ERandomInit(kind, "holiday 2009"), 0);
    for (int i = 0; i < 1500; ++i)
      ASSERT_EQ(ERandom(0), ref()) << i;  // the twister is selected
    EXPECT_EQ(ERandomKISS(0), kiss.Next());  // and SUPER KISS goes on
  }
}

TEST_F(RandomTest, InitStdSeedsRandWithOneKissDraw)
{
  for (const char *kind : {"std", "STD"}) {
    SCOPED_TRACE(kind);
    RefKiss kiss;
    kiss.Seed("seed");
    unsigned seed = kiss.Next();
    EXPECT_EQ(ERandomInit(kind, "seed"), 0);
    // All values are drawn before srand, because rand has a single state that the replay below
    // rewinds.
    std::vector<uint32_t> ours = Draw(ERandom, 10, 1000);
    std::srand(seed);
    for (uint32_t v : ours) {
      uint64_t r = (uint64_t)std::rand();
      // Scales instead of taking a remainder: with RAND_MAX 2147483647, r = 1073741824 gives 5 and
      // the largest r gives 9. The product needs 64 bits.
      ASSERT_EQ(v, r * 10 / ((uint64_t)RAND_MAX + 1));
      ASSERT_LT(v, 10u);
    }
    EXPECT_EQ(ERandomKISS(0), kiss.Next());
  }
  for (int i = 0; i < 1000; ++i)
    ASSERT_LE(ERandomStd(0), (uint32_t)RAND_MAX);
}

TEST_F(RandomTest, OtherKindsSelectKiss)
{
  // Prefixes and extensions of the known names must not match them.
  for (const char *kind : {(const char *)nullptr, "", "kiss", "m", "mtx", "standard"}) {
    SCOPED_TRACE(kind ? kind : "null");
    ERandomInit("mt", "other");  // select something else first
    RefKiss ref;
    ref.Seed("abc");
    EXPECT_EQ(ERandomInit(kind, "abc"), 0);
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(ERandom(0), ref.Next());
  }
}

TEST_F(RandomTest, SameSeedSameSequences)
{
  for (const char *kind : {"kiss", "mt", "std"}) {
    SCOPED_TRACE(kind);
    ERandomInit(kind, "same");
    std::vector<uint32_t> first = Draw(ERandom, 0, 3000);
    ERandomInit(kind, "same");
    EXPECT_EQ(Draw(ERandom, 0, 3000), first);
    ERandomInit(kind, "different");
    EXPECT_NE(Draw(ERandom, 0, 3000), first);
  }
}

TEST_F(RandomTest, ClockSeedWorks)
{
  EXPECT_EQ(ERandomInit("kiss", nullptr), 0);
  // The seed is unknown here, so only the range can be checked.
  std::vector<uint32_t> values = Draw(ERandom, 100, 1000);
  for (uint32_t v : values)
    ASSERT_LT(v, 100u);
  EXPECT_EQ(ERandomInit(nullptr, nullptr), 0);
}

TEST_F(RandomTest, SelfTestPassesAndLeavesTheStateAlone)
{
  ERandomInit("mt", "state");
  // 700 draws pass the 624-word state, so the comparison also covers a second twist.
  std::vector<uint32_t> expected = Draw(ERandom, 0, 700);
  std::vector<uint32_t> expectedKiss = Draw(ERandomKISS, 0, 700);
  ERandomInit("mt", "state");
  std::srand(99);
  int randFirst = std::rand();
  // Rewinds rand, so any rand or srand call inside the self-test would show in the last check.
  std::srand(99);

  EXPECT_EQ(ETestRandom(), 0);
  EXPECT_EQ(LastCode(), 0);
  EXPECT_EQ(Draw(ERandom, 0, 700), expected);
  EXPECT_EQ(Draw(ERandomKISS, 0, 700), expectedKiss);
  EXPECT_EQ(std::rand(), randFirst);
}

// Runs the self-test before any draw, when the generators have not yet been seeded by a call.
TEST_F(RandomTest, SelfTestFromTheStartState)
{
  EXPECT_EQ(ETestRandom(), 0);
  RefKiss ref;
  EXPECT_EQ(ERandom(0), ref.Next());
}

}  // namespace
