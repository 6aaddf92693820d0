// Text scanning and number parsing: character sets, Boyer-Moore search,
// integer and real parsers, physical quantities.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/scan.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;
using kivora::test::LastCode;

class ScanTest : public CoreTest {};

// ---------------------------------------------------------------- sets

TEST_F(ScanTest, SortOrdersBytesAsUnsignedAndKeepsDuplicates)
{
  struct Case {
    const char *set;
    const char *sorted;
  } cases[] = {
      {"", ""},
      {"\r\n", "\n\r"},
      {" \t\n\r", "\t\n\r "},
      {"bab", "abb"},
      {"\xff\x01z", "\x01z\xff"},
      {"/*", "*/"},
  };
  for (const Case &c : cases) {
    std::string set = c.set;
    EXPECT_EQ(EScanSort(set.data()), set.data());
    EXPECT_EQ(set, c.sorted) << "set \"" << c.set << "\"";
  }
  EXPECT_EQ(EScanSort(nullptr), nullptr);
}

TEST_F(ScanTest, SkipAndFindEdgeCases)
{
  struct Case {
    const char *text;
    const char *set;
    size_t skip; // bytes EScanSkip passes over
    size_t find; // bytes EScanFind passes over
  } cases[] = {
      {"\t  x", "\t ", 3, 0},
      {"abc", "\n\r", 0, 3},
      {"", "\t ", 0, 0},
      {"abc", "", 0, 3},
      {"line\r\nnext", "\n\r", 0, 4},
      {"\"name\" comment", "\t \"", 1, 0},
      {"name\" comment", "\"", 0, 4},
      {"\xc3\xa9t\xc3\xa9", "\xa9\xc3", 2, 0}, // bytes above 0x7f are members too
      {"a*b/c", "*/", 0, 1},
      {"     ", " ", 5, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(EScanSkip(c.text, c.set), c.text + c.skip) << "skip \"" << c.text << "\"";
    EXPECT_EQ(EScanFind(c.text, c.set), c.text + c.find) << "find \"" << c.text << "\"";
  }
  const char *text = "abc";
  EXPECT_EQ(EScanSkip(text, nullptr), text);
  EXPECT_EQ(EScanFind(text, nullptr), text + 3);
  EXPECT_EQ(EScanSkip(nullptr, " "), nullptr);
  EXPECT_EQ(EScanFind(nullptr, " "), nullptr);
}

// A random set over the bytes 1..255 (biased towards a small alphabet so that
// members occur) of 0 to 40 distinct bytes: both the vector path (up to 16
// members) and the table path.
std::string RandomSet(std::mt19937 &rng, const std::string &alphabet)
{
  std::string set;
  size_t size = rng() % 41;
  for (size_t i = 0; i < size; ++i) {
    char c = rng() % 2 ? alphabet[rng() % alphabet.size()] : (char)(1 + rng() % 255);
    set.push_back(c);
  }
  return set;
}

TEST_F(ScanTest, SkipAndFindMatchStrspnAndStrcspn)
{
  std::mt19937 rng(12345);
  const std::string alphabet = "\t \r\nab\"\xb5\xc2";
  std::vector<char> buffer(512);
  for (int round = 0; round < 20000; ++round) {
    // Texts at every alignment, of lengths up to a few 64-byte lines.
    size_t offset = rng() % 64;
    size_t length = rng() % 300;
    size_t letters = 1 + rng() % alphabet.size();
    for (size_t i = 0; i < length; ++i)
      buffer[offset + i] = alphabet[rng() % letters];
    buffer[offset + length] = '\0';
    const char *text = buffer.data() + offset;
    std::string set = RandomSet(rng, alphabet);
    if (round % 3 == 0)
      EScanSort(set.data());
    ASSERT_EQ(EScanSkip(text, set.c_str()), text + strspn(text, set.c_str()))
        << "round " << round;
    ASSERT_EQ(EScanFind(text, set.c_str()), text + strcspn(text, set.c_str()))
        << "round " << round;
  }
}

TEST_F(ScanTest, SkipAndFindWithEveryByteInTheSet)
{
  std::string all;
  for (int c = 255; c >= 1; --c)
    all.push_back((char)c);
  const char *text = "any \xff text";
  EXPECT_EQ(EScanSkip(text, all.c_str()), text + strlen(text));
  EXPECT_EQ(EScanFind(text, all.c_str()), text);
  const char *empty = "";
  EXPECT_EQ(EScanFind(empty, all.c_str()), empty);
  EXPECT_EQ(EScanSkip(empty, all.c_str()), empty);
}

// The scanners read whole aligned chunks: texts that end at the last byte of
// a page followed by an inaccessible page, and texts that start at the first
// byte of a page behind one, must be scanned without a fault, and bytes that
// the chunks read in front of the text must not count.
TEST_F(ScanTest, SkipAndFindStayInsideTheTextsPages)
{
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  char *map = (char *)mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(map, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(map + 2 * page, page, PROT_NONE), 0);
  char *first = map + page;
  char *last = map + 2 * page - 1; // the terminating zero of texts at the end
  // Small sets and sets beyond the comparison path (more than 16 bytes).
  struct Set {
    const char *set;
    bool find;
    char member; // the text's bytes
    char stop;   // the bytes in front of the text
  } sets[] = {
      {"\t ", false, ' ', 'x'},
      {"\n\r", true, 'x', '\n'},
      {" ABCDEFGHIJKLMNOPQRSTUVWXYZ", false, ' ', 'x'},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", true, 'x', 'A'},
  };
  auto scan = [](const Set &s, const char *text) {
    return s.find ? EScanFind(text, s.set) : EScanSkip(text, s.set);
  };
  for (const Set &s : sets) {
    SCOPED_TRACE(s.set);
    for (size_t length = 0; length < 100; ++length) {
      memset(first, s.stop, page - 1 - length);
      memset(last - length, s.member, length);
      *last = '\0';
      ASSERT_EQ(scan(s, last - length), last) << length;
    }
    memset(first, s.member, page);
    first[150] = '\0';
    for (size_t start = 0; start < 150; ++start)
      ASSERT_EQ(scan(s, first + start), first + 150) << start;
  }
  munmap(map, 3 * page);
}

// ---------------------------------------------------------------- search

struct SearchDeleter {
  void operator()(char *handle) const
  {
    if (handle != nullptr)
      free(EScanSearchBlock(handle));
  }
};
using Search = std::unique_ptr<char, SearchDeleter>;

Search MakeSearch(const std::string &pattern)
{
  return Search(EScanSearchInit(pattern.data(), pattern.size()));
}

TEST_F(ScanTest, SearchEdgeCases)
{
  struct Case {
    const char *pattern;
    const char *text;
    long position; // -1: not found
  } cases[] = {
      {"aba", "xxabab", 2},
      {"ab", "xxxab", 3},       // two bytes at the very end
      {"b", "aaab", 3},
      {"abcd", "abc", -1},      // longer than the text
      {"", "abc", 0},
      {"", "", 0},
      {"abc", "abc", 0},
      {"abc", "ab", -1},
      {"aa", "a", -1},
      {"bcabd", "abcabcabdx", 4},
      {"xyz", "xyxyxyz", 4},
  };
  for (const Case &c : cases) {
    Search search = MakeSearch(c.pattern);
    ASSERT_TRUE(search) << c.pattern;
    const char *found = EScanSearch(search.get(), c.text, strlen(c.text));
    long position = found ? (long)(found - c.text) : -1;
    EXPECT_EQ(position, c.position) << "\"" << c.pattern << "\" in \"" << c.text << "\"";
  }
  Search search(EScanSearchInit("abc", E_NPOS));
  ASSERT_TRUE(search);
  EXPECT_EQ(EScanSearch(search.get(), nullptr, 3), nullptr);
  EXPECT_EQ(EScanSearch(nullptr, "abc", 3), nullptr);
  EXPECT_EQ(EScanSearch(search.get(), "abc", E_NPOS), nullptr);
  EXPECT_EQ(EScanSearchInit(nullptr, 3), nullptr);
}

TEST_F(ScanTest, SearchSeesZeroBytesAsText)
{
  const char text[] = "ab\0cd\0ef";
  Search search = MakeSearch(std::string("d\0e", 3));
  ASSERT_TRUE(search);
  EXPECT_EQ(EScanSearch(search.get(), text, sizeof text - 1), text + 4);
}

// The documented block layout, checked against the textbook definition of
// the two tables (computed here the slow way).
TEST_F(ScanTest, SearchTablesFollowTheirDefinition)
{
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    size_t m = 3 + rng() % 20;
    size_t letters = 1 + rng() % 3;
    std::string pattern;
    for (size_t i = 0; i < m; ++i)
      pattern.push_back((char)('a' + rng() % letters));
    Search search = MakeSearch(pattern);
    ASSERT_TRUE(search);
    const char *handle = search.get();
    size_t length;
    memcpy(&length, handle - sizeof(size_t), sizeof length);
    ASSERT_EQ(length, m);
    ASSERT_EQ(std::string(handle, m), pattern);

    std::vector<size_t> bad(256, m);
    for (size_t i = 0; i + 1 < m; ++i)
      bad[(unsigned char)pattern[i]] = m - 1 - i;
    std::vector<size_t> good(m);
    size_t lastPrefix = m - 1;
    for (size_t k = m; k >= 1; --k) {
      if (pattern.compare(k, m - k, pattern, 0, m - k) == 0)
        lastPrefix = k;
      good[k - 1] = lastPrefix + (m - k);
    }
    for (size_t i = 0; i + 1 < m; ++i) {
      size_t s = 0;
      while (s < i && pattern[i - s] == pattern[m - 1 - s])
        ++s;
      if (pattern[i - s] != pattern[m - 1 - s])
        good[m - 1 - s] = m - 1 - i + s;
    }
    const char *block = (const char *)EScanSearchBlock(handle);
    for (size_t c = 0; c < 256; ++c) {
      size_t entry;
      memcpy(&entry, block + c * sizeof(size_t), sizeof entry);
      ASSERT_EQ(entry, bad[c]) << pattern << " byte " << c;
    }
    for (size_t j = 0; j < m; ++j) {
      size_t entry;
      memcpy(&entry, handle + m + j * sizeof(size_t), sizeof entry);
      ASSERT_EQ(entry, good[j]) << pattern << " index " << j;
    }
  }
}

