// The grid's cell painter on cairo against the device context's own calls,
// pixel for pixel, on back buffers prepared as the grid prepares its own
// (grey ground, transparent brush, the grid's font, a scrolled origin): the
// framed pictures in every state at the grid's sizes, the captions plain and
// turned, the placeholder's text and the extents.  The one difference
// allowed is the frame's corners: a stroke with the toolkit's pens blends
// each outline's corner pixel with what lay beneath, where the cairo route
// gives the outline's own colour, which is checked exactly.
#include "views/thumbview_cellpainter.h"

#include "support/gui.h"

#include <cairo.h>

#include <wx/bitmap.h>
#include <wx/graphics.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/region.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "imaging/photoframe.h"
#include "support/pictures.h"

namespace kivora::test {
namespace {

constexpr int kWidth = 420, kHeight = 330;
constexpr int kScrolled = 37; // the buffer shows the virtual area from this y on

// The font of the grid's captions at `points`.
wxFont GridFont(int points)
{
  return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Tahoma",
                wxFONTENCODING_DEFAULT);
}

// A back buffer with its context prepared as the grid's paint prepares it.
struct Buffer {
  explicit Buffer(int points) : bitmap(kWidth, kHeight, 24), dc(bitmap)
  {
    dc.SetPen(g_greyPen);
    dc.SetBrush(g_greyBrush);
    dc.DrawRectangle(0, 0, kWidth, kHeight);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetDeviceOrigin(0, -kScrolled);
    dc.SetFont(GridFont(points));
  }
  wxImage Pixels()
  {
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
  }
  wxBitmap bitmap;
  wxMemoryDC dc;
};

// Draws with both routes on buffers of their own and gives both results.
template <class Draw>
std::pair<wxImage, wxImage> BothRoutes(int points, Draw draw)
{
  Buffer cheap(points), toolkit(points);
  {
    ThumbCellPainter a(cheap.dc, ThumbCellPainter::Route::Cheapest);
    ThumbCellPainter b(toolkit.dc, ThumbCellPainter::Route::Toolkit);
    EXPECT_TRUE(a.Cheap()) << "the back buffer offers no cairo route";
    EXPECT_FALSE(b.Cheap());
    draw(a);
    draw(b);
  }
  return {cheap.Pixels(), toolkit.Pixels()};
}

wxColour At(const wxImage &image, int x, int y)
{
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

wxColour ColourOf(uint32_t word) { return wxColour(word >> 16 & 0xff, word >> 8 & 0xff, word & 0xff); }

TEST(ThumbCellPainter, FramedPicturesAreTheToolkitsPixelsWithExactCorners)
{
  const wxImage landscape = NoiseImage(240, 180, 1), portrait = NoiseImage(180, 240, 2);
  struct Case {
    const wxImage *image;
    int width, height;
  } const sizes[] = {
      {&landscape, 30, 22},   {&landscape, 100, 75}, {&landscape, 240, 180}, {&portrait, 22, 30},
      {&portrait, 75, 100},   {&portrait, 180, 240}, {&landscape, 120, 90},  {&landscape, 3, 3},
      {&landscape, 7, 4},     {&portrait, 4, 9},
  };
  const int states[] = {PHOTOFRAME_PLAIN, PHOTOFRAME_SELECTED, PHOTOFRAME_CURRENT, -1, 3};
  for (const Case &c : sizes)
    for (const int state : states) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " state " + std::to_string(state));
      // The picture's place in virtual coordinates (the buffer scrolled).
      const int x = 61, y = kScrolled + 45;
      const auto [cheap, toolkit] = BothRoutes(7, [&](ThumbCellPainter &painter) {
        painter.FramedPicture(*c.image, x, y, c.width, c.height, state);
        // The back buffer is an image in memory: the cheap route writes
        // into its pixels.
        if (painter.Cheap())
          EXPECT_EQ(painter.Pictures().written, 1);
        else
          EXPECT_EQ(painter.Pictures().toolkit, 1);
      });
      // The outlines' corners in buffer pixels, with their colours.
      const PhotoFrameOutlines outlines = PhotoFrameOutlinesOf(x, y - kScrolled, c.width, c.height, state);
      const wxRect picture(x, y - kScrolled, c.width, c.height);
      std::set<std::pair<int, int>> corners;
      int wrongCorners = 0;
      for (int d = 0; d < outlines.count; ++d) {
        const wxRect o(outlines.bounds.x + d, outlines.bounds.y + d, outlines.bounds.width - 2 * d,
                       outlines.bounds.height - 2 * d);
        for (const wxPoint &p : {o.GetTopLeft(), o.GetTopRight(), o.GetBottomLeft(), o.GetBottomRight()}) {
          if (picture.Contains(p))
            continue;
          corners.insert({p.x, p.y});
          wrongCorners += At(cheap, p.x, p.y) != ColourOf(outlines.colours[d]);
        }
      }
      EXPECT_EQ(wrongCorners, 0) << "corners not in their outline's colour";
      int differing = 0, ground = 0;
      for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
          if (!corners.count({px, py}))
            differing += At(cheap, px, py) != At(toolkit, px, py);
          ground += outlines.bounds.Contains(px, py) && At(cheap, px, py) == wxColour(211, 211, 211);
        }
      EXPECT_EQ(differing, 0) << "pixels unlike the toolkit's away from the corners";
      EXPECT_EQ(ground, 0) << "the frame and the picture leave ground inside their bounds";
    }
}

