// Photo frames and shadowed text, checked headless on a device context that
// records what it is asked to draw.
#include "imaging/photoframe.h"

#include "support.h"

#include <wx/dc.h>

#include <string>
#include <vector>

namespace kivora::test {
namespace {

// A device context that draws nothing and logs rectangles (with the pen and
// brush they were drawn with) and texts (with the foreground colour).
class RecordingDCImpl : public wxDCImpl {
 public:
  // Holds copies of the pen and brush as they were at the moment of the call, so a later SetPen on
  // the device context leaves earlier entries as they were.
  struct Rectangle {
    wxRect rect;
    wxPen pen;
    wxBrush brush;
  };
  // `rotated` tells which of the two text primitives was called, which the angle alone can't: a
  // rotated call with angle 0 would log the same angle as plain text.
  struct Text {
    wxString text;
    wxPoint at;
    wxColour colour;
    bool rotated;
    double angle;
  };

  explicit RecordingDCImpl(wxDC *owner) : wxDCImpl(owner) {}

  std::vector<Rectangle> rectangles;
  std::vector<Text> texts;
  int otherDrawing = 0;  // any other primitive
  int fontChanges = 0;
  // Counts calls, not changes of value, so code that switched the mode and then restored it would
  // still show up here.
  int backgroundModeChanges = 0;

  // The setters write the base class's own members: GetPen and GetBrush on the owning wxDC read
  // them back, and DoDrawRectangle copies them into the log.
  void SetPen(const wxPen &pen) override { m_pen = pen; }
  void SetBrush(const wxBrush &brush) override { m_brush = brush; }
  void SetFont(const wxFont &font) override
  {
    m_font = font;
    fontChanges++;
  }
  void SetBackground(const wxBrush &brush) override { m_backgroundBrush = brush; }
  void SetBackgroundMode(int mode) override
  {
    m_backgroundMode = mode;
    backgroundModeChanges++;
  }
  void SetPalette(const wxPalette &) override {}
  void SetLogicalFunction(wxRasterOperationMode function) override
  {
    m_logicalFunction = function;
  }

  // wxDCImpl declares these queries pure virtual, so the class needs some answer for each; the
  // tests check none of the fixed values.
  bool CanDrawBitmap() const override { return false; }
  bool CanGetTextExtent() const override { return false; }
  void DoGetSize(int *width, int *height) const override
  {
    *width = 400;
    *height = 400;
  }
  void DoGetSizeMM(int *width, int *height) const override
  {
    *width = 100;
    *height = 100;
  }
  int GetDepth() const override { return 24; }
  wxSize GetPPI() const override { return wxSize(96, 96); }
  wxCoord GetCharHeight() const override { return 10; }
  wxCoord GetCharWidth() const override { return 6; }
  void DoGetTextExtent(const wxString &, wxCoord *x, wxCoord *y, wxCoord *descent,
                       wxCoord *externalLeading, const wxFont *) const override
  {
    *x = *y = 0;
    // Descent and leading are optional in wxDC's text measuring calls and may arrive as null.
    if (descent)
      *descent = 0;
    if (externalLeading)
      *externalLeading = 0;
  }
  // Erasing counts as drawing, so a frame that cleared its background would fail the check that
  // otherDrawing is 0.
  void Clear() override { otherDrawing++; }
  // The base class keeps the clipping box, but the log ignores it: rectangles and texts are
  // recorded whole even where they would be clipped.
  void DoSetClippingRegion(wxCoord x, wxCoord y, wxCoord w, wxCoord h) override
  {
    wxDCImpl::DoSetClippingRegion(x, y, w, h);
  }
  void DoSetDeviceClippingRegion(const wxRegion &) override {}

