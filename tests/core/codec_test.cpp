// Text codecs: edge-case tables, and differential runs against glibc's iconv
// (UTF-8/UTF-16) and OpenSSL (Base64).
#include <gtest/gtest.h>
#include <iconv.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/codec.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;
using kivora::test::LastCode;

// Runs each codec over tables of edge cases and then over generated input, with iconv and OpenSSL
// giving the expected answers for the random UTF and Base64 runs. Most conversions are called
// twice, first with a null output to measure and then with a buffer, and both must agree. Buffers
// are filled beforehand with a marker, this constant for UTF-16 units and 'Z' or 0xA5 for bytes,
// so a write past the result or after a refusal is seen. Random generators have fixed seeds, so
// failures repeat.
constexpr char16_t kUntouched = 0x5A5A;

class CodecTest : public CoreTest {};

// Keeps a 0 unit as part of the string, where construction from a plain literal would stop at it;
// the expected terminators below need this.
std::u16string Wide(std::initializer_list<char16_t> units) { return std::u16string(units); }

// ---- UTF16Encode / UTF16Decode ----

TEST_F(CodecTest, UTF16EncodeTable)
{
  struct Case {
    uint32_t c;
    size_t result;
    char16_t u0, u1;
  } cases[] = {
      {0x41, 1, 0x41, kUntouched},         {0, 1, 0, kUntouched},
      {0xD800, 1, 0xD800, kUntouched},     {0xDFFF, 1, 0xDFFF, kUntouched},
      {0xFFFF, 1, 0xFFFF, kUntouched},     {0x10000, 2, 0xD800, 0xDC00},
      {0x1F600, 2, 0xD83D, 0xDE00},        {0x10FFFF, 2, 0xDBFF, 0xDFFF},
      {0x110000, E_NPOS, kUntouched, kUntouched}, {0xFFFFFFFF, E_NPOS, kUntouched, kUntouched},
  };
  // For 0x1F600, taking off 0x10000 leaves 0xF600; its upper ten bits 0x3D give 0xD83D and its
  // lower ten 0x200 give 0xDE00. A lone surrogate value passes as one unit, and anything above
  // 0x10FFFF writes nothing.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.c);
    char16_t out[2] = {kUntouched, kUntouched};
    EXPECT_EQ(UTF16Encode(out, k.c), k.result);
    EXPECT_EQ(out[0], k.u0);
    EXPECT_EQ(out[1], k.u1);
    EXPECT_EQ(UTF16Encode(nullptr, k.c), k.result);
  }
}

TEST_F(CodecTest, UTF16DecodeTable)
{
  struct Case {
    char16_t in0, in1;
    uint32_t c;
    size_t result;
  } cases[] = {
      {0x41, 0, 0x41, 1},           {0xFFFF, 0, 0xFFFF, 1},        {0xD83D, 0xDE00, 0x1F600, 2},
      {0xDBFF, 0xDFFF, 0x10FFFF, 2}, {0xD800, 0xDC00, 0x10000, 2},  {0xDE00, 0xD83D, 0xDE00, E_NPOS},
      {0xD800, 0, 0xD800, E_NPOS},  {0xD800, 0xD800, 0xD800, E_NPOS}, {0xDC00, 0xDC00, 0xDC00, E_NPOS},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.in0);
    const char16_t in[3] = {k.in0, k.in1, 0};
    // Starts as a value no case expects, which proves that c is stored even on failure: an
    // unpaired surrogate comes back as itself together with E_NPOS.
    uint32_t c = 0xDEADBEEF;
    EXPECT_EQ(UTF16Decode(&c, in), k.result);
    EXPECT_EQ(c, k.c);
  }
}

// ---- UTF8ToWide ----

