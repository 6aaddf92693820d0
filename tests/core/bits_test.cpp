// Bit-string helpers: the extended bit order of keys, common prefixes, bit
// copies, and the first differing bit, each against a plain bit-by-bit peer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/bits.h"
#include "support.h"

namespace kivora::test {
namespace {

using Bytes = std::vector<unsigned char>;

// Compares the bit helpers with slow bit-by-bit models, first on hand-worked cases and then on
// random input from fixed seeds, so a failing round can be repeated. ReferenceBit is the model for
// both: it defines the endless bit string that a key stands for, the first-difference test scans
// it for the expected position, and the copy test reads its source bits through it. Bits count
// from the most significant bit of byte 0.
class BitsTest : public CoreTest {};

TEST_F(BitsTest, GetBitExtendsAKeyByAZeroByteThenOnes)
{
  const unsigned char key[] = {0x41}; // 0100 0001
  struct Case {
    int bit;
    int value;
  } cases[] = {{-1, 0}, {-100, 0}, {0, 0}, {1, 1}, {6, 0}, {7, 1},
               {8, 0},  {15, 0},   {16, 1}, {23, 1}, {1000, 1}};
  for (const Case &c : cases)
    EXPECT_EQ(EGetBit(key, 1, c.bit), c.value) << "bit " << c.bit;
  // An empty key has no bytes of its own, so its zero byte covers bits 0 to 7 and the ones start
  // at bit 8.
  EXPECT_EQ(EGetBit(nullptr, 0, 0), 0);
  EXPECT_EQ(EGetBit(nullptr, 0, 8), 1);
}

TEST_F(BitsTest, DiffByteCountsEqualLeadingBytes)
{
  EXPECT_EQ(EDiffByte("abc", "abd", 3), 2u);
  EXPECT_EQ(EDiffByte("abc", "abd", 0), 0u);
  EXPECT_EQ(EDiffByte("abc", "abc", 3), 3u);
  // Every position of a difference, across the word-wise part and the tail.
  std::string a(70, 'x');
  for (size_t at = 0; at < a.size(); ++at) {
    std::string b = a;
    b[at] = 'y';
    // The limit is put just before, just after and far behind the difference: with at = 5, counts
    // 5, 6 and 70 all give 5.
    for (size_t count : {at, at + 1, a.size()})
      EXPECT_EQ(EDiffByte(a.data(), b.data(), count), std::min(at, count)) << at << " " << count;
  }
}

int ReferenceBit(const Bytes &key, long bit)
{
  if (bit < 0)
    return 0;
  size_t byte = static_cast<size_t>(bit) / 8;
  if (byte > key.size())
    return 1;
  if (byte == key.size())
    return 0;
  // Bit 1 of 0x41 is (0x41 >> 6) & 1 = 1.
  return (key.at(byte) >> (7 - bit % 8)) & 1;
}

TEST_F(BitsTest, FirstDiffBitFollowsTheExtendedOrder)
{
  Bytes a{0x61}, b{0x61, 0x00, 0xFF};
  // a reads 61 00 FF FF..., b reads 61 00 FF 00 FF...: they part at bit 24,
  // where b has its terminator, so b sorts first.
  EXPECT_EQ(EFirstDiffBit(a.data(), 1, b.data(), 3), 24);
  EXPECT_EQ(ReferenceBit(b, 24), 0);
  Bytes c{0x61, 0x00, 0x62};
  // The third bytes are 0x62 and 0xFF, so they part at bit 16, where c has the 0.
  int64_t d = EFirstDiffBit(c.data(), 3, a.data(), 1);
  EXPECT_EQ(ReferenceBit(c, d), 0) << "61 00 62 sorts before 61";
  Bytes e{0x61, 0x00};
  EXPECT_GE(EFirstDiffBit(a.data(), 1, e.data(), 2), 0) << "61 and 61 00 differ";
  EXPECT_EQ(EFirstDiffBit(a.data(), 1, a.data(), 1), -1);

  std::mt19937 random(3);
  const unsigned char alphabet[] = {0x00, 0x01, 0x61, 0x80, 0xFE, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    Bytes x(random() % 6), y;
    for (auto &byte : x)
      byte = alphabet[random() % 6];
    y = x;
    // The new length runs from 0 to two more than x has, so y can be a prefix of x or an extension
    // of it.
    if (random() % 2)
      y.resize(random() % (x.size() + 3), alphabet[random() % 6]);
    if (!y.empty() && random() % 2)
      y[random() % y.size()] = alphabet[random() % 6];
    // The scan needs no upper bound: at the byte just past the longer key, that key reads 0 and a
    // shorter one reads 1, so unequal keys always part.
    long expected = -1;
    if (x != y)
      for (long bit = 0; expected < 0; ++bit)
        if (ReferenceBit(x, bit) != ReferenceBit(y, bit))
          expected = bit;
    ASSERT_EQ(EFirstDiffBit(x.data(), x.size(), y.data(), y.size()), expected);
    ASSERT_EQ(EFirstDiffBit(y.data(), y.size(), x.data(), x.size()), expected);
  }
}

TEST_F(BitsTest, CopyBitsChangesOnlyTheCopiedRange)
{
  unsigned char source = 0xFF, dest = 0x00;
  EXPECT_EQ(ECopyBits(&dest, 3, &source, 3, 2), 2);
  EXPECT_EQ(dest, 0x18); // bits 3 and 4 counted from the most significant

  std::mt19937 random(11);
  for (int round = 0; round < 5000; ++round) {
    Bytes src(12), dst(12);
    for (auto &byte : src)
      byte = static_cast<unsigned char>(random());
    for (auto &byte : dst)
      byte = static_cast<unsigned char>(random());
    size_t count = random() % 40;
    size_t srcBit = random() % (96 - count + 1);
    // Half the rounds give both ranges the same offset within a byte. With count 10 and srcBit 21
    // the offset is 5 and there are 11 choices, the last being 85, which ends at bit 95 of 96.
    size_t destBit = random() % 2 ? (srcBit % 8) + 8 * (random() % ((96 - count - srcBit % 8) / 8 + 1))
                                  : random() % (96 - count + 1);
    Bytes expected = dst;
    for (size_t k = 0; k < count; ++k) {
      int bit = ReferenceBit(src, static_cast<long>(srcBit + k));
      unsigned char mask = static_cast<unsigned char>(0x80 >> ((destBit + k) % 8));
      expected[(destBit + k) / 8] =
          static_cast<unsigned char>(bit ? expected[(destBit + k) / 8] | mask : expected[(destBit + k) / 8] & ~mask);
    }
    int result = ECopyBits(dst.data(), destBit, src.data(), srcBit, count);
    ASSERT_EQ(dst, expected) << count << " bits from " << srcBit << " to " << destBit;
    // The bits are copied either way, but the result is the count only when both offsets within
    // the byte agree, and 0 otherwise.
    ASSERT_EQ(result, destBit % 8 == srcBit % 8 ? static_cast<int>(count) : 0);
  }
}

}  // namespace
}  // namespace kivora::test