TEST(ThumbCellPainter, WhatCannotBeScaledGetsItsFrameAlone)
{
  wxImage alpha = NoiseImage(240, 180, 3);
  alpha.SetAlpha();
  const wxImage invalid;
  const wxImage plain = NoiseImage(240, 180, 4);
  struct Case {
    const char *what;
    const wxImage &image;
    int width, height;
  } const cases[] = {
      {"an invalid image", invalid, 100, 75},
      {"width 0", plain, 0, 75},
      {"height 0", plain, 100, 0},
      {"alpha (the toolkit's route)", alpha, 100, 75},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto [cheap, toolkit] = BothRoutes(7, [&](ThumbCellPainter &painter) {
      painter.FramedPicture(c.image, 50, kScrolled + 40, c.width, c.height, PHOTOFRAME_SELECTED);
    });
    int differing = 0;
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px)
        differing += At(cheap, px, py) != At(toolkit, px, py);
    EXPECT_EQ(differing, 0);
  }
}

TEST(ThumbCellPainter, CaptionsAndTextsAreTheToolkitsPixels)
{
  // " " is the upper caption of a photo without places or films: no ink.
  const wxString texts[] = {"",
                            " ",
                            "   ",
                            " x",
                            "%",
                            "p000123.jpg",
                            "Places/ Films",
                            wxString::FromUTF8("Ärger Öl ÿ ß"),
                            "gjpqy WW ff fi",
                            "AVAVA To Ty LT",                              // kerning pairs
                            wxString::FromUTF8("é äo"),     // combining accents
                            wxString::FromUTF8("Ελλάδα Мир"), // Greek, Cyrillic
                            wxString::FromUTF8("日本 写真.jpg"), // another font's glyphs
                            wxString::FromUTF8("שלום abc"), // right to left, then left to right
                            wxString::FromUTF8("a\xe2\x80\x8b" "\xe2\x80\x8d" "b"),   // zero-width space and joiner
                            wxString::FromUTF8("x\xee\x80\x80" "y\xf4\x8f\xbf\xbd"), // characters no font has
                            "tab\there",
                            "two\nlines",
                            "IMG_20240101_123456_very_long_name_of_a_photo_that_runs_past_its_cell.jpeg"};
  const struct {
    const char *what;
    int angle; // -1: the plain text of the placeholder
  } kinds[] = {{"caption", 0}, {"turned caption", 90}, {"placeholder text", -1}};
  for (const int points : {2, 7, 10})
    for (const wxString &text : texts)
      for (const auto &kind : kinds) {
        SCOPED_TRACE(std::string(kind.what) + " \"" + text.utf8_string() + "\" at " + std::to_string(points) +
                     " points");
        const int x = 90, y = kScrolled + 150;
        const auto [cheap, toolkit] = BothRoutes(points, [&](ThumbCellPainter &painter) {
          if (kind.angle < 0)
            painter.Text(text, x, y, *wxBLACK);
          else
            painter.ShadowText(text, x, y, *wxBLACK, kind.angle);
        });
        int differing = 0, drawn = 0;
        for (int py = 0; py < kHeight; ++py)
          for (int px = 0; px < kWidth; ++px) {
            differing += At(cheap, px, py) != At(toolkit, px, py);
            drawn += At(cheap, px, py) != wxColour(211, 211, 211);
          }
        EXPECT_EQ(differing, 0);
        if (!text.Strip(wxString::both).empty() && points >= 7) {
          EXPECT_GT(drawn, 0) << "nothing drawn";
        }
      }
}

