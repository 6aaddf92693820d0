// The idle work step: the order in which it picks its work, the folder load,
// the thumbnail step, the compaction of the change queue, every form of
// change string with its result, the CD database link, the current photo
// following insertions, and the throttle of the data counter during
// automatic filing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "catalogue/changes.h"
#include "catalogue/kivora.h"
#include "catalogue/watch.h"
#include "catalogue_fixture.h"
#include "settings/settings.h"
#include "support_jpeg.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::JpegFixture;
using kivora::test::ReadBytes;
using kivora::test::TempDir;
using kivora::test::WriteJpeg;
using kivora::test::WriteBytes;

void MakeDir(const wxString &path) { ASSERT_TRUE(wxFileName::Mkdir(path, 0755, wxPATH_MKDIR_FULL)) << path; }

// A catalogue with the locations root and one folder location over a real
// folder "photos" of a temporary folder, with an active console event loop
// for the watcher that the step creates.  Automatic filing by date is off, so
// the first step is no settings step unless a test switches something on.
class IdleTest : public kivora::test::CatalogueTest {
 protected:
  IdleTest()
  {
    settings::Write(Config(), settings::kAutoDate, false);
    m_folder = m_dir.File("photos");
    MakeDir(m_folder);
    Add("dirs||Locations");
    m_location = AddLocation(m_folder);
  }
  ~IdleTest() override
  {
    // The watcher goes before the event loop it is registered with.
    delete kivora.m_watch;
    kivora.m_watch = nullptr;
  }

  // The folder location of `folder`.  Adding it made every existing parent
  // folder (those of the build tree above the test's folder) a queued
  // location too; the tests load only what they queue themselves.
  MyCategory *AddLocation(const wxString &folder, MyCategory *link = nullptr)
  {
    const int index = kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, link);
    EXPECT_GE(index, 0);
    kivora.m_folderQueue.clear();
    return index >= 0 ? kivora.m_sortedCategories[static_cast<size_t>(index)] : nullptr;
  }

  // A picture file of the location's folder.
  void WritePicture(const wxString &name) { ASSERT_TRUE(WriteJpeg(m_folder + "/" + name, JpegFixture{})); }

  // A photo of the location (file written too) in the catalogue.
  MyKivoraItem *Photo(const wxString &name)
  {
    WritePicture(name);
    return AddPhoto(m_folder, name, {m_location});
  }

  // Rebuilds the shown list and then empties every queue and the layout
  // flag, so that the next step does only what a test queues.
  void ShowAndSettle()
  {
    kivora.ApplyFilter();
    kivora.m_thumbQueue.Empty();
    kivora.m_visibleThumbQueue.Empty();
    kivora.m_autoQueue.Empty();
    kivora.m_needsRelayout = false;
  }

  // Runs the event loop (the watcher's notifications) until the change queue
  // holds `change`, for at most five seconds.
  bool PumpUntilQueued(const wxString &change)
  {
    return kivora::test::DispatchUntil([&] { return kivora.m_changes.Index(change) != wxNOT_FOUND; });
  }

  // Makes every photo fail the filter: the show list holds a category no
  // photo carries.
  void HideEverything() { Add("||Shown")->m_flags |= CAT_FILTER; }

  MyKivoraItem *Record(const wxString &folder, const wxString &name)
  {
    const int index = kivora.FindItem(folder, name);
    return index >= 0 ? kivora.m_photos[static_cast<size_t>(index)] : nullptr;
  }
  int Shown(MyKivoraItem *photo) const { return kivora.m_shownPhotos.IndexOfPointer(photo); }
  bool InSlot(int slot, const MyKivoraItem *photo) const
  {
    return kivora.IsSpecialInTree(slot) && Holds(photo, kivora.m_specialCategories[slot]);
  }
  bool Queued(MyKivoraItem *photo) const { return kivora.m_autoQueue.IndexOfPointer(photo) >= 0; }

  // `pattern` with "$" replaced by the location's folder.
  wxString Expand(const char *pattern) const
  {
    wxString text = wxString::FromUTF8(pattern);
    text.Replace("$", m_folder);
    text.Replace("#", m_dir.File("elsewhere"));
    return text;
  }

  wxConsoleEventLoop m_loop;
  wxEventLoopActivator m_active{&m_loop};
  TempDir m_dir;
  wxString m_folder;
  MyCategory *m_location = nullptr;
};

// ---------------------------------------------------------------------------
// Priority order.

enum Work : unsigned {
  kSettingOn = 1u << 0,   // "Auto/File/Type" switched on
  kSettingOff = 1u << 1,  // "Date" was on and is switched off
  kFolder = 1u << 2,      // a folder location queued
  kLayout = 1u << 3,      // m_needsRelayout set
  kVisible = 1u << 4,     // a shown photo in the queue of cells on screen
  kThumb = 1u << 5,       // a shown photo in the thumbnail queue
  kNullThumb = 1u << 6,   // only a null entry in the thumbnail queue
  kChange = 1u << 7,      // "<" for a known shown photo
  kUnknownGone = 1u << 8, // a deletion of a file the catalogue does not know
  kAuto = 1u << 9,        // a photo waiting for automatic filing
};

struct PriorityCase {
  const char *label;
  unsigned queued;
  unsigned done;  // the work that the one call consumed
  int result;     // kVisibleCell / kThumbCell: the shown index of that photo
};
constexpr int kVisibleCell = 1000, kThumbCell = 1001;

class IdlePriorityTest : public IdleTest, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(IdlePriorityTest, OneCallDoesTheFirstWorkThatIsQueued)
{
  const PriorityCase &c = GetParam();
  const unsigned all = c.queued;
  MyKivoraItem *changed = Photo("c.jpg");
  MyKivoraItem *visible = Photo("v.jpg");
  MyKivoraItem *thumb = Photo("t.jpg");
  MyKivoraItem *waiting = Photo("w.jpg");
  const wxString more = m_dir.File("more");
  MakeDir(more);
  MyCategory *moreLocation = AddLocation(more);
  if (all & kSettingOff) {
    settings::Write(Config(), settings::kAutoDate, true);
    kivora.ApplyAutoSettings();
    settings::Write(Config(), settings::kAutoDate, false);
  }
  ShowAndSettle();

  if (all & kSettingOn)
    settings::Write(Config(), settings::kAutoFileType, true);
  if (all & kFolder)
    kivora.m_folderQueue.push_back(moreLocation);
  if (all & kLayout)
    kivora.m_needsRelayout = true;
  if (all & kVisible)
    kivora.m_visibleThumbQueue.Add(visible);
  if (all & kThumb)
    kivora.m_thumbQueue.Add(thumb);
  if (all & kNullThumb)
    kivora.m_thumbQueue.Add(nullptr); // an empty queue compares nothing
  if (all & kUnknownGone)
    kivora.m_changes.Add(Expand("$/unknown.jpg>"));
  if (all & kChange)
    kivora.m_changes.Add(Expand("<$/c.jpg"));
  if (all & kAuto)
    kivora.m_autoQueue.Add(waiting);
  const size_t changes = kivora.m_changes.GetCount();

  int expected = c.result;
  if (expected == kVisibleCell)
    expected = Shown(visible);
  if (expected == kThumbCell)
    expected = Shown(thumb);
  EXPECT_EQ(kivora.DoIdleWork(), expected);

