// Where a top-level window goes on a display's work area: the rule alone,
// with no window.
#include <gtest/gtest.h>

#include "export/screenrect.h"

namespace {

TEST(RectOnArea, CutsToTheAreaAndMovesTheLeastOntoIt)
{
  // A work area below a panel of 30 pixels and right of one of 40.
  const wxRect area(40, 30, 984, 570);
  const struct {
    const char *what;
    wxRect window, want;
  } cases[] = {
      {"inside: kept", wxRect(100, 50, 600, 400), wxRect(100, 50, 600, 400)},
      {"filling the area exactly", area, area},
      {"past the right edge", wxRect(700, 50, 600, 400), wxRect(424, 50, 600, 400)},
      {"past the bottom edge", wxRect(100, 400, 600, 400), wxRect(100, 200, 600, 400)},
      {"above and left of the area", wxRect(-500, -20, 600, 400), wxRect(40, 30, 600, 400)},
      {"under the panels only", wxRect(0, 0, 600, 400), wxRect(40, 30, 600, 400)},
      {"wider than the area", wxRect(300, 50, 1600, 400), wxRect(40, 50, 984, 400)},
      {"taller than the area", wxRect(100, 200, 600, 900), wxRect(100, 30, 600, 570)},
      {"larger than the area, far off it", wxRect(5000, 5000, 1920, 1080), area},
      {"a size of nothing", wxRect(2000, 2000, 0, 0), wxRect(1024, 600, 0, 0)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const wxRect got = RectOnArea(c.window, area);
    EXPECT_EQ(got, c.want) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

TEST(RectOnArea, AnEmptyAreaLeavesTheWindowAsItIs)
{
  const wxRect window(-300, 5000, 800, 600);
  EXPECT_EQ(RectOnArea(window, wxRect()), window);
  EXPECT_EQ(RectOnArea(window, wxRect(0, 0, 0, 768)), window);
}

} // namespace
