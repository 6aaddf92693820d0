// Pictures scaled into bitmaps for drawing, in one pass: the pixels the
// toolkit's own route gives (cutting a part out with wxImage::GetSubImage,
// wxImage::Scale with the normal quality, then a wxBitmap made of the
// result), without the pictures in between.  The thumbnail grid scales every
// drawn cell at paint time and a photo page the visible part of its picture
// at every paint, so this is most of their painting: cutting a part out
// copies it whole (at divisor 2 on a page of 1200 by 900 pixels that is
// 13 MB a paint), the scaled image is a second copy and the bitmap's
// conversion a third pass.  Here the picture is read once, in place, and
// written once into the bitmap's own pixels.
//
// The toolkit's normal quality is its nearest-neighbour resampling (in its
// 16.16 fixed-point steps), except where the part is a whole multiple of the
// result in both directions: then it averages blocks of that many pixels,
// each channel truncated (wxImage::ShrinkBy), its own size included (blocks
// of one pixel: a copy).  So do these; their tests compare them with the
// toolkit's route on tables of sizes, so a change of these rules in a later
// toolkit shows.  GUI thread only, like all bitmaps.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

#include <cstdint>

class wxImage;

// The bitmap (of the screen's depth, without mask) of `part` of `image`
// (its RGB pixels; alpha and mask are not used) scaled to `width` by
// `height`.  An invalid bitmap when `image` is not usable, `part` is empty
// or reaches outside the image, either size is not positive, or the toolkit
// cannot make the bitmap; nothing is reported.
wxBitmap ScaledPartBitmap(const wxImage &image, const wxRect &part, int width, int height);

// The pixels of a drawing surface of 32 bits a pixel: one native-endian word
// 0xAARRGGBB per pixel, rows `stride` bytes apart (cairo's RGB24 and ARGB32
// formats; the views find them behind the device context they paint with).
// Not owned.
struct PixelWords {
  unsigned char *data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0; // bytes from one row to the next, at least 4 * width
};

// The pixels ScaledPartBitmap gives for `part` of `image` scaled to `width`
// by `height`, written opaque (alpha 255, which both formats read as the
// colour itself, as drawing the bitmap would leave them) straight into
// `target` with the result's pixel (0, 0) at `at`; only target pixels inside
// both the target and `clip` are made and written, the others are left as
// they were.  So a photo page draws the visible part of its picture into its
// back buffer with neither the bitmap nor the surface that drawing a bitmap
// converts it to, both of them fresh memory at every paint.  The rectangle
// of target pixels written; an empty one when nothing was (the same
// arguments as ScaledPartBitmap refuses, a target without pixels, or a
// result wholly outside the target or the clip).
wxRect ScalePartInto(const wxImage &image, const wxRect &part, int width, int height, const PixelWords &target,
                     const wxPoint &at, const wxRect &clip);

// Asks the processor to bring into its caches the first source bytes that
// scaling `part` of `image` to `width` by `height` reads (ScalePartInto,
// ScaledPartBitmap), so that they arrive while the caller does other work:
// the grid asks for the next cell's picture before it draws the current
// one.  A hint only: nothing is read, written or reported, and arguments the
// scalers refuse do nothing.
void PrefetchScaledPart(const wxImage &image, const wxRect &part, int width, int height);

// The bitmap of the whole of `image` scaled to `width` by `height`, pixel for
// pixel what wxBitmap(image.Scale(width, height, wxIMAGE_QUALITY_NORMAL))
// holds.  An image of RGB pixels alone goes through ScaledPartBitmap; one
// with alpha or a mask colour goes the toolkit's route (its bitmap then
// carries the alpha or the mask).  An invalid image, a size below 1 in either
// direction or a bitmap the toolkit cannot make gives an invalid bitmap (the
// toolkit's own scaling would assert on a size of 0); nothing is reported.
wxBitmap ScaleToBitmap(const wxImage &image, int width, int height);
