// SaveDatabases: what it writes for each kind of location, what it deletes
// and what it must never touch (locations not loaded in this run), and saves
// whose write fails (the target made a folder, a file-size limit, a read-only
// folder): the old file stays byte-identical, the modified flag stays set and
// the photos stay filed under "Modified".
#include "folderdb_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "run_as_nobody.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::FolderDbTest;
using kivora::test::Listing;
using kivora::test::ReadBytes;
using kivora::test::Record;
using kivora::test::WriteBytes;

TEST_F(FolderDbTest, SavesEveryWritableLocationInPhotoOrder)
{
  const wxString first = MakeFolder("first"), second = MakeFolder("second"), disc = MakeFolder("disc");
  auto kivora = NewCatalogue();
  MyCategory *a = AddLocation(*kivora, first);
  MyCategory *b = AddLocation(*kivora, second);
  MyCategory *readOnly = AddLocation(*kivora, disc);
  readOnly->m_flags |= CAT_READONLY;
  for (MyCategory *location : {a, b, readOnly})
    EXPECT_EQ(kivora->ReadFolderDatabase(location), -1); // loaded, no database yet
  MyCategory *paris = Category(*kivora, "||Places/Paris");
  MyCategory *anna = Category(*kivora, "%||People/Anna");
  MyKivoraItem *later = AddPhoto(*kivora, a, "b.jpg", {paris});
  MyKivoraItem *earlier = AddPhoto(*kivora, a, "A.jpg", {anna, paris});
  earlier->m_comment = "two\nlines";
  MyKivoraItem *alone = AddPhoto(*kivora, b, "c.jpg");
  MyKivoraItem *onDisc = AddPhoto(*kivora, readOnly, "d.jpg", {paris});
  kivora->m_needsRelayout = false;
  ASSERT_TRUE(kivora->m_dataModified);

  EXPECT_EQ(kivora->SaveDatabases("../elsewhere.ini"), -1) << "a name, never a path";
  // The read-only folder cannot keep its photo's new category: the save
  // says so, naming it, after writing the others.
  wxArrayString unsaved;
  EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile, &unsaved), -1);
  EXPECT_EQ(unsaved, wxArrayString(1, &disc));
  EXPECT_EQ(ReadBytes(DatabasePath(first)),
            Record("A.jpg", {"%||People/Anna", "||Places/Paris"}, "two\nlines") +
                Record("b.jpg", {"||Places/Paris"}, ""));
  EXPECT_EQ(ReadBytes(DatabasePath(second)), Record("c.jpg", {}, ""));
  EXPECT_EQ(Listing(disc), "") << "no database for a read-only location";
  EXPECT_TRUE(kivora->m_dataModified);
  for (MyKivoraItem *photo : {later, earlier})
    EXPECT_FALSE(IsModified(*kivora, photo));
  EXPECT_TRUE(IsModified(*kivora, onDisc));
  EXPECT_TRUE(Holds(alone, kivora->GetSpecialCategory(SPECIAL_NEW)));
  EXPECT_TRUE(kivora->m_needsRelayout);
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

TEST_F(FolderDbTest, EmptiedLoadedLocationLosesItsDatabaseFolder)
{
  const wxString folder = MakeFolder("photos", {"a.jpg"});
  WriteBytes(DatabasePath(folder), Record("a.jpg", {"||X"}, ""));
  WriteBytes(folder + "/_kivora_/a.jpg", "thumbnail");
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
  // The photo leaves the catalogue as a removal does.
  MyKivoraItem *photo = kivora->m_photos[0];
  while (!photo->m_categories.empty())
    kivora->UnassignCategory(photo->m_categories.back(), photo);
  kivora->m_photos.Remove(photo);
  delete photo;
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));

  EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
  EXPECT_EQ(Listing(folder), "a.jpg");
}

