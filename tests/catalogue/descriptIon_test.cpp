// Picture comments from descript.ion files: the parser over a table of file
// contents, the choice of the file, and the empty map of every failure.
#include "support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/descriptIon.h"
#include "core/alloc.h"
#include "run_as_nobody.h"

namespace {

using kivora::test::TempDir;
using kivora::test::WriteBytes;

wxString U(const char *utf8) { return wxString::FromUTF8(utf8); }

// One file content and the look-ups it must answer (name, comment; an empty
// comment for names the file does not give one).
struct ParseCase {
  const char *label;
  std::string bytes;
  std::vector<std::pair<const char *, const char *>> lookups; // UTF-8
};

const std::vector<ParseCase> &ParseCases()
{
  static const std::vector<ParseCase> cases = {
      {"plain entry", "a.jpg Summer 2010\n", {{"a.jpg", "Summer 2010"}, {"b.jpg", ""}}},
      {"trailing blanks and tabs are cut",
       "a.jpg Summer 2010  \t \n",
       {{"a.jpg", "Summer 2010"}}},
      {"leading blanks, tab separators, inner quotes kept",
       "  \t a.jpg\t\t said \"cheese\"  to me\n",
       {{"a.jpg", "said \"cheese\"  to me"}}},
      {"quoted name with blanks",
       "\"my photo.jpg\" At the sea\r\nb.jpg x\r\n",
       {{"my photo.jpg", "At the sea"}, {"my", ""}, {"b.jpg", "x"}}},
      {"quotes at the start of the comment are separators",
       "a.jpg \"quoted\"\n",
       {{"a.jpg", "quoted\""}}},
      {"CR LF, LF alone and CR alone, blank lines between",
       "a.jpg one\r\n\r\n  \r\nb.jpg two\rc.jpg three\n\n\nd.jpg four",
       {{"a.jpg", "one"}, {"b.jpg", "two"}, {"c.jpg", "three"}, {"d.jpg", "four"}}},
      {"blank lines before the first entry", "\r\n\n \t\r\na.jpg x\n", {{"a.jpg", "x"}}},
      {"a name listed twice takes its later comment",
       "a.jpg first\nb.jpg other\na.jpg second\n",
       {{"a.jpg", "second"}, {"b.jpg", "other"}}},
      {"a later entry without comment empties the comment",
       "a.jpg first\na.jpg\n",
       {{"a.jpg", ""}}},
      {"identical comments are shared",
       "a.jpg same\nb.jpg same\nc.jpg other\n",
       {{"a.jpg", "same"}, {"b.jpg", "same"}, {"c.jpg", "other"}}},
      {"quoted name with nothing after it",
       "\"x y.jpg\"\nb.jpg two\n",
       {{"x y.jpg", ""}, {"b.jpg", "two"}}},
      {"names match with case", "a.jpg lower\nB.JPG upper\n",
       {{"A.JPG", ""}, {"a.jpg", "lower"}, {"B.JPG", "upper"}, {"b.jpg", ""}}},
      // The forms the format does not define: nothing may be read past the
      // line (the comment of the next line must not be taken) or the text.
      {"unquoted name without comment, then another line",
       "a.jpg\nb.jpg two\n",
       {{"a.jpg", ""}, {"b.jpg", "two"}}},
      {"unquoted name without comment at the very end", "b.jpg two\na.jpg",
       {{"a.jpg", ""}, {"b.jpg", "two"}}},
      {"unquoted name followed by blanks only at the end", "a.jpg  \t", {{"a.jpg", ""}}},
      {"unclosed quote runs to the end of its line",
       "\"open name.jpg comment\nb.jpg two\n",
       {{"open name.jpg comment", ""}, {"open", ""}, {"b.jpg", "two"}}},
      {"unclosed quote at the very end", "b.jpg two\n\"open", {{"open", ""}, {"b.jpg", "two"}}},
      {"a pair of quotes names no file", "\"\" lost\na.jpg x\n", {{"a.jpg", "x"}, {"lost", ""}}},
      {"a zero byte ends the text",
       std::string("a.jpg x\n\0b.jpg y\n", 17),
       {{"a.jpg", "x"}, {"b.jpg", ""}}},
      {"empty file", "", {{"a.jpg", ""}}},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg \xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE\n"
       "a.jpg caf\xC3\xA9\n",
       {{"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", "\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE"},
        {"a.jpg", "caf\xC3\xA9"}}},
      {"UTF-8 with a byte-order mark before a blank line",
       "\xEF\xBB\xBF\r\na.jpg caf\xC3\xA9\n",
       {{"a.jpg", "caf\xC3\xA9"}}},
      {"UTF-8 without a byte-order mark",
       "a.jpg caf\xC3\xA9\n",
       {{"a.jpg", "caf\xC3\xA9"}}},
      // "фото.jpg Лето" and "a.jpg Привет" in Windows-1251.
      {"Windows-1251",
       "\xF4\xEE\xF2\xEE.jpg \xCB\xE5\xF2\xEE\r\na.jpg \xCF\xF0\xE8\xE2\xE5\xF2\r\n",
       {{"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", "\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE"},
        {"a.jpg", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}}},
      // "яю.jpg Лето" and "п Лето": bytes that a mark detector could take for
      // a UTF-16 or a truncated UTF-8 mark.
      {"Windows-1251 name beginning like a UTF-16 mark",
       "\xFF\xFE.jpg \xCB\xE5\xF2\xEE\n",
       {{"\xD1\x8F\xD1\x8E.jpg", "\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE"}}},
      {"Windows-1251 one-byte name", "\xEF \xCB\xE5\xF2\xEE\n",
       {{"\xD0\xBF", "\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE"}}},
      {"marked UTF-8 with one invalid piece",
       "\xEF\xBB\xBF" "a.jpg \xCB\xE5\xF2\xEE\nb.jpg caf\xC3\xA9\n",
       {{"a.jpg", ""}, {"b.jpg", "caf\xC3\xA9"}}},
      {"Windows-1251 after ASCII names",
       "a.jpg plain\nb.jpg \xCB\xE5\xF2\xEE\n",
       {{"a.jpg", "plain"}, {"b.jpg", "\xD0\x9B\xD0\xB5\xD1\x82\xD0\xBE"}}},
  };
  return cases;
}

