// Faults of the media under the catalogue, injected into the real headless
// catalogue: a disk that fills up during a save, a database folder that turns
// read-only after it was loaded, a folder removed while the idle step loads
// it or inside a save or a rotation, and a medium unmounted under a
// catalogued folder.  Every case ends with a clear result code, the old files
// byte-identical, nothing written where it does not belong, and a consistent
// catalogue.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "faults_fixture.h"
#include "files/atomicfile.h"
#include "imaging/jpegfile.h"
#include "run_as_nobody.h"
#include "stat_hook.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::Dimensions;
using kivora::test::FaultTest;
using kivora::test::FileSizeLimit;
using kivora::test::Names;
using kivora::test::NativePath;
using kivora::test::ReadBytes;
using kivora::test::Record;
using kivora::test::ScopedStatHook;
using kivora::test::Snapshot;
using kivora::test::Tree;
using kivora::test::WriteBytes;

// ---------------------------------------------------------------------------
// A disk that fills up during a save.

// Runs `operation` under a file-size limit of `limit` bytes: it must report
// failure, leave every folder of `folders` byte-identical (no temporary file
// left either) and the change pending.  With the limit lifted it must then
// succeed and the change must be done.
void FailsOnAFullDiskThenSucceeds(rlim_t limit, const std::vector<wxString> &folders,
                                  const std::function<bool()> &operation, const std::function<bool()> &pending)
{
  std::vector<Tree> before;
  for (const wxString &folder : folders)
    before.push_back(Snapshot(folder));
  ASSERT_TRUE(pending()) << "nothing to save";
  {
    FileSizeLimit full(limit);
    ASSERT_TRUE(full.Active());
    EXPECT_FALSE(operation()) << "a failed write reported as success";
  }
  EXPECT_TRUE(pending()) << "the change counts as saved";
  for (size_t i = 0; i < folders.size(); ++i) {
    const Tree after = Snapshot(folders[i]);
    EXPECT_TRUE(after == before[i]) << NativePath(folders[i]) << ": before " << Names(before[i]) << "; after "
                                    << Names(after);
  }
  EXPECT_TRUE(operation()) << "with room again";
  EXPECT_FALSE(pending());
}

