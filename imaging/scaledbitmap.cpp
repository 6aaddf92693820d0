// ScaledPartBitmap, ScalePartInto and ScaleToBitmap: the toolkit's
// nearest-neighbour and block-averaging rescales, reading the picture in
// place and writing the bitmap's or a drawing surface's pixels.
#include "imaging/scaledbitmap.h"

#include <wx/image.h>
#include <wx/rawbmp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The output pixels `count` of one row that take the source pixels at the
// byte offsets `columns` of `row`.  `wide`: at least one byte after each of
// those pixels belongs to the picture too, so that a word may be read where
// the three bytes are (one load instead of three).
template <class Row>
void PutRow(Row &out, const unsigned char *row, const size_t *columns, int count, bool)
{
  for (int i = 0; i < count; ++i) {
    const unsigned char *pixel = row + columns[i];
    out.Put(pixel[0], pixel[1], pixel[2]);
  }
}

inline void PutRow(WordSink::Row &out, const unsigned char *row, const size_t *columns, int count, bool wide)
{
  if (!wide) {
    for (int i = 0; i < count; ++i) {
      const unsigned char *pixel = row + columns[i];
      out.Put(pixel[0], pixel[1], pixel[2]);
    }
    return;
  }
  uint32_t *words = out.out;
  for (int i = 0; i < count; ++i) {
    // Bytes r, g, b, (next) in memory; as a little-endian word the next
    // pixel's byte is on top, so turned round and shifted it is 0x00RRGGBB.
    uint32_t word;
    std::memcpy(&word, row + columns[i], sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    words[i] = 0xff000000u | word >> 8;
#else
    words[i] = 0xff000000u | __builtin_bswap32(word) >> 8;
#endif
  }
  out.out = words + count;
}

// Hints the processor to bring the bytes [first, last] of `line` into its
// caches: the source rows a scale reads next, while it works on this one.
// A hint only: nothing is read and no address is checked.
inline void PrefetchBytes(const unsigned char *line, size_t first, size_t last)
{
  for (size_t b = first & ~static_cast<size_t>(63); b <= last; b += 64)
    __builtin_prefetch(line + b);
}

// How many source rows ahead of the one being scaled its rows are fetched:
// enough rows that the work on the rows between covers the memory's
// latency (a row of a few dozen output pixels is done long before its next
// row would arrive), few enough that what is fetched is still in the
// caches when its turn comes.
int RowsAhead(int outputWidth)
{
  return std::clamp(192 / std::max(outputWidth, 1), 1, 6);
}

// A buffer of this thread's that grows to the largest size it was asked for
// and is kept, so that a paint of a thousand cells allocates nothing.
template <class T, int Slot>
T *Scratch(size_t count)
{
  thread_local std::vector<T> buffer;
  if (buffer.size() < count)
    buffer.resize(count);
  return buffer.data();
}

// The byte offset within a source row of every output column of `wanted`.
const size_t *ColumnOffsets(const wxRect &part, int width, const wxRect &wanted)
{
  size_t *offsets = Scratch<size_t, 0>(static_cast<size_t>(wanted.width));
  const uint64_t xDelta = (static_cast<uint64_t>(part.width) << 16) / static_cast<uint64_t>(width);
  for (int i = 0; i < wanted.width; ++i)
    offsets[i] =
        3 * static_cast<size_t>(part.x + static_cast<int>((static_cast<uint64_t>(wanted.x + i) * xDelta) >> 16));
  return offsets;
}

// Nearest neighbour in 16.16 fixed point, stepping as the toolkit does
// (wxImage::ResampleNearest), so that the same source pixel is picked.  Of
// the width x height result only the output pixels of `wanted` are made
// (output pixel i takes column (i * xDelta) >> 16, which is the toolkit's
// running sum of i steps; row j likewise).
//
// Nearly all of its time is the first touch of each source row: a grid
// paints a thousand thumbnails of 130 KB each, far more than the caches
// hold, and reads some bytes of every 64 in the rows it picks.  So the rows
// a few output rows ahead are asked for while this one is made, and their
// loads overlap instead of waiting one after the other.
template <class Sink>
void Nearest(const unsigned char *source, size_t size, int stride, const wxRect &part, int width, int height,
             const wxRect &wanted, const Sink &sink)
{
  const uint64_t yDelta = (static_cast<uint64_t>(part.height) << 16) / static_cast<uint64_t>(height);
  const size_t *columns = ColumnOffsets(part, width, wanted);
  const size_t first = columns[0], last = columns[wanted.width - 1] + 2;
  auto line = [&](int j) {
    const uint64_t y = static_cast<uint64_t>(j) * yDelta;
    return source + static_cast<size_t>(part.y + static_cast<int>(y >> 16)) * static_cast<size_t>(stride);
  };
  const int end = wanted.y + wanted.height;
  const int ahead = RowsAhead(wanted.width);
  for (int j = wanted.y; j < std::min(end, wanted.y + ahead); ++j)
    PrefetchBytes(line(j), first, last);
  for (int j = wanted.y; j < end; ++j) {
    if (j + ahead < end)
      PrefetchBytes(line(j + ahead), first, last);
    const unsigned char *row = line(j);
    typename Sink::Row out = sink.Start(wanted.x, j);
    // Only the picture's very last pixel has no byte after it.
    const bool wide = static_cast<size_t>(row - source) + last + 1 < size;
    PutRow(out, row, columns, wanted.width, wide);
  }
}

// q / d for every q below a bound, as a multiplication and a shift: with N
// bits enough for the bound and l = ceil(log2 d), m = floor(2^(N+l) / d) + 1
// gives m * d between 2^(N+l) and 2^(N+l) + 2^l, so (q * m) >> (N+l) is
// exactly floor(q / d) for every q < 2^N (Granlund and Montgomery, 1994,
// theorem 4.2).  N is at most 31, so q * m fits in 64 bits.
class Divider {
 public:
  // Exact for every q below `bound`; usable when bound <= 2^31 (Usable).
  Divider(uint32_t divisor, uint64_t bound)
  {
    int n = 1;
    while (n < 31 && (uint64_t{1} << n) < bound)
      ++n;
    int l = 0;
    while ((uint64_t{1} << l) < divisor)
      ++l;
    m_shift = n + l;
    m_multiplier = ((uint64_t{1} << m_shift) / divisor) + 1;
    m_usable = bound <= (uint64_t{1} << 31) && m_shift < 64;
  }
  bool Usable() const { return m_usable; }
  uint32_t operator()(uint32_t q) const { return static_cast<uint32_t>((q * m_multiplier) >> m_shift); }

 private:
  uint64_t m_multiplier = 1;
  int m_shift = 0;
  bool m_usable = false;
};

// sums[b] = bytes[b] (Add false) or sums[b] += bytes[b] for b below n: 16
// bytes at a time widened to words in SSE2 registers (the x86-64 baseline;
// the compiler does not vectorise this loop by itself at -O2), the rest and
// other processors one by one.
template <bool Add>
inline void SumBytes(uint32_t *sums, const unsigned char *bytes, size_t n)
{
  size_t b = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; b + 16 <= n; b += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + b));
    const __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
    __m128i words[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                        _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
    auto *to = reinterpret_cast<__m128i *>(sums + b);
    for (int q = 0; q < 4; ++q) {
      if (Add)
        words[q] = _mm_add_epi32(words[q], _mm_loadu_si128(to + q));
      _mm_storeu_si128(to + q, words[q]);
    }
  }