TEST_F(ScanTest, SearchMatchesMemmem)
{
  std::mt19937 rng(99);
  for (int round = 0; round < 20000; ++round) {
    size_t letters = 1 + rng() % 4;
    size_t n = rng() % 200;
    std::string text;
    for (size_t i = 0; i < n; ++i)
      text.push_back((char)("ab\0c"[rng() % letters]));
    // Patterns cut out of the text (so they occur) or random.
    std::string pattern;
    size_t m = rng() % 12;
    if (round % 2 == 0 && n > 0) {
      size_t at = rng() % n;
      pattern = text.substr(at, m);
    } else {
      for (size_t i = 0; i < m; ++i)
        pattern.push_back((char)("ab\0c"[rng() % letters]));
    }
    Search search = MakeSearch(pattern);
    ASSERT_TRUE(search);
    const void *expected = memmem(text.data(), text.size(), pattern.data(), pattern.size());
    ASSERT_EQ((const void *)EScanSearch(search.get(), text.data(), text.size()), expected)
        << "round " << round;
  }
}

// A long repetitive pattern builds its tables in linear time (a quadratic
// construction would take minutes here) and is still found.
TEST_F(ScanTest, SearchLongRepetitivePattern)
{
  std::string pattern(200000, 'a');
  pattern.back() = 'b';
  std::string text = std::string(300000, 'a') + "b";
  Search search = MakeSearch(pattern);
  ASSERT_TRUE(search);
  EXPECT_EQ(EScanSearch(search.get(), text.data(), text.size()),
            text.data() + text.size() - pattern.size());
}

