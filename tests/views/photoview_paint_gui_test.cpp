// The photo page's painting, zoom and scrolling, checked in the back buffer:
// a picture of four coloured quadrants at its fit and at divisor 1 with
// several scroll positions (a pixel inside each corner of the picture and
// of each quadrant where the zoom rule puts it), the frame, the captions of
// a landscape and a portrait picture, the slide-show countdown, the scroll
// events and arrow keys, the wheel, and the decoding at a reduced scale
// that a fitted page allows (and the one decoding more that a zoom to the
// picture's own size needs).
#include "decode_spy.h"
#include "photoview_fixture.h"

#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "catalogue/hostile_inputs.h"
#include "imaging/photoimage.h"
#include "imaging/scaledbitmap.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

using kivora::test::JpegDecodesStarted;
using kivora::test::Near;
using kivora::test::PhotoPageTest;
using kivora::test::PumpFor;
using kivora::test::PumpUntil;

const wxColour kGround(211, 211, 211);
const wxColour kQuadrants[4] = {wxColour(230, 20, 20), wxColour(20, 200, 40), wxColour(30, 40, 220),
                                wxColour(240, 230, 30)};

// Picture i's quadrants: upper left, upper right, lower left, lower right.
void PaintQuadrants(int, wxImage &image)
{
  const int w = image.GetWidth(), h = image.GetHeight();
  const wxRect parts[4] = {wxRect(0, 0, w / 2, h / 2), wxRect(w / 2, 0, w - w / 2, h / 2),
                           wxRect(0, h / 2, w / 2, h - h / 2), wxRect(w / 2, h / 2, w - w / 2, h - h / 2)};
  for (int q = 0; q < 4; ++q)
    image.SetRGB(parts[q], kQuadrants[q].Red(), kQuadrants[q].Green(), kQuadrants[q].Blue());
}

class PhotoPaintTest : public PhotoPageTest {
 protected:
  PhotoPaintTest() { m_frameSize = wxSize(800, 600); }

  // Opens photo n and waits until the page has its size and has painted.
  MyPhotoView *OpenPainted(int n)
  {
    MyPhotoView *view = Open(n);
    EXPECT_TRUE(PumpUntil([&] {
      const wxSize size = view->m_window->GetClientSize();
      return size.x > 100 && view->m_buffer.GetSize() == size && view->m_zoom > 0;
    }));
    Repaint(view);
    return view;
  }

  static void Repaint(MyPhotoView *view)
  {
    view->m_window->Refresh(false);
    view->m_window->Update();
    PumpFor(kivora::test::milliseconds(100));
  }

  static wxColour At(const wxImage &image, int x, int y)
  {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
  }

  // Where the page shows picture pixel (px, py), by the zoom rule.
  static wxPoint Shown(const MyPhotoView *view, int px, int py)
  {
    const int z = view->m_zoom;
    return wxPoint((px + view->m_marginX) / z - view->m_window->GetScrollPos(wxHORIZONTAL),
                   (py + view->m_marginY) / z - view->m_window->GetScrollPos(wxVERTICAL));
  }

  // Checks a pixel inside each quadrant near each of its corners (4 picture
  // pixels in, at the divisor), wherever it is on the page; how many were
  // on the page.
  static int CheckQuadrants(const MyPhotoView *view, const wxImage &painted)
  {
    const wxSize picture = view->PictureSize();
    const int w = picture.x, h = picture.y, in = 4 * view->m_zoom;
    const int xs[2][2] = {{in, w / 2 - 1 - in}, {w / 2 + in, w - 1 - in}};
    const int ys[2][2] = {{in, h / 2 - 1 - in}, {h / 2 + in, h - 1 - in}};
    int checked = 0;
    for (int q = 0; q < 4; ++q)
      for (const int px : xs[q % 2])
        for (const int py : ys[q / 2]) {
          const wxPoint at = Shown(view, px, py);
          if (at.x < 0 || at.y < 0 || at.x >= painted.GetWidth() || at.y >= painted.GetHeight())
            continue;
          ++checked;
          EXPECT_TRUE(Near(At(painted, at.x, at.y), kQuadrants[q]))
              << "quadrant " << q << " picture (" << px << ", " << py << ") at (" << at.x << ", " << at.y
              << ") zoom " << view->m_zoom;
        }
    return checked;
  }
};