TEST_F(CodecTest, UTF8ToWideValidForms)
{
  struct Case {
    const char *text;
    std::u16string units;
  } cases[] = {
      {"", u""},
      {"A", u"A"},
      {"\x7F", Wide({0x7F})},
      {"\xC2\x80", Wide({0x80})},
      {"\xC3\xA9", Wide({0xE9})},
      {"\xDF\xBF", Wide({0x7FF})},
      {"\xE0\xA0\x80", Wide({0x800})},
      {"\xE2\x82\xAC", Wide({0x20AC})},
      {"\xED\xA0\x80", Wide({0xD800})},  // a 3-byte surrogate value is one unit
      {"\xED\xBF\xBF", Wide({0xDFFF})},
      {"\xEF\xBF\xBF", Wide({0xFFFF})},
      {"\xF0\x90\x80\x80", Wide({0xD800, 0xDC00})},
      {"\xF0\x9F\x98\x80", Wide({0xD83D, 0xDE00})},
      {"\xF4\x8F\xBF\xBF", Wide({0xDBFF, 0xDFFF})},
      {"a\xC3\xA9z", Wide({'a', 0xE9, 'z'})},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    std::vector<char16_t> out(16, kUntouched);
    // A null output measures: the limit of 0 is ignored and the terminator is not counted.
    EXPECT_EQ(UTF8ToWide(nullptr, k.text, 0), k.units.size());
    // E_NPOS as limit means no bound, so the buffer must be large enough; the longest case needs 3
    // units and a terminator.
    ASSERT_EQ(UTF8ToWide(out.data(), k.text, E_NPOS), k.units.size());
    EXPECT_EQ(std::u16string(out.data(), k.units.size()), k.units);
    EXPECT_EQ(out[k.units.size()], 0);  // terminator
  }
}

TEST_F(CodecTest, UTF8ToWideRefusesInvalidInput)
{
  const char *cases[] = {
      "\x80",                  // stray continuation byte
      "ab\xBF",                // stray continuation after valid text
      "\xC0\x80",              // overlong 0
      "\xC1\xBF",              // overlong 0x7F
      "\xE0\x80\x80",          // overlong 3-byte
      "\xE0\x9F\xBF",          // overlong 0x7FF
      "\xF0\x8F\xBF\xBF",      // overlong 0xFFFF
      "\xF4\x90\x80\x80",      // 0x110000
      "\xF7\xBF\xBF\xBF",      // 0x1FFFFF
      "\xF8\x88\x80\x80\x80",  // 5-byte form
      "\xFC\x84\x80\x80\x80\x80",
      "\xFE\x80\x80\x80\x80\x80\x80",
      "\xFF",
      "\xC3",          // the terminating zero in place of a continuation
      "\xE2\x82",
      "\xF0\x9F\x98",
      "\xC3\x41",      // not a continuation byte
      "\xE2\xC3\xA9",
  };
  for (const char *text : cases) {
    // The texts are not valid UTF-8, so they are escaped before they go into the trace.
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    char16_t out[16];
    // Measuring checks the bytes just as converting does, so a caller learns of bad input before
    // allocating.
    EXPECT_EQ(UTF8ToWide(nullptr, text, E_NPOS), E_NPOS);
    EXPECT_EQ(UTF8ToWide(out, text, 16), E_NPOS);
  }
  EXPECT_EQ(UTF8ToWide(nullptr, nullptr, 0), E_NPOS);
  EXPECT_EQ(LastCode(), 0);  // the codecs record nothing
}

TEST_F(CodecTest, UTF8ToWideKeepsUnitsBeforeAnError)
{
  char16_t out[8];
  std::fill(std::begin(out), std::end(out), kUntouched);
  EXPECT_EQ(UTF8ToWide(out, "ab\x80", 8), E_NPOS);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 'b');
  // Units are written as they are decoded, so after E_NPOS the buffer holds a valid start without
  // an end mark and must not be read as a string.
  EXPECT_EQ(out[2], kUntouched);  // no terminator on failure
}

