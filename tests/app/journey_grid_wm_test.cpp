// The thumbnail grid as a user first sees it: the program itself, started
// from a fresh copy of its program folder whose category file already holds
// a folder of photos, shows every photo's thumbnail in its own cell within a
// bounded time (found on the screen as one solid block of the photo's own
// colour each, in the order of the file names), shows a damaged picture's
// placeholder, and leaves every photo byte for byte as it was once it has
// been closed.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "catalogue/records.h"
#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::Journey;
using kivora::test::ScreenWindow;
using kivora::test::TempDir;
using std::chrono::milliseconds;

// A photo of the folder: its file name, its size, and its one colour (a
// damaged photo has none).
struct Photo {
  std::string name;
  int width, height;
  bool damaged;
  wxColour colour;
};

// Colour n of `count` around the hue circle, fully saturated: no two of
// them, and none of them and the grid's grey, are alike.
wxColour HueColour(int n, int count)
{
  const double hue = 6.0 * n / count;
  const int sector = static_cast<int>(hue);
  const double f = hue - sector;
  const int v = 230, rise = static_cast<int>(230 * f), fall = 230 - rise;
  switch (sector % 6) {
    case 0: return wxColour(v, rise, 0);
    case 1: return wxColour(fall, v, 0);
    case 2: return wxColour(0, v, rise);
    case 3: return wxColour(0, fall, v);
    case 4: return wxColour(rise, 0, v);
    default: return wxColour(v, 0, fall);
  }
}

// A JPEG of `photo`'s colour; a damaged one has the dimensions of its frame
// header zeroed, which libjpeg refuses ("empty image"), so no thumbnail can
// be made of it.
std::string PhotoBytes(const Photo &photo, const TempDir &dir)
{
  wxImage image(photo.width, photo.height);
  image.SetRGB(wxRect(0, 0, photo.width, photo.height), photo.colour.Red(), photo.colour.Green(),
               photo.colour.Blue());
  image.SetOption(wxIMAGE_OPTION_QUALITY, 95);
  const wxString file = dir.File("made.jpg");
  if (!image.SaveFile(file, wxBITMAP_TYPE_JPEG))
    return std::string();
  std::string bytes = kivora::test::ReadBytes(file);
  if (photo.damaged) {
    const size_t sof = bytes.find("\xff\xc0");
    if (sof == std::string::npos || sof + 9 > bytes.size())
      return std::string();
    for (size_t i = sof + 5; i < sof + 9; ++i)  // height and width
      bytes[i] = 0;
  }
  return bytes;
}

bool Grey(const wxImage &image, int x, int y)
{
  const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
  return std::max({r, g, b}) - std::min({r, g, b}) <= 40;
}

// A solid block of one colour in a screenshot.
struct Block {
  wxColour colour;  // the mean of its pixels
  wxRect box;
  long pixels;
  wxPoint Centre() const { return wxPoint(box.x + box.width / 2, box.y + box.height / 2); }
};

// The blocks of one colour (each channel within 12 of the first pixel
// found) in `area` of `screen` that are not grey, cover at least `minPixels`
// and fill at least 80 per cent of their bounding box: thumbnails, not
// icons, labels, text or gradients.  Their boxes are in the area's
// coordinates.
std::vector<Block> SolidBlocks(const wxImage &screen, const wxRect &area, long minPixels)
{
  const wxImage image = screen.GetSubImage(area.Intersect(wxRect(screen.GetSize())));
  const int w = image.GetWidth(), h = image.GetHeight();
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  std::vector<Block> blocks;
  std::vector<wxPoint> stack;
  for (int y0 = 0; y0 < h; ++y0)
    for (int x0 = 0; x0 < w; ++x0) {
      if (seen[static_cast<size_t>(y0) * w + x0] || Grey(image, x0, y0))
        continue;
      const int sr = image.GetRed(x0, y0), sg = image.GetGreen(x0, y0), sb = image.GetBlue(x0, y0);
      long count = 0, rs = 0, gs = 0, bs = 0;
      int left = x0, right = x0, top = y0, bottom = y0;
      stack.assign(1, wxPoint(x0, y0));
      seen[static_cast<size_t>(y0) * w + x0] = 1;
      while (!stack.empty()) {
        const wxPoint p = stack.back();
        stack.pop_back();
        const int r = image.GetRed(p.x, p.y), g = image.GetGreen(p.x, p.y), b = image.GetBlue(p.x, p.y);
        ++count;
        rs += r;
        gs += g;
        bs += b;
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
        const wxPoint next[] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
        for (const wxPoint &n : next) {
          if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h || seen[static_cast<size_t>(n.y) * w + n.x])
            continue;
          if (std::abs(image.GetRed(n.x, n.y) - sr) > 12 || std::abs(image.GetGreen(n.x, n.y) - sg) > 12 ||
              std::abs(image.GetBlue(n.x, n.y) - sb) > 12)
            continue;
          seen[static_cast<size_t>(n.y) * w + n.x] = 1;
          stack.push_back(n);
        }
      }
      const wxRect box(left, top, right - left + 1, bottom - top + 1);
      if (count >= minPixels && count * 10 >= static_cast<long>(box.width) * box.height * 8)
        blocks.push_back({wxColour(static_cast<unsigned char>(rs / count), static_cast<unsigned char>(gs / count),
                                   static_cast<unsigned char>(bs / count)),
                          box, count});
    }
  return blocks;
}

