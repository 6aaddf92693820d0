// A picture scaled into a bitmap for drawing, in one pass: the pixels the
// toolkit's own route gives (wxImage::Scale with the normal, nearest-
// neighbour quality, then a wxBitmap made of the result), without the
// scaled image in between and its copy into the bitmap.  The thumbnail grid
// scales every drawn cell at paint time, so this is most of its paint.  GUI
// thread only, like all bitmaps.
#pragma once

#include <wx/bitmap.h>

class wxImage;

// The bitmap of `image` scaled to `width` by `height` pixels, pixel for
// pixel what wxBitmap(image.Scale(width, height, wxIMAGE_QUALITY_NORMAL))
// holds: nearest neighbour in the toolkit's 16.16 fixed-point steps, except
// that a reduction by whole factors in both directions averages each block
// of source pixels (truncated), as the toolkit does, and the image's own
// size copies it as it is.  An image of RGB pixels alone is written
// straight into the bitmap's pixel data; one with alpha or a mask colour
// goes the toolkit's route (its bitmap then carries the alpha or the mask).
// An invalid image, a size below 1 in either direction or a bitmap the
// toolkit cannot make gives an invalid bitmap (the toolkit's own scaling
// would assert on a size of 0); nothing is reported.
wxBitmap ScaleToBitmap(const wxImage &image, int width, int height);
