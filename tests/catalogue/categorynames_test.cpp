// Category names as the user's files must keep them: every name the
// catalogue can hold (one the user typed, one a template made, one of a
// hand-edited file) saved into the category file and a folder database and
// read back by a new catalogue, as at the next start, comes back as the same
// category at the same place with the same photos: none lost, none doubled,
// none merged with another.  Then the reading of the lines that carry a name
// ending in white space, and of those written before such names were kept.
#include "folderdb_fixture.h"

#include <string>
#include <vector>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categoryfile.h"
#include "catalogue/records.h"
#include "support_invariants.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::FolderDbTest;
using kivora::test::ReadBytes;
using kivora::test::WriteBytes;

// What a start shows of a catalogue: the categories outside the locations in
// pre-order, each "path (flags, counts)", and each photo with the paths of
// the categories it holds itself that the files keep (no location, no
// state), in its order.
std::string Shown(const MyKivora &kivora)
{
  std::string text;
  for (const MyCategory *category : kivora.m_categories) {
    const MyCategory *top = category;
    while (top->m_parent)
      top = top->m_parent;
    if ((top->m_flags & CAT_LOCATIONS) || (category->m_flags & CAT_SPECIAL))
      continue;
    text += "[" + std::string(category->GetPath().utf8_str()) + "] " +
            std::to_string(category->m_flags & (CAT_FILTER | CAT_EXCLUDE | CAT_SORTED)) + " " +
            std::to_string(category->m_count) + "+" + std::to_string(category->m_subCount) + "\n";
  }
  for (const MyKivoraItem *photo : kivora.m_photos.Items()) {
    text += std::string(photo->m_name.utf8_str()) + ":";
    for (const MyCategory *category : photo->m_categories)
      if (!(category->m_flags & (CAT_SPECIAL | CAT_FOLDER | CAT_LOCATIONS)))
        text += " [" + std::string(category->GetPath().utf8_str()) + "]";
    text += "\n";
  }
  return text;
}

class CategoryNamesTest : public FolderDbTest {
 protected:
  // Saves `kivora` as the close's Yes does (the folder databases, then the
  // category file) and reads both into a new catalogue as a start does.
  std::unique_ptr<MyKivora> SaveAndStart(MyKivora &kivora, const wxString &folder)
  {
    const wxString file = Program().File("kivora.ini");
    EXPECT_EQ(kivora.SaveDatabases(kDatabaseFile), 0);
    EXPECT_EQ(kivora.SaveCategories(file), 0);
    auto started = std::make_unique<MyKivora>();
    EXPECT_EQ(started->LoadCategories(file), 0);
    MyCategory *location = AddLocation(*started, folder);
    EXPECT_NE(location, nullptr);
    if (location) {
      EXPECT_EQ(started->ReadFolderDatabase(location), 0);
    }
    return started;
  }
};

// Each name stands for a top category and for a category below "Places",
// each with a child, and the photo holds all four.  The blanks and tabs at a
// name's end come from templates ("Camera /%Model%") and hand-edited files;
// the tree's own edit takes them off what is typed.
TEST_F(CategoryNamesTest, EveryNameComesBackWithItsPhotosAfterASaveAndAStart)
{
  const struct {
    const char *what;
    std::string name;
  } rows[] = {
      {"a plain name", "Paris"},
      {"a blank at the end", "Camera "},
      {"blanks at the end", "Camera   "},
      {"a tab at the end", "Camera\t"},
      {"a blank at the start", " Camera"},
      {"a blank at both ends", " Camera "},
      {"only a blank", " "},
      {"only blanks", "   "},
      {"a no-break space at the end", "Camera\xC2\xA0"},
      {"a dot", "."},
      {"two dots", ".."},
      {"a percent sign and an equals sign", "%=+-"},
      {"the file's tags", "<categories>"},
      {"letters beyond the first plane", "\xF0\x9F\x93\xB7 Film"},
      {"a name that ends in a dot and a blank", "St. "},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString name = wxString::FromUTF8(row.name);
    ASSERT_FALSE(name.empty());
    const wxString folder = MakeFolder(wxString::Format("folder%d", n++), {"a.jpg", "b.jpg"});
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    ASSERT_NE(location, nullptr);
    MyCategory *top = Category(*kivora, "+||" + name);
    MyCategory *topChild = Category(*kivora, "||" + name + "/Child");
    MyCategory *below = Category(*kivora, "-%||Places/" + name);
    MyCategory *belowChild = Category(*kivora, "||Places/" + name + "/Child " + name);
    ASSERT_TRUE(top && topChild && below && belowChild);
    AddPhoto(*kivora, location, "a.jpg", {top, topChild, below, belowChild});
    AddPhoto(*kivora, location, "b.jpg", {belowChild});
    ASSERT_TRUE(CatalogueIsConsistent(*kivora));
    const std::string before = Shown(*kivora);

    const auto started = SaveAndStart(*kivora, folder);
    EXPECT_EQ(Shown(*started), before);
    EXPECT_TRUE(CatalogueIsConsistent(*started));
    EXPECT_FALSE(started->m_filterModified);

    // And a second round changes nothing more: no file grows a category.
    const auto again = SaveAndStart(*started, folder);
    EXPECT_EQ(Shown(*again), before);
    EXPECT_TRUE(CatalogueIsConsistent(*again));
  }
}