  bool DoFloodFill(wxCoord, wxCoord, const wxColour &, wxFloodFillStyle) override
  {
    otherDrawing++;
    return false;
  }
  bool DoGetPixel(wxCoord, wxCoord, wxColour *) const override { return false; }
  void DoDrawPoint(wxCoord, wxCoord) override { otherDrawing++; }
  void DoDrawLine(wxCoord, wxCoord, wxCoord, wxCoord) override { otherDrawing++; }
  void DoDrawArc(wxCoord, wxCoord, wxCoord, wxCoord, wxCoord, wxCoord) override
  {
    otherDrawing++;
  }
  void DoDrawEllipticArc(wxCoord, wxCoord, wxCoord, wxCoord, double, double) override
  {
    otherDrawing++;
  }
  // Logs the numbers as they are passed, without clipping or normalising, so empty and negative
  // sizes stay visible to the tests.
  void DoDrawRectangle(wxCoord x, wxCoord y, wxCoord width, wxCoord height) override
  {
    rectangles.push_back({wxRect(x, y, width, height), m_pen, m_brush});
  }
  void DoDrawRoundedRectangle(wxCoord, wxCoord, wxCoord, wxCoord, double) override
  {
    otherDrawing++;
  }
  void DoDrawEllipse(wxCoord, wxCoord, wxCoord, wxCoord) override { otherDrawing++; }
  void DoCrossHair(wxCoord, wxCoord) override { otherDrawing++; }
  void DoDrawIcon(const wxIcon &, wxCoord, wxCoord) override { otherDrawing++; }
  void DoDrawBitmap(const wxBitmap &, wxCoord, wxCoord, bool) override { otherDrawing++; }
  // The colour comes from the base class's member, which SetTextForeground fills; that setter
  // isn't overridden here.
  void DoDrawText(const wxString &text, wxCoord x, wxCoord y) override
  {
    texts.push_back({text, wxPoint(x, y), m_textForegroundColour, false, 0});
  }
  void DoDrawRotatedText(const wxString &text, wxCoord x, wxCoord y, double angle) override
  {
    texts.push_back({text, wxPoint(x, y), m_textForegroundColour, true, angle});
  }
  bool DoBlit(wxCoord, wxCoord, wxCoord, wxCoord, wxDC *, wxCoord, wxCoord, wxRasterOperationMode,
              bool, wxCoord, wxCoord) override
  {
    otherDrawing++;
    return false;
  }
  void DoDrawLines(int, const wxPoint[], wxCoord, wxCoord) override { otherDrawing++; }
  void DoDrawPolygon(int, const wxPoint[], wxCoord, wxCoord, wxPolygonFillMode) override
  {
    otherDrawing++;
  }
};

class RecordingDC : public wxDC {
 public:
  // wxDC takes ownership of the implementation and deletes it in its destructor, so nothing here
  // frees it.
  RecordingDC() : wxDC(new RecordingDCImpl(this)) {}
  // The cast holds because the constructor installs no other kind of implementation. The reference
  // is good only as long as the device context lives.
  RecordingDCImpl &Log() { return *static_cast<RecordingDCImpl *>(GetImpl()); }
};

// Ordered from lightest to darkest, which in the plain frame is from the outermost outline to the
// innermost.
const wxColour kShadow[6] = {wxColour(209, 209, 209), wxColour(201, 201, 201),
                             wxColour(184, 184, 184), wxColour(159, 159, 159),
                             wxColour(134, 134, 134), wxColour(117, 117, 117)};
const wxColour kSelectedInner(255, 255, 0), kSelectedMiddle(255, 128, 0);
const wxColour kCurrentInner(255, 160, 0), kCurrentMiddle(192, 0, 0);

struct Expected {
  wxRect rect;
  wxColour colour;
};

// Five nested outlines around the picture (10, 10, 100, 100), listed from the inside out, where k
// is the distance from its edge. k = 1 gives (9, 9, 102, 102), k = 2 takes the middle colour, and
// k = 5 gives (5, 5, 110, 110).
std::vector<Expected> Rings(const wxColour &inner, const wxColour &middle)
{
  std::vector<Expected> rings;
  for (int k = 1; k <= 5; k++)
    rings.push_back({wxRect(10 - k, 10 - k, 100 + 2 * k, 100 + 2 * k), k == 2 ? middle : inner});
  return rings;
}

struct FrameCase {
  int state;
  std::vector<Expected> expected;  // for the picture (10, 10, 100, 100)
};

std::vector<FrameCase> FrameCases()
{
  // Each outline lies one pixel inside the one before. The first starts 3 pixels left of the
  // picture and ends at column 115, 6 past the picture's last column 109; the last starts 2 pixels
  // inside and ends at column 110. That offset puts the wider shadow below and to the right.
  const std::vector<Expected> plain = {
      {wxRect(7, 7, 109, 109), kShadow[0]},   {wxRect(8, 8, 107, 107), kShadow[1]},
      {wxRect(9, 9, 105, 105), kShadow[2]},   {wxRect(10, 10, 103, 103), kShadow[3]},
      {wxRect(11, 11, 101, 101), kShadow[4]}, {wxRect(12, 12, 99, 99), kShadow[5]}};
  const std::vector<Expected> selected = Rings(kSelectedInner, kSelectedMiddle);
  const std::vector<Expected> current = Rings(kCurrentInner, kCurrentMiddle);
  // Only 0 is plain: 1 and the negative states give the selected rings, 2 and above the current
  // ones.
  return {{0, plain},      {1, selected},  {-1, selected}, {-100, selected},
          {2, current},    {3, current},   {100, current}};
}

class PhotoFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PhotoFrame, DrawsTheRectanglesOfItsStateWithTheCallersBrush)
{
  const FrameCase &c = GetParam();
  RecordingDC dc;
  dc.SetBrush(*wxTRANSPARENT_BRUSH);