  unsigned done = 0;
  if ((all & kSettingOn) && kivora.m_specialCategories[SPECIAL_FILE_TYPE])
    done |= kSettingOn;
  if ((all & kSettingOff) && !kivora.m_specialCategories[SPECIAL_DATE])
    done |= kSettingOff;
  if ((all & kFolder) && kivora.m_folderQueue.empty())
    done |= kFolder;
  // A folder load sets the flag again (through the filter).
  if ((all & kLayout) && !kivora.m_needsRelayout)
    done |= kLayout;
  if ((all & kVisible) && visible->m_thumbnail)
    done |= kVisible;
  if ((all & kThumb) && thumb->m_thumbnail)
    done |= kThumb;
  if ((all & kNullThumb) && kivora.m_thumbQueue.IsEmpty())
    done |= kNullThumb;
  // The two change strings are taken in queue order.
  const size_t taken = changes - kivora.m_changes.GetCount() + static_cast<size_t>(kivora.m_changeIndex);
  if ((all & kUnknownGone) && taken >= 1)
    done |= kUnknownGone;
  if ((all & kChange) && taken >= ((all & kUnknownGone) ? 2u : 1u))
    done |= kChange;
  if ((all & kAuto) && !Queued(waiting))
    done |= kAuto;
  EXPECT_EQ(done, c.done);
  (void)changed;
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

constexpr unsigned kEverything = kFolder | kLayout | kVisible | kThumb | kChange | kAuto;

INSTANTIATE_TEST_SUITE_P(
    Table, IdlePriorityTest,
    ::testing::Values(
        PriorityCase{"nothing", 0, 0, IDLE_NOTHING_LEFT},
        PriorityCase{"setting switched on first", kSettingOn | kEverything, kSettingOn, IDLE_WORK_DONE},
        PriorityCase{"switching off goes on", kSettingOff | kFolder, kSettingOff | kFolder, IDLE_RELAYOUT},
        PriorityCase{"folder before layout", kEverything, kFolder, IDLE_RELAYOUT},
        PriorityCase{"layout before thumbnails", kEverything & ~kFolder, kLayout, IDLE_RELAYOUT},
        PriorityCase{"cells on screen first", kVisible | kThumb | kChange | kAuto, kVisible, kVisibleCell},
        PriorityCase{"thumbnail before change", kThumb | kChange | kAuto, kThumb, kThumbCell},
        PriorityCase{"null thumbnail skipped", kNullThumb | kChange | kAuto, kNullThumb | kChange, IDLE_RELAYOUT},
        PriorityCase{"change before filing", kChange | kAuto, kChange, IDLE_RELAYOUT},
        PriorityCase{"unknown deletion falls through", kUnknownGone | kChange | kAuto, kUnknownGone | kAuto,
                     IDLE_WORK_DONE},
        PriorityCase{"filing last", kAuto, kAuto, IDLE_WORK_DONE}),
    [](const ::testing::TestParamInfo<PriorityCase> &info) {
      std::string name;
      for (const char *p = info.param.label; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// ---------------------------------------------------------------------------
// Step 1: one queued folder.

TEST_F(IdleTest, FolderLoadListsWatchesReadsTheDatabaseAndFilters)
{
  WritePicture("a.jpg");
  WritePicture("B.JPEG");
  WriteBytes(m_folder + "/notes.txt", "x");
  MakeDir(m_folder + "/_kivora_");
  WriteBytes(m_folder + "/_kivora_/_kivora_.ini",
            "<file>\r\n<name>\r\na.jpg\r\n</name>\r\n<categories>\r\n||Places/Paris\r\n</categories>\r\n"
            "<comment>\r\nhello\r\n</comment>\r\n</file>\r\n");
  kivora.m_folderQueue.push_back(m_location);
  const int dataVersion = kivora.m_dataVersion;
  const int filterVersion = kivora.m_filterVersion;

  EXPECT_EQ(kivora.DoIdleWork(), IDLE_RELAYOUT);
  ASSERT_NE(kivora.m_watch, nullptr);
  EXPECT_EQ(kivora.m_watch->GetWatchedPathsCount(), 1);
  EXPECT_TRUE(kivora.m_folderQueue.empty());
  EXPECT_FALSE(m_location->m_flags & CAT_READONLY);
  // The listing, pictures in any case of their extension, no other file.
  std::vector<std::string> listed;
  for (const wxString &change : kivora.m_changes)
    listed.push_back(std::string(change.utf8_str()));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{std::string(Expand(">$/B.JPEG").utf8_str()),
                                               std::string(Expand(">$/a.jpg").utf8_str())}));
  MyKivoraItem *a = Record(m_folder, "a.jpg");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_comment, "hello");
  EXPECT_TRUE(Holds(a, Find("||Places/Paris")));
  EXPECT_EQ(Record(m_folder, "B.JPEG"), nullptr); // comes with its change string
  EXPECT_GT(kivora.m_dataVersion, dataVersion);
  EXPECT_EQ(kivora.m_filterVersion, filterVersion + 1);
  EXPECT_EQ(Shown(a), 0);
  EXPECT_TRUE(kivora.m_needsRelayout); // the filter asks for the layout
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// Two files whose names differ only in case are two photos: each keeps its
// own record, a record of a name without a file finds the one file that
// differs from it in case alone, and the watcher's changes reach the exact
// file only.
TEST_F(IdleTest, CaseTwinsAreTwoPhotos)
{
  WritePicture("a.jpg");
  WritePicture("A.jpg");
  WritePicture("b.jpg");
  MakeDir(m_folder + "/_kivora_");
  WriteBytes(m_folder + "/_kivora_/_kivora_.ini",
            "<file>\r\n<name>\r\na.jpg\r\n</name>\r\n<categories>\r\n||X\r\n</categories>\r\n</file>\r\n"
            "<file>\r\n<name>\r\nA.jpg\r\n</name>\r\n<categories>\r\n||Y\r\n</categories>\r\n</file>\r\n"
            "<file>\r\n<name>\r\nB.JPG\r\n</name>\r\n<categories>\r\n||Z\r\n</categories>\r\n</file>\r\n");
  kivora.m_folderQueue.push_back(m_location);
  while (kivora.DoIdleWork() != IDLE_NOTHING_LEFT) {
  }
  ASSERT_EQ(kivora.m_photos.GetCount(), 3u);
  MyKivoraItem *lower = Record(m_folder, "a.jpg");
  MyKivoraItem *upper = Record(m_folder, "A.jpg");
  MyKivoraItem *b = Record(m_folder, "b.jpg");
  ASSERT_TRUE(lower && upper && b);
  EXPECT_TRUE(Holds(lower, Find("||X")) && !Holds(lower, Find("||Y")));
  EXPECT_TRUE(Holds(upper, Find("||Y")) && !Holds(upper, Find("||X")));
  EXPECT_TRUE(Holds(b, Find("||Z")));
  for (MyKivoraItem *photo : {lower, upper, b})
    EXPECT_FALSE(InSlot(SPECIAL_LOST, photo)) << photo->m_name;

  // One twin goes; the other stays as it was, and comes with its own
  // changes.
  ASSERT_EQ(unlink((m_folder + "/A.jpg").fn_str()), 0);
  EXPECT_EQ(HandleChange(kivora, m_folder + "/A.jpg>"), IDLE_RELAYOUT);
  EXPECT_TRUE(InSlot(SPECIAL_LOST, upper));
  EXPECT_FALSE(InSlot(SPECIAL_LOST, lower));
  EXPECT_EQ(HandleChange(kivora, m_folder + "/a.jpg>" + m_folder + "/c.jpg"), IDLE_RELAYOUT);
  EXPECT_EQ(lower->m_name, "c.jpg");
  EXPECT_EQ(upper->m_name, "A.jpg");
  EXPECT_TRUE(Holds(upper, Find("||Y")));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// Files that change while a folder is listed: the folder is watched first,
// so a file made or deleted at that moment (the watcher's test hook, between
// the start of the watch and the listing) is seen, and a file that both the
// listing and the watcher report is taken once.  A name that left its folder
// is reported again when it comes back.
TEST_F(IdleTest, ChangesWhileAFolderIsListedAreSeenOnce)
{
  WritePicture("a.jpg");
  WritePicture("b.jpg");
  kivora.m_watch = new MyWatch(&kivora.m_changes, "jpg;jpeg");
  kivora.m_watch->SetListingHook([&](const wxString &) {
    WritePicture("c.jpg");
    ASSERT_EQ(unlink((m_folder + "/b.jpg").fn_str()), 0);
  });
  kivora.m_folderQueue.push_back(m_location);
  ASSERT_EQ(kivora.DoIdleWork(), IDLE_RELAYOUT);
  kivora.m_watch->SetListingHook(nullptr);
  // A string of no location ends the queue, so the watcher's check against
  // the queue's last string cannot be what drops an echo of the listing.
  kivora.m_changes.Add(Expand("<#/x.jpg"));
  // The deletion comes after the creation: once it is queued, the watcher
  // has handed on everything the hook did.
  ASSERT_TRUE(PumpUntilQueued(m_folder + "/b.jpg>"));
  EXPECT_EQ(std::count(kivora.m_changes.begin(), kivora.m_changes.end(), ">" + m_folder + "/c.jpg"), 1);
  while (kivora.DoIdleWork() != IDLE_NOTHING_LEFT) {
  }
  MyKivoraItem *a = Record(m_folder, "a.jpg");
  MyKivoraItem *c = Record(m_folder, "c.jpg");
  ASSERT_TRUE(a && c);
  EXPECT_FALSE(InSlot(SPECIAL_LOST, a));
  EXPECT_FALSE(InSlot(SPECIAL_LOST, c));
  EXPECT_EQ(Record(m_folder, "b.jpg"), nullptr) << "gone before the listing reached it";
  EXPECT_EQ(kivora.m_photos.GetCount(), 2u);

  // c.jpg deleted and made again: both are seen.
  ASSERT_EQ(unlink((m_folder + "/c.jpg").fn_str()), 0);
  ASSERT_TRUE(PumpUntilQueued(m_folder + "/c.jpg>"));
  WritePicture("c.jpg");
  ASSERT_TRUE(PumpUntilQueued(">" + m_folder + "/c.jpg"));
  while (kivora.DoIdleWork() != IDLE_NOTHING_LEFT) {
  }
  EXPECT_FALSE(InSlot(SPECIAL_LOST, c));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// The picture extensions changed in the settings while the program runs (the
// Options dialog writes them) reach the watcher at the next step: the
// pictures of an extension added are catalogued at once, those copied in
// later too, and a file of an extension taken out is no longer taken in,
// while the photos of it already catalogued stay.
TEST_F(IdleTest, PictureExtensionsChangedInTheSettingsTakeEffectAtOnce)
{
  const auto settle = [&] {
    for (int steps = 0; kivora.DoIdleWork() != IDLE_NOTHING_LEFT; ++steps)
      ASSERT_LT(steps, 1000) << "the idle work does not end";
  };
  const auto names = [&] {
    std::vector<std::string> out;
    for (MyKivoraItem *photo : kivora.m_photos.Items())
      out.push_back(std::string(photo->m_name.utf8_str()) +
                    (InSlot(SPECIAL_LOST, photo) ? "*" : ""));
    return out;
  };
  settings::Write(Config(), settings::kDefaultImageExt, wxString("jpg"));
  WritePicture("a.jpg");
  WritePicture("b.png");
  kivora.m_folderQueue.push_back(m_location);
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg"}));

  settings::Write(Config(), settings::kDefaultImageExt, wxString("jpg;png"));
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "b.png"}));
  WritePicture("c.png");
  ASSERT_TRUE(PumpUntilQueued(">" + m_folder + "/c.png"));
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "b.png", "c.png"}));

  settings::Write(Config(), settings::kDefaultImageExt, wxString("jpg"));
  settle();
  WritePicture("d.png");
  ASSERT_EQ(unlink((m_folder + "/c.png").fn_str()), 0);
  WritePicture("e.jpg");
  ASSERT_TRUE(PumpUntilQueued(">" + m_folder + "/e.jpg"));
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "b.png", "c.png", "e.jpg"}));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(IdleTest, MissingFolderBecomesReadOnlyWithTheCdIcon)
{
  const wxString gone = m_dir.File("gone");
  MakeDir(gone);
  MyCategory *location = AddLocation(gone);
  ASSERT_TRUE(wxFileName::Rmdir(gone));
  kivora.m_folderQueue.push_back(location);

  EXPECT_EQ(kivora.DoIdleWork(), IDLE_RELAYOUT);
  EXPECT_TRUE(location->m_flags & CAT_READONLY);
  EXPECT_EQ(location->m_icon, kivora.m_rootIcon + 1);
  EXPECT_EQ(kivora.m_watch->GetWatchedPathsCount(), 0);
}