TEST_F(ScanTest, SearchInitOutOfMemoryGivesNull)
{
  ECoreFailAllocation(1);
  EXPECT_EQ(EScanSearchInit("abc", 3), nullptr);
  // Patterns longer than 256 bytes need a second, temporary block.
  std::string longPattern(300, 'x');
  ECoreFailAllocation(2);
  EXPECT_EQ(EScanSearchInit(longPattern.data(), longPattern.size()), nullptr);
  ECoreFailAllocation(0);
  EXPECT_EQ(LastCode(), 0); // the scanners record nothing
}

// ---------------------------------------------------------------- integers

constexpr long kRefused = -1;

TEST_F(ScanTest, NaturalAndHexadecimal)
{
  struct Case {
    const char *text;
    bool hex;
    long used; // bytes read, kRefused when null
    uint32_t value;
  } cases[] = {
      {"0", false, 1, 0},
      {"123abc", false, 3, 123},
      {"4294967295", false, 10, 4294967295u},
      {"4294967296", false, 10, 0}, // modulo 2^32
      {"4294967297", false, 10, 1},
      {"-1", false, kRefused, 0},
      {" 1", false, kRefused, 0},
      {"", false, kRefused, 0},
      {"1fZ", true, 2, 31},
      {"0x1f", true, 1, 0},
      {"FFFFFFFF", true, 8, 0xFFFFFFFFu},
      {"123456789", true, 9, 0x23456789u}, // modulo 2^32
      {"aBcD", true, 4, 0xABCD},
      {"g", true, kRefused, 0},
  };
  for (const Case &c : cases) {
    uint32_t value = 77;
    char *end = c.hex ? EScanHex(c.text, &value) : EScanNat(c.text, &value);
    if (c.used == kRefused) {
      EXPECT_EQ(end, nullptr) << c.text;
      EXPECT_EQ(value, 77u) << c.text;
    } else {
      EXPECT_EQ(end, c.text + c.used) << c.text;
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  uint32_t value;
  EXPECT_EQ(EScanNat(nullptr, &value), nullptr);
  EXPECT_EQ(EScanHex("1", nullptr), nullptr);
}

TEST_F(ScanTest, WholeNumbers)
{
  struct Case {
    const char *text;
    long used;
    int32_t value;
  } cases[] = {
      {"- 12", 4, -12},
      {"-\t 12x", 5, -12},
      {"+7", 2, 7},
      {"42", 2, 42},
      {" 12", kRefused, 0},
      {"-a", kRefused, 0},
      {"-", kRefused, 0},
      {"+ ", kRefused, 0},
      {"2147483647", 10, 2147483647},
      {"-2147483648", 11, INT32_MIN},
      {"2147483648", 10, INT32_MIN}, // modulo 2^32
      {"4294967295", 10, -1},
      {"-4294967297", 11, -1},
  };
  for (const Case &c : cases) {
    for (auto parse : {EScanInt, EScanWhole}) {
      int32_t value = 77;
      char *end = parse(c.text, &value);
      if (c.used == kRefused) {
        EXPECT_EQ(end, nullptr) << c.text;
        EXPECT_EQ(value, 77) << c.text;
      } else {
        EXPECT_EQ(end, c.text + c.used) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
      }
    }
  }
}

// ---------------------------------------------------------------- reals

enum class Real { kValue, kNaN, kRefused };

struct RealCase {
  const char *text;
  Real kind;
  long used;
  double value; // compared after rounding to double
};

void ExpectReal(const RealCase &c, const char *end, long double value)
{
  SCOPED_TRACE(c.text);
  switch (c.kind) {
    case Real::kRefused:
      EXPECT_EQ(end, nullptr);
      EXPECT_EQ(value, 77.0L);
      return;
    case Real::kNaN:
      EXPECT_EQ(end, c.text + c.used);
      EXPECT_TRUE(std::isnan(value));
      return;
    case Real::kValue:
      EXPECT_EQ(end, c.text + c.used);
      EXPECT_EQ((double)value, c.value);
      EXPECT_EQ(std::signbit(value), std::signbit(c.value));
      return;
  }
}

TEST_F(ScanTest, RealNumbers)
{
  const RealCase cases[] = {
      {"1.5e3", Real::kValue, 5, 1500},
      {"-.25", Real::kValue, 4, -0.25},
      {"5.", Real::kValue, 2, 5},
      {"5.x", Real::kValue, 2, 5},
      {"NaN", Real::kNaN, 3, 0},
      {"nan", Real::kNaN, 3, 0},
      {"-nAn", Real::kNaN, 4, 0},
      {"-inf", Real::kValue, 4, -HUGE_VAL},
      {"Infinity", Real::kValue, 3, HUGE_VAL},
      {"1e", Real::kRefused, 0, 0},
      {"1e+", Real::kRefused, 0, 0},
      {"1e+ 2", Real::kValue, 5, 100},
      {"1E-2", Real::kValue, 4, 0.01},
      {" \t- 3.75", Real::kValue, 8, -3.75},
      {"12abc", Real::kValue, 2, 12},
      {"1.2.3", Real::kValue, 3, 1.2},
      {".5", Real::kValue, 2, 0.5},
      {"0", Real::kValue, 1, 0},
      {"-0", Real::kValue, 2, -0.0},
      {"0e5000", Real::kValue, 6, 0},  // stays 0, not 0 * infinity
      {"1e5000", Real::kValue, 6, HUGE_VAL},
      {"1e-5000", Real::kValue, 7, 0},
      {"123456789012", Real::kValue, 12, 123456789012.0},
      {"x", Real::kRefused, 0, 0},
      {"", Real::kRefused, 0, 0},
      {"-", Real::kRefused, 0, 0},
      {"in", Real::kRefused, 0, 0},
  };
  for (const RealCase &c : cases) {
    long double value = 77.0L;
    const char *end = EScanReal(c.text, &value);
    ExpectReal(c, end, value);
  }
  EXPECT_EQ(EScanReal(nullptr, nullptr), nullptr);
}

// Numbers at the edges of the extended range, and exponents past 32 bits: the
// value is the one in range (compared in extended precision, to a relative
// 1e-15 for the ones built from powers of ten), never a wrapped exponent's.
TEST_F(ScanTest, RealNumbersAtTheLimitsOfTheRange)
{
  const std::string zeros5000(5000, '0');
  struct Case {
    std::string text;
    long double value;
  } cases[] = {
      {"1e4932", 1e4932L},
      {"0.1e4933", 1e4932L},            // the power alone overflows
      {"0.01e4934", 1e4932L},
      {"1000e-4953", 1e-4950L},         // the power alone underflows
      {"1e4933", HUGE_VALL},
      {"1e-4960", 0.0L},
      {"1e2147483647", HUGE_VALL},
      {"1e3000000000", HUGE_VALL},      // wrapped: -1294967296, gave 0
      {"1e4294967297", HUGE_VALL},      // wrapped: 1, gave 10
      {"1e-4294967295", 0.0L},          // wrapped: 1, gave 10
      {"-1e99999999999999999999", -HUGE_VALL},
      {"0e3000000000", 0.0L},
      {"-0e-3000000000", -0.0L},
      {"1" + zeros5000, HUGE_VALL},
      {"1" + zeros5000 + "e-5000", 1.0L},  // gave infinity times zero, a NaN
      {"1" + zeros5000 + ".5e-4990", 1e10L},
      {"-2" + zeros5000 + "e-4999", -20.0L},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    long double value = 77.0L;
    const char *end = EScanReal(c.text.c_str(), &value);
    ASSERT_EQ(end, c.text.c_str() + c.text.size());
    ASSERT_FALSE(std::isnan(value));
    EXPECT_EQ(std::signbit(value), std::signbit(c.value));
    if (std::isinf(c.value) || c.value == 0.0L)
      EXPECT_EQ(value, c.value);
    else
      EXPECT_LE(fabsl(value - c.value), fabsl(c.value) * 1e-15L) << (double)(value / c.value);
  }
}

// ---------------------------------------------------------------- physical quantities

TEST_F(ScanTest, PhysicalQuantities)
{
  const char *const kSquare = "m\xc2\xb2";  // m²
  const char *const kCube = "m\xc2\xb3";    // m³
  struct Case {
    const char *text;
    const char *unit;
    long used; // kRefused: null
    double value;
  } cases[] = {
      {"5 km", "m", 4, 5000},
      {"3 mm", "m", 4, 0.003},
      {"2 \xc2\xb5m", "m", 5, 2e-6},
      {"2 mkm", "m", 5, 2e-6},
      {"4 dam", "m", 5, 40},
      {"5 dm", "m", 4, 0.5},
      {"7 m", "m", 3, 7},
      {"7 s", "m", 2, 7},      // unit missing: the pointer is at the s
      {"7", "m", 1, 7},
      {"3 xm", "m", 2, 3},     // not a prefix
      {"7\tMm", "m", 4, 7e6},
      {"1 km\xc2\xb2", kSquare, 6, 1e6},
      {"1 cm\xc2\xb3", kCube, 6, 1e-6},
      {"1 km/s", "m/s", 6, 1000},
      {"2 km\xc2\xb2/s", "m\xc2\xb2/s", 8, 2e6},
      {"2 km/s\xc2\xb2", "m/s\xc2\xb2", 8, 2000}, // the power is the first part's
      {"1.5 ks", "s", 6, 1500},
      {"5 km", "", 1, 5},      // no unit: only the number
      {"5 km", nullptr, 1, 5},
      {"km", "m", kRefused, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + (c.unit ? c.unit : "(null)"));
    long double value = 77.0L;
    char *end = EScanPhys(c.text, c.unit, &value);
    if (c.used == kRefused) {
      EXPECT_EQ(end, nullptr);
      EXPECT_EQ(value, 77.0L);
      continue;
    }
    EXPECT_EQ(end, c.text + c.used);
    EXPECT_NEAR((double)value, c.value, std::fabs(c.value) * 1e-15);
  }
  long double value;
  EXPECT_EQ(EScanPhys(nullptr, "m", &value), nullptr);
}

TEST_F(ScanTest, FormatPhysicalQuantities)
{
  struct Case {
    const char *unit;
    long double value;
    int precision;
    const char *text;
  } cases[] = {
      {"s", 0.0015L, 6, "1.5ms"},
      {"s", 1500.0L, 6, "1.5ks"},
      {"s", 2.0L, 6, "2s"},
      {"s", 0.0L, 6, "0s"},
      {"s", -0.0015L, 6, "-1.5ms"},
      {"s", 1000.0L, 6, "1ks"},     // lower bounds belong to their interval
      {"s", 999.0L, 6, "999s"},
      {"s", 0.001L, 6, "1ms"},
      {"s", 2e-6L, 6, "2us"},       // micro is written u
      {"s", 1e-30L, 6, "1e-06ys"},  // below z, still y
      {"s", 3e27L, 6, "3000Ys"},
      {"s", 0.05L, 6, "50ms"},      // c and d are never chosen
      {"s", 123.456789L, 3, "123s"},
      {"m\xc2\xb2", 2e6L, 6, "2km\xc2\xb2"},
      {"m\xc2\xb2", 3e-6L, 6, "3mm\xc2\xb2"},
      {"m\xc2\xb3", 1e9L, 6, "1km\xc2\xb3"},
      {"", 0.0015L, 6, "0.0015"},
      {nullptr, 1500.0L, 2, "1.5e+03"},
      {"s", (long double)NAN, 6, "nans"},
  };
  for (const Case &c : cases) {
    char buffer[64];
    int length = EConvPhysPrec(buffer, sizeof buffer, c.unit, c.value, c.precision);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(length, (int)strlen(c.text));
  }
}

TEST_F(ScanTest, FormatPhysicalQuantityIntoSmallBuffer)
{
  char buffer[4] = "xyz";
  EXPECT_EQ(EConvPhysPrec(buffer, sizeof buffer, "s", 0.0015L, 6), 5);
  EXPECT_STREQ(buffer, "1.5");
  EXPECT_EQ(EConvPhysPrec(nullptr, 32, "s", 0.0015L, 6), 5);
  EXPECT_EQ(EConvPhysPrec(buffer, 0, "s", 2.0L, 6), 2);
  EXPECT_STREQ(buffer, "1.5"); // size 0: nothing written
}

}  // namespace