TEST_F(FaultTest, FullDiskDuringACategoryFileSave)
{
  NewCatalogue();
  const wxString path = Program().File("kivora.ini");
  Category("||Places/Paris");
  ASSERT_EQ(m_kivora->SaveCategories(path), 0);
  // The new file is longer than the limit, the old one shorter.
  Category("||" + wxString('x', 3000));
  m_kivora->m_filterModified = true; // as the category tree's commands set it
  FailsOnAFullDiskThenSucceeds(
      2048, {Program().Path()}, [&] { return m_kivora->SaveCategories(path) == 0; },
      [&] { return m_kivora->m_filterModified; });
  EXPECT_NE(ReadBytes(path).find(std::string(3000, 'x')), std::string::npos);
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

TEST_F(FaultTest, FullDiskDuringTheSaveOfEachFolderDatabase)
{
  // Three databases: two folders and a CD database below the program folder.
  // In each row the database at position `failing` of the save order grows
  // beyond the limit: the save stops there, the databases before it are
  // written, it and those after it keep their old bytes.
  for (size_t failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE("failing database " + std::to_string(failing));
    m_own.clear();
    NewCatalogue();
    const wxString row = wxString::Format("row%zu", failing);
    std::vector<wxString> folders = {Folder(row + "/one"), Folder(row + "/two"),
                                     Program().File("CDs/" + row.Upper() + "#0000000" + row.Last())};
    ASSERT_TRUE(wxFileName::Mkdir(folders[2], 0755, wxPATH_MKDIR_FULL));
    std::vector<MyCategory *> locations = {AddLocation(folders[0]), AddLocation(folders[1]),
                                           AddLocationKey("cds||Locations/CDs/" + folders[2].AfterLast('/'))};
    for (const char *name : {"a.jpg", "b.jpg"}) {
      WritePicture(folders[0] + "/" + name);
      WritePicture(folders[1] + "/" + name);
    }
    Settle();
    // The CD database's records, as the CD mirror leaves them.
    for (const char *name : {"a.jpg", "b.jpg"}) {
      auto *record = new MyKivoraItem("CDs/" + folders[2].AfterLast('/'), name);
      record->m_flags |= ITEM_CDRECORD;
      m_kivora->AssignCategory(locations[2], record, false);
      m_kivora->m_photos.Add(record);
    }
    MyCategory *tag = Category("||Tag");
    for (MyKivoraItem *photo : m_kivora->m_photos.Items())
      m_kivora->AssignCategory(tag, photo, false);
    ASSERT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);
    ASSERT_TRUE(CatalogueIsConsistent(*m_kivora));

    // The save order is the tree's order.
    std::vector<size_t> order = {0, 1, 2};
    const auto position = [&](size_t i) {
      return std::find(m_kivora->m_categories.begin(), m_kivora->m_categories.end(), locations[i]) -
             m_kivora->m_categories.begin();
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return position(a) < position(b); });
    std::vector<std::string> old;
    for (const wxString &folder : folders)
      old.push_back(ReadBytes(DatabasePath(folder)));

    MyCategory *more = Category("||More");
    for (size_t i = 0; i < 3; ++i) {
      for (MyKivoraItem *photo : PhotosOf(locations[i])) {
        m_kivora->AssignCategory(more, photo, false);
        if (i == order[failing])
          photo->m_comment = std::string(3000, 'c');
      }
    }
    std::vector<Tree> before;
    for (const wxString &folder : folders)
      before.push_back(Snapshot(folder + "/_kivora_"));
    {
      FileSizeLimit full(2048);
      ASSERT_TRUE(full.Active());
      EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), -1);
    }
    EXPECT_TRUE(m_kivora->m_dataModified);
    for (size_t k = 0; k < 3; ++k) {
      const size_t i = order[k];
      SCOPED_TRACE(NativePath(folders[i]));
      const std::string now = ReadBytes(DatabasePath(folders[i]));
      for (MyKivoraItem *photo : PhotosOf(locations[i]))
        EXPECT_EQ(IsModified(photo), k >= failing) << photo->m_name;
      if (k < failing) {
        EXPECT_NE(now.find("||More"), std::string::npos) << "written before the full disk";
      } else {
        EXPECT_EQ(now, old[i]);
        EXPECT_TRUE(Snapshot(folders[i] + "/_kivora_") == before[i]) << "no temporary file left";
      }
    }
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));

    EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);
    EXPECT_FALSE(m_kivora->m_dataModified);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_NE(ReadBytes(DatabasePath(folders[i])).find("||More"), std::string::npos);
    for (MyKivoraItem *photo : m_kivora->m_photos.Items())
      EXPECT_FALSE(IsModified(photo)) << photo->m_name;
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }
}

