// A part of a picture scaled straight into a bitmap (a photo page's visible
// part) gives the very pixels of the toolkit's cut, normal-quality rescale
// and bitmap conversion: whole multiples (averaged blocks), other ratios
// (nearest neighbour), its own size, enlargements, parts at every edge; and
// nothing for an empty or outlying part.  Written straight into the words of
// a drawing surface (ScalePartInto), the same pixels land where they are
// placed, clipped to the surface and the clip, and nothing else is touched.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/image.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imaging/scaledbitmap.h"
#include "support/pictures.h"

namespace {

using kivora::test::FirstPixelDifference;
using kivora::test::NoiseImage;

// Each row runs the same part and size through two routes, the toolkit's own chain of calls and
// ScaledPartBitmap, and compares the results pixel by pixel. Noise is used as the source because
// neighbouring pixels differ, so a sample taken one column or row off is very likely to show; a
// flat picture would hide it.
TEST(ScaledPartBitmap, GivesTheToolkitsPixelsForEveryRatio)
{
  const wxImage image = NoiseImage(640, 480, 7);
  // The toolkit averages blocks only if both source sides are whole multiples of the asked ones.
  // 640 by 480 to 160 by 240 divides as 4 and 2, so blocks are used. To 320 by 320 the width
  // divides by 2 but 480 leaves 160 over, so the whole scale falls back to nearest neighbour. Keep
  // rows on both sides of this choice, and parts that end exactly on the last column or row, such
  // as 340 + 300 = 640.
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
      {"odd sizes (nearest)", wxRect(3, 1, 241, 181), wxSize(37, 29)},
      {"odd sizes, blocks of 7 by 5", wxRect(1, 2, 259, 185), wxSize(37, 37)},
      {"the whole picture to one pixel (one block)", wxRect(0, 0, 640, 480), wxSize(1, 1)},
      {"an odd part to one pixel (one block)", wxRect(17, 9, 611, 463), wxSize(1, 1)},
      {"one row of the result (blocks of 1 by 480)", wxRect(0, 0, 640, 480), wxSize(640, 1)},
      {"one column of the result, nearest", wxRect(0, 0, 640, 480), wxSize(1, 7)},
      {"a large factor, blocks of 160", wxRect(0, 0, 640, 480), wxSize(4, 3)},
      {"a large factor, nearest", wxRect(0, 0, 640, 479), wxSize(3, 2)},
      {"a portrait part, nearest at 2.4", wxRect(100, 0, 180, 240), wxSize(75, 100)},
      {"a portrait part, nearest at 8 by 8.2", wxRect(100, 0, 180, 240), wxSize(22, 30)},
      {"a portrait part, blocks of 3", wxRect(100, 0, 180, 240), wxSize(60, 80)},
      {"the picture's last pixel enlarged", wxRect(639, 479, 1, 1), wxSize(7, 3)},
      {"an enlargement at the lower right corner", wxRect(600, 440, 40, 40), wxSize(60, 60)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // The expected picture also goes through a bitmap and back, so that whatever the conversion
    // does to the colours on this platform happens on both sides of the comparison.
    const wxImage expected =
        wxBitmap(image.GetSubImage(row.part).Scale(row.size.x, row.size.y, wxIMAGE_QUALITY_NORMAL))
            .ConvertToImage();
    const wxBitmap bitmap = ScaledPartBitmap(image, row.part, row.size.x, row.size.y);
    // An assertion rather than an expectation, since the checks below read the bitmap and mean
    // nothing without one.
    ASSERT_TRUE(bitmap.IsOk());
    // The depth of a new bitmap depends on the display, so it is taken from a fresh one instead of
    // being written as a number.
    EXPECT_EQ(bitmap.GetDepth(), wxBitmap(1, 1).GetDepth());
    EXPECT_FALSE(bitmap.GetMask());
    EXPECT_EQ(FirstPixelDifference(bitmap.ConvertToImage(), expected), "");
  }
}

// A part has to lie wholly within the picture: it is refused, not cut down to what fits.
TEST(ScaledPartBitmap, NothingForAnEmptyOrOutlyingPartOrSize)
{
  const wxImage image = NoiseImage(64, 48, 3);
  // The outlying rows miss by a single pixel, to hold the limit exactly: in a picture of 64 by 48,
  // 60 + 5 = 65 is one column too many and 40 + 9 = 49 one row too many.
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
  // A picture without pixels stands outside the table because the rows all share the one valid
  // image.
  EXPECT_FALSE(ScaledPartBitmap(wxImage(), wxRect(0, 0, 1, 1), 1, 1).IsOk());
}

// A surface of 32-bit words, every word a mark that no written pixel has.
struct Words {
  // The target points into this object's own vector, so the words must not be resized while the
  // target is in use, and a copied Words would still have a target that writes into the first one.
  // The members are initialised in the order of their declaration, and the vector has its full
  // size before its address is taken.
  Words(int width, int height, int pad) : stride(4 * (width + pad)), words(static_cast<size_t>(height) * (width + pad), kMark)
  {
    target.data = reinterpret_cast<unsigned char *>(words.data());
    target.width = width;
    target.height = height;
    target.stride = stride;
  }
  // A row is stride / 4 words long, padding included, not the width. With a width of 400 and 3
  // words of padding the stride is 1612 bytes, so At(0, 1) is word 403.
  uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * static_cast<size_t>(stride / 4) + x]; }
  // Its top byte is 0x12, while the pixels the tests expect have 0xff there, so no colour can be
  // mistaken for an untouched word.
  static constexpr uint32_t kMark = 0x12345678u;
  // In bytes, unlike the width and the padding, which are counted in words.
  int stride;
  std::vector<uint32_t> words;
  PixelWords target;
};