TEST_F(PhotoPaintTest, AFittedPictureIsCentredFramedAndDecodedAtTheReductionItAllows)
{
  // One photo: no neighbour is preloaded, so every decoding is the page's.
  Load(1, wxSize(1600, 1200), PaintQuadrants);
  const int before = JpegDecodesStarted();
  MyPhotoView *view = OpenPainted(0);
  const wxSize client = view->m_window->GetClientSize();
  const int fit = PhotoFitDivisor(1600, 1200, client);
  EXPECT_EQ(view->m_zoom, fit);
  EXPECT_EQ(view->PictureSize(), wxSize(1600, 1200));
  EXPECT_EQ(view->PictureReduction(), PhotoReductionForDivisor(fit));
  EXPECT_GT(view->PictureReduction(), 1) << "a 1600 x 1200 picture fits no page of this size whole";
  EXPECT_EQ(JpegDecodesStarted() - before, 1) << "decoded once, at the page's size";
  EXPECT_EQ(view->m_marginX, (client.x * fit - 1600) / 2);
  EXPECT_EQ(view->m_marginY, (client.y * fit - 1200) / 2);
  EXPECT_EQ(view->m_window->GetScrollPos(wxHORIZONTAL), 0);
  EXPECT_EQ(view->m_window->GetScrollPos(wxVERTICAL), 0);

  const wxImage painted = view->m_buffer.ConvertToImage();
  EXPECT_EQ(CheckQuadrants(view, painted), 16) << "all of the fitted picture is on the page";
  // The frame: a light edge above and left, a shadow below and right, and
  // the ground beyond.
  const wxPoint corner = Shown(view, 0, 0);
  const wxPoint far = Shown(view, 1600, 1200);
  EXPECT_EQ(At(painted, corner.x - 5, corner.y + 20), kGround);
  EXPECT_NE(At(painted, corner.x - 2, corner.y + 20), kGround) << "the light edge";
  EXPECT_NE(At(painted, far.x + 2, far.y - 20), kGround) << "the shadow";
  EXPECT_EQ(At(painted, far.x + 8, far.y - 20), kGround);
  EXPECT_EQ(At(painted, 1, 1), kGround);
  kivora::test::SaveScreenshot(m_frame, "photoview_fit_quadrants");
}

TEST_F(PhotoPaintTest, AtDivisorOneTheQuadrantsAreWhereTheScrollPositionsPutThem)
{
  Load(1, wxSize(1600, 1200), PaintQuadrants);
  MyPhotoView *view = OpenPainted(0);
  const int before = JpegDecodesStarted();
  ASSERT_EQ(view->SetZoom(1, 0, 0), 0);
  Repaint(view);
  EXPECT_EQ(view->m_zoom, 1);
  EXPECT_EQ(view->PictureReduction(), 1) << "the picture's own size needs all of it";
  EXPECT_EQ(JpegDecodesStarted() - before, 1);

  const wxSize client = view->m_window->GetClientSize();
  const int rangeX = (1600 + 2 * view->m_marginX), rangeY = (1200 + 2 * view->m_marginY);
  EXPECT_EQ(view->m_window->GetScrollRange(wxHORIZONTAL), rangeX);
  EXPECT_EQ(view->m_window->GetScrollRange(wxVERTICAL), rangeY);
  // The scroll bars keep a position within their range less their thumb.
  const int lastX = rangeX - view->m_window->GetScrollThumb(wxHORIZONTAL);
  const int lastY = rangeY - view->m_window->GetScrollThumb(wxVERTICAL);
  EXPECT_LE(std::abs(view->m_window->GetScrollThumb(wxHORIZONTAL) - client.x), 16);
  const wxPoint offsets[] = {wxPoint(0, 0), wxPoint(view->m_marginX + 700, view->m_marginY + 500),
                             wxPoint(view->m_marginX - 13, view->m_marginY - 7), wxPoint(lastX, lastY)};
  for (const wxPoint &offset : offsets) {
    view->m_window->SetScrollPos(wxHORIZONTAL, offset.x);
    view->m_window->SetScrollPos(wxVERTICAL, offset.y);
    EXPECT_EQ(view->m_window->GetScrollPos(wxHORIZONTAL), offset.x);
    EXPECT_EQ(view->m_window->GetScrollPos(wxVERTICAL), offset.y);
    Repaint(view);
    const wxImage painted = view->m_buffer.ConvertToImage();
    SCOPED_TRACE(testing::Message() << "scrolled to " << offset.x << ", " << offset.y);
    EXPECT_GT(CheckQuadrants(view, painted), 0);
    // A point exactly at the middle of the picture, when it is shown: the
    // lower right quadrant starts there.
    const wxPoint middle = Shown(view, 800, 600);
    if (middle.x >= 1 && middle.y >= 1 && middle.x < client.x - 4 && middle.y < client.y - 4) {
      EXPECT_TRUE(Near(At(painted, middle.x + 3, middle.y + 3), kQuadrants[3]));
      EXPECT_TRUE(Near(At(painted, middle.x - 4, middle.y - 4), kQuadrants[0]));
    }
  }
  EXPECT_EQ(JpegDecodesStarted() - before, 1) << "scrolling decodes nothing";
  kivora::test::SaveScreenshot(m_frame, "photoview_zoom1_quadrants");
}

