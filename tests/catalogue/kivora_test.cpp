// The catalogue object's life cycle: the state of a new catalogue, the
// EXIF templates it takes from the settings, the read-only program folder,
// the special-category slots and their ownership, and a destruction that
// deletes every record once and removes the private temporary folder.
#include "model_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <wx/file.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>

#include "catalogue/kivora.h"
#include "catalogue/watch.h"
#include "files/tempfolder.h"
#include "run_as_nobody.h"

namespace {

using kivora::test::ModelTest;

// Records that count their own destruction by a serial number (addresses
// are reused after a deletion), so a test can tell that the catalogue deleted
// each exactly once; the sanitizer build also catches a second deletion.
std::map<int, int> g_deleted;
int g_nextId = 0;

class CountedCategory : public MyCategory {
 public:
  CountedCategory(const wxString &key, MyCategory *parent) : MyCategory(key, parent) {}
  ~CountedCategory() override { ++g_deleted[m_id]; }
  const int m_id = ++g_nextId;
};

class CountedItem : public MyKivoraItem {
 public:
  CountedItem(const wxString &folder, const wxString &name) : MyKivoraItem(folder, name) {}
  ~CountedItem() override { ++g_deleted[m_id]; }
  const int m_id = ++g_nextId;
};

// The serial number of a counted record.
int Id(const MyCategory *category) { return static_cast<const CountedCategory *>(category)->m_id; }
int Id(const MyKivoraItem *photo) { return static_cast<const CountedItem *>(photo)->m_id; }

// How often the record with this number was deleted.
int Deleted(int id)
{
  const auto found = g_deleted.find(id);
  return found == g_deleted.end() ? 0 : found->second;
}

class KivoraTest : public ModelTest {
 protected:
  void SetUp() override { g_deleted.clear(); }

  // Puts a category into the catalogue's tree lists as the category
  // operations would (after the categories already there).
  static MyCategory *AddToTree(MyKivora &kivora, const wxString &key, MyCategory *parent = nullptr)
  {
    MyCategory *category = new CountedCategory(key, parent);
    kivora.m_categories.push_back(category);
    kivora.m_sortedCategories.Add(category);
    return category;
  }
};

TEST_F(KivoraTest, NewCatalogueHasFourDetachedSpecialSlotsAndFiveEmptyOnes)
{
  MyKivora kivora;
  ASSERT_EQ(kivora.m_specialCategories.size(), size_t(SPECIAL_COUNT));
  const struct {
    const char *name;
    uint32_t flags;
  } detached[] = {{"Lost", 0x31000000u},
                  {"New", 0x32000000u},
                  {"Modified", 0x34000000u},
                  {"Comments", 0x38000000u}};
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    const MyCategory *category = kivora.m_specialCategories[slot];
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->m_name, detached[slot].name);
    EXPECT_EQ(category->m_flags, detached[slot].flags) << "no CAT_AUTO while detached";
    EXPECT_EQ(category->m_parent, nullptr);
    EXPECT_FALSE(kivora.IsSpecialInTree(slot));
  }
  for (int slot = 4; slot < SPECIAL_COUNT; ++slot) {
    EXPECT_EQ(kivora.m_specialCategories[slot], nullptr) << slot;
    EXPECT_FALSE(kivora.IsSpecialInTree(slot));
  }
}

TEST_F(KivoraTest, NewCatalogueStartsWithTheInitialValues)
{
  MyKivora kivora;
  EXPECT_EQ(kivora.m_photos.GetCount(), 0u);
  EXPECT_TRUE(kivora.m_categories.empty());
  EXPECT_EQ(kivora.m_watch, nullptr);
  EXPECT_TRUE(kivora.m_changes.IsEmpty());
  EXPECT_EQ(kivora.m_changeIndex, 0);
  EXPECT_EQ(kivora.m_flags, 0u) << "the test's program folder is writable";
  EXPECT_EQ(kivora.m_filterVersion, -1);
  EXPECT_EQ(kivora.m_currentPhoto, -1);
  EXPECT_EQ(kivora.m_dataVersion, 0);
  EXPECT_EQ(kivora.m_viewVersion, 0);
  EXPECT_FALSE(kivora.m_needsRelayout);
  EXPECT_TRUE(kivora.m_showAll);
  EXPECT_FALSE(kivora.m_excludeAll);
  EXPECT_FALSE(kivora.m_filterModified);
  EXPECT_FALSE(kivora.m_dataModified);
  EXPECT_EQ(kivora.m_slideDelay, 4000);
  EXPECT_TRUE(kivora.m_exifTemplates.empty());
  // The styles were loaded: the "Filter" default is bold on #00A080.
  EXPECT_TRUE(kivora.m_styles[STYLE_FILTER].m_bold);
  EXPECT_EQ(kivora.m_styles[STYLE_FILTER].m_background, wxColour(0x00, 0xA0, 0x80));
}

