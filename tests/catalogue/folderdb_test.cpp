// The folder database's record writer and reader: the exact bytes of a
// record, the reader's handling of well-formed and malformed texts (tags out
// of place, a record without "</file>", invalid UTF-8, a picture listed twice,
// names and keys it must refuse), the merge of "descript.ion" comments, CD
// database records, and round trips through SaveDatabases.
#include "folderdb_fixture.h"

#include <dirent.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <wx/textfile.h>

#include "catalogue/changes.h"
#include "catalogue/picturefolders.h"
#include "files/folderlisting.h"
#include "run_as_nobody.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::FolderDbTest;
using kivora::test::ReadBytes;
using kivora::test::Record;
using kivora::test::WriteBytes;

// The lines of a text file in memory with their types, as one text.
std::string Lines(const wxTextFile &file)
{
  std::string text;
  for (size_t i = 0; i < file.GetLineCount(); ++i)
    text += std::string(file.GetLine(i).utf8_str()) +
            (file.GetLineType(i) == wxTextFileType_Dos ? "\r\n" : "<not dos>\n");
  return text;
}

TEST_F(FolderDbTest, RecordListsStoredCategoriesOnlyAndTakesThePhotoOutOfModified)
{
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, MakeFolder("photos"));
  MyCategory *paris = Category(*kivora, "||Places/Paris");
  MyCategory *year = Category(*kivora, "%auto||Date/2003");
  ASSERT_TRUE(year->m_flags & CAT_AUTO);
  MyKivoraItem *photo = AddPhoto(*kivora, location, "IMG_0001.JPG", {paris, year});
  photo->m_comment = wxString::FromUTF8("Größe eins\nzwei");
  ASSERT_TRUE(IsModified(*kivora, photo));
  kivora->m_needsRelayout = false;

  wxTextFile file;
  EXPECT_EQ(kivora->WriteFileRecord(file, photo), 0);
  // Location, "New" and "Modified" give no line; the automatic category is
  // written without its kind; the comment's line break stays a bare line
  // feed inside its line.
  EXPECT_EQ(Lines(file), "<file>\r\n<name>\r\nIMG_0001.JPG\r\n</name>\r\n<categories>\r\n"
                         "||Places/Paris\r\n%||Date/2003\r\n</categories>\r\n<comment>\r\n"
                         "Größe eins\nzwei\r\n</comment>\r\n</file>\r\n");
  EXPECT_FALSE(IsModified(*kivora, photo));
  EXPECT_TRUE(Holds(photo, kivora->GetSpecialCategory(SPECIAL_NEW)));
  EXPECT_TRUE(year->m_flags & CAT_AUTO) << "CAT_AUTO is cleared only while the key is made";
  EXPECT_TRUE(kivora->m_needsRelayout);
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

TEST_F(FolderDbTest, RecordLeavesOutWhatWouldNotReadBackAsOneLine)
{
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, MakeFolder("photos"));
  // An EXIF text can hold a line break; a lone surrogate is no UTF-8.
  MyCategory *broken = Category(*kivora, "||Camera/Two\nLines");
  MyCategory *plain = Category(*kivora, "||Camera/One");
  MyKivoraItem *photo = AddPhoto(*kivora, location, "a.jpg", {broken, plain});
  photo->m_comment = wxString("bad ") + wxUniChar(0xD800) + " end";

  wxTextFile file;
  kivora->WriteFileRecord(file, photo);
  EXPECT_EQ(Lines(file), "<file>\r\n<name>\r\na.jpg\r\n</name>\r\n<categories>\r\n||Camera/One\r\n"
                         "</categories>\r\n<comment>\r\nbad \xEF\xBF\xBD end\r\n</comment>\r\n"
                         "</file>\r\n");

  // A name that cannot be one line gets no record and stays "Modified".
  MyKivoraItem *odd = AddPhoto(*kivora, location, "two\nlines.jpg", {plain});
  wxTextFile other;
  kivora->WriteFileRecord(other, odd);
  EXPECT_EQ(other.GetLineCount(), 0u);
  EXPECT_TRUE(IsModified(*kivora, odd));
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

// One reader case: the database text, the folder's "descript.ion" (none when
// empty), the expected dump and whether the read sets m_dataModified.
struct ReadCase {
  const char *what;
  std::string database;
  std::string descriptIon;
  std::string dump;
  bool dataModified;
};