TEST_F(FolderDbTest, SaveRightAfterStartUpDeletesNothing)
{
  // Databases and thumbnails of folders that are queued but not loaded yet,
  // of a folder that was never queued, and of a CD database.
  const wxString queued = MakeFolder("queued"), later = MakeFolder("later");
  const wxString cd = Program().Path() + "/CDs/DISK#00000001";
  for (const wxString &folder : {queued, later, cd}) {
    WriteBytes(DatabasePath(folder), Record("a.jpg", {"||Years/Of/Work"}, "keep"));
    WriteBytes(folder + "/_kivora_/a.jpg", "thumbnail");
  }
  auto kivora = NewCatalogue();
  AddLocation(*kivora, queued);
  Category(*kivora, "cds||Locations/CDs/DISK#00000001");
  ASSERT_FALSE(kivora->m_folderQueue.empty());
  AddLocation(*kivora, later);
  kivora->m_folderQueue.pop_back(); // as if its folder had been missing then

  EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
  for (const wxString &folder : {queued, later, cd}) {
    SCOPED_TRACE(std::string(folder.utf8_str()));
    EXPECT_EQ(ReadBytes(DatabasePath(folder)), Record("a.jpg", {"||Years/Of/Work"}, "keep"));
    EXPECT_EQ(ReadBytes(folder + "/_kivora_/a.jpg"), "thumbnail");
  }
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

TEST_F(FolderDbTest, UnloadedLocationWithPhotosKeepsItsDatabaseButNotTheOthers)
{
  const wxString unread = MakeFolder("unread"), loaded = MakeFolder("loaded");
  const std::string old = Record("x.jpg", {"||Kept"}, "");
  WriteBytes(DatabasePath(unread), old);
  auto kivora = NewCatalogue();
  MyCategory *stranger = AddLocation(*kivora, unread);
  MyCategory *location = AddLocation(*kivora, loaded);
  ASSERT_EQ(kivora->ReadFolderDatabase(location), -1);
  MyCategory *tag = Category(*kivora, "||Tag");
  MyKivoraItem *kept = AddPhoto(*kivora, stranger, "y.jpg", {tag});
  MyKivoraItem *saved = AddPhoto(*kivora, location, "z.jpg", {tag});

  // The few records held of a database never read must not replace it; the
  // other folder is saved all the same, and the save reports that it is not
  // complete.
  EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile), -1);
  EXPECT_EQ(ReadBytes(DatabasePath(unread)), old);
  EXPECT_EQ(ReadBytes(DatabasePath(loaded)), Record("z.jpg", {"||Tag"}, ""));
  EXPECT_TRUE(kivora->m_dataModified);
  EXPECT_TRUE(IsModified(*kivora, kept));
  EXPECT_FALSE(IsModified(*kivora, saved));
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