// A paint shows many captions through one painter, plain and turned, in
// several colours, each text laid out once for its cell: the same pixels as
// the toolkit's calls, and plain captions of ordinary characters are shown
// from their glyphs, four copies each.
TEST(ThumbCellPainter, ManyCaptionsInOnePaintAreTheToolkitsPixels)
{
  const struct {
    const char *text;
    int angle;
    wxColour colour;
  } captions[] = {
      {"p000001.jpg", 0, *wxBLACK},       {" ", 0, *wxBLACK},           {"p000002.jpg", 90, *wxBLACK},
      {"p000003.jpg", 0, wxColour(255, 255, 0)}, {"Places/ Films", 0, *wxBLACK}, {"p000004.jpg", 90, wxColour(0, 160, 128)},
      {"p000005.jpg", 0, *wxBLACK},       {"p000001.jpg", 0, *wxRED},   {"two\nlines", 0, *wxBLACK},
      {"p000006.jpg", 0, *wxBLACK},       {"p000007.jpg", 0, *wxBLACK}, {"p000008.jpg", 0, *wxBLACK},
  };
  for (const int points : {2, 7, 10}) {
    SCOPED_TRACE(std::to_string(points) + " points");
    ThumbCellPainter::TextCounts counts;
    const auto [cheap, toolkit] = BothRoutes(points, [&](ThumbCellPainter &painter) {
      int k = 0;
      for (const auto &c : captions) {
        const int x = 10 + k % 3 * 130, y = kScrolled + 30 + k / 3 * 70;
        painter.ShadowText(c.text, x, y, c.colour, c.angle);
        ++k;
      }
      if (painter.Cheap())
        counts = painter.Texts();
    });
    int differing = 0;
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px)
        differing += At(cheap, px, py) != At(toolkit, px, py);
    EXPECT_EQ(differing, 0);
    // Nine plain captions with ink, one of them of two lines (pango's), and
    // two turned ones (pango's).
    EXPECT_EQ(counts.glyphShows, 8 * 4);
    EXPECT_EQ(counts.pangoShows, 3 * 4);
  }
}