TEST_F(IdleTest, CdDatabaseFolderIsListedNotWatchedAndKeepsItsFlags)
{
  MakeDir(Program().File("CDs/DISK#1"));
  ASSERT_TRUE(WriteJpeg(Program().File("CDs/DISK#1/x.jpg"), JpegFixture{}));
  MyCategory *cd = Add("cds||Locations/CDs/DISK#1");
  kivora.m_folderQueue.assign(1, cd);
  const uint32_t flags = cd->m_flags;
  const int icon = cd->m_icon;

  EXPECT_EQ(kivora.DoIdleWork(), IDLE_RELAYOUT);
  EXPECT_EQ(cd->m_flags & ~CAT_LOADED, flags);
  EXPECT_EQ(cd->m_icon, icon);
  EXPECT_EQ(kivora.m_watch->GetWatchedPathsCount(), 0);
  // Listed relative to the program folder, as its records are.
  ASSERT_EQ(kivora.m_changes.GetCount(), 1u);
  EXPECT_EQ(kivora.m_changes[0], ">CDs/DISK#1/x.jpg");
}

// ---------------------------------------------------------------------------
// Step 3: one thumbnail.

TEST_F(IdleTest, ThumbnailStepLoadsOnceAndReportsOnlyShownCells)
{
  MyKivoraItem *a = Photo("a.jpg");
  MyKivoraItem *b = Photo("b.jpg");
  ShowAndSettle();
  kivora.m_thumbQueue.Add(a);
  kivora.m_thumbQueue.Add(b);

  // The smallest name first; its cell is redrawn.
  EXPECT_EQ(kivora.DoIdleWork(), 0);
  ASSERT_NE(a->m_thumbnail, nullptr);
  EXPECT_TRUE(a->m_thumbnail->IsOk());
  EXPECT_TRUE(wxFileName::FileExists(m_folder + "/_kivora_/a.jpg"));
  // A photo whose image is loaded already: nothing to redraw.
  kivora.m_thumbQueue.Add(a);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_WORK_DONE);
  // A photo that is not shown is loaded but not reported.
  kivora.m_shownPhotos.Remove(b);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_WORK_DONE);
  EXPECT_NE(b->m_thumbnail, nullptr);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_NOTHING_LEFT);
}

// A picture of which no thumbnail can be made leaves the queue, and its
// cell is laid out again once (it no longer says "Loading..."); queued again
// (a paint of its cell), it is passed over without a new layout.
TEST_F(IdleTest, DamagedPictureFailsOnceAndLeavesTheQueue)
{
  WriteBytes(m_folder + "/bad.jpg", "\xFF\xD8 not a picture");
  MyKivoraItem *bad = AddPhoto(m_folder, "bad.jpg", {m_location});
  ShowAndSettle();
  kivora.m_thumbQueue.Add(bad);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_WORK_DONE);
  EXPECT_EQ(bad->m_thumbnail, nullptr);
  EXPECT_TRUE(bad->IsThumbnailRefused());
  EXPECT_TRUE(kivora.m_thumbQueue.IsEmpty());
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_RELAYOUT);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_NOTHING_LEFT);
  kivora.m_visibleThumbQueue.Add(bad);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_WORK_DONE);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_NOTHING_LEFT);
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(kivora));
}

