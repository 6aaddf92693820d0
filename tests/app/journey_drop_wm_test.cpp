// A folder added the way a file manager gives it: dropped onto the main
// window (in process: the drop event that the toolkit makes of a drag from
// outside; a drop adds the folder itself, not its subfolders).  The
// location appears in the tree, the grid fills with the thumbnails, and the
// automatic categories appear: Date with the years, File with the type,
// Camera with the EXIF makes.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/config.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <set>

#include "app/frame.h"
#include "catalogue/kivora.h"
#include "files/programdir.h"
#include "resources/iconresources.h"
#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::ExifTags;
using kivora::test::Journey;
using kivora::test::PumpUntil;
using kivora::test::ShowsManyColours;
using std::chrono::milliseconds;

// The labels of every item of the tree, the counts cut off ("Canon [+2]"
// gives "Canon").
std::set<std::string> Labels(wxTreeCtrl *tree)
{
  std::set<std::string> labels;
  std::vector<wxTreeItemId> open = {tree->GetRootItem()};
  while (!open.empty()) {
    const wxTreeItemId item = open.back();
    open.pop_back();
    wxString text = tree->GetItemText(item);
    const size_t bracket = text.find(" [");
    if (bracket != wxString::npos)
      text = text.substr(0, bracket);
    labels.insert(std::string(text.utf8_str()));
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
         child = tree->GetNextChild(item, cookie))
      open.push_back(child);
  }
  return labels;
}

TEST(DropJourney, ADroppedFolderIsCataloguedWithItsThumbnailsAndAutomaticCategories)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("drop");
  kivora::resources::RegisterArtwork();
  kivora::test::ResetConfig();
  wxConfigBase *config = wxConfigBase::Get();
  config->Write("Auto/File/Type", true);
  config->Write("Auto/EXIF", true);
  SetCatalogueProgramDir(journey.ProgramDir());

  const wxString trip = journey.Scratch().File("trip");
  ASSERT_TRUE(wxFileName::Mkdir(trip, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  const struct {
    const char *path;
    const char *make;
    const char *date;
    unsigned char blue;
  } fixtures[] = {{"/a.jpg", "Canon", "2019:01:14 10:00:00", 40},
                  {"/b.jpg", "Canon", "2019:02:02 09:30:00", 120},
                  {"/c.jpg", "Nikon", "2021:03:01 12:00:00", 220}};
  for (const auto &f : fixtures) {
    ASSERT_TRUE(kivora::test::WritePhoto(trip + f.path, wxSize(640, 480), f.blue,
                                         ExifTags{f.make, "X1", f.date}));
  }

  wxWeakRef<MyFrame> frame(new MyFrame(nullptr, wxID_ANY));
  frame->SetSize(30, 20, 1000, 760);
  ASSERT_TRUE(kivora::test::ShowAndWait(frame.get()));
  journey.Shot("empty");

  // The event owns the array of names (it deletes it).
  auto *files = new wxString[1];
  files[0] = trip;
  wxDropFilesEvent drop(wxEVT_DROP_FILES, 1, files);
  drop.SetEventObject(frame.get());
  frame->GetEventHandler()->ProcessEvent(drop);

  MyKivora &kivora = *frame->m_kivora;
  // The folder is read, its photos filed.
  // The grid's idle handler drives the catalogue's work (and repaints the
  // cell of each new thumbnail), so the test only waits.
  // Deadlines for a loaded machine; each wait ends as soon as its
  // condition holds.
  ASSERT_TRUE(PumpUntil([&] { return kivora.m_shownPhotos.GetCount() == 3; }, milliseconds(60000)))
      << kivora.m_shownPhotos.GetCount() << " photos shown";
  const auto labels = [&] { return Labels(frame->TreeCtrlCat); };
  const std::set<std::string> wanted = {"trip", "Date", "2019", "2021", "File", "Camera", "Canon", "Nikon"};
  const auto allThere = [&] {
    const std::set<std::string> now = labels();
    for (const std::string &label : wanted)
      if (!now.count(label))
        return false;
    return true;
  };
  EXPECT_TRUE(PumpUntil(allThere, milliseconds(30000)));
  for (const std::string &label : wanted)
    EXPECT_TRUE(labels().count(label)) << "no tree item \"" << label << "\"";

  // The grid shows the three thumbnails.
  const wxPoint origin = frame->ScrollWinThumbs->ClientToScreen(wxPoint(0, 0));
  const auto cellsDrawn = [&](const wxImage &screen) {
    for (int i = 0; i < 3; ++i)
      if (!ShowsManyColours(screen, wxRect(origin.x + 110 * i + 10, origin.y + 23, 90, 64), 50))
        return false;
    return true;
  };
  const wxImage screen = journey.ShotWhen("catalogued", cellsDrawn);
  EXPECT_TRUE(cellsDrawn(screen)) << "the grid does not show the three thumbnails";

  // Nothing to ask about at the end of a test: the work is thrown away.
  kivora.m_dataModified = false;
  kivora.m_filterModified = false;
  frame->Destroy();
  EXPECT_TRUE(PumpUntil([&] { return !frame; }));
  SetCatalogueProgramDir(wxString());
}

} // namespace
