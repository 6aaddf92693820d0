// Reading text files into lines: which byte sequences count as UTF-8, the
// decoding of lines that are not UTF-8 (checked byte by byte against the C
// library's converter), where lines end, what the line reader keeps of long
// lines, and reads that stop early.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/textlines.h"
#include "support.h"

namespace {

using kivora::test::TempDir;

// `bytes` is a std::string because its stored length lets a case hold a NUL.
struct Utf8Case {
  const char *what;
  std::string bytes;
  bool valid;
};

TEST(TextLinesTest, AcceptsExactlyTheShortestFormsOfUnicodeScalarValues)
{
  // The invalid rows sit just past the valid limits. C1 BF would decode to U+007F, which fits one
  // byte, E0 9F BF to U+07FF, which fits two, and F0 8F BF BF to U+FFFF, which fits three. ED 9F
  // BF is U+D7FF, the last value before the surrogates, and F4 8F BF BF is U+10FFFF.
  const Utf8Case cases[] = {
      {"empty", "", true},
      {"ASCII with a NUL", std::string("a\0b", 3), true},
      {"two, three and four bytes", "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"the last before the surrogates", "\xED\x9F\xBF", true},
      {"a lone continuation byte", "\x80", false},
      {"an overlong two-byte form", "\xC1\xBF", false},
      {"an overlong three-byte form", "\xE0\x9F\xBF", false},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", false},
      {"an encoded surrogate", "\xED\xB0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a lead byte F5", "\xF5\x80\x80\x80", false},
      {"a sequence cut off at the end", "ab\xE6\x9D", false},
      {"a sequence broken by ASCII", "\xE6" "a\x9D", false},
  };
  for (const Utf8Case &c : cases)
    EXPECT_EQ(IsUtf8Text(c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}

// `lines` holds the expected lines as UTF-8, without their line ends.
struct LinesCase {
  const char *what;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(TextLinesTest, SplitsAtEveryKindOfLineEnd)
{
  // CR LF counts as one end, but LF CR as two, so "a\n\rb" has an empty line in the middle. An end
  // closes its line and opens no new one: "a\r\n" is one line.
  const LinesCase cases[] = {
      {"an empty file", "", {}},
      {"a last line without its end", "a\r\nb", {"a", "b"}},
      {"a last line end makes no empty line", "a\r\n", {"a"}},
      {"lone carriage returns and line feeds", "a\rb\nc", {"a", "b", "c"}},
      {"a line feed then a carriage return are two ends", "a\n\rb", {"a", "", "b"}},
      {"empty lines stay", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"a byte-order mark stays", "\xEF\xBB\xBFx", {"\xEF\xBB\xBFx"}},
  };
  TempDir dir;
  for (const LinesCase &c : cases) {
    const wxString path = dir.File("lines.txt");
    ASSERT_TRUE(kivora::test::WriteBytes(path, c.bytes));
    wxArrayString lines;
    ASSERT_TRUE(ReadUtf8Lines(path, lines)) << c.what;
    std::vector<std::string> got;
    for (const wxString &line : lines)
      got.push_back(std::string(line.utf8_str()));
    EXPECT_EQ(got, c.lines) << c.what;
  }
}

TEST(TextLinesTest, UnreadableOrInvalidFileGivesFalseAndNoLines)
{
  TempDir dir;
  wxArrayString lines;
  // The old entry shows that a failed read empties the array and does not merely add nothing.
  lines.Add("left over");
  EXPECT_FALSE(ReadUtf8Lines(dir.File("missing"), lines));
  EXPECT_TRUE(lines.IsEmpty());
  lines.Add("left over");
  EXPECT_FALSE(ReadUtf8Lines(dir.Path(), lines));
  EXPECT_TRUE(lines.IsEmpty());
  // The first line is valid, but FF never occurs in UTF-8, so the whole file is refused and "good"
  // must not stay behind.
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File("bad"), "good\r\n\xFF\r\n"));
  EXPECT_FALSE(ReadUtf8Lines(dir.File("bad"), lines));
  EXPECT_TRUE(lines.IsEmpty());
}

// The UTF-8 of one byte as glibc's iconv reads it in `page`, or an empty
// text when iconv leaves the byte undefined.
std::string IconvByte(const char *page, unsigned char byte)
{
  iconv_t convert = iconv_open("UTF-8", page);
  // The text returned here matches no decoded byte, so a missing converter fails the comparison
  // and is not counted as an undefined byte.
  if (convert == reinterpret_cast<iconv_t>(-1))
    return "<no converter>";
  char in = static_cast<char>(byte);
  char out[8];
  char *inAt = &in, *outAt = out;
  size_t inLeft = 1, outLeft = sizeof out;
  const size_t done = iconv(convert, &inAt, &inLeft, &outAt, &outLeft);
  // Closed before the result is looked at, so that both returns below release the converter.
  iconv_close(convert);
  if (done == static_cast<size_t>(-1))
    return std::string();
  // iconv has moved outAt past what it wrote, so the difference is the length of the character.
  return std::string(out, static_cast<size_t>(outAt - out));
}

TEST(TextLinesTest, CodePagesDecodeEveryByteAsTheCLibraryDoesAndKeepTheUndefinedOnes)
{
  const struct {
    const char *name;
    CodePage page;
  } pages[] = {{"CP1251", CodePage::Windows1251}, {"CP1252", CodePage::Windows1252}};
  for (const auto &page : pages) {
    int undefined = 0;
    // Starts at 1; zero bytes are covered by the DecodeLine cases.
    for (int byte = 1; byte < 256; ++byte) {
      SCOPED_TRACE(std::string(page.name) + " byte " + std::to_string(byte));
      const char in = static_cast<char>(byte);
      // Must be fresh for each byte, since the function appends to it.
      std::string ours;
      AppendCodePageAsUtf8(&in, 1, page.page, ours);
      std::string expected = IconvByte(page.name, static_cast<unsigned char>(byte));
      if (expected.empty()) {
        // Undefined: the control character of the same number.
        ++undefined;
        // Byte 0x81 in CP1252, for example, becomes U+0081, which is C2 81 in UTF-8.
        expected = std::string(wxString(wxUniChar(byte)).utf8_str());
      }
      EXPECT_EQ(ours, expected);
    }
    // CP1252 leaves five bytes undefined and CP1251 one. Without this bound, an iconv that failed
    // on many bytes would pass them off as undefined.
    EXPECT_LE(undefined, 5) << page.name;
  }
}

struct DecodeCase {
  const char *what;
  std::string bytes;
  std::string text; // as UTF-8
};

TEST(TextLinesTest, DecodeLineTakesUtf8AndElseTheCodePageWithZeroBytesReplaced)
{
  // In "\xC3\xA9 \xE9" the final E9 is no complete sequence, so C3 and A9 are also read as single
  // characters and become C3 83 and C2 A9. A zero byte becomes U+FFFD (EF BF BD) in either
  // decoding. Literals such as "\x81" "b" are split because a hex escape would swallow the
  // following letter.
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"UTF-8", "Gr\xC3\xB6\xC3\x9F" "e", "Gr\xC3\xB6\xC3\x9F" "e"},
      {"Windows-1252", "caf\xE9 \x80 5", "caf\xC3\xA9 \xE2\x82\xAC 5"},
      {"one bad byte makes the whole line Windows-1252", "\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},
      {"an encoded surrogate is no UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"an undefined byte", "a\x81" "b", "a\xC2\x81" "b"},
      {"a zero byte in UTF-8", std::string("a\0\xC3\xA9", 4), "a\xEF\xBF\xBD\xC3\xA9"},
      {"a zero byte in Windows-1252", std::string("\0\xE9", 2), "\xEF\xBF\xBD\xC3\xA9"},
  };
  for (const DecodeCase &c : cases) {
    const wxString text = DecodeLine(c.bytes.data(), c.bytes.size(), CodePage::Windows1252);
    EXPECT_EQ(std::string(text.utf8_str()), c.text) << c.what;
  }
  // The same bytes in the other code page.
  EXPECT_EQ(std::string(DecodeLine("\xCB\xE5\xF2\xEE", 4, CodePage::Windows1251).utf8_str()),
            "\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE");
}

// The lines that a TextLineReader gives of a file, each as its bytes, with
// " <cut>" behind a cut one; "<failed>" at the end when reading failed.
std::vector<std::string> ReadLines(int fd, size_t keep, uint64_t maxBytes = kNoReadLimit)
{
  // The descriptor stays the caller's to close.
  TextLineReader reader(fd, maxBytes);
  std::vector<std::string> lines;
  TextLine line;
  // Each line is copied with its explicit length, because it may contain zero bytes.
  while (reader.Next(line, keep))
    lines.push_back(std::string(line.bytes, line.length) + (line.cut ? " <cut>" : ""));
  // Next gives false at the end and on failure alike; only Failed tells them apart.
  if (reader.Failed())
    lines.push_back("<failed>");
  return lines;
}

// The same of a text in memory (never failed).
std::vector<std::string> ReadLinesInMemory(const std::string &text, size_t keep)
{
  TextLineReader reader(text.data(), text.size());
  std::vector<std::string> lines;
  TextLine line;
  while (reader.Next(line, keep))
    lines.push_back(std::string(line.bytes, line.length) + (line.cut ? " <cut>" : ""));
  EXPECT_FALSE(reader.Failed());
  return lines;
}

std::vector<std::string> ReadLines(const wxString &path, size_t keep, uint64_t maxBytes = kNoReadLimit)
{
  const int fd = open(path.fn_str(), O_RDONLY);
  // ASSERT_GE would not compile here, as it needs a function returning void.
  EXPECT_GE(fd, 0);
  std::vector<std::string> lines = ReadLines(fd, keep, maxBytes);
  close(fd);
  return lines;
}

// `keep` is the number of bytes wanted of each line; SIZE_MAX sets no limit.
struct ReaderCase {
  const char *what;
  std::string bytes;
  size_t keep;
  std::vector<std::string> lines;
};

TEST(TextLinesTest, LineReaderTrimsSkipsEmptyLinesAndKeepsWhatItIsAskedFor)
{
  // 65536 bytes, so "a" + piece + "b" makes a line of 65538.
  const std::string piece(size_t{1} << 16, 'x');
  // With keep 3, "abcdef" gives "abc" and is cut. "abc   \t" is not, since only trailing blanks
  // lie past the third byte. In "ab c" the c lies past it, so the line is cut and the blank inside
  // it stays as the third byte kept. The byte-order mark is dropped before counting, and only at
  // the start of the file.
  const ReaderCase cases[] = {
      {"an empty file", "", SIZE_MAX, {}},
      {"line ends of every kind, empty lines passed over", "a\r\nb\rc\n\n\r\nd", SIZE_MAX,
       {"a", "b", "c", "d"}},
      {"blanks and tabs at both ends go, inside they stay", " \t a \t b\t \r\n", SIZE_MAX, {"a \t b"}},
      {"a byte-order mark in front of the first line", "\xEF\xBB\xBF  x\r\n\xEF\xBB\xBFy", SIZE_MAX,
       {"x", "\xEF\xBB\xBFy"}},
      {"a byte-order mark alone", "\xEF\xBB\xBF\r\nx", SIZE_MAX, {"x"}},
      {"zero bytes are bytes of their line", std::string("a\0b\r\n\0\r\nc", 9), SIZE_MAX,
       {std::string("a\0b", 3), std::string("\0", 1), "c"}},
      {"a longer line is cut", "abcdef\r\nabc\r\n", 3, {"abc <cut>", "abc"}},
      {"blanks past what is kept do not cut", "abc   \t\r\nab c\r\n", 3, {"abc", "ab  <cut>"}},
      {"the mark does not count", "\xEF\xBB\xBF" "abc\r\n", 3, {"abc"}},
      {"lines across pieces", "a" + piece + "b\r\n" + piece + "\r\nc", SIZE_MAX,
       {"a" + piece + "b", piece, "c"}},
      {"a long line cut across pieces", piece + piece + "\r\nc", 4, {"xxxx <cut>", "c"}},
      {"blanks across pieces", "ab" + std::string((size_t{1} << 16) + 5, ' ') + "\r\nc", 2,
       {"ab", "c"}},
  };
  TempDir dir;
  for (const ReaderCase &c : cases) {
    const wxString path = dir.File("lines.txt");
    ASSERT_TRUE(kivora::test::WriteBytes(path, c.bytes));
    EXPECT_EQ(ReadLines(path, c.keep), c.lines) << c.what;
    // Both ways of building a reader must give the same lines, so they share one expectation.
    EXPECT_EQ(ReadLinesInMemory(c.bytes, c.keep), c.lines) << c.what << ", in memory";
  }
}

TEST(TextLinesTest, LineReaderFailsWhenAReadFailsOrTheFilePassesItsBound)
{
  TempDir dir;
  const wxString path = dir.File("lines.txt");
  ASSERT_TRUE(kivora::test::WriteBytes(path, "one\r\ntwo\r\nthree"));
  // The file has 5 + 5 + 5 = 15 bytes, and a bound equal to the size still reads it all. With 14
  // not even the two complete lines are given.
  EXPECT_EQ(ReadLines(path, SIZE_MAX, 15), (std::vector<std::string>{"one", "two", "three"}));
  // One byte past the bound: the line it cuts off is not given.
  EXPECT_EQ(ReadLines(path, SIZE_MAX, 14), (std::vector<std::string>{"<failed>"}));

  // A folder opens but cannot be read.
  const int folder = open(dir.Path().fn_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  // The int argument selects the overload that takes a descriptor. The open succeeds, so the
  // failure comes from the first read.
  EXPECT_EQ(ReadLines(folder, SIZE_MAX), (std::vector<std::string>{"<failed>"}));
  close(folder);
}

} // namespace
