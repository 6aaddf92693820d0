// Scaling a part of a decoded picture straight into a bitmap for the
// painting views (the photo page): the pixels of
//   wxBitmap(image.GetSubImage(part).Scale(width, height, wxIMAGE_QUALITY_NORMAL))
// without the two pictures in between.  Cutting the part out copies it whole
// (at divisor 2 on a page of 1200 by 900 pixels that is 13 MB for every
// paint), the scaled image is a second copy and the bitmap's conversion a
// third pass; here the part is read once, in place, and written once into the
// bitmap's own pixels.
//
// The toolkit's normal quality is its nearest-neighbour resampling, except
// where the part is a whole multiple of the result in both directions: then
// it averages blocks of that many pixels (wxImage::ShrinkBy), and so does
// this, so a page shows the same pixels either way (the page's test compares
// them with the toolkit's).  GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

class wxImage;

// The bitmap (of the screen's depth, without mask) of `part` of `image`
// (RGB, no alpha or mask is used) scaled to `width` by `height` as the
// toolkit's normal-quality rescale would scale it.  An invalid bitmap when
// `image` is not usable, `part` is empty or reaches outside the image, or
// either size is not positive.
wxBitmap ScaledPartBitmap(const wxImage &image, const wxRect &part, int width, int height);