// A folder whose name ends in a blank is a location of its own: after a
// start it is still that folder, not the one without the blank beside it.
TEST_F(CategoryNamesTest, AFolderWhoseNameEndsInABlankStaysThatFolder)
{
  const wxString blank = MakeFolder("Photos ", {"a.jpg"});
  const wxString plain = MakeFolder("Photos", {"b.jpg"});
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, blank);
  ASSERT_NE(location, nullptr);
  ASSERT_EQ(kivora->SaveCategories(Program().File("kivora.ini")), 0);

  MyKivora started;
  ASSERT_EQ(started.LoadCategories(Program().File("kivora.ini")), 0);
  EXPECT_TRUE(CatalogueIsConsistent(started));
  std::vector<wxString> folders;
  for (const MyCategory *category : started.m_categories)
    if ((category->m_flags & CAT_FOLDER) && category->GetFolderPath() == blank)
      folders.push_back(category->GetFolderPath());
  EXPECT_EQ(folders.size(), 1u);
  for (const MyCategory *category : started.m_categories)
    EXPECT_NE(category->GetFolderPath(), plain) << "the folder without the blank was never catalogued";
}

// The lines the writer gives a key that ends in white space, and how the
// reader takes lines ending in '/' (the same before this form was written):
// one '/' comes off, and what stands before it is the key.
TEST_F(CategoryNamesTest, AKeyEndingInWhiteSpaceIsWrittenWithASlashAfterIt)
{
  EXPECT_EQ(KeyAsFileLine("||Camera "), "||Camera /");
  EXPECT_EQ(KeyAsFileLine("=||Camera\t"), "=||Camera\t/");
  EXPECT_EQ(KeyAsFileLine("=|| "), "=|| /");
  EXPECT_EQ(KeyAsFileLine("=||Camera /Canon"), "=||Camera /Canon");
  EXPECT_EQ(KeyAsFileLine(wxString::FromUTF8("=||Camera\xC2\xA0")), wxString::FromUTF8("=||Camera\xC2\xA0"));
  EXPECT_EQ(KeyAsFileLine(""), "");

  auto kivora = NewCatalogue();
  Category(*kivora, "=%||Camera /Canon EOS ");
  ASSERT_EQ(kivora->SaveCategories(Program().File("kivora.ini")), 0);
  EXPECT_EQ(ReadBytes(Program().File("kivora.ini")),
            "<categories>\r\n=dirs||Locations\r\n=%||Camera /\r\n=%||Camera /Canon EOS /\r\n</categories>\r\n");

  const struct {
    const char *what;
    std::string lines;
    std::vector<std::string> paths;
  } rows[] = {
      {"a slash after the blank keeps it", "=||Camera /\r\n=||Camera /Canon\r\n", {"Camera ", "Camera /Canon"}},
      {"a slash after a name without a blank", "=||Camera/\r\n", {"Camera"}},
      // A file written before: the parent's line lost its blank, and its
      // children make the category with the blank beside it, as they did.
      {"a blank at a line's end is dropped", "=||Camera \r\n=||Camera /Canon\r\n",
       {"Camera", "Camera ", "Camera /Canon"}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString file = Program().File("hand.ini");
    WriteBytes(file, "<categories>\r\n" + row.lines + "</categories>\r\n");
    MyKivora loaded;
    ASSERT_EQ(loaded.LoadCategories(file), 0);
    std::vector<std::string> paths;
    for (const MyCategory *category : loaded.m_categories)
      paths.push_back(std::string(category->GetPath().utf8_str()));
    EXPECT_EQ(paths, row.paths);
    EXPECT_TRUE(CatalogueIsConsistent(loaded));
  }
}

} // namespace
