// MD5: the RFC 1321 test suite, and OpenSSL's EVP MD5 as the reference for
// every length from 0 to 2048, unaligned data and a large buffer.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/md5.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;

// Two helpers turn a buffer into an upper-case hex digest, one through OpenSSL and one through
// EMD5Hash, so most tests compare plain strings. Inputs come from fixed tables, fixed patterns or
// fixed seeds, which makes a failing length repeatable. The last test goes below EMD5Hash: it pads
// a block by hand and runs EMD5Transform on it directly.
class Md5Test : public CoreTest {};

// The high half of a byte goes first, so 0xD4 becomes "D4"; the result has 2 * n characters.
std::string Hex(const unsigned char *bytes, size_t n)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[bytes[i] >> 4]);
    s.push_back(digits[bytes[i] & 0xF]);
  }
  return s;
}

std::string OpenSSLMd5(const void *data, size_t length)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A non-fatal EXPECT is needed here, because ASSERT macros can't be used in a function that
  // returns a value.
  EXPECT_EQ(EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr), 1);
  return Hex(digest, size);
}

std::string OursMd5(const void *data, size_t length)
{
  unsigned char digest[16];
  EMD5Hash(digest, nullptr, data, length);
  return Hex(digest, 16);
}

TEST_F(Md5Test, RFC1321TestSuite)
{
  struct Case {
    const char *text, *digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    unsigned char digest[16];
    // 32 hex digits and their zero fill bytes 0 to 32; byte 33 is a guard that must keep its 'Z'.
    char text[34];
    std::memset(text, 'Z', sizeof text);
    EMD5Hash(digest, text, k.text, E_NPOS);  // up to the zero
    EXPECT_EQ(std::string(text), k.digest);
    EXPECT_EQ(text[33], 'Z');
    EXPECT_EQ(Hex(digest, 16), k.digest);
    EXPECT_EQ(OursMd5(k.text, std::strlen(k.text)), k.digest);  // explicit length
  }
}

TEST_F(Md5Test, NullDataIsEmpty)
{
  EXPECT_EQ(OursMd5(nullptr, 0), "D41D8CD98F00B204E9800998ECF8427E");
  // With a null pointer the length is ignored, so 100 gives the digest of empty input.
  EXPECT_EQ(OursMd5(nullptr, 100), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(Md5Test, MatchesOpenSSLForEveryLengthUpTo2048)
{
  std::mt19937 rng(42);
  std::vector<unsigned char> data(2048 + 8);
  for (auto &b : data)
    b = (unsigned char)rng();
  for (size_t length = 0; length <= 2048; ++length)
    ASSERT_EQ(OursMd5(data.data(), length), OpenSSLMd5(data.data(), length)) << length;
}

// The padding boundaries (one or two final blocks) at every alignment.
TEST_F(Md5Test, BoundaryLengthsAtEveryAlignment)
{
  std::vector<unsigned char> data(200);
  // As 7 is odd, the values repeat only after 256 bytes, so all 200 differ and a read at a wrong
  // offset shows up.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = (unsigned char)(i * 7 + 1);
  // 55 bytes plus the 0x80 byte and 8 length bytes fill one 64-byte block exactly; 56 spills into
  // a second. 119 and 120 are the same edge one block later.
  for (size_t length : {55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129})
    for (size_t offset = 1; offset < 8; ++offset)
      ASSERT_EQ(OursMd5(data.data() + offset, length), OpenSSLMd5(data.data() + offset, length))
          << length << " at offset " << offset;
}

TEST_F(Md5Test, MatchesOpenSSLOnLargeRandomData)
{
  std::mt19937 rng(5);
  std::vector<unsigned char> data(3 * 1024 * 1024 + 17);
  for (auto &b : data)
    b = (unsigned char)rng();
  EXPECT_EQ(OursMd5(data.data(), data.size()), OpenSSLMd5(data.data(), data.size()));
}

// EMD5Transform over the single padded block of "abc", words read
// little-endian, gives the digest's state words.
TEST_F(Md5Test, TransformIsTheCompressionFunction)
{
  unsigned char block[64] = {'a', 'b', 'c', 0x80};
  // Three bytes are 24 bits. The length is stored little-endian in bytes 56 to 63, and the others
  // stay zero from the initialiser.
  block[56] = 24;  // bit length
  uint32_t words[16];
  for (int i = 0; i < 16; ++i)
    words[i] = (uint32_t)block[4 * i] | (uint32_t)block[4 * i + 1] << 8 |
               (uint32_t)block[4 * i + 2] << 16 | (uint32_t)block[4 * i + 3] << 24;
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  // The state is updated in place and read as the digest below, so the transform must itself add
  // the starting state to its result.
  EMD5Transform(state, words);
  unsigned char digest[16];
  for (int i = 0; i < 16; ++i)
    digest[i] = (unsigned char)(state[i / 4] >> (8 * (i % 4)));
  EXPECT_EQ(Hex(digest, 16), "900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
