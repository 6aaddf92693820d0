// ScaledPartBitmap and ScaleToBitmap: the toolkit's nearest-neighbour and
// block-averaging rescales, reading the picture in place and writing the
// bitmap's pixels.
#include "imaging/scaledbitmap.h"

#include <wx/image.h>
#include <wx/rawbmp.h>

#include <cstdint>
#include <vector>

namespace {

using Pixels = wxNativePixelData;

// Nearest neighbour in 16.16 fixed point, stepping as the toolkit does
// (wxImage::ResampleNearest), so that the same source pixel is picked.
void Nearest(const unsigned char *source, int stride, const wxRect &part, int width, int height, Pixels &data)
{
  const uint64_t xDelta = (static_cast<uint64_t>(part.width) << 16) / static_cast<uint64_t>(width);
  const uint64_t yDelta = (static_cast<uint64_t>(part.height) << 16) / static_cast<uint64_t>(height);
  // The column of every output pixel, once for all rows.
  std::vector<int> columns(static_cast<size_t>(width));
  uint64_t x = 0;
  for (int i = 0; i < width; ++i, x += xDelta)
    columns[static_cast<size_t>(i)] = 3 * (part.x + static_cast<int>(x >> 16));
  Pixels::Iterator row(data);
  uint64_t y = 0;
  for (int j = 0; j < height; ++j, y += yDelta) {
    const unsigned char *line =
        source + static_cast<size_t>(part.y + static_cast<int>(y >> 16)) * static_cast<size_t>(stride);
    Pixels::Iterator out = row;
    for (int i = 0; i < width; ++i, ++out) {
      const unsigned char *pixel = line + columns[static_cast<size_t>(i)];
      out.Red() = pixel[0];
      out.Green() = pixel[1];
      out.Blue() = pixel[2];
    }
    row.OffsetY(data, 1);
  }
}

// Averages of xFactor by yFactor blocks, truncated, as wxImage::ShrinkBy
// gives them for a picture without mask or alpha.
void Blocks(const unsigned char *source, int stride, const wxRect &part, int width, int height, Pixels &data)
{
  const int xFactor = part.width / width, yFactor = part.height / height;
  const unsigned long count = static_cast<unsigned long>(xFactor) * static_cast<unsigned long>(yFactor);
  std::vector<unsigned long> sums(static_cast<size_t>(width) * 3);
  Pixels::Iterator row(data);
  for (int j = 0; j < height; ++j) {
    sums.assign(sums.size(), 0);
    for (int k = 0; k < yFactor; ++k) {
      const unsigned char *line =
          source + static_cast<size_t>(part.y + j * yFactor + k) * static_cast<size_t>(stride) + 3 * part.x;
      unsigned long *sum = sums.data();
      for (int i = 0; i < width; ++i, sum += 3)
        for (int m = 0; m < xFactor; ++m, line += 3) {
          sum[0] += line[0];
          sum[1] += line[1];
          sum[2] += line[2];
        }
    }
    Pixels::Iterator out = row;
    const unsigned long *sum = sums.data();
    for (int i = 0; i < width; ++i, ++out, sum += 3) {
      out.Red() = static_cast<unsigned char>(sum[0] / count);
      out.Green() = static_cast<unsigned char>(sum[1] / count);
      out.Blue() = static_cast<unsigned char>(sum[2] / count);
    }
    row.OffsetY(data, 1);
  }
}

} // namespace

wxBitmap ScaledPartBitmap(const wxImage &image, const wxRect &part, int width, int height)
{
  if (!image.IsOk() || width <= 0 || height <= 0 || part.width <= 0 || part.height <= 0 || part.x < 0 ||
      part.y < 0 || part.GetRight() >= image.GetWidth() || part.GetBottom() >= image.GetHeight())
    return wxBitmap();
  wxBitmap bitmap(width, height, 24);
  if (!bitmap.IsOk())
    return wxBitmap();
  Pixels data(bitmap);
  if (!data)
    return wxBitmap();
  const unsigned char *source = image.GetData();
  const int stride = 3 * image.GetWidth();
  // The toolkit's choice between its two methods.
  const bool blocks = part.width % width == 0 && part.width >= width && part.height % height == 0 &&
                      part.height >= height;
  if (blocks)
    Blocks(source, stride, part, width, height, data);
  else
    Nearest(source, stride, part, width, height, data);
  return bitmap;
}

wxBitmap ScaleToBitmap(const wxImage &image, int width, int height)
{
  if (!image.IsOk() || width < 1 || height < 1)
    return wxBitmap();
  if (!image.HasAlpha() && !image.HasMask())
    return ScaledPartBitmap(image, wxRect(image.GetSize()), width, height);
  // Alpha or a mask: the toolkit's route, whose bitmaps carry more than three
  // channels.
  if (image.GetWidth() == width && image.GetHeight() == height)
    return wxBitmap(image);
  return wxBitmap(image.Scale(width, height, wxIMAGE_QUALITY_NORMAL));
}
