// The catalogue on folders whose "_kivora_" is not its own real folder, and
// the rest of its care for the files beside the photos: nothing is written,
// renamed or deleted through a link (a "_kivora_" that is a link to the
// folder itself or to another folder with the same file names, a file, a
// dangling link; a link swapped in between the look and the write), such a
// folder is handled like a read-only folder, a photo that is a link is
// rotated at its target, a read-only folder's own database gives no
// thumbnails in it, a rotation uses a temporary file of its own and resets
// the EXIF orientation, and the temporary files of a crashed run go once an
// hour old.  Every case ends with the catalogue's invariant checker.
#include <libexif/exif-data.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "faults_fixture.h"
#include "catalogue/thumbnailpath.h"
#include "files/atomicfile.h"
#include "imaging/jpegfile.h"
#include "run_as_nobody.h"
#include "stat_hook.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::Dimensions;
using kivora::test::FolderEntries;
using kivora::test::JpegFixture;
using kivora::test::Record;
using kivora::test::FaultTest;
using kivora::test::Names;
using kivora::test::Picture;
using kivora::test::ScopedStatHook;
using kivora::test::Snapshot;
using kivora::test::Tree;

// The orientation tag of a JPEG file's IFD 0; 0 when it has none.
int Orientation(const wxString &path)
{
  ExifData *data = exif_data_new_from_file(NativePath(path).c_str());
  if (!data)
    return 0;
  ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  const int value = entry ? exif_get_short(entry->data, exif_data_get_byte_order(data)) : 0;
  exif_data_unref(data);
  return value;
}

TEST_F(FaultTest, AForeignThingInTheOwnFolderPlaceIsNeverUsed)
{
  struct Row {
    const char *what;
    int width, height; // of the folder's photo
    std::function<void(const wxString &folder, const wxString &other)> prepare;
  };
  const std::vector<Row> rows = {
      {"a link to the folder itself", 3000, 2000,
       [](const wxString &folder, const wxString &) {
         ASSERT_EQ(symlink(".", NativePath(folder + "/_kivora_").c_str()), 0);
       }},
      {"a link to another folder with the same names", 64, 48,
       [this](const wxString &folder, const wxString &other) {
         WritePicture(other + "/a.jpg", 96, 32);
         kivora::test::WriteBytes(other + "/_kivora_.ini", Record("a.jpg", {"||FromOther"}));
         ASSERT_EQ(symlink("../other", NativePath(folder + "/_kivora_").c_str()), 0);
       }},
      {"a file", 64, 48,
       [](const wxString &folder, const wxString &) { kivora::test::WriteBytes(folder + "/_kivora_", "x"); }},
      {"a dangling link", 64, 48,
       [](const wxString &folder, const wxString &) {
         ASSERT_EQ(symlink("gone", NativePath(folder + "/_kivora_").c_str()), 0);
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    m_own.clear();
    NewCatalogue();
    const wxString folder = Folder(wxString::Format("case%zu", static_cast<size_t>(&row - rows.data())));
    const wxString other = folder + "/../other";
    ASSERT_TRUE(wxFileName::Mkdir(other, 0755, wxPATH_MKDIR_FULL) || wxFileName::DirExists(other));
    WritePicture(folder + "/a.jpg", row.width, row.height);
    row.prepare(folder, other);
    const Tree before = Snapshot(m_dir.Path());

    AddLocation(folder);
    Settle();
    MyKivoraItem *photo = Photo(folder, "a.jpg");
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(Category("||FromOther")->m_count, 0) << "not read through the link";
    if (m_kivora->m_shownPhotos.IndexOfPointer(photo) < 0)
      m_kivora->m_shownPhotos.Add(photo);
    for (int i = 0; i < 2; ++i)
      m_kivora->UpdateThumbnail(photo, true);
    ASSERT_NE(photo->m_thumbnail, nullptr);
    const wxString thumbnail = ThumbnailPath(*photo);
    EXPECT_TRUE(thumbnail.StartsWith(Runtime().Path())) << thumbnail;
    EXPECT_EQ(Dimensions(thumbnail), row.width == 3000 ? "240x160" : "240x180");

    // The save says that it could not write the folder, and keeps the data.
    m_kivora->AssignCategory(Category("||Tag"), photo, false);
    EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), -1);
    EXPECT_TRUE(m_kivora->m_dataModified);
    // A rotation and a rename follow the photo, never through the link.
    EXPECT_EQ(m_kivora->TransformItem(photo, JXFORM_ROT_180), 0);
    Tree after = Snapshot(m_dir.Path());
    // Turned, less the partial blocks at its edges: whole.
    EXPECT_EQ(Dimensions(folder + "/a.jpg"), std::to_string(row.width / 16 * 16) + "x" +
                                                 std::to_string(row.height / 16 * 16))
        << "the photo stays whole";
    // Everything but the rotated photo is as it was.
    for (Tree *tree : {const_cast<Tree *>(&before), &after})
      for (auto &entry : *tree)
        if (entry.first.size() >= 6 && entry.first.compare(entry.first.size() - 6, 6, "/a.jpg") == 0 &&
            entry.first.find("other") == std::string::npos)
          entry.second = "the photo";
    EXPECT_TRUE(after == before) << Names(before) << "\n" << Names(after);
    ASSERT_EQ(rename(NativePath(folder + "/a.jpg").c_str(), NativePath(folder + "/c.jpg").c_str()), 0);
    m_kivora->RenamePhoto(photo, "c.jpg");
    m_kivora->RemoveItem(photo, true);
    EXPECT_FALSE(wxFileName::FileExists(folder + "/c.jpg")) << "the photo the user deleted";
    EXPECT_EQ(Dimensions(other + "/a.jpg"), row.width == 64 && std::string(row.what).find("another") != std::string::npos
                                                 ? "96x32"
                                                 : "missing");
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    ASSERT_EQ(system(("rm -rf '" + NativePath(other) + "'").c_str()), 0);
  }
}