#endif
  for (; b < n; ++b)
    sums[b] = (Add ? sums[b] : 0) + bytes[b];
}

// Averages of xFactor by yFactor blocks, truncated, as wxImage::ShrinkBy
// gives them for a picture without mask or alpha; blocks of one pixel (a
// part already at the size it is shown) are copied.  Only the output pixels
// of `wanted` are made.
//
// Each block row's source rows are read once, in memory order, into one sum
// a source byte (a loop the compiler turns into vector additions); then the
// sums of each block's columns are added and divided by a multiplication.
// Blocks so large that their sums could pass 31 bits (more than eight
// million pixels each) go the plain way, with 64-bit sums and a division.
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
  const uint64_t count = static_cast<uint64_t>(xFactor) * static_cast<uint64_t>(yFactor);
  const Divider divide(static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX)), 255 * count + 1);
  if (!divide.Usable()) {
    std::vector<uint64_t> sums(static_cast<size_t>(wanted.width) * 3);
    for (int j = wanted.y; j < wanted.y + wanted.height; ++j) {
      sums.assign(sums.size(), 0);
      for (int k = 0; k < yFactor; ++k) {
        const unsigned char *line = source +
                                    static_cast<size_t>(part.y + j * yFactor + k) * static_cast<size_t>(stride) +
                                    3 * static_cast<size_t>(part.x + wanted.x * xFactor);
        uint64_t *sum = sums.data();
        for (int i = 0; i < wanted.width; ++i, sum += 3)
          for (int m = 0; m < xFactor; ++m, line += 3) {
            sum[0] += line[0];
            sum[1] += line[1];
            sum[2] += line[2];
          }
      }
      typename Sink::Row out = sink.Start(wanted.x, j);
      const uint64_t *sum = sums.data();
      for (int i = 0; i < wanted.width; ++i, sum += 3)
        out.Put(static_cast<unsigned char>(sum[0] / count), static_cast<unsigned char>(sum[1] / count),
                static_cast<unsigned char>(sum[2] / count));
    }
    return;
  }
  // The bytes of one block row that the wanted blocks cover.
  const size_t bytes = 3 * static_cast<size_t>(wanted.width) * static_cast<size_t>(xFactor);
  uint32_t *columns = Scratch<uint32_t, 1>(bytes);
  for (int j = wanted.y; j < wanted.y + wanted.height; ++j) {
    const unsigned char *line = source + static_cast<size_t>(part.y + j * yFactor) * static_cast<size_t>(stride) +
                                3 * static_cast<size_t>(part.x + wanted.x * xFactor);
    SumBytes<false>(columns, line, bytes);
    for (int k = 1; k < yFactor; ++k) {
      line += stride;
      SumBytes<true>(columns, line, bytes);
    }
    typename Sink::Row out = sink.Start(wanted.x, j);
    const uint32_t *column = columns;
    for (int i = 0; i < wanted.width; ++i) {
      uint32_t r = 0, g = 0, b = 0;
      for (int m = 0; m < xFactor; ++m, column += 3) {
        r += column[0];
        g += column[1];
        b += column[2];
      }
      out.Put(static_cast<unsigned char>(divide(r)), static_cast<unsigned char>(divide(g)),
              static_cast<unsigned char>(divide(b)));
    }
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
// Whether the toolkit averages blocks for this scale (whole multiples in
// both directions) rather than picking the nearest pixels.
bool BlockFactors(const wxRect &part, int width, int height)
{
  return part.width % width == 0 && part.width >= width && part.height % height == 0 && part.height >= height;
}

template <class Sink>
void Scale(const wxImage &image, const wxRect &part, int width, int height, const wxRect &wanted, const Sink &sink)
{
  const unsigned char *source = image.GetData();
  const int stride = 3 * image.GetWidth();
  if (BlockFactors(part, width, height))
    Blocks(source, stride, part, width, height, wanted, sink);
  else
    Nearest(source, static_cast<size_t>(stride) * static_cast<size_t>(image.GetHeight()), stride, part, width,
            height, wanted, sink);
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

void PrefetchScaledPart(const wxImage &image, const wxRect &part, int width, int height)
{
  if (!PartInside(image, part, width, height))
    return;
  // At most this many bytes: more would push the current cell's own rows
  // out of the first-level cache before it is done.
  constexpr size_t budget = 32768;
  const unsigned char *source = image.GetData();
  const size_t stride = 3 * static_cast<size_t>(image.GetWidth());
  const size_t first = 3 * static_cast<size_t>(part.x), last = 3 * static_cast<size_t>(part.x + part.width) - 1;
  const size_t rowBytes = last - first + 1;
  const bool blocks = BlockFactors(part, width, height);
  const uint64_t yDelta = (static_cast<uint64_t>(part.height) << 16) / static_cast<uint64_t>(height);
  const int rows = blocks ? part.height : height;
  size_t fetched = 0;
  for (int j = 0; j < rows && fetched < budget; ++j, fetched += rowBytes) {
    const int y = blocks ? j : static_cast<int>((static_cast<uint64_t>(j) * yDelta) >> 16);
    PrefetchBytes(source + static_cast<size_t>(part.y + y) * stride, first, last);
  }
}