TEST_F(FaultTest, FullDiskWhileAThumbnailIsMade)
{
  NewCatalogue();
  const wxString folder = Folder("photos");
  WritePicture(folder + "/a.jpg");
  AddLocation(folder);
  Settle();
  MyKivoraItem *photo = Photo(folder, "a.jpg");
  ASSERT_NE(photo, nullptr);
  ASSERT_EQ(Dimensions(folder + "/_kivora_/a.jpg"), "240x180");
  // The photo changes: its thumbnail is stale and must be made again.
  WritePicture(folder + "/a.jpg", 96, 32);
  delete photo->m_thumbnail;
  photo->m_thumbnail = nullptr;
  FailsOnAFullDiskThenSucceeds(
      1024, {folder}, [&] { return m_kivora->UpdateThumbnail(photo, true) >= 0 && photo->m_thumbnail; },
      [&] { return photo->m_thumbnail == nullptr; });
  EXPECT_EQ(Dimensions(photo->m_thumbnail), "240x80");
  EXPECT_EQ(Dimensions(folder + "/_kivora_/a.jpg"), "240x80");
  EXPECT_EQ(photo->m_fileSize, ReadBytes(folder + "/a.jpg").size()) << "the record keeps the old photo's size";
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// A photo written over in place while its thumbnail is made (here right
// after the look at the photo, before it is read) gives a picture of half
// a version.  The write ends within the same second at the same size, so
// the record's time and size cannot tell the thumbnail from a fresh one:
// it must not be kept, and the next request makes the finished photo's.
TEST_F(FaultTest, PhotoWrittenWhileItsThumbnailIsMade)
{
  NewCatalogue();
  const wxString folder = Folder("photos");
  const wxString path = folder + "/a.jpg";
  // Two versions of one size (libjpeg reads no further than the end of the
  // picture), and the second one's first half over zeros.
  kivora::test::Bytes first = kivora::test::MakeJpeg(kivora::test::Picture(64, 48));
  kivora::test::Bytes second = kivora::test::MakeJpeg(kivora::test::Picture(48, 64));
  const size_t size = std::max(first.size(), second.size()) + 64;
  first.resize(size, 0);
  second.resize(size, 0);
  kivora::test::Bytes half(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(size / 2));
  half.resize(size, 0);
  // Written in place, the photo's modification time then set within one
  // second.
  constexpr time_t kSecond = 1500000000;
  const auto writeInPlace = [&](const kivora::test::Bytes &bytes, long nanoseconds) {
    const int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    const struct timespec times[2] = {{kSecond, nanoseconds}, {kSecond, nanoseconds}};
    EXPECT_EQ(futimens(fd, times), 0);
    EXPECT_EQ(close(fd), 0);
  };
  writeInPlace(first, 0);
  // The thumbnail the finished second version gives.
  const wxString reference = m_dir.File("reference.jpg");
  ASSERT_TRUE(kivora::test::WriteBytes(m_dir.File("second.jpg"), std::string(second.begin(), second.end())));
  ASSERT_GT(ResampleJpegFile(m_dir.File("second.jpg"), reference, 240, 95, false), 0);
  const wxImage expected(reference);
  ASSERT_TRUE(expected.IsOk());

  AddLocation(folder);
  Settle();
  MyKivoraItem *photo = Photo(folder, "a.jpg");
  ASSERT_NE(photo, nullptr);
  ASSERT_EQ(Dimensions(folder + "/_kivora_/a.jpg"), "240x180");
  // As at a start: the record knows no times, and the thumbnail is older
  // than the photo, so it is made again.
  const struct timespec older[2] = {{kSecond - 10, 0}, {kSecond - 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, NativePath(folder + "/_kivora_/a.jpg").c_str(), older, 0), 0);
  photo->m_fileTime = wxDateTime(wxLongLong(0));
  photo->m_thumbTime = wxDateTime(wxLongLong(0));
  delete photo->m_thumbnail;
  photo->m_thumbnail = nullptr;
  {
    ScopedStatHook hook(path, 1, [&] { writeInPlace(half, 300000000); });
    m_kivora->UpdateThumbnail(photo, true);
    ASSERT_TRUE(hook.Fired());
  }
  writeInPlace(second, 600000000);
  m_kivora->UpdateThumbnail(photo, true);
  ASSERT_NE(photo->m_thumbnail, nullptr);
  const wxImage made(folder + "/_kivora_/a.jpg");
  ASSERT_TRUE(made.IsOk());
  const auto same = [&](const wxImage &image) {
    return image.GetWidth() == expected.GetWidth() && image.GetHeight() == expected.GetHeight() &&
           memcmp(image.GetData(), expected.GetData(), static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3) == 0;
  };
  EXPECT_TRUE(same(made)) << "the thumbnail file is not the finished photo's";
  EXPECT_TRUE(same(*photo->m_thumbnail)) << "the loaded thumbnail is not the finished photo's";
  EXPECT_EQ(photo->m_fileSize, size);
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

TEST_F(FaultTest, FullDiskDuringALosslessRotation)
{
  NewCatalogue();
  const wxString folder = Folder("photos");
  WritePicture(folder + "/a.jpg", 320, 240);
  AddLocation(folder);
  Settle();
  MyKivoraItem *photo = Photo(folder, "a.jpg");
  ASSERT_NE(photo, nullptr);
  ASSERT_NE(photo->m_thumbnail, nullptr);
  const std::string original = ReadBytes(folder + "/a.jpg");
  ASSERT_GT(original.size(), 1024u);
  FailsOnAFullDiskThenSucceeds(
      1024, {folder},
      [&] {
        m_kivora->TransformItem(photo, JXFORM_ROT_90);
        return ReadBytes(folder + "/a.jpg") != original;
      },
      [&] { return ReadBytes(folder + "/a.jpg") == original; });
  EXPECT_EQ(Dimensions(folder + "/a.jpg"), "240x320");
  EXPECT_EQ(photo->m_thumbnail, nullptr) << "the loaded thumbnail shows the photo unrotated";
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// The same on a disk that is really full (a tmpfs of its own): every write
// of the rotation's temporary file fails with ENOSPC or its flush does.  The
// photo keeps its bytes, its time and its thumbnail, no temporary file is
// left, and once there is room the rotation goes through.
TEST_F(FaultTest, LosslessRotationOnARealFullDisk)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting a disk needs root";
  const wxString folder = Folder("disk");
  kivora::test::SmallDisk disk(NativePath(folder), 2 << 20);
  if (!disk.Mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here";
  NewCatalogue();
  WritePicture(folder + "/a.jpg", 640, 480);
  AddLocation(folder);
  Settle();
  MyKivoraItem *photo = Photo(folder, "a.jpg");
  ASSERT_NE(photo, nullptr);
  ASSERT_NE(photo->m_thumbnail, nullptr);
  const std::string original = ReadBytes(folder + "/a.jpg");
  const std::string thumbnail = ReadBytes(folder + "/_kivora_/a.jpg");
  struct stat before;
  ASSERT_EQ(stat(NativePath(folder + "/a.jpg").c_str(), &before), 0);
  // No room at all, then less room than the turned picture needs.
  for (const unsigned long long room : {0ull, 4096ull, static_cast<unsigned long long>(original.size() / 2)}) {
    SCOPED_TRACE(room);
    ASSERT_TRUE(disk.Fill(room));
    m_kivora->TransformItem(photo, JXFORM_ROT_90);
    EXPECT_EQ(ReadBytes(folder + "/a.jpg"), original);
    struct stat after;
    ASSERT_EQ(stat(NativePath(folder + "/a.jpg").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the photo was replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(ReadBytes(folder + "/_kivora_/a.jpg"), thumbnail);
    EXPECT_NE(photo->m_thumbnail, nullptr) << "the loaded thumbnail went with nothing turned";
    for (const wxString &inside : {folder, folder + "/_kivora_"})
      for (const std::string &name : kivora::test::FolderEntries(NativePath(inside)))
        EXPECT_FALSE(IsReplacementTemporaryName(name.c_str())) << name << " left behind";
  }
  ASSERT_TRUE(disk.Fill(1 << 20));
  m_kivora->TransformItem(photo, JXFORM_ROT_90);
  EXPECT_EQ(Dimensions(folder + "/a.jpg"), "480x640");
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  m_kivora.reset(); // its watcher goes before the disk does
}

// ---------------------------------------------------------------------------
// A database folder that becomes read-only after the catalogue loaded it.

// Gives a whole tree to nobody, so that only the permission change made by
// the test stops nobody from writing.
void GiveTreeToNobody(const wxString &folder) { ASSERT_TRUE(kivora::test::GiveTreeToNobody(NativePath(folder))); }

TEST_F(FaultTest, FolderTurnedReadOnlyAfterLoadingFailsTheSaveAndLosesNothing)
{
  // What is saved: the databases with a photo given a category, the
  // databases after the folder's only photo was taken out (its database must
  // go, or the photo comes back at the next start), or the category file.
  enum class Saving { Databases, EmptiedDatabase, CategoryFile };
  struct Row {
    const char *what;
    Saving saving;
    // Makes the save impossible for nobody.
    std::function<void(const wxString &folder)> deny;
  };
  const auto readOnlyDatabaseFolder = [](const wxString &folder) {
    chmod(NativePath(folder + "/_kivora_").c_str(), 0555);
  };
  const std::vector<Row> rows = {
      {"its database folder read-only", Saving::Databases, readOnlyDatabaseFolder},
      {"the folder read-only and its database folder gone", Saving::Databases,
       [](const wxString &folder) {
         wxFileName::Rmdir(folder + "/_kivora_", wxPATH_RMDIR_RECURSIVE);
         chmod(NativePath(folder).c_str(), 0555);
       }},
      // Deleting a tree makes the user's own folders writable first, so
      // this folder belongs to someone else.
      {"its database folder another user's, its last photo taken out", Saving::EmptiedDatabase,
       [](const wxString &folder) { chown(NativePath(folder + "/_kivora_").c_str(), 0, 0); }},
      {"the program folder read-only, for the category file", Saving::CategoryFile,
       [this](const wxString &) { chmod(NativePath(Program().Path()).c_str(), 0555); }},
  };
  ASSERT_EQ(chmod(NativePath(m_dir.Path()).c_str(), 0755), 0); // nobody may look inside
  int number = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    m_own.clear();
    NewCatalogue();
    const wxString folder = Folder(wxString::Format("case%d", ++number));
    WritePicture(folder + "/a.jpg");
    WriteBytes(DatabasePath(folder), Record("a.jpg", {"||Old"}, "years of work"));
    const wxString categoryFile = Program().File("kivora.ini");
    WriteBytes(categoryFile, "<categories>\r\n=||Old\r\n</categories>\r\n");
    AddLocation(folder);
    Settle();
    MyKivoraItem *photo = Photo(folder, "a.jpg");
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->m_comment, "years of work");
    m_kivora->AssignCategory(Category("||Fresh"), photo, false);
    m_kivora->m_filterModified = true; // as the category tree's commands set it
    if (row.saving == Saving::EmptiedDatabase) {
      m_kivora->RemoveItem(photo, false);
      photo = nullptr;
    }
    ASSERT_TRUE(m_kivora->m_dataModified);
    // Until now nobody could write everything the catalogue writes.
    GiveTreeToNobody(folder);
    GiveTreeToNobody(Program().Path());

    row.deny(folder);
    const Tree folderBefore = Snapshot(m_dir.Path());
    const Tree programBefore = Snapshot(Program().Path());
    const Tree runtimeBefore = Snapshot(Runtime().Path());
    const bool categories = row.saving == Saving::CategoryFile;
    // Bit 0: the save failed; bit 1: the flag is still set; bit 2: the
    // photo is still under "Modified"; bit 3: the catalogue is consistent.
    const int result = kivora::test::RunAsNobody([&] {
      const bool failed =
          categories ? m_kivora->SaveCategories(categoryFile) == -1 : m_kivora->SaveDatabases(kDatabaseFile) == -1;
      const bool flag = categories ? m_kivora->m_filterModified : m_kivora->m_dataModified;
      return (failed ? 1 : 0) | (flag ? 2 : 0) | (!photo || IsModified(photo) ? 4 : 0) |
             (CatalogueIsConsistent(*m_kivora) ? 8 : 0);
    });
    chmod(NativePath(folder).c_str(), 0755);
    chmod(NativePath(folder + "/_kivora_").c_str(), 0755);
    chmod(NativePath(Program().Path()).c_str(), 0755);
    if (result == kivora::test::kCannotDropRoot)
      GTEST_SKIP() << "needs root to run the save as the unprivileged user nobody";
    EXPECT_EQ(result, 15);
    EXPECT_TRUE(Snapshot(m_dir.Path()) == folderBefore) << "the photos' folders changed";
    EXPECT_TRUE(Snapshot(Program().Path()) == programBefore) << "the program folder changed";
    EXPECT_TRUE(Snapshot(Runtime().Path()) == runtimeBefore) << "the temporary folder changed";

    // Writable again: the same catalogue saves everything.
    switch (row.saving) {
    case Saving::Databases:
      EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);
      EXPECT_EQ(ReadBytes(DatabasePath(folder)), Record("a.jpg", {"||Old", "||Fresh"}, "years of work"));
      break;
    case Saving::EmptiedDatabase:
      EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);
      EXPECT_FALSE(wxFileName::DirExists(folder + "/_kivora_"));
      break;
    case Saving::CategoryFile:
      EXPECT_EQ(m_kivora->SaveCategories(categoryFile), 0);
      EXPECT_NE(ReadBytes(categoryFile).find("||Fresh"), std::string::npos);
      break;
    }
    EXPECT_FALSE(m_kivora->m_dataModified && !categories);
  }
}

// ---------------------------------------------------------------------------
// A folder removed while the idle step loads it.

TEST_F(FaultTest, FolderRemovedWhileItIsLoaded)
{
  struct Moment {
    const char *what;
    // Whether to remove the folder now, after an idle call; `listed` is the
    // number of change strings its listing queued.
    std::function<bool(const MyKivora &kivora, size_t listed)> now;
    // Instead of at once, remove it inside the next idle call that checks
    // the thumbnail of a.jpg, right after the look at the photo.
    bool insideThumbnailCheck = false;
  };
  const auto unconsumed = [](const MyKivora &kivora) {
    return kivora.m_changes.GetCount() - static_cast<size_t>(kivora.m_changeIndex);
  };
  const std::vector<Moment> moments = {
      {"before its listing", [](const MyKivora &, size_t) { return true; }},
      {"after the listing, before its change strings",
       [&](const MyKivora &kivora, size_t listed) { return kivora.m_folderQueue.empty() && listed > 0; }},
      {"in the middle of its change strings",
       [&](const MyKivora &kivora, size_t listed) {
         return listed > 0 && unconsumed(kivora) > 0 && unconsumed(kivora) <= listed / 2;
       }},
      {"in the middle of its thumbnails",
       [&](const MyKivora &kivora, size_t listed) {
         size_t loaded = 0;
         for (MyKivoraItem *photo : kivora.m_photos.Items())
           loaded += photo->m_thumbnail != nullptr;
         return listed > 0 && loaded >= 1 && !kivora.m_thumbQueue.IsEmpty();
       }},
      {"inside the freshness check of a thumbnail",
       [&](const MyKivora &kivora, size_t listed) { return kivora.m_folderQueue.empty() && listed > 0; }, true},
  };
  for (const Moment &moment : moments) {
    SCOPED_TRACE(moment.what);
    m_own.clear();
    NewCatalogue();
    const wxString folder = Folder("photos");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
      WritePicture(folder + "/" + name);
    WriteBytes(DatabasePath(folder), Record("a.jpg", {"||Kept"}) + Record("b.jpg", {"||Kept"}, "note") +
                                        Record("c.jpg", {}) + Record("gone.jpg", {"||Kept"}));
    MyCategory *location = AddLocation(folder);
    const Tree programBefore = Snapshot(Program().Path());
    const Tree runtimeBefore = Snapshot(Runtime().Path());

    size_t listed = 0;
    bool removed = false;
    const auto remove = [&] { removed = wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); };
    std::unique_ptr<ScopedStatHook> hook;
    for (int calls = 0; !removed && calls < 200; ++calls) {
      if (!hook && moment.now(*m_kivora, listed)) {
        if (!moment.insideThumbnailCheck) {
          remove();
          break;
        }
        hook = std::make_unique<ScopedStatHook>(folder + "/a.jpg", 1, remove);
      }
      const bool loading = !m_kivora->m_folderQueue.empty();
      if (Step() == IDLE_NOTHING_LEFT)
        break;
      if (loading && m_kivora->m_folderQueue.empty())
        listed = m_kivora->m_changes.GetCount();
    }
    hook.reset();
    ASSERT_TRUE(removed) << "the moment never came";
    // Rest: every photo of the folder is lost, or was never made.
    const bool settled = RunUntil([&] {
      for (MyKivoraItem *photo : PhotosOf(location))
        if (!InSlot(SPECIAL_LOST, photo))
          return false;
      return true;
    });
    EXPECT_TRUE(settled) << "photos of the removed folder are not lost";
    Settle();
    for (MyKivoraItem *photo : PhotosOf(location))
      EXPECT_TRUE(InSlot(SPECIAL_LOST, photo)) << photo->m_name;
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));

    // The save makes no folder and writes no database anywhere.
    EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);
    EXPECT_FALSE(wxFileName::DirExists(folder)) << "the removed folder came back";
    EXPECT_TRUE(Snapshot(m_dir.Path()).empty()) << Names(Snapshot(m_dir.Path()));
    EXPECT_TRUE(Snapshot(Program().Path()) == programBefore);
    EXPECT_TRUE(Snapshot(Runtime().Path()) == runtimeBefore);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }
}

