// The thumbnail grid's geometry: cell height, columns, cell width, rows,
// scroll unit, font size and virtual height for a thumbnail size, a client
// width and a number of shown photos, including the floors that keep the
// toolkit's assertions away.  Headless.
#include <gtest/gtest.h>

#include <climits>

#include "views/thumbview.h"

namespace {

TEST(ThumbGridGeometry, FollowsTheThumbnailSizeClientWidthAndCount)
{
  const struct {
    const char *what;
    int thumbSize, clientWidth, count;
    int cellHeight, columns, cellWidth, rows, scrollUnit, fontPoints, virtualHeight;
  } cases[] = {
      {"size 100 shares 600 pixels over 5 columns", 100, 600, 12, 110, 5, 120, 3, 13, 7, 330},
      {"size 240 has the largest font", 240, 800, 4, 264, 3, 266, 2, 33, 10, 528},
      {"size 30 has font 2", 30, 400, 100, 33, 12, 33, 9, 4, 2, 297},
      {"size 90 and width 301: three columns of 100", 90, 301, 7, 99, 3, 100, 3, 12, 7, 297},
      {"size 64: cells of 70", 64, 500, 7, 70, 7, 71, 1, 8, 5, 70},
      {"size 65: cells of 71", 65, 500, 7, 71, 7, 71, 1, 8, 5, 71},
      {"size 105: the virtual height from the whole product", 105, 400, 9, 115, 3, 133, 3, 14, 8, 346},
      {"no photos: no rows, no height", 100, 600, 0, 110, 5, 120, 0, 13, 7, 0},
      {"narrower than a cell: one column of the client width", 100, 50, 3, 110, 1, 50, 3, 13, 7, 330},
      {"no client width: one column of no width", 100, 0, 3, 110, 1, 0, 3, 13, 7, 330},
      {"cells of 139 pixels still have font 9", 127, 700, 1, 139, 5, 140, 1, 17, 9, 139},
      {"cells of 140 pixels have font 10", 128, 700, 1, 140, 5, 140, 1, 17, 10, 140},
      {"size 7: scroll unit and font floored at 1", 7, 100, 5, 7, 14, 7, 1, 1, 1, 7},
      {"size 1: cells of 1 pixel", 1, 3, 4, 1, 3, 1, 2, 1, 1, 2},
      {"size 0 is taken as 1", 0, 3, 4, 1, 3, 1, 2, 1, 1, 2},
      {"a negative count is taken as none", 100, 600, -5, 110, 5, 120, 0, 13, 7, 0},
      {"a huge count caps the virtual height", 240, 264, INT_MAX, 264, 1, 264, INT_MAX, 33, 10, INT_MAX},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ThumbGridGeometry g = ComputeThumbGridGeometry(c.thumbSize, c.clientWidth, c.count);
    EXPECT_EQ(g.cellHeight, c.cellHeight);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.cellWidth, c.cellWidth);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.scrollUnit, c.scrollUnit);
    EXPECT_EQ(g.fontPoints, c.fontPoints);
    // The paint's font comes from the same rule.
    EXPECT_EQ(ThumbGridFontPoints(g.cellHeight), c.fontPoints);
    EXPECT_EQ(g.virtualHeight, c.virtualHeight);
    // The remainder of the client width stays empty at the right.
    EXPECT_LE(g.columns * g.cellWidth, c.clientWidth < 0 ? 0 : c.clientWidth);
    EXPECT_LT((c.clientWidth < 0 ? 0 : c.clientWidth) - g.columns * g.cellWidth, g.columns);
  }
}

} // namespace
