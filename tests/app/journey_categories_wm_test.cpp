// Categories as a user meets them: a year of the automatic Date category
// shown by a double click (the grid shows exactly its photos), one of its
// months put on the excluding list from the filter page (the grid drops its
// photo), the details page listing the categories of the selected photo,
// and a comment typed for it, which the close's Yes writes into the
// folder's database.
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
using kivora::test::MeanBlue;
using kivora::test::OnScreen;
using kivora::test::PicturesShown;
using kivora::test::ScreenWindow;
using kivora::test::ShowsManyColours;
using std::chrono::milliseconds;

// The number of text lines in `area`: runs of pixel rows that hold
// something darker than the list's white ground.
int TextLines(const wxImage &screen, const wxRect &area)
{
  int lines = 0;
  bool inLine = false;
  for (int y = area.y; y < area.y + area.height; ++y) {
    const bool ink = CountPixels(screen, wxRect(area.x, y, area.width, 1), [](unsigned char r, unsigned char g,
                                                                              unsigned char b) {
                       return r + g + b < 3 * 200;
                     }) > 0;
    if (ink && !inLine)
      ++lines;
    inLine = ink;
  }
  return lines;
}

TEST(CategoriesJourney, AYearShownAMonthExcludedTheDetailsListAndAComment)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("categories");
  const wxString photos = journey.Scratch().File("photos");
  ASSERT_TRUE(wxFileName::Mkdir(photos));
  const struct {
    const char *name;
    const char *date;
    unsigned char blue;
  } fixtures[] = {{"a.jpg", "2019:01:14 10:00:00", 40},
                  {"b.jpg", "2019:02:02 09:30:00", 120},
                  {"c.jpg", "2021:03:01 12:00:00", 220},
                  {"d.jpg", "2021:05:09 08:00:00", 180}};
  for (const auto &f : fixtures) {
    ASSERT_TRUE(kivora::test::WritePhoto(photos + "/" + f.name, wxSize(640, 480), f.blue,
                                         ExifTags{"Canon", "EOS 300D", f.date}));
  }
  ASSERT_TRUE(journey.Prepare({photos}));
  ASSERT_TRUE(journey.Start());
  const ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();
  wxImage screen = journey.ShotWhen("grid", [&](const wxImage &shot) { return PicturesShown(shot, frame, 4) == 4; });
  ASSERT_EQ(PicturesShown(screen, frame, 5), 4) << "the grid did not show the four photos";
  // Time for the automatic filing into Date.
  journey.Wait(milliseconds(1500));

  // Date (the third row) opened by its button, its first year (2019) shown
  // by a double click: the grid shows its two photos alone.
  journey.Click(frame.At(17, MainLayout::TreeRow(2).y));
  journey.Wait(milliseconds(500));
  journey.DoubleClick(frame.At(MainLayout::TreeRow(3, 1).x, MainLayout::TreeRow(3, 1).y));
  const auto twoShown = [&](const wxImage &shot) { return PicturesShown(shot, frame, 5) == 2; };
  screen = journey.ShotWhen("year-shown", twoShown);
  ASSERT_TRUE(twoShown(screen)) << "the year does not show exactly its two photos";
  EXPECT_LT(MeanBlue(screen, OnScreen(frame, MainLayout::CellPicture(0))), 80) << "a.jpg first";
  EXPECT_NEAR(MeanBlue(screen, OnScreen(frame, MainLayout::CellPicture(1))), 120, 20) << "b.jpg second";

  // The year opened (each month has a row, January first), its second month (February, b.jpg's) selected and put on the
  // excluding list by the filter page's lower "+" (the pane's fourth page,
  // three arrows on from the preview).
  journey.Click(frame.At(31, MainLayout::TreeRow(3).y));
  journey.Wait(milliseconds(500));
  journey.Shot("year-opened");
  journey.Click(frame.At(MainLayout::TreeRow(5, 2).x, MainLayout::TreeRow(5, 2).y));
  for (int i = 0; i < 3; ++i)
    journey.Click(frame.At(196, frame.rect.height - 62));
  journey.Wait(milliseconds(500));
  journey.Shot("filter-page");
  journey.Click(frame.At(155, 502));
  const auto oneShown = [&](const wxImage &shot) { return PicturesShown(shot, frame, 5) == 1; };
  screen = journey.ShotWhen("month-excluded", oneShown);
  ASSERT_TRUE(oneShown(screen)) << "excluding the month does not leave one photo";
  EXPECT_LT(MeanBlue(screen, OnScreen(frame, MainLayout::CellPicture(0))), 80) << "a.jpg stays";
  EXPECT_GE(TextLines(screen, OnScreen(frame, wxRect(4, 530, 200, 60))), 1) << "the excluding list is empty";

  // The photo selected, the details page (two arrows back): its categories
  // listed (location, New, its day of Date and more), then a comment.
  journey.Click(frame.At(MainLayout::Cell(0).x, MainLayout::Cell(0).y));
  for (int i = 0; i < 2; ++i)
    journey.Click(frame.At(13, frame.rect.height - 62));
  journey.Wait(milliseconds(800));
  screen = journey.Shot("details");
  EXPECT_GE(TextLines(screen, OnScreen(frame, wxRect(20, 360, 180, 150))), 3)
      << "the details page does not list the photo's categories";
  journey.Click(frame.At(105, frame.rect.height - 123));
  journey.Type("Two boats");
  journey.Wait(milliseconds(500));
  screen = journey.Shot("comment");
  EXPECT_TRUE(ShowsManyColours(screen, OnScreen(frame, wxRect(4, frame.rect.height - 165, 180, 40)), 2))
      << "the comment field shows no text";

  bool asked = false;
  ASSERT_TRUE(journey.CloseSaying(frame, "save-question", &asked)) << journey.Log();
  EXPECT_TRUE(asked);
  const std::string database = kivora::test::ReadBytes(photos + "/_kivora_/_kivora_.ini");
  EXPECT_NE(database.find("Two boats"), std::string::npos) << database;
  const std::string tree = kivora::test::ReadBytes(journey.ProgramFile("kivora.ini"));
  EXPECT_NE(tree.find("+||Date/2019\r\n"), std::string::npos) << tree;
  // The month keeps its sorted sign "%" behind the excluding "-".
  EXPECT_NE(tree.find("-%||Date/2019/February\r\n"), std::string::npos) << tree;
}

} // namespace