// ---------------------------------------------------------------------------
// Step 4: the compaction arithmetic of the change queue.

struct CompactionCase {
  int strings;     // in the queue
  int index;       // read position before the take
  bool taken;      // a string was taken
  int takenString; // which one
  int stringsAfter;
  int indexAfter;
};

class CompactionTest : public kivora::test::CatalogueTest, public ::testing::WithParamInterface<CompactionCase> {};

TEST_P(CompactionTest, TakeRemovesTheConsumedPartOnlyWhenItOutweighsTheRest)
{
  const CompactionCase &c = GetParam();
  for (int i = 0; i < c.strings; ++i)
    kivora.m_changes.Add(wxString::Format("s%d", i));
  kivora.m_changeIndex = c.index;
  wxString change = "untouched";
  EXPECT_EQ(TakeNextChange(kivora, change), c.taken);
  EXPECT_EQ(change, c.taken ? wxString::Format("s%d", c.takenString) : wxString("untouched"));
  EXPECT_EQ(static_cast<int>(kivora.m_changes.GetCount()), c.stringsAfter);
  EXPECT_EQ(kivora.m_changeIndex, c.indexAfter);
  // What is left unconsumed is the same strings in the same order.
  for (int i = kivora.m_changeIndex; i < static_cast<int>(kivora.m_changes.GetCount()); ++i)
    EXPECT_EQ(kivora.m_changes[i], wxString::Format("s%d", c.strings - c.stringsAfter + i));
}

INSTANTIATE_TEST_SUITE_P(Table, CompactionTest,
                         ::testing::Values(
                             // Three strings taken one by one: emptied after the third.
                             CompactionCase{3, 0, true, 0, 3, 1}, CompactionCase{3, 1, true, 1, 3, 2},
                             CompactionCase{3, 2, true, 2, 0, 0},
                             // i = 200, r = 100: 201 > 228 is false.
                             CompactionCase{300, 200, true, 200, 300, 201},
                             // The edge: 214 > 215 is false, 215 > 214 is true.
                             CompactionCase{300, 213, true, 213, 300, 214},
                             CompactionCase{300, 214, true, 214, 85, 0},
                             // An odd length: 215 > 215 is false, 216 > 214 is true.
                             CompactionCase{301, 214, true, 214, 301, 215},
                             CompactionCase{301, 215, true, 215, 85, 0},
                             // i = 215, r = 85: 216 > 213.
                             CompactionCase{300, 215, true, 215, 84, 0},
                             // Nothing left, or a position past the end: nothing taken.
                             CompactionCase{0, 0, false, 0, 0, 0}, CompactionCase{3, 3, false, 0, 3, 3},
                             CompactionCase{3, 7, false, 0, 3, 7},
                             // A negative position reads from the start.
                             CompactionCase{3, -2, true, 0, 3, 1}));

TEST_F(IdleTest, DroppedStringsDrainTheQueueToEmptyAtPositionZero)
{
  for (int i = 0; i < 500; ++i)
    kivora.m_changes.Add(Expand(wxString::Format(">#/%03d.jpg", i).utf8_str()));
  size_t largest = 0;
  int calls = 0;
  while (kivora.DoIdleWork() != IDLE_NOTHING_LEFT && calls < 1000) {
    ++calls;
    largest = std::max(largest, kivora.m_changes.GetCount());
    // The consumed prefix never outweighs the rest by more than 128 strings.
    const int consumed = kivora.m_changeIndex;
    EXPECT_LE(consumed, static_cast<int>(kivora.m_changes.GetCount()) - consumed + 128 + 1);
  }
  EXPECT_EQ(calls, 500);
  EXPECT_TRUE(kivora.m_changes.IsEmpty());
  EXPECT_EQ(kivora.m_changeIndex, 0);
}

// ---------------------------------------------------------------------------
// Step 4: every form of change string.

TEST(ChangeParseTest, FormsAreToldApartByFirstThenLastCharacter)
{
  struct Case {
    const char *change;
    ParsedChange::Kind kind;
    const char *folder, *name, *newName;
  } cases[] = {
      {">/p/a.jpg", ParsedChange::Appeared, "/p", "a.jpg", ""},
      {"</p/a.jpg", ParsedChange::Modified, "/p", "a.jpg", ""},
      {"/p/a.jpg>", ParsedChange::Gone, "/p", "a.jpg", ""},
      {"/p/a.jpg>/p/b.jpg", ParsedChange::Renamed, "/p", "a.jpg", "b.jpg"},
      // The new path's folder is not kept; only its name.
      {"/p/a.jpg>/q/r/b.jpg", ParsedChange::Renamed, "/p", "a.jpg", "b.jpg"},
      {"CDs/D#1/a.jpg>", ParsedChange::Gone, "CDs/D#1", "a.jpg", ""},
      {">a.jpg", ParsedChange::Appeared, "", "a.jpg", ""},
      {">", ParsedChange::Appeared, "", "", ""},
      {">/p/", ParsedChange::Appeared, "/p", "", ""},
      // First character before last: "<...>" is a modification of "...>".
      {"</p/a.jpg>", ParsedChange::Modified, "/p", "a.jpg>", ""},
      // Folders and names at the edges of each part.
      {"/a.jpg>", ParsedChange::Gone, "", "a.jpg", ""},
      {"a.jpg>", ParsedChange::Gone, "", "a.jpg", ""},
      {">>", ParsedChange::Appeared, "", ">", ""},
      {"a>b", ParsedChange::Renamed, "", "a", "b"},
      {"/p/a.jpg>b.jpg", ParsedChange::Renamed, "/p", "a.jpg", "b.jpg"},
      {"p/>q/", ParsedChange::Renamed, "p", "", ""},
      {"/>/", ParsedChange::Renamed, "", "", ""},
      {"", ParsedChange::Malformed, "", "", ""},
      {"/p/a.jpg", ParsedChange::Malformed, "", "", ""},
#ifndef __WINDOWS__
      // A backslash is part of a Linux file name.
      {">/p/a\\b.jpg", ParsedChange::Appeared, "/p", "a\\b.jpg", ""},
#endif
  };
  for (const Case &c : cases) {
    const ParsedChange parsed = ParseChange(wxString::FromUTF8(c.change));
    EXPECT_EQ(parsed.kind, c.kind) << c.change;
    EXPECT_EQ(parsed.folder, wxString::FromUTF8(c.folder)) << c.change;
    EXPECT_EQ(parsed.name, wxString::FromUTF8(c.name)) << c.change;
    EXPECT_EQ(parsed.newName, wxString::FromUTF8(c.newName)) << c.change;
  }
}

enum ChangeSetup : unsigned {
  kKnownA = 1u << 0,  // a.jpg is a photo of the location
  kLostA = 1u << 1,   // ... filed under "Lost"
  kHidden = 1u << 2,  // the filter shows nothing
  kWaiting = 1u << 3, // another photo waits for automatic filing
};

constexpr int kCellOfPhoto = 1000; // the result is the shown index of `photo`

struct ChangeCase {
  const char *label;
  const char *change; // "$" the location's folder, "#" a folder that is no location
  unsigned setup;
  int result;
  const char *photo;  // the name that has a record in the folder afterwards, or null
  const char *absent; // a name without a record afterwards, or null
  bool lost, isNew, waiting;
};

