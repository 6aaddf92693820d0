// The preview's placement rule.
#include "views/photopreview_geometry.h"

#include <algorithm>
#include <cstdint>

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
  // Both fit an int again: the deciding side is at most the larger of the
  // image's and the page's, and the other is at most the page's or the
  // image's own (W * ih > iw * H gives w < W; otherwise h <= H).
  rect->x = static_cast<int>((W - w) / 2);
  rect->y = static_cast<int>((H - h) / 2);
  rect->width = static_cast<int>(w);
  rect->height = static_cast<int>(h);
  return true;
}