TEST_F(FolderDbTest, NewCdDatabaseIsWrittenThoughNeverLoaded)
{
  // The database folder of a new medium does not exist when its location is
  // made, so the location is never queued; it appears with the first
  // thumbnail.
  auto kivora = NewCatalogue();
  MyCategory *location = Category(*kivora, "cds||Locations/CDs/NEW#0000ABCD");
  EXPECT_TRUE(kivora->m_folderQueue.empty());
  const wxString folder = Program().Path() + "/CDs/NEW#0000ABCD";
  WriteBytes(folder + "/_kivora_/a.jpg", "thumbnail");
  MyKivoraItem *photo = AddPhoto(*kivora, location, "a.jpg", {Category(*kivora, "||Sea")});
  photo->m_flags |= ITEM_CDRECORD;

  EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
  EXPECT_EQ(ReadBytes(DatabasePath(folder)), Record("a.jpg", {"||Sea"}, ""));
  // Written by this run, it holds what the catalogue holds: emptied, it goes.
  while (!photo->m_categories.empty())
    kivora->UnassignCategory(photo->m_categories.back(), photo);
  kivora->m_photos.Remove(photo);
  delete photo;
  EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
  EXPECT_EQ(Listing(folder), "");
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

// Runs `body` in a forked child and gives its result (0..127), or -1 when the
// child died.
int InChild(const std::function<int()> &body)
{
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0)
    _exit(body());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// One failing save: how the write is made to fail, and where the save runs.
struct FailingSave {
  const char *what;
  // Prepares the folder (the database folder and its old file are there).
  std::function<void(const wxString &folder)> prepare;
  // Runs the save (a function of the catalogue's state, giving a result code)
  // where the fault applies; kivora::test::kCannotDropRoot skips the row.
  std::function<int(const std::function<int()> &save)> run;
};

TEST_F(FolderDbTest, FailedWriteKeepsTheOldFileTheFlagAndModified)
{
  ASSERT_EQ(chmod(Root().Path().fn_str(), 0755), 0); // nobody may look inside
  const std::string old = Record("a.jpg", {"||Old"}, "years of work");
  const std::vector<FailingSave> rows = {
      {"the target is a folder",
       [](const wxString &folder) {
         wxRemoveFile(DatabasePath(folder));
         WriteBytes(DatabasePath(folder) + "/inside", "x");
       },
       [](const std::function<int()> &save) { return save(); }},
      {"a file-size limit, SIGXFSZ ignored", [](const wxString &) {},
       [](const std::function<int()> &save) {
         return InChild([&] {
           signal(SIGXFSZ, SIG_IGN);
           const struct rlimit limit = {64, 64}; // the new file needs more
           if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
             return 100;
           return save();
         });
       }},
      {"a read-only folder, not root", [](const wxString &) {},
       [](const std::function<int()> &save) { return kivora::test::RunAsNobody(save); }},
  };
  bool skipped = false;
  int number = 0;
  for (const FailingSave &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString folder = MakeFolder(wxString::Format("case %d", ++number), {"a.jpg"});
    WriteBytes(DatabasePath(folder), old);
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
    MyKivoraItem *photo = kivora->m_photos[0];
    kivora->AssignCategory(Category(*kivora, "||Fresh"), photo, false);
    ASSERT_TRUE(kivora->m_dataModified);
    row.prepare(folder);
    const std::string before = ReadBytes(DatabasePath(folder));
    const std::string listing = Listing(folder + "/_kivora_");

    // Bit 0: the save failed; bit 1: the flag is still set; bit 2: the
    // photo is still filed under "Modified".
    const int result = row.run([&] {
      const int saved = kivora->SaveDatabases(kDatabaseFile);
      return (saved == -1 ? 1 : 0) | (kivora->m_dataModified ? 2 : 0) | (IsModified(*kivora, photo) ? 4 : 0);
    });
    if (result == kivora::test::kCannotDropRoot) {
      skipped = true; // needs root to run a part as nobody
      continue;
    }
    EXPECT_EQ(result, 7);
    EXPECT_EQ(ReadBytes(DatabasePath(folder)), before);
    EXPECT_EQ(Listing(folder + "/_kivora_"), listing) << "no temporary file left";
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
  if (skipped)
    GTEST_SKIP() << "the read-only row needs root to run a part as nobody";
}

// A save that cannot write a folder's changes fails, names the folder and
// keeps the changes marked; one that has nothing to write there passes over
// it.  A folder deleted with every photo of it lost is named by one save
// only.  What the program files by itself where no database can hold it is
// filed again at every start and leaves nothing to save.  Each row: one
// loaded folder with one photo, changed or not, then what happened to the
// folder; the results of two saves in a row.
TEST_F(FolderDbTest, SaveThatCannotWriteAFolderSaysWhich)
{
  enum Change { kRenamed, kDeleted, kReadOnly, kReadOnlyOnACd, kTargetIsAFolder };
  const struct Row {
    const char *what;
    Change change;
    bool changed;    // the user gave the photo a category since the last save
    bool lost;       // the photo is filed under "Lost"
    bool filed;      // the program filed the read-only photo by its date
    int first, then; // the results of two saves
  } rows[] = {
      {"renamed after loading", kRenamed, true, false, false, -1, -1},
      {"renamed, nothing changed", kRenamed, false, false, false, 0, 0},
      {"deleted with every photo lost", kDeleted, true, true, false, -1, 0},
      {"deleted, a photo not reported lost", kDeleted, true, false, false, -1, -1},
      {"read-only, no CD database", kReadOnly, true, false, false, -1, -1},
      {"read-only, nothing changed", kReadOnly, false, false, false, 0, 0},
      {"read-only, filed by the program only", kReadOnly, false, false, true, 0, 0},
      {"read-only, its records in a CD database", kReadOnlyOnACd, true, false, false, 0, 0},
      {"the database cannot be written", kTargetIsAFolder, true, false, false, -1, -1},
  };
  int number = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString folder = MakeFolder(wxString::Format("case %d", ++number), {"a.jpg"});
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    ASSERT_EQ(kivora->ReadFolderDatabase(location), -1); // loaded, no database yet
    MyKivoraItem *photo = AddPhoto(*kivora, location, "a.jpg");
    if (row.change == kReadOnlyOnACd) {
      MyCategory *cd = Category(*kivora, wxString::Format("cds||Locations/CDs/DISK#%08X", number));
      location->m_link = cd;
      kivora->AssignCategory(cd, photo, true);
    }
    if (row.lost)
      kivora->AssignCategory(kivora->GetSpecialCategory(SPECIAL_LOST), photo, true);
    if (row.changed)
      kivora->AssignCategory(Category(*kivora, "||Fresh"), photo, false);
    if (row.filed) {
      location->m_flags |= CAT_READONLY;
      photo->m_flags |= ITEM_READONLY;
      EXPECT_EQ(kivora->FileIntoDateCategory(Category(*kivora, "%auto||Date"), 4, 5, 2003, photo), 1);
    }
    EXPECT_EQ(kivora->m_dataModified, row.changed);
    switch (row.change) {
    case kRenamed:
      ASSERT_EQ(rename(folder.fn_str(), (folder + " moved").fn_str()), 0);
      break;
    case kDeleted:
      ASSERT_TRUE(wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE));
      break;
    case kReadOnly:
    case kReadOnlyOnACd:
      location->m_flags |= CAT_READONLY;
      break;
    case kTargetIsAFolder:
      WriteBytes(DatabasePath(folder) + "/inside", "x");
      break;
    }

    for (const int expected : {row.first, row.then}) {
      wxArrayString unsaved;
      EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile, &unsaved), expected);
      if (expected == 0) {
        EXPECT_TRUE(unsaved.empty());
        EXPECT_FALSE(kivora->m_dataModified);
      } else {
        EXPECT_EQ(unsaved, wxArrayString(1, &folder));
        EXPECT_TRUE(kivora->m_dataModified);
        EXPECT_TRUE(IsModified(*kivora, photo));
      }
    }
    if (row.change == kReadOnlyOnACd) {
      EXPECT_EQ(ReadBytes(DatabasePath(Program().Path() + wxString::Format("/CDs/DISK#%08X", number))),
                Record("a.jpg", {"||Fresh"}, ""));
    }
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
}