class ChangeFormTest : public IdleTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeFormTest, StringGivesItsResult)
{
  const ChangeCase &c = GetParam();
  WritePicture("a.jpg");
  WritePicture("0.jpg");
  MyKivoraItem *zero = AddPhoto(m_folder, "0.jpg", {m_location}); // shown at 0, before a.jpg
  if (c.setup & kKnownA) {
    MyKivoraItem *a = AddPhoto(m_folder, "a.jpg", {m_location});
    if (c.setup & kLostA)
      kivora.AssignCategory(kivora.GetSpecialCategory(SPECIAL_LOST), a, false);
  }
  if (c.setup & kHidden)
    HideEverything();
  ShowAndSettle();
  if (c.setup & kWaiting)
    kivora.m_autoQueue.Add(zero);
  kivora.m_changes.Add(Expand(c.change));
  const size_t photos = kivora.m_photos.GetCount();

  const int result = kivora.DoIdleWork();

  MyKivoraItem *photo = c.photo ? Record(m_folder, wxString::FromUTF8(c.photo)) : nullptr;
  if (c.photo)
    ASSERT_NE(photo, nullptr) << c.photo;
  else
    EXPECT_EQ(kivora.m_photos.GetCount(), photos); // nothing made
  EXPECT_EQ(result, c.result == kCellOfPhoto ? Shown(photo) : c.result);
  if (c.result == kCellOfPhoto) {
    EXPECT_GE(result, 0);
  }
  if (c.absent) {
    EXPECT_EQ(Record(m_folder, wxString::FromUTF8(c.absent)), nullptr);
  }
  if (photo) {
    EXPECT_EQ(InSlot(SPECIAL_LOST, photo), c.lost);
    EXPECT_EQ(InSlot(SPECIAL_NEW, photo), c.isNew);
    EXPECT_EQ(Queued(photo), c.waiting);
    EXPECT_TRUE(Holds(photo, m_location));
  }
  // Every row with a waiting photo falls through to the automatic filing.
  if (c.setup & kWaiting) {
    EXPECT_FALSE(Queued(zero));
  }
  EXPECT_TRUE(kivora.m_changes.IsEmpty());
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangeFormTest,
    ::testing::Values(
        // ">" or "<" and a path: a file appeared or changed.
        ChangeCase{"new photo shown", ">$/a.jpg", 0, kCellOfPhoto, "a.jpg", nullptr, false, true, true},
        ChangeCase{"new photo hidden", ">$/a.jpg", kHidden, IDLE_WORK_DONE, "a.jpg", nullptr, false, true, true},
        ChangeCase{"modified unknown is new", "<$/a.jpg", 0, kCellOfPhoto, "a.jpg", nullptr, false, true, true},
        ChangeCase{"folder is no location", ">#/a.jpg", 0, IDLE_WORK_DONE, nullptr, nullptr, false, false, false},
        ChangeCase{"known shown", "<$/a.jpg", kKnownA, IDLE_RELAYOUT, "a.jpg", nullptr, false, false, true},
        ChangeCase{"listing of a known shown", ">$/a.jpg", kKnownA, IDLE_RELAYOUT, "a.jpg", nullptr, false, false,
                   true},
        ChangeCase{"known lost shown comes back", "<$/a.jpg", kKnownA | kLostA, kCellOfPhoto, "a.jpg", nullptr,
                   false, false, true},
        ChangeCase{"known hidden", "<$/a.jpg", kKnownA | kHidden, IDLE_WORK_DONE, "a.jpg", nullptr, false, false,
                   true},
        ChangeCase{"known lost hidden", "<$/a.jpg", kKnownA | kLostA | kHidden, IDLE_WORK_DONE, "a.jpg", nullptr,
                   false, false, true},
        // On Linux a name that differs in case is another file: a twin.
        ChangeCase{"case of the name differs", "<$/A.JPG", kKnownA, kCellOfPhoto, "A.JPG", nullptr, false, true,
                   true},
        // A path and ">": a file is gone.
        ChangeCase{"gone known", "$/a.jpg>", kKnownA, IDLE_RELAYOUT, "a.jpg", nullptr, true, false, false},
        ChangeCase{"gone twin in case only", "$/A.JPG>", kKnownA, IDLE_NOTHING_LEFT, "a.jpg", nullptr, false, false,
                   false},
        ChangeCase{"gone unknown, nothing queued", "$/x.jpg>", 0, IDLE_NOTHING_LEFT, nullptr, nullptr, false, false,
                   false},
        ChangeCase{"gone unknown files one photo", "$/x.jpg>", kWaiting, IDLE_WORK_DONE, nullptr, nullptr, false,
                   false, false},
        // Old path, ">", new path: a new name in the folder.
        ChangeCase{"renamed", "$/a.jpg>$/b.jpg", kKnownA, IDLE_RELAYOUT, "b.jpg", "a.jpg", false, false, false},
        ChangeCase{"renamed unknown files one photo", "$/x.jpg>$/b.jpg", kWaiting, IDLE_WORK_DONE, nullptr, "b.jpg",
                   false, false, false},
        ChangeCase{"renamed to a name no key can hold", "$/a.jpg>$/b|c.jpg", kKnownA, IDLE_RELAYOUT, "a.jpg",
                   "b|c.jpg", true, false, false},
        // Texts the watcher never writes.
        ChangeCase{"no arrow at all", "$/a.jpg", kKnownA, IDLE_NOTHING_LEFT, "a.jpg", nullptr, false, false, false},
        ChangeCase{"empty name", ">$/", 0, IDLE_WORK_DONE, nullptr, nullptr, false, false, false},
        ChangeCase{"dot dot", ">$/..", 0, IDLE_WORK_DONE, nullptr, nullptr, false, false, false},
        ChangeCase{"bar in the name", ">$/a|b.jpg", 0, IDLE_WORK_DONE, nullptr, nullptr, false, false, false},
        ChangeCase{"bar in the folder", ">#||Locations$/a.jpg", 0, IDLE_WORK_DONE, nullptr, nullptr, false, false,
                   false},
        ChangeCase{"no folder", ">a.jpg", 0, IDLE_WORK_DONE, nullptr, nullptr, false, false, false}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) {
      std::string name;
      for (const char *p = info.param.label; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(IdleTest, NewPhotoGetsItsDescriptIonCommentAndAThumbnailFile)
{
  WritePicture("a.jpg");
  WriteBytes(m_folder + "/descript.ion", "a.jpg Sunset at the lake\r\nb.jpg other\r\n");
  kivora.m_changes.Add(Expand(">$/a.jpg"));
  EXPECT_EQ(kivora.DoIdleWork(), 0);
  MyKivoraItem *a = Record(m_folder, "a.jpg");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_comment, "Sunset at the lake");
  EXPECT_TRUE(InSlot(SPECIAL_COMMENTS, a));
  // "Comments" is stored with the photo: it files the photo under "Modified".
  EXPECT_TRUE(InSlot(SPECIAL_MODIFIED, a));
  EXPECT_TRUE(kivora.m_dataModified);
  // Checked and made, not loaded.
  EXPECT_TRUE(wxFileName::FileExists(m_folder + "/_kivora_/a.jpg"));
  EXPECT_EQ(a->m_thumbnail, nullptr);
  EXPECT_GT(a->m_fileSize, 0u);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(IdleTest, GoneResetsTheRecordedTimesAndTheReturnAdoptsTheNewFile)
{
  MyKivoraItem *a = Photo("a.jpg");
  ShowAndSettle();
  EXPECT_EQ(kivora.UpdateThumbnail(a, false), IDLE_WORK_DONE);
  ASSERT_GT(a->m_fileSize, 0u);

  kivora.m_changes.Add(Expand("$/a.jpg>"));
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_RELAYOUT);
  EXPECT_TRUE(InSlot(SPECIAL_LOST, a));
  EXPECT_EQ(a->m_fileSize, 0u);
  EXPECT_EQ(a->m_fileTime.GetValue(), 0);

  // The file comes back bigger: the cell is redrawn, and the record has the
  // present size, so the thumbnail was checked against the new file.
  JpegFixture larger;
  larger.width = 200;
  larger.height = 100;
  ASSERT_TRUE(WriteJpeg(m_folder + "/a.jpg", larger));
  // Later than the thumbnail: a file that came back is made again only then.
  const wxDateTime later = wxDateTime::Now() + wxTimeSpan::Minutes(1);
  ASSERT_TRUE(wxFileName(m_folder + "/a.jpg").SetTimes(&later, &later, nullptr));
  kivora.m_changes.Add(Expand(">$/a.jpg"));
  EXPECT_EQ(kivora.DoIdleWork(), Shown(a));
  EXPECT_FALSE(InSlot(SPECIAL_LOST, a));
  wxStructStat st;
  ASSERT_EQ(wxStat(m_folder + "/a.jpg", &st), 0);
  EXPECT_EQ(a->m_fileSize, static_cast<uint64_t>(st.st_size));
  // Made again from the new picture, whose sides are 2:1 (the old one's 4:3).
  wxImage thumb(m_folder + "/_kivora_/a.jpg");
  ASSERT_TRUE(thumb.IsOk());
  EXPECT_EQ(thumb.GetWidth(), 2 * thumb.GetHeight());
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// The picture stamp, which the photo pages compare with the one they decoded
// under: it moves when the catalogue learns that the photo's file holds
// another picture, and for nothing else.
struct PictureStampCase {
  const char *name;
  // What happens to a.jpg (and b.jpg) once both have fresh thumbnails.
  std::function<void(MyKivora &kivora, const wxString &folder, MyKivoraItem *a)> change;
  bool moves;              // a's stamp
  bool otherMoves = false; // b's, while b's record stays
};

TEST_F(IdleTest, ThePictureStampMovesWhenThePhotosFileHoldsAnotherPicture)
{
  const auto later = [](const wxString &path, int minutes) {
    const wxDateTime when = wxDateTime::Now() + wxTimeSpan::Minutes(minutes);
    ASSERT_TRUE(wxFileName(path).SetTimes(&when, &when, nullptr));
  };
  const auto idle = [](MyKivora &kivora) {
    for (int steps = 0; kivora.m_changeIndex < static_cast<int>(kivora.m_changes.GetCount()) && steps < 20;
         ++steps)
      kivora.DoIdleWork();
  };
  JpegFixture larger;
  larger.width = 200;
  larger.height = 100;
  const PictureStampCase cases[] = {
      {"a change string for a file as it was", [&](MyKivora &k, const wxString &f, MyKivoraItem *) {
         k.m_changes.Add("<" + f + "/a.jpg");
         idle(k);
       }, false},
      {"the file rewritten larger", [&](MyKivora &k, const wxString &f, MyKivoraItem *) {
         ASSERT_TRUE(WriteJpeg(f + "/a.jpg", larger));
         k.m_changes.Add("<" + f + "/a.jpg");
         idle(k);
       }, true},
      {"the file written again at its size, later", [&](MyKivora &k, const wxString &f, MyKivoraItem *) {
         ASSERT_TRUE(WriteJpeg(f + "/a.jpg", JpegFixture{}));
         later(f + "/a.jpg", 2);
         k.m_changes.Add("<" + f + "/a.jpg");
         idle(k);
       }, true},
      {"the file gone", [&](MyKivora &k, const wxString &f, MyKivoraItem *) {
         ASSERT_EQ(unlink((f + "/a.jpg").fn_str()), 0);
         k.m_changes.Add(f + "/a.jpg>");
         idle(k);
       }, false},
      {"the file gone, then back", [&](MyKivora &k, const wxString &f, MyKivoraItem *) {
         ASSERT_EQ(unlink((f + "/a.jpg").fn_str()), 0);
         k.m_changes.Add(f + "/a.jpg>");
         idle(k);
         ASSERT_TRUE(WriteJpeg(f + "/a.jpg", JpegFixture{}));
         k.m_changes.Add(">" + f + "/a.jpg");
         idle(k);
       }, true},
      {"turned losslessly", [](MyKivora &k, const wxString &, MyKivoraItem *a) { k.TransformItem(a, 5); },
       true},
      {"a transform code out of range", [](MyKivora &k, const wxString &, MyKivoraItem *a) {
         k.TransformItem(a, 8);
       }, false},
      {"a transform of a file that is no JPEG", [](MyKivora &k, const wxString &f, MyKivoraItem *a) {
         ASSERT_TRUE(WriteBytes(f + "/a.jpg", "not a picture"));
         k.TransformItem(a, 5);
       }, false},
      {"renamed onto b.jpg, which it replaced", [&](MyKivora &k, const wxString &f, MyKivoraItem *) {
         ASSERT_EQ(rename((f + "/a.jpg").fn_str(), (f + "/b.jpg").fn_str()), 0);
         k.m_changes.Add(f + "/a.jpg>" + f + "/b.jpg");
         idle(k);
       }, true},
      {"the other photo rewritten", [&](MyKivora &k, const wxString &f, MyKivoraItem *) {
         ASSERT_TRUE(WriteJpeg(f + "/b.jpg", larger));
         k.m_changes.Add("<" + f + "/b.jpg");
         idle(k);
       }, false, true},
  };
  for (const PictureStampCase &c : cases) {
    SCOPED_TRACE(c.name);
    MyKivoraItem *a = Photo("a.jpg");
    MyKivoraItem *b = Photo("b.jpg");
    ShowAndSettle();
    // The first thumbnails: the records learn the files' times and sizes,
    // which is no change of their pictures.
    const uint64_t before = a->m_pictureStamp;
    kivora.UpdateThumbnail(a, true);
    kivora.UpdateThumbnail(b, true);
    EXPECT_EQ(a->m_pictureStamp, before);
    const uint64_t otherBefore = b->m_pictureStamp;
    c.change(kivora, m_folder, a);
    // The record of a is still there (the rename keeps it under b's name).
    ASSERT_GE(kivora.FindItem(m_folder, a->m_name), 0);
    EXPECT_EQ(a->m_pictureStamp != before, c.moves);
    if (c.moves) {
      EXPECT_EQ(a->m_pictureStamp, kivora.m_pictureClock) << "the clock's last tick";
    }
    // By address alone: the rename deleted b's record.
    const std::vector<MyKivoraItem *> records = kivora.m_photos.Items();
    if (std::find(records.begin(), records.end(), b) != records.end()) {
      EXPECT_EQ(b->m_pictureStamp != otherBefore, c.otherMoves);
    }
    EXPECT_TRUE(CatalogueIsConsistent(kivora));
    // The next case starts from nothing.
    while (!kivora.m_photos.IsEmpty())
      kivora.RemoveItem(kivora.m_photos.Last(), false);
    for (const char *name : {"a.jpg", "b.jpg", "_kivora_/a.jpg", "_kivora_/b.jpg"})
      unlink((m_folder + "/" + name).fn_str());
  }
}

// The check of a listed photo's first change string after its folder's load
// trusts what the load (or the thumbnail's load) found of the photo and its
// thumbnail; a change of the photo since brings a string of its own, whose
// check looks at the disk again.  Whatever happens around the load, once the
// strings are taken the thumbnail is the photo's and the record has the
// photo's present time and size.
struct ListedCase {
  const char *name;
  std::function<void()> beforeLoad; // the disk before the load
  std::function<void()> afterLoad;  // the disk and the strings after it
  bool remade;                      // the thumbnail was made again
};

TEST_F(IdleTest, ListedPhotosAreCheckedAgainWhenAStringReportsAChange)
{
  // A larger picture of 2:1 sides, dated after every thumbnail.
  const auto rewrite = [this] {
    JpegFixture larger;
    larger.width = 200;
    larger.height = 100;
    ASSERT_TRUE(WriteJpeg(m_folder + "/a.jpg", larger));
    const wxDateTime later = wxDateTime::Now() + wxTimeSpan::Minutes(5);
    ASSERT_TRUE(wxFileName(m_folder + "/a.jpg").SetTimes(&later, &later, nullptr));
  };
  const auto nothing = [] {};
  const std::vector<ListedCase> cases = {
      {"unchanged", nothing, nothing, false},
      {"changed before the load", rewrite, nothing, true},
      {"thumbnail deleted before the load", [this] { ASSERT_TRUE(wxRemoveFile(m_folder + "/_kivora_/a.jpg")); },
       nothing, true},
      {"changed after the load, reported", nothing,
       [&] {
         rewrite();
         kivora.m_changes.Add(Expand("<$/a.jpg"));
       },
       true},
      {"gone and back after the load", nothing,
       [&] {
         ASSERT_TRUE(wxRemoveFile(m_folder + "/a.jpg"));
         kivora.m_changes.Add(Expand("$/a.jpg>"));
         rewrite();
         kivora.m_changes.Add(Expand(">$/a.jpg"));
       },
       true},
  };
  for (const ListedCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A catalogue of its own for each case, over the same folder.
    kivora.m_changes.Clear();
    kivora.m_changeIndex = 0;
    wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    MakeDir(m_folder + "/_kivora_");
    WritePicture("a.jpg");
    // A thumbnail of its own bytes, newer than the photo: fresh.
    const std::string placeholder = "a thumbnail of the photo";
    WriteBytes(m_folder + "/_kivora_/a.jpg", placeholder);
    const wxDateTime newer = wxDateTime::Now() + wxTimeSpan::Minutes(1);
    ASSERT_TRUE(wxFileName(m_folder + "/_kivora_/a.jpg").SetTimes(&newer, &newer, nullptr));
    WriteBytes(m_folder + "/_kivora_/_kivora_.ini",
               "<file>\r\n<name>\r\na.jpg\r\n</name>\r\n<categories>\r\n</categories>\r\n"
               "<comment>\r\n\r\n</comment>\r\n</file>\r\n");
    delete kivora.m_watch;
    kivora.m_watch = nullptr;
    // Shown nowhere, so no thumbnail load looks at the photo first.
    HideEverything();
    c.beforeLoad();
    kivora.m_folderQueue.push_back(m_location);
    ASSERT_EQ(kivora.DoIdleWork(), IDLE_RELAYOUT);
    MyKivoraItem *a = Record(m_folder, "a.jpg");
    ASSERT_NE(a, nullptr);
    c.afterLoad();
    for (int steps = 0; kivora.m_changeIndex < static_cast<int>(kivora.m_changes.GetCount()) && steps < 20; ++steps)
      kivora.DoIdleWork();
    ASSERT_TRUE(kivora.m_changes.IsEmpty());

    EXPECT_EQ(ReadBytes(m_folder + "/_kivora_/a.jpg") != placeholder, c.remade);
    wxStructStat photo, thumb;
    ASSERT_EQ(wxStat(m_folder + "/a.jpg", &photo), 0);
    ASSERT_EQ(wxStat(m_folder + "/_kivora_/a.jpg", &thumb), 0);
    EXPECT_EQ(a->m_fileSize, static_cast<uint64_t>(photo.st_size));
    EXPECT_EQ(a->m_fileTime.GetValue(), wxLongLong(static_cast<wxLongLong_t>(photo.st_mtime) * 1000));
    EXPECT_EQ(a->m_thumbSize, static_cast<uint64_t>(thumb.st_size));
    EXPECT_FALSE(InSlot(SPECIAL_LOST, a));
    if (c.remade) {
      wxImage made(m_folder + "/_kivora_/a.jpg");
      ASSERT_TRUE(made.IsOk());
    }
    EXPECT_TRUE(CatalogueIsConsistent(kivora));
    // The next case starts from nothing.
    while (!kivora.m_photos.IsEmpty())
      kivora.RemoveItem(kivora.m_photos.Last(), false);
  }
}

TEST_F(IdleTest, ReadOnlyAndCdDatabaseLocations)
{
  // A read-only folder: no "New", flagged read-only, filed automatically.
  m_location->m_flags |= CAT_READONLY;
  WritePicture("r.jpg");
  EXPECT_EQ(HandleChange(kivora, Expand(">$/r.jpg")), 0);
  MyKivoraItem *r = Record(m_folder, "r.jpg");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->m_flags & ITEM_READONLY);
  EXPECT_FALSE(InSlot(SPECIAL_NEW, r));
  EXPECT_TRUE(Queued(r));
  // A known photo of a read-only folder is not queued again.
  kivora.m_autoQueue.Empty();
  EXPECT_EQ(HandleChange(kivora, Expand("<$/r.jpg")), IDLE_RELAYOUT);
  EXPECT_FALSE(Queued(r));
  // Its "descript.ion" comment, which no database can keep, is merged again
  // at every start: it leaves nothing to save.
  WritePicture("s.jpg");
  WriteBytes(m_folder + "/descript.ion", "s.jpg At the sea\r\n");
  HandleChange(kivora, Expand(">$/s.jpg"));
  MyKivoraItem *s = Record(m_folder, "s.jpg");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_comment, "At the sea");
  EXPECT_TRUE(InSlot(SPECIAL_COMMENTS, s));
  EXPECT_FALSE(InSlot(SPECIAL_MODIFIED, s));
  EXPECT_FALSE(kivora.m_dataModified);

  // A CD database folder, relative to the program folder: "New", not filed.
  MakeDir(Program().File("CDs/DISK#1"));
  MyCategory *cd = Add("cds||Locations/CDs/DISK#1");
  kivora.m_folderQueue.clear();
  const int result = HandleChange(kivora, ">CDs/DISK#1/c.jpg");
  MyKivoraItem *c = Record("CDs/DISK#1", "c.jpg");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(result, Shown(c));
  EXPECT_TRUE(Holds(c, cd));
  EXPECT_TRUE(InSlot(SPECIAL_NEW, c));
  EXPECT_FALSE(Queued(c));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// ---------------------------------------------------------------------------
// The CD link: a read-only folder that mirrors a CD database.

class CdLinkTest : public IdleTest {
 protected:
  void SetUp() override
  {
    m_cd = Add("cds||Locations/CDs/DISK#0000ABCD");
    const wxString drive = m_dir.File("cdrom");
    MakeDir(drive);
    m_mirror = AddLocation(drive, m_cd);
    m_drive = drive;
    ASSERT_TRUE(WriteJpeg(drive + "/a.jpg", JpegFixture{}));
  }
  MyCategory *m_cd = nullptr;
  MyCategory *m_mirror = nullptr;
  wxString m_drive;
};

TEST_F(CdLinkTest, WithoutARecordThePhotoJoinsTheDatabaseAsNew)
{
  ASSERT_TRUE(m_mirror->m_flags & CAT_READONLY);
  ASSERT_EQ(m_mirror->m_link, m_cd);
  kivora.m_changes.Add(">" + m_drive + "/a.jpg");
  const int result = kivora.DoIdleWork();
  MyKivoraItem *a = Record(m_drive, "a.jpg");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(result, Shown(a));
  EXPECT_TRUE(Holds(a, m_mirror));
  EXPECT_TRUE(Holds(a, m_cd));
  EXPECT_TRUE(InSlot(SPECIAL_NEW, a));
  EXPECT_EQ(a->m_flags & (ITEM_READONLY | ITEM_CDRECORD), ITEM_READONLY | ITEM_CDRECORD);
  // The thumbnail went to the database's folder below the program folder.
  EXPECT_TRUE(wxFileName::FileExists(Program().File("CDs/DISK#0000ABCD/_kivora_/a.jpg")));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(CdLinkTest, WithARecordThePhotoTakesItsCategoriesAndTheRecordGoes)
{
  MyCategory *paris = Add("||Places/Paris");
  MyKivoraItem *record = AddPhoto("CDs/DISK#0000ABCD", "a.jpg", {m_cd, paris});
  record->m_flags |= ITEM_CDRECORD;
  // Filed under "Comments" quietly, as the database reader files it.
  record->m_comment = "kept on the CD";
  kivora.AssignCategory(kivora.GetSpecialCategory(SPECIAL_COMMENTS), record, true);
  // Shown photos: "0.jpg" (0), the record (1), "z.jpg" (2, current).
  AddPhoto(m_folder, "0.jpg", {m_location});
  MyKivoraItem *z = AddPhoto(m_folder, "z.jpg", {m_location});
  ShowAndSettle();
  kivora.m_currentPhoto = Shown(z);
  ASSERT_EQ(kivora.m_currentPhoto, 2);
  // With its image, so that the next step is the change's (the current
  // photo's missing image would come first).
  z->m_thumbnail = new wxImage(4, 3);

  kivora.m_changes.Add(">" + m_drive + "/a.jpg");
  const int result = kivora.DoIdleWork();
  EXPECT_EQ(Record("CDs/DISK#0000ABCD", "a.jpg"), nullptr);
  MyKivoraItem *a = Record(m_drive, "a.jpg");
  ASSERT_NE(a, nullptr);
  // The photo came in before the record left: the index is taken after both.
  EXPECT_EQ(result, Shown(a));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(Holds(a, paris));
  EXPECT_TRUE(Holds(a, m_cd));
  // The record's comment came along.
  EXPECT_EQ(a->m_comment, "kept on the CD");
  EXPECT_TRUE(InSlot(SPECIAL_COMMENTS, a));
  EXPECT_FALSE(InSlot(SPECIAL_NEW, a));
  EXPECT_EQ(a->m_flags & (ITEM_READONLY | ITEM_CDRECORD), ITEM_READONLY | ITEM_CDRECORD);
  // The categories came quietly: nothing to save for them.
  EXPECT_FALSE(InSlot(SPECIAL_MODIFIED, a));
  // The current photo is still z.jpg.
  EXPECT_EQ(kivora.m_currentPhoto, Shown(z));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// The medium unmounted and mounted at another mount point in the same run:
// the photo of the new mount point takes over the record that the old
// mount point's photo had taken over (its categories, its comment), and
// that photo leaves the catalogue, so the database gets one record of the
// file, not two.  A photo of the old mount point whose file is still there
// (the medium mounted at both) keeps its record.
TEST_F(CdLinkTest, AMediumMountedElsewhereTakesOverItsRecordsFromTheOldMountPoint)
{
  MyCategory *paris = Add("||Places/Paris");
  const wxString oldDrive = m_dir.File("oldmount");
  MakeDir(oldDrive);
  MyCategory *oldMirror = AddLocation(oldDrive, m_cd);
  ASSERT_EQ(oldMirror->m_link, m_cd);
  MyKivoraItem *gone = AddPhoto(oldDrive, "A.JPG", {oldMirror, m_cd, paris});
  gone->m_flags |= ITEM_READONLY | ITEM_CDRECORD;
  gone->m_comment = "kept on the card";
  kivora.AssignCategory(kivora.GetSpecialCategory(SPECIAL_COMMENTS), gone, true);
  ASSERT_TRUE(WriteJpeg(oldDrive + "/b.jpg", JpegFixture{}));
  MyKivoraItem *there = AddPhoto(oldDrive, "b.jpg", {oldMirror, m_cd, paris});
  there->m_flags |= ITEM_READONLY | ITEM_CDRECORD;
  ASSERT_TRUE(WriteJpeg(m_drive + "/b.jpg", JpegFixture{}));
  ShowAndSettle();

  kivora.m_changes.Add(">" + m_drive + "/a.jpg");
  kivora.DoIdleWork();
  EXPECT_EQ(Record(oldDrive, "A.JPG"), nullptr);
  MyKivoraItem *a = Record(m_drive, "a.jpg");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(Holds(a, paris));
  EXPECT_TRUE(Holds(a, m_cd));
  EXPECT_TRUE(Holds(a, m_mirror));
  EXPECT_FALSE(Holds(a, oldMirror)) << "the old mount point's location came along";
  EXPECT_EQ(a->m_comment, "kept on the card");
  EXPECT_FALSE(InSlot(SPECIAL_NEW, a));
  EXPECT_FALSE(InSlot(SPECIAL_MODIFIED, a));
  EXPECT_EQ(oldMirror->m_count, 1);

  ShowAndSettle();
  kivora.m_changes.Add(">" + m_drive + "/b.jpg");
  kivora.DoIdleWork();
  EXPECT_EQ(Record(oldDrive, "b.jpg"), there);
  MyKivoraItem *b = Record(m_drive, "b.jpg");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(InSlot(SPECIAL_NEW, b));
  EXPECT_FALSE(Holds(b, paris));
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// ---------------------------------------------------------------------------
// The current photo follows a new photo inserted before it.

TEST_F(IdleTest, CurrentPhotoKeepsNamingTheSamePhoto)
{
  AddPhoto(m_folder, "b.jpg", {m_location});
  MyKivoraItem *c = AddPhoto(m_folder, "c.jpg", {m_location});
  ShowAndSettle();
  kivora.m_currentPhoto = Shown(c);
  struct Step {
    const char *name;
    int current; // the index of c.jpg afterwards
  } steps[] = {{"d.jpg", 1}, {"a.jpg", 2}, {"c0.jpg", 2}, {"bb.jpg", 3}};
  for (const Step &step : steps) {
    HandleChange(kivora, ">" + m_folder + "/" + step.name);
    EXPECT_EQ(kivora.m_currentPhoto, step.current) << step.name;
    EXPECT_EQ(kivora.m_shownPhotos[static_cast<size_t>(kivora.m_currentPhoto)], c) << step.name;
    EXPECT_TRUE(CatalogueIsConsistent(kivora)) << step.name;
  }
  // No current photo stays none.
  kivora.m_currentPhoto = -1;
  HandleChange(kivora, ">" + m_folder + "/0.jpg");
  EXPECT_EQ(kivora.m_currentPhoto, -1);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

// ---------------------------------------------------------------------------
// Step 5: the throttle of the data counter.

TEST_F(IdleTest, DataVersionMovesOnlyAtMultiplesOf73LeftInTheQueue)
{
  for (int i = 0; i < 146; ++i)
    AddPhoto(m_folder, wxString::Format("p%03d.jpg", i), {m_location});
  ShowAndSettle();
  // Filing by type makes categories and moves the counter at every photo.
  settings::Write(Config(), settings::kAutoFileType, true);
  ASSERT_EQ(kivora.DoIdleWork(), IDLE_WORK_DONE); // switched on: every photo queued
  ASSERT_EQ(kivora.m_autoQueue.GetCount(), 146u);

  std::vector<size_t> moved; // photos left in the queue when the counter moved
  int calls = 0;
  while (!kivora.m_autoQueue.IsEmpty() && calls++ < 1000) {
    const size_t before = kivora.m_autoQueue.GetCount();
    const int version = kivora.m_dataVersion;
    const int result = kivora.DoIdleWork();
    if (kivora.m_autoQueue.GetCount() == before)
      continue; // a layout step ("Modified" got a photo)
    EXPECT_EQ(result, IDLE_WORK_DONE);
    if (kivora.m_dataVersion != version) {
      EXPECT_GT(kivora.m_dataVersion, version);
      moved.push_back(kivora.m_autoQueue.GetCount());
    }
  }
  EXPECT_EQ(moved, (std::vector<size_t>{73, 0}));
  EXPECT_EQ(Find("%auto||File/Type/jpg")->m_count, 146);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_RELAYOUT);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_NOTHING_LEFT);
}

} // namespace
