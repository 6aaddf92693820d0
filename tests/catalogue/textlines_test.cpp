// Reading UTF-8 text files into lines: which byte sequences count as UTF-8,
// and where lines end.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/textlines.h"
#include "support.h"

namespace {

using kivora::test::TempDir;

struct Utf8Case {
  const char *what;
  std::string bytes;
  bool valid;
};

TEST(TextLinesTest, AcceptsExactlyTheShortestFormsOfUnicodeScalarValues)
{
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

struct LinesCase {
  const char *what;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(TextLinesTest, SplitsAtEveryKindOfLineEnd)
{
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
  lines.Add("left over");
  EXPECT_FALSE(ReadUtf8Lines(dir.File("missing"), lines));
  EXPECT_TRUE(lines.IsEmpty());
  lines.Add("left over");
  EXPECT_FALSE(ReadUtf8Lines(dir.Path(), lines));
  EXPECT_TRUE(lines.IsEmpty());
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File("bad"), "good\r\n\xFF\r\n"));
  EXPECT_FALSE(ReadUtf8Lines(dir.File("bad"), lines));
  EXPECT_TRUE(lines.IsEmpty());
}

} // namespace