TEST_F(PhotoPaintTest, TheScrollEventsArrowKeysAndWheel)
{
  Load(2, wxSize(1600, 1200), PaintQuadrants);
  MyPhotoView *view = OpenPainted(0);
  ASSERT_EQ(view->SetZoom(1, 0, 0), 0);
  const wxSize client = view->m_window->GetClientSize();
  wxWindow *window = view->m_window;
  const auto send = [&](wxEventType type, int orientation, int position = 0) {
    wxScrollWinEvent event(type, position, orientation);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  };
  window->SetScrollPos(wxVERTICAL, 100);
  send(wxEVT_SCROLLWIN_PAGEDOWN, wxVERTICAL);
  EXPECT_EQ(window->GetScrollPos(wxVERTICAL), 100 + 4 * client.y / 5);
  send(wxEVT_SCROLLWIN_PAGEUP, wxVERTICAL);
  EXPECT_EQ(window->GetScrollPos(wxVERTICAL), 100);
  send(wxEVT_SCROLLWIN_LINEDOWN, wxVERTICAL);
  EXPECT_EQ(window->GetScrollPos(wxVERTICAL), 116);
  send(wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, 300);
  EXPECT_EQ(window->GetScrollPos(wxHORIZONTAL), 300);
  send(wxEVT_SCROLLWIN_TOP, wxHORIZONTAL, 0);
  EXPECT_EQ(window->GetScrollPos(wxHORIZONTAL), 0);

  // The arrow keys' accelerators arrive as menu commands.
  const auto command = [&](long id) {
    wxCommandEvent event(wxEVT_MENU, id);
    window->GetEventHandler()->ProcessEvent(event);
  };
  command(MyPhotoView::ID_KEYDOWN);
  EXPECT_EQ(window->GetScrollPos(wxVERTICAL), 132);
  command(MyPhotoView::ID_KEYUP);
  EXPECT_EQ(window->GetScrollPos(wxVERTICAL), 116);
  command(MyPhotoView::ID_KEYRIGHT);
  command(MyPhotoView::ID_KEYRIGHT);
  EXPECT_EQ(window->GetScrollPos(wxHORIZONTAL), 32);
  command(MyPhotoView::ID_KEYLEFT);
  EXPECT_EQ(window->GetScrollPos(wxHORIZONTAL), 16);
  command(MyPhotoView::ID_KEYLEFT);
  command(MyPhotoView::ID_KEYLEFT);
  EXPECT_EQ(window->GetScrollPos(wxHORIZONTAL), 0) << "kept within the range";

  // The wheel zooms around the mouse: the picture pixel under it stays.
  const auto wheel = [&](int rotation, int x, int y) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    event.m_x = x;
    event.m_y = y;
    window->GetEventHandler()->ProcessEvent(event);
  };
  window->SetScrollPos(wxHORIZONTAL, view->m_marginX + 200);
  window->SetScrollPos(wxVERTICAL, view->m_marginY + 100);
  const int x = 120, y = 80;
  const int px = (window->GetScrollPos(wxHORIZONTAL) + x) * view->m_zoom - view->m_marginX;
  wheel(-120, x, y);
  EXPECT_EQ(view->m_zoom, 2);
  EXPECT_NEAR((window->GetScrollPos(wxHORIZONTAL) + x) * view->m_zoom - view->m_marginX, px, 2);
  wheel(120, x, y);
  EXPECT_EQ(view->m_zoom, 1);
  EXPECT_NEAR((window->GetScrollPos(wxHORIZONTAL) + x) * view->m_zoom - view->m_marginX, px, 2);
  wheel(120, x, y);
  EXPECT_EQ(view->m_zoom, 1) << "zoom in stops at 1";

  // On the end position the wheel does nothing.
  view->ShowPhoto(-1);
  wheel(-120, x, y);
  EXPECT_EQ(view->m_zoom, 1);
}

