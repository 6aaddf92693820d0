// A photo opened from the grid as a user opens it: a double click on its
// cell opens its page, which shows it fitted; "+" zooms in (the page fills
// with the picture), Page Down goes to the next photo, Alt+R turns that one
// losslessly (its file then holds jpegtran's pixels) and the page shows it
// upright; Esc closes the page and the grid is back with the turned
// thumbnail.  A page left open while the grid turns its photo shows it
// turned once its tab is chosen again.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::CountPixels;
using kivora::test::IsGridGround;
using kivora::test::Journey;
using kivora::test::MainLayout;
using kivora::test::MeanBlue;
using kivora::test::OnScreen;
using kivora::test::PicturesShown;
using kivora::test::SameJpegPixels;
using kivora::test::ScreenWindow;
using kivora::test::ShowsManyColours;
using std::chrono::milliseconds;

TEST(PhotoPageJourney, OpenedZoomedPagedRotatedAndClosedWithEsc)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  if (std::system("command -v jpegtran > /dev/null") != 0)
    GTEST_SKIP() << "no jpegtran (scripts/install-deps installs it)";
  Journey journey("photopage");
  const wxString photos = journey.Scratch().File("photos");
  ASSERT_TRUE(wxFileName::Mkdir(photos));
  // Larger than the page, so that the page shrinks them to fit.
  const unsigned char blues[] = {40, 220, 120};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(kivora::test::WritePhoto(photos + wxString::Format("/p%d.jpg", i + 1), wxSize(1600, 1200), blues[i]));
  const wxString second = photos + "/p2.jpg";
  // Beside no catalogued folder: the parents of a location are catalogued too.
  kivora::test::TempDir peer;
  const wxString expected = peer.File("expected.jpg");
  ASSERT_EQ(std::system(("jpegtran -rotate 90 -copy all '" + std::string(second.utf8_str()) + "' > '" +
                         std::string(expected.utf8_str()) + "'")
                            .c_str()),
            0);
  ASSERT_TRUE(journey.Prepare({photos}));
  ASSERT_TRUE(journey.Start());
  const ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();

  const auto cellsDrawn = [&](const wxImage &screen) { return PicturesShown(screen, frame, 3) == 3; };
  wxImage screen = journey.ShotWhen("grid", cellsDrawn);
  ASSERT_TRUE(cellsDrawn(screen)) << "the grid did not show the three thumbnails";
  EXPECT_LT(MeanBlue(screen, OnScreen(frame, MainLayout::CellPicture(0))), 80);
  EXPECT_GT(MeanBlue(screen, OnScreen(frame, MainLayout::CellPicture(1))), 180);

  // The page of the first photo: the picture fitted into the page area,
  // with ground left around it.
  const wxRect page = OnScreen(frame, MainLayout::PageArea());
  journey.DoubleClick(frame.At(MainLayout::Cell(0).x, MainLayout::Cell(0).y));
  const auto pictureShown = [&](const wxImage &shot) {
    return ShowsManyColours(shot, wxRect(page.x + page.width / 2 - 50, page.y + page.height / 2 - 50, 100, 100), 50);
  };
  screen = journey.ShotWhen("page-fitted", pictureShown);
  ASSERT_TRUE(pictureShown(screen)) << "the photo page does not show the photo";
  const int fittedGround = CountPixels(screen, page, IsGridGround);
  EXPECT_GT(fittedGround, page.width * page.height / 10) << "the fitted photo leaves no ground around it";
  EXPECT_LT(MeanBlue(screen, wxRect(page.x + page.width / 2 - 50, page.y + page.height / 2 - 50, 100, 100)), 80);

  // The keys go to the page once it has the focus (a click on it).
  journey.Click(wxPoint(page.x + page.width / 2, page.y + page.height / 2));
  // The keypad's "+" (on the US layout of the test's X server the main
  // keyboard's "+" needs Shift, which the page's table does not answer).
  journey.Key(WXK_NUMPAD_ADD);
  journey.Key(WXK_NUMPAD_ADD);
  screen = journey.ShotWhen("zoomed", [&](const wxImage &shot) {
    return CountPixels(shot, page, IsGridGround) < fittedGround / 4;
  });
  EXPECT_LT(CountPixels(screen, page, IsGridGround), fittedGround / 4) << "zooming in did not fill the page";

  // Back to fitted, then the next photo (the blue one).
  journey.Key(WXK_NUMPAD_MULTIPLY);
  journey.Key(WXK_PAGEDOWN);
  const wxRect middle(page.x + page.width / 2 - 50, page.y + page.height / 2 - 50, 100, 100);
  screen = journey.ShotWhen("next-photo", [&](const wxImage &shot) { return MeanBlue(shot, middle) > 180; });
  EXPECT_GT(MeanBlue(screen, middle), 180) << "Page Down did not show the second photo";
  // Beside the middle, right of where an upright photo of this size ends
  // and left of where the landscape one does.
  const wxRect beside(middle.x + 50 + 200 + 20, middle.y, 10, 100);
  EXPECT_EQ(CountPixels(screen, beside, IsGridGround), 0) << "the fitted landscape photo is narrower than expected";

  // Alt+R: the file turned as jpegtran turns it, and the page shows it
  // upright, narrower than wide (more ground beside it).
  journey.Key('R', wxMOD_ALT);
  // The turn replaces the file durably (its data flushed to the disk), which
  // a busy disk can hold up for a while.
  ASSERT_TRUE(kivora::test::PumpUntil([&] { return SameJpegPixels(second, expected); }, milliseconds(60000)))
      << "the second photo's pixels are not jpegtran's turn of them";
  // The information pane's preview shows the new thumbnail, which is made
  // at idle time while the grid is hidden behind the page.
  const wxRect previewMiddle = OnScreen(frame, wxRect(85, 465, 30, 30));
  screen = journey.ShotWhen("rotated", [&](const wxImage &shot) {
    return CountPixels(shot, beside, IsGridGround) == beside.width * beside.height &&
           ShowsManyColours(shot, previewMiddle, 20);
  });
  EXPECT_EQ(CountPixels(screen, beside, IsGridGround), beside.width * beside.height)
      << "the page does not show the turned photo upright";
  EXPECT_TRUE(ShowsManyColours(screen, previewMiddle, 20)) << "the preview lost the turned photo";
  EXPECT_GT(MeanBlue(screen, middle), 150) << "the page shows another photo";

  // Esc closes the page: the grid is back, the second thumbnail upright.
  journey.Key(WXK_ESCAPE);
  const auto gridBack = [&](const wxImage &shot) {
    const wxRect cell = OnScreen(frame, MainLayout::CellPicture(0));
    return ShowsManyColours(shot, cell, 50);
  };
  // The upright thumbnail leaves ground at the left and right of its cell.
  const wxPoint cell = frame.At(MainLayout::Cell(1).x, MainLayout::Cell(1).y);
  const wxRect uprightMiddle(cell.x - 10, cell.y - 40, 20, 80);
  const wxRect besideUpright(cell.x - 52, cell.y - 10, 8, 20);
  const auto secondUpright = [&](const wxImage &shot) {
    return ShowsManyColours(shot, uprightMiddle, 20) &&
           CountPixels(shot, besideUpright, IsGridGround) == besideUpright.width * besideUpright.height;
  };
  // The turned photo's thumbnail is made again at the grid's idle time,
  // which may come after the grid is back with the other cells: the shot
  // waits for both.
  screen = journey.ShotWhen("closed", [&](const wxImage &shot) { return gridBack(shot) && secondUpright(shot); });
  ASSERT_TRUE(gridBack(screen)) << "Esc did not bring the grid back";
  EXPECT_TRUE(ShowsManyColours(screen, uprightMiddle, 20));
  EXPECT_EQ(CountPixels(screen, besideUpright, IsGridGround), 8 * 20) << "the second thumbnail is not upright";

  // The third photo's page stays open while the grid turns that photo: back
  // on the page, the photo is upright there too.
  journey.DoubleClick(frame.At(MainLayout::Cell(2).x, MainLayout::Cell(2).y));
  const auto landscape = [&](const wxImage &shot) {
    return pictureShown(shot) && CountPixels(shot, beside, IsGridGround) == 0;
  };
  screen = journey.ShotWhen("third-page", landscape);
  ASSERT_TRUE(landscape(screen)) << "the third photo's page does not show it";
  // The notebook's tabs, in the main window's client area.
  const wxPoint gridTab = frame.At(274, 18), pageTab = frame.At(364, 18);
  journey.Click(gridTab);
  screen = journey.ShotWhen("grid-behind-page", gridBack);
  ASSERT_TRUE(gridBack(screen)) << "the Thumbnails tab did not bring the grid";
  journey.Click(frame.At(MainLayout::Cell(2).x, MainLayout::Cell(2).y));
  journey.Key('R', wxMOD_ALT);
  const wxString third = photos + "/p3.jpg";
  ASSERT_TRUE(kivora::test::PumpUntil(
      [&] {
        wxLogNull quiet;
        const wxImage turned(third);
        return turned.IsOk() && turned.GetWidth() < turned.GetHeight();
      },
      milliseconds(60000)))
      << "the grid did not turn the third photo";
  journey.Click(pageTab);
  const auto upright = [&](const wxImage &shot) {
    return pictureShown(shot) && CountPixels(shot, beside, IsGridGround) == beside.width * beside.height;
  };
  screen = journey.ShotWhen("turned-from-grid", upright);
  EXPECT_TRUE(upright(screen)) << "the open page still shows the photo as it was before the grid turned it";

  ASSERT_TRUE(journey.CloseSaying(frame, "close-question")) << journey.Log();
  EXPECT_EQ(journey.ExitStatus(), 0);
}

} // namespace
