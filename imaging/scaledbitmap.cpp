// ScaledPartBitmap, ScalePartInto and ScaleToBitmap: the toolkit's
// nearest-neighbour and block-averaging rescales, reading the picture in
// place and writing the bitmap's or a drawing surface's pixels.
#include "imaging/scaledbitmap.h"

#include <wx/image.h>
#include <wx/rawbmp.h>

#include <cstdint>
#include <vector>

namespace {

using Pixels = wxNativePixelData;

// Where the scalers write: a row of the result, started at output pixel
// (i0, j), then one pixel after the other.  Two kinds: the bitmap's pixel
// data, and 32-bit words of a drawing surface (PixelWords).
struct BitmapSink {
  Pixels &data;
  struct Row {
    Pixels::Iterator out;
    void Put(unsigned char r, unsigned char g, unsigned char b)
    {
      out.Red() = r;
      out.Green() = g;
      out.Blue() = b;
      ++out;
    }
  };
  Row Start(int i0, int j) const
  {
    Pixels::Iterator out(data);
    out.Offset(data, i0, j);
    return Row{out};
  }
};

struct WordSink {
  const PixelWords &target;
  wxPoint at; // where output pixel (0, 0) goes on the target
  struct Row {
    uint32_t *out;
    void Put(unsigned char r, unsigned char g, unsigned char b)
    {
      *out++ = 0xff000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    }
  };
  Row Start(int i0, int j) const
  {
    unsigned char *line = target.data + static_cast<size_t>(at.y + j) * static_cast<size_t>(target.stride);
    return Row{reinterpret_cast<uint32_t *>(line) + at.x + i0};
  }
};

// Nearest neighbour in 16.16 fixed point, stepping as the toolkit does
// (wxImage::ResampleNearest), so that the same source pixel is picked.  Of
// the width x height result only the output pixels of `wanted` are made
// (output pixel i takes column (i * xDelta) >> 16, which is the toolkit's
// running sum of i steps).
template <class Sink>
void Nearest(const unsigned char *source, int stride, const wxRect &part, int width, int height, const wxRect &wanted,
             const Sink &sink)
{
  const uint64_t xDelta = (static_cast<uint64_t>(part.width) << 16) / static_cast<uint64_t>(width);
  const uint64_t yDelta = (static_cast<uint64_t>(part.height) << 16) / static_cast<uint64_t>(height);
  // The column of every output pixel, once for all rows.
  std::vector<int> columns(static_cast<size_t>(wanted.width));
  for (int i = 0; i < wanted.width; ++i)
    columns[static_cast<size_t>(i)] =
        3 * (part.x + static_cast<int>((static_cast<uint64_t>(wanted.x + i) * xDelta) >> 16));
  for (int j = wanted.y; j < wanted.y + wanted.height; ++j) {
    const uint64_t y = static_cast<uint64_t>(j) * yDelta;
    const unsigned char *line =
        source + static_cast<size_t>(part.y + static_cast<int>(y >> 16)) * static_cast<size_t>(stride);
    typename Sink::Row out = sink.Start(wanted.x, j);
    for (int i = 0; i < wanted.width; ++i) {
      const unsigned char *pixel = line + columns[static_cast<size_t>(i)];
      out.Put(pixel[0], pixel[1], pixel[2]);
    }
  }
}

// Averages of xFactor by yFactor blocks, truncated, as wxImage::ShrinkBy
// gives them for a picture without mask or alpha; blocks of one pixel (a
// part already at the size it is shown) are copied.  Only the output pixels
// of `wanted` are made.
template <class Sink>
void Blocks(const unsigned char *source, int stride, const wxRect &part, int width, int height, const wxRect &wanted,
            const Sink &sink)
{
  const int xFactor = part.width / width, yFactor = part.height / height;
  if (xFactor == 1 && yFactor == 1) {
    for (int j = wanted.y; j < wanted.y + wanted.height; ++j) {
      const unsigned char *line =
          source + static_cast<size_t>(part.y + j) * static_cast<size_t>(stride) + 3 * (part.x + wanted.x);
      typename Sink::Row out = sink.Start(wanted.x, j);
      for (int i = 0; i < wanted.width; ++i, line += 3)
        out.Put(line[0], line[1], line[2]);
    }
    return;
  }
  const unsigned long count = static_cast<unsigned long>(xFactor) * static_cast<unsigned long>(yFactor);
  std::vector<unsigned long> sums(static_cast<size_t>(wanted.width) * 3);
  for (int j = wanted.y; j < wanted.y + wanted.height; ++j) {
    sums.assign(sums.size(), 0);
    for (int k = 0; k < yFactor; ++k) {
      const unsigned char *line = source + static_cast<size_t>(part.y + j * yFactor + k) * static_cast<size_t>(stride) +
                                  3 * (part.x + wanted.x * xFactor);
      unsigned long *sum = sums.data();
      for (int i = 0; i < wanted.width; ++i, sum += 3)
        for (int m = 0; m < xFactor; ++m, line += 3) {
          sum[0] += line[0];
          sum[1] += line[1];
          sum[2] += line[2];
        }
    }
    typename Sink::Row out = sink.Start(wanted.x, j);
    const unsigned long *sum = sums.data();
    for (int i = 0; i < wanted.width; ++i, sum += 3)
      out.Put(static_cast<unsigned char>(sum[0] / count), static_cast<unsigned char>(sum[1] / count),
              static_cast<unsigned char>(sum[2] / count));
  }
}

// Whether `part` lies inside `image` and both are usable.
bool PartInside(const wxImage &image, const wxRect &part, int width, int height)
{
  return image.IsOk() && width > 0 && height > 0 && part.width > 0 && part.height > 0 && part.x >= 0 &&
         part.y >= 0 && part.GetRight() < image.GetWidth() && part.GetBottom() < image.GetHeight();
}

// The toolkit's choice between its two methods, applied to the output
// pixels of `wanted`.
template <class Sink>
void Scale(const wxImage &image, const wxRect &part, int width, int height, const wxRect &wanted, const Sink &sink)
{
  const unsigned char *source = image.GetData();
  const int stride = 3 * image.GetWidth();
  const bool blocks = part.width % width == 0 && part.width >= width && part.height % height == 0 &&
                      part.height >= height;
  if (blocks)
    Blocks(source, stride, part, width, height, wanted, sink);
  else
    Nearest(source, stride, part, width, height, wanted, sink);
}

} // namespace

wxBitmap ScaledPartBitmap(const wxImage &image, const wxRect &part, int width, int height)
{
  if (!PartInside(image, part, width, height))
    return wxBitmap();
  wxBitmap bitmap(width, height, 24);
  if (!bitmap.IsOk())
    return wxBitmap();
  Pixels data(bitmap);
  if (!data)
    return wxBitmap();
  Scale(image, part, width, height, wxRect(0, 0, width, height), BitmapSink{data});
  return bitmap;
}

wxRect ScalePartInto(const wxImage &image, const wxRect &part, int width, int height, const PixelWords &target,
                     const wxPoint &at, const wxRect &clip)
{
  if (!PartInside(image, part, width, height) || !target.data || target.width <= 0 || target.height <= 0 ||
      target.stride < 4 * target.width)
    return wxRect();
  // The target's pixels the result covers, within the clip; then the same
  // in output pixels.
  const wxRect covered =
      wxRect(at, wxSize(width, height)).Intersect(wxRect(0, 0, target.width, target.height)).Intersect(clip);
  if (covered.width <= 0 || covered.height <= 0)
    return wxRect();
  Scale(image, part, width, height, wxRect(covered.GetPosition() - at, covered.GetSize()), WordSink{target, at});
  return covered;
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
