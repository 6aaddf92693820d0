// The rename dialog over photos of a real catalogue on a disk blind to
// letter case (exFAT through FUSE, or the kernel's vfat, on a loop device)
// and, for comparison, on the tests' own disk, which tells case apart: a
// rename that changes only the case of a name, several such in one batch, a
// new extension's case, and a rename onto a name that another photo of the
// folder holds in other case (there the same name: it is refused and that
// file stays).  For each, the files on disk, the records with their
// categories and comments, the thumbnails, and the folder database at the
// next start.
#include "support/gui.h"

#include <string.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include "catalogue/kivora.h"
#include "catalogue/support_invariants.h"
#include "export/dlgrename.h"
#include "export/renamebatch.h"
#include "files/programdir.h"
#include "support/caseblinddisk.h"

namespace {

using namespace kivora::test;

wxButton *Button(wxWindow &dialog, int id)
{
  return dynamic_cast<wxButton *>(dialog.FindWindow(id));
}

// The idle work until nothing is left, with the watcher's notifications
// read between rounds.
void Settle(MyKivora &kivora)
{
  for (int round = 0; round < 6; ++round) {
    PumpFor(milliseconds(50));
    for (int steps = 0; kivora.DoIdleWork() != IDLE_NOTHING_LEFT; ++steps)
      ASSERT_LT(steps, 10000) << "the idle work does not end";
  }
}

// A catalogue with `folder` as its one location, loaded.
std::unique_ptr<MyKivora> Catalogue(const wxString &folder)
{
  auto kivora = std::make_unique<MyKivora>();
  EXPECT_GE(kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
  EXPECT_GE(
      kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr),
      0);
  kivora->ApplyFilter();
  Settle(*kivora);
  return kivora;
}

MyKivoraItem *Record(MyKivora &kivora, const wxString &folder, const wxString &name)
{
  const int at = kivora.FindItem(folder, name);
  if (at < 0 || kivora.m_photos[static_cast<size_t>(at)]->m_name != name)
    return nullptr;
  return kivora.m_photos[static_cast<size_t>(at)];
}

std::string CategoriesOf(const MyKivoraItem *photo)
{
  std::string text;
  for (const MyCategory *category : photo->m_categories)
    if (!(category->m_flags & (CAT_SPECIAL | CAT_FOLDER | CAT_AUTO | CAT_SYSTEM)))
      text += std::string(category->m_name.utf8_str()) + ";";
  return text;
}

struct Case {
  const char *label;
  std::vector<const char *>
      files; // the folder's photos, each with a comment and category of its own
  std::vector<const char *> selected; // those given to the dialog
  const char *search, *replacement;
  bool refused; // OK is disabled: nothing may be renamed
  std::vector<const char *> after; // the photos' names afterwards, in the order of `files`
};

const Case kCases[] = {
    {"case only",
     {"img_0001.jpg", "other.jpg"},
     {"img_0001.jpg"},
     "img",
     "IMG",
     false,
     {"IMG_0001.jpg", "other.jpg"}},
    {"case only, two in one batch",
     {"img_1.jpg", "img_2.jpg"},
     {"img_1.jpg", "img_2.jpg"},
     "img",
     "IMG",
     false,
     {"IMG_1.jpg", "IMG_2.jpg"}},
    {"the extension's case",
     {"Holiday.JPG"},
     {"Holiday.JPG"},
     ".JPG",
     ".jpg",
     false,
     {"Holiday.jpg"}},
    {"case and letters", {"dsc_12.jpg"}, {"dsc_12.jpg"}, "dsc_", "Trip ", false, {"Trip 12.jpg"}},
    {"onto another photo's name in other case",
     {"a.jpg", "B.jpg"},
     {"a.jpg"},
     "a",
     "b",
     true,
     {"a.jpg", "B.jpg"}},
    {"onto an unselected photo's name in other case",
     {"x1.jpg", "X2.jpg"},
     {"x1.jpg"},
     "x1",
     "x2",
     true,
     {"x1.jpg", "X2.jpg"}},
};

// One case in a fresh folder below `root`: the dialog's rename, what the
// catalogue makes of it, and the next start from the saved database.
void RunCase(const Case &c, const wxString &root, int index)
{
  const wxString folder = root + wxString::Format("/case%d", index);
  ASSERT_TRUE(wxMkdir(folder, 0755));
  for (size_t i = 0; i < c.files.size(); ++i) {
    wxImage image(32, 24);
    image.SetRGB(wxRect(0, 0, 32, 24), static_cast<unsigned char>(40 + 60 * i), 100, 50);
    ASSERT_TRUE(image.SaveFile(folder + "/" + c.files[i], wxBITMAP_TYPE_JPEG));
  }
  ASSERT_EQ(FolderEntries(folder).size(), c.files.size());
  std::unique_ptr<MyKivora> kivora = Catalogue(folder);
  std::map<MyKivoraItem *, size_t> which; // the record of each file, by its place in `files`
  std::vector<std::string> thumbnails;
  for (size_t i = 0; i < c.files.size(); ++i) {
    MyKivoraItem *photo = Record(*kivora, folder, c.files[i]);
    ASSERT_NE(photo, nullptr) << c.files[i];
    const int category =
        kivora->FindOrAddCategory(wxString::Format("||Places/Place %zu", i), false, nullptr);
    ASSERT_GE(category, 0);
    kivora->AssignCategory(kivora->m_sortedCategories[static_cast<size_t>(category)], photo, false);
    photo->m_comment = wxString::Format("comment %zu", i);
    kivora->UpdateThumbnail(photo, false);
    thumbnails.push_back(ReadBytes(folder + "/_kivora_/" + c.files[i]));
    ASSERT_FALSE(thumbnails.back().empty()) << c.files[i];
    which[photo] = i;
    for (const char *name : c.selected)
      if (photo->m_name == name)
        kivora->m_selectedPhotos.Add(photo);
  }
  ASSERT_EQ(kivora->SaveDatabases("_kivora_.ini"), 0);

  MyDlgRename dialog(nullptr, kivora.get(), -1);
  RunModal(dialog, [&](wxDialog &) {
    dialog.TextCtrlSearch->ChangeValue(c.search);
    dialog.TextCtrlReplace->SetValue(c.replacement);
    EXPECT_EQ(Button(dialog, wxID_OK)->IsEnabled(), !c.refused);
    Press(Button(dialog, c.refused ? wxID_CANCEL : wxID_OK));
  });
  Settle(*kivora);

  std::set<std::string> expected(c.after.begin(), c.after.end());
  std::set<std::string> files = FolderEntries(folder);
  files.erase("_kivora_");
  EXPECT_EQ(files, expected) << "the files on disk";
  EXPECT_EQ(kivora->m_photos.GetCount(), c.files.size()) << "no record lost, none new";
  for (const auto &[photo, i] : which) {
    SCOPED_TRACE(c.files[i]);
    EXPECT_EQ(photo->m_name, c.after[i]) << "the record follows its file";
    EXPECT_EQ(Record(*kivora, folder, c.after[i]), photo);
    EXPECT_EQ(CategoriesOf(photo), std::string(wxString::Format("Place %zu;", i).utf8_str()));
    EXPECT_EQ(photo->m_comment, wxString::Format("comment %zu", i));
    EXPECT_EQ(FolderEntries(folder + "/_kivora_").count(c.after[i]), 1u)
        << "the thumbnail under its very name";
    EXPECT_EQ(ReadBytes(folder + "/_kivora_/" + c.after[i]), thumbnails[i])
        << "the photo's own thumbnail";
  }
  const MyCategory *lost = kivora->GetSpecialCategory(SPECIAL_LOST);
  EXPECT_TRUE(lost == nullptr || lost->m_count == 0) << "a photo went to \"Lost\"";
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  ASSERT_EQ(kivora->SaveDatabases("_kivora_.ini"), 0);
  kivora.reset();

  // The next start: every photo under its name with its category and
  // comment, none lost.
  kivora = Catalogue(folder);
  EXPECT_EQ(kivora->m_photos.GetCount(), c.files.size());
  for (size_t i = 0; i < c.after.size(); ++i) {
    SCOPED_TRACE(std::string("next start: ") + c.after[i]);
    const MyKivoraItem *photo = Record(*kivora, folder, c.after[i]);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(CategoriesOf(photo), std::string(wxString::Format("Place %zu;", i).utf8_str()));
    EXPECT_EQ(photo->m_comment, wxString::Format("comment %zu", i));
  }
  lost = kivora->GetSpecialCategory(SPECIAL_LOST);
  EXPECT_TRUE(lost == nullptr || lost->m_count == 0) << "a photo is \"Lost\" at the next start";
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

// New names given one per row, as the check takes them: two photos that
// swap the case of their names (each a change of case alone) are renamed;
// two that swap their names in other case (a ring) or take another photo's
// name in other case are refused before anything is renamed.
struct BatchCase {
  const char *label;
  std::vector<const char *> files;
  std::vector<const char *> newNames;
  bool refused;
  std::vector<const char *> after; // the folder's files afterwards
};

const BatchCase kBatchCases[] = {
    {"each changes its case", {"a.jpg", "B.jpg"}, {"A.jpg", "b.jpg"}, false, {"A.jpg", "b.jpg"}},
    {"a ring in other case", {"a.jpg", "b.jpg"}, {"B.jpg", "A.jpg"}, true, {"a.jpg", "b.jpg"}},
    {"onto the other's name in other case",
     {"a.jpg", "b.jpg"},
     {"B.jpg", "b.jpg"},
     true,
     {"a.jpg", "b.jpg"}},
};

void RunBatchCase(const BatchCase &c, const wxString &root, int index)
{
  const wxString folder = root + wxString::Format("/batch%d", index);
  ASSERT_TRUE(wxMkdir(folder, 0755));
  std::vector<RenameSource> sources;
  for (const char *name : c.files) {
    ASSERT_TRUE(WriteBytes(folder + "/" + name, name));
    sources.push_back({folder, name});
  }
  RenameBatch batch(sources);
  batch.CheckNames(std::vector<wxString>(c.newNames.begin(), c.newNames.end()));
  EXPECT_EQ(batch.CanRun(), !c.refused);
  const RenameOutcome outcome = batch.Run();
  EXPECT_EQ(outcome.failedRow, -1) << strerror(outcome.error);
  EXPECT_EQ(FolderEntries(folder), std::set<std::string>(c.after.begin(), c.after.end()));
  for (size_t i = 0; i < c.files.size(); ++i) {
    const char *now = c.refused ? c.files[i] : c.newNames[i];
    EXPECT_EQ(ReadBytes(folder + "/" + now), c.files[i]) << "each file keeps its own content";
  }
}

class CaseBlindRenameTest : public ::testing::Test {
 protected:
  CaseBlindRenameTest()
  {
    ResetConfig();
    SetCatalogueProgramDir(m_program.Path());
  }
  ~CaseBlindRenameTest() override { SetCatalogueProgramDir(wxString()); }

  TempDir m_program, m_scratch;
};

TEST_F(CaseBlindRenameTest, OnADiskBlindToCase)
{
  CaseBlindDisk disk;
  const std::string why = disk.Mount(m_scratch.File("disk.img"), m_scratch.File("mnt"));
  if (!why.empty())
    GTEST_SKIP() << why;
  int index = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.label);
    RunCase(c, m_scratch.File("mnt"), index++);
  }
}

TEST_F(CaseBlindRenameTest, OnADiskThatTellsCaseApart)
{
  int index = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.label);
    RunCase(c, m_scratch.Path(), index++);
  }
}

} // namespace

namespace {

TEST_F(CaseBlindRenameTest, BatchesOnBothDisks)
{
  int index = 0;
  for (const BatchCase &c : kBatchCases) {
    SCOPED_TRACE(std::string(c.label) + ", a disk that tells case apart");
    RunBatchCase(c, m_scratch.Path(), index++);
  }
  CaseBlindDisk disk;
  const std::string why = disk.Mount(m_scratch.File("disk.img"), m_scratch.File("mnt"));
  if (!why.empty())
    GTEST_SKIP() << why;
  for (const BatchCase &c : kBatchCases) {
    SCOPED_TRACE(std::string(c.label) + ", a disk blind to case");
    RunBatchCase(c, m_scratch.File("mnt"), index++);
  }
}

} // namespace