TEST_F(PhotoPaintTest, CaptionsStandAboveALandscapeAndBesideAPortrait)
{
  wxConfigBase::Get()->Write("PhotoView/UpLeft", "MMMMMMMM");
  wxConfigBase::Get()->Write("PhotoView/LowRight", "");
  Load(2, wxSize(800, 600));
  MyPhotoView *view = OpenPainted(0);
  // Dark pixels of the text in the band above the picture's left part.
  const auto darkIn = [](const wxImage &image, const wxRect &band) {
    int dark = 0;
    const wxRect inside = band.Intersect(wxRect(image.GetSize()));
    for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
      for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
        if (image.GetRed(x, y) < 60 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60)
          ++dark;
    return dark;
  };
  wxImage painted = view->m_buffer.ConvertToImage();
  wxPoint corner = Shown(view, 0, 0);
  EXPECT_GT(darkIn(painted, wxRect(corner.x, corner.y - 20, 100, 17)), 10);
  EXPECT_EQ(darkIn(painted, wxRect(corner.x - 20, corner.y, 17, 200)), 0);

  // A portrait, on a page of its own (the first one has the old picture of
  // its file preloaded): the caption runs upward along the left side.
  wxImage tall(300, 800);
  tall.SetRGB(wxRect(0, 0, 300, 800), 200, 60, 60);
  tall.SetOption(wxIMAGE_OPTION_QUALITY, 100);
  ASSERT_TRUE(tall.SaveFile(Path(1), wxBITMAP_TYPE_JPEG));
  view = OpenPainted(1);
  ASSERT_EQ(view->PictureSize(), wxSize(300, 800));
  painted = view->m_buffer.ConvertToImage();
  corner = Shown(view, 0, 0);
  const wxPoint far = Shown(view, 300, 800);
  EXPECT_GT(darkIn(painted, wxRect(corner.x - 20, far.y - 110, 17, 110)), 10);
  EXPECT_EQ(darkIn(painted, wxRect(corner.x, corner.y - 20, 100, 17)), 0);
  kivora::test::SaveScreenshot(m_frame, "photoview_portrait_caption");
}

