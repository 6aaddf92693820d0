#include "catalogue/iconresource.h"

#include <cmath>

// The artwork itself is registered by the program at start-up; the plain
// shapes below stand in for "root" and "CD" until then (and in headless
// builds), so the category tree has a distinct, correctly sized image at both
// reserved indexes.

namespace {

// Constant-initialised: none until the program registers its artwork.
IconResourceSource g_source = nullptr;

constexpr int kOwnSize = 16;
// Larger requests are refused: icons are small, and the pixel count of a
// square must stay far from overflowing an int.
constexpr int kMaxSize = 256;

struct Rgb {
  unsigned char r, g, b;
};

// A transparent square image of `size` pixels.
wxImage Blank(int size)
{
  wxImage image(size, size);
  image.SetAlpha();
  unsigned char *alpha = image.GetAlpha();
  for (int i = 0; i < size * size; ++i)
    alpha[i] = 0;
  return image;
}

void Put(wxImage &image, int x, int y, Rgb colour)
{
  image.SetRGB(x, y, colour.r, colour.g, colour.b);
  image.SetAlpha(x, y, 255);
}

// The tree's root: a folder shape (a tab on a filled body) with a dark rim.
wxImage DrawRoot(int size)
{
  wxImage image = Blank(size);
  const Rgb body{230, 180, 60}, rim{140, 100, 20};
  const int top = size / 4, tabEnd = size / 2, bottom = size - size / 8 - 1;
  for (int y = top - size / 8; y <= bottom; ++y)
    for (int x = 0; x < size; ++x) {
      if (y < top && x >= tabEnd)
        continue;
      const bool edge = x == 0 || x == size - 1 || y == bottom || y == top - size / 8 ||
                        (y == top && x >= tabEnd);
      Put(image, x, y, edge ? rim : body);
    }
  return image;
}

// A disc: a silver ring with a hole in the middle.
wxImage DrawCd(int size)
{
  wxImage image = Blank(size);
  const Rgb silver{200, 200, 215}, rim{90, 90, 110};
  const double centre = (size - 1) / 2.0, outer = size / 2.0, hole = size / 8.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - centre, y - centre);
      if (d > outer || d < hole)
        continue;
      Put(image, x, y, d > outer - 1.0 || d < hole + 1.0 ? rim : silver);
    }
  return image;
}

} // namespace

void SetIconResourceSource(IconResourceSource source) { g_source = source; }

wxImage LoadIconResource(const wxString &name, int size)
{
  if (size > kMaxSize)
    return wxImage();
  if (g_source) {
    const wxImage image = g_source(name, size > 0 ? size : 0);
    if (image.IsOk())
      return image;
  }
  if (size <= 0)
    size = kOwnSize;
  if (name.CmpNoCase("root") == 0)
    return DrawRoot(size);
  if (name.CmpNoCase("cd") == 0)
    return DrawCd(size);
  return wxImage();
}
