// Folders as users' disks hold them, catalogued with the subfolder search
// and settled by the idle work: names that are not UTF-8, names that differ
// only in case, symbolic links where folders are expected, link loops, and
// a photo replaced between the folder's listing and the reading of the
// photo.  Each case checks what the catalogue holds, what it wrote to the
// disk (native bytes, read without any conversion), and that a second
// catalogue built from the saved databases finds every photo again.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/image.h>

#include "catalogue/kivora.h"
#include "disk_fixture.h"
#include "support_invariants.h"
#include "support_jpeg.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::FolderEntries;
using kivora::test::JpegFixture;
using kivora::test::TempDir;
using Names = std::set<std::string>;

class UserDiskTest : public kivora::test::DiskCatalogueTest {
 public:
  void Folder(const std::string &relative) { ASSERT_EQ(mkdir(Native(relative).c_str(), 0755), 0) << relative; }
  void Link(const std::string &target, const std::string &relative)
  {
    ASSERT_EQ(symlink(target.c_str(), Native(relative).c_str()), 0) << relative;
  }

  // The photos' native paths below the test's folder, "*" after those
  // without a thumbnail in memory.
  Names Photos() const
  {
    Names names;
    const std::string root = Native("") + "/";
    for (MyKivoraItem *photo : m_kivora->m_photos.Items()) {
      std::string path = kivora::test::NativePath(photo->GetFilePath());
      if (path.compare(0, root.size(), root) == 0)
        path.erase(0, root.size());
      names.insert(path + (photo->m_thumbnail ? "" : "*"));
    }
    return names;
  }
  // The catalogue's locations below the test's folder, as native paths.
  Names Locations() const
  {
    Names names;
    const wxString root = "Locations/" + FolderToCategoryPath(Text("")) + "/";
    for (const MyCategory *c : m_kivora->m_categories) {
      const wxString path = c->GetPath();
      if (path.StartsWith(root))
        names.insert(kivora::test::NativePath(path.substr(root.length())));
    }
    return names;
  }
  // Every folder and file below the test's folder, links not followed, as
  // native paths ("/" after a folder).
  Names Disk(const std::string &relative = std::string()) const
  {
    Names names;
    for (const std::string &entry : FolderEntries(Native(relative))) {
      const std::string path = relative.empty() ? entry : relative + "/" + entry;
      struct stat st;
      if (lstat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        names.insert(path + "/");
        const Names inside = Disk(path);
        names.insert(inside.begin(), inside.end());
      } else {
        names.insert(path);
      }
    }
    return names;
  }

};