TEST_F(CodecTest, UTF8ToWideStopsAtTheLimit)
{
  struct Case {
    const char *text;
    size_t limit;
    size_t result;
    std::u16string written;  // what the output holds, terminator included
  } cases[] = {
      {"\xF0\x9F\x98\x80", 0, 0, u""},
      {"\xF0\x9F\x98\x80", 1, 0, u""},  // a pair is never split
      {"\xF0\x9F\x98\x80", 2, 2, Wide({0xD83D, 0xDE00})},
      {"\xF0\x9F\x98\x80", 3, 2, Wide({0xD83D, 0xDE00, 0})},
      {"a\xF0\x9F\x98\x80", 2, 1, u"a"},
      {"abc", 0, 0, u""},
      {"abc", 2, 2, u"ab"},
      {"abc", 3, 3, u"abc"},  // full: no room for the terminator
      {"abc", 4, 3, Wide({'a', 'b', 'c', 0})},
      {"", 0, 0, u""},
      {"", 1, 0, Wide({0})},
      {"ab\x80", 2, 2, u"ab"},  // stops before it sees the bad byte
  };
  // The terminator is written only when the end of the text is reached with room to spare. For 'a'
  // and a pair with limit 2, the pair does not fit, the result is 1, and the free second unit
  // stays untouched, so callers must go by the result.
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.text) + " limit " + std::to_string(k.limit));
    std::vector<char16_t> out(8, kUntouched);
    EXPECT_EQ(UTF8ToWide(out.data(), k.text, k.limit), k.result);
    EXPECT_EQ(std::u16string(out.data(), k.written.size()), k.written);
    EXPECT_EQ(out[k.written.size()], kUntouched);
  }
}

// ---- WideToUTF8 ----