TEST_F(FaultTest, FolderRemovedInsideAnOperationIsNotMadeAgain)
{
  // The folder goes right after the operation's n-th look at `watched`
  // (below the folder); the operation must then not make it again.
  struct Row {
    const char *what;
    const char *watched;
    int nth;
    std::function<void(MyKivoraItem *photo)> operation;
  };
  const std::vector<Row> rows = {
      {"a save that must make the database folder", "/_kivora_", 1,
       [this](MyKivoraItem *) { EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), -1); }},
      // It looks whether the photo exists, then whether it may be written.
      {"a lossless rotation, after it found the photo writable", "/a.jpg", 2, [this](MyKivoraItem *photo) { m_kivora->TransformItem(photo, JXFORM_ROT_90); }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    m_own.clear();
    NewCatalogue();
    const wxString folder = Folder("photos");
    WritePicture(folder + "/a.jpg");
    AddLocation(folder);
    Settle();
    MyKivoraItem *photo = Photo(folder, "a.jpg");
    ASSERT_NE(photo, nullptr);
    m_kivora->AssignCategory(Category("||Tag"), photo, false);
    // No database folder (the user deleted it), so the save or the rotation
    // must make one.
    ASSERT_TRUE(wxFileName::Rmdir(folder + "/_kivora_", wxPATH_RMDIR_RECURSIVE));
    {
      ScopedStatHook hook(folder + row.watched, row.nth, [&] { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); });
      row.operation(photo);
      EXPECT_TRUE(hook.Fired());
    }
    EXPECT_TRUE(Snapshot(m_dir.Path()).empty()) << "made again: " << Names(Snapshot(m_dir.Path()));
    EXPECT_TRUE(m_kivora->m_dataModified);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }
}