TEST(DescriptIon, ParsesEveryForm)
{
  for (const ParseCase &c : ParseCases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WriteBytes(dir.File("descript.ion"), c.bytes);
    DescriptIonMap map = ReadDescriptIon(dir.Path());
    ASSERT_NE(map.names, nullptr);
    for (const auto &[name, comment] : c.lookups)
      EXPECT_EQ(FindDescriptIonComment(map, U(name)), U(comment)) << name;
    FreeDescriptIonMap(map);
    EXPECT_EQ(map.names, nullptr);
  }
}

TEST(DescriptIon, MissingFileGivesAnEmptyMap)
{
  TempDir dir;
  DescriptIonMap map = ReadDescriptIon(dir.Path());
  EXPECT_EQ(map.names, nullptr);
  EXPECT_EQ(map.comments, nullptr);
  EXPECT_EQ(map.commentOf, nullptr);
  EXPECT_EQ(FindDescriptIonComment(map, "a.jpg"), "");
  FreeDescriptIonMap(map);
  FreeDescriptIonMap(map); // freeing twice is harmless

  map = ReadDescriptIon(dir.File("missing folder"));
  EXPECT_EQ(map.names, nullptr);
}

TEST(DescriptIon, FolderPathMayEndWithASeparator)
{
  TempDir dir;
  WriteBytes(dir.File("descript.ion"), "a.jpg x\n");
  DescriptIonMap map = ReadDescriptIon(dir.Path() + "/");
  EXPECT_EQ(FindDescriptIonComment(map, "a.jpg"), "x");
  FreeDescriptIonMap(map);
}

TEST(DescriptIon, NameMatchedWithoutCaseWhenTheExactOneIsMissing)
{
  TempDir dir;
  WriteBytes(dir.File("DESCRIPT.ION"), "a.jpg upper\n");
  DescriptIonMap map = ReadDescriptIon(dir.Path());
  EXPECT_EQ(FindDescriptIonComment(map, "a.jpg"), "upper");
  FreeDescriptIonMap(map);

  // Of several, the first in byte order; the exact name wins over all.
  WriteBytes(dir.File("Descript.Ion"), "a.jpg mixed\n");
  map = ReadDescriptIon(dir.Path());
  EXPECT_EQ(FindDescriptIonComment(map, "a.jpg"), "upper");
  FreeDescriptIonMap(map);
  WriteBytes(dir.File("descript.ion"), "a.jpg exact\n");
  map = ReadDescriptIon(dir.Path());
  EXPECT_EQ(FindDescriptIonComment(map, "a.jpg"), "exact");
  FreeDescriptIonMap(map);
}

TEST(DescriptIon, FolderNamedLikeTheFileIsNotRead)
{
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("descript.ion").fn_str(), 0755), 0);
  DescriptIonMap map = ReadDescriptIon(dir.Path());
  EXPECT_EQ(map.names, nullptr);
  FreeDescriptIonMap(map);
}

