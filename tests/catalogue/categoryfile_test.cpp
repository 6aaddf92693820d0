// The category file: the bytes a save writes (tags, keys in tree order with
// their filter prefixes, CRLF, UTF-8, what is left out), round trips, the
// reader's handling of tags, blanks, line ends and malformed or unreadable
// input, and saves that fail (the target a folder, a file-size limit, a
// read-only folder) leaving the old file byte-identical and the modified flag
// set.
#include "model_fixture.h"

#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categoryfile.h"
#include "catalogue/records.h"
#include "run_as_nobody.h"
#include "support_invariants.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::FolderEntries;
using kivora::test::ModelTest;
using kivora::test::ReadBytes;
using kivora::test::TempDir;
using kivora::test::WriteBytes;

// The keys with filter prefix of the tree, in pre-order.
std::vector<std::string> Keys(const MyKivora &kivora)
{
  std::vector<std::string> keys;
  for (const MyCategory *category : kivora.m_categories)
    keys.push_back(std::string(category->GetKey(true).utf8_str()));
  return keys;
}

// Runs `body` in a forked child and gives its exit code (-1 when it did not
// exit normally).  The child reports only through the code.
int RunInChild(const std::function<int()> &body)
{
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0)
    _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

class CategoryFileTest : public ModelTest {
 protected:
  int Add(const char *key) { return m_kivora.FindOrAddCategory(wxString::FromUTF8(key), false, nullptr); }
  MyCategory *Find(const char *key)
  {
    const int index = Add(key);
    return index < 0 ? nullptr : m_kivora.m_sortedCategories[index];
  }

  // A tree with every kind of category the file keeps or leaves out.
  void BuildMixedTree()
  {
    Add("dirs||Locations");
    Add("%dir||Locations/home");
    Add("%dir||Locations/home/u");
    // A folder on a CD and its subfolder: read-only, not stored.
    Find("dir||Locations/media")->m_flags |= CAT_READONLY;
    Find("dir||Locations/media/cd")->m_flags |= CAT_READONLY;
    Add("cds||Locations/CDs");
    Add("cds||Locations/CDs/HOLIDAY#1A2B3C4D");
    // The special category, put into the tree by its slot: not stored.
    ASSERT_NE(m_kivora.GetSpecialCategory(SPECIAL_MODIFIED), nullptr);
    ASSERT_TRUE(m_kivora.IsSpecialInTree(SPECIAL_MODIFIED));
    // Automatic categories: stored as plain ones.
    Add("%auto||Date/2003");
    Add("+||Places");
    Add("-||Places/Paris");
    Add("%||People");
    Add("=||Ünïcødé/東京");
    ASSERT_TRUE(CatalogueIsConsistent(m_kivora));
  }

  TempDir m_dir;
  MyKivora m_kivora;
};

const char kMixedTreeFile[] =
    "<categories>\r\n"
    "=dirs||Locations\r\n"
    "=%dir||Locations/home\r\n"
    "=%dir||Locations/home/u\r\n"
    "=cds||Locations/CDs\r\n"
    "=cds||Locations/CDs/HOLIDAY#1A2B3C4D\r\n"
    "=%||Date\r\n"
    "=%||Date/2003\r\n"
    "+||Places\r\n"
    "-||Places/Paris\r\n"
    "=%||People\r\n"
    "=||\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9\r\n"
    "=||\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9/\xE6\x9D\xB1\xE4\xBA\xAC\r\n"
    "</categories>\r\n";