TEST_F(UserDiskTest, FoldersAsUsersDisksHoldThem)
{
  struct Case {
    const char *what;
    std::function<void(UserDiskTest &)> make; // below the folder "p"
    std::function<void(UserDiskTest &)> between; // after the listing, before the idle work
    Names locations, photos;
    Names disk; // what the saves leave below "p" (beside what make() made)
  };
  const std::string ff = "\xff", fe = "\xfe";
  const auto nothing = [](UserDiskTest &) {};
  const std::vector<Case> cases = {
      {"a subfolder whose name is not UTF-8",
       [&](UserDiskTest &t) { t.Folder("p/" + ff + "raw"), t.Picture("p/" + ff + "raw/c.jpg"); }, nothing,
       {"p", "p/" + ff + "raw"}, {"p/" + ff + "raw/c.jpg"},
       {"p/" + ff + "raw/_kivora_/", "p/" + ff + "raw/_kivora_/_kivora_.ini", "p/" + ff + "raw/_kivora_/c.jpg"}},
      {"a photo whose name is not UTF-8", [&](UserDiskTest &t) { t.Picture("p/" + fe + ".jpg"); }, nothing,
       {"p"}, {"p/" + fe + ".jpg"},
       {"p/_kivora_/", "p/_kivora_/_kivora_.ini", "p/_kivora_/" + fe + ".jpg"}},
      // Categories whose names differ only in case are one (the key's
      // look-up ignores case), so the second folder is not catalogued; it
      // is left as it is, nothing written into it.
      {"subfolders whose names differ only in case",
       [](UserDiskTest &t) {
         t.Folder("p/Trip"), t.Picture("p/Trip/a.jpg"), t.Folder("p/trip"), t.Picture("p/trip/b.jpg");
       },
       nothing, {"p", "p/Trip"}, {"p/Trip/a.jpg"},
       {"p/Trip/_kivora_/", "p/Trip/_kivora_/_kivora_.ini", "p/Trip/_kivora_/a.jpg"}},
      {"photos whose names differ only in case",
       [](UserDiskTest &t) { t.Picture("p/a.jpg"), t.Picture("p/A.JPG", 48); }, nothing, {"p"},
       {"p/A.JPG", "p/a.jpg"}, {"p/_kivora_/", "p/_kivora_/_kivora_.ini", "p/_kivora_/A.JPG", "p/_kivora_/a.jpg"}},
      // A link is not entered by the search: what it leads to is neither
      // catalogued nor written to.
      {"a link to a folder with photos",
       [](UserDiskTest &t) {
         t.Folder("elsewhere"), t.Picture("elsewhere/e.jpg"), t.Link(t.Native("elsewhere"), "p/link");
         t.Picture("p/a.jpg");
       },
       nothing, {"p"}, {"p/a.jpg"}, {"p/_kivora_/", "p/_kivora_/_kivora_.ini", "p/_kivora_/a.jpg"}},
      {"link loops",
       [](UserDiskTest &t) {
         t.Link(t.Native("p"), "p/loop"), t.Link("second", "p/first"), t.Link("first", "p/second");
         t.Picture("p/a.jpg");
       },
       nothing, {"p"}, {"p/a.jpg"}, {"p/_kivora_/", "p/_kivora_/_kivora_.ini", "p/_kivora_/a.jpg"}},
      // The thumbnail is the new picture's (twice as wide as high, no
      // longer the first one's shape).
      {"a photo replaced after the listing", [](UserDiskTest &t) { t.Picture("p/a.jpg", 16); },
       [](UserDiskTest &t) { t.Picture("p/a.jpg", 64); }, {"p"}, {"p/a.jpg"},
       {"p/_kivora_/", "p/_kivora_/_kivora_.ini", "p/_kivora_/a.jpg"}},
      // A file gone before it was read gets no record; a folder without
      // photos no database.
      {"a photo removed after the listing", [](UserDiskTest &t) { t.Picture("p/a.jpg"), t.Picture("p/b.jpg"); },
       [](UserDiskTest &t) { ASSERT_EQ(unlink(t.Native("p/a.jpg").c_str()), 0); }, {"p"}, {"p/b.jpg"},
       {"p/_kivora_/", "p/_kivora_/_kivora_.ini", "p/_kivora_/b.jpg"}},
      {"a photo replaced by a folder after the listing", [](UserDiskTest &t) { t.Picture("p/a.jpg"); },
       [](UserDiskTest &t) {
         ASSERT_EQ(unlink(t.Native("p/a.jpg").c_str()), 0);
         t.Folder("p/a.jpg");
       },
       {"p"}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(system(("rm -rf '" + Native("") + "'/* && mkdir '" + Native("p") + "'").c_str()), 0);
    c.make(*this);
    Catalogue("p");
    c.between(*this);
    const Names before = Disk();
    Settle();
    EXPECT_EQ(Locations(), c.locations);
    EXPECT_EQ(Photos(), c.photos);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    ASSERT_EQ(m_kivora->SaveDatabases("_kivora_.ini"), 0);
    Names disk = before;
    disk.insert(c.disk.begin(), c.disk.end());
    EXPECT_EQ(Disk(), disk);
    if (c.what == std::string("a photo replaced after the listing")) {
      const wxImage thumbnail(Text("p/_kivora_/a.jpg"));
      ASSERT_TRUE(thumbnail.IsOk());
      EXPECT_EQ(thumbnail.GetWidth(), 4 * thumbnail.GetHeight());
    }
    // A second catalogue reads the saved databases: the same photos, none
    // of them new.
    const Names photos = Photos();
    Catalogue("p");
    Settle();
    EXPECT_EQ(Photos(), photos);
    const MyCategory *fresh = m_kivora->m_specialCategories[SPECIAL_NEW];
    EXPECT_TRUE(!m_kivora->IsSpecialInTree(SPECIAL_NEW) ||
                std::none_of(m_kivora->m_photos.Items().begin(), m_kivora->m_photos.Items().end(),
                             [&](MyKivoraItem *photo) {
                               const auto &held = photo->m_categories;
                               return std::find(held.begin(), held.end(), fresh) != held.end();
                             }))
        << "a photo read from its database is new again";
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    m_kivora.reset();
  }
}

// Renames made outside the program (a shell's mv) reach the catalogue
// through its watcher: the record follows its file with its categories,
// a name another file holds in other letter case is another file (this
// file system tells them apart), and only a rename onto the very name of
// another photo replaces that photo's file and record.  Checked in the
// catalogue and again in a second catalogue read from the saved database.
TEST_F(UserDiskTest, OutsideRenamesCarryTheirRecordsAndReplaceOnlyTheSameName)
{
  const struct {
    const char *what;
    const char *from, *to;
    Names categories; // "photo: category" after the rename
  } rows[] = {
      {"onto another photo's name in other case", "b.jpg", "A.jpg", {"A.jpg: Bob", "a.jpg: Ann"}},
      {"a case-only rename of its own name", "a.jpg", "A.jpg", {"A.jpg: Ann", "b.jpg: Bob"}},
      {"onto another photo's very name", "b.jpg", "a.jpg", {"a.jpg: Bob"}},
      {"to a free name", "b.jpg", "c.jpg", {"a.jpg: Ann", "c.jpg: Bob"}},
  };
  const auto held = [&] {
    Names names;
    for (MyKivoraItem *photo : m_kivora->m_photos.Items())
      for (const MyCategory *category : photo->m_categories)
        if (category->GetPath().StartsWith("People/"))
          names.insert(std::string(photo->m_name.utf8_str()) + ": " +
                       std::string(category->m_name.utf8_str()));
    return names;
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(system(("rm -rf '" + Native("") + "'/* && mkdir '" + Native("p") + "'").c_str()), 0);
    Picture("p/a.jpg");
    Picture("p/b.jpg", 48);
    Catalogue("p");
    Settle();
    for (MyKivoraItem *photo : m_kivora->m_photos.Items()) {
      const wxString key = photo->m_name == "a.jpg" ? "||People/Ann" : "||People/Bob";
      m_kivora->AssignCategory(m_kivora->m_sortedCategories[m_kivora->FindOrAddCategory(key, false, nullptr)],
                               photo, false);
    }
    ASSERT_EQ(held(), (Names{"a.jpg: Ann", "b.jpg: Bob"}));

    ASSERT_EQ(rename(Native(std::string("p/") + row.from).c_str(), Native(std::string("p/") + row.to).c_str()), 0);
    // The watcher's notification comes through the event loop.
    for (int wait = 0; wait < 200 && held() == Names{"a.jpg: Ann", "b.jpg: Bob"}; ++wait) {
      wxMilliSleep(5);
      Settle();
    }
    Settle();
    EXPECT_EQ(held(), row.categories);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    ASSERT_EQ(m_kivora->SaveDatabases("_kivora_.ini"), 0);

    Catalogue("p");
    Settle();
    EXPECT_EQ(held(), row.categories) << "read back from the database";
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    m_kivora.reset();
  }
}


// One folder catalogued twice, by its own path and through a link to it:
// both locations read the one database, and each holds a record of every
// photo.  What the user gives the records of one of them reaches the disk
// whichever of the two the save meets first, and the other's records,
// unchanged, never write the database over it; changes made through both
// cannot both be kept, and the save says so.  Before, the location saved
// last wrote its records over the other's: the categories given through the
// location saved first were gone at the next start, and the save reported
// success.
TEST_F(UserDiskTest, AFolderCataloguedTwiceThroughALinkKeepsWhatEitherIsGiven)
{
  const auto ann = [&] {
    return m_kivora->m_sortedCategories[m_kivora->FindOrAddCategory("||People/Ann", false, nullptr)];
  };
  const auto records = [&](const std::string &folder) {
    std::vector<MyKivoraItem *> found;
    for (MyKivoraItem *photo : m_kivora->m_photos.Items())
      if (photo->m_folder == Text(folder))
        found.push_back(photo);
    return found;
  };
  for (const char *given : {"p", "l"}) {
    SCOPED_TRACE(given);
    ASSERT_EQ(system(("rm -rf '" + Native("") + "'/*").c_str()), 0);
    Folder("p");
    Picture("p/a.jpg");
    Link(Native("p"), "l");
    const auto catalogue = [&] {
      m_kivora = std::make_unique<MyKivora>();
      ASSERT_GE(m_kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
      for (const char *folder : {"p", "l"})
        ASSERT_GE(m_kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(Text(folder)), false,
                                              nullptr),
                  0);
      m_kivora->ApplyFilter();
      Settle();
    };
    catalogue();
    ASSERT_EQ(records("p").size(), 1u);
    ASSERT_EQ(records("l").size(), 1u);
    ASSERT_EQ(m_kivora->SaveDatabases("_kivora_.ini"), 0);

    m_kivora->AssignCategory(ann(), records(given)[0], false);
    ASSERT_EQ(m_kivora->SaveDatabases("_kivora_.ini"), 0);
    catalogue();
    for (const char *folder : {"p", "l"}) {
      const auto &held = records(folder)[0]->m_categories;
      EXPECT_NE(std::find(held.begin(), held.end(), ann()), held.end()) << folder << " read back";
    }

    // Changes through both: one of them is kept, and the save fails.
    MyCategory *bob =
        m_kivora->m_sortedCategories[m_kivora->FindOrAddCategory("||People/Bob", false, nullptr)];
    m_kivora->AssignCategory(bob, records("p")[0], false);
    m_kivora->UnassignCategory(ann(), records("l")[0]);
    wxArrayString unsaved;
    EXPECT_EQ(m_kivora->SaveDatabases("_kivora_.ini", &unsaved), -1);
    EXPECT_EQ(unsaved.GetCount(), 1u);
    EXPECT_TRUE(m_kivora->m_dataModified);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    m_kivora.reset();
  }
}

} // namespace
