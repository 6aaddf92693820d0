// Where the preview page draws the current photo's thumbnail: the rule
// without a window, so that it is tested headless.
#pragma once

#include <wx/gdicmn.h>

// The rectangle of a thumbnail of `imageWidth` by `imageHeight` pixels on a
// page of outer size `pageWidth` by `pageHeight`.  When the page is wider in
// proportion than the image (W * ih > iw * H) its height decides: h = the
// larger of ih and H - 16, w = iw * h / ih; otherwise w = the larger of iw and
// W - 16, h = ih * w / iw (integer divisions).  So the thumbnail is enlarged
// to fill the page less a margin of 8 pixels on each side, but never drawn
// smaller than itself: on a page smaller than the thumbnail its middle shows
// at full size, cut at the edges.  It is centred: x = (W - w) / 2,
// y = (H - h) / 2, truncated toward zero (negative when larger than the
// page).  False when nothing can be drawn, an image without pixels (a zero
// or negative side, so no division by zero); `rect` is then left alone.
bool PreviewPlacement(int pageWidth, int pageHeight, int imageWidth, int imageHeight, wxRect *rect);