// The comment file found from a listing of the same moment is the one the
// look at the folder finds: the exact name, a link to it, another case
// (the first in byte order), no folder of the name, no link to a folder.
TEST(DescriptIon, ListedFolderGivesTheFileTheLookFinds)
{
  struct Case {
    const char *label;
    std::function<void(const TempDir &)> make;
    const char *expected; // a.jpg's comment
  };
  const std::vector<Case> cases = {
      {"none", [](const TempDir &) {}, ""},
      {"exact", [](const TempDir &d) { WriteBytes(d.File("descript.ion"), "a.jpg exact\n"); }, "exact"},
      {"exact and another case",
       [](const TempDir &d) {
         WriteBytes(d.File("descript.ion"), "a.jpg exact\n");
         WriteBytes(d.File("DESCRIPT.ION"), "a.jpg upper\n");
       },
       "exact"},
      {"other cases only, the first in byte order",
       [](const TempDir &d) {
         WriteBytes(d.File("Descript.ion"), "a.jpg mixed\n");
         WriteBytes(d.File("DESCRIPT.ION"), "a.jpg upper\n");
       },
       "upper"},
      {"a folder of the exact name",
       [](const TempDir &d) {
         ASSERT_EQ(mkdir(d.File("descript.ion").fn_str(), 0755), 0);
         WriteBytes(d.File("DESCRIPT.ION"), "a.jpg upper\n");
       },
       "upper"},
      {"a link of the exact name to a file",
       [](const TempDir &d) {
         WriteBytes(d.File("comments.txt"), "a.jpg linked\n");
         ASSERT_EQ(symlink("comments.txt", d.File("descript.ion").fn_str()), 0);
       },
       "linked"},
      {"a link of the exact name to a folder",
       [](const TempDir &d) {
         ASSERT_EQ(mkdir(d.File("sub").fn_str(), 0755), 0);
         ASSERT_EQ(symlink("sub", d.File("descript.ion").fn_str()), 0);
         WriteBytes(d.File("DESCRIPT.ION"), "a.jpg upper\n");
       },
       "upper"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    c.make(dir);
    FolderListing listing;
    listing.folder = std::string(dir.Path().fn_str());
    DIR *folder = opendir(listing.folder.c_str());
    ASSERT_NE(folder, nullptr);
    while (const dirent *entry = readdir(folder))
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        listing.entries.push_back(FolderListing::Entry{entry->d_name, entry->d_type});
    closedir(folder);
    FolderListing other = listing;
    other.folder += "/elsewhere";
    const std::vector<const FolderListing *> ways = {nullptr, &listing, &other};
    for (const FolderListing *given : ways) {
      DescriptIonMap map = ReadDescriptIon(dir.Path(), given);
      EXPECT_EQ(FindDescriptIonComment(map, "a.jpg"), U(c.expected));
      FreeDescriptIonMap(map);
    }
  }
}

TEST(DescriptIon, UnreadableFileGivesAnEmptyMap)
{
  TempDir dir;
  WriteBytes(dir.File("descript.ion"), "a.jpg x\n");
  chmod(dir.File("descript.ion").fn_str(), 0);
  // Root reads every file, so the look-up runs as nobody when the test is root.
  const wxString folder = dir.Path();
  auto body = [folder]() {
    DescriptIonMap map = ReadDescriptIon(folder);
    const int result = map.names == nullptr && FindDescriptIonComment(map, "a.jpg").empty() ? 0 : 1;
    FreeDescriptIonMap(map);
    return result;
  };
  if (geteuid() == 0) {
    chmod(dir.Path().fn_str(), 0755);
    EXPECT_EQ(kivora::test::RunAsNobody(body), 0);
  } else {
    EXPECT_EQ(body(), 0);
  }
}

// A file is read up to kMaxDescriptIonBytes; a larger one (here sparse, as a
// damaged medium may hold one) is not read at all, as if it could not be, and
// costs no memory of its size.
TEST(DescriptIon, FileOverTheSizeBoundIsNotRead)
{
  struct SizeCase {
    const char *label;
    uint64_t size;
    bool read;
  };
  const SizeCase cases[] = {
      {"at the bound", kMaxDescriptIonBytes, true},
      {"one byte over", kMaxDescriptIonBytes + 1, false},
      {"far over", uint64_t{1} << 40, false},
  };
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const wxString path = dir.File("descript.ion");
    // The entry ends at its line feed; the zeros after it end the text.
    WriteBytes(path, "a.jpg Summer 2010\n");
    ASSERT_EQ(truncate(path.fn_str(), static_cast<off_t>(c.size)), 0);
    DescriptIonMap map = ReadDescriptIon(dir.Path());
    EXPECT_EQ(map.names != nullptr, c.read);
    EXPECT_EQ(FindDescriptIonComment(map, "a.jpg"), c.read ? "Summer 2010" : "");
    FreeDescriptIonMap(map);
  }
}

// Every core allocation of the reader fails in turn: the result is the whole
// map or the empty one, never a part, and nothing leaks (the sanitizer build
// checks leaks).
TEST(DescriptIon, OutOfMemoryGivesAnEmptyMap)
{
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 60; ++i)
    bytes += "photo" + std::to_string(i) + ".jpg comment number " + std::to_string(i % 7) + "\n";
  WriteBytes(dir.File("descript.ion"), bytes);
  bool complete = false;
  for (size_t n = 1; n < 1000 && !complete; ++n) {
    SCOPED_TRACE(n);
    ECoreFailAllocation(n);
    DescriptIonMap map = ReadDescriptIon(dir.Path());
    ECoreFailAllocation(0);
    if (map.names != nullptr) {
      complete = true;
      EXPECT_EQ(FindDescriptIonComment(map, "photo59.jpg"), "comment number 3");
      EXPECT_EQ(FindDescriptIonComment(map, "photo0.jpg"), "comment number 0");
    } else {
      EXPECT_EQ(map.comments, nullptr);
      EXPECT_EQ(map.commentOf, nullptr);
    }
    FreeDescriptIonMap(map);
  }
  EXPECT_TRUE(complete);
}

} // namespace