// The glyphs of plain texts kept from one paint to the next: a later paint
// (a new buffer, another scroll position) takes them from the cache instead
// of laying the texts out, with the toolkit's pixels; a new font, or a
// cache that is full, lays them out again.
TEST(ThumbCellPainter, TextsKeptBetweenPaintsAreTheToolkitsPixels)
{
  const wxString texts[] = {"p000001.jpg", " ", "Places/ Films", "two\nlines", wxString::FromUTF8("日本 写真.jpg"),
                            "p000002.jpg", "Loading...", "p000003.jpg"};
  // Draws every text as a caption, the placeholder's text and turned.
  auto drawAll = [&](ThumbCellPainter &painter) {
    int k = 0;
    for (const wxString &text : texts) {
      const int x = 10 + k % 3 * 130, y = kScrolled + 30 + k / 3 * 60;
      const wxSize extent = painter.TextExtent(text);
      painter.ShadowText(text, x, y, *wxBLACK, 0);
      painter.Text(text, x, y + 20 + extent.y / 4, wxColour(0, 0, 160));
      ++k;
    }
    painter.ShadowText(texts[0], 400, kScrolled + 300, *wxBLACK, 90);
  };
  auto differing = [](const wxImage &a, const wxImage &b) {
    int n = 0;
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px)
        n += At(a, px, py) != At(b, px, py);
    return n;
  };
  const struct {
    const char *what;
    int firstPoints, laterPoints;
    int laterScroll; // the later paint's buffer shows the virtual area from this y on
    size_t capacity;
    bool laidOutAgain;
  } cases[] = {
      {"the same font", 7, 7, kScrolled, 1024, false},
      {"another scroll position", 7, 7, kScrolled + 13, 1024, false},
      {"a larger font", 7, 10, kScrolled, 1024, true},
      {"the smallest font", 10, 2, kScrolled, 1024, true},
      {"a cache too small for the paint", 7, 7, kScrolled, 2, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ThumbTextCache cache(c.capacity);
    {
      Buffer first(c.firstPoints);
      ThumbCellPainter painter(first.dc, ThumbCellPainter::Route::Cheapest, &cache);
      ASSERT_TRUE(painter.Cheap());
      drawAll(painter);
      EXPECT_GT(painter.Texts().layouts, 0);
    }
    EXPECT_LE(cache.Size(), c.capacity);
    Buffer later(c.laterPoints), toolkit(c.laterPoints);
    later.dc.SetDeviceOrigin(0, -c.laterScroll);
    toolkit.dc.SetDeviceOrigin(0, -c.laterScroll);
    ThumbCellPainter::TextCounts counts;
    {
      ThumbCellPainter painter(later.dc, ThumbCellPainter::Route::Cheapest, &cache);
      ThumbCellPainter reference(toolkit.dc, ThumbCellPainter::Route::Toolkit);
      drawAll(painter);
      drawAll(reference);
      counts = painter.Texts();
    }
    EXPECT_EQ(differing(later.Pixels(), toolkit.Pixels()), 0);
    if (c.laidOutAgain) {
      // Every text of the paint is laid out again at least once.
      EXPECT_GE(counts.layouts, 6);
    } else {
      // Only the texts pango draws itself: two lines, the turned caption, and
      // the Japanese one where no font of the machine has its characters.
      // The six of ordinary characters come from the cache, three uses each.
      EXPECT_LE(counts.layouts, 3);
      EXPECT_GE(counts.keptTexts, 6 * 3);
    }
    EXPECT_LE(cache.Size(), c.capacity);
  }
}

TEST(ThumbCellPainter, ExtentsAreTheToolkitsAndLayoutsAreReused)
{
  // More texts than the painter keeps laid out, each asked twice over;
  // with kept texts, in two paints (the second takes them from the cache).
  const wxString texts[] = {"",         " ",    "%",        "p000123.jpg", "Places/ Films", wxString::FromUTF8("Ärger Öl"),
                            "gjpqy WW", "Lost", "Modified", "New",         "Loading...",  "two\nlines"};
  ThumbTextCache cache;
  for (const bool keeping : {false, true})
    for (int paint = 0; paint < (keeping ? 2 : 1); ++paint) {
      SCOPED_TRACE(keeping ? "kept texts, paint " + std::to_string(paint) : std::string("no kept texts"));
      Buffer buffer(7);
      ThumbCellPainter painter(buffer.dc, ThumbCellPainter::Route::Cheapest, keeping ? &cache : nullptr);
      ASSERT_TRUE(painter.Cheap());
      for (int round = 0; round < 2; ++round)
        for (const wxString &text : texts) {
          SCOPED_TRACE(text.utf8_string());
          wxCoord w = -1, h = -1;
          buffer.dc.GetTextExtent(text, &w, &h);
          EXPECT_EQ(painter.TextExtent(text), wxSize(w, h));
        }
      if (keeping && paint == 1) {
        EXPECT_GT(painter.Texts().keptTexts, 0);
      }
    }
}

