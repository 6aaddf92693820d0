// ScaleToBitmap: the toolkit's nearest-neighbour scaling, written straight
// into a bitmap's pixel data.
//
// The rules follow the toolkit's wxImage::Scale for wxIMAGE_QUALITY_NORMAL
// (the same as wxIMAGE_QUALITY_NEAREST): the same size returns the image
// itself; a reduction by whole factors in both directions (the old width a
// multiple of the new, and the old height of the new) averages blocks of
// factor by factor pixels (ShrinkBy); anything else takes, for target pixel
// (i, j), the source pixel ((i * dx) >> 16, (j * dy) >> 16) with
// dx = (oldWidth << 16) / width and dy likewise, the steps summed as the
// toolkit sums them.  The test compares the result with the toolkit's own on
// a table of sizes, so a change of these rules in a later toolkit shows.
#include "imaging/scaledbitmap.h"

#include <wx/image.h>
#include <wx/rawbmp.h>

namespace {

// The toolkit's route: kept for images with alpha or a mask, whose bitmaps
// carry more than three channels.
wxBitmap ViaToolkit(const wxImage &image, int width, int height)
{
  if (image.GetWidth() == width && image.GetHeight() == height)
    return wxBitmap(image);
  return wxBitmap(image.Scale(width, height, wxIMAGE_QUALITY_NORMAL));
}

} // namespace

wxBitmap ScaleToBitmap(const wxImage &image, int width, int height)
{
  if (!image.IsOk() || width < 1 || height < 1)
    return wxBitmap();
  const long oldWidth = image.GetWidth();
  const long oldHeight = image.GetHeight();
  if (oldWidth < 1 || oldHeight < 1)
    return wxBitmap();
  if (image.HasAlpha() || image.HasMask())
    return ViaToolkit(image, width, height);

  wxBitmap bitmap(width, height, 24);
  if (!bitmap.IsOk())
    return wxBitmap();
  wxNativePixelData pixels(bitmap);
  if (!pixels)
    return ViaToolkit(image, width, height);
  wxNativePixelData::Iterator origin(pixels);
  unsigned char *target = reinterpret_cast<unsigned char *>(&origin.Data());
  const long stride = pixels.GetRowStride();
  const unsigned char *source = image.GetData();
  const long sourceStride = oldWidth * 3;
  // The native order of a pixel's channels (red, green, blue on GTK).
  constexpr int R = wxNativePixelFormat::RED;
  constexpr int G = wxNativePixelFormat::GREEN;
  constexpr int B = wxNativePixelFormat::BLUE;
  constexpr int S = wxNativePixelFormat::SizePixel;

  if (oldWidth == width && oldHeight == height) {
    for (long j = 0; j < height; ++j) {
      const unsigned char *from = source + j * sourceStride;
      unsigned char *to = target + j * stride;
      for (long i = 0; i < width; ++i, from += 3, to += S) {
        to[R] = from[0];
        to[G] = from[1];
        to[B] = from[2];
      }
    }
    return bitmap;
  }

  if (oldWidth % width == 0 && oldHeight % height == 0) {
    // Whole factors: the mean of each block, each channel truncated.
    const long fx = oldWidth / width;
    const long fy = oldHeight / height;
    const unsigned long count = static_cast<unsigned long>(fx * fy);
    for (long j = 0; j < height; ++j) {
      unsigned char *to = target + j * stride;
      for (long i = 0; i < width; ++i, to += S) {
        unsigned long red = 0, green = 0, blue = 0;
        for (long y = 0; y < fy; ++y) {
          const unsigned char *from = source + (j * fy + y) * sourceStride + i * fx * 3;
          for (long x = 0; x < fx; ++x, from += 3) {
            red += from[0];
            green += from[1];
            blue += from[2];
          }
        }
        to[R] = static_cast<unsigned char>(red / count);
        to[G] = static_cast<unsigned char>(green / count);
        to[B] = static_cast<unsigned char>(blue / count);
      }
    }
    return bitmap;
  }

  const long dx = (oldWidth << 16) / width;
  const long dy = (oldHeight << 16) / height;
  long y = 0;
  for (long j = 0; j < height; ++j, y += dy) {
    const unsigned char *line = source + (y >> 16) * sourceStride;
    unsigned char *to = target + j * stride;
    long x = 0;
    for (long i = 0; i < width; ++i, x += dx, to += S) {
      const unsigned char *from = line + (x >> 16) * 3;
      to[R] = from[0];
      to[G] = from[1];
      to[B] = from[2];
    }
  }
  return bitmap;
}