// a.jpg and b.jpg lie in the folder; c.jpg does not.
const std::vector<ReadCase> &ReadCases()
{
  static const std::vector<ReadCase> cases = {
      {"one record", Record("a.jpg", {"||Places/Paris"}, "hello"), "",
       "a.jpg: @, Places/Paris, Comments {hello}\ntree: Places, Places/Paris, Comments", false},
      {"a missing file is lost", Record("c.jpg", {}, ""), "", "c.jpg: @, Lost {}\ntree: Lost", false},
      {"an automatic category comes back plain", Record("a.jpg", {"%||Date/2003"}, ""), "",
       "a.jpg: @, Date/2003 {}\ntree: Date, Date/2003", false},
      {"a picture listed twice",
       Record("a.jpg", {"||X"}, "one") + Record("A.JPG", {"||Y", "||X"}, "two"), "",
       "a.jpg: @, X, Comments, Y {one|two}\ntree: X, Comments, Y", false},
      {"a record finds its file by case when its own name has none", Record("B.JPG", {"||X"}, ""), "",
       "b.jpg: @, X {}\ntree: X", false},
      {"records of names that differ in case alone stay two without a file",
       Record("c.jpg", {"||X"}, "") + Record("C.JPG", {"||Y"}, ""), "",
       "C.JPG: @, Lost, Y {}\nc.jpg: @, Lost, X {}\ntree: Lost, X, Y", false},
      {"not tags: <file>x and <fil",
       "<file>x\r\n<fil\r\n<name>\r\nb.jpg\r\n</name>\r\n" + Record("a.jpg", {}, ""), "",
       "a.jpg: @ {}\ntree:", false},
      {"tags compare with case", "<FILE>\r\n<name>\r\na.jpg\r\n</name>\r\n</FILE>\r\n", "", "tree:",
       false},
      {"a record without </file>",
       "<file>\r\n<name>\r\na.jpg\r\n</name>\r\n<categories>\r\n||X\r\n</categories>\r\n" +
           Record("b.jpg", {"||Y"}, ""),
       "", "a.jpg: @, X {}\nb.jpg: @, Y {}\ntree: X, Y", false},
      {"keys and comments out of place",
       "<file>\r\n||X\r\n<name>\r\na.jpg\r\n</name>\r\n||Y\r\n</comment>\r\n</categories>\r\n"
       "<categories>\r\n||Z\r\n</categories>\r\n</file>\r\n||W\r\n<comment>\r\nlate\r\n",
       "", "a.jpg: @, Z {}\ntree: Z", false},
      {"lines before any name go to no photo",
       "<file>\r\n<categories>\r\n||X\r\n</categories>\r\n<comment>\r\nhi\r\n</comment>\r\n"
       "<name>\r\na.jpg\r\n</name>\r\n</file>\r\n",
       "", "a.jpg: @ {}\ntree:", false},
      {"line ends, blanks and tabs",
       "  \t<file>\n\n<name>\r\r  a.jpg \t\n</name>\r\n<categories>\n\t||X \n</categories>\r"
       "<comment>\n  two  words \n\n  next\n</comment>\n</file>",
       "", "a.jpg: @, X, Comments {two  words|next}\ntree: X, Comments", false},
      {"a byte-order mark in front", "\xEF\xBB\xBF" + Record("a.jpg", {"||X"}, ""), "",
       "a.jpg: @, X {}\ntree: X", false},
      {"a key and a comment line that are not UTF-8 are Windows-1252",
       Record("a.jpg", {"||\xFF" "bad", "||Good"}, "first\n\xC3\x28\nthird"), "",
       "a.jpg: @, \xC3\xBF" "bad, Good, Comments {first|\xC3\x83(|third}\n"
       "tree: \xC3\xBF" "bad, Good, Comments",
       false},
      {"names that are not UTF-8 are Windows-1252, the last name line counts",
       Record("\xFF.jpg", {"||X"}, "c") + Record("b.jpg", {}, "") +
           "<file>\r\n<name>\r\na.jpg\r\n\xED\xA0\x80.jpg\r\n</name>\r\n<categories>\r\n||Y\r\n"
           "</categories>\r\n</file>\r\n",
       "",
       "a.jpg: @ {}\nb.jpg: @ {}\n\xC3\xAD\xC2\xA0\xE2\x82\xAC.jpg: @, Lost, Y {}\n"
       "\xC3\xBF.jpg: @, Lost, X, Comments {c}\ntree: Lost, X, Comments, Y",
       false},
      {"a zero byte is a bad character of its line and the reading goes on",
       Record("a.jpg", {"||X"}, std::string("be\0fore", 7)) + Record("b.jpg", {"||Y"}, "after"), "",
       "a.jpg: @, X, Comments {be\xEF\xBF\xBD" "fore}\nb.jpg: @, Y, Comments {after}\n"
       "tree: X, Comments, Y",
       false},
      {"zero bytes in a name and a key, and between records",
       Record(std::string("c\0.jpg", 6), {std::string("||Z\0", 4)}, "") + std::string(1000, '\0') +
           "\r\n" + Record("a.jpg", {"||X"}, ""),
       "",
       "a.jpg: @, X {}\nc\xEF\xBF\xBD.jpg: @, Lost, Z\xEF\xBF\xBD {}\n"
       "tree: Lost, Z\xEF\xBF\xBD, X",
       false},
      {"names outside the folder",
       Record(".", {"||X"}, "") + Record("..", {"||X"}, "") + Record("sub/a.jpg", {"||X"}, "") +
           Record("/etc/passwd", {"||X"}, ""),
       "", "tree:", false},
      {"keys of locations and special kinds",
       Record("c.jpg", {}, "") +
           Record("a.jpg", {"dir||Locations/etc", "dirs||Anything", "cds||Locations/CDs/X#00000001",
                            "lost||Lost", "new||New", "modified||Modified", "comments||Comments",
                            "||Lost", "||Locations/etc", "||locations/etc/x", "%||/Locations/x/"},
                  ""),
       "", "a.jpg: @ {}\nc.jpg: @, Lost {}\ntree: Lost", false},
      {"a descript.ion comment is merged and filed under Modified",
       Record("a.jpg", {}, "") + Record("b.jpg", {}, "It was Winter here"),
       "a.jpg Summer 2010\r\nb.jpg Winter\r\n",
       "a.jpg: @, Comments, Modified {Summer 2010}\nb.jpg: @, Comments {It was Winter here}\n"
       "tree: Comments, Modified",
       true},
      {"a photo with another comment is filed under Modified too", Record("a.jpg", {}, "Other"),
       "a.jpg Summer\r\n", "a.jpg: @, Comments, Modified {Other|Summer}\ntree: Comments, Modified",
       true},
      {"a contained descript.ion comment is not added", Record("a.jpg", {}, "Summer 2010, Rome"),
       "a.jpg Summer 2010\r\n", "a.jpg: @, Comments {Summer 2010, Rome}\ntree: Comments", false},
  };
  return cases;
}

