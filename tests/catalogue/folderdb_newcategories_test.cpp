// The bound on the categories that one folder database may add to the
// catalogue it is read into, as its reader and its writers share it: the
// writers' check (ReaderTakesCategoriesOf) answers as the reader itself does
// in a catalogue without the database's categories, over keys that count
// and keys that the reader ignores; and a folder whose photos an EXIF
// template gives a category each (the picture's time to the second) is saved
// up to the bound and read back whole by a new catalogue (no category file,
// another machine), while one category more keeps the old database as it
// was and says so.  The bound is lowered here, so that each case stays a
// small database (folderdb_geotagged_test.cpp reads a folder under the
// program's own bound, folderdb_test.cpp refuses a database over it).
#include "folderdb_fixture.h"

#include <string>
#include <vector>

#include <wx/textfile.h>

namespace {

using kivora::test::AddEmptyPictures;
using kivora::test::CatalogueIsConsistent;
using kivora::test::FolderDbTest;
using kivora::test::ReadBytes;
using kivora::test::Record;
using kivora::test::WriteBytes;

// The bound the cases below are built on, and the fixture that sets it for
// the reader and the writers alike.
constexpr int kBound = 2000;

class LoweredBoundTest : public FolderDbTest {
 protected:
  LoweredBoundTest() { SetDatabaseNewCategoriesBoundForTests(static_cast<size_t>(kBound)); }
  ~LoweredBoundTest() override { SetDatabaseNewCategoriesBoundForTests(0); }
};

// Records a.jpg, b.jpg, ... (the name of record i is "p<i>.jpg"), the keys
// of record i made by `key(i)`, `perRecord` keys to a record.
template <typename KeyOf>
std::string Records(int keys, int perRecord, KeyOf key, const std::string &name = "")
{
  std::string text;
  for (int first = 0; first < keys; first += perRecord) {
    std::vector<std::string> lines;
    for (int i = first; i < keys && i < first + perRecord; ++i)
      lines.push_back(key(i));
    text += Record(name.empty() ? "p" + std::to_string(first) + ".jpg" : name, lines, "");
  }
  return text;
}

std::string Number(int i) { return std::to_string(i); }

struct CountCase {
  const char *name;
  std::string text;
  bool taken; // what the reader does in a catalogue without the categories
};

std::vector<CountCase> CountCases()
{
  const std::string deep = [] {
    std::string levels;
    for (size_t level = 0; level < kMaxDatabaseKeyLevels; ++level)
      levels += "/d";
    return levels;
  }();
  return {
      {"one top category per key, at the bound",
       Records(kBound, 50, [](int i) { return "||k" + Number(i); }), true},
      {"one top category per key, one over",
       Records(kBound + 1, 50, [](int i) { return "||k" + Number(i); }), false},
      // The parents count once each: "Shot" and "Shot/2010" and one below.
      {"below two shared parents, at the bound",
       Records(kBound - 2, 50, [](int i) { return "||Shot/2010/" + Number(i); }), true},
      {"below two shared parents, one over",
       Records(kBound - 1, 50, [](int i) { return "||Shot/2010/" + Number(i); }), false},
      // The same keys again in other records count once.
      {"each key twice", Records(2 * kBound, 50, [](int i) { return "||k" + Number(i % kBound); }),
       true},
      // Spellings that differ in case are counted each: the reader's count
      // only errs on the large side.
      {"two spellings of each parent",
       Records(kBound / 2 + 1, 50,
               [](int i) { return std::string(i % 2 ? "||A" : "||a") + Number(i / 2) + "/x"; }),
       false},
      // A line is read trimmed: a blank behind a key names no other
      // category.
      {"keys with a blank behind them again",
       Records(2 * kBound, 50, [](int i) { return "||k" + Number(i / 2) + (i % 2 ? " " : ""); }),
       true},
      // A name that ends in a blank is written with a '/' after it, which
      // names no category of its own below it.
      {"keys of names ending in a blank, at the bound",
       Records(kBound, 50, [](int i) { return "||k" + Number(i) + " /"; }), true},
      {"keys of names ending in a blank, one over",
       Records(kBound + 1, 50, [](int i) { return "||k" + Number(i) + " /"; }), false},
      // Keys the reader ignores add nothing: too deep, reserved, or in a
      // record whose name no file can have.
      {"too deep", Records(kBound + 1, 50, [&](int i) { return "||k" + Number(i) + deep; }), true},
      {"just deep enough",
       Records(kBound / 31 + 1, 50, [&](int i) { return "||k" + Number(i) + deep.substr(2); }),
       false},
      {"locations and special categories",
       Records(kBound + 1, 50,
               [](int i) {
                 return i % 2 ? "dir||Locations/x" + Number(i) : "||Locations/y" + Number(i);
               }),
       true},
      {"a name that holds a separator",
       Records(
           kBound + 1, 50, [](int i) { return "||k" + Number(i); }, "a/b.jpg"),
       true},
      // Lines outside a record's categories are no keys.
      {"keys in a comment",
       [] {
         std::string comment;
         for (int i = 0; i <= kBound; ++i)
           comment += "||k" + Number(i) + "\n";
         return Record("a.jpg", {}, comment);
       }(),
       true},
  };
}

// The writers' check answers as the reader does when it reads the same
// bytes into a new catalogue: refused exactly when the reader refuses them,
// with nothing taken.
TEST_F(LoweredBoundTest, TheWritersCountOfNewCategoriesIsTheReaders)
{
  for (const CountCase &row : CountCases()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReaderTakesCategoriesOf(row.text), row.taken);
    const wxString folder = MakeFolder(wxString::FromUTF8(row.name));
    WriteBytes(DatabasePath(folder), row.text);
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    const size_t before = kivora->m_categories.size();
    EXPECT_EQ(kivora->ReadFolderDatabase(location) == 0, row.taken);
    if (!row.taken) {
      EXPECT_EQ(kivora->m_categories.size(), before);
      EXPECT_EQ(kivora->m_photos.GetCount(), 0u);
    }
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
}

// The EXIF categories of `count` photos of a folder as a template of the
// picture's time to the second files them, one photo each; the first photo
// has the user's category "Kept" and a comment too.
class UniqueValuesTest : public LoweredBoundTest {
 protected:
  std::vector<MyKivoraItem *> FileUnique(MyKivora &kivora, MyCategory *location, int count)
  {
    MyCategory *parent = Category(kivora, "auto||Shot");
    std::vector<MyKivoraItem *> photos;
    for (int i = 0; i < count; ++i) {
      const wxString name = wxString::Format("IMG_%05d.jpg", i);
      MyKivoraItem *photo = AddPhoto(kivora, location, name);
      const wxString value =
          wxString::Format("2010:03:05 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
      kivora.PutIntoCategory(parent, Category(kivora, "auto||Shot/" + value), photo);
      photos.push_back(photo);
    }
    kivora.AssignCategory(Category(kivora, "||Kept"), photos[0], false);
    photos[0]->m_comment = "years of work";
    return photos;
  }
};

// With "Kept" and "Shot", the categories of n photos come to n + 2.  The
// folder's old database holds old.jpg with "Kept", written in full again by
// the save that is taken.
TEST_F(UniqueValuesTest, AFolderIsSavedOnlyWithTheCategoriesANewCatalogueReadsBack)
{
  for (const int extra : {0, 1}) {
    SCOPED_TRACE(extra ? "one category over the bound" : "at the bound");
    const int count = kBound - 2 + extra;
    const wxString folder = MakeFolder(extra ? "over" : "at", {"old.jpg"});
    AddEmptyPictures(folder, count);
    const std::string old = Record("old.jpg", {"||Kept"}, "old");
    WriteBytes(DatabasePath(folder), old);
    {
      auto kivora = NewCatalogue();
      MyCategory *location = AddLocation(*kivora, folder);
      ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
      const std::vector<MyKivoraItem *> photos = FileUnique(*kivora, location, count);
      kivora->m_dataModified = true;
      wxArrayString unsaved;
      const int saved = kivora->SaveDatabases(kDatabaseFile, &unsaved);
      if (extra) {
        // The old database stays as it was; the save says which folder it
        // could not write, and its photos stay unsaved.
        EXPECT_EQ(saved, -1);
        EXPECT_EQ(unsaved, wxArrayString(1, &folder));
        EXPECT_TRUE(kivora->m_dataModified);
        EXPECT_TRUE(IsModified(*kivora, photos[0]));
        EXPECT_TRUE(IsModified(*kivora, photos.back()));
        EXPECT_TRUE(ReadBytes(DatabasePath(folder)) == old) << "the old database changed";
      } else {
        EXPECT_EQ(saved, 0);
        EXPECT_TRUE(unsaved.empty());
        EXPECT_FALSE(IsModified(*kivora, photos.back()));
      }
      EXPECT_TRUE(CatalogueIsConsistent(*kivora));
    }
    if (extra)
      continue;
    // A new catalogue without any of the categories reads every record.
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
    ASSERT_EQ(kivora->m_photos.GetCount(), static_cast<size_t>(count) + 1);
    EXPECT_EQ(kivora->m_photos[static_cast<size_t>(count)]->m_comment, "old");
    const MyKivoraItem *first = kivora->m_photos[0];
    EXPECT_EQ(first->m_comment, "years of work");
    EXPECT_TRUE(Holds(first, Category(*kivora, "||Kept")));
    EXPECT_TRUE(Holds(first, Category(*kivora, "||Shot/2010:03:05 00:00:00")));
    const MyKivoraItem *last = kivora->m_photos[static_cast<size_t>(count - 1)];
    const int i = count - 1;
    EXPECT_TRUE(Holds(last, Category(*kivora, wxString::Format("||Shot/2010:03:05 %02d:%02d:%02d",
                                                               i / 3600, i / 60 % 60, i % 60))));
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
}

// An export's database copy goes through the same encoding: the records of
// one category over the bound are refused, those at it are taken.
TEST_F(UniqueValuesTest, TheEncodingOfADatabaseCopyRefusesWhatTheReaderWould)
{
  const wxString folder = MakeFolder("photos");
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  ASSERT_EQ(kivora->ReadFolderDatabase(location), -1); // no database yet
  const std::vector<MyKivoraItem *> photos = FileUnique(*kivora, location, kBound - 1);
  for (const size_t taken : {photos.size() - 1, photos.size()}) {
    SCOPED_TRACE(taken);
    wxTextFile file;
    for (size_t i = 0; i < taken; ++i)
      kivora->WriteFileRecord(file, photos[i]);
    std::string bytes;
    EXPECT_EQ(EncodeDatabase(file, bytes), taken < photos.size());
  }
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

} // namespace
