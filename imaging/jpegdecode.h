// Decoding a JPEG file into an RGB image with libjpeg directly, for the two
// loaders that show pictures: thumbnails (imaging/thumbnailimage.h) and the
// photo pages (imaging/photoimage.h).  They differ only in how large a
// picture they admit and whether they decode at a reduced scale; the job,
// the error recovery, the bound on scans and memory, the header checks and
// the decode into a malloc'ed buffer the image takes over are this one.
// Reentrant (each call has its own jump buffer); GUI thread only all the
// same, since it fills a wxImage.  Shows and logs nothing.
#pragma once

#include <wx/gdicmn.h>

#include <cstddef>
#include <cstdint>
#include <functional>

class wxImage;

// Converts `count` pixels of inverted CMYK at `cmyk` (four bytes each, 255
// for no ink, as libjpeg gives an Adobe CMYK or YCCK picture) into RGB at
// `rgb` (three bytes each), as the toolkit's JPEG handler converts them.  The
// one conversion of the JPEG work: the photo pages, the thumbnails and the
// resampled copies (imaging/jpegfile.h) show such a picture in the same
// colours, whichever reader decoded it.  The two buffers must not overlap.
void ConvertInvertedCmykToRgb(const unsigned char *cmyk, unsigned char *rgb, size_t count);

// What DecodeJpegRgbFile did with a file.
enum class JpegDecodeResult {
  kDecoded,   // the image holds the picture
  kDeclined,  // not decoded here; another reader may try the file
  kRefused    // too large or too many scans: for no reader at all
};

// What DecodeJpegRgbFile decoded.
struct JpegDecodeInfo {
  wxSize fullSize;    // the picture's own size in pixels, from its header
  int reduction = 1;  // the image holds 1 / reduction of it
  // libjpeg warned while it decoded: the stream ended before its end marker
  // (a file cut short) or held corrupt data, so some of the image's rows are
  // made up (grey) or garbled.  A file libjpeg wrote whole never warns.
  bool damaged = false;
};

// Decodes the open JPEG file `fd` into `image`, replacing what it held, as
// RGB rows without mask, alpha or handler options, typed
// wxBITMAP_TYPE_JPEG.  A CMYK or YCCK picture is decoded as inverted CMYK
// (as Adobe writes it) and each pixel converted to RGB as the toolkit's JPEG
// handler converts it, so that it too is decoded at a reduced scale: the
// toolkit's handler decodes it whole, which for a crafted header of
// 16384 x 16384 pixels over a body of a few kilobytes is 800 MB.
// After the header is read, `reduction(width, height)` is asked for the
// scale to decode at (1, 2, 4 or 8, libjpeg's reductions; an empty rule
// means 1, an answer below 1 is taken as 1): the image is then
// ceil(width / r) by ceil(height / r) pixels.  The rule runs outside the
// library's error recovery, so it may be any C++ code.
//
// kDeclined when `fd` is negative, libjpeg stops on it (no JPEG, a
// broken header or body it cannot go on with), its colours are not grey,
// YCbCr, RGB, CMYK or YCCK, or the decoded picture is too large for a
// wxImage to address.
// kRefused when the header claims more than `maxPixels` pixels, the
// library's buffers would need more than kJpegMaxMemory (imaging/jpegfile.h;
// a progressive picture holds its coefficients whole, so only a 4:4:4 one of
// more than about 170 megapixels meets this bound before the pixel bound)
// or a progressive stream has more than 500 scans: a crafted header of a few
// bytes must not take the GUI thread and gigabytes of memory, nor thousands
// of tiny scans minutes, whichever reader would try it.
// Warnings of libjpeg (a picture cut short) are no failure: the image holds
// what the library delivered, and `info->damaged` tells of them.  On any
// result but kDecoded `image` is not usable and `info` is unchanged; `info`
// may be null.
// `fd` is read with plain reads from its current position on; it stays the
// caller's, open, at wherever the decoder stopped reading (the callers open
// it with OpenRegularFile, files/wholefile.h).
JpegDecodeResult DecodeJpegRgbFile(int fd, uint64_t maxPixels,
                                   const std::function<int(int width, int height)> &reduction, wxImage &image,
                                   JpegDecodeInfo *info);