// Categories given to a selection that spans two folders, one of which the
// user may not write: the save stops at that folder (the databases already
// written stay, the rest keep their old files), each database is either
// the old one or the whole new one, and the save names every folder whose
// changes it did not write, also those after the one that failed, so that
// the user is not left believing they were saved.  Checked as nobody, in
// both orders of the two folders; the child reports through its exit code:
// bit 0 the save failed, bit 1 the folders named are the expected ones,
// bit 2 the modified flag is still set.
TEST_F(FolderDbTest, SaveStoppedAtAFolderNamesEveryChangedFolderItDidNotWrite)
{
  ASSERT_EQ(chmod(Root().Path().fn_str(), 0755), 0); // nobody may look inside
  const struct {
    const char *what;
    const char *locked, *open;
    bool openWritten; // the open folder comes first and is written
  } rows[] = {
      {"the locked folder first", "a locked", "b open", false},
      {"the open folder first", "b locked", "a open", true},
  };
  bool skipped = false;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString locked = MakeFolder(row.locked, {"p.jpg"});
    const wxString open = MakeFolder(row.open, {"q.jpg"});
    WriteBytes(DatabasePath(locked), Record("p.jpg", {"||Old"}, "one"));
    WriteBytes(DatabasePath(open), Record("q.jpg", {"||Old"}, "two"));
    // A third folder without changes is never named.
    const wxString quiet = MakeFolder(wxString(row.open) + " quiet", {"r.jpg"});
    WriteBytes(DatabasePath(quiet), Record("r.jpg", {"||Old"}, "three"));
    for (const wxString &folder : {open, quiet})
      for (const wxString &path : {folder, folder + "/_kivora_", DatabasePath(folder)})
        ASSERT_TRUE(kivora::test::GiveToNobody(std::string(path.fn_str())));

    auto kivora = NewCatalogue();
    // Catalogued in the order of their names, the order of the save.
    std::vector<wxString> folders = {locked, open, quiet};
    std::sort(folders.begin(), folders.end());
    for (const wxString &folder : folders)
      ASSERT_EQ(kivora->ReadFolderDatabase(AddLocation(*kivora, folder)), 0);
    // The selection spans the two folders; the pane gives it a category.
    MyCategory *fresh = Category(*kivora, "||Fresh");
    for (MyKivoraItem *photo : kivora->m_photos.Items())
      if (photo->m_name != "r.jpg")
        kivora->AssignCategory(fresh, photo, false);
    const std::string lockedBefore = ReadBytes(DatabasePath(locked));
    const std::string openBefore = ReadBytes(DatabasePath(open));
    const std::string quietBefore = ReadBytes(DatabasePath(quiet));

    std::vector<wxString> expected = {locked};
    if (!row.openWritten)
      expected.push_back(open);
    const int result = kivora::test::RunAsNobody([&] {
      wxArrayString unsaved;
      const int saved = kivora->SaveDatabases(kDatabaseFile, &unsaved);
      const bool named = std::vector<wxString>(unsaved.begin(), unsaved.end()) == expected;
      return (saved == -1 ? 1 : 0) | (named ? 2 : 0) | (kivora->m_dataModified ? 4 : 0);
    });
    if (result == kivora::test::kCannotDropRoot) {
      skipped = true;
      continue;
    }
    EXPECT_EQ(result, 7);
    EXPECT_EQ(ReadBytes(DatabasePath(locked)), lockedBefore);
    EXPECT_EQ(ReadBytes(DatabasePath(open)),
              row.openWritten ? Record("q.jpg", {"||Old", "||Fresh"}, "two") : openBefore);
    EXPECT_EQ(ReadBytes(DatabasePath(quiet)), row.openWritten ? Record("r.jpg", {"||Old"}, "three") : quietBefore);
    EXPECT_EQ(Listing(locked + "/_kivora_"), "_kivora_.ini");
    EXPECT_EQ(Listing(open + "/_kivora_"), "_kivora_.ini");
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
  if (skipped)
    GTEST_SKIP() << "needs root to run the save as nobody";
}

