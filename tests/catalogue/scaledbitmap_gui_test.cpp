// The grid's scaling straight into a bitmap against the toolkit's own route
// (wxImage::Scale with the normal quality, then a bitmap of the result): the
// same pixels, the same alpha and mask, for a table of sizes (needs a
// display: bitmaps are GTK's).
#include "imaging/scaledbitmap.h"

#include "support.h"

#include <wx/bitmap.h>
#include <wx/image.h>

#include <string>

namespace kivora::test {
namespace {

// An image whose every pixel differs from its neighbours in every channel,
// so that a pixel taken from the wrong place or a wrong mean shows.
wxImage Pattern(int width, int height, bool alpha)
{
  wxImage image(width, height, false);
  if (alpha)
    image.SetAlpha();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      image.SetRGB(x, y, static_cast<unsigned char>(x * 37 + y * 11), static_cast<unsigned char>(x * 5 + y * 53 + 7),
                   static_cast<unsigned char>((x ^ y) * 29 + 3));
      if (alpha)
        image.SetAlpha(x, y, static_cast<unsigned char>((x * 13 + y * 7) % 256));
    }
  return image;
}

std::string Describe(const wxImage &image)
{
  return std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) +
         (image.HasAlpha() ? " alpha" : "") + (image.HasMask() ? " mask" : "");
}

// The bitmap's pixels, alpha and mask equal the toolkit route's.
void ExpectSameBitmap(const wxBitmap &ours, const wxBitmap &theirs)
{
  ASSERT_TRUE(ours.IsOk());
  ASSERT_TRUE(theirs.IsOk());
  EXPECT_EQ(ours.GetSize(), theirs.GetSize());
  EXPECT_EQ(ours.HasAlpha(), theirs.HasAlpha());
  EXPECT_EQ(ours.GetMask() != nullptr, theirs.GetMask() != nullptr);
  const wxImage a = ours.ConvertToImage();
  const wxImage b = theirs.ConvertToImage();
  ASSERT_EQ(a.GetSize(), b.GetSize());
  const size_t bytes = static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3;
  const unsigned char *pa = a.GetData();
  const unsigned char *pb = b.GetData();
  size_t differing = 0, first = bytes;
  for (size_t k = 0; k < bytes; ++k)
    if (pa[k] != pb[k] && differing++ == 0)
      first = k;
  EXPECT_EQ(differing, 0u) << "first at pixel " << first / 3 << " channel " << first % 3;
  ASSERT_EQ(a.HasAlpha(), b.HasAlpha());
  if (a.HasAlpha()) {
    const size_t pixels = bytes / 3;
    size_t alphaDiffering = 0;
    for (size_t k = 0; k < pixels; ++k)
      alphaDiffering += a.GetAlpha()[k] != b.GetAlpha()[k];
    EXPECT_EQ(alphaDiffering, 0u);
  }
}

TEST(ScaleToBitmap, SamePixelsAsTheToolkitsScaleAndBitmap)
{
  struct Case {
    int fromWidth, fromHeight, toWidth, toHeight;
    bool alpha, mask;
  } const cases[] = {
      {1, 1, 1, 1, false, false},        // the same size: a copy
      {1, 1, 5, 3, false, false},        // one pixel enlarged
      {240, 180, 240, 180, false, false}, // thumbnail size 240
      {240, 180, 100, 75, false, false},  // thumbnail size 100: no whole factor
      {240, 180, 30, 22, false, false},   // size 30: whole across, not down
      {240, 180, 120, 90, false, false},  // size 120: halved, blocks of 2 by 2
      {240, 180, 80, 60, false, false},   // size 80: blocks of 3 by 3
      {240, 180, 60, 45, false, false},   // size 60: blocks of 4 by 4
      {240, 180, 240, 90, false, false},  // whole factors 1 across, 2 down
      {240, 180, 1, 1, false, false},     // one block of everything
      {180, 240, 75, 100, false, false},  // portrait, size 100
      {180, 240, 33, 44, false, false},   // portrait, size 44
      {7, 5, 3, 2, false, false},         // odd ratios
      {100, 1, 33, 1, false, false},      // a single row
      {1, 100, 1, 7, false, false},       // a single column
      {3, 3, 7, 11, false, false},        // enlarged, odd ratios
      {240, 180, 264, 198, false, false}, // enlarged a little
      {240, 180, 100, 75, true, false},   // alpha (a PNG thumbnail)
      {240, 180, 120, 90, true, false},   // alpha, whole factors
      {240, 180, 240, 180, true, false},  // alpha, the same size
      {240, 180, 100, 75, false, true},   // a mask colour
  };
  for (const Case &c : cases) {
    wxImage image = Pattern(c.fromWidth, c.fromHeight, c.alpha);
    if (c.mask) {
      image.SetRGB(wxRect(0, 0, c.fromWidth / 2, c.fromHeight / 2), 1, 2, 3);
      image.SetMaskColour(1, 2, 3);
    }
    SCOPED_TRACE(Describe(image) + " to " + std::to_string(c.toWidth) + "x" + std::to_string(c.toHeight));
    const wxBitmap theirs(image.Scale(c.toWidth, c.toHeight, wxIMAGE_QUALITY_NORMAL));
    ExpectSameBitmap(ScaleToBitmap(image, c.toWidth, c.toHeight), theirs);
  }
}

TEST(ScaleToBitmap, NothingToScaleGivesAnInvalidBitmap)
{
  const wxImage image = Pattern(24, 18, false);
  struct Case {
    const wxImage *image;
    int width, height;
  } const cases[] = {
      {&image, 0, 10}, {&image, 10, 0}, {&image, -1, -1}, {nullptr, 10, 10},
  };
  const wxImage invalid;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.image ? "" : " invalid image"));
    EXPECT_FALSE(ScaleToBitmap(c.image ? *c.image : invalid, c.width, c.height).IsOk());
  }
}

} // namespace
} // namespace kivora::test