TEST_F(CodecTest, WideToUTF8Table)
{
  struct Case {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"", ""},
      {u"A", "A"},
      {Wide({0x7F}), "\x7F"},
      {Wide({0x80}), "\xC2\x80"},
      {Wide({0xE9}), "\xC3\xA9"},
      {Wide({0x7FF}), "\xDF\xBF"},
      {Wide({0x800}), "\xE0\xA0\x80"},
      {Wide({0x20AC}), "\xE2\x82\xAC"},
      {Wide({0xFFFF}), "\xEF\xBF\xBF"},
      {Wide({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {Wide({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
      {Wide({0xD800}), "\xED\xA0\x80"},  // lone surrogates are carried through
      {Wide({0xDE00, 0xD83D}), "\xED\xB8\x80\xED\xA0\xBD"},
      {Wide({0xD800, 'x'}), "\xED\xA0\x80x"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.bytes));
    char out[32];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(WideToUTF8(nullptr, k.text.c_str(), 0), k.bytes.size());
    ASSERT_EQ(WideToUTF8(out, k.text.c_str(), sizeof out), k.bytes.size());
    // Reading up to the first zero checks the terminator too, since no expected text contains a
    // zero byte.
    EXPECT_EQ(std::string(out), k.bytes);
  }
}

TEST_F(CodecTest, WideToUTF8StopsAtTheLimit)
{
  struct Case {
    std::u16string text;
    size_t limit;
    size_t result;
    // A length one greater than the literal takes in its own closing zero: 4 bytes from the 3-byte
    // euro sign stand for text plus terminator.
    std::string written;  // terminator included where one is written
  } cases[] = {
      {Wide({0x20AC}), 2, 0, std::string(1, '\0')},  // does not fit: stays empty
      {Wide({0x20AC}), 3, 3, "\xE2\x82\xAC"},        // full: no terminator
      {Wide({0x20AC}), 4, 3, std::string("\xE2\x82\xAC", 4)},
      {u"ab", 0, 0, ""},
      {u"ab", 1, 1, "a"},
      {Wide({'a', 0xD83D, 0xDE00}), 4, 1, std::string("a", 2)},
  };
  // Here a character that does not fit is still followed by a terminator, unlike in UTF8ToWide:
  // 'a' and a pair with limit 4 need 1 + 4 bytes, so the result is 1 and a zero follows the 'a'.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.limit);
    char out[16];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(WideToUTF8(out, k.text.c_str(), k.limit), k.result);
    EXPECT_EQ(std::string(out, k.written.size()), k.written);
    EXPECT_EQ(out[k.written.size()], 'Z');
  }
  char out[2] = {'Z', 'Z'};
  // Null text counts as empty and is terminated, while UTF8ToWide answers E_NPOS for it.
  EXPECT_EQ(WideToUTF8(out, nullptr, 2), 0u);
  EXPECT_EQ(out[0], '\0');
}

// ---- UTF-8 / UTF-16 against iconv ----

// Converts with glibc's iconv; false when iconv refuses the input.
bool Iconv(const char *to, const char *from, const std::string &in, std::string *out)
{
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1)
    return false;
  // Four bytes per input byte is more than any conversion used here can produce, so a -1 from
  // iconv means bad input and not a full buffer.
  std::string buffer(in.size() * 4 + 16, '\0');
  // iconv takes a non-const source pointer, although it only moves the pointer along and leaves
  // the text alone.
  char *src = const_cast<char *>(in.data());
  size_t srcLeft = in.size();
  char *dst = buffer.data();
  size_t dstLeft = buffer.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == (size_t)-1)
    return false;
  // iconv lowers dstLeft by what it wrote, so the difference is the length of the result.
  buffer.resize(buffer.size() - dstLeft);
  *out = buffer;
  return true;
}

// Joins each low and high byte: 3D D8 becomes 0xD83D. Without the unsigned casts, a low byte of
// 0x80 or more would be sign-extended where char is signed and would overwrite the high half.
std::u16string FromUtf16Le(const std::string &bytes)
{
  std::u16string units(bytes.size() / 2, 0);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = char16_t((unsigned char)bytes[2 * i] | (unsigned char)bytes[2 * i + 1] << 8);
  return units;
}

// A random code point, spread over the four UTF-8 forms, never 0 or a surrogate.
uint32_t RandomCodePoint(std::mt19937 &rng)
{
  // The 3-byte form is split in two to leave out the surrogates 0xD800 to 0xDFFF. Choosing a range
  // first keeps short forms frequent; an even draw over all code points would give 4-byte forms
  // nearly every time.
  static const uint32_t ranges[][2] = {{1, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF},
                                       {0x10000, 0x10FFFF}};
  const auto &r = ranges[rng() % 5];
  return std::uniform_int_distribution<uint32_t>(r[0], r[1])(rng);
}

TEST_F(CodecTest, RoundTripsRandomValidTextAgainstIconv)
{
  std::mt19937 rng(20240601);
  for (int trial = 0; trial < 400; ++trial) {
    size_t length = rng() % 200;
    std::string utf32;
    // Lays each code point out as four bytes, lowest first, as UTF-32LE wants: 0x20AC becomes AC
    // 20 00 00.
    for (size_t i = 0; i < length; ++i) {
      uint32_t c = RandomCodePoint(rng);
      for (int b = 0; b < 4; ++b)
        utf32.push_back(char(c >> (8 * b)));
    }
    // Both expected texts come from the same UTF-32 source, so neither direction of the codec is
    // checked against its own output. The names with LE also keep iconv from adding a byte order
    // mark, which would shift every unit.
    std::string utf8, utf16le;
    ASSERT_TRUE(Iconv("UTF-8", "UTF-32LE", utf32, &utf8));
    ASSERT_TRUE(Iconv("UTF-16LE", "UTF-32LE", utf32, &utf16le));
    std::u16string utf16 = FromUtf16Le(utf16le);

    ASSERT_EQ(UTF8ToWide(nullptr, utf8.c_str(), 0), utf16.size());
    std::vector<char16_t> wide(utf16.size() + 1, kUntouched);
    ASSERT_EQ(UTF8ToWide(wide.data(), utf8.c_str(), wide.size()), utf16.size());
    // Reading up to the first zero is enough because RandomCodePoint never gives 0.
    EXPECT_EQ(std::u16string(wide.data()), utf16);

    ASSERT_EQ(WideToUTF8(nullptr, utf16.c_str(), 0), utf8.size());
    std::vector<char> narrow(utf8.size() + 1, 'Z');
    ASSERT_EQ(WideToUTF8(narrow.data(), utf16.c_str(), narrow.size()), utf8.size());
    EXPECT_EQ(std::string(narrow.data()), utf8);
  }
}

// Random byte strings: whatever iconv accepts must convert the same; whatever
// iconv refuses must be refused too, except the 3-byte surrogate forms, which
// this codec accepts on purpose.
TEST_F(CodecTest, RandomBytesAgreeWithIconv)
{
  std::mt19937 rng(7);
  const unsigned char interesting[] = {0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                       0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF, 0x90, 0x8F};
  int accepted = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text;
    // One to six bytes, about half from the list and half continuation bytes, so that well-formed
    // sequences turn up by chance. None is 0, so the codec and iconv see the same length.
    for (size_t n = 1 + rng() % 6; n > 0; --n)
      text.push_back(char(rng() % 2 ? interesting[rng() % sizeof interesting] : 0x80 + rng() % 0x40));
    std::string utf16le;
    bool iconvOk = Iconv("UTF-16LE", "UTF-8", text, &utf16le);
    size_t ours = UTF8ToWide(nullptr, text.c_str(), 0);
    SCOPED_TRACE(testing::PrintToString(text));
    if (iconvOk) {
      ++accepted;
      ASSERT_EQ(ours, utf16le.size() / 2);
      std::vector<char16_t> wide(ours + 1);
      ASSERT_EQ(UTF8ToWide(wide.data(), text.c_str(), wide.size()), ours);
      EXPECT_EQ(std::u16string(wide.data(), ours), FromUtf16Le(utf16le));
    } else if (ours != E_NPOS) {
      // 0xED leads each 3-byte surrogate form, so a text without it has no excuse for being
      // accepted.
      EXPECT_NE(text.find("\xED"), std::string::npos) << "accepted something iconv refuses";
    }
  }
  // Guards against an empty test: if iconv refused nearly everything, the comparison of results
  // would hardly run.
  EXPECT_GT(accepted, 100);
}