// The captions follow the photo's categories while its page is in front: a
// category given to it, renamed or taken from it shows at the next idle
// events, without anything else painting the page; a change to another
// photo's categories changes nothing.
TEST_F(PhotoPaintTest, TheCaptionsFollowTheShownPhotosCategories)
{
  wxConfigBase::Get()->Write("PhotoView/UpLeft", "%Places/%");
  wxConfigBase::Get()->Write("PhotoView/LowRight", "");
  Load(2, wxSize(800, 600));
  MyPhotoView *view = OpenPainted(0);
  const int found = m_kivora->FindOrAddCategory("||Places/France/Paris", false, nullptr);
  ASSERT_GE(found, 0);
  MyCategory *paris = m_kivora->m_sortedCategories[static_cast<size_t>(found)];
  MyKivoraItem *shown = m_kivora->m_shownPhotos[0];
  MyKivoraItem *other = m_kivora->m_shownPhotos[1];
  // The band above the picture's left part, where the upper-left caption
  // stands, as the back buffer holds it, and its dark (text) pixels.
  const auto band = [&] {
    const wxPoint corner = Shown(view, 0, 0);
    return view->m_buffer.ConvertToImage().GetSubImage(wxRect(corner.x, corner.y - 20, 200, 17));
  };
  const auto dark = [](const wxImage &image) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x)
        count += image.GetRed(x, y) < 60 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60;
    return count;
  };
  const auto same = [](const wxImage &a, const wxImage &b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
  };
  ASSERT_EQ(dark(band()), 0);

  struct Case {
    const char *what;
    std::function<void()> change;
    bool repainted; // the band changes
    bool text;      // a caption stands there afterwards
  };
  const Case cases[] = {
      {"another photo given the category", [&] { m_kivora->AssignCategory(paris, other, true); }, false, false},
      {"the shown photo given it", [&] { m_kivora->AssignCategory(paris, shown, true); }, true, true},
      {"the category renamed", [&] { m_kivora->RenameCategory(paris, "Lyon"); }, true, true},
      {"the category taken from the photo", [&] { m_kivora->UnassignCategory(paris, shown); }, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const wxImage before = band();
    c.change();
    if (c.repainted)
      EXPECT_TRUE(PumpUntil([&] { return !same(band(), before); }));
    else
      PumpFor(kivora::test::milliseconds(300));
    EXPECT_EQ(same(band(), before), !c.repainted);
    EXPECT_EQ(dark(band()) > 10, c.text);
  }
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

// A paint of part of the page (the slide show's countdown, a window moved
// off a corner) that comes between a change of the captions and the page's
// next idle event draws the new captions into the back buffer but not onto
// the screen: the page then paints the whole of them all the same.  Before,
// that paint counted as having painted them, and the screen kept the old
// captions until something else repainted the page.
TEST_F(PhotoPaintTest, ThePartOfThePagePaintedFirstHidesNoChangeOfTheCaptions)
{
  wxConfigBase::Get()->Write("PhotoView/UpLeft", "%Places/%");
  wxConfigBase::Get()->Write("PhotoView/LowRight", "");
  Load(1, wxSize(800, 600));
  MyPhotoView *view = OpenPainted(0);
  const int found = m_kivora->FindOrAddCategory("||Places/France/Paris", false, nullptr);
  ASSERT_GE(found, 0);
  MyCategory *paris = m_kivora->m_sortedCategories[static_cast<size_t>(found)];
  MyKivoraItem *shown = m_kivora->m_shownPhotos[0];
  // The band of the upper-left caption on the screen and in the buffer.
  const auto band = [&] {
    const wxPoint corner = Shown(view, 0, 0);
    return wxRect(corner.x, corner.y - 20, 200, 17);
  };
  const auto screen = [&] {
    const wxRect area = band();
    wxBitmap bitmap(area.GetSize());
    {
      wxMemoryDC memory(bitmap);
      wxClientDC client(view->m_window);
      memory.Blit(0, 0, area.width, area.height, &client, area.x, area.y);
    }
    return bitmap.ConvertToImage();
  };
  const auto same = [](const wxImage &a, const wxImage &b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
  };
  const struct {
    const char *what;
    std::function<void()> change;
  } cases[] = {
      {"given", [&] { m_kivora->AssignCategory(paris, shown, true); }},
      {"renamed", [&] { m_kivora->RenameCategory(paris, "Lyon"); }},
      {"taken", [&] { m_kivora->UnassignCategory(paris, shown); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const wxImage before = screen();
    c.change();
    // The top right corner (the countdown's), painted at once: no idle
    // event in between.
    view->m_window->RefreshRect(wxRect(view->m_window->GetClientSize().x - 60, 0, 60, 20), false);
    view->m_window->Update();
    PumpFor(kivora::test::milliseconds(300));
    const wxImage shows = screen();
    Repaint(view);
    const wxImage whole = screen();
    EXPECT_FALSE(same(whole, before)) << "the change alters the caption";
    EXPECT_TRUE(same(shows, whole)) << "the screen shows what a whole repaint shows";
  }
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoPaintTest, TheCountdownIsOrangeInTheTopRightCornerWhileTheSlideShowRuns)
{
  Load(3, wxSize(800, 600));
  MyPhotoView *view = OpenPainted(0);
  m_kivora->m_slideDelay = 2500;
  view->StartSlideShow(false);
  ASSERT_TRUE(view->m_timer.IsRunning());
  EXPECT_EQ(view->m_slideRemaining, 2500);
  PumpFor(kivora::test::milliseconds(100));
  const wxSize client = view->m_window->GetClientSize();
  const auto orangeIn = [&](const wxImage &image) {
    int orange = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = client.x - 80; x < client.x; ++x)
        if (image.GetRed(x, y) > 220 && image.GetGreen(x, y) > 90 && image.GetGreen(x, y) < 170 &&
            image.GetBlue(x, y) < 60)
          ++orange;
    return orange;
  };
  EXPECT_GT(orangeIn(view->m_buffer.ConvertToImage()), 5);
  kivora::test::SaveScreenshot(m_frame, "photoview_countdown");
  view->m_timer.Stop();
  Repaint(view);
  EXPECT_EQ(orangeIn(view->m_buffer.ConvertToImage()), 0) << "a later paint removes it";
}

} // namespace

namespace {

// A picture of smooth stripes that JPEG keeps distinct from pixel to pixel.
void PaintStripes(int, wxImage &image)
{
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      image.SetRGB(x, y, static_cast<unsigned char>(x * 7), static_cast<unsigned char>(y * 5),
                   static_cast<unsigned char>((x + y) * 3));
}

// The first pixel of `area` (in the buffer) where the buffer differs from
// `expected` placed with its pixel (0, 0) at `at`; "" when none does.
std::string FirstDifferenceIn(const wxImage &buffer, const wxImage &expected, const wxPoint &at, const wxRect &area)
{
  for (int y = area.y; y < area.GetBottom() + 1; ++y)
    for (int x = area.x; x < area.GetRight() + 1; ++x) {
      const int ex = x - at.x, ey = y - at.y;
      if (buffer.GetRed(x, y) != expected.GetRed(ex, ey) || buffer.GetGreen(x, y) != expected.GetGreen(ex, ey) ||
          buffer.GetBlue(x, y) != expected.GetBlue(ex, ey))
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
    }
  return "";
}

// The page writes its picture straight into the back buffer's pixels: what
// lands there is the bitmap of the toolkit's rescale of the same part, at
// the fit (the whole picture, decoded reduced) and zoomed in and scrolled
// (a part of the picture decoded whole).
TEST_F(PhotoPaintTest, ThePictureInTheBufferIsTheToolkitsRescaleOfItsPart)
{
  Load(1, wxSize(1600, 1200), PaintStripes);
  MyPhotoView *view = OpenPainted(0);
  const wxSize client = view->m_window->GetClientSize();
  {
    SCOPED_TRACE("fitted");
    const int z = view->m_zoom;
    const wxRect frame(view->m_marginX / z, view->m_marginY / z, 1600 / z, 1200 / z);
    const wxImage expected = ScaledPartBitmap(*view->m_image, wxRect(view->m_image->GetSize()), frame.width,
                                              frame.height)
                                 .ConvertToImage();
    ASSERT_TRUE(expected.IsOk());
    EXPECT_EQ(FirstDifferenceIn(view->m_buffer.ConvertToImage(), expected, frame.GetPosition(),
                                frame.Intersect(wxRect(client))),
              "");
  }
  {
    SCOPED_TRACE("divisor 1, scrolled");
    ASSERT_EQ(view->SetZoom(1, 0, 0), 0);
    view->m_window->SetScrollPos(wxHORIZONTAL, 333, true);
    view->m_window->SetScrollPos(wxVERTICAL, 211, true);
    Repaint(view);
    ASSERT_EQ(view->PictureReduction(), 1);
    const int sx = view->m_window->GetScrollPos(wxHORIZONTAL), sy = view->m_window->GetScrollPos(wxVERTICAL);
    // The scroll bars shown now may have narrowed the client area.
    const wxSize outer = view->m_window->GetSize(), shown = view->m_window->GetClientSize();
    const int left = std::max(0, sx - view->m_marginX), top = std::max(0, sy - view->m_marginY);
    const int right = std::min(1600, outer.x + sx - view->m_marginX);
    const int bottom = std::min(1200, outer.y + sy - view->m_marginY);
    const wxRect part(left, top, right - left, bottom - top);
    const wxPoint at(std::max(0, view->m_marginX - sx), std::max(0, view->m_marginY - sy));
    const wxImage expected = ScaledPartBitmap(*view->m_image, part, part.width, part.height).ConvertToImage();
    ASSERT_TRUE(expected.IsOk());
    EXPECT_EQ(FirstDifferenceIn(view->m_buffer.ConvertToImage(), expected, at,
                                wxRect(at, part.GetSize()).Intersect(wxRect(shown))),
              "");
  }
}

// Files a disk or another program may put in a photo's place, and pictures
// of extreme sides: the page shows what it could decode (or the grey ground
// alone), and zooming to both ends, scrolling past the ends and the wheel
// keep it whole, with nothing but what the page draws.
TEST_F(PhotoPaintTest, HostileFilesAndExtremeSidesKeepThePageWhole)
{
  Load(8, wxSize(800, 600), PaintQuadrants);
  std::string whole = kivora::test::ReadBytes(std::string(Path(0).fn_str()));
  ASSERT_GT(whole.size(), 400u);
  const auto picture = [](int w, int h) {
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), 230, 20, 20);
    return image;
  };
  const struct {
    const char *what;
    std::function<void(const wxString &path)> write;
    bool decodes;
  } rows[] = {
      {"an empty file", [](const wxString &path) { ASSERT_TRUE(kivora::test::WriteBytes(path, "")); }, false},
      {"a JPEG cut after its first quarter", [&](const wxString &path) {
         ASSERT_TRUE(kivora::test::WriteBytes(path, whole.substr(0, whole.size() / 4)));
       }, true},
      // Zeros hold no marker: libjpeg warns of corrupt data and goes on.
      {"a JPEG whose second half is zeros", [&](const wxString &path) {
         std::string broken = whole;
         for (size_t i = broken.size() / 2; i < broken.size() - 2; ++i)
           broken[i] = 0;
         ASSERT_TRUE(kivora::test::WriteBytes(path, broken));
       }, true},
      {"text named .jpg", [](const wxString &path) { ASSERT_TRUE(kivora::test::WriteBytes(path, "no picture")); },
       false},
      {"a header of 30000 x 30000 without data", [](const wxString &path) {
         const kivora::test::Bytes claim = kivora::hostile::MakeJpegClaim(kivora::hostile::JpegClaim{30000, 30000});
         ASSERT_TRUE(kivora::test::WriteBytes(path, claim));
       }, false},
      {"one pixel", [&](const wxString &path) { ASSERT_TRUE(picture(1, 1).SaveFile(path, wxBITMAP_TYPE_JPEG)); },
       true},
      {"8000 x 1", [&](const wxString &path) { ASSERT_TRUE(picture(8000, 1).SaveFile(path, wxBITMAP_TYPE_JPEG)); },
       true},
      {"1 x 6000", [&](const wxString &path) { ASSERT_TRUE(picture(1, 6000).SaveFile(path, wxBITMAP_TYPE_JPEG)); },
       true},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    row.write(Path(n));
    MyPhotoView *view = Open(n);
    ASSERT_TRUE(PumpUntil([&] { return view->m_window->GetClientSize().x > 100; }));
    Repaint(view);
    EXPECT_EQ(view->m_image->IsOk(), row.decodes);
    EXPECT_EQ(view->m_index, n);
    EXPECT_EQ(Title(view), m_kivora->m_shownPhotos[static_cast<size_t>(n)]->m_name);
    if (!row.decodes) {
      const wxImage painted = view->m_buffer.ConvertToImage();
      ASSERT_GT(painted.GetWidth(), 10);
      EXPECT_TRUE(Near(At(painted, 10, 10), kGround)) << "the grey ground alone";
    }
    // Both ends of the zoom, scrolled past both ends, and the wheel.
    for (int step = 0; step < 40; ++step)
      view->SetZoom(view->m_zoom >= 2 ? view->m_zoom - 1 : 1, -1, -1);
    if (row.decodes) {
      EXPECT_EQ(view->m_zoom, 1);
    }
    for (const int pos : {1 << 30, -5, 0}) {
      wxScrollWinEvent track(wxEVT_SCROLLWIN_THUMBTRACK, pos, wxHORIZONTAL);
      view->m_window->GetEventHandler()->ProcessEvent(track);
      wxScrollWinEvent down(wxEVT_SCROLLWIN_PAGEDOWN, 0, wxVERTICAL);
      view->m_window->GetEventHandler()->ProcessEvent(down);
      Repaint(view);
    }
    for (int step = 0; step < 40; ++step)
      view->SetZoom(view->m_zoom + 1, 5, 5);
    for (const int rotation : {120, -120, 0}) {
      wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
      wheel.m_wheelRotation = rotation;
      wheel.m_x = 7;
      wheel.m_y = 9;
      view->m_window->GetEventHandler()->ProcessEvent(wheel);
    }
    Repaint(view);
    EXPECT_TRUE(view->m_buffer.IsOk());
    EXPECT_TRUE(Consistent(view));
    ++n;
  }
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

} // namespace
