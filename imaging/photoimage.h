// Loading a photo for a photo page: a JPEG is decoded with libjpeg at a
// reduced scale when the page shows it smaller anyway, so that opening a
// 12-megapixel picture in a page of 1000 by 800 pixels decodes about a
// sixteenth of its pixels.  libjpeg reduces while it decodes (scale_num 1,
// scale_denom 2, 4 or 8: only the coefficients the smaller picture needs are
// transformed), which is several times faster than decoding whole and
// scaling afterwards.  Other formats go to the toolkit's image handlers.
// GUI thread only; shows and logs nothing.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>

class wxImage;

// The reductions libjpeg decodes at, strongest last.
constexpr int kPhotoReductions[] = {1, 2, 4, 8};

// The strongest reduction (1, 2, 4 or 8) that is not above `divisor`, the
// divisor the picture is shown at (a page shows a W by H picture at W / z by
// H / z pixels): a picture decoded at 1 / r for r <= z still has every
// pixel the page draws.  1 for a divisor below 2 (also for -1, not fitted).
int PhotoReductionForDivisor(int divisor);

// The divisor at which a page of client size `client` fits a width x height
// picture: the smallest whole divisor above the picture's ratio to the page,
// max(width / cw, height / ch) + 1 (the fit of the page's zoom rule).  -1
// when the client area is empty (nothing is fitted yet).
int PhotoFitDivisor(int width, int height, const wxSize &client);

// What LoadPhotoImage decoded.
struct PhotoImageInfo {
  wxSize fullSize;    // the picture's own size in pixels
  int reduction = 1;  // the image holds 1 / reduction of it (1, 2, 4 or 8)
};

// Loads the photo at `path` into `image`, replacing what it held.  For a
// JPEG (of grey, YCbCr, RGB, CMYK or YCCK components) the header is read
// first and `reduction(width, height)` asked for the reduction wanted for the
// picture's size; the result is rounded down to 1, 2, 4 or 8 (at most 8,
// at least 1), and the picture is decoded at that scale as RGB: the image is
// ceil(width / r) by ceil(height / r) pixels, without mask or alpha, typed
// wxBITMAP_TYPE_JPEG.  An empty `reduction` decodes at full size.  A PNG,
// BMP, GIF, TIFF, TGA or PCX file, or a JPEG of other components or one
// libjpeg stops on, goes whole to the toolkit's handler for its type (found
// from the contents) with its messages and assertions suppressed; the reduction is
// then 1.  Other formats are not loaded.  A file whose header claims more
// than kJpegMaxPixels (imaging/jpegfile.h; for a GIF, its frames together),
// a JPEG whose decoding buffers would exceed kJpegMaxMemory, or a
// progressive stream of more than 500 scans, is refused by both readers.  Warnings of libjpeg (a picture cut
// short) are no failure: the image holds what the library delivered.
// False when nothing could be loaded; `image` is then not usable and `info`
// is unchanged.  `info` may be null.
bool LoadPhotoImage(const wxString &path, const std::function<int(int width, int height)> &reduction,
                    wxImage &image, PhotoImageInfo *info);
