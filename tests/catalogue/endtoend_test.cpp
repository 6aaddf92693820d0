// The catalogue from end to end without any window: a folder of generated
// pictures becomes a location, the idle step is driven as the thumbnail
// grid's idle handler drives it (with the console event loop pumped between
// the calls) until it reports that nothing is left, and then the photos, their
// thumbnails and their automatic categories are checked.  Real file
// operations follow, each of which must reach the right photo within a few
// idle steps.  Last the databases and the category file are saved, the
// catalogue is destroyed, a new one is built from the saved files, and it must
// give the same categories and comments back.
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
#include <stdio.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/time.h>

#include "catalogue/kivora.h"
#include "model_fixture.h"
#include "settings/settings.h"
#include "support_invariants.h"
#include "support_jpeg.h"

namespace {

using kivora::test::Bytes;
using kivora::test::CatalogueIsConsistent;
using kivora::test::JpegFixture;
using kivora::test::JpegSegment;
using kivora::test::TempDir;

// The tags a fixture picture carries; empty texts and zero numbers are left
// out.
using Tags = kivora::test::ExifTags;

// Sets the access and modification times of a file to a local date at noon.
void SetLocalDate(const wxString &path, int year, int month, int day)
{
  struct tm date = {};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 12;
  date.tm_isdst = -1;
  struct utimbuf times;
  times.actime = times.modtime = mktime(&date);
  ASSERT_EQ(utime(path.fn_str(), &times), 0) << path;
}

uint64_t FileSize(const wxString &path)
{
  wxStructStat st;
  return wxStat(path, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The "File/Size" category path of a file of `size` bytes (tests run in C).
wxString SizePath(uint64_t size)
{
  return wxString::Format("File/Size/%.2g MB", static_cast<double>(size) / 1024.0 / 1024.0);
}

using Names = std::set<std::string>;

// Per photo ("folder/name"): its category paths other than the special ones,
// and its comment.
using Snapshot = std::map<std::string, std::pair<std::set<std::string>, std::string>>;

class EndToEndTest : public kivora::test::ModelTest {
 protected:
  void SetUp() override
  {
    // Every kind of automatic category, the default EXIF templates.
    settings::Write(Config(), settings::kAutoFileType, true);
    settings::Write(Config(), settings::kAutoFileDate, true);
    settings::Write(Config(), settings::kAutoFileSize, true);
    settings::Write(Config(), settings::kAutoExif, true);

    m_photos = m_dir.File("photos");
    m_sub = m_photos + "/sub";
    ASSERT_TRUE(wxFileName::Mkdir(m_sub, 0755, wxPATH_MKDIR_FULL));
    Picture("canon.jpg", Tags{"Canon", "Canon EOS 5D", "2010:03:05 10:11:12", 1, 125, 100});
    Picture("nikon.jpg", Tags{"NIKON CORPORATION", "NIKON D70", "2004:12:24 18:00:00", 1, 60, 200});
    Picture("plain.jpg", Tags{}, false);
    Picture(m_zurich, Tags{"Canon", "Canon EOS 5D", "2010:03:07 08:00:00", 1, 250, 400});
    Picture("UPPER.JPG", Tags{"Canon", "Canon EOS 5D", "2010:03:05 11:00:00", 1, 125, 100});
    Picture("sub/sub1.jpg", Tags{"Canon", "Canon EOS 5D", "2011:11:11 11:11:11", 1, 30, 800});
    // A damaged picture: the start of a JPEG and then nothing usable.
    WriteFile("broken.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(300, 'x'));
    SetLocalDate(m_photos + "/broken.jpg", 2021, 6, 15);
    WriteFile("notes.txt", "not a picture");
    WriteFile("descript.ion", "canon.jpg Sunset over the harbour\r\n\"nikon.jpg\" \r\n");
  }

  void TearDown() override { m_kivora.reset(); } // before the event loop

  // A fixture picture `name` (below the photos folder) dated 15 June 2021.
  void Picture(const wxString &name, const Tags &tags, bool exif = true, int width = 96, int height = 64)
  {
    JpegFixture fixture;
    fixture.width = width;
    fixture.height = height;
    if (exif)
      fixture.segments.push_back(kivora::test::ExifSegment(tags));
    const wxString path = m_photos + "/" + name;
    ASSERT_TRUE(kivora::test::WriteJpeg(path, fixture)) << path;
    SetLocalDate(path, 2021, 6, 15);
  }

  void WriteFile(const wxString &name, const std::string &bytes)
  {
    ASSERT_TRUE(kivora::test::WriteBytes(m_photos + "/" + name, bytes));
  }

  // A new catalogue, as the main window builds it.
  void MakeCatalogue()
  {
    m_kivora.reset();
    m_kivora = std::make_unique<MyKivora>();
  }

  // Adding a folder makes every existing folder above it a location too, and
  // queues it (the folders of the build tree above the test's temporary
  // folder); the test loads only its own folders.
  void KeepOnlyOwnFolders()
  {
    MyCategoryArray &queue = m_kivora->m_folderQueue;
    const wxString own = "Locations/" + FolderToCategoryPath(m_photos);
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](MyCategory *c) { return !c->GetPath().StartsWith(own); }),
                queue.end());
  }

  // Start-up and "Add folder" with the subfolder search, then the idle work
  // until nothing is left.
  void AddFolderAndSettle()
  {
    MakeCatalogue();
    ASSERT_GE(m_kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    ASSERT_GE(m_kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(m_photos), true, nullptr), 0);
    KeepOnlyOwnFolders();
    ASSERT_EQ(m_kivora->m_folderQueue.size(), 2u);
    m_kivora->ApplyFilter();
    ASSERT_NE(Category("Locations/" + FolderToCategoryPath(m_photos)), nullptr);
    ASSERT_NE(Category("Locations/" + FolderToCategoryPath(m_sub)), nullptr);
    RunIdle();
    ASSERT_TRUE(CatalogueIsConsistent(*m_kivora));
  }

  // Creates, renames, moves and deletes pictures whose names are not ASCII;
  // afterwards the folder is still followed.
  void FollowNonAsciiNames()
  {
    AddFolderAndSettle();
    constexpr int kFewSteps = 12;
    const wxString created = wxString::FromUTF8("Ångström.jpg");
    Picture(created, Tags{});
    int steps = RunUntil([&] { return Record(m_photos, created) != nullptr; });
    EXPECT_GE(steps, 0) << "create";
    EXPECT_LE(steps, kFewSteps) << "create";
    Drain();

    const wxString renamed = wxString::FromUTF8("Zürich 2.jpg");
    MyKivoraItem *zurich = Record(m_photos, m_zurich);
    ASSERT_NE(zurich, nullptr);
    ASSERT_EQ(rename((m_photos + "/" + m_zurich).fn_str(), (m_photos + "/" + renamed).fn_str()), 0);
    steps = RunUntil([&] { return zurich->m_name == renamed; });
    EXPECT_GE(steps, 0) << "rename";
    EXPECT_LE(steps, kFewSteps) << "rename";
    Drain();
    EXPECT_EQ(Record(m_photos, m_zurich), nullptr);

    ASSERT_EQ(rename((m_photos + "/" + renamed).fn_str(), (m_sub + "/" + renamed).fn_str()), 0);
    steps = RunUntil([&] { return InSlot(SPECIAL_LOST, zurich) && Record(m_sub, renamed) != nullptr; });
    EXPECT_GE(steps, 0) << "move";
    EXPECT_LE(steps, kFewSteps) << "move";
    Drain();

    MyKivoraItem *fresh = Record(m_photos, created);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(wxRemoveFile(m_photos + "/" + created));
    steps = RunUntil([&] { return InSlot(SPECIAL_LOST, fresh); });
    EXPECT_GE(steps, 0) << "delete";
    EXPECT_LE(steps, kFewSteps) << "delete";
    Drain();

    Picture("last.jpg", Tags{});
    EXPECT_GE(RunUntil([&] { return Record(m_photos, "last.jpg") != nullptr; }), 0) << "still watched";
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }

  void DispatchPending()
  {
    while (m_loop.Pending())
      m_loop.Dispatch();
  }

  // One idle phase of the program: the events first, then DoIdleWork until
  // it reports that nothing is left (events are dispatched between the
  // calls, as the toolkit does).  The number of calls that did work.
  int RunIdle()
  {
    int steps = 0;
    for (;;) {
      DispatchPending();
      if (m_kivora->DoIdleWork() == IDLE_NOTHING_LEFT)
        return steps;
      if (++steps > 5000) {
        ADD_FAILURE() << "the idle work does not end";
        return steps;
      }
    }
  }

  // Waits for notifications and runs the idle work until `done` holds, for at
  // most five seconds.  The number of idle calls that did work, -1 on time-out.
  int RunUntil(const std::function<bool()> &done)
  {
    const wxLongLong end = wxGetLocalTimeMillis() + 5000;
    int steps = RunIdle();
    while (!done()) {
      if (wxGetLocalTimeMillis() > end)
        return -1;
      m_loop.DispatchTimeout(10);
      steps += RunIdle();
    }
    return steps;
  }

  // Lets late notifications of an operation arrive and be handled.
  void Drain()
  {
    for (int i = 0; i < 5; ++i) {
      m_loop.DispatchTimeout(10);
      RunIdle();
    }
  }

  MyKivoraItem *Record(const wxString &folder, const wxString &name) const
  {
    const int index = m_kivora->FindItem(folder, name);
    return index >= 0 ? m_kivora->m_photos[static_cast<size_t>(index)] : nullptr;
  }
  MyCategory *Category(const wxString &path) const
  {
    MyCategory probe("||" + path, nullptr);
    const int index = m_kivora->m_sortedCategories.Index(&probe);
    return index >= 0 ? m_kivora->m_sortedCategories[static_cast<size_t>(index)] : nullptr;
  }
  static bool Holds(const MyKivoraItem *photo, const MyCategory *category)
  {
    return category && std::find(photo->m_categories.begin(), photo->m_categories.end(), category) !=
                           photo->m_categories.end();
  }
  // The names of the photos that hold the category `path` directly.
  Names PhotosIn(const wxString &path) const
  {
    Names names;
    const MyCategory *category = Category(path);
    if (!category)
      return names;
    for (MyKivoraItem *photo : m_kivora->m_photos.Items())
      if (Holds(photo, category))
        names.insert(std::string(photo->m_name.utf8_str()));
    return names;
  }
  bool InSlot(int slot, const MyKivoraItem *photo) const
  {
    return m_kivora->IsSpecialInTree(slot) && Holds(photo, m_kivora->m_specialCategories[slot]);
  }

  Snapshot Take() const
  {
    Snapshot snapshot;
    for (MyKivoraItem *photo : m_kivora->m_photos.Items()) {
      std::set<std::string> paths;
      for (const MyCategory *category : photo->m_categories)
        if (!(category->m_flags & CAT_SPECIAL))
          paths.insert(std::string(category->GetPath().utf8_str()));
      snapshot[std::string(photo->GetPath().utf8_str())] = {paths, std::string(photo->m_comment.utf8_str())};
    }
    return snapshot;
  }
  std::set<std::string> TreePaths() const
  {
    std::set<std::string> paths;
    for (const MyCategory *category : m_kivora->m_categories)
      if (!(category->m_flags & CAT_SPECIAL))
        paths.insert(std::string(category->GetPath().utf8_str()));
    return paths;
  }

  wxConsoleEventLoop m_loop;
  wxEventLoopActivator m_active{&m_loop};
  TempDir m_dir;
  wxString m_photos, m_sub;
  const wxString m_zurich = wxString::FromUTF8("Zürich Straße.jpg");
  std::unique_ptr<MyKivora> m_kivora;
};

TEST_F(EndToEndTest, FolderSettlesFollowsTheDiskAndComesBackFromTheSavedFiles)
{
  AddFolderAndSettle();
  MyCategory *photos = Category("Locations/" + FolderToCategoryPath(m_photos));
  MyCategory *sub = Category("Locations/" + FolderToCategoryPath(m_sub));

  // Every picture is a photo of its location and new; nothing else is.
  const Names all = {"UPPER.JPG", "broken.jpg", "canon.jpg", "nikon.jpg", "plain.jpg",
                     std::string(m_zurich.utf8_str())};
  ASSERT_EQ(m_kivora->m_photos.GetCount(), all.size() + 1);
  for (const std::string &name : all) {
    MyKivoraItem *photo = Record(m_photos, wxString::FromUTF8(name.c_str()));
    ASSERT_NE(photo, nullptr) << name;
    EXPECT_TRUE(Holds(photo, photos)) << name;
    EXPECT_TRUE(InSlot(SPECIAL_NEW, photo)) << name;
    EXPECT_FALSE(InSlot(SPECIAL_LOST, photo)) << name;
  }
  MyKivoraItem *sub1 = Record(m_sub, "sub1.jpg");
  ASSERT_NE(sub1, nullptr);
  EXPECT_TRUE(Holds(sub1, sub));
  EXPECT_EQ(PhotosIn("New").size(), all.size() + 1);

  // Thumbnails on disk beside the pictures, loaded for the shown photos; the
  // damaged picture has none and is a photo all the same.
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), all.size() + 1);
  for (MyKivoraItem *photo : m_kivora->m_shownPhotos.Items()) {
    const bool broken = photo->m_name == "broken.jpg";
    const wxString thumb = photo->m_folder + "/_kivora_/" + photo->m_name;
    EXPECT_EQ(wxFileName::FileExists(thumb), !broken) << thumb;
    EXPECT_EQ(photo->m_thumbnail != nullptr, !broken) << photo->m_name;
  }

  // The comment of "descript.ion".
  MyKivoraItem *canon = Record(m_photos, "canon.jpg");
  EXPECT_EQ(canon->m_comment, "Sunset over the harbour");
  EXPECT_TRUE(InSlot(SPECIAL_COMMENTS, canon));
  EXPECT_TRUE(Record(m_photos, "nikon.jpg")->m_comment.empty());

  // Automatic categories.
  const std::string zurich(m_zurich.utf8_str());
  EXPECT_EQ(PhotosIn("Date/2010/March/05"), (Names{"UPPER.JPG", "canon.jpg"}));
  EXPECT_EQ(PhotosIn("Date/2010/March/07"), (Names{zurich}));
  EXPECT_EQ(PhotosIn("Date/2004/December/24"), (Names{"nikon.jpg"}));
  EXPECT_EQ(PhotosIn("Date/2011/November/11"), (Names{"sub1.jpg"}));
  EXPECT_EQ(PhotosIn("File/Type/jpg").size(), all.size() + 1); // "UPPER.JPG" too
  EXPECT_EQ(PhotosIn("File/Date/2021/June/15").size(), all.size() + 1);
  for (MyKivoraItem *photo : m_kivora->m_photos.Items()) {
    const wxString size = SizePath(FileSize(photo->GetFilePath()));
    EXPECT_TRUE(Holds(photo, Category(size))) << photo->m_name << " " << size;
  }
  EXPECT_EQ(PhotosIn("Camera/Canon/Canon EOS 5D"), (Names{"UPPER.JPG", "canon.jpg", "sub1.jpg", zurich}));
  EXPECT_EQ(PhotosIn("Camera/NIKON CORPORATION/NIKON D70"), (Names{"nikon.jpg"}));
  EXPECT_EQ(PhotosIn("Exposure/1:125 sec."), (Names{"UPPER.JPG", "canon.jpg"}));
  EXPECT_EQ(PhotosIn("ISO/400"), (Names{zurich}));
  // The months of a new year stand in calendar order.
  const MyCategory *year = Category("Date/2010");
  ASSERT_NE(year, nullptr);
  std::vector<std::string> months;
  for (const MyCategory *c : m_kivora->m_categories)
    if (c->m_parent == year)
      months.push_back(std::string(c->m_name.utf8_str()));
  EXPECT_EQ(months, (std::vector<std::string>{"January", "February", "March", "April", "May", "June", "July",
                                              "August", "September", "October", "November", "December"}));

  // Real file operations, each of which reaches its photo within a few
  // idle steps.
  constexpr int kFewSteps = 12;
  // Create.
  Picture("fresh.jpg", Tags{"NIKON CORPORATION", "NIKON D70", "2004:12:25 09:00:00", 1, 60, 200});
  int steps = RunUntil([&] {
    MyKivoraItem *fresh = Record(m_photos, "fresh.jpg");
    return fresh && Holds(fresh, Category("Camera/NIKON CORPORATION/NIKON D70"));
  });
  EXPECT_GE(steps, 0) << "create";
  EXPECT_LE(steps, kFewSteps) << "create";
  Drain();
  EXPECT_TRUE(InSlot(SPECIAL_NEW, Record(m_photos, "fresh.jpg")));

  // Overwrite with a wider picture: the thumbnail is made again.
  Picture("canon.jpg", Tags{"Canon", "Canon EOS 5D", "2010:03:05 10:11:12", 1, 125, 100}, true, 640, 160);
  SetLocalDate(m_photos + "/canon.jpg", 2022, 1, 2);
  const uint64_t newSize = FileSize(m_photos + "/canon.jpg");
  steps = RunUntil([&] { return canon->m_fileSize == newSize && Holds(canon, Category(SizePath(newSize))); });
  EXPECT_GE(steps, 0) << "overwrite";
  EXPECT_LE(steps, kFewSteps) << "overwrite";
  Drain();
  const wxImage thumb(m_photos + "/_kivora_/canon.jpg");
  ASSERT_TRUE(thumb.IsOk());
  EXPECT_EQ(thumb.GetWidth(), 4 * thumb.GetHeight());
  EXPECT_EQ(PhotosIn("File/Date/2022/January/02"), (Names{"canon.jpg"}));

  // Rename: the record follows with its categories and thumbnail.
  ASSERT_EQ(rename((m_photos + "/nikon.jpg").fn_str(), (m_photos + "/nikon2.jpg").fn_str()), 0);
  steps = RunUntil([&] { return Record(m_photos, "nikon2.jpg") != nullptr; });
  EXPECT_GE(steps, 0) << "rename";
  EXPECT_LE(steps, kFewSteps) << "rename";
  Drain();
  EXPECT_EQ(Record(m_photos, "nikon.jpg"), nullptr);
  MyKivoraItem *nikon2 = Record(m_photos, "nikon2.jpg");
  EXPECT_TRUE(Holds(nikon2, Category("Camera/NIKON CORPORATION/NIKON D70")));
  EXPECT_TRUE(InSlot(SPECIAL_MODIFIED, nikon2));
  EXPECT_TRUE(wxFileName::FileExists(m_photos + "/_kivora_/nikon2.jpg"));

  // Delete: the record stays, under "Lost".
  MyKivoraItem *plain = Record(m_photos, "plain.jpg");
  ASSERT_TRUE(wxRemoveFile(m_photos + "/plain.jpg"));
  steps = RunUntil([&] { return InSlot(SPECIAL_LOST, plain); });
  EXPECT_GE(steps, 0) << "delete";
  EXPECT_LE(steps, kFewSteps) << "delete";
  Drain();
  EXPECT_EQ(Record(m_photos, "plain.jpg"), plain);

  // Move into the other watched folder: lost here, new there.
  MyKivoraItem *moved = Record(m_photos, "UPPER.JPG");
  ASSERT_EQ(rename((m_photos + "/UPPER.JPG").fn_str(), (m_sub + "/UPPER.JPG").fn_str()), 0);
  steps = RunUntil([&] {
    MyKivoraItem *there = Record(m_sub, "UPPER.JPG");
    return InSlot(SPECIAL_LOST, moved) && there && Holds(there, Category("Camera/Canon/Canon EOS 5D"));
  });
  EXPECT_GE(steps, 0) << "move";
  EXPECT_LE(steps, kFewSteps) << "move";
  Drain();
  MyKivoraItem *there = Record(m_sub, "UPPER.JPG");
  ASSERT_NE(there, nullptr);
  EXPECT_TRUE(Holds(there, sub));
  EXPECT_TRUE(InSlot(SPECIAL_NEW, there));
  EXPECT_TRUE(wxFileName::FileExists(m_sub + "/_kivora_/UPPER.JPG"));
  ASSERT_TRUE(CatalogueIsConsistent(*m_kivora));

  // Save, destroy, and build a new catalogue from the saved files.
  const wxString categoryFile = Program().File("kivora.ini");
  ASSERT_EQ(m_kivora->SaveDatabases("_kivora_.ini"), 0);
  ASSERT_EQ(m_kivora->SaveCategories(categoryFile), 0);
  EXPECT_FALSE(m_kivora->m_dataModified);
  EXPECT_FALSE(m_kivora->m_filterModified);
  const Snapshot before = Take();
  const std::set<std::string> treeBefore = TreePaths();

  MakeCatalogue();
  ASSERT_EQ(m_kivora->LoadCategories(categoryFile), 0);
  KeepOnlyOwnFolders();
  m_kivora->ApplyFilter();
  RunIdle();
  ASSERT_TRUE(CatalogueIsConsistent(*m_kivora));

  EXPECT_EQ(Take(), before);
  EXPECT_EQ(TreePaths(), treeBefore);
  // Known photos are not new; the missing ones are lost again.
  EXPECT_TRUE(PhotosIn("New").empty());
  EXPECT_EQ(PhotosIn("Lost"), (Names{"plain.jpg", "UPPER.JPG"}));
  EXPECT_EQ(Record(m_photos, "canon.jpg")->m_comment, "Sunset over the harbour");
  EXPECT_EQ(PhotosIn("Comments"), (Names{"canon.jpg"}));
}