// Under the device clipping region the grid's paint sets (the cells to
// draw, several rectangles at once), a framed picture changes the pixels
// of the region alone: there they are those it gives unclipped, elsewhere
// the buffer stays as it was; also for cells that reach past the buffer's edges.
TEST(ThumbCellPainter, FramedPicturesKeepToTheClipAndTheBuffer)
{
  const wxImage landscape = NoiseImage(240, 180, 5), portrait = NoiseImage(180, 240, 6);
  const struct {
    const char *what;
    const wxImage *image;
    wxRect picture; // in virtual coordinates (the buffer is scrolled)
  } cases[] = {
      {"inside the buffer", &landscape, wxRect(61, kScrolled + 45, 100, 75)},
      {"past the top edge", &portrait, wxRect(200, kScrolled - 30, 75, 100)},
      {"past the lower right corner", &landscape, wxRect(kWidth - 40, kScrolled + kHeight - 20, 100, 75)},
      {"past the left edge, small", &landscape, wxRect(-10, kScrolled + 150, 30, 22)},
  };
  wxRegion clip(wxRect(0, 0, 150, 90));
  clip.Union(wxRect(180, 0, 100, 60));
  clip.Union(wxRect(0, 120, kWidth, 60));
  clip.Union(wxRect(kWidth - 30, kHeight - 15, 30, 15));
  const wxImage blank = Buffer(7).Pixels();
  for (const auto &c : cases)
    for (const int state : {PHOTOFRAME_PLAIN, PHOTOFRAME_CURRENT}) {
      SCOPED_TRACE(std::string(c.what) + " state " + std::to_string(state));
      Buffer whole(7), clipped(7);
      clipped.dc.SetDeviceClippingRegion(clip);
      {
        ThumbCellPainter a(whole.dc), b(clipped.dc);
        ASSERT_TRUE(b.Cheap());
        a.FramedPicture(*c.image, c.picture.x, c.picture.y, c.picture.width, c.picture.height, state);
        b.FramedPicture(*c.image, c.picture.x, c.picture.y, c.picture.width, c.picture.height, state);
        EXPECT_EQ(a.Pictures().written, 1);
        EXPECT_EQ(b.Pictures().written, 1) << "a clip of rectangles keeps the straight route";
      }
      clipped.dc.DestroyClippingRegion();
      const wxImage all = whole.Pixels(), some = clipped.Pixels();
      int wrong = 0, drawn = 0;
      for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
          const bool inside = clip.Contains(px, py) == wxInRegion;
          const wxColour want = inside ? At(all, px, py) : At(blank, px, py);
          if (At(some, px, py) != want && wrong++ < 3)
            ADD_FAILURE() << "pixel " << px << "," << py << (inside ? " inside" : " outside");
          drawn += inside && At(all, px, py) != At(blank, px, py);
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_GT(drawn, 0) << "the case draws nothing inside the clip";
    }
}

