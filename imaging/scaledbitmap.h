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

class wxImage;

// The bitmap (of the screen's depth, without mask) of `part` of `image`
// (its RGB pixels; alpha and mask are not used) scaled to `width` by
// `height`.  An invalid bitmap when `image` is not usable, `part` is empty
// or reaches outside the image, either size is not positive, or the toolkit
// cannot make the bitmap; nothing is reported.
wxBitmap ScaledPartBitmap(const wxImage &image, const wxRect &part, int width, int height);

// The bitmap of the whole of `image` scaled to `width` by `height`, pixel for
// pixel what wxBitmap(image.Scale(width, height, wxIMAGE_QUALITY_NORMAL))
// holds.  An image of RGB pixels alone goes through ScaledPartBitmap; one
// with alpha or a mask colour goes the toolkit's route (its bitmap then
// carries the alpha or the mask).  An invalid image, a size below 1 in either
// direction or a bitmap the toolkit cannot make gives an invalid bitmap (the
// toolkit's own scaling would assert on a size of 0); nothing is reported.
wxBitmap ScaleToBitmap(const wxImage &image, int width, int height);
