// Pictures for the tests that compare pixels: a picture of noise, in which
// any pixel taken from the wrong place shows, and the first pixel where two
// pictures differ.
#pragma once

#include <wx/image.h>

#include <random>
#include <string>

namespace kivora::test {

// A `width` by `height` picture of noise (no alpha) from `seed`: the same
// seed gives the same picture.
inline wxImage NoiseImage(int width, int height, unsigned seed)
{
  wxImage image(width, height, false);
  std::mt19937 random(seed);
  unsigned char *data = image.GetData();
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height) * 3; ++i)
    data[i] = static_cast<unsigned char>(random());
  return image;
}

// The first pixel, in rows from the top, where the colours of `a` and `b`
// differ ("pixel x,y"), the sizes when they differ, or "" when the two are
// the same (their alpha is not compared).
inline std::string FirstPixelDifference(const wxImage &a, const wxImage &b)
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

} // namespace kivora::test
