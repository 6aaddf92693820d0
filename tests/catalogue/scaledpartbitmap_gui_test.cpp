// A part of a picture scaled straight into a bitmap (a photo page's visible
// part) gives the very pixels of the toolkit's cut, normal-quality rescale
// and bitmap conversion: whole multiples (averaged blocks), other ratios
// (nearest neighbour), its own size, enlargements, parts at every edge; and
// nothing for an empty or outlying part.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/image.h>

#include <random>

#include "imaging/scaledbitmap.h"

namespace {

// A picture of noise, so that any pixel taken from the wrong place shows.
wxImage Noise(int width, int height, unsigned seed)
{
  wxImage image(width, height, false);
  std::mt19937 random(seed);
  unsigned char *data = image.GetData();
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height) * 3; ++i)
    data[i] = static_cast<unsigned char>(random());
  return image;
}

// The first pixel where two images differ, "" when they are the same.
std::string FirstDifference(const wxImage &a, const wxImage &b)
{
  if (a.GetSize() != b.GetSize())
    return "size " + std::to_string(a.GetWidth()) + "x" + std::to_string(a.GetHeight()) + " against " +
           std::to_string(b.GetWidth()) + "x" + std::to_string(b.GetHeight());
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x)
      if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
          a.GetBlue(x, y) != b.GetBlue(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
  return "";
}

TEST(ScaledPartBitmap, GivesTheToolkitsPixelsForEveryRatio)
{
  const wxImage image = Noise(640, 480, 7);
  const struct {
    const char *what;
    wxRect part;
    wxSize size;
  } rows[] = {
      {"the whole picture at its own size", wxRect(0, 0, 640, 480), wxSize(640, 480)},
      {"whole, halved (blocks of 2 by 2)", wxRect(0, 0, 640, 480), wxSize(320, 240)},
      {"whole, a third (blocks of 3 by 3)", wxRect(0, 0, 639, 480), wxSize(213, 160)},
      {"blocks of 4 by 2", wxRect(0, 0, 640, 480), wxSize(160, 240)},
      {"whole, by 1.5 (nearest)", wxRect(0, 0, 630, 480), wxSize(420, 320)},
      {"by 2 across, 1.5 down (nearest)", wxRect(0, 0, 640, 480), wxSize(320, 320)},
      {"a part inside, by 3", wxRect(101, 57, 300, 210), wxSize(100, 70)},
      {"a part inside, by 2.7 (nearest)", wxRect(13, 29, 270, 190), wxSize(100, 70)},
      {"a part at the right and lower edges", wxRect(340, 180, 300, 300), wxSize(150, 150)},
      {"a part at the right edge, odd ratio", wxRect(333, 0, 307, 479), wxSize(101, 203)},
      {"one pixel", wxRect(639, 479, 1, 1), wxSize(1, 1)},
      {"one pixel enlarged", wxRect(5, 6, 1, 1), wxSize(7, 3)},
      {"an enlargement by 2.5", wxRect(10, 10, 40, 30), wxSize(100, 75)},
      {"a column", wxRect(20, 0, 1, 480), wxSize(1, 160)},
      {"a row shrunk and stretched", wxRect(0, 20, 640, 1), wxSize(100, 4)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxImage expected =
        wxBitmap(image.GetSubImage(row.part).Scale(row.size.x, row.size.y, wxIMAGE_QUALITY_NORMAL))
            .ConvertToImage();
    const wxBitmap bitmap = ScaledPartBitmap(image, row.part, row.size.x, row.size.y);
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetDepth(), wxBitmap(1, 1).GetDepth());
    EXPECT_FALSE(bitmap.GetMask());
    EXPECT_EQ(FirstDifference(bitmap.ConvertToImage(), expected), "");
  }
}

TEST(ScaledPartBitmap, NothingForAnEmptyOrOutlyingPartOrSize)
{
  const wxImage image = Noise(64, 48, 3);
  const struct {
    const char *what;
    wxRect part;
    wxSize size;
  } rows[] = {
      {"empty part", wxRect(0, 0, 0, 10), wxSize(5, 5)},
      {"no height", wxRect(0, 0, 10, 0), wxSize(5, 5)},
      {"left of the picture", wxRect(-1, 0, 10, 10), wxSize(5, 5)},
      {"above the picture", wxRect(0, -1, 10, 10), wxSize(5, 5)},
      {"past the right edge", wxRect(60, 0, 5, 10), wxSize(5, 5)},
      {"past the lower edge", wxRect(0, 40, 10, 9), wxSize(5, 5)},
      {"no width asked", wxRect(0, 0, 10, 10), wxSize(0, 5)},
      {"a negative height asked", wxRect(0, 0, 10, 10), wxSize(5, -1)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(ScaledPartBitmap(image, row.part, row.size.x, row.size.y).IsOk());
  }
  EXPECT_FALSE(ScaledPartBitmap(wxImage(), wxRect(0, 0, 1, 1), 1, 1).IsOk());
}

} // namespace
