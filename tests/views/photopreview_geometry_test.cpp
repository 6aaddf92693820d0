// Where the preview draws the thumbnail: the page's proportion decides which
// side fills the page less its margins, never below the thumbnail's own
// size, centred.  Headless.
#include <gtest/gtest.h>

#include "views/photopreview_geometry.h"

namespace {

TEST(PreviewPlacement, FillsThePageLessMarginsCentredAndNeverShrinks)
{
  // The margin is 8 on each side. First row: 200 - 16 = 184 high, 184 * 240 / 180 = 245 wide, x =
  // (300 - 245) / 2 = 27; fractions are dropped. Where the thumbnail's own size wins, centring
  // makes x or y negative: (200 - 240) / 2 = -20.
  const struct {
    const char *what;
    int pageWidth, pageHeight, imageWidth, imageHeight;
    int x, y, width, height;
  } cases[] = {
      {"wider page: the height decides", 300, 200, 240, 180, 27, 8, 245, 184},
      {"narrow page: the thumbnail is cut at both sides", 200, 300, 240, 180, -20, 60, 240, 180},
      {"upright thumbnail on a wide page", 600, 400, 180, 240, 156, 8, 288, 384},
      {"a page just narrower in proportion: the width decides", 416, 328, 240, 180, 8, 14, 400, 300},
      {"page smaller than the thumbnail both ways", 100, 80, 240, 180, -70, -50, 240, 180},
      {"a page of no height", 300, 0, 240, 180, 30, -90, 240, 180},
      {"a page of no width", 0, 300, 240, 180, -120, 60, 240, 180},
      {"a one-pixel thumbnail", 116, 66, 1, 1, 33, 8, 50, 50},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    wxRect rect;
    ASSERT_TRUE(PreviewPlacement(c.pageWidth, c.pageHeight, c.imageWidth, c.imageHeight, &rect));
    EXPECT_EQ(rect, wxRect(c.x, c.y, c.width, c.height));
  }
}

TEST(PreviewPlacement, AnImageWithoutPixelsIsNotPlaced)
{
  const struct {
    int imageWidth, imageHeight;
  } cases[] = {{0, 180}, {240, 0}, {0, 0}, {-5, 10}, {10, -5}};
  for (const auto &c : cases) {
    // Distinct non-zero values, so that any write to the rectangle on the refused path shows.
    wxRect rect(1, 2, 3, 4);
    EXPECT_FALSE(PreviewPlacement(300, 200, c.imageWidth, c.imageHeight, &rect))
        << c.imageWidth << "x" << c.imageHeight;
    EXPECT_EQ(rect, wxRect(1, 2, 3, 4)) << "left alone";
  }
}

TEST(PreviewPlacement, LargeSizesDoNotOverflow)
{
  wxRect rect;
  // The width decides, as 1.2 is below 1.25: 59984 * 40000 is about 2.4e9, past a 32-bit int,
  // before the division by 50000 gives 47987.
  ASSERT_TRUE(PreviewPlacement(60000, 50000, 50000, 40000, &rect));
  EXPECT_EQ(rect, wxRect(8, 1006, 59984, 47987));
  // The products exceed an int; the result never does.
  ASSERT_TRUE(PreviewPlacement(2000000000, 2000000000, 1000, 1, &rect));
  // Height 1999999984 / 1000 = 1999999, y = (2000000000 - 1999999) / 2 = 999000000.
  EXPECT_EQ(rect, wxRect(8, 999000000, 1999999984, 1999999));
}

} // namespace