  DrawPhotoFrame(dc, 10, 10, 100, 100, c.state);

  const auto &drawn = dc.Log().rectangles;
  // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(drawn.size(), c.expected.size());
  for (size_t i = 0; i < drawn.size(); i++) {
    SCOPED_TRACE("rectangle " + std::to_string(i + 1));
    EXPECT_EQ(drawn[i].rect, c.expected[i].rect);
    EXPECT_EQ(drawn[i].pen.GetColour(), c.expected[i].colour);
    EXPECT_EQ(drawn[i].pen.GetWidth(), 1);
    EXPECT_EQ(drawn[i].pen.GetStyle(), wxPENSTYLE_SOLID);
    EXPECT_EQ(drawn[i].brush.GetStyle(), wxBRUSHSTYLE_TRANSPARENT);
  }
  EXPECT_EQ(dc.Log().otherDrawing, 0);
  EXPECT_TRUE(dc.Log().texts.empty());
  // The last frame pen stays selected, the brush is the caller's.
  EXPECT_EQ(dc.GetPen().GetColour(), c.expected.back().colour);
  EXPECT_EQ(dc.GetBrush().GetStyle(), wxBRUSHSTYLE_TRANSPARENT);
}

INSTANTIATE_TEST_SUITE_P(States, PhotoFrame, ::testing::ValuesIn(FrameCases()),
                         [](const ::testing::TestParamInfo<FrameCase> &info) {
                           // GoogleTest allows only letters, digits and underscores in a parameter
                           // name, so the minus sign is spelt out: -100 becomes Minus100.
                           const int s = info.param.state;
                           return (s < 0 ? "Minus" : "") + std::to_string(s < 0 ? -s : s);
                         });

TEST(PhotoFrame, FollowsThePictureRectangle)
{
  RecordingDC dc;
  DrawPhotoFrame(dc, -5, 200, 1, 0, 0);
  DrawPhotoFrame(dc, -5, 200, 1, 0, 2);
  const auto &drawn = dc.Log().rectangles;
  // The log is not reset between calls: six plain outlines come first, then five rings, so index 6
  // is the first ring of the second call.
  ASSERT_EQ(drawn.size(), 11u);
  EXPECT_EQ(drawn[0].rect, wxRect(-8, 197, 10, 9));
  // The innermost plain outline is one less than the picture each way, so a picture 1 wide and 0
  // high gives 0 and -1. The sizes are passed on as they come out, not clamped.
  EXPECT_EQ(drawn[5].rect, wxRect(-3, 202, 0, -1));
  EXPECT_EQ(drawn[6].rect, wxRect(-6, 199, 3, 2));
  EXPECT_EQ(drawn[10].rect, wxRect(-10, 195, 11, 10));
}

// The outlines as a list of rectangles and colours describe what
// DrawPhotoFrame draws, rectangle for rectangle (in its own order).
TEST_P(PhotoFrame, OutlinesAreTheRectanglesItDraws)
{
  const FrameCase &c = GetParam();
  const PhotoFrameOutlines outlines = PhotoFrameOutlinesOf(10, 10, 100, 100, c.state);
  ASSERT_EQ(static_cast<size_t>(outlines.count), c.expected.size());
  std::vector<Expected> described;
  for (int d = 0; d < outlines.count; d++) {
    // colours[d] belongs to the outline d pixels inside the bounds, red in bits 16 to 23, green in
    // 8 to 15 and blue in 0 to 7. For the plain frame, d = 5 turns bounds of (7, 7, 109, 109) into
    // (12, 12, 99, 99).
    const uint32_t word = outlines.colours[d];
    described.push_back({wxRect(outlines.bounds.x + d, outlines.bounds.y + d, outlines.bounds.width - 2 * d,
                                outlines.bounds.height - 2 * d),
                         wxColour(word >> 16 & 0xff, word >> 8 & 0xff, word & 0xff)});
  }
  // Compares without regard to order, since the rings are drawn from the inside out but described
  // from the outside in. With equal counts and distinct expected rectangles, one match for each
  // leaves no described outline over.
  for (const Expected &e : c.expected) {
    SCOPED_TRACE("rectangle " + std::to_string(e.rect.x) + "," + std::to_string(e.rect.y));
    int found = 0;
    for (const Expected &d : described)
      found += d.rect == e.rect && d.colour == e.colour;
    EXPECT_EQ(found, 1);
  }
}

struct TextCase {
  int angle;
  bool rotated;
};

class ShadowText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ShadowText, DrawsThreeGreyShadowsThenTheTextInItsColour)
{
  const TextCase &c = GetParam();
  RecordingDC dc;
  // Sets a mode other than wxDC's default, transparent, so that a change made by DrawShadowText
  // would be noticed; this call is also the one counted below.
  dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
  const wxColour colour(12, 34, 56);

