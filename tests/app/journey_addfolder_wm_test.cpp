// A folder added the way the tree offers it: a right click on "Locations",
// "Add folder", and the toolkit's folder dialog, in which the user types the
// folder's path (Ctrl+L opens GTK's location field).  The location appears
// in the tree below the folders of its path, the grid fills with the
// thumbnails, and the automatic categories appear: Date with the years, File
// with the type, Camera with the EXIF makes.  "Find folders with photos"
// through the same dialog then adds the subfolders that hold pictures.  The
// close's Yes writes the tree into kivora.ini.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "catalogue/records.h"
#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::CountPixels;
using kivora::test::ExifTags;
using kivora::test::HoldsText;
using kivora::test::Journey;
using kivora::test::MainLayout;
using kivora::test::MeanBlue;
using kivora::test::OnScreen;
using kivora::test::ScreenWindow;
using kivora::test::ShowsManyColours;
using std::chrono::milliseconds;

// The middle of `box`.
wxPoint Middle(const wxRect &box) { return wxPoint(box.x + box.width / 2, box.y + box.height / 2); }

// Whether a line of `text` (DOS line ends) is `key` behind the signs that
// the category file puts in front of a key ("=" for an item, "+" and "-"
// for the filter's lists, "%" for a sorted category).
bool HasLine(const std::string &text, const std::string &key)
{
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t signs = line.find_first_not_of("=+-%");
    if (signs != std::string::npos && line.compare(signs, std::string::npos, key) == 0)
      return true;
    start = end + 2;
  }
  return false;
}