// A link put in the place of "_kivora_" after the catalogue looked at it
// or opened it cannot redirect the write: it goes through the folder as
// opened.  The save looks at "_kivora_" first; the thumbnail check opens it
// first, takes the photo's status next (where the link is swapped in), and
// looks at "_kivora_" only when the open fails (a "_kivora_" removed before
// the check, where the link comes at that look).
TEST_F(FaultTest, AnOwnFolderSwappedForALinkIsNotWrittenThrough)
{
  struct Row {
    const char *what;
    const char *watched; // the swap comes at the first look at this path
    bool removedBefore;  // "_kivora_" removed before the operation
    std::function<void(MyKivoraItem *photo)> operation;
  };
  const auto staleThumbnail = [this](MyKivoraItem *photo) {
    photo->m_thumbTime = wxDateTime(wxLongLong(0));
    photo->m_fileSize = 0;
    m_kivora->UpdateThumbnail(photo, false);
  };
  const std::vector<Row> rows = {
      {"a save", "/_kivora_", false, [this](MyKivoraItem *) { EXPECT_EQ(m_kivora->SaveDatabases(kDatabaseFile), -1); }},
      {"a thumbnail", "/a.jpg", false, staleThumbnail},
      {"a thumbnail without its folder", "/_kivora_", true, staleThumbnail},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    m_own.clear();
    NewCatalogue();
    const wxString tag = wxString::Format("%d", static_cast<int>(&row - rows.data()));
    const wxString folder = Folder("swap-" + tag);
    const wxString other = Folder("elsewhere-" + tag);
    WritePicture(folder + "/a.jpg");
    WritePicture(other + "/a.jpg", 96, 32);
    AddLocation(folder);
    Settle();
    MyKivoraItem *photo = Photo(folder, "a.jpg");
    ASSERT_NE(photo, nullptr);
    m_kivora->AssignCategory(Category("||Tag"), photo, false);
    if (row.removedBefore) {
      ASSERT_EQ(system(("rm -rf '" + NativePath(folder + "/_kivora_") + "'").c_str()), 0);
    }
    const Tree elsewhere = Snapshot(other);
    {
      ScopedStatHook hook(folder + row.watched, 1, [&] {
        ASSERT_EQ(system(("rm -rf '" + NativePath(folder + "/_kivora_") + "'").c_str()), 0);
        ASSERT_EQ(symlink(NativePath(other).c_str(), NativePath(folder + "/_kivora_").c_str()), 0);
      });
      row.operation(photo);
      EXPECT_TRUE(hook.Fired());
    }
    EXPECT_TRUE(Snapshot(other) == elsewhere) << Names(Snapshot(other));
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }
}