  DrawShadowText(dc, "Caption", 20, 30, colour, c.angle);

  const wxColour grey(160, 160, 160);
  // The shadows lie one pixel below, right, and diagonally below right. The caption has to come
  // last, or a shadow would cover parts of it.
  const struct {
    wxPoint at;
    wxColour colour;
  } expected[] = {{wxPoint(20, 31), grey}, {wxPoint(21, 30), grey}, {wxPoint(21, 31), grey},
                  {wxPoint(20, 30), colour}};
  const auto &drawn = dc.Log().texts;
  ASSERT_EQ(drawn.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE("text " + std::to_string(i + 1));
    EXPECT_EQ(drawn[i].text, "Caption");
    EXPECT_EQ(drawn[i].at, expected[i].at);
    EXPECT_EQ(drawn[i].colour, expected[i].colour);
    EXPECT_EQ(drawn[i].rotated, c.rotated);
    EXPECT_EQ(drawn[i].angle, c.rotated ? c.angle : 0);
  }
  // The caption's colour stays selected as the text foreground after the call.
  EXPECT_EQ(dc.GetTextForeground(), colour);
  EXPECT_EQ(dc.Log().fontChanges, 0);
  EXPECT_EQ(dc.Log().backgroundModeChanges, 1);  // the test's own
  EXPECT_EQ(dc.GetBackgroundMode(), wxBRUSHSTYLE_SOLID);
  EXPECT_TRUE(dc.Log().rectangles.empty());
}

// 360 is expected as rotated text although it looks like 0: only an angle of exactly 0 takes the
// plain text call. -45 shows that the sign is passed on.
INSTANTIATE_TEST_SUITE_P(Angles, ShadowText,
                         ::testing::Values(TextCase{0, false}, TextCase{90, true},
                                           TextCase{-45, true}, TextCase{360, true}));

// The pen draws a rectangle's edge and the brush its inside, so both need the same colour for a
// background without a visible border.
TEST(GreyBackground, IsOneSolidPenAndBrushOfLightGrey)
{
  EXPECT_EQ(g_greyBrush.GetColour(), wxColour(211, 211, 211));
  EXPECT_EQ(g_greyBrush.GetStyle(), wxBRUSHSTYLE_SOLID);
  EXPECT_EQ(g_greyPen.GetColour(), wxColour(211, 211, 211));
  EXPECT_EQ(g_greyPen.GetWidth(), 1);
  EXPECT_EQ(g_greyPen.GetStyle(), wxPENSTYLE_SOLID);
}

}  // namespace
}  // namespace kivora::test