// A clip that is no set of whole-pixel rectangles (here a rectangle with
// half-pixel edges, set on the context's cairo itself) cannot be kept by
// writing pixels: the framed picture is painted as an image under it, and
// where the clip covers whole pixels they are those of the straight route
// unclipped; past the clip the buffer keeps its ground.
TEST(ThumbCellPainter, FramedPicturesUnderAPathClipArePainted)
{
  const wxImage landscape = NoiseImage(240, 180, 7);
  const wxRect picture(61, kScrolled + 45, 100, 75); // virtual coordinates
  // The clip in buffer pixels: [40.5, 130.5) by [30.5, 230.5).
  const double cx = 40.5, cy = 30.5, cw = 90, ch = 200;
  const wxImage blank = Buffer(7).Pixels();
  for (const int state : {PHOTOFRAME_PLAIN, PHOTOFRAME_SELECTED}) {
    SCOPED_TRACE("state " + std::to_string(state));
    Buffer whole(7), clipped(7);
    cairo_t *cairo = static_cast<cairo_t *>(clipped.dc.GetGraphicsContext()->GetNativeContext());
    ASSERT_NE(cairo, nullptr);
    cairo_save(cairo);
    cairo_rectangle(cairo, cx, cy + kScrolled, cw, ch); // user space: the virtual coordinates
    cairo_clip(cairo);
    {
      ThumbCellPainter a(whole.dc), b(clipped.dc);
      a.FramedPicture(landscape, picture.x, picture.y, picture.width, picture.height, state);
      b.FramedPicture(landscape, picture.x, picture.y, picture.width, picture.height, state);
      EXPECT_EQ(a.Pictures().written, 1);
      EXPECT_EQ(b.Pictures().composited, 1);
      EXPECT_EQ(b.Pictures().written, 0);
    }
    cairo_restore(cairo);
    const wxImage all = whole.Pixels(), some = clipped.Pixels();
    int wrong = 0, inside = 0;
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px) {
        const bool in = px >= 41 && px < 130 && py >= 31 && py < 230;
        const bool out = px < 40 || px > 130 || py < 30 || py > 230;
        if (!in && !out)
          continue; // partly covered by the clip: blended
        const wxColour want = in ? At(all, px, py) : At(blank, px, py);
        if (At(some, px, py) != want && wrong++ < 3)
          ADD_FAILURE() << "pixel " << px << "," << py << (in ? " inside" : " outside") << " "
                        << At(some, px, py).GetAsString(wxC2S_CSS_SYNTAX) << " for "
                        << want.GetAsString(wxC2S_CSS_SYNTAX);
        inside += in && At(all, px, py) != At(blank, px, py);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, 1000);
  }
}