// ---- Base64 ----

TEST_F(CodecTest, Base64Table)
{
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},         {"a", "YQ=="},         {"ab", "YWI="},      {"abc", "YWJj"},
      {"abcd", "YWJjZA=="}, {std::string("\0\0\0", 3), "AAAA"}, {"\xFF\xFF\xFF", "////"},
      {"\xFB\xEF", "++8="},
  };
  // For "a", the bits 01100001 padded to 011000 010000 are 24 and 16, giving "YQ" and two '=' to
  // fill the group.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    char text[32];
    std::memset(text, 'Z', sizeof text);
    EXPECT_EQ(Base64Encode(nullptr, k.bytes.data(), k.bytes.size()), k.text.size());
    // Null data with a real output asks for the buffer size, terminator included, and writes
    // nothing: 5 for "abc", where the measuring call above gives 4.
    EXPECT_EQ(Base64Encode(text, nullptr, k.bytes.size()), k.text.size() + 1);
    EXPECT_EQ(text[0], 'Z');
    ASSERT_EQ(Base64Encode(text, k.bytes.data(), k.bytes.size()), k.text.size());
    EXPECT_EQ(std::string(text), k.text);

    unsigned char bytes[32];
    std::memset(bytes, 0xA5, sizeof bytes);
    EXPECT_EQ(Base64Decode(nullptr, k.text.c_str(), E_NPOS), k.bytes.size());
    ASSERT_EQ(Base64Decode(bytes, k.text.c_str(), E_NPOS), k.bytes.size());
    EXPECT_EQ(std::string((char *)bytes, k.bytes.size()), k.bytes);
    EXPECT_EQ(bytes[k.bytes.size()], 0xA5);  // nothing beyond the result
  }
}

