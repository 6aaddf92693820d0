// The preview's placement rule.
#include "views/photopreview_geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

bool PreviewPlacement(int pageWidth, int pageHeight, int imageWidth, int imageHeight, wxRect *rect)
{
  if (imageWidth <= 0 || imageHeight <= 0)
    return false;
  // In 64 bits: the products of two sizes overflow an int from about 46,000
  // pixels on.
  const int64_t W = pageWidth, H = pageHeight, iw = imageWidth, ih = imageHeight;
  int64_t w, h;
  if (W * ih > iw * H) {
    h = std::max(ih, H - 16);
    w = iw * h / ih;
  } else {
    w = std::max(iw, W - 16);
    h = ih * w / iw;
  }
  constexpr int64_t kMax = std::numeric_limits<int>::max();
  if (w > kMax || h > kMax)
    return false;
  rect->x = static_cast<int>((W - w) / 2);
  rect->y = static_cast<int>((H - h) / 2);
  rect->width = static_cast<int>(w);
  rect->height = static_cast<int>(h);
  return true;
}