// Cells as the grid's paint draws them, under the clip of the cells to draw
// (several rectangles): framed pictures and placeholders in every state,
// each with its captions over the frame, a name longer than
// its cell cut at the clip's edge, captions of cells half outside the
// buffer.  The captions and texts of the cheap route are the toolkit's
// pixels; the frames are drawn the same way on both buffers (their corners
// are the one known difference), the texts by each route: the plain ones
// from their glyphs, under a clip of rectangles and under one that is a path.
TEST(ThumbCellPainter, CaptionsOverCellsInEveryStateUnderTheClipAreTheToolkitsPixels)
{
  const wxImage landscape = NoiseImage(240, 180, 8);
  const wxString names[] = {"p000101.jpg", "IMG_20240101_123456_a_name_longer_than_its_cell.jpeg", "x.jpg",
                            "p000104.jpg", "Loading...", "p000106.jpg"};
  const int states[] = {PHOTOFRAME_PLAIN, PHOTOFRAME_SELECTED, PHOTOFRAME_CURRENT};
  constexpr int kCell = 110; // thumbnail size 100
  // The cells in virtual coordinates (the buffer shows y from kScrolled on);
  // the first row starts above the buffer, the last column runs past it.
  auto cellOrigin = [](int k) { return wxPoint(-20 + k % 4 * kCell, kScrolled - 40 + k / 4 * kCell); };
  const int cellCount = 12;
  auto drawFrames = [&](ThumbCellPainter &painter) {
    for (int k = 0; k < cellCount; ++k) {
      const wxPoint cell = cellOrigin(k);
      const int state = states[k % 3];
      if (k % 4 == 3) {
        if (state != PHOTOFRAME_PLAIN) // a placeholder's frame
          DrawPhotoFrame(painter.Dc(), cell.x + 5, cell.y + 17, 100, 75, state);
      } else {
        painter.FramedPicture(landscape, cell.x + 5, cell.y + 17, 100, 75, state);
      }
    }
  };
  auto drawTexts = [&](ThumbCellPainter &painter) {
    for (int k = 0; k < cellCount; ++k) {
      const wxPoint cell = cellOrigin(k);
      const wxString &name = names[k % 6];
      if (k % 4 == 3) {
        const wxSize extent = painter.TextExtent("Loading...");
        painter.Text("Loading...", cell.x + 55 - extent.x / 2, cell.y + 54 - extent.y / 2, *wxBLACK);
      }
      const wxSize extent = painter.TextExtent(name);
      painter.ShadowText("Places/ Films", cell.x, cell.y + 17 - extent.y, *wxBLACK, 0);
      painter.ShadowText(name, cell.x + kCell - extent.x, cell.y + kCell - 17, *wxBLACK, 0);
    }
  };
  wxRegion cells;
  for (const int k : {0, 2, 5, 6, 9, 11}) {
    const wxPoint cell = cellOrigin(k);
    cells.Union(wxRect(cell.x, cell.y - kScrolled, kCell, kCell));
  }
  const struct {
    const char *what;
    bool pathClip;
  } cases[] = {{"a clip of rectangles", false}, {"a clip that is a path", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Buffer cheap(7), toolkit(7);
    for (Buffer *buffer : {&cheap, &toolkit}) {
      buffer->dc.SetDeviceClippingRegion(cells);
      if (c.pathClip) {
        cairo_t *cairo = static_cast<cairo_t *>(buffer->dc.GetGraphicsContext()->GetNativeContext());
        cairo_rectangle(cairo, 0.5, kScrolled + 0.5, kWidth - 1, kHeight - 1);
        cairo_clip(cairo);
      }
      ThumbCellPainter frames(buffer->dc);
      drawFrames(frames);
    }
    ThumbCellPainter::TextCounts counts;
    {
      ThumbTextCache kept;
      ThumbCellPainter a(cheap.dc, ThumbCellPainter::Route::Cheapest, &kept);
      ThumbCellPainter b(toolkit.dc, ThumbCellPainter::Route::Toolkit);
      drawTexts(a);
      drawTexts(b);
      counts = a.Texts();
    }
    const wxImage blank = Buffer(7).Pixels();
    cheap.dc.DestroyClippingRegion();
    toolkit.dc.DestroyClippingRegion();
    const wxImage got = cheap.Pixels(), want = toolkit.Pixels();
    int differing = 0, outside = 0;
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < kWidth; ++px) {
        if (At(got, px, py) != At(want, px, py) && differing++ < 3)
          ADD_FAILURE() << "pixel " << px << "," << py << " " << At(got, px, py).GetAsString(wxC2S_CSS_SYNTAX)
                        << " for " << At(want, px, py).GetAsString(wxC2S_CSS_SYNTAX);
        outside += cells.Contains(px, py) != wxInRegion && At(got, px, py) != At(blank, px, py);
      }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(outside, 0) << "pixels drawn outside the clip";
    // 12 cells' 24 captions, four copies each, and 3 placeholder texts.
    EXPECT_EQ(counts.glyphShows, 24 * 4 + 3);
    EXPECT_EQ(counts.pangoShows, 0);
  }
}

TEST(ThumbCellPainter, AScaledContextGoesTheToolkitsWay)
{
  Buffer buffer(7);
  buffer.dc.SetUserScale(2, 2);
  ThumbCellPainter painter(buffer.dc);
  EXPECT_FALSE(painter.Cheap());
}

} // namespace
} // namespace kivora::test
