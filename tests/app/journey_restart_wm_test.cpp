// The program closed with work to keep and started again: a Date category
// shown by a double click (the filter), a thumbnail size chosen on its
// slider, the window made smaller by its corner and a comment typed for a
// photo; Alt+F4 asks the save question, Yes writes the data; the next start
// shows the same tree and filter, the same comment, the same window size
// and the same slider.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::CountPixels;
using kivora::test::ExifTags;
using kivora::test::IsGridGround;
using kivora::test::Journey;
using kivora::test::MainLayout;
using kivora::test::OnScreen;
using kivora::test::PicturesShown;
using kivora::test::ReadSetting;
using kivora::test::SameImage;
using kivora::test::ScreenWindow;
using kivora::test::ShowsManyColours;
using std::chrono::milliseconds;

// The pixels of `area` of `image`, for comparing what two shots show there.
wxImage Part(const wxImage &image, const wxRect &area) { return image.GetSubImage(area); }

// Below the picture of the first cell at the thumbnail size of 100 (ground
// and caption there) and inside it at 200.
wxRect BelowSmallCell() { return wxRect(230, 150, 80, 40); }

// The information pane's details page: its tab is the one after the
// preview's, which may be scrolled out of a narrow pane, so the preview's
// tab is clicked and the arrow key moves on to the next.
void OpenDetails(Journey &journey, const ScreenWindow &frame)
{
  journey.Click(frame.At(65, frame.rect.height - 62));
  journey.Key(WXK_RIGHT);
  journey.Wait(milliseconds(500));
}