// The returned rectangle is checked first, then every word of the surface: inside the rectangle it
// must be the toolkit's pixel, outside it must still be the mark. A write in the wrong place is
// therefore caught even when the returned rectangle is right.
TEST(ScalePartInto, WritesTheBitmapsPixelsWherePlacedAndNothingElse)
{
  const wxImage image = NoiseImage(640, 480, 11);
  const struct {
    const char *what;
    wxRect part;
    wxSize size;
    // Where the upper left corner of the whole scaled part goes on the surface. It may be
    // negative, which cuts off the first columns or rows.
    wxPoint at;
    wxRect clip;
    // The overlap of the placed picture, the clip and the surface. For 100 by 70 placed at 100,100
    // with the clip 120,90 of 500 by 40, columns 120 to 199 and rows 100 to 129 remain, which is
    // 120,100 of 80 by 30. Where nothing overlaps, the result must equal a default wxRect, not
    // just be empty.
    wxRect written;
  } rows[] = {
      {"its own size inside (copied)", wxRect(10, 20, 300, 200), wxSize(300, 200), wxPoint(5, 7),
       wxRect(0, 0, 400, 300), wxRect(5, 7, 300, 200)},
      {"halved, blocks", wxRect(0, 0, 640, 480), wxSize(320, 240), wxPoint(40, 30), wxRect(0, 0, 400, 300),
       wxRect(40, 30, 320, 240)},
      {"by 1.5, nearest", wxRect(0, 0, 630, 480), wxSize(420, 320), wxPoint(0, 0), wxRect(0, 0, 400, 300),
       wxRect(0, 0, 400, 300)},
      {"past the right and lower edges", wxRect(0, 0, 600, 450), wxSize(200, 150), wxPoint(300, 200),
       wxRect(0, 0, 400, 300), wxRect(300, 200, 100, 100)},
      {"left of and above the surface", wxRect(3, 5, 270, 190), wxSize(100, 70), wxPoint(-30, -20),
       wxRect(0, 0, 400, 300), wxRect(0, 0, 70, 50)},
      {"clipped inside, blocks of 3", wxRect(0, 0, 639, 480), wxSize(213, 160), wxPoint(10, 10),
       wxRect(50, 60, 30, 20), wxRect(50, 60, 30, 20)},
      {"clipped inside, nearest", wxRect(13, 29, 270, 190), wxSize(100, 70), wxPoint(100, 100),
       wxRect(120, 90, 500, 40), wxRect(120, 100, 80, 30)},
      {"clipped inside, own size", wxRect(100, 100, 200, 200), wxSize(200, 200), wxPoint(0, 0),
       wxRect(17, 31, 9, 13), wxRect(17, 31, 9, 13)},
      {"an enlargement", wxRect(10, 10, 40, 30), wxSize(100, 75), wxPoint(1, 2), wxRect(0, 0, 400, 300),
       wxRect(1, 2, 100, 75)},
      {"wholly outside the clip", wxRect(0, 0, 100, 100), wxSize(50, 50), wxPoint(0, 0), wxRect(60, 60, 10, 10),
       wxRect()},
      {"wholly outside the surface", wxRect(0, 0, 100, 100), wxSize(50, 50), wxPoint(400, 0),
       wxRect(0, 0, 800, 300), wxRect()},
      {"odd sizes, nearest", wxRect(3, 1, 241, 181), wxSize(37, 29), wxPoint(11, 13), wxRect(0, 0, 400, 300),
       wxRect(11, 13, 37, 29)},
      {"odd sizes, blocks of 7 by 5", wxRect(1, 2, 259, 185), wxSize(37, 37), wxPoint(3, 4), wxRect(0, 0, 400, 300),
       wxRect(3, 4, 37, 37)},
      {"the whole picture to one pixel", wxRect(0, 0, 640, 480), wxSize(1, 1), wxPoint(399, 299),
       wxRect(0, 0, 400, 300), wxRect(399, 299, 1, 1)},
      {"one column, nearest", wxRect(0, 0, 640, 480), wxSize(1, 7), wxPoint(0, 0), wxRect(0, 0, 400, 300),
       wxRect(0, 0, 1, 7)},
      {"a large factor, blocks of 160", wxRect(0, 0, 640, 480), wxSize(4, 3), wxPoint(9, 9), wxRect(0, 0, 400, 300),
       wxRect(9, 9, 4, 3)},
      {"a large factor, nearest", wxRect(0, 0, 640, 479), wxSize(3, 2), wxPoint(9, 9), wxRect(0, 0, 400, 300),
       wxRect(9, 9, 3, 2)},
      {"a portrait part, nearest", wxRect(100, 0, 180, 240), wxSize(75, 100), wxPoint(20, 30),
       wxRect(0, 0, 400, 300), wxRect(20, 30, 75, 100)},
      {"a portrait part, blocks of 3, clipped", wxRect(100, 0, 180, 240), wxSize(60, 80), wxPoint(20, 30),
       wxRect(25, 33, 50, 60), wxRect(25, 33, 50, 60)},
      {"the picture's last pixel enlarged", wxRect(639, 479, 1, 1), wxSize(7, 3), wxPoint(2, 2),
       wxRect(0, 0, 400, 300), wxRect(2, 2, 7, 3)},
      {"an enlargement at the lower right corner", wxRect(600, 440, 40, 40), wxSize(60, 60), wxPoint(300, 200),
       wxRect(0, 0, 400, 300), wxRect(300, 200, 60, 60)},
      {"nearest up to the lower right corner", wxRect(330, 180, 310, 300), wxSize(310, 299), wxPoint(0, 0),
       wxRect(0, 0, 400, 300), wxRect(0, 0, 310, 299)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // The toolkit's own route, not ScaledPartBitmap: the words are made by
    // a loop of their own.
    const wxImage expected =
        wxBitmap(image.GetSubImage(row.part).Scale(row.size.x, row.size.y, wxIMAGE_QUALITY_NORMAL))
            .ConvertToImage();
    ASSERT_TRUE(expected.IsOk());
    // Made anew for each row, so that the marks are whole again and one row's pixels cannot pass
    // for another's.
    Words words(400, 300, 3);
    const wxRect written = ScalePartInto(image, row.part, row.size.x, row.size.y, words.target, row.at, row.clip);
    EXPECT_EQ(written, row.written);
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        const uint32_t word = words.At(x, y);
        // With an empty rectangle this holds for every word, so the rows that write nothing demand
        // a wholly untouched surface.
        if (!row.written.Contains(x, y)) {
          wrong += word != Words::kMark;
          continue;
        }
        // Back from the surface to the scaled picture. Placed at -30,-20, the surface's first
        // pixel is the picture's pixel 30,20: clipping must skip pixels, not shift or rescale
        // them.
        const int ex = x - row.at.x, ey = y - row.at.y;
        // Opaque alpha in the top byte, then red, green and blue, as the value of a 32-bit word;
        // the order of the bytes in memory follows from the machine.
        const uint32_t want = 0xff000000u | static_cast<uint32_t>(expected.GetRed(ex, ey)) << 16 |
                              static_cast<uint32_t>(expected.GetGreen(ex, ey)) << 8 | expected.GetBlue(ex, ey);
        // The count goes up only on a mismatch, and a pixel is named only if nothing was wrong
        // before it, so a broken scale gives one message and a total instead of thousands of
        // lines.
        if (word != want && wrong++ == 0)
          ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
    // The row padding beyond the width is never written.
    for (int y = 0; y < 300; ++y)
      for (int pad = 0; pad < 3; ++pad)
        ASSERT_EQ(words.words[static_cast<size_t>(y) * (400 + 3) + 400 + pad], Words::kMark);
  }
}

// The grid's own case: whole thumbnails as the catalogue makes them (the
// longer side 240, landscape and portrait, and odd ones of a picture of
// another shape) at every thumbnail size the main window offers, each
// image alone in its memory so that its last pixel is the last byte there.
TEST(ScalePartInto, GivesTheToolkitsPixelsForThumbnailsAtEveryGridSize)
{
  const wxSize thumbnails[] = {wxSize(240, 180), wxSize(180, 240), wxSize(240, 161), wxSize(97, 240),
                               wxSize(240, 240)};
  // The sizes reach both ways of scaling: 240 by 180 at 120 gives 120 by 90, blocks of 2 by 2, and
  // at 100 it gives 100 by 75, nearest neighbour. At 240 every thumbnail keeps its own size.
  const int sizes[] = {30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 140, 160, 180, 200, 220, 240};
  unsigned seed = 40;
  for (const wxSize &thumbnail : thumbnails) {
    const wxImage image = NoiseImage(thumbnail.x, thumbnail.y, ++seed);
    for (const int size : sizes) {
      // The division drops the remainder, which can change the way of scaling: 240 by 161 at 120
      // gives 120 by 80, and as 161 is no multiple of 80 it is nearest neighbour although the
      // width halves exactly. The smallest side here is 97 * 30 / 240 = 12, so no size becomes
      // zero.
      const int w = thumbnail.x * size / 240, h = thumbnail.y * size / 240;
      SCOPED_TRACE(std::to_string(thumbnail.x) + "x" + std::to_string(thumbnail.y) + " at " +
                   std::to_string(size));
      const wxImage expected = wxBitmap(image.Scale(w, h, wxIMAGE_QUALITY_NORMAL)).ConvertToImage();
      // Two words of margin on each side of the picture, to catch a write just outside any of its
      // edges.
      Words words(w + 4, h + 4, 1);
      const wxRect picture(2, 2, w, h);
      // The clip is the picture's own rectangle, so nothing is cut and the whole of it must be
      // returned.
      ASSERT_EQ(ScalePartInto(image, wxRect(image.GetSize()), w, h, words.target, picture.GetPosition(), picture),
                picture);
      int wrong = 0;
      for (int y = 0; y < h + 4; ++y)
        for (int x = 0; x < w + 4; ++x) {
          const uint32_t word = words.At(x, y);
          if (!picture.Contains(x, y)) {
            wrong += word != Words::kMark;
            continue;
          }
          const uint32_t want = 0xff000000u | static_cast<uint32_t>(expected.GetRed(x - 2, y - 2)) << 16 |
                                static_cast<uint32_t>(expected.GetGreen(x - 2, y - 2)) << 8 |
                                expected.GetBlue(x - 2, y - 2);
          if (word != want && wrong++ == 0)
            ADD_FAILURE() << "pixel " << x << "," << y;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Asking for a scale's source rows in advance changes nothing, whatever the
// arguments (those the scalers refuse included).
TEST(PrefetchScaledPart, ChangesNothingForAnyArguments)
{
  const wxImage image = NoiseImage(64, 48, 9);
  // A real copy is needed: wxImage shares its pixels on plain assignment, and a change would then
  // show in both and go unnoticed.
  const wxImage copy = image.Copy();
  const struct {
    const char *what;
    wxRect part;
    wxSize size;
  } rows[] = {
      {"the whole, nearest", wxRect(0, 0, 64, 48), wxSize(30, 22)},
      {"the whole, blocks", wxRect(0, 0, 64, 48), wxSize(32, 24)},
      {"the last pixel", wxRect(63, 47, 1, 1), wxSize(5, 5)},
      {"past the lower edge", wxRect(0, 40, 10, 9), wxSize(5, 5)},
      {"left of the picture", wxRect(-1, 0, 10, 10), wxSize(5, 5)},
      {"no width asked", wxRect(0, 0, 10, 10), wxSize(0, 5)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // There is no result to check; the call has to come back and leave the source pixels as they
    // were, also for parts that reach outside the picture.
    PrefetchScaledPart(image, row.part, row.size.x, row.size.y);
    EXPECT_EQ(FirstPixelDifference(image, copy), "");
  }
  PrefetchScaledPart(wxImage(), wxRect(0, 0, 1, 1), 1, 1);
}

TEST(ScalePartInto, NothingForWhatTheBitmapRefusesOrATargetWithoutPixels)
{
  const wxImage image = NoiseImage(64, 48, 5);
  Words words(40, 30, 0);
  PixelWords none;
  // Shares the pixels of the words and differs only in its stride, so a write through it would
  // show in the check at the end.
  PixelWords narrow = words.target;
  // 159 bytes, one short of the 160 that 40 words take, which is the nearest stride that must be
  // refused.
  narrow.stride = 4 * 40 - 1;
  const struct {
    const char *what;
    // Null stands for a picture without pixels; the loop puts an invalid wxImage in its place.
    const wxImage *image;
    wxRect part;
    wxSize size;
    const PixelWords *target;
  } rows[] = {
      {"no picture", nullptr, wxRect(0, 0, 1, 1), wxSize(1, 1), &words.target},
      {"a part past the picture", &image, wxRect(60, 0, 5, 10), wxSize(5, 5), &words.target},
      {"an empty part", &image, wxRect(0, 0, 0, 10), wxSize(5, 5), &words.target},
      {"no width asked", &image, wxRect(0, 0, 10, 10), wxSize(0, 5), &words.target},
      {"no target pixels", &image, wxRect(0, 0, 10, 10), wxSize(5, 5), &none},
      {"rows shorter than the width", &image, wxRect(0, 0, 10, 10), wxSize(5, 5), &narrow},
  };
  const wxImage invalid;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    // The place and the clip cover the target from its corner, so an empty result can only come
    // from the argument the row is about, not from clipping.
    EXPECT_TRUE(ScalePartInto(row.image ? *row.image : invalid, row.part, row.size.x, row.size.y, *row.target,
                              wxPoint(0, 0), wxRect(0, 0, 40, 30))
                    .IsEmpty());
  }
  // Checked once after all the rows, which write to the same words: a mark lost in any of them
  // stays lost.
  for (const uint32_t word : words.words)
    ASSERT_EQ(word, Words::kMark);
}

} // namespace