// ---------------------------------------------------------------------------
// A medium unmounted under a catalogued folder.

// A small medium mounted at a folder of the test: an ext2 image through a
// loop device, which keeps its content from one mount to the next, or, where
// loop devices are not available, a tmpfs, which loses it.  Unmounted
// (lazily when busy) when the object ends.
class TestMedium {
 public:
  TestMedium(const wxString &image, const wxString &point) : m_image(NativePath(image)), m_point(NativePath(point)) {}
  ~TestMedium() { Unmount(); }
  TestMedium(const TestMedium &) = delete;
  TestMedium &operator=(const TestMedium &) = delete;

  // Mounts the image (made at the first call, 4 MB), or a tmpfs of 4 MB
  // when that fails and `orTmpfs` is set; false when neither mounts.
  bool Mount(bool orTmpfs)
  {
    struct stat st;
    const bool image = stat(m_image.c_str(), &st) == 0 ||
                       system(("truncate -s 4M '" + m_image + "' && mkfs.ext2 -q -F '" + m_image +
                               "' >/dev/null 2>&1")
                                  .c_str()) == 0;
    m_mounted = image && system(("mount -o loop '" + m_image + "' '" + m_point + "' >/dev/null 2>&1").c_str()) == 0;
    m_keepsContent = m_mounted;
    if (!m_mounted && orTmpfs)
      m_mounted = mount("tmpfs", m_point.c_str(), "tmpfs", 0, "size=4m") == 0;
    return m_mounted;
  }
  void Unmount()
  {
    if (!m_mounted)
      return;
    if (umount(m_point.c_str()) != 0)
      umount2(m_point.c_str(), MNT_DETACH);
    m_mounted = false;
  }
  // Whether the medium comes back with its content when mounted again.
  bool KeepsContent() const { return m_keepsContent; }