TEST_F(CodecTest, Base64DecodeRefusesBadText)
{
  const char *cases[] = {
      "YW Jj",     // blank inside
      "YWJ",       // not whole groups
      "YWJjY",
      "=",         // '=' alone must not count padding in front of the text
      "==",
      "YWJj\n",
      "====",
      "A===",
      "YQ=a",      // '=' inside a group
      "Y=Q=",
      "YQ==YQ==",  // padding before the last group
      "YWJj!!!!",
  };
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    unsigned char bytes[16];
    EXPECT_EQ(Base64Decode(bytes, text, E_NPOS), E_NPOS);
  }
  // Measuring still refuses lengths that are not whole groups, though it accepts bad characters.
  EXPECT_EQ(Base64Decode(nullptr, "=", E_NPOS), E_NPOS);
  EXPECT_EQ(Base64Decode(nullptr, "YWJ", 3), E_NPOS);
  EXPECT_EQ(Base64Decode(nullptr, nullptr, 4), E_NPOS);
  EXPECT_EQ(LastCode(), 0);
}

// Shows what a caller may rely on besides the result. When only measuring, "!!!!!!==" counts as
// two groups, 6 bytes, less 2 for the padding.
TEST_F(CodecTest, Base64DecodeDetails)
{
  unsigned char bytes[16];
  std::memset(bytes, 0xA5, sizeof bytes);
  // Bytes of groups before the bad one stay written.
  EXPECT_EQ(Base64Decode(bytes, "YWJjZGVm!!!!", E_NPOS), E_NPOS);
  // Groups are decoded one at a time, so the two good ones have delivered six bytes before the
  // third is refused.
  EXPECT_EQ(std::string((char *)bytes, 6), "abcdef");
  EXPECT_EQ(bytes[6], 0xA5);
  // An explicit length reads that many characters only.
  EXPECT_EQ(Base64Decode(bytes, "YWJjYQ==", 4), 3u);
  EXPECT_EQ(Base64Decode(bytes, "YWJj", 0), 0u);
  // The measuring call does not look at the characters.
  EXPECT_EQ(Base64Decode(nullptr, "!!!!!!==", E_NPOS), 4u);
  // Measuring with an impossible length does not overflow.
  EXPECT_EQ(Base64Encode(nullptr, "", E_NPOS), E_NPOS);
}

TEST_F(CodecTest, Base64MatchesOpenSSLForLengthsUpTo2048)
{
  std::mt19937 rng(1321);
  std::vector<unsigned char> data(2048), decoded(2048 + 3);
  for (auto &b : data)
    b = (unsigned char)rng();
  // 2048 bytes need 683 groups, 2732 characters and a terminator; the 2738 here cover that.
  std::vector<unsigned char> reference(4 * 2048 / 3 + 8);
  std::vector<char> text(reference.size());
  for (size_t length = 0; length <= 2048; ++length) {
    SCOPED_TRACE(length);
    int refLength = EVP_EncodeBlock(reference.data(), data.data(), (int)length);
    ASSERT_EQ(Base64Encode(text.data(), data.data(), length), (size_t)refLength);
    // The extra byte compares the terminator as well.
    ASSERT_EQ(std::memcmp(text.data(), reference.data(), refLength + 1), 0);

    // OpenSSL's decoder counts the padding as zero bytes.
    int refDecoded = EVP_DecodeBlock(decoded.data(), reference.data(), refLength);
    // A length of 4 leaves 1 byte over, so pad is 2 and OpenSSL reports 6 decoded bytes where
    // Base64Decode reports 4.
    size_t pad = length % 3 == 0 ? 0 : 3 - length % 3;
    ASSERT_EQ((size_t)refDecoded, length + pad);
    // One byte more than needed, so that a decoder writing the padding bytes as well is caught.
    std::vector<unsigned char> ours(length + 1, 0xA5);
    ASSERT_EQ(Base64Decode(ours.data(), text.data(), E_NPOS), length);
    ASSERT_EQ(std::memcmp(ours.data(), decoded.data(), length), 0);
    ASSERT_EQ(std::memcmp(ours.data(), data.data(), length), 0);
    ASSERT_EQ(ours[length], 0xA5);
  }
}