TEST_F(CategoryFileTest, SaveWritesTheTreeInPreOrderByteForByte)
{
  BuildMixedTree();
  MyCategory *date = Find("||Date/2003");
  ASSERT_TRUE(date->m_flags & CAT_AUTO);
  m_kivora.m_filterModified = true;
  const int dataVersion = m_kivora.m_dataVersion;

  const wxString path = m_dir.File("kivora.ini");
  ASSERT_EQ(m_kivora.SaveCategories(path), 0);
  EXPECT_EQ(ReadBytes(path), kMixedTreeFile);
  EXPECT_FALSE(m_kivora.m_filterModified);
  EXPECT_FALSE(m_kivora.m_dataModified);
  EXPECT_EQ(m_kivora.m_dataVersion, dataVersion);
  // The automatic bit was cleared only for the writing.
  EXPECT_TRUE(date->m_flags & CAT_AUTO);
  EXPECT_TRUE(date->m_parent->m_flags & CAT_AUTO);
  EXPECT_EQ(FolderEntries(m_dir.Path()), std::set<std::string>{"kivora.ini"});
}

TEST_F(CategoryFileTest, SaveOfAnEmptyTreeWritesTheTwoTags)
{
  const wxString path = m_dir.File("kivora.ini");
  WriteBytes(path, "an older, longer file\r\n");
  ASSERT_EQ(m_kivora.SaveCategories(path), 0);
  EXPECT_EQ(ReadBytes(path), "<categories>\r\n</categories>\r\n");
}

TEST_F(CategoryFileTest, SaveLeavesOutCategoriesWhoseKeyCannotBeOneLine)
{
  Add("||Camera/Canon\nEOS/5D");
  wxString surrogate = "||Odd";
  surrogate += wxUniChar(0xDC80);
  m_kivora.FindOrAddCategory(surrogate, false, nullptr);
  Add("||Camera/Nikon");
  m_kivora.m_filterModified = true;
  const wxString path = m_dir.File("kivora.ini");
  ASSERT_EQ(m_kivora.SaveCategories(path), 0);
  EXPECT_EQ(ReadBytes(path), "<categories>\r\n=||Camera\r\n=||Camera/Nikon\r\n</categories>\r\n");
  EXPECT_FALSE(m_kivora.m_filterModified);
}

TEST_F(CategoryFileTest, RoundTripGivesTheSameTreeAndTheSameBytes)
{
  BuildMixedTree();
  const wxString first = m_dir.File("first.ini"), second = m_dir.File("second.ini");
  ASSERT_EQ(m_kivora.SaveCategories(first), 0);

  MyKivora loaded;
  ASSERT_EQ(loaded.LoadCategories(first), 0);
  EXPECT_TRUE(CatalogueIsConsistent(loaded));
  std::vector<std::string> expected;
  std::istringstream lines(kMixedTreeFile);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, 1, "<") != 0)
      expected.push_back(line.substr(0, line.size() - 1)); // without the CR
  EXPECT_EQ(Keys(loaded), expected);
  // The flags the file carries, and the automatic ones come back plain.
  const auto flags = [&](const char *key) {
    MyCategory probe(wxString::FromUTF8(key), nullptr);
    const int i = loaded.m_sortedCategories.Index(&probe);
    return i < 0 ? ~0u : loaded.m_sortedCategories[i]->m_flags;
  };
  EXPECT_EQ(flags("||Places"), CAT_FILTER);
  EXPECT_EQ(flags("||Places/Paris"), CAT_EXCLUDE);
  EXPECT_EQ(flags("||People"), CAT_SORTED);
  EXPECT_EQ(flags("||Date/2003"), CAT_SORTED);
  EXPECT_EQ(flags("||Locations/CDs/HOLIDAY#1A2B3C4D"), CAT_SYSTEM | CAT_FOLDER | CAT_CD);
  // A freshly loaded tree counts as saved; each created category moved the
  // data counter.
  EXPECT_FALSE(loaded.m_filterModified);
  EXPECT_FALSE(loaded.m_dataModified);
  EXPECT_EQ(loaded.m_dataVersion, static_cast<int>(expected.size()));

  ASSERT_EQ(loaded.SaveCategories(second), 0);
  EXPECT_EQ(ReadBytes(second), ReadBytes(first));
}

struct LoadCase {
  const char *what;
  std::string bytes;
  int result;
  std::vector<std::string> keys;
};