bool Alike(const wxColour &a, const wxColour &b)
{
  return std::abs(a.Red() - b.Red()) <= 25 && std::abs(a.Green() - b.Green()) <= 25 &&
         std::abs(a.Blue() - b.Blue()) <= 25;
}

// For each photo, the blocks of its colour among `blocks`.
std::vector<std::vector<Block>> BlocksOfPhotos(const std::vector<Photo> &photos, const std::vector<Block> &blocks)
{
  std::vector<std::vector<Block>> of(photos.size());
  for (const Block &block : blocks)
    for (size_t i = 0; i < photos.size(); ++i)
      if (!photos[i].damaged && Alike(block.colour, photos[i].colour))
        of[i].push_back(block);
  return of;
}

TEST(GridJourney, EveryCellShowsItsThumbnailTheDamagedPhotoItsPlaceholderAndNoPhotoChanges)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("grid");
  const TempDir photosDir;

  // Landscape, portrait, square, tiny and wide pictures; the grid shows them
  // in the order of their names, p05.jpg (damaged) in the first row's
  // middle.
  const int sizes[][2] = {{64, 48}, {48, 64}, {200, 150}, {30, 40}, {300, 120}, {0, 0},
                          {120, 90}, {90, 90}, {640, 480}, {24, 32}, {150, 200}, {80, 60}};
  constexpr int kPhotos = 12, kDamaged = 5;
  std::vector<Photo> photos;
  std::map<std::string, std::string> bytes;
  for (int i = 0; i < kPhotos; ++i) {
    Photo photo;
    photo.name = "p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
    photo.damaged = i == kDamaged;
    photo.width = photo.damaged ? 64 : sizes[i][0];
    photo.height = photo.damaged ? 48 : sizes[i][1];
    photo.colour = photo.damaged ? wxColour(90, 90, 200) : HueColour(i < kDamaged ? i : i - 1, kPhotos - 1);
    const std::string made = PhotoBytes(photo, journey.Scratch());
    ASSERT_FALSE(made.empty()) << photo.name;
    ASSERT_TRUE(kivora::test::WriteBytes(photosDir.File(photo.name), made));
    bytes[photo.name] = made;
    photos.push_back(photo);
  }
  const std::string categories =
      "<categories>\r\ndir||Locations/" + std::string(FolderToCategoryPath(photosDir.Path()).utf8_str()) +
      "\r\n</categories>\r\n";
  ASSERT_TRUE(kivora::test::WriteBytes(journey.ProgramFile("kivora.ini"), categories));
  ASSERT_TRUE(kivora::test::WriteBytes(journey.ProgramFile("kivora.cfg"),
                                       std::string("[Frame]\nShowState=0\nX=30\nY=20\nWidth=1000\nHeight=750\n")));

  ASSERT_TRUE(journey.Start());
  const ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(400, 300));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();

  // The program lists the folder, makes the thumbnails and draws them cell
  // by cell, with nothing but its own idle work to drive it: a bounded time
  // for all of it.  Nothing else in the window is a solid block that large.
  const wxRect grid = frame.rect;
  std::vector<Block> blocks;
  std::vector<std::vector<Block>> of;
  const auto allShown = [&] {
    for (size_t i = 0; i < photos.size(); ++i)
      if (!photos[i].damaged && of[i].size() != 1)
        return false;
    return true;
  };
  const wxImage screen = journey.ShotWhen(
      "thumbnails",
      [&](const wxImage &shot) {
        // The smallest thumbnail is 100 by 40 pixels at the default size.
        blocks = SolidBlocks(shot, grid, 1500);
        of = BlocksOfPhotos(photos, blocks);
        return allShown();
      },
      milliseconds(30000));
  ASSERT_TRUE(screen.IsOk());
  EXPECT_EQ(blocks.size(), static_cast<size_t>(kPhotos - 1))
      << "one solid block for each photo with a thumbnail, none for the damaged one";
  ASSERT_TRUE(allShown()) << "a photo's thumbnail is missing or shown twice";

  // Each picture is centred in its cell, so the centres give the cells'
  // pitch; the photos follow each other in their names' order, row by row,
  // and the damaged photo's cell lies between its neighbours'.
  const auto centre = [&](int i) {
    const wxPoint c = of[static_cast<size_t>(i)][0].Centre();
    return wxPoint(grid.x + c.x, grid.y + c.y);
  };
  std::string boxes;
  for (int i = 0; i < kPhotos; ++i)
    if (i != kDamaged) {
      const wxRect &box = of[static_cast<size_t>(i)][0].box;
      boxes += photos[static_cast<size_t>(i)].name + " " + std::to_string(box.x) + "," + std::to_string(box.y) + " " +
               std::to_string(box.width) + "x" + std::to_string(box.height) + "\n";
    }
  const int cellWidth = centre(1).x - centre(0).x;
  ASSERT_GT(cellWidth, 100) << boxes;
  int columns = 0;
  for (int i = 1; i < kPhotos && columns == 0; ++i)
    if (i != kDamaged && std::abs(centre(i).y - centre(0).y) > 10)
      columns = i;
  ASSERT_GT(columns, kDamaged) << "the damaged photo's neighbours are in its row";
  for (int i = 1; i < kPhotos; ++i) {
    if (i == kDamaged)
      continue;
    const std::string &name = photos[static_cast<size_t>(i)].name;
    EXPECT_LE(std::abs(centre(i).x - (centre(0).x + i % columns * cellWidth)), 2) << name << " in the wrong column";
    EXPECT_EQ(centre(i).y > centre(0).y + 10, i >= columns) << name << " in the wrong row";
  }
  const wxPoint damaged(centre(0).x + kDamaged * cellWidth, centre(0).y);
  // The placeholder (100 by 75 pixels) holds nothing in its middle band: no
  // picture, and no "Loading...", since no thumbnail can be made of the
  // photo; its status label lies along its top, its caption below it.
  int dark = 0, ground = 0, coloured = 0, all = 0;
  for (int y = damaged.y - 12; y <= damaged.y + 12; ++y)
    for (int x = damaged.x - 45; x <= damaged.x + 45; ++x) {
      ++all;
      const int r = screen.GetRed(x, y), g = screen.GetGreen(x, y), b = screen.GetBlue(x, y);
      if (!Grey(screen, x, y))
        ++coloured;
      else if (std::max({r, g, b}) < 110)
        ++dark;
      else if (kivora::test::IsGridGround(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                          static_cast<unsigned char>(b)))
        ++ground;
    }
  EXPECT_EQ(coloured, 0) << "the damaged photo's cell shows a picture";
  EXPECT_EQ(dark, 0) << "the damaged photo's cell says \"Loading...\"";
  EXPECT_GE(ground * 2, all) << "the damaged photo's cell is not the grid's ground";

  ASSERT_TRUE(journey.CloseWithAltF4(frame)) << "Alt+F4 did not end the program";
  EXPECT_EQ(journey.ExitStatus(), 0);
  for (const Photo &photo : photos)
    EXPECT_EQ(kivora::test::ReadBytes(photosDir.File(photo.name)), bytes[photo.name]) << photo.name;
}

} // namespace
