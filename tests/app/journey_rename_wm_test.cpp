// Two photos renamed as a user renames them: both selected in the grid
// (Ctrl+A), the context menu's Rename item opens the rename dialog, a
// search text and its replacement are typed into its two fields and OK
// gives both files their new names.  Their categories and comments follow
// them: after the close's Yes the folder's database holds them under the
// new names only, and the next start shows both photos again.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include <map>

#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::Journey;
using kivora::test::MainLayout;
using kivora::test::MeanBlue;
using kivora::test::OnScreen;
using kivora::test::PicturesShown;
using kivora::test::ReadBytes;
using kivora::test::ScreenWindow;
using kivora::test::WriteBytes;
using std::chrono::milliseconds;

// The record of one photo in a folder database, as the program writes it.
std::string Record(const std::string &name, const std::string &category, const std::string &comment)
{
  return "<file>\r\n<name>\r\n" + name + "\r\n</name>\r\n<categories>\r\n" + category +
         "\r\n</categories>\r\n<comment>\r\n" + comment + "\r\n</comment>\r\n</file>\r\n";
}

TEST(RenameJourney, SearchAndReplaceRenamesBothAndTheirCategoriesAndCommentsFollow)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("rename");
  const wxString photos = journey.Scratch().File("photos");
  ASSERT_TRUE(wxFileName::Mkdir(photos + "/_kivora_", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  ASSERT_TRUE(kivora::test::WritePhoto(photos + "/holiday-1.jpg", wxSize(640, 480), 40));
  ASSERT_TRUE(kivora::test::WritePhoto(photos + "/holiday-2.jpg", wxSize(640, 480), 220));
  ASSERT_TRUE(WriteBytes(photos + "/_kivora_/_kivora_.ini",
                         Record("holiday-1.jpg", "||Places/Paris", "the first evening") +
                             Record("holiday-2.jpg", "||People/Ann", "Ann at the harbour")));
  ASSERT_TRUE(journey.Prepare({photos}));
  // The tree holds the two categories beside the location.
  const wxString tree = journey.ProgramFile("kivora.ini");
  std::string categories = ReadBytes(tree);
  categories.insert(categories.find("</categories>"), "||Places\r\n||Places/Paris\r\n||People\r\n||People/Ann\r\n");
  ASSERT_TRUE(WriteBytes(tree, categories));

  ASSERT_TRUE(journey.Start());
  const ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();
  const auto cellsDrawn = [](const ScreenWindow &window, const wxImage &screen) {
    return PicturesShown(screen, window, 2) == 2;
  };
  wxImage screen = journey.ShotWhen("grid", [&](const wxImage &shot) { return cellsDrawn(frame, shot); });
  ASSERT_TRUE(cellsDrawn(frame, screen)) << "the grid did not show the two thumbnails";

  // Both selected, the context menu of a cell, its Rename item.
  const ScreenWindow dialog = journey.ChooseFromGridMenu(frame, 1, 'R', "Rename Multiple Files");
  ASSERT_TRUE(dialog.IsOk()) << "the Rename item opened no dialog\n" << journey.Log();
  // The search field has the focus; Tab goes on to the replacement.
  journey.Type("holiday");
  journey.Key(WXK_TAB);
  journey.Type("trip");
  journey.Shot("typed");
  // OK, the right one of the two buttons in the dialog's lower right corner
  // (Cancel is the default button: Enter would not rename).
  journey.Click(dialog.At(dialog.rect.width - 63, dialog.rect.height - 26));
  ASSERT_TRUE(journey.WaitForNoWindow("Rename Multiple Files")) << "OK did not close the dialog";
  const wxString renamed[] = {photos + "/trip-1.jpg", photos + "/trip-2.jpg"};
  ASSERT_TRUE(kivora::test::PumpUntil(
      [&] { return wxFileName::FileExists(renamed[0]) && wxFileName::FileExists(renamed[1]); }, milliseconds(10000)))
      << "the files did not get their new names";
  EXPECT_FALSE(wxFileName::FileExists(photos + "/holiday-1.jpg"));
  EXPECT_FALSE(wxFileName::FileExists(photos + "/holiday-2.jpg"));
  // The grid shows them still, once the catalogue has taken the new names.
  screen = journey.ShotWhen("renamed", [&](const wxImage &shot) { return cellsDrawn(frame, shot); });
  EXPECT_TRUE(cellsDrawn(frame, screen)) << "the renamed photos left the grid";

  bool asked = false;
  ASSERT_TRUE(journey.CloseSaying(frame, "close-question", &asked)) << journey.Log();
  EXPECT_TRUE(asked) << "the new names were not offered for saving";
  EXPECT_EQ(journey.ExitStatus(), 0);

  // The folder's database: the two photos under their new names only, each
  // with its category and comment.
  const std::map<wxString, kivora::test::PhotoRecord> records = kivora::test::ReadFolderRecords(photos);
  ASSERT_EQ(records.size(), 2u) << ReadBytes(photos + "/_kivora_/_kivora_.ini");
  ASSERT_EQ(records.count("trip-1.jpg"), 1u) << ReadBytes(photos + "/_kivora_/_kivora_.ini");
  ASSERT_EQ(records.count("trip-2.jpg"), 1u) << ReadBytes(photos + "/_kivora_/_kivora_.ini");
  EXPECT_EQ(records.at("trip-1.jpg").categories, "Places/Paris;");
  EXPECT_EQ(records.at("trip-1.jpg").comment, "the first evening");
  EXPECT_EQ(records.at("trip-2.jpg").categories, "People/Ann;");
  EXPECT_EQ(records.at("trip-2.jpg").comment, "Ann at the harbour");

  // The next start shows both, in the order of their new names.
  ASSERT_TRUE(journey.Start());
  const ScreenWindow again = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(again.IsOk()) << journey.Log();
  screen = journey.ShotWhen("restarted", [&](const wxImage &shot) { return cellsDrawn(again, shot); });
  ASSERT_TRUE(cellsDrawn(again, screen)) << "the next start does not show the two photos";
  EXPECT_LT(MeanBlue(screen, OnScreen(again, MainLayout::CellPicture(0))), 80) << "trip-1.jpg first";
  EXPECT_GT(MeanBlue(screen, OnScreen(again, MainLayout::CellPicture(1))), 180) << "trip-2.jpg second";
  ASSERT_TRUE(journey.CloseSaying(again, "closed-again")) << journey.Log();
}

}  // namespace
