// The photo page's rules that need no window: the zoom rule (divisor,
// margins, scroll positions and ranges from the picture, the page and the
// state before), the caption font's size and the captions' anchors.
#include <gtest/gtest.h>

#include "views/photoview.h"

namespace {

using Zoom = MyPhotoView::ZoomState;

// The ranges come last and default to 0, since the states before a zoom and the rows where nothing
// changes leave them out.
Zoom State(int zoom, int marginX, int marginY, int scrollX, int scrollY, int rangeX = 0, int rangeY = 0)
{
  Zoom z;
  z.zoom = zoom;
  z.marginX = marginX;
  z.marginY = marginY;
  z.scrollX = scrollX;
  z.scrollY = scrollY;
  z.rangeX = rangeX;
  z.rangeY = rangeY;
  return z;
}

// Margins are in picture pixels, while scroll positions and ranges are in shown pixels. Fitting
// 4000x3000 into 1000x800 takes the larger ratio, 4, plus 1. The margins are then (1000 * 5 -
// 4000) / 2 = 500 and (800 * 5 - 3000) / 2 = 500, and the ranges (4000 + 2 * 500) / 5 = 1000 and
// (3000 + 2 * 500) / 5 = 800.
TEST(PhotoZoom, TheZoomRuleTable)
{
  const wxSize big(4000, 3000), page(1000, 800);
  const struct {
    const char *what;
    wxSize picture, client;
    Zoom before;
    // A request of -1 fits the picture, and x and y of -1 stand for the page's centre. The point
    // under x, y stays in place: going from 5 to 4 around 500 scrolls to (0 + 500) * 5 / 4 - 500 =
    // 125. The result is held to the range less the page, so 4599 becomes 5000 - 1000 = 4000.
    int request, x, y;
    int result;
    Zoom after;  // ranges only where the result is 0
  } rows[] = {
      {"fit: ratio 4, plus 1, centred", big, page, State(-1, 0, 0, 0, 0), -1, -1, -1, 0,
       State(5, 500, 500, 0, 0, 1000, 800)},
      {"zoom in once around the centre keeps the margins", big, page, State(5, 500, 500, 0, 0), 4, -1, -1, 0,
       State(4, 500, 500, 125, 100, 1250, 1000)},
      {"zoom in around the mouse", big, page, State(4, 500, 500, 125, 100), 3, 0, 0, 0,
       State(3, 500, 500, 166, 133, 1666, 1333)},
      {"zoom in stops at 1", big, page, State(1, 500, 500, 0, 0), 1, -1, -1, -1, State(1, 500, 500, 0, 0)},
      {"zoom out to one step beyond the fit", big, page, State(5, 500, 500, 0, 0), 6, -1, -1, 0,
       State(6, 1000, 900, 0, 0, 1000, 800)},
      {"and no further", big, page, State(6, 1000, 900, 0, 0), 7, -1, -1, -1, State(6, 1000, 900, 0, 0)},
      {"not fitted yet: zoom out (0) fits", big, page, State(-1, 0, 0, 0, 0), 0, -1, -1, 0,
       State(5, 500, 500, 0, 0, 1000, 800)},
      {"fitting a fitted picture changes nothing", big, page, State(5, 500, 500, 0, 0), -1, -1, -1, -1,
       State(5, 500, 500, 0, 0)},
      {"zoom 1 at the lower right corner", big, page, State(5, 500, 500, 0, 0), 1, 1000, 800, 0,
       State(1, 500, 500, 4000, 3200, 5000, 4000)},
      {"kept within the range", big, page, State(2, 500, 500, 1800, 1500), 1, 999, 799, 0,
       State(1, 500, 500, 4000, 3200, 5000, 4000)},
      {"a small picture fits at 1 and is centred", wxSize(300, 200), page, State(-1, 0, 0, 0, 0), -1, -1, -1, 0,
       State(1, 350, 300, 0, 0, 1000, 800)},
      {"room in one direction only keeps the margins", wxSize(2000, 500), page, State(3, 500, 950, 0, 0), 2, -1,
       -1, 0, State(2, 500, 950, 250, 200, 1500, 1200)},
      {"no client area", big, wxSize(0, 800), State(-1, 0, 0, 0, 0), -1, -1, -1, -1, State(-1, 0, 0, 0, 0)},
      {"no client height", big, wxSize(1000, 0), State(5, 500, 500, 0, 0), 4, -1, -1, -1,
       State(5, 500, 500, 0, 0)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    Zoom after;
    EXPECT_EQ(MyPhotoView::ComputeZoom(row.picture, row.client, row.before, row.request, row.x, row.y, &after),
              row.result);
    // These hold for refused requests too: with a result of -1 the state before must still be
    // copied to the output.
    EXPECT_EQ(after.zoom, row.after.zoom);
    EXPECT_EQ(after.marginX, row.after.marginX);
    EXPECT_EQ(after.marginY, row.after.marginY);
    EXPECT_EQ(after.scrollX, row.after.scrollX);
    EXPECT_EQ(after.scrollY, row.after.scrollY);
    if (row.result == 0) {
      EXPECT_EQ(after.rangeX, row.after.rangeX);
      EXPECT_EQ(after.rangeY, row.after.rangeY);
    }
  }
}

TEST(PhotoZoom, TheCaptionFontTable)
{
  // One point for each 14 pixels of shown height, rounded down and capped at 10: 139 / 14 gives 9,
  // and anything under 14 gives 0.
  const struct {
    int shownHeight;
    int points;
  } rows[] = {{2000, 10}, {140, 10}, {139, 9}, {70, 5}, {28, 2}, {14, 1}, {13, 0}, {1, 0}, {0, 0}};
  for (const auto &row : rows)
    EXPECT_EQ(MyPhotoView::CaptionPointSize(row.shownHeight), row.points) << row.shownHeight;
}

// Beside a portrait the text runs upwards from its anchor. The upper captions go to the left of
// the frame, at 100 - 12 - 1 = 87, and the lower ones to its right, at 100 + 300 = 400. A left
// caption starts at the bottom edge, 450, and a right one at 50 + 60 = 110, so that it ends at the
// top.
TEST(PhotoZoom, CaptionsStandAboveAndBelowALandscapeAndBesideAPortrait)
{
  const wxSize text(60, 12);
  const struct {
    wxRect frame;
    MyPhotoView::CaptionCorner corner;
    wxPoint at;
    int angle;
  } rows[] = {
      {wxRect(100, 50, 400, 300), MyPhotoView::UPPER_LEFT, wxPoint(100, 38), 0},
      {wxRect(100, 50, 400, 300), MyPhotoView::UPPER_RIGHT, wxPoint(440, 38), 0},
      {wxRect(100, 50, 400, 300), MyPhotoView::LOWER_LEFT, wxPoint(100, 350), 0},
      {wxRect(100, 50, 400, 300), MyPhotoView::LOWER_RIGHT, wxPoint(440, 350), 0},
      {wxRect(100, 50, 300, 300), MyPhotoView::LOWER_RIGHT, wxPoint(340, 350), 0},  // square: as landscape
      {wxRect(100, 50, 300, 400), MyPhotoView::UPPER_LEFT, wxPoint(87, 450), 90},
      {wxRect(100, 50, 300, 400), MyPhotoView::UPPER_RIGHT, wxPoint(87, 110), 90},
      {wxRect(100, 50, 300, 400), MyPhotoView::LOWER_LEFT, wxPoint(400, 450), 90},
      {wxRect(100, 50, 300, 400), MyPhotoView::LOWER_RIGHT, wxPoint(400, 110), 90},
  };
  for (const auto &row : rows) {
    // Starts at a value no row expects, so an angle left unset fails even where 0 is wanted.
    int angle = -1;
    EXPECT_EQ(MyPhotoView::CaptionAnchor(row.corner, row.frame, text, &angle), row.at) << row.corner;
    EXPECT_EQ(angle, row.angle) << row.corner;
  }
}

} // namespace