const LoadCase kLoadCases[] = {
    {"a key with its missing parent, which keeps the prefix",
     "<categories>\r\n+||Places/Paris\r\n</categories>\r\n", 0, {"+||Places", "+||Places/Paris"}},
    {"blanks around lines and tags in another case",
     "  <CATEGORIES>  \r\n\t +||Places/Paris \t\r\n </Categories>\r\n", 0,
     {"+||Places", "+||Places/Paris"}},
    {"lines before the start tag are skipped",
     "junk\r\n=||Before\r\n<categories>\r\n=||A\r\n</categories>\r\n", 0, {"=||A"}},
    {"no start tag loads nothing", "=||A\r\n=||B\r\n</categories>\r\n", 0, {}},
    {"an empty file loads nothing", "", 0, {}},
    {"no end tag: the list runs to the end of the file", "<categories>\r\n=||A\r\n=||B", 0,
     {"=||A", "=||B"}},
    {"lines after the end tag are ignored",
     "<categories>\r\n=||A\r\n</categories>\r\n=||B\r\n<categories>\r\n=||C\r\n", 0, {"=||A"}},
    {"empty and blank lines in the list change nothing",
     "<categories>\r\n\r\n   \r\n=||A\r\n\t\r\n</categories>\r\n", 0, {"=||A"}},
    {"line feeds and carriage returns alone end lines too",
     "<categories>\n=||A\r=||B\n</categories>", 0, {"=||A", "=||B"}},
    // The kind part of "+Places/Rome" is the whole key, and so is its path
    // part: the '+' gives CAT_FILTER and stays in the parent's name.
    {"text without the separator is a plain category named after its last '/'",
     "<categories>\r\nPlaces/Paris\r\n+Places/Rome\r\n</categories>\r\n", 0,
     {"=||Places", "=||Places/Paris", "+||+Places", "+||+Places/Rome"}},
    {"a key listed twice: the second changes nothing",
     "<categories>\r\n=||A\r\n-||A\r\n+||a\r\n</categories>\r\n", 0, {"=||A"}},
    {"UTF-8 names",
     "<categories>\r\n=||\xC3\x9C" "ber/\xE6\x9D\xB1\r\n</categories>\r\n", 0,
     {"=||\xC3\x9C" "ber", "=||\xC3\x9C" "ber/\xE6\x9D\xB1"}},
    {"a byte-order mark before the start tag",
     "\xEF\xBB\xBF<categories>\r\n=||A\r\n</categories>\r\n", 0, {"=||A"}},
    // A line that is not UTF-8 was written in an 8-bit encoding (a file
    // edited on Windows): it is read as Windows-1252, and the rest as UTF-8.
    {"a byte that is not UTF-8 makes its line Windows-1252",
     "<categories>\r\n=||A\r\n=||Caf\xE9\r\n=||\xC3\x9C\r\n</categories>\r\n", 0,
     {"=||A", "=||Caf\xC3\xA9", "=||\xC3\x9C"}},
    {"an overlong form is no UTF-8", "<categories>\r\n=||\xC0\xAF\r\n</categories>\r\n", 0,
     {"=||\xC3\x80\xC2\xAF"}},
    {"an encoded surrogate is no UTF-8", "<categories>\r\n=||\xED\xA0\x80\r\n</categories>\r\n", 0,
     {"=||\xC3\xAD\xC2\xA0\xE2\x82\xAC"}},
    {"a truncated sequence at the end is no UTF-8", "<categories>\r\n=||A\xE6\x9D", 0,
     {"=||A\xC3\xA6\xC2\x9D"}},
    {"a zero byte is a bad character of its line, the rest is read",
     std::string("<categories>\r\n=||A\0B\r\n=||C\r\n</categories>\r\n", 43), 0,
     {"=||A\xEF\xBF\xBD" "B", "=||C"}},
};