 private:
  std::string m_image, m_point;
  bool m_mounted = false;
  bool m_keepsContent = false;
};

TEST_F(FaultTest, UnmountedMediumKeepsItsDatabaseAndItsMountPointStaysBare)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting a medium needs root";
  // The location is the medium's root (its mount point), or a folder on it.
  for (const char *subfolder : {"", "/Photos"}) {
    SCOPED_TRACE(*subfolder ? "a folder on the medium" : "the medium's root");
    m_own.clear();
    const wxString point = Folder(*subfolder ? "medium2" : "medium1");
    TestMedium medium(point + ".img", point);
    if (!medium.Mount(true))
      GTEST_SKIP() << "can mount neither an ext2 image (mkfs.ext2, mount -o loop) nor a tmpfs";

    NewCatalogue();
    const wxString folder = point + subfolder;
    ASSERT_TRUE(wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL));
    WritePicture(folder + "/a.jpg");
    WritePicture(folder + "/b.jpg");
    MyCategory *location = AddLocation(folder);
    Settle();
    ASSERT_EQ(PhotosOf(location).size(), 2u);
    MyKivoraItem *a = Photo(folder, "a.jpg");
    ASSERT_NE(a, nullptr);
    m_kivora->AssignCategory(Category("||Holiday"), a, false);
    ASSERT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);
    const Tree saved = Snapshot(point);
    ASSERT_NE(ReadBytes(DatabasePath(folder)).find("||Holiday"), std::string::npos);

    // A change not saved yet, then the medium goes.
    m_kivora->AssignCategory(Category("||Later"), a, false);
    medium.Unmount();
    ASSERT_TRUE(wxFileName::DirExists(point));
    ASSERT_TRUE(Snapshot(point).empty()) << "the bare mount point is not empty";
    // The watcher gets the unmount of its folder (IN_UNMOUNT, then
    // IN_IGNORED) and reports it as no change of any file, so the photos
    // are not lost.
    ASSERT_EQ(m_kivora->m_changeIndex, static_cast<int>(m_kivora->m_changes.GetCount())) << "not at rest";
    const size_t queued = m_kivora->m_changes.GetCount();
    for (int i = 0; i < 10; ++i)
      m_loop.DispatchTimeout(10);
    for (size_t i = queued; i < m_kivora->m_changes.GetCount(); ++i)
      ADD_FAILURE() << "change string after the unmount: " << m_kivora->m_changes[i];
    Settle();
    for (MyKivoraItem *photo : PhotosOf(location))
      EXPECT_FALSE(InSlot(SPECIAL_LOST, photo)) << photo->m_name;
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));

    // The save cannot reach the medium: it says so, keeps the change
    // pending (so that closing asks again) and writes nothing into the bare
    // mount point.
    const Tree programBefore = Snapshot(Program().Path());
    EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), -1);
    EXPECT_TRUE(m_kivora->m_dataModified);
    EXPECT_TRUE(IsModified(a));
    EXPECT_TRUE(Snapshot(point).empty()) << "written into the bare mount point: " << Names(Snapshot(point));
    EXPECT_TRUE(Snapshot(Program().Path()) == programBefore);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));

    // The medium comes back with its database as it was saved, and the
    // pending change is saved to it (whatever device it is mounted from).
    if (!medium.KeepsContent()) {
      m_kivora.reset();
      continue; // a tmpfs comes back empty
    }
    ASSERT_TRUE(medium.Mount(false));
    EXPECT_TRUE(Snapshot(point) == saved) << Names(Snapshot(point));
    EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), 0);
    EXPECT_NE(ReadBytes(DatabasePath(folder)).find("||Later"), std::string::npos);
    EXPECT_FALSE(m_kivora->m_dataModified);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    m_kivora.reset(); // its watcher goes before the medium does
  }
}

} // namespace

// A settle whose thumbnails and databases cannot be written comes to rest
// (the failures are not retried step after step), and makes them once there
// is room again.
TEST_F(FaultTest, SettleOnAFullDiskComesToRest)
{
  NewCatalogue();
  const wxString folder = Folder("photos");
  for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
    WritePicture(folder + "/" + name);
  {
    FileSizeLimit full(64);
    ASSERT_TRUE(full.Active());
    AddLocation(folder);
    Settle();
  }
  Settle();
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}