TEST_F(KivoraTest, IconListHoldsRootThenCdAndNotTheScannedIcons)
{
  kivora::test::WriteIco(Program().File("icons/Places.ico"), {{16, 255, 0, 0}});
  MyKivora kivora;
  EXPECT_EQ(kivora.m_rootIcon, 0);
  ASSERT_EQ(kivora.m_icons.GetImageCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(kivora.m_icons.GetImage(i).IsOk());
    EXPECT_EQ(kivora.m_icons.GetImage(i).GetWidth(), 16);
    EXPECT_EQ(kivora.m_icons.GetImage(i).GetHeight(), 16);
  }
  // The constructor scanned the icon folder into the settings.
  EXPECT_EQ(settings::ReadIconPath(Config(), "Places"), "icons/Places.ico");
}

struct ExifCase {
  const char *name;
  const char *autoExif;       // stored "Auto/EXIF", or null
  const char *exifCategories; // stored "Auto/EXIFCategories", or null
  const char *expected;
};

const ExifCase kExifCases[] = {
    {"no settings", nullptr, nullptr, ""},
    {"off with templates stored", "0", "A/%Model%", ""},
    {"on without templates", "1", nullptr,
     "Camera/%Manufacturer%/%Model%\nExposure/%Exposure Time%\nISO/%ISO Speed Ratings%"},
    {"on with templates stored", "1", "A/%Model%\nB/%ISO Speed Ratings%",
     "A/%Model%\nB/%ISO Speed Ratings%"},
    {"any non-zero number is on", "7", "X", "X"},
    {"on with an empty stored text", "1", "", ""},
};

TEST_F(KivoraTest, ExifTemplatesFollowTheSettings)
{
  for (const ExifCase &c : kExifCases) {
    SCOPED_TRACE(c.name);
    Config().DeleteAll();
    if (c.autoExif)
      Config().Write("Auto/EXIF", wxString(c.autoExif));
    if (c.exifCategories)
      Config().Write("Auto/EXIFCategories", wxString::FromUTF8(c.exifCategories));
    MyKivora kivora;
    EXPECT_EQ(kivora.m_exifTemplates, wxString::FromUTF8(c.expected));
  }
}

TEST_F(KivoraTest, MissingProgramFolderIsReadOnly)
{
  SetCatalogueProgramDir(Program().File("missing"));
  MyKivora kivora;
  EXPECT_EQ(kivora.m_flags, KV_PROGDIR_READONLY);
}

// Permissions do not stop root, so the read-only folder is tried as "nobody"
// in a child process; the child reports the catalogue's flags.
TEST_F(KivoraTest, ProgramFolderWritabilityAsAnUnprivilegedUser)
{
  using namespace kivora::test;
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to switch to the user nobody";
  ASSERT_EQ(chmod(Program().Path().fn_str(), 0755), 0);
  const wxString readOnly = Program().File("readonly");
  const wxString writable = Program().File("writable");
  const wxString runtime = Program().File("runtime");
  ASSERT_TRUE(wxMkdir(readOnly, 0555));
  ASSERT_TRUE(wxMkdir(writable, 0755));
  ASSERT_TRUE(wxMkdir(runtime, 0700));
  ASSERT_TRUE(GiveToNobody(std::string(writable.fn_str())));
  ASSERT_TRUE(GiveToNobody(std::string(runtime.fn_str())));
  ASSERT_EQ(chmod(readOnly.fn_str(), 0555), 0);

  auto flagsIn = [&](const wxString &folder) {
    return RunAsNobody([&] {
      setenv("XDG_RUNTIME_DIR", runtime.fn_str(), 1);
      SetCatalogueProgramDir(folder);
      MyKivora kivora;
      return kivora.m_flags == KV_PROGDIR_READONLY ? 1 : kivora.m_flags == 0 ? 0 : 2;
    });
  };
  const int readOnlyResult = flagsIn(readOnly);
  if (readOnlyResult == kCannotDropRoot)
    GTEST_SKIP() << "cannot switch to the user nobody";
  EXPECT_EQ(readOnlyResult, 1);
  EXPECT_EQ(flagsIn(writable), 0);
}