class LoadTable : public CategoryFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, ReadsTheKeysBetweenTheTags)
{
  const LoadCase &c = GetParam();
  const wxString path = m_dir.File("kivora.ini");
  WriteBytes(path, c.bytes);
  EXPECT_EQ(m_kivora.LoadCategories(path), c.result) << c.what;
  EXPECT_EQ(Keys(m_kivora), c.keys) << c.what;
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora)) << c.what;
  EXPECT_FALSE(m_kivora.m_filterModified) << c.what;
  EXPECT_FALSE(m_kivora.m_dataModified) << c.what;
  EXPECT_EQ(m_kivora.m_dataVersion, static_cast<int>(c.keys.size())) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadTable, ::testing::ValuesIn(kLoadCases));

TEST_F(CategoryFileTest, LoadOfAMissingFileOrAFolderFails)
{
  EXPECT_EQ(m_kivora.LoadCategories(m_dir.File("missing.ini")), -1);
  EXPECT_EQ(m_kivora.LoadCategories(m_dir.Path()), -1);
  EXPECT_TRUE(m_kivora.m_categories.empty());
}

// A file that is there but cannot be read (here a link to the memory of the
// process, whose first page gives an I/O error even to root) loads nothing,
// and no save of the catalogue replaces it, though other paths still save.
TEST_F(CategoryFileTest, AFileThatCannotBeReadIsNeverReplaced)
{
  const wxString path = m_dir.File("kivora.ini");
  ASSERT_EQ(symlink("/proc/self/mem", path.fn_str()), 0);
  Add("=||Places");
  m_kivora.m_filterModified = true;
  EXPECT_EQ(m_kivora.LoadCategories(path), -1);
  EXPECT_EQ(Keys(m_kivora), (std::vector<std::string>{"=||Places"}));
  EXPECT_EQ(m_kivora.m_unreadCategoryFile, path);
  EXPECT_EQ(m_kivora.SaveCategories(path), -1);
  EXPECT_TRUE(m_kivora.m_filterModified);
  char target[64] = {};
  EXPECT_GT(readlink(path.fn_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/proc/self/mem") << "the link is still there";
  // A missing file is no unread one; another file saves as usual.
  EXPECT_EQ(m_kivora.LoadCategories(m_dir.File("missing.ini")), -1);
  EXPECT_EQ(m_kivora.m_unreadCategoryFile, path);
  EXPECT_EQ(m_kivora.SaveCategories(m_dir.File("other.ini")), 0);
  EXPECT_FALSE(m_kivora.m_filterModified);

  // Once the same path reads, it may be saved again.
  ASSERT_EQ(unlink(path.fn_str()), 0);
  WriteBytes(path, "<categories>\r\n=||Read\r\n</categories>\r\n");
  EXPECT_EQ(m_kivora.LoadCategories(path), 0);
  EXPECT_TRUE(m_kivora.m_unreadCategoryFile.empty());
  EXPECT_EQ(m_kivora.SaveCategories(path), 0);
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

TEST_F(CategoryFileTest, LoadLeavesExistingCategoriesAndTheModifiedFlagsAsTheyWere)
{
  Add("=||Places");
  Add("||Date");
  m_kivora.m_filterModified = true;
  const wxString path = m_dir.File("kivora.ini");
  WriteBytes(path, "<categories>\r\n+%||Places\r\n-||Places/Rome\r\n=%auto||Date\r\n</categories>\r\n");
  ASSERT_EQ(m_kivora.LoadCategories(path), 0);
  EXPECT_EQ(Keys(m_kivora), (std::vector<std::string>{"=||Places", "-||Places/Rome", "=auto||Date"}));
  EXPECT_TRUE(m_kivora.m_filterModified) << "set before loading: stays set";
  EXPECT_FALSE(m_kivora.m_dataModified);
}

TEST_F(CategoryFileTest, LoadedFolderLocationsThatExistJoinTheFolderQueue)
{
  const wxString photos = m_dir.File("photos");
  ASSERT_EQ(mkdir(photos.fn_str(), 0755), 0);
  const std::string base = std::string(FolderToCategoryPath(m_dir.Path()).utf8_str());
  // Every ancestor of a location is in the file, as a save writes them.
  std::string text = "<categories>\r\n=dirs||Locations\r\n";
  std::string path = "Locations";
  for (size_t start = 0; start <= base.size();) {
    size_t end = base.find('/', start);
    if (end == std::string::npos)
      end = base.size();
    path += "/" + base.substr(start, end - start);
    text += "=dir||" + path + "\r\n";
    start = end + 1;
  }
  text += "=dir||" + path + "/photos\r\n=dir||" + path + "/gone\r\n</categories>\r\n";
  WriteBytes(m_dir.File("kivora.ini"), text);

  ASSERT_EQ(m_kivora.LoadCategories(m_dir.File("kivora.ini")), 0);
  std::set<std::string> queued;
  for (const MyCategory *location : m_kivora.m_folderQueue)
    queued.insert(std::string(location->GetFolderPath().utf8_str()));
  EXPECT_EQ(queued.count(std::string(photos.utf8_str())), 1u);
  EXPECT_EQ(queued.count(std::string(m_dir.File("gone").utf8_str())), 0u);
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

// The bounds of a category file (catalogue/kivora_categoryfile.h) at and
// past each limit.  A key past its bound is passed over and the rest of the
// file read; a file past its bound is not read at all, left as it is and
// never replaced.  Before, a key of 20,000 levels crashed the program on the
// stack of the category lookup at every start, and a file of a million
// categories held every start for minutes.
std::string Repeated(const std::string &piece, size_t times)
{
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// A key of `slashes` levels below its root: "=||" and "a/" that many times
// and "z".
std::string DeepKey(size_t slashes) { return "=||" + Repeated("a/", slashes) + "z"; }

std::string ListOf(const std::string &keys) { return "<categories>\r\n" + keys + "</categories>\r\n"; }

struct BoundCase {
  const char *what;
  std::string bytes;
  int result;
  size_t categories; // in the tree after the load
};

const BoundCase kBoundCases[] = {
    {"a key of the longest length is taken",
     ListOf("=||A\r\n=||" + std::string(kMaxCategoryKeyBytes - 3, 'x') + "\r\n"), 0, 2},
    {"a key one byte longer is passed over, the keys after it are read",
     ListOf("=||A\r\n=||" + std::string(kMaxCategoryKeyBytes - 2, 'x') + "\r\n=||B\r\n"), 0, 2},
    {"a key of megabytes is passed over",
     ListOf("=||" + std::string(size_t{3} << 20, 'x') + "\r\n=||B\r\n"), 0, 1},
    {"a key of the deepest level is taken with all its parents",
     ListOf(DeepKey(kMaxCategoryKeyLevels - 1) + "\r\n"), 0, kMaxCategoryKeyLevels},
    {"a key one level deeper is passed over", ListOf(DeepKey(kMaxCategoryKeyLevels) + "\r\n=||B\r\n"), 0,
     1},
    {"a key of 20,000 levels is passed over", ListOf(DeepKey(20000) + "\r\n=||B\r\n"), 0, 1},
    {"a line of megabytes before the start tag is passed over",
     std::string(size_t{3} << 20, '<') + "\r\n" + ListOf("=||A\r\n"), 0, 1},
    {"the most keys a file may hold", ListOf(Repeated("=||A\r\n", kMaxCategoryFileKeys)), 0, 1},
    {"one key more: the file is not read",
     ListOf("=||B\r\n" + Repeated("=||A\r\n", kMaxCategoryFileKeys)), -1, 0},
    {"keys past the end tag do not count",
     ListOf(Repeated("=||A\r\n", kMaxCategoryFileKeys)) + Repeated("=||A\r\n", 10), 0, 1},
};

class BoundTable : public CategoryFileTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(BoundTable, KeysPastTheirBoundArePassedOverFilesPastTheirsAreNotRead)
{
  const BoundCase &c = GetParam();
  const wxString path = m_dir.File("kivora.ini");
  WriteBytes(path, c.bytes);
  EXPECT_EQ(m_kivora.LoadCategories(path), c.result) << c.what;
  EXPECT_EQ(m_kivora.m_categories.size(), c.categories) << c.what;
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora)) << c.what;
  if (c.result < 0) {
    EXPECT_EQ(m_kivora.m_unreadCategoryFile, path) << c.what;
    EXPECT_EQ(m_kivora.SaveCategories(path), -1) << c.what;
    EXPECT_TRUE(ReadBytes(path) == c.bytes) << c.what;
    return;
  }
  // What was taken saves and reads back the same; the keys passed over are
  // gone from the file.
  EXPECT_TRUE(m_kivora.m_unreadCategoryFile.empty()) << c.what;
  ASSERT_EQ(m_kivora.SaveCategories(path), 0) << c.what;
  MyKivora again;
  EXPECT_EQ(again.LoadCategories(path), 0) << c.what;
  EXPECT_TRUE(Keys(again) == Keys(m_kivora)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundTable, ::testing::ValuesIn(kBoundCases));

// A sparse file of a gigabyte in the file's place (a picture or a damaged
// file saved under its name) is not read to its end and never replaced.
TEST_F(CategoryFileTest, AFileLargerThanTheBoundIsNotReadAndNotReplaced)
{
  const wxString path = m_dir.File("kivora.ini");
  Add("=||Places");
  for (const char *start : {"", "<categories>\r\n=||A\r\n"}) {
    ASSERT_EQ(unlink(path.fn_str()) == 0 || errno == ENOENT, true);
    WriteBytes(path, start);
    ASSERT_EQ(truncate(path.fn_str(), off_t{1} << 30), 0);
    EXPECT_EQ(m_kivora.LoadCategories(path), -1) << start;
    EXPECT_EQ(Keys(m_kivora), (std::vector<std::string>{"=||Places"})) << start;
    EXPECT_EQ(m_kivora.m_unreadCategoryFile, path) << start;
    EXPECT_EQ(m_kivora.SaveCategories(path), -1) << start;
    struct stat status;
    ASSERT_EQ(stat(path.fn_str(), &status), 0);
    EXPECT_EQ(status.st_size, off_t{1} << 30) << start;
  }
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

// The writer leaves out what the reader would pass over, and refuses a
// tree that the reader would not read at all.
TEST_F(CategoryFileTest, SaveLeavesOutKeysPastTheBoundsAndRefusesTooManyKeys)
{
  const wxString path = m_dir.File("kivora.ini");
  Add("=||Places");
  ASSERT_GE(Add(DeepKey(kMaxCategoryKeyLevels).c_str()), 0);
  Add(("=||Places/" + std::string(kMaxCategoryKeyBytes, 'x')).c_str());
  m_kivora.m_filterModified = true;
  ASSERT_EQ(m_kivora.SaveCategories(path), 0);
  MyKivora loaded;
  ASSERT_EQ(loaded.LoadCategories(path), 0);
  // Places alone, and the deep chain down to the level before the last.
  EXPECT_EQ(loaded.m_categories.size(), kMaxCategoryKeyLevels + 1);
  EXPECT_EQ(Keys(loaded).front(), "=||Places");
  EXPECT_TRUE(Keys(loaded).back() == "=||" + Repeated("a/", kMaxCategoryKeyLevels - 1) + "a")
      << "the deepest key saved has " << kMaxCategoryKeyLevels - 1 << " levels";
  EXPECT_TRUE(CatalogueIsConsistent(loaded));

  const std::string saved = ReadBytes(path);
  for (size_t i = loaded.m_categories.size(); i <= kMaxCategoryFileKeys; ++i)
    Add(("=||Many/" + std::to_string(i)).c_str());
  m_kivora.m_filterModified = true;
  EXPECT_EQ(m_kivora.SaveCategories(path), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(m_kivora.m_filterModified);
  EXPECT_EQ(ReadBytes(path), saved);
  EXPECT_EQ(FolderEntries(m_dir.Path()), std::set<std::string>{"kivora.ini"});
  EXPECT_TRUE(CatalogueIsConsistent(m_kivora));
}

// Saves that cannot replace the file: the result is -1, the flag stays set,
// the old file keeps every byte and no temporary file is left beside it.
class FailedSaveTest : public CategoryFileTest {
 protected:
  void SetUp() override
  {
    Add("+||Places/Paris");
    m_kivora.m_filterModified = true;
  }

  // The exit code of a child that reports the save's outcome.
  static constexpr int kFailedAsExpected = 0, kSucceeded = 1, kFlagCleared = 2;
  static int SaveInChild(MyKivora &kivora, const wxString &path)
  {
    if (kivora.SaveCategories(path) == 0)
      return kSucceeded;
    return kivora.m_filterModified ? kFailedAsExpected : kFlagCleared;
  }

  const std::string m_old = "<categories>\r\n=||The old tree, which must survive\r\n</categories>\r\n";
};

TEST_F(FailedSaveTest, TargetIsAFolder)
{
  const wxString target = m_dir.File("kivora.ini");
  ASSERT_EQ(mkdir(target.fn_str(), 0755), 0);
  WriteBytes(target + "/inside", m_old);
  EXPECT_EQ(m_kivora.SaveCategories(target), -1);
  EXPECT_TRUE(m_kivora.m_filterModified);
  EXPECT_TRUE(wxFileName::DirExists(target));
  EXPECT_EQ(ReadBytes(target + "/inside"), m_old);
  EXPECT_EQ(FolderEntries(m_dir.Path()), std::set<std::string>{"kivora.ini"});
}

TEST_F(FailedSaveTest, FileSizeLimitStopsTheWrite)
{
  const wxString target = m_dir.File("kivora.ini");
  WriteBytes(target, m_old);
  const int code = RunInChild([&] {
    // With SIGXFSZ ignored a write past the limit fails with EFBIG instead of
    // ending the process.
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {16, 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return 125;
    return SaveInChild(m_kivora, target);
  });
  EXPECT_EQ(code, kFailedAsExpected);
  EXPECT_EQ(ReadBytes(target), m_old);
  EXPECT_EQ(FolderEntries(m_dir.Path()), std::set<std::string>{"kivora.ini"});
}

TEST_F(FailedSaveTest, ReadOnlyFolderAsAnUnprivilegedUser)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to switch to the user nobody";
  // The folder belongs to nobody and is read-only; the file in it is
  // writable, but it can be neither deleted nor replaced there.
  ASSERT_EQ(chmod(m_dir.Path().fn_str(), 0755), 0);
  const wxString folder = m_dir.File("readonly");
  const wxString target = folder + "/kivora.ini";
  ASSERT_EQ(mkdir(folder.fn_str(), 0755), 0);
  WriteBytes(target, m_old);
  ASSERT_TRUE(kivora::test::GiveToNobody(std::string(target.fn_str())));
  ASSERT_TRUE(kivora::test::GiveToNobody(std::string(folder.fn_str())));
  ASSERT_EQ(chmod(folder.fn_str(), 0555), 0);

  const int code = kivora::test::RunAsNobody([&] { return SaveInChild(m_kivora, target); });
  if (code == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "cannot switch to the user nobody";
  EXPECT_EQ(code, kFailedAsExpected);
  EXPECT_EQ(ReadBytes(target), m_old);
  EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"kivora.ini"});
  // Root may still save there: the same catalogue, its flag still set.
  EXPECT_EQ(m_kivora.SaveCategories(target), 0);
  EXPECT_FALSE(m_kivora.m_filterModified);
  ASSERT_EQ(chmod(folder.fn_str(), 0755), 0);
}

} // namespace