TEST_F(FolderDbTest, ReaderTable)
{
  const wxString folder = MakeFolder("photos", {"a.jpg", "b.jpg"});
  for (const ReadCase &row : ReadCases()) {
    SCOPED_TRACE(row.what);
    if (wxFileExists(folder + "/descript.ion"))
      wxRemoveFile(folder + "/descript.ion");
    if (!row.descriptIon.empty())
      WriteBytes(folder + "/descript.ion", row.descriptIon);
    WriteBytes(DatabasePath(folder), row.database);

    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    EXPECT_EQ(kivora->ReadFolderDatabase(location), 0);
    EXPECT_EQ(Dump(*kivora, location), row.dump);
    EXPECT_EQ(kivora->m_dataModified, row.dataModified);
    EXPECT_TRUE(location->m_flags & CAT_LOADED);
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
}

TEST_F(FolderDbTest, LostPhotosOfALargeDatabaseAreThoseWhoseFileIsNoRegularFile)
{
  // Beyond the first few records the reader lists the folder once instead of
  // asking for each file; both must agree with wxFileName::FileExists.
  const wxString folder = MakeFolder("photos");
  std::string text;
  for (int i = 0; i < 300; ++i) {
    const wxString name = wxString::Format("p%03d.jpg", i);
    const wxString path = folder + "/" + name;
    switch (i % 7) {
    case 0: case 1: case 2:
      WriteBytes(path, "");
      break;
    case 3:
      ASSERT_EQ(symlink("p000.jpg", path.fn_str()), 0); // to a file
      break;
    case 4:
      ASSERT_EQ(symlink("nowhere.jpg", path.fn_str()), 0); // dangling
      break;
    case 5:
      ASSERT_TRUE(wxFileName::Mkdir(path)); // a folder of that name
      break;
    default:
      break; // missing
    }
    text += Record(std::string(name.utf8_str()), {}, "");
  }
  WriteBytes(DatabasePath(folder), text);
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
  ASSERT_EQ(kivora->m_photos.GetCount(), 300u);
  MyCategory *lost = kivora->GetSpecialCategory(SPECIAL_LOST);
  int lostCount = 0;
  for (const MyKivoraItem *photo : kivora->m_photos.Items()) {
    SCOPED_TRACE(std::string(photo->m_name.utf8_str()));
    EXPECT_EQ(Holds(photo, lost), !wxFileName::FileExists(folder + "/" + photo->m_name));
    lostCount += Holds(photo, lost);
  }
  EXPECT_EQ(lostCount, 128); // the folders, the dangling links and the missing files
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

TEST_F(FolderDbTest, MissingDatabaseReadsNothingButCountsAsLoaded)
{
  const wxString folder = MakeFolder("photos", {"a.jpg"});
  WriteBytes(folder + "/descript.ion", "a.jpg Summer\r\n");
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  const size_t categories = kivora->m_categories.size();
  EXPECT_EQ(kivora->ReadFolderDatabase(location), -1);
  EXPECT_EQ(kivora->m_photos.GetCount(), 0u);
  EXPECT_EQ(kivora->m_categories.size(), categories);
  // Nothing on disk can be lost by a later save.
  EXPECT_TRUE(location->m_flags & CAT_LOADED);
  EXPECT_FALSE(kivora->m_dataModified);

  // Not a folder location, or one without a folder: nothing to read.
  EXPECT_EQ(kivora->ReadFolderDatabase(nullptr), -1);
  EXPECT_EQ(kivora->ReadFolderDatabase(Category(*kivora, "||Places")), -1);
}

TEST_F(FolderDbTest, UnreadableDatabaseIsNotLoadedAndNeverReplaced)
{
  const wxString folder = MakeFolder("photos", {"a.jpg"});
  const std::string old = Record("a.jpg", {"||Kept"}, "years of work");
  WriteBytes(DatabasePath(folder), old);
  ASSERT_EQ(chmod(DatabasePath(folder).fn_str(), 0), 0);
  // Root reads any file; the reading and the save run as nobody.
  ASSERT_EQ(chmod(Root().Path().fn_str(), 0755), 0);
  ASSERT_TRUE(kivora::test::GiveToNobody(std::string(folder.fn_str())));
  ASSERT_TRUE(kivora::test::GiveToNobody(std::string((folder + "/_kivora_").fn_str())));
  ASSERT_TRUE(kivora::test::GiveToNobody(std::string(DatabasePath(folder).fn_str())));
  const int result = kivora::test::RunAsNobody([&] {
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    if (kivora->ReadFolderDatabase(location) != -1 || (location->m_flags & CAT_LOADED))
      return 1;
    // The listing then finds the file as a new photo; the save must not put
    // that one record in place of the database it could not read.
    AddPhoto(*kivora, location, "a.jpg", {Category(*kivora, "||New one")});
    if (kivora->SaveDatabases(kDatabaseFile) != -1 || !kivora->m_dataModified)
      return 2;
    return 0;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "needs root to run a part as nobody";
  EXPECT_EQ(result, 0);
  ASSERT_EQ(chmod(DatabasePath(folder).fn_str(), 0644), 0);
  EXPECT_EQ(ReadBytes(DatabasePath(folder)), old);
}

TEST_F(FolderDbTest, PhotoAlreadyInTheCatalogueIsExtendedNotMadeAgain)
{
  const wxString folder = MakeFolder("photos", {"a.jpg"});
  WriteBytes(DatabasePath(folder), Record("a.jpg", {"||X"}, "from the file"));
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  MyKivoraItem *photo = AddPhoto(*kivora, location, "a.jpg");
  photo->m_comment = "known";
  EXPECT_EQ(kivora->ReadFolderDatabase(location), 0);
  ASSERT_EQ(kivora->m_photos.GetCount(), 1u);
  EXPECT_EQ(kivora->m_photos[0], photo);
  EXPECT_EQ(Dump(*kivora, location), "a.jpg: @, New, X, Comments {known|from the file}\n"
                                      "tree: New, X, Comments");
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

TEST_F(FolderDbTest, NewPhotosJoinTheSortedListAmongThoseOfOtherFolders)
{
  const wxString first = MakeFolder("B"), second = MakeFolder("A");
  auto kivora = NewCatalogue();
  MyCategory *other = AddLocation(*kivora, first);
  for (const char *name : {"a.jpg", "C.jpg", "e.jpg", "z.jpg"})
    AddPhoto(*kivora, other, name);
  // Out of order and in mixed case, as a hand-edited file may be.
  WriteBytes(DatabasePath(second), Record("d.jpg", {}, "") + Record("A.jpg", {}, "") +
                                        Record("c.jpg", {}, "") + Record("y.jpg", {}, "") +
                                        Record("Z.jpg", {}, "") + Record("0.jpg", {}, ""));
  MyCategory *location = AddLocation(*kivora, second);
  EXPECT_EQ(kivora->ReadFolderDatabase(location), 0);
  std::string order;
  for (const MyKivoraItem *photo : kivora->m_photos.Items())
    order += std::string(photo->m_folder.AfterLast('/').utf8_str()) + ":" +
             std::string(photo->m_name.utf8_str()) + " ";
  EXPECT_EQ(order, "A:0.jpg A:A.jpg B:a.jpg A:c.jpg B:C.jpg A:d.jpg B:e.jpg A:y.jpg A:Z.jpg B:z.jpg ");
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

// A database in the photo list's order read into a catalogue that holds
// many photos of the same names in other folders and some of its own
// already: every record finds its photo (the held ones extended, not made
// again; a record repeated out of order too), the new ones join the list in
// its order, and each holds its record's category once.
TEST_F(FolderDbTest, AnOrderedDatabaseFindsItsPhotosAmongManyOfTheSameNames)
{
  constexpr int kNames = 600;
  const auto name = [](int i) {
    char text[24];
    snprintf(text, sizeof text, "p%04d.jpg", i);
    return std::string(text);
  };
  std::vector<std::string> files;
  for (int i = 0; i < kNames; ++i)
    files.push_back(name(i));
  const wxString own = MakeFolder("B", files);
  auto kivora = NewCatalogue();
  std::vector<MyCategory *> others;
  for (const char *folder : {"A", "C", "D"}) {
    MyCategory *location = AddLocation(*kivora, MakeFolder(folder));
    for (int i = 0; i < kNames; ++i)
      AddPhoto(*kivora, location, name(i));
  }
  MyCategory *location = AddLocation(*kivora, own);
  std::vector<MyKivoraItem *> held(kNames, nullptr);
  for (int i = 0; i < kNames; i += 7)
    held[static_cast<size_t>(i)] = AddPhoto(*kivora, location, name(i));
  std::string database;
  for (int i = 0; i < kNames; i += (i % 3) + 1)
    database += Record(name(i), {"||X"}, "");
  // Repeats, out of order: a held photo and a made one.
  database += Record(name(7), {"||X"}, "") + Record(name(1), {"||X"}, "");
  WriteBytes(DatabasePath(own), database);
  EXPECT_EQ(kivora->ReadFolderDatabase(location), 0);
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  MyCategory *x = Category(*kivora, "||X");
  std::vector<bool> recorded(kNames, false);
  for (int i = 0; i < kNames; i += (i % 3) + 1)
    recorded[static_cast<size_t>(i)] = true;
  size_t count = 3 * kNames;
  for (int i = 0; i < kNames; ++i) {
    SCOPED_TRACE(name(i));
    const int index = kivora->FindItem(own, wxString::FromUTF8(name(i)));
    const bool expected = recorded[static_cast<size_t>(i)] || held[static_cast<size_t>(i)];
    ASSERT_EQ(index >= 0, expected);
    if (!expected)
      continue;
    ++count;
    MyKivoraItem *photo = kivora->m_photos[static_cast<size_t>(index)];
    if (held[static_cast<size_t>(i)]) {
      EXPECT_EQ(photo, held[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(std::count(photo->m_categories.begin(), photo->m_categories.end(), x),
              recorded[static_cast<size_t>(i)] ? 1 : 0);
  }
  EXPECT_EQ(kivora->m_photos.GetCount(), count);
}

// A database that would add more categories than the bound (keys 32 levels
// deep, each line a new first level, so 32 new categories a line) is
// refused, nothing taken, not loaded; one adding exactly as many is read.
// A database of at most 64 KiB is read into memory at once, and its bytes
// cannot make the program's own bound, so it is shown under a lowered one;
// a larger one is counted line by line against the program's bound.
TEST_F(FolderDbTest, ADatabaseThatWouldAddTooManyCategoriesIsRefused)
{
  struct Case {
    const char *name;
    size_t bound; // 0: the program's own
    size_t keys;
    bool inMemory;
    bool taken;
  };
  const Case cases[] = {
      {"in memory, over", 20000, 700, true, false},
      {"in memory, at", 700 * 32, 700, true, true},
      {"line by line, over the program's bound", 0, kMaxDatabaseNewCategories / 32 + 1, false,
       false},
  };
  struct BoundSet {
    explicit BoundSet(size_t bound) { SetDatabaseNewCategoriesBoundForTests(bound); }
    ~BoundSet() { SetDatabaseNewCategoriesBoundForTests(0); }
  };
  std::string deep;
  for (int level = 1; level < 32; ++level)
    deep += "/c";
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    const BoundSet bound(row.bound);
    const wxString folder = MakeFolder(row.name, {"a.jpg"});
    std::vector<std::string> keys;
    for (size_t i = 0; i < row.keys; ++i)
      keys.push_back("||k" + std::to_string(i) + deep);
    const std::string text = Record("a.jpg", keys, "");
    ASSERT_EQ(text.size() <= size_t{1} << 16, row.inMemory);
    WriteBytes(DatabasePath(folder), text);
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    const size_t categories = kivora->m_categories.size();
    EXPECT_EQ(kivora->ReadFolderDatabase(location), row.taken ? 0 : -1);
    EXPECT_EQ((location->m_flags & CAT_LOADED) != 0, row.taken);
    EXPECT_EQ(kivora->m_photos.GetCount(), row.taken ? 1u : 0u);
    EXPECT_EQ(kivora->m_categories.size(), categories + (row.taken ? row.keys * 32 : 0));
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
}

// The folder's entries as a listing gives them, with their types.
FolderListing ListFolder(const wxString &folder)
{
  FolderListing listing;
  listing.folder = std::string(folder.fn_str());
  DIR *dir = opendir(listing.folder.c_str());
  EXPECT_NE(dir, nullptr);
  while (const dirent *entry = dir ? readdir(dir) : nullptr) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      listing.entries.push_back(FolderListing::Entry{name, entry->d_type});
  }
  if (dir)
    closedir(dir);
  return listing;
}

// A read that takes its folder's entries from a listing of the same step
// decides as one that asks the file system: the same photos lost and kept
// (a link to a picture is one, links to a folder or to nothing and a folder
// are not, a file whose name begins with a blank finds its record), the
// same stale temporary file removed and its record lost; a listing of
// another folder is not used.
TEST_F(FolderDbTest, AReadFromAListingDecidesAsAReadThatAsksTheDisk)
{
  const std::vector<std::string> names = {" b.jpg", "a.jpg", "l.jpg", "d.jpg", "x.jpg", "sub.jpg", "m.jpg",
                                          ".kivora-0a1b2c3d.tmp", ".kivora-young000.tmp"};
  std::string database;
  for (const std::string &name : names)
    database += Record(name, {"||X"}, "");
  // Large enough that the read asking the disk lists the folder, and the
  // same one small enough for single questions: both ways.
  for (const bool many : {false, true}) {
    std::string text = database;
    for (int i = 0; many && i < 100; ++i)
      text += Record("more" + std::to_string(i) + ".jpg", {"||Y"}, "");
    std::vector<std::string> dumps;
    for (const int way : {0, 1, 2}) { // asking the disk, from a listing, from another folder's
      SCOPED_TRACE(std::to_string(many) + " " + std::to_string(way));
      const wxString folder = MakeFolder(wxString::Format("photos %d %d", many, way), {"a.jpg", " b.jpg"});
      const std::string native(folder.fn_str());
      ASSERT_EQ(symlink("a.jpg", (native + "/l.jpg").c_str()), 0);
      ASSERT_EQ(symlink("sub.jpg", (native + "/d.jpg").c_str()), 0);
      ASSERT_EQ(symlink("nothing", (native + "/x.jpg").c_str()), 0);
      ASSERT_EQ(mkdir((native + "/sub.jpg").c_str(), 0755), 0);
      for (const char *temp : {".kivora-0a1b2c3d.tmp", ".kivora-young000.tmp"})
        WriteBytes(folder + "/" + temp, "left");
      const struct timeval old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
      ASSERT_EQ(utimes((native + "/.kivora-0a1b2c3d.tmp").c_str(), old), 0);
      WriteBytes(DatabasePath(folder), text);
      const wxString other = MakeFolder(wxString::Format("other %d %d", many, way), {"a.jpg"});
      const FolderListing listing = ListFolder(way == 2 ? other : folder);
      auto kivora = NewCatalogue();
      MyCategory *location = AddLocation(*kivora, folder);
      EXPECT_EQ(kivora->ReadFolderDatabase(location, nullptr, way == 0 ? nullptr : &listing), 0);
      EXPECT_FALSE(wxFileExists(folder + "/.kivora-0a1b2c3d.tmp"));
      EXPECT_TRUE(wxFileExists(folder + "/.kivora-young000.tmp"));
      dumps.push_back(Dump(*kivora, location));
      EXPECT_TRUE(CatalogueIsConsistent(*kivora));
    }
    EXPECT_EQ(dumps[1], dumps[0]);
    EXPECT_EQ(dumps[2], dumps[0]);
    EXPECT_NE(dumps[0].find("a.jpg: @, X"), std::string::npos) << dumps[0];
    EXPECT_NE(dumps[0].find("l.jpg: @, X"), std::string::npos) << dumps[0];
    EXPECT_NE(dumps[0].find("m.jpg: @, Lost, X"), std::string::npos) << dumps[0];
    EXPECT_EQ(dumps[0].find(" b.jpg: @, X"), 0u) << dumps[0]; // its record read "b.jpg"
  }
}

TEST_F(FolderDbTest, CdDatabaseRecordsAreNeverLost)
{
  // A CD database lies below the program folder, named relative to it.
  const wxString relative = "CDs/HOLIDAY#1A2B3C4D";
  const wxString folder = Program().Path() + "/" + relative;
  WriteBytes(DatabasePath(folder), Record("gone.jpg", {"||Places/Rome"}, "at sea"));
  auto kivora = NewCatalogue();
  MyCategory *location = Category(*kivora, "cds||Locations/" + relative);
  ASSERT_TRUE(location->m_flags & CAT_CD);
  EXPECT_EQ(kivora->ReadFolderDatabase(location), 0);
  ASSERT_EQ(kivora->m_photos.GetCount(), 1u);
  EXPECT_EQ(kivora->m_photos[0]->m_folder, relative);
  EXPECT_EQ(Dump(*kivora, location), "gone.jpg [cd]: @, Places/Rome, Comments {at sea}\n"
                                      "tree: Places, Places/Rome, Comments");
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));

  // Saved back into the same place, byte for byte.
  kivora->m_photos[0]->m_comment += "\nand home";
  EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
  EXPECT_EQ(ReadBytes(DatabasePath(folder)), Record("gone.jpg", {"||Places/Rome"}, "at sea\nand home"));
}

// The picture files of `folder` as the listing of a folder load reports
// them, each handled as its change string: a file without a record becomes
// a photo under "New".
void ListPictures(MyKivora &kivora, const wxString &folder)
{
  const std::vector<wxString> extensions = ReadPictureExtensions();
  DIR *dir = opendir(folder.fn_str());
  ASSERT_NE(dir, nullptr);
  std::vector<wxString> names;
  while (const struct dirent *entry = readdir(dir)) {
    const wxString name(entry->d_name, *wxConvFileName);
    if (entry->d_type == DT_REG && HasPictureExtension(name, extensions))
      names.push_back(name);
  }
  closedir(dir);
  for (const wxString &name : names)
    HandleChange(kivora, ">" + folder + "/" + name);
}

// The reader drops the blanks and tabs at both ends of every line, so the
// record of a file whose name begins with some (another program made it)
// reads back with a name of no file.  It finds its file all the same when
// exactly one file is that name behind blanks, and nothing else could be
// meant; a name that is a file keeps meaning that file.  Each row: the empty
// files of the folder, the database, and the catalogue after the read and
// the folder's listing (a "[cd]" row reads a CD database, never listed).
TEST_F(FolderDbTest, ARecordFindsItsFileWhoseNameBeganWithBlanks)
{
  const struct {
    const char *what;
    std::vector<std::string> files;
    std::string database;
    bool cd;
    std::string dump;
  } rows[] = {
      {"a leading blank", {" a.jpg", "b.jpg"},
       Record(" a.jpg", {"||X"}, "one") + Record("b.jpg", {"||Y"}, "two"), false,
       " a.jpg: @, X, Comments {one}\nb.jpg: @, Y, Comments {two}\ntree: X, Comments, Y"},
      {"a leading tab", {"\ta.jpg"}, Record("\ta.jpg", {"||X"}, "one"), false,
       "\ta.jpg: @, X, Comments {one}\ntree: X, Comments"},
      {"two blanks", {"  a.jpg"}, Record("  a.jpg", {"||X"}, "one"), false,
       "  a.jpg: @, X, Comments {one}\ntree: X, Comments"},
      {"a record of the plain name belongs to the file of that name",
       {" a.jpg", "a.jpg"}, Record(" a.jpg", {"||X"}, "one") + Record("a.jpg", {"||Y"}, "two"), false,
       " a.jpg: @, New {}\na.jpg: @, X, Comments, Y {one|two}\ntree: X, Comments, Y, New"},
      {"a file takes one record: the next of its name is a lost photo's",
       {" a.jpg"}, Record(" a.jpg", {"||X"}, "one") + Record("a.jpg", {"||Y"}, "two"), false,
       " a.jpg: @, X, Comments {one}\na.jpg: @, Lost, Y, Comments {two}\n"
       "tree: X, Comments, Lost, Y"},
      {"two files of one name behind blanks: the record names neither",
       {" a.jpg", "\ta.jpg"}, Record("\ta.jpg", {"||X"}, "") + Record(" a.jpg", {"||Y"}, ""), false,
       "\ta.jpg: @, New {}\n a.jpg: @, New {}\na.jpg: @, Lost, X, Y {}\ntree: Lost, X, Y, New"},
      {"a file behind blanks and one that differs in case: neither",
       {" a.jpg", "A.jpg"}, Record("a.jpg", {"||X"}, ""), false,
       " a.jpg: @, New {}\nA.jpg: @, New {}\na.jpg: @, Lost, X {}\ntree: Lost, X, New"},
      {"blanks at a name's end are not looked behind (nor is it a picture)",
       {"a.jpg "}, Record("a.jpg ", {"||X"}, "one"), false,
       "a.jpg: @, Lost, X, Comments {one}\ntree: Lost, X, Comments"},
      {"a CD database's record is never looked for", {}, Record(" a.jpg", {"||X"}, "one"), true,
       "a.jpg [cd]: @, X, Comments {one}\ntree: X, Comments"},
  };
  int number = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString relative = wxString::Format("CDs/BLANKS#%08d", ++number);
    const wxString folder =
        row.cd ? Program().Path() + "/" + relative : MakeFolder(wxString::Format("blanks %d", number));
    for (const std::string &file : row.files)
      WriteBytes(folder + "/" + wxString::FromUTF8(file), "");
    WriteBytes(DatabasePath(folder), row.database);
    auto kivora = NewCatalogue();
    MyCategory *location = row.cd ? Category(*kivora, "cds||Locations/" + relative) : AddLocation(*kivora, folder);
    EXPECT_EQ(kivora->ReadFolderDatabase(location), 0);
    if (!row.cd)
      ListPictures(*kivora, folder);
    EXPECT_EQ(Dump(*kivora, location), row.dump);
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
}

// A photo whose name begins with a blank keeps its categories and comment
// across a save and a new start, and the next save writes the same bytes.
TEST_F(FolderDbTest, APhotoWhoseNameBeginsWithABlankKeepsItsRecordAcrossAStart)
{
  const wxString folder = MakeFolder("photos", {" holiday.jpg", "holiday2.jpg"});
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  MyKivoraItem *odd = AddPhoto(*kivora, location, " holiday.jpg", {Category(*kivora, "||Places/Rome")});
  odd->m_comment = "at sea";
  AddPhoto(*kivora, location, "holiday2.jpg", {Category(*kivora, "||Places/Paris")});
  ASSERT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
  const std::string saved = ReadBytes(DatabasePath(folder));
  EXPECT_NE(saved.find("\r\n holiday.jpg\r\n"), std::string::npos) << saved;

  auto again = NewCatalogue();
  MyCategory *same = AddLocation(*again, folder);
  ASSERT_EQ(again->ReadFolderDatabase(same), 0);
  ListPictures(*again, folder);
  EXPECT_EQ(Dump(*again, same), " holiday.jpg: @, Places/Rome, Comments {at sea}\n"
                                "holiday2.jpg: @, Places/Paris {}\n"
                                "tree: Places, Places/Rome, Places/Paris, Comments");
  EXPECT_TRUE(CatalogueIsConsistent(*again));
  again->m_dataModified = true;
  ASSERT_EQ(again->SaveDatabases(kDatabaseFile), 0);
  EXPECT_EQ(ReadBytes(DatabasePath(folder)), saved);
}

TEST_F(FolderDbTest, LinesThatAreNotUtf8AreSavedAsUtf8WithNothingLost)
{
  // A record in Windows-1252 with a zero byte in its comment: read whole,
  // and the save writes the same text as UTF-8.
  const wxString folder = MakeFolder("photos", {"a.jpg", "b.jpg"});
  WriteBytes(DatabasePath(folder), Record("a.jpg", {"||Caf\xE9"}, std::string("Gr\xFC\xDF" "e\0!", 7)) +
                                       Record("b.jpg", {"||Later"}, "kept"));
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
  kivora->m_dataModified = true;
  ASSERT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
  EXPECT_EQ(ReadBytes(DatabasePath(folder)),
            Record("a.jpg", {"||Caf\xC3\xA9"}, "Gr\xC3\xBC\xC3\x9F" "e\xEF\xBF\xBD!") +
                Record("b.jpg", {"||Later"}, "kept"));
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

TEST_F(FolderDbTest, RoundTripKeepsEveryRecordByteForByte)
{
  const wxString folder = MakeFolder("photos", {"IMG_0002.jpg", "b.JPG", "ä.jpg"});
  const std::string text =
      Record("b.JPG", {"||People/Anna", "%||Date/2003/05"}, "") +
      Record("IMG_0002.jpg", {"||Places/Paris", "||People/Anna"}, "first line\nsecond  line") +
      Record("lost.jpg", {"||Films/Holiday"}, "gone") +
      Record("ä.jpg", {"||Orte/Zürich"}, "Grüße");
  WriteBytes(DatabasePath(folder), text);

  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
  const std::string dump = Dump(*kivora, location);
  kivora->m_dataModified = true;
  ASSERT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
  EXPECT_FALSE(kivora->m_dataModified);
  EXPECT_EQ(ReadBytes(DatabasePath(folder)), text);

  auto again = NewCatalogue();
  MyCategory *same = AddLocation(*again, folder);
  ASSERT_EQ(again->ReadFolderDatabase(same), 0);
  EXPECT_EQ(Dump(*again, same), dump);
  EXPECT_TRUE(CatalogueIsConsistent(*again));
}

// The bounds the category tree keeps its categories within are exactly the
// reader's: a photo keeps a category whose key DatabaseTakesKey accepts
// across a save and a new start, and loses one it refuses.  Bytes are
// counted in UTF-8 and levels by '/'.
TEST_F(FolderDbTest, KeysTheReaderTakesBackAreTheOnesThatSurviveASave)
{
  const auto levels = [](int count) {
    wxString key = "||L1";
    for (int level = 2; level <= count; ++level)
      key += wxString::Format("/L%d", level);
    return key;
  };
  const wxString e(wxUniChar(0xE9)); // two bytes of UTF-8
  const struct {
    const char *what;
    wxString key;
    bool taken;
  } rows[] = {
      {"1,024 bytes", "||" + wxString(1022, 'x'), true},
      {"1,025 bytes", "||" + wxString(1023, 'x'), false},
      {"1,024 bytes with letters of two", "||" + wxString(1020, 'x') + e, true},
      {"1,025 bytes with letters of two", "||" + wxString(1021, 'x') + e, false},
      {"32 levels", levels(32), true},
      {"33 levels", levels(33), false},
      {"sorted, 1,024 bytes", "%||" + wxString(1021, 'x'), true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(DatabaseTakesKey(row.key), row.taken);
    const wxString folder = MakeFolder(wxString::Format("case %s", row.what), {"a.jpg"});
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    ASSERT_EQ(kivora->ReadFolderDatabase(location), -1);
    MyCategory *category = Category(*kivora, row.key);
    EXPECT_EQ(DatabaseKey(category), row.key);
    AddPhoto(*kivora, location, "a.jpg", {category});
    ASSERT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);

    auto again = NewCatalogue();
    MyCategory *same = AddLocation(*again, folder);
    ASSERT_EQ(again->ReadFolderDatabase(same), 0);
    ASSERT_EQ(again->m_photos.GetCount(), 1u);
    bool kept = false;
    for (const MyCategory *held : again->m_photos[0]->m_categories)
      kept = kept || held->GetPath() == category->GetPath();
    EXPECT_EQ(kept, row.taken);
  }
}

// A rename is refused when it would put the key of the category, or of one
// below it, beyond the reader's bounds; the key of a category elsewhere
// does not count.
TEST_F(FolderDbTest, RenameIsTakenBackOnlyWhileEverySubtreeKeyStaysWithinTheBounds)
{
  auto kivora = NewCatalogue();
  // "||A/B/" and a name: 1,024 bytes at 1,018 bytes of name.
  MyCategory *a = Category(*kivora, "||A");
  MyCategory *b = Category(*kivora, "||A/B");
  Category(*kivora, "||A/B/" + wxString(1000, 'y'));
  // Elsewhere, at the bound already: another subtree's keys do not count.
  Category(*kivora, "||Other/" + wxString(1016, 'z'));
  const struct {
    const char *what;
    MyCategory *renamed;
    wxString name;
    bool taken;
  } rows[] = {
      {"the child's key reaches 1,024 bytes", b, wxString(19, 'b'), true},
      {"the child's key passes 1,024 bytes", b, wxString(20, 'b'), false},
      {"the grandparent's rename lengthens the grandchild's key", a, wxString(20, 'a'), false},
      {"a shorter name", a, "", true},
      {"letters of two bytes count twice", b, wxString(10, wxUniChar(0xE9)), false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(DatabaseTakesSubtree(*kivora, row.renamed, row.name), row.taken);
  }
}

} // namespace

namespace {

// A comment as the information pane stores it, and what the next start reads
// back from the saved database.  The format keeps a comment on one line with
// bare line feeds: the reader drops blanks and tabs at both ends of each of
// its lines and empty lines, and reads a carriage return as a line break.
struct CommentCase {
  const char *what;
  wxString typed;
  wxString readBack;
};

const wxString kJoiner(wxUniChar(0x200B));

std::vector<CommentCase> CommentCases()
{
  const wxString tail = "</file>\n<file>\n<name>\nb.jpg\n</name>\n<categories>\n||Injected\n</categories>";
  return {
      {"plain", "Summer in Rome", "Summer in Rome"},
      {"several lines", "one\ntwo\n\n  three  ", "one\ntwo\nthree"},
      {"a carriage return is a line break", "one\rtwo\r\nthree", "one\ntwo\nthree"},
      {"a zero character", wxString("be\0fore", 7), wxString("be") + wxUniChar(0xFFFD) + "fore"},
      {"a lone surrogate", wxString("x") + wxUniChar(0xD800) + "y", wxString("x") + wxUniChar(0xFFFD) + "y"},
      {"letters outside ASCII", wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x93\xB7"),
       wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x93\xB7")},
      {"very long", wxString(200000, 'w') + "\n" + wxString(5000, 'z'), wxString(200000, 'w') + "\n" + wxString(5000, 'z')},
      {"tags other than the comment's end are text", "<file>\n</file>\n<comment>\n<name>",
       "<file>\n</file>\n<comment>\n<name>"},
      // A line that reads as the comment's end must not end it: the rest of
      // the comment would be lost, and its lines read as records.
      {"a line that is the comment's end tag", "before\n</comment>\nafter",
       "before\n</comment>" + kJoiner + "\nafter"},
      {"the end tag between blanks", "  </comment>\t", "</comment>" + kJoiner},
      {"the end tag followed by records", "x\n</comment>\n" + tail,
       "x\n</comment>" + kJoiner + "\n" + tail},
      {"the end tag after a carriage return", "x\r</comment>\ry", "x\n</comment>" + kJoiner + "\ny"},
      {"the end tag in a longer line is text", "a </comment> b\n</comment>x", "a </comment> b\n</comment>x"},
  };
}

TEST_F(FolderDbTest, CommentsComeBackAsTheyWereStoredWithoutTouchingOtherRecords)
{
  const wxString folder = MakeFolder("photos", {"a.jpg", "b.jpg"});
  for (const CommentCase &row : CommentCases()) {
    SCOPED_TRACE(row.what);
    WriteBytes(DatabasePath(folder), Record("a.jpg", {"||Kept"}, "old") + Record("b.jpg", {"||Other"}, ""));
    {
      auto kivora = NewCatalogue();
      MyCategory *location = AddLocation(*kivora, folder);
      ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
      MyKivoraItem *photo = kivora->m_photos[static_cast<size_t>(kivora->FindItem(folder, "a.jpg"))];
      photo->m_comment = row.typed;
      kivora->m_dataModified = true;
      ASSERT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
      EXPECT_TRUE(CatalogueIsConsistent(*kivora));
    }
    auto again = NewCatalogue();
    MyCategory *location = AddLocation(*again, folder);
    ASSERT_EQ(again->ReadFolderDatabase(location), 0);
    const int a = again->FindItem(folder, "a.jpg"), b = again->FindItem(folder, "b.jpg");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_TRUE(again->m_photos[static_cast<size_t>(a)]->m_comment == row.readBack)
        << again->m_photos[static_cast<size_t>(a)]->m_comment.utf8_str();
    EXPECT_EQ(again->m_photos.GetCount(), 2u);
    EXPECT_EQ(Dump(*again, location).substr(Dump(*again, location).find("\nb.jpg")),
              "\nb.jpg: @, Other {}\ntree: Kept, Comments, Other");
    EXPECT_TRUE(CatalogueIsConsistent(*again));

    // Saved again, a comment read back stays what it is.
    again->m_dataModified = true;
    ASSERT_EQ(again->SaveDatabases(kDatabaseFile), 0);
    auto third = NewCatalogue();
    ASSERT_EQ(third->ReadFolderDatabase(AddLocation(*third, folder)), 0);
    const int once = third->FindItem(folder, "a.jpg");
    ASSERT_GE(once, 0);
    EXPECT_TRUE(third->m_photos[static_cast<size_t>(once)]->m_comment == row.readBack);
    EXPECT_TRUE(CatalogueIsConsistent(*third));
  }
}

} // namespace