TEST_F(KivoraTest, DestructionDeletesEveryRecordOnce)
{
  std::vector<int> records;
  {
    MyKivora kivora;
    MyCategory *places = AddToTree(kivora, "||Places");
    MyCategory *paris = AddToTree(kivora, "||Places/Paris", places);
    records = {Id(places), Id(paris)};
    for (const char *name : {"b.jpg", "a.jpg", "c.jpg"}) {
      MyKivoraItem *photo = new CountedItem("/photos", name);
      photo->m_categories.push_back(paris);
      kivora.m_photos.Add(photo);
      kivora.m_shownPhotos.Add(photo);
      kivora.m_thumbQueue.Add(photo);
      records.push_back(Id(photo));
    }
    kivora.m_selectedPhotos.Add(kivora.m_photos[0]);
    kivora.m_selectedCategories.push_back(paris);
    kivora.m_folderQueue.push_back(places);
    // Detached slot objects belong to their slots: one of the tests' own.
    MyCategory *date = new CountedCategory("%auto||Date", nullptr);
    kivora.SetSpecialDetached(SPECIAL_DATE, date);
    records.push_back(Id(date));
  }
  ASSERT_EQ(records.size(), 6u);
  for (int record : records)
    EXPECT_EQ(Deleted(record), 1) << record;
  EXPECT_EQ(g_deleted.size(), records.size());
}

// The tree already holds a plain category named "Modified" (from an older
// category file).  When it becomes the slot's, it gets the special flags,
// the slot's detached object goes, and the destructor deletes it once, with
// the tree, even after a file writer has cleared its CAT_AUTO for a write.
TEST_F(KivoraTest, SpecialCategoryAlreadyInTheTreeIsDeletedOnce)
{
  int found = 0;
  {
    MyKivora kivora;
    MyCategory *modified = AddToTree(kivora, "||Modified");
    found = Id(modified);
    ASSERT_EQ(modified->m_flags, 0u);
    kivora.SetSpecialInTree(SPECIAL_MODIFIED, modified);
    EXPECT_TRUE(kivora.IsSpecialInTree(SPECIAL_MODIFIED));
    EXPECT_EQ(kivora.m_specialCategories[SPECIAL_MODIFIED], modified);
    EXPECT_EQ(modified->m_flags, CAT_SPECIAL | CAT_SYSTEM | CAT_MODIFIED | CAT_AUTO);
    modified->m_flags &= ~CAT_AUTO; // as while the category file is written
  }
  EXPECT_EQ(Deleted(found), 1);
}

// A plain tree category bearing a special name, while the slot stays
// detached: both objects are deleted, each once.
TEST_F(KivoraTest, TreeCategoryWithASpecialNameAndADetachedSlotAreBothDeleted)
{
  int lost = 0, detached = 0;
  {
    MyKivora kivora;
    lost = Id(AddToTree(kivora, "auto||Lost")); // even with CAT_AUTO set
    MyCategory *slot = new CountedCategory("lost||Lost", nullptr);
    detached = Id(slot);
    kivora.SetSpecialDetached(SPECIAL_LOST, slot);
    EXPECT_EQ(slot->m_flags & CAT_AUTO, 0u);
    EXPECT_FALSE(kivora.IsSpecialInTree(SPECIAL_LOST));
  }
  EXPECT_EQ(Deleted(lost), 1);
  EXPECT_EQ(Deleted(detached), 1);
}

