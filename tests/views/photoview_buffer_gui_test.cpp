// A photo page's picture drawn into its back buffer: on GTK 3 straight into
// the pixels of the buffer's cairo surface, and what that leaves is pixel for
// pixel what drawing the scaled part as a bitmap leaves, over a table of
// ratios and places (inside, at negative positions, past the buffer's right
// and lower edges); a memory DC with a clipping region is no such surface and
// gets the bitmap, clipped as before.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <random>
#include <string>

#include "views/photoview_buffer.h"
#include "support/pictures.h"

namespace {

using kivora::test::FirstPixelDifference;
using kivora::test::NoiseImage;

const wxColour kGround(211, 211, 211);

// A buffer of `size` with the grey ground, as the page's paint leaves it
// before the picture.
wxBitmap Ground(const wxSize &size)
{
  wxBitmap buffer(size);
  wxMemoryDC memory(buffer);
  memory.SetPen(wxPen(kGround));
  memory.SetBrush(wxBrush(kGround));
  memory.DrawRectangle(wxRect(size));
  memory.SelectObject(wxNullBitmap);
  return buffer;
}

TEST(PhotoViewBuffer, TheBackBufferOfAMemoryDCIsASurfaceOfWords)
{
  wxBitmap buffer = Ground(wxSize(300, 200));
  wxMemoryDC memory(buffer);
  PixelWords words;
  cairo_surface_t *surface = nullptr;
  ASSERT_TRUE(BufferSurfaceWords(memory, &words, &surface));
  EXPECT_NE(surface, nullptr);
  EXPECT_NE(words.data, nullptr);
  EXPECT_EQ(words.width, 300);
  EXPECT_EQ(words.height, 200);
  EXPECT_GE(words.stride, 4 * 300);
}

TEST(PhotoViewBuffer, StraightIntoTheSurfaceLeavesTheBitmapsPixels)
{
  const wxImage image = NoiseImage(900, 700, 3);
  const wxSize buffer(400, 300);
  const struct {
    const char *what;
    wxRect part;
    wxSize size;
    wxPoint at;
  } rows[] = {
      {"a part at its own size", wxRect(100, 50, 300, 200), wxSize(300, 200), wxPoint(20, 30)},
      {"halved (blocks)", wxRect(0, 0, 600, 500), wxSize(300, 250), wxPoint(50, 25)},
      {"by 1.5 (nearest)", wxRect(0, 0, 900, 675), wxSize(600, 450), wxPoint(-100, -50)},
      {"past the right and lower edges", wxRect(0, 0, 900, 700), wxSize(300, 233), wxPoint(250, 200)},
      {"left of and above the buffer", wxRect(7, 9, 500, 400), wxSize(250, 200), wxPoint(-40, -60)},
      {"an enlargement", wxRect(10, 10, 40, 30), wxSize(100, 75), wxPoint(3, 4)},
      {"wholly off the buffer", wxRect(0, 0, 100, 100), wxSize(50, 50), wxPoint(400, 0)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    wxBitmap ours = Ground(buffer);
    {
      wxMemoryDC memory(ours);
      EXPECT_TRUE(DrawScaledPart(memory, image, row.part, row.size.x, row.size.y, row.at));
      memory.SelectObject(wxNullBitmap);
    }
    wxBitmap theirs = Ground(buffer);
    {
      wxMemoryDC memory(theirs);
      memory.DrawBitmap(ScaledPartBitmap(image, row.part, row.size.x, row.size.y), row.at.x, row.at.y, false);
      memory.SelectObject(wxNullBitmap);
    }
    EXPECT_EQ(FirstPixelDifference(ours.ConvertToImage(), theirs.ConvertToImage()), "");
  }
}

TEST(PhotoViewBuffer, AClippedDCGetsTheBitmapClipped)
{
  const wxImage image = NoiseImage(300, 200, 5);
  const wxRect clip(40, 30, 100, 50);
  wxBitmap ours = Ground(wxSize(200, 150));
  {
    wxMemoryDC memory(ours);
    memory.SetClippingRegion(clip);
    PixelWords words;
    cairo_surface_t *surface = nullptr;
    EXPECT_FALSE(BufferSurfaceWords(memory, &words, &surface));
    EXPECT_EQ(words.data, nullptr);
    EXPECT_FALSE(DrawScaledPart(memory, image, wxRect(0, 0, 300, 200), 150, 100, wxPoint(10, 10)));
    memory.SelectObject(wxNullBitmap);
  }
  wxBitmap theirs = Ground(wxSize(200, 150));
  {
    wxMemoryDC memory(theirs);
    memory.SetClippingRegion(clip);
    memory.DrawBitmap(ScaledPartBitmap(image, wxRect(0, 0, 300, 200), 150, 100), 10, 10, false);
    memory.SelectObject(wxNullBitmap);
  }
  EXPECT_EQ(FirstPixelDifference(ours.ConvertToImage(), theirs.ConvertToImage()), "");
}

TEST(PhotoViewBuffer, NothingToDrawLeavesTheBuffer)
{
  const wxImage image = NoiseImage(64, 48, 9);
  const struct {
    const char *what;
    wxRect part;
    wxSize size;
  } rows[] = {
      {"an empty part", wxRect(0, 0, 0, 10), wxSize(5, 5)},
      {"no width", wxRect(0, 0, 10, 10), wxSize(0, 5)},
      {"a part past the picture", wxRect(60, 40, 10, 10), wxSize(5, 5)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    wxBitmap buffer = Ground(wxSize(80, 60));
    {
      wxMemoryDC memory(buffer);
      DrawScaledPart(memory, image, row.part, row.size.x, row.size.y, wxPoint(0, 0));
      memory.SelectObject(wxNullBitmap);
    }
    EXPECT_EQ(FirstPixelDifference(buffer.ConvertToImage(), Ground(wxSize(80, 60)).ConvertToImage()), "");
  }
}

} // namespace