// ---- hexadecimal ----

TEST_F(CodecTest, HexTable)
{
  char text[8];
  EXPECT_EQ(HexEncode(text, "\x00\xAB", 2), 4u);
  EXPECT_STREQ(text, "00AB");
  std::memset(text, 'Z', sizeof text);
  EXPECT_EQ(HexEncode(nullptr, "\x00\xAB", 2), 4u);
  // Null data gives the bare digit count here, without the terminator that Base64Encode adds in
  // the same case.
  EXPECT_EQ(HexEncode(text, nullptr, 2), 4u);
  EXPECT_EQ(text[0], 'Z');
  EXPECT_EQ(HexEncode(text, "", 0), 0u);
  EXPECT_STREQ(text, "");
  // Twice this length does not fit in size_t, so it is refused instead of wrapping to a small
  // size.
  EXPECT_EQ(HexEncode(nullptr, "", E_NPOS), E_NPOS);

  struct Case {
    const char *text;
    size_t length;
    size_t result;
    std::string bytes;  // written bytes (those before a bad pair on failure)
  } cases[] = {
      {"00ab", E_NPOS, 2, std::string("\x00\xAB", 2)},
      {"00AB", E_NPOS, 2, std::string("\x00\xAB", 2)},
      {"abc", E_NPOS, 1, "\xAB"},  // a last odd digit is ignored
      {"aBcDeF", E_NPOS, 3, "\xAB\xCD\xEF"},
      {"abcd", 2, 1, "\xAB"},
      {"", E_NPOS, 0, ""},
      {"0g", E_NPOS, E_NPOS, ""},
      {"ab0g", E_NPOS, E_NPOS, "\xAB"},
      {"ab g", E_NPOS, E_NPOS, "\xAB"},
      {"ab:0", E_NPOS, E_NPOS, "\xAB"},
  };
  // Pairs are written as they are read, so "ab0g" leaves AB in the buffer and then fails, with
  // nothing stored for the bad pair.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    unsigned char bytes[8];
    std::memset(bytes, 0xA5, sizeof bytes);
    EXPECT_EQ(HexDecode(bytes, k.text, k.length), k.result);
    EXPECT_EQ(std::string((char *)bytes, k.bytes.size()), k.bytes);
    EXPECT_EQ(bytes[k.bytes.size()], 0xA5);
  }
  // Half the character count, without a look at the digits; a caller must still check the result
  // of the real decode.
  EXPECT_EQ(HexDecode(nullptr, "zzzz", E_NPOS), 2u);  // measuring only
  EXPECT_EQ(HexDecode(nullptr, nullptr, 2), E_NPOS);
}

TEST_F(CodecTest, HexRoundTripsEveryByte)
{
  unsigned char all[256], back[256];
  for (int i = 0; i < 256; ++i)
    all[i] = (unsigned char)i;
  // Two digits for each of 256 bytes, and the terminator.
  char text[513];
  ASSERT_EQ(HexEncode(text, all, 256), 512u);
  for (int i = 0; i < 256; ++i) {
    char expected[3];
    // Upper case is part of the expected output, while decoding takes either case.
    std::snprintf(expected, sizeof expected, "%02X", i);
    ASSERT_EQ(std::string(text + 2 * i, 2), expected);
  }
  ASSERT_EQ(HexDecode(back, text, E_NPOS), 256u);
  EXPECT_EQ(std::memcmp(all, back, 256), 0);
}

}  // namespace