TEST_F(KivoraTest, SlotTransitionsKeepOwnershipStraight)
{
  MyKivora kivora;
  MyCategory *date = AddToTree(kivora, "%auto||Date");
  MyCategory *detached = new CountedCategory("%auto||Date", nullptr);
  const int detachedId = Id(detached);

  kivora.SetSpecialDetached(SPECIAL_DATE, detached);
  kivora.SetSpecialInTree(SPECIAL_DATE, date);
  EXPECT_EQ(Deleted(detachedId), 1) << "entering the tree deletes the detached object";
  EXPECT_EQ(date->m_flags & (CAT_SYSTEM | CAT_AUTO | CAT_SPECIAL), CAT_SYSTEM | CAT_AUTO);

  // Switching the automatic category off lets the tree's category go, alive.
  kivora.SetSpecialDetached(SPECIAL_DATE, nullptr);
  EXPECT_EQ(kivora.m_specialCategories[SPECIAL_DATE], nullptr);
  EXPECT_FALSE(kivora.IsSpecialInTree(SPECIAL_DATE));
  EXPECT_EQ(Deleted(Id(date)), 0);

  // Entering the tree again, then the tree's category about to be deleted:
  // the slot goes back to a fresh detached object.
  kivora.SetSpecialInTree(SPECIAL_DATE, date);
  kivora.ReleaseSpecialCategory(date);
  EXPECT_FALSE(kivora.IsSpecialInTree(SPECIAL_DATE));
  const MyCategory *fresh = kivora.m_specialCategories[SPECIAL_DATE];
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, date);
  EXPECT_EQ(fresh->m_name, "Date");
  EXPECT_EQ(fresh->m_flags, CAT_SORTED | CAT_SYSTEM);
  EXPECT_EQ(fresh->GetKey(false), "%||Date") << "no CAT_AUTO while detached";

  // Setting the same in-tree category twice changes nothing.
  MyCategory *modified = AddToTree(kivora, "||Modified");
  kivora.SetSpecialInTree(SPECIAL_MODIFIED, modified);
  kivora.SetSpecialInTree(SPECIAL_MODIFIED, modified);
  EXPECT_EQ(kivora.m_specialCategories[SPECIAL_MODIFIED], modified);
  EXPECT_EQ(Deleted(Id(modified)), 0);
}

TEST_F(KivoraTest, DestructionRemovesThePrivateTemporaryFolder)
{
  const wxString outside = Runtime().File("outside.txt");
  ASSERT_TRUE(wxFile().Create(outside));
  wxString temp;
  {
    MyKivora kivora;
    temp = GetPrivateTempDir();
    ASSERT_EQ(temp, Runtime().File("_kivora_"));
    const wxString deep = temp + "/VOL#1234ABCD/photos/_kivora_";
    ASSERT_TRUE(wxFileName::Mkdir(deep, 0700, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFile().Create(deep + "/a.jpg"));
    // A link inside is removed as a link: what it points to stays.
    ASSERT_EQ(symlink(outside.fn_str(), (temp + "/link").fn_str()), 0);
  }
  EXPECT_FALSE(wxFileName::Exists(temp, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW));
  EXPECT_TRUE(wxFileName::FileExists(outside));
}

TEST_F(KivoraTest, DestructionDeletesTheWatcher)
{
  // The toolkit's watcher wants an active event loop while it exists.
  wxConsoleEventLoop loop;
  wxEventLoopActivator active(&loop);
  const wxString folder = Program().File("photos");
  ASSERT_TRUE(wxMkdir(folder, 0755));
  MyKivora kivora;
  kivora.m_watch = new MyWatch(&kivora.m_changes, "jpg");
  EXPECT_EQ(kivora.m_watch->AddFolder(folder, 0), 0);
  // Leaving the scope deletes it; the sanitizer build reports a leak if not.
}

TEST_F(KivoraTest, DestructionWithoutATemporaryFolderIsQuiet)
{
  { MyKivora kivora; }
  EXPECT_FALSE(wxFileName::Exists(Runtime().File("_kivora_")));
}

} // namespace