TEST(AddFolderJourney, TheTreesCommandAndTheFolderDialogCatalogueAFolder)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("addfolder");
  // The tree finds the folder's row by the beginning of its label
  // (FindTreeLabel), which no other label may share, whatever the folders
  // above the tests' folders are called: the folder's name ends in the
  // scratch folder's own unique letters.
  const wxString name = "quarry_" + wxFileName(journey.Scratch().Path()).GetFullName().AfterLast('-');
  const wxString trip = journey.Scratch().File(name);
  ASSERT_TRUE(wxFileName::Mkdir(trip + "/beach", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  ASSERT_TRUE(wxFileName::Mkdir(trip + "/hills", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  const struct {
    const char *path;
    const char *make;
    const char *date;
    unsigned char blue;
  } fixtures[] = {{"/a.jpg", "Canon", "2019:01:14 10:00:00", 40},
                  {"/b.jpg", "Canon", "2019:02:02 09:30:00", 120},
                  {"/c.jpg", "Nikon", "2021:03:01 12:00:00", 220},
                  {"/beach/d.jpg", "Nikon", "2021:07:04 16:00:00", 160},
                  {"/hills/e.jpg", "Canon", "2022:09:10 11:00:00", 90}};
  for (const auto &f : fixtures) {
    ASSERT_TRUE(kivora::test::WritePhoto(trip + f.path, wxSize(640, 480), f.blue,
                                         ExifTags{f.make, "X1", f.date}));
  }
  // The window's settings, with the EXIF and file type categories on; no
  // category file: the tree starts from the default categories.
  ASSERT_TRUE(journey.Prepare({}, "[Auto]\r\nEXIF=1\r\n[Auto/File]\r\nType=1\r\n"));
  ASSERT_TRUE(wxRemoveFile(journey.ProgramFile("kivora.ini")));
  ASSERT_TRUE(journey.Start());
  const ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();
  journey.Shot("empty");

  // "Locations" (the fifth row) by a right click, "&Add folder" by its
  // mnemonic; the folder dialog starts at "Locations" below the program
  // folder, which does not exist, so GTK shows its recent files: "Home" in
  // its side bar first, then the path typed into the location field.
  journey.RightClick(frame.At(MainLayout::TreeRow(4).x, MainLayout::TreeRow(4).y));
  journey.Wait(milliseconds(500));
  journey.Shot("menu");
  journey.Key('A');
  ASSERT_TRUE(journey.ChooseInFolderDialog("Choose folder", trip, true));

  // The grid shows the folder's own three photos (the subfolders are not
  // added by this command), each its own picture (a, b, c by their blues).
  const auto cellsDrawn = [&](int count) {
    return [&frame, count](const wxImage &screen) {
      for (int i = 0; i < count; ++i)
        if (!ShowsManyColours(screen, OnScreen(frame, MainLayout::CellPicture(i)), 50))
          return false;
      return true;
    };
  };
  wxImage screen = journey.ShotWhen("catalogued", cellsDrawn(3));
  ASSERT_TRUE(cellsDrawn(3)(screen)) << "the grid did not show the three thumbnails";
  EXPECT_FALSE(ShowsManyColours(screen, OnScreen(frame, MainLayout::CellPicture(3)), 50)) << "a fourth photo";
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(MeanBlue(screen, OnScreen(frame, MainLayout::CellPictureBelowMarks(i))), fixtures[i].blue, 25)
        << "cell " << i << " does not show " << fixtures[i].path;

  // The tree: "Locations" opened to the end ("*" on the selected item) shows
  // "CDs" and the folders of the path, one row and one step in each, down to
  // the folder itself; the rows that the tree's pane has room for are
  // checked (the path's length depends on where the tests' folders are).
  journey.Click(frame.At(MainLayout::TreeRow(4).x, MainLayout::TreeRow(4).y));
  journey.Key(WXK_NUMPAD_MULTIPLY);
  journey.Wait(milliseconds(600));
  screen = journey.Shot("locations-opened");
  const int depth = static_cast<int>(FolderToCategoryPath(trip).Freq('/')) + 1;
  const wxRect pane = OnScreen(frame, MainLayout::TreeArea());
  int checked = 0;
  for (int level = 1; level <= depth; ++level) {
    const wxRect label = OnScreen(frame, MainLayout::TreeLabel(5 + level, level));
    if (!pane.Contains(label))
      break;
    EXPECT_TRUE(HoldsText(screen, label)) << "no folder row " << level << " of " << depth << " below Locations";
    ++checked;
  }
  EXPECT_GE(checked, 2) << "the tree shows too few rows to check";

  // The folder's row, found by its label and scrolled into view, by a right
  // click: "Find folders &with photos" with the same dialog (it starts in
  // the folder itself) adds the subfolders.
  const wxRect folderRow = journey.FindTreeLabel(frame, name, "folder-found");
  ASSERT_FALSE(folderRow.IsEmpty()) << "the tree selected no row for the folder's label";
  EXPECT_GT(folderRow.y, OnScreen(frame, MainLayout::TreeLabel(4)).GetBottom()) << "the found row is no folder";
  journey.RightClick(Middle(folderRow));
  journey.Wait(milliseconds(500));
  journey.Shot("folder-menu");
  journey.Key('W');
  ASSERT_TRUE(journey.ChooseInFolderDialog("Choose where to start search", trip, false));
  screen = journey.ShotWhen("subfolders", cellsDrawn(5));
  ASSERT_TRUE(cellsDrawn(5)(screen)) << "the grid did not show the five thumbnails";
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(MeanBlue(screen, OnScreen(frame, MainLayout::CellPictureBelowMarks(i))), fixtures[i].blue, 25)
        << "cell " << i << " does not show " << fixtures[i].path;
  // The folder's row, found again (the new rows may have moved it) and
  // opened: its first subfolder "beach" is the next item, which the tree
  // finds by its label, one step further in than the folder.  kivora.ini
  // holds both subfolders, below.
  const wxRect folderAgain = journey.FindTreeLabel(frame, name, "folder-found-again");
  ASSERT_FALSE(folderAgain.IsEmpty()) << "the tree selected no row for the folder's label";
  journey.Key(WXK_NUMPAD_MULTIPLY);
  const wxRect beach = journey.FindTreeLabel(frame, "beach", "subfolder-found");
  ASSERT_FALSE(beach.IsEmpty()) << "no subfolder row below the folder";
  // Up selects the folder again ("beach" is its first subfolder) without
  // scrolling the tree sideways, which finding "beach" may have done: both
  // labels are measured at one scroll position.  The tree's indent is 15
  // pixels a step.  Up does not scroll the tree either: with "beach" on
  // its top row (a deep checkout puts more rows above it) the folder's row
  // is out of view, and the vertical wheel, which leaves the sideways
  // position alone, brings it in.
  journey.Key(WXK_UP);
  // Up is taken once "beach" is no longer the one row selected.
  const auto upTaken = [&frame, &beach](const wxImage &shot) {
    const std::vector<wxRect> labels = kivora::test::SelectedTreeLabels(shot, frame);
    return labels.empty() || (labels.size() == 1 && labels.front().y != beach.y);
  };
  const auto folderSelected = [&frame](const wxImage &shot) {
    return kivora::test::SelectedTreeLabels(shot, frame).size() == 1;
  };
  const wxRect treeArea = OnScreen(frame, MainLayout::TreeArea());
  const wxPoint overTree(treeArea.x + treeArea.width / 2, treeArea.y + treeArea.height / 2);
  wxImage selectedShot = journey.ShotWhen("folder-selected-again", upTaken);
  for (int notch = 0; notch < 80 && upTaken(selectedShot) && !folderSelected(selectedShot); ++notch) {
    journey.Wheel(overTree, true);
    selectedShot = journey.ShotWhen("folder-selected-again", folderSelected, milliseconds(500));
  }
  const std::vector<wxRect> folderLabel = kivora::test::SelectedTreeLabels(selectedShot, frame);
  ASSERT_EQ(folderLabel.size(), 1u) << "Up from the subfolder selected no one row";
  EXPECT_NEAR(beach.x - folderLabel.front().x, 15, 2) << "the row found is not one step further in than the folder's";

  // Closing asks (the folder dialog changed the filter settings, the new
  // photos the data); Yes writes the tree and the folders' databases.
  bool asked = false;
  ASSERT_TRUE(journey.CloseSaying(frame, "save-question", &asked)) << journey.Log();
  EXPECT_TRUE(asked);
  EXPECT_EQ(journey.ExitStatus(), 0);
  const std::string tree = kivora::test::ReadBytes(journey.ProgramFile("kivora.ini"));
  const std::string location = "dir||Locations/" + std::string(FolderToCategoryPath(trip).utf8_str());
  for (const std::string &line :
       {location, location + "/beach", location + "/hills", std::string("||Date/2019"), std::string("||Date/2019/January/14"), std::string("||Date/2021"),
        std::string("||Date/2022"), std::string("||File/Type/jpg"), std::string("||Camera/Canon"),
        std::string("||Camera/Nikon")})
    EXPECT_TRUE(HasLine(tree, line)) << "kivora.ini has no line ending in " << line << ":\n" << tree;
  for (const char *folder : {"", "/beach", "/hills"})
    EXPECT_TRUE(wxFileName::FileExists(trip + folder + "/_kivora_/_kivora_.ini")) << "no database in trip" << folder;
}

} // namespace
