// Photo frames drawn for real into a memory device context (needs a display:
// the test runs on an X server of its own).  Only the middle pixel of
// each edge is checked: cairo blends the corners.
#include "imaging/photoframe.h"

#include "support.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <string>
#include <vector>

namespace kivora::test {
namespace {

// The picture occupies (30, 30, 100, 100); its middle row and column are 80.
constexpr int kLeft = 30, kTop = 30, kSide = 100, kMiddle = 80;

// Draws a frame on white, optionally with the picture (black) drawn over its
// rectangle afterwards as the views do.
wxImage DrawFrame(int state, bool withPicture)
{
  wxBitmap bitmap(160, 160, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  DrawPhotoFrame(dc, kLeft, kTop, kSide, kSide, state);
  if (withPicture) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(kLeft, kTop, kSide, kSide);
  }
  dc.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

wxColour Pixel(const wxImage &image, int x, int y)
{
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The colours met going outward from the picture at the middle of each
// edge: `before[k]` at distance k + 1 left of and above the picture, and
// `after[k]` at distance k + 1 right of and below it.
void ExpectEdges(const wxImage &image, const std::vector<wxColour> &before,
                 const std::vector<wxColour> &after)
{
  for (size_t k = 0; k < before.size(); k++) {
    const int d = static_cast<int>(k) + 1;
    SCOPED_TRACE("distance " + std::to_string(d));
    EXPECT_EQ(Pixel(image, kLeft - d, kMiddle), before[k]) << "left";
    EXPECT_EQ(Pixel(image, kMiddle, kTop - d), before[k]) << "top";
  }
  for (size_t k = 0; k < after.size(); k++) {
    const int d = static_cast<int>(k) + 1;
    SCOPED_TRACE("distance " + std::to_string(d));
    EXPECT_EQ(Pixel(image, kLeft + kSide - 1 + d, kMiddle), after[k]) << "right";
    EXPECT_EQ(Pixel(image, kMiddle, kTop + kSide - 1 + d), after[k]) << "bottom";
  }
}

const wxColour kWhite(255, 255, 255), kBlack(0, 0, 0);

TEST(PhotoFrameOnScreen, PlainShadowLiesBelowAndRight)
{
  const std::vector<wxColour> light = {{184, 184, 184}, {201, 201, 201}, {209, 209, 209}, kWhite};
  const std::vector<wxColour> shadow = {{117, 117, 117}, {134, 134, 134}, {159, 159, 159},
                                        {184, 184, 184}, {201, 201, 201}, {209, 209, 209},
                                        kWhite};
  const wxImage framed = DrawFrame(PHOTOFRAME_PLAIN, true);
  ExpectEdges(framed, light, shadow);
  EXPECT_EQ(Pixel(framed, kLeft, kMiddle), kBlack);
  EXPECT_EQ(Pixel(framed, kLeft + kSide - 1, kMiddle), kBlack);

  // Without the picture the three inner outlines show on the left too:
  // (30, 30), (31, 31) and (32, 32) are the top-left corners of the darker
  // three.
  const wxImage bare = DrawFrame(PHOTOFRAME_PLAIN, false);
  EXPECT_EQ(Pixel(bare, kLeft, kMiddle), wxColour(159, 159, 159));
  EXPECT_EQ(Pixel(bare, kLeft + 1, kMiddle), wxColour(134, 134, 134));
  EXPECT_EQ(Pixel(bare, kLeft + 2, kMiddle), wxColour(117, 117, 117));
  EXPECT_EQ(Pixel(bare, kLeft + 3, kMiddle), kWhite);
}

TEST(PhotoFrameOnScreen, SelectedAndCurrentRingsSurroundThePicture)
{
  const wxColour yellow(255, 255, 0), orange(255, 128, 0);
  const wxColour amber(255, 160, 0), red(192, 0, 0);
  const std::vector<wxColour> selected = {yellow, orange, yellow, yellow, yellow, kWhite};
  const std::vector<wxColour> current = {amber, red, amber, amber, amber, kWhite};
  {
    SCOPED_TRACE("selected");
    ExpectEdges(DrawFrame(PHOTOFRAME_SELECTED, true), selected, selected);
  }
  {
    SCOPED_TRACE("current");
    ExpectEdges(DrawFrame(PHOTOFRAME_CURRENT, true), current, current);
  }
}

TEST(PhotoFrameOnScreen, GreyBackgroundPaintsLightGrey)
{
  wxBitmap bitmap(20, 20, 24);
  wxMemoryDC dc(bitmap);
  dc.SetPen(g_greyPen);
  dc.SetBrush(g_greyBrush);
  dc.DrawRectangle(0, 0, 20, 20);
  dc.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  EXPECT_EQ(Pixel(image, 0, 10), wxColour(211, 211, 211));
  EXPECT_EQ(Pixel(image, 10, 10), wxColour(211, 211, 211));
}

}  // namespace
}  // namespace kivora::test