// Sets the C library's character class (LC_CTYPE) for the life of the
// object, then restores it.
class ScopedCtype {
 public:
  explicit ScopedCtype(const char *name) : m_old(setlocale(LC_CTYPE, nullptr))
  {
    m_set = setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ScopedCtype() { setlocale(LC_CTYPE, m_old.c_str()); }
  ScopedCtype(const ScopedCtype &) = delete;
  ScopedCtype &operator=(const ScopedCtype &) = delete;
  bool IsSet() const { return m_set; }

 private:
  std::string m_old;
  bool m_set = false;
};

// The program runs with the character class of its interface locale; in a
// UTF-8 one the toolkit's watcher converts every file name.
TEST_F(EndToEndTest, NonAsciiNamesAreFollowedInAUtf8Locale)
{
  ScopedCtype utf8("C.UTF-8");
  if (!utf8.IsSet())
    GTEST_SKIP() << "no C.UTF-8 locale";
  FollowNonAsciiNames();
}

// In the C locale the toolkit's inotify watcher converts the names of its
// notifications with the C library's conversion, which gives an empty text
// for a name that is not ASCII: such a notification names the watched
// folder itself.  The folder must still be followed (not taken for gone),
// and its photos of such names found by the listing that follows.
TEST_F(EndToEndTest, NonAsciiNamesAreFollowedInTheCLocale) { FollowNonAsciiNames(); }

} // namespace
