// The selection exported as a user exports it: every photo of a catalogued
// folder selected in the grid (Ctrl+A), the grid's context menu opened by a
// right click on a cell and its Export item chosen; in the dialog a new
// target folder is typed, the database copy and the album (the Gallery
// template) are ticked, and Start copies the pictures, writes the album
// page and the database copy and closes the dialog.  The copies hold the
// photos' bytes, the page names every picture, the catalogue's own reader
// reads the database copy back, and headless Chromium shows the page with
// one cell per picture, each with its photo's blue.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include <algorithm>
#include <map>
#include <vector>

#include "support/browser.h"
#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::Journey;
using kivora::test::PicturesShown;
using kivora::test::ReadBytes;
using kivora::test::ScreenWindow;
using std::chrono::milliseconds;

// The export dialog's places, from the top left of its client area, at its
// fitted size in the test's theme (found in its screenshot).
struct ExportLayout {
  static wxPoint WithDatabase() { return wxPoint(255, 51); }
  static wxPoint Folder() { return wxPoint(199, 107); }
  static wxPoint AddHtml() { return wxPoint(19, 387); }
  static wxPoint Start() { return wxPoint(340, 505); }
};

TEST(ExportJourney, TheSelectionGoesOutWithAnAlbumAndADatabaseCopy)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("export");
  const wxString photos = journey.Scratch().File("photos");
  ASSERT_TRUE(wxFileName::Mkdir(photos));
  const unsigned char blues[] = {30, 100, 170, 240};
  std::vector<wxString> names;
  for (int i = 0; i < 4; ++i) {
    names.push_back(wxString::Format("p%d.jpg", i + 1));
    ASSERT_TRUE(kivora::test::WritePhoto(photos + "/" + names.back(), wxSize(640, 480), blues[i]));
  }
  const wxString target = journey.Scratch().File("album");
  ASSERT_TRUE(journey.Prepare({photos}));
  ASSERT_TRUE(journey.Start());
  const ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();

  const auto cellsDrawn = [&](const wxImage &screen) { return PicturesShown(screen, frame, 4) == 4; };
  wxImage screen = journey.ShotWhen("grid", cellsDrawn);
  ASSERT_TRUE(cellsDrawn(screen)) << "the grid did not show the four thumbnails";

  // Every photo selected, the context menu of a cell, its Export item.
  const ScreenWindow dialog = journey.ChooseFromGridMenu(frame, 2, 'E', "Export");
  ASSERT_TRUE(dialog.IsOk()) << "the Export item opened no dialog\n" << journey.Log();
  journey.Shot("dialog");

  // A new folder typed into the folder field, the database copy and the
  // album ticked (Gallery, the only template, is chosen already); Start.
  journey.Click(dialog.At(ExportLayout::Folder().x, ExportLayout::Folder().y));
  journey.Type(target);
  journey.Click(dialog.At(ExportLayout::WithDatabase().x, ExportLayout::WithDatabase().y));
  journey.Click(dialog.At(ExportLayout::AddHtml().x, ExportLayout::AddHtml().y));
  journey.Shot("options");
  journey.Click(dialog.At(ExportLayout::Start().x, ExportLayout::Start().y));
  // The run closes the dialog when it is done.
  ASSERT_TRUE(journey.WaitForNoWindow("Export", milliseconds(30000))) << "the export did not end";
  journey.Shot("exported");
  ASSERT_TRUE(journey.CloseSaying(frame, "close")) << journey.Log();
  EXPECT_EQ(journey.ExitStatus(), 0);

  // Every photo copied byte for byte, the page names each of them, and the
  // database copy beside the pictures is read back by the catalogue.
  const wxString page = target + "/index.html";
  const std::string html = ReadBytes(page);
  ASSERT_FALSE(html.empty()) << "no album page";
  const std::map<wxString, kivora::test::PhotoRecord> records = kivora::test::ReadFolderRecords(target + "/images");
  for (const wxString &name : names) {
    SCOPED_TRACE(std::string(name.utf8_str()));
    EXPECT_EQ(ReadBytes(target + "/images/" + name), ReadBytes(photos + "/" + name)) << "not copied whole";
    EXPECT_NE(html.find("images/_kivora_/" + std::string(name.utf8_str())), std::string::npos)
        << "the page does not show it";
    EXPECT_TRUE(wxFileName::FileExists(target + "/images/_kivora_/" + name)) << "no thumbnail beside the page";
    EXPECT_EQ(records.count(name), 1u) << "not in the database copy";
  }
  EXPECT_EQ(records.size(), names.size());

  // The page in a browser: one white cell per picture, each showing one of
  // the photos' blues, every blue once.
  if (!kivora::test::HaveChromium())
    GTEST_SKIP() << "Chromium is missing (scripts/install-deps installs it): the album was not rendered";
  const wxImage album = kivora::test::RenderPage(page, journey.Scratch().File("album.png"),
                                                 journey.Scratch().File("profile"));
  ASSERT_TRUE(album.IsOk()) << "Chromium did not render the album";
  EXPECT_TRUE(journey.SaveStep("album", album));
  const std::vector<wxRect> cells = kivora::test::WhiteBoxes(album, 100);
  ASSERT_EQ(cells.size(), names.size()) << "the album does not show one cell per picture";
  std::vector<int> shown;
  for (const wxRect &cell : cells)
    shown.push_back(kivora::test::MedianBlueOfColour(album, cell));
  std::sort(shown.begin(), shown.end());
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_NEAR(shown[i], blues[i], 12) << "cell " << i << " does not show its photo";
}

}  // namespace