TEST_F(FaultTest, APhotoThatIsALinkIsRotatedAtItsTarget)
{
  NewCatalogue();
  const wxString folder = Folder("linked");
  const wxString real = Folder("real");
  WritePicture(real + "/r.jpg", 64, 48);
  ASSERT_EQ(symlink("../real/r.jpg", NativePath(folder + "/a.jpg").c_str()), 0);
  AddLocation(folder);
  Settle();
  MyKivoraItem *photo = Photo(folder, "a.jpg");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(m_kivora->TransformItem(photo, JXFORM_ROT_90), 0);
  struct stat st;
  ASSERT_EQ(lstat(NativePath(folder + "/a.jpg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
  EXPECT_EQ(Dimensions(real + "/r.jpg"), "48x64");
  EXPECT_EQ(FolderEntries(real), (std::set<std::string>{"r.jpg"})) << "no temporary file left";
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// Photos of a folder the user cannot write get their thumbnails in the
// private folder, also those that the folder's own database brought.
TEST_F(FaultTest, AReadOnlyFolderWithItsOwnDatabaseGetsNoThumbnailsInIt)
{
  NewCatalogue();
  const wxString folder = Folder("readonly");
  WritePicture(folder + "/a.jpg");
  kivora::test::WriteBytes(DatabasePath(folder), Record("a.jpg", {"||Kept"}));
  const Tree before = Snapshot(folder);
  MyCategory *location = AddLocation(folder);
  location->m_flags |= CAT_READONLY; // as the idle work marks a folder it cannot write
  ASSERT_EQ(m_kivora->ReadFolderDatabase(location), 0);
  MyKivoraItem *photo = Photo(folder, "a.jpg");
  ASSERT_NE(photo, nullptr);
  EXPECT_TRUE(IsReadOnlyPhoto(*photo));
  m_kivora->UpdateThumbnail(photo, false);
  EXPECT_TRUE(ThumbnailPath(*photo).StartsWith(Runtime().Path()));
  EXPECT_EQ(Dimensions(ThumbnailPath(*photo)), "240x180");
  EXPECT_TRUE(Snapshot(folder) == before) << Names(Snapshot(folder));
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// A rotation replaces the photo through its own temporary file beside it and
// resets an EXIF orientation; the thumbnail is made again afterwards.
TEST_F(FaultTest, ARotationResetsTheOrientationAndRemakesTheThumbnail)
{
  NewCatalogue();
  const wxString folder = Folder("turn");
  JpegFixture fixture = Picture(64, 48);
  kivora::test::ExifTags tags;
  tags.orientation = 6;
  fixture.segments = {kivora::test::ExifSegment(tags)};
  ASSERT_TRUE(kivora::test::WriteJpeg(folder + "/a.jpg", fixture));
  AddLocation(folder);
  Settle();
  MyKivoraItem *photo = Photo(folder, "a.jpg");
  ASSERT_NE(photo, nullptr);
  ASSERT_EQ(Dimensions(folder + "/_kivora_/a.jpg"), "240x180");
  ASSERT_EQ(Orientation(folder + "/a.jpg"), 6);
  EXPECT_EQ(m_kivora->TransformItem(photo, JXFORM_ROT_90), 0);
  EXPECT_EQ(Orientation(folder + "/a.jpg"), 1);
  EXPECT_EQ(Dimensions(folder + "/a.jpg"), "48x64");
  EXPECT_EQ(Dimensions(folder + "/_kivora_/a.jpg"), "missing") << "never the picture itself";
  m_kivora->UpdateThumbnail(photo, false);
  EXPECT_EQ(Dimensions(folder + "/_kivora_/a.jpg"), "180x240");
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// A rotation that cannot replace the photo leaves the photo, its thumbnail
// and the thumbnail's times as they were (the thumbnail is dated back only
// for the time of the rotation), and no file behind: a photo nobody may
// write in a folder nobody may not write, rotated as nobody; a photo that is
// no JPEG.
TEST_F(FaultTest, ARotationThatCannotReplaceThePhotoLeavesEverythingAsItWas)
{
  struct Row {
    const char *what;
    std::function<void(const wxString &folder)> prepare;
    bool asNobody;
  };
  const Row rows[] = {
      {"a folder nobody may not write",
       [](const wxString &folder) {
         // Nobody owns the photo, "_kivora_" and the thumbnail, not the folder,
         // and may reach them.
         ASSERT_EQ(chmod(NativePath(folder.BeforeLast('/')).c_str(), 0755), 0);
         for (const char *name : {"/a.jpg", "/_kivora_", "/_kivora_/a.jpg"})
           ASSERT_TRUE(kivora::test::GiveToNobody(NativePath(folder + name))) << name;
         ASSERT_EQ(chmod(NativePath(folder).c_str(), 0755), 0);
       },
       true},
      {"a photo that is no JPEG",
       [](const wxString &folder) {
         struct stat st;
         ASSERT_EQ(stat(NativePath(folder + "/a.jpg").c_str(), &st), 0);
         ASSERT_TRUE(kivora::test::WriteBytes(folder + "/a.jpg", "no picture at all"));
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, NativePath(folder + "/a.jpg").c_str(), times, 0), 0);
       },
       false},
  };
  int number = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    NewCatalogue();
    const wxString folder = Folder(wxString::Format("unturned %d", ++number));
    WritePicture(folder + "/a.jpg");
    const struct timespec past[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, NativePath(folder + "/a.jpg").c_str(), past, 0), 0);
    AddLocation(folder);
    Settle();
    MyKivoraItem *photo = Photo(folder, "a.jpg");
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(Dimensions(folder + "/_kivora_/a.jpg"), "240x180");
    row.prepare(folder);
    if (HasFatalFailure())
      return;
    const Tree before = Snapshot(folder);
    struct stat thumbBefore;
    ASSERT_EQ(stat(NativePath(folder + "/_kivora_/a.jpg").c_str(), &thumbBefore), 0);

    const auto rotate = [&] {
      m_kivora->TransformItem(photo, JXFORM_ROT_90);
      return 0;
    };
    const int result = row.asNobody ? kivora::test::RunAsNobody(rotate) : rotate();
    if (result == kivora::test::kCannotDropRoot) {
      std::printf("skipped: needs root to run a part as nobody\n");
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Snapshot(folder) == before) << Names(Snapshot(folder));
    struct stat thumbAfter;
    ASSERT_EQ(stat(NativePath(folder + "/_kivora_/a.jpg").c_str(), &thumbAfter), 0);
    EXPECT_EQ(thumbAfter.st_mtim.tv_sec, thumbBefore.st_mtim.tv_sec);
    EXPECT_EQ(thumbAfter.st_mtim.tv_nsec, thumbBefore.st_mtim.tv_nsec);
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }
}

// The temporary files of a crashed run are removed only when they are the
// catalogue's own: a regular file of FileReplacement's naming, an hour old.
// A link or a folder of that name, a "_kivora_" that is a link (to a folder
// full of such names) and what lies behind links stay, however old.
TEST_F(FaultTest, StaleTemporaryFilesAreOnlyOwnRegularFiles)
{
  NewCatalogue();
  const wxString folder = Folder("stale links");
  const wxString elsewhere = Folder("elsewhere");
  WritePicture(folder + "/a.jpg");
  const time_t old = time(nullptr) - 2 * kStaleTemporaryAge;
  const struct timespec times[2] = {{old, 0}, {old, 0}};
  const auto age = [&](const wxString &path) {
    ASSERT_EQ(utimensat(AT_FDCWD, NativePath(path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << NativePath(path);
  };
  const auto link = [&](const char *target, const wxString &path) {
    ASSERT_EQ(symlink(target, NativePath(path).c_str()), 0) << NativePath(path);
  };
  // Behind the links: old temporary-looking files of someone else's.
  kivora::test::WriteBytes(elsewhere + "/.kivora-aaaa1111.tmp", "theirs");
  age(elsewhere + "/.kivora-aaaa1111.tmp");
  age(elsewhere);
  link(NativePath(elsewhere).c_str(), folder + "/_kivora_");
  link(NativePath(elsewhere + "/.kivora-aaaa1111.tmp").c_str(), folder + "/.kivora-link1111.tmp");
  link(NativePath(elsewhere).c_str(), folder + "/.kivora-link2222.tmp");
  link("nowhere", folder + "/.kivora-link3333.tmp");
  ASSERT_TRUE(wxFileName::Mkdir(folder + "/.kivora-fold1111.tmp", 0755));
  kivora::test::WriteBytes(folder + "/.kivora-fold1111.tmp/inside", "kept");
  kivora::test::WriteBytes(folder + "/.kivora-mine1111.tmp", "left by a crash");
  for (const char *name : {"/.kivora-link1111.tmp", "/.kivora-link2222.tmp", "/.kivora-link3333.tmp",
                           "/.kivora-fold1111.tmp", "/.kivora-mine1111.tmp", "/_kivora_"})
    age(folder + name);
  const Tree theirs = Snapshot(elsewhere);

  MyCategory *location = AddLocation(folder);
  m_kivora->ReadFolderDatabase(location);

  const std::set<std::string> left = FolderEntries(NativePath(folder));
  const std::set<std::string> expected = {"a.jpg", "_kivora_", ".kivora-link1111.tmp", ".kivora-link2222.tmp",
                                          ".kivora-link3333.tmp", ".kivora-fold1111.tmp"};
  EXPECT_TRUE(left == expected) << Names(Snapshot(folder));
  EXPECT_EQ(kivora::test::ReadBytes(folder + "/.kivora-fold1111.tmp/inside"), "kept");
  EXPECT_TRUE(Snapshot(elsewhere) == theirs) << Names(Snapshot(elsewhere));
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

// What a crashed run left goes when the folder is read, once an hour old;
// nothing else is touched.
TEST_F(FaultTest, StaleTemporaryFilesGoWhenTheFolderIsRead)
{
  NewCatalogue();
  const wxString folder = Folder("stale");
  WritePicture(folder + "/a.jpg");
  ASSERT_TRUE(wxFileName::Mkdir(folder + "/_kivora_", 0755));
  const struct timespec old[2] = {{time(nullptr) - 2 * 3600, 0}, {time(nullptr) - 2 * 3600, 0}};
  const std::vector<std::pair<std::string, bool>> files = {
      {"/.kivora-abcd1234.tmp", true},          {"/_kivora_/.kivora-0000aaaa.tmp", true},
      {"/.kivora-abcd123.tmp", false},          {"/_kivora_/kivora.ini.tmp-abcdef", false},
      {"/.kivora-ABCD1234.tmp", false},         {"/keep.tmp", false},
  };
  for (const auto &file : files) {
    kivora::test::WriteBytes(folder + wxString::FromUTF8(file.first.c_str()), "left");
    ASSERT_EQ(utimensat(AT_FDCWD, NativePath(folder + wxString::FromUTF8(file.first.c_str())).c_str(), old, 0), 0);
  }
  kivora::test::WriteBytes(folder + "/.kivora-young123.tmp", "being written");
  ASSERT_EQ(symlink("a.jpg", NativePath(folder + "/.kivora-link1234.tmp").c_str()), 0);
  MyCategory *location = AddLocation(folder);
  m_kivora->ReadFolderDatabase(location);
  for (const auto &file : files)
    EXPECT_EQ(wxFileName::FileExists(folder + wxString::FromUTF8(file.first.c_str())), !file.second) << file.first;
  EXPECT_TRUE(wxFileName::FileExists(folder + "/.kivora-young123.tmp")) << "younger than an hour";
  struct stat st;
  EXPECT_EQ(lstat(NativePath(folder + "/.kivora-link1234.tmp").c_str(), &st), 0) << "a link is no file of ours";
  EXPECT_EQ(Dimensions(folder + "/a.jpg"), "64x48");
  EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
}

} // namespace