TEST(RestartJourney, TheSaveQuestionThenTheSameTreeFilterCommentWindowAndSliders)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("restart");
  const wxString photos = journey.Scratch().File("photos");
  ASSERT_TRUE(wxFileName::Mkdir(photos));
  const struct {
    const char *name;
    const char *date;
    unsigned char blue;
  } fixtures[] = {{"a.jpg", "2019:07:14 10:00:00", 40}, {"b.jpg", "2019:08:02 09:30:00", 120},
                  {"c.jpg", "2021:03:01 12:00:00", 220}};
  for (const auto &f : fixtures) {
    ASSERT_TRUE(kivora::test::WritePhoto(photos + "/" + f.name, wxSize(640, 480), f.blue,
                                         ExifTags{"Nikon", "D70", f.date}));
  }
  ASSERT_TRUE(journey.Prepare({photos}));
  const wxString cfg = journey.ProgramFile("kivora.cfg");
  ASSERT_TRUE(journey.Start());
  ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();

  const auto cellsDrawn = [&](const wxImage &screen) { return PicturesShown(screen, frame, 3) == 3; };
  wxImage screen = journey.ShotWhen("grid", cellsDrawn);
  ASSERT_TRUE(cellsDrawn(screen)) << "the grid did not show the three thumbnails";
  // Time for the automatic filing into Date and Camera.
  journey.Wait(milliseconds(1500));
  screen = journey.Shot("tree");

  // Date (the third row) opened by its button, its first year shown by a
  // double click.
  const wxPoint date = frame.At(MainLayout::TreeRow(2).x, MainLayout::TreeRow(2).y);
  journey.Click(wxPoint(date.x - 58, date.y));
  journey.Wait(milliseconds(500));
  journey.Shot("date-opened");
  const wxPoint year = frame.At(MainLayout::TreeRow(3, 1).x, MainLayout::TreeRow(3, 1).y);
  journey.DoubleClick(year);
  journey.Wait(milliseconds(1000));
  screen = journey.Shot("year-shown");

  // The grid shows the year's two photos alone.
  screen = journey.ShotWhen("year-shown-2", [&](const wxImage &shot) {
    return CountPixels(shot, OnScreen(frame, MainLayout::CellPicture(2)), IsGridGround) == 90 * 64;
  }, milliseconds(5000));
  EXPECT_EQ(CountPixels(screen, OnScreen(frame, MainLayout::CellPicture(2)), IsGridGround), 90 * 64)
      << "the year's filter shows a third photo";

  // The first photo selected, the details page (the page after the preview:
  // its tab, then the arrow key), a comment typed.
  journey.Click(frame.At(MainLayout::Cell(0).x, MainLayout::Cell(0).y));
  OpenDetails(journey, frame);
  journey.Click(frame.At(105, frame.rect.height - 123));
  journey.Type("Beach at dawn");
  journey.Wait(milliseconds(500));
  journey.Shot("comment");

  // The thumbnail size slider: a click on its track right of the knob.
  journey.Click(frame.At(824, frame.rect.height - 21));
  journey.Wait(milliseconds(1000));
  screen = journey.Shot("slider");
  EXPECT_TRUE(ShowsManyColours(screen, OnScreen(frame, BelowSmallCell()), 50)) << "the cells did not grow";

  // Smaller by the corner grip.
  const wxSize before = frame.rect.GetSize();
  journey.Drag(frame.At(before.x - 8, before.y - 8), frame.At(before.x - 108, before.y - 68));
  frame = journey.WaitForWindow("Kivora", wxSize(800, 500));
  ASSERT_TRUE(frame.IsOk());
  screen = journey.Shot("resized");
  EXPECT_NE(frame.rect.GetSize(), before) << "the corner grip did not resize the window";
  const wxRect comment = OnScreen(frame, wxRect(4, frame.rect.height - 165, 180, 40));
  const wxImage typed = Part(screen, comment);
  EXPECT_TRUE(ShowsManyColours(screen, comment, 2)) << "the comment field shows no text";

  bool asked = false;
  ASSERT_TRUE(journey.CloseSaying(frame, "save-question", &asked)) << journey.Log();
  EXPECT_TRUE(asked) << "the typed comment did not make the close ask";
  EXPECT_EQ(journey.ExitStatus(), 0);
  const long width = ReadSetting(cfg, "Frame/Width"), height = ReadSetting(cfg, "Frame/Height");
  const long thumb = ReadSetting(cfg, "Frame/Slider/Thumb");
  EXPECT_NE(thumb, 7) << "the slider's new place was not written";
  const std::string tree = kivora::test::ReadBytes(journey.ProgramFile("kivora.ini"));
  EXPECT_NE(tree.find("+||Date/2019"), std::string::npos) << tree;
  const std::string database = kivora::test::ReadBytes(photos + "/_kivora_/_kivora_.ini");
  EXPECT_NE(database.find("Beach at dawn"), std::string::npos) << database;

  ASSERT_TRUE(journey.Start());
  const ScreenWindow again = journey.WaitForWindow("Kivora", wxSize(700, 400));
  ASSERT_TRUE(again.IsOk()) << journey.Log();
  EXPECT_EQ(again.rect.GetSize(), frame.rect.GetSize()) << "the window size did not come back";
  const auto restarted = [&](const wxImage &shot) {
    return ShowsManyColours(shot, OnScreen(again, MainLayout::CellPicture(0)), 50);
  };
  screen = journey.ShotWhen("restarted", restarted);
  ASSERT_TRUE(restarted(screen));
  journey.Wait(milliseconds(1000));
  // The filter again: the year's two photos in cells of the slider's size.
  screen = journey.Shot("filter-again");
  EXPECT_TRUE(ShowsManyColours(screen, OnScreen(again, BelowSmallCell()), 50)) << "the cells are not the slider's size";
  EXPECT_EQ(CountPixels(screen, OnScreen(again, wxRect(230 + 440, 80, 80, 80)), IsGridGround), 80 * 80)
      << "a third photo is shown";
  journey.Click(again.At(MainLayout::Cell(0).x, MainLayout::Cell(0).y));
  OpenDetails(journey, again);
  screen = journey.Shot("comment-again");
  const wxRect commentAgain = OnScreen(again, wxRect(4, again.rect.height - 165, 180, 40));
  EXPECT_TRUE(SameImage(Part(screen, commentAgain), typed)) << "the comment field does not show the same comment";
  ASSERT_TRUE(journey.CloseSaying(again, "second-close"));
  EXPECT_EQ(ReadSetting(cfg, "Frame/Width"), width);
  EXPECT_EQ(ReadSetting(cfg, "Frame/Height"), height);
  EXPECT_EQ(ReadSetting(cfg, "Frame/Slider/Thumb"), thumb);
}

} // namespace