// A save leaves alone every database that already holds the records it would
// write: the file stays the same one (inode and time), so a folder the user
// may not write (its database made by another user) does not fail a save
// that has nothing to write there.  A folder with changes is written as
// ever.  The locked rows run the save as nobody, with the locked folder
// root's; the child reports bit 0 for a passed save, bit 1 for the folders
// named, bit 2 for the modified flag cleared.
TEST_F(FolderDbTest, DatabaseThatHoldsItsRecordsIsLeftAsItIs)
{
  ASSERT_EQ(chmod(Root().Path().fn_str(), 0755), 0); // nobody may look inside
  const struct Row {
    const char *what;
    bool asNobody;      // the save runs as nobody, who may not write "a kept"
    bool keptChanged;   // the kept folder's photo gets a category too
    int result;         // as the child reports it
  } rows[] = {
      {"unchanged beside a changed folder", false, false, 7},
      {"locked and unchanged beside a changed folder", true, false, 7},
      {"locked and changed", true, true, 0 | 2 | 0},
  };
  bool skipped = false;
  int number = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ++number;
    const wxString kept = MakeFolder(wxString::Format("a kept %d", number), {"p.jpg"});
    const wxString changed = MakeFolder(wxString::Format("b changed %d", number), {"q.jpg"});
    WriteBytes(DatabasePath(kept), Record("p.jpg", {"||Old"}, "one"));
    WriteBytes(DatabasePath(changed), Record("q.jpg", {"||Old"}, "two"));
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, DatabasePath(kept).fn_str(), old, 0), 0);
    for (const wxString &path : {changed, changed + "/_kivora_", DatabasePath(changed)})
      ASSERT_TRUE(kivora::test::GiveToNobody(std::string(path.fn_str())));
    struct stat before;
    ASSERT_EQ(stat(DatabasePath(kept).fn_str(), &before), 0);

    auto kivora = NewCatalogue();
    for (const wxString &folder : {kept, changed})
      ASSERT_EQ(kivora->ReadFolderDatabase(AddLocation(*kivora, folder)), 0);
    MyCategory *fresh = Category(*kivora, "||Fresh");
    for (MyKivoraItem *photo : kivora->m_photos.Items())
      if (photo->m_name == "q.jpg" || row.keptChanged)
        kivora->AssignCategory(fresh, photo, false);

    // A failed write ends the save: the changed folder after it is named too.
    const std::vector<wxString> expected =
        row.keptChanged ? std::vector<wxString>{kept, changed} : std::vector<wxString>{};
    const auto save = [&] {
      wxArrayString unsaved;
      const int saved = kivora->SaveDatabases(kDatabaseFile, &unsaved);
      const bool named = std::vector<wxString>(unsaved.begin(), unsaved.end()) == expected;
      return (saved == 0 ? 1 : 0) | (named ? 2 : 0) | (!kivora->m_dataModified ? 4 : 0);
    };
    const int result = row.asNobody ? kivora::test::RunAsNobody(save) : save();
    if (result == kivora::test::kCannotDropRoot) {
      skipped = true;
      continue;
    }
    EXPECT_EQ(result, row.result);
    struct stat after;
    ASSERT_EQ(stat(DatabasePath(kept).fn_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtime, 1000000000);
    EXPECT_EQ(ReadBytes(DatabasePath(kept)), Record("p.jpg", {"||Old"}, "one"));
    EXPECT_EQ(Listing(kept + "/_kivora_"), "_kivora_.ini") << "no temporary file left";
    if (!row.keptChanged) {
      EXPECT_EQ(ReadBytes(DatabasePath(changed)), Record("q.jpg", {"||Old", "||Fresh"}, "two"));
    }
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
  if (skipped)
    GTEST_SKIP() << "the locked rows need root to run the save as nobody";
}

} // namespace

// What a session's edits of the category tree leave, written to both files
// (the category file and the folder database) and read by a new catalogue as
// the next start reads them: the same tree in the same order with the same
// list and sort flags, and every photo with the same categories.  Each row
// is one edit on the same small tree, done as the category tree does it
// through the catalogue.
TEST_F(FolderDbTest, TreeEditsComeBackWholeFromBothFiles)
{
  // Categories outside the locations and the states, in pre-order, with
  // their list and sort flags; then each photo's categories (locations and
  // states left out), in the photo's order.
  const auto dump = [](const MyKivora &kivora) {
    std::string text;
    for (const MyCategory *category : kivora.m_categories) {
      if (category->m_flags & (CAT_SPECIAL | CAT_FOLDER | CAT_LOCATIONS))
        continue;
      text += std::string(category->GetPath().utf8_str());
      text += (category->m_flags & CAT_FILTER)    ? " +"
              : (category->m_flags & CAT_EXCLUDE) ? " -"
                                                  : "";
      text += (category->m_flags & CAT_SORTED) ? " %" : "";
      text += "\n";
    }
    for (const MyKivoraItem *photo : kivora.m_photos.Items()) {
      text += std::string(photo->m_name.utf8_str()) + ":";
      for (const MyCategory *category : photo->m_categories)
        if (!(category->m_flags & (CAT_SPECIAL | CAT_FOLDER)))
          text += " " + std::string(category->GetPath().utf8_str());
      text += "\n";
    }
    return text;
  };
  const auto find = [](MyKivora &kivora, const char *path) -> MyCategory * {
    for (MyCategory *category : kivora.m_categories)
      if (category->GetPath() == wxString::FromUTF8(path))
        return category;
    return nullptr;
  };
  const struct {
    const char *what;
    std::function<void(MyKivora &)> edit;
  } rows[] = {
      {"a parent renamed", [&](MyKivora &k) { k.RenameCategory(find(k, "Places"), "Orte"); }},
      {"a name's case changed",
       [&](MyKivora &k) { k.RenameCategory(find(k, "Places/rome"), "Rome"); }},
      {"a name beyond ASCII",
       [&](MyKivora &k) { k.RenameCategory(find(k, "Places/Paris"), "Zürich 🏔"); }},
      {"a subtree deleted", [&](MyKivora &k) { k.RemoveCategory(find(k, "Places"), true); }},
      {"a listed category deleted",
       [&](MyKivora &k) { k.RemoveCategory(find(k, "People/Ann"), true); }},
      {"a new child renamed",
       [&](MyKivora &k) {
         const int index = k.FindOrAddCategory("%||People/New People 1", false, nullptr);
         ASSERT_GE(index, 0);
         k.RenameCategory(k.m_sortedCategories[static_cast<size_t>(index)], "Bob");
       }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString folder = MakeFolder(wxString::Format("photos%d", static_cast<int>(&row - rows)));
    const wxString file = folder + ".ini";
    std::string before;
    {
      auto kivora = NewCatalogue();
      MyCategory *location = AddLocation(*kivora, folder);
      ASSERT_EQ(kivora->ReadFolderDatabase(location), -1); // loaded, no database yet
      MyCategory *paris = Category(*kivora, "||Places/Paris");
      MyCategory *rome = Category(*kivora, "||Places/rome");
      MyCategory *ann = Category(*kivora, "%||People/Ann");
      ann->m_flags |= CAT_EXCLUDE;
      find(*kivora, "People")->m_flags |= CAT_SORTED;
      AddPhoto(*kivora, location, "a.jpg", {paris, ann});
      AddPhoto(*kivora, location, "b.jpg", {rome});
      AddPhoto(*kivora, location, "c.jpg", {ann, rome, paris});
      row.edit(*kivora);
      ASSERT_TRUE(CatalogueIsConsistent(*kivora));
      ASSERT_EQ(kivora->SaveDatabases(kDatabaseFile), 0);
      ASSERT_EQ(kivora->SaveCategories(file), 0);
      before = dump(*kivora);
    }
    auto kivora = NewCatalogue();
    ASSERT_EQ(kivora->LoadCategories(file), 0);
    MyCategory *location = AddLocation(*kivora, folder);
    ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
    EXPECT_EQ(dump(*kivora), before);
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
}
