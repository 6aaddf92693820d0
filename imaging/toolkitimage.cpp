// ClaimedPixels: picture sizes read from the headers of the formats the
// toolkit's handlers decode for the loaders; LoadWithToolkitHandlers.
#include "imaging/toolkitimage.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

uint32_t Le16(const unsigned char *p) { return p[0] | p[1] << 8; }
uint32_t Le32(const unsigned char *p) { return Le16(p) | Le16(p + 2) << 16; }
uint32_t Be16(const unsigned char *p) { return p[0] << 8 | p[1]; }
uint32_t Be32(const unsigned char *p) { return Be16(p) << 16 | Be16(p + 2); }

// Whether `count` bytes could be read from `fd` at `offset` into `out`.
bool ReadAt(int fd, long offset, unsigned char *out, size_t count)
{
  return offset >= 0 && pread(fd, out, count, offset) == static_cast<ssize_t>(count);
}

uint64_t PngPixels(int file)
{
  unsigned char h[24];
  if (!ReadAt(file, 0, h, sizeof h) || std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) != 0)
    return 0;
  return uint64_t{Be32(h + 16)} * Be32(h + 20);
}

uint64_t BmpPixels(int file)
{
  unsigned char h[26];
  if (!ReadAt(file, 0, h, sizeof h) || h[0] != 'B' || h[1] != 'M')
    return 0;
  if (Le32(h + 14) == 12) // the old OS/2 header: 16-bit sizes
    return uint64_t{Le16(h + 18)} * Le16(h + 20);
  const int64_t width = static_cast<int32_t>(Le32(h + 18));
  const int64_t height = static_cast<int32_t>(Le32(h + 22));
  return static_cast<uint64_t>(width < 0 ? -width : width) * static_cast<uint64_t>(height < 0 ? -height : height);
}

// The toolkit's decoder reads every frame of the file, each into pixels of
// its own size (which need not fit the logical screen), so a GIF claims the
// pixels of all its frames together.  Blocks are stepped over one by one:
// time follows the file's length.  A file cut short claims what it showed
// so far; one that is no GIF, 0.
uint64_t GifPixels(int file)
{
  unsigned char h[13];
  if (!ReadAt(file, 0, h, sizeof h) || (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0))
    return 0;
  // Steps over a colour table of the flags in `flags`.
  const auto table = [](unsigned char flags) { return (flags & 0x80) ? 3L << ((flags & 7) + 1) : 0L; };
  // Steps over sized sub-blocks up to the empty one; false at the file's end.
  const auto subBlocks = [file](long *at) {
    for (unsigned char size = 1; size != 0; *at += 1 + size)
      if (!ReadAt(file, *at, &size, 1))
        return false;
    return true;
  };
  uint64_t pixels = 0;
  long at = 13 + table(h[10]);
  for (;;) {
    unsigned char block[10];
    if (!ReadAt(file, at, block, 1))
      return pixels;
    if (block[0] == 0x2c) { // image descriptor: left, top, width, height, flags
      if (!ReadAt(file, at, block, sizeof block))
        return pixels;
      pixels += uint64_t{Le16(block + 5)} * Le16(block + 7);
      at += sizeof block + table(block[9]) + 1; // then the LZW code size
    } else if (block[0] == 0x21) { // extension: the label, then its data
      at += 2;
    } else { // the trailer, or what no decoder reads on from
      return pixels;
    }
    if (!subBlocks(&at))
      return pixels;
  }
}

// The first image's ImageWidth (256) and ImageLength (257) tags, SHORT or
// LONG, in the file's own byte order.  At most 4,096 entries of the first
// directory are read (a directory has a few dozen; the tags are sorted, so
// these two come first among the baseline ones).
uint64_t TiffPixels(int file)
{
  unsigned char h[8];
  if (!ReadAt(file, 0, h, sizeof h))
    return 0;
  const bool little = std::memcmp(h, "II*\0", 4) == 0;
  if (!little && std::memcmp(h, "MM\0*", 4) != 0)
    return 0;
  const auto u16 = [little](const unsigned char *p) { return little ? Le16(p) : Be16(p); };
  const auto u32 = [little](const unsigned char *p) { return little ? Le32(p) : Be32(p); };
  const uint32_t directory = u32(h + 4);
  unsigned char count[2];
  if (directory > 0x7fffffff || !ReadAt(file, directory, count, 2))
    return 0;
  uint64_t width = 0, height = 0;
  const uint32_t entries = u16(count) < 4096 ? u16(count) : 4096;
  for (uint32_t i = 0; i < entries && (width == 0 || height == 0); ++i) {
    unsigned char e[12];
    if (!ReadAt(file, static_cast<long>(directory) + 2 + 12 * static_cast<long>(i), e, sizeof e))
      break;
    const uint32_t tag = u16(e), type = u16(e + 2);
    const uint64_t value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
    if (tag == 256)
      width = value;
    else if (tag == 257)
      height = value;
  }
  return width * height;
}

uint64_t TgaPixels(int file)
{
  unsigned char h[18];
  return ReadAt(file, 0, h, sizeof h) ? uint64_t{Le16(h + 12)} * Le16(h + 14) : 0;
}

// The window from (xmin, ymin) to (xmax, ymax), both included.
uint64_t PcxPixels(int file)
{
  unsigned char h[12];
  if (!ReadAt(file, 0, h, sizeof h) || h[0] != 0x0a)
    return 0;
  const uint32_t xmin = Le16(h + 4), ymin = Le16(h + 6), xmax = Le16(h + 8), ymax = Le16(h + 10);
  if (xmax < xmin || ymax < ymin)
    return 0;
  return uint64_t{xmax - xmin + 1} * (ymax - ymin + 1);
}

// Whether the toolkit's TGA reader can be given the file: it takes a picture
// of colour indices (image type 1, or 9 run-length coded) for one whose
// colour map it has, and looks each index up in the map whether the header
// gave one or not.  A header of such a type without a map (colour map type
// 0) crashed it on its missing map; one with a map of another entry size
// than it reads, or of fewer than the 256 entries an 8-bit index can name,
// has it read past the map.  Other types it reads without the map.
bool TgaIsSafe(int file)
{
  unsigned char h[18];
  if (!ReadAt(file, 0, h, sizeof h))
    return false;
  const unsigned mapType = h[1], imageType = h[2], mapStart = Le16(h + 3), mapLength = Le16(h + 5),
                 entryBits = h[7], bitsPerPixel = h[16];
  if (imageType != 1 && imageType != 9)
    return true;
  return mapType == 1 && mapStart == 0 && mapLength >= 256 && bitsPerPixel == 8 &&
         (entryBits == 15 || entryBits == 16 || entryBits == 24 || entryBits == 32);
}

// Whether the handler of `type` can be given the file without a fault of its
// own on a header it does not check.
bool HandlerTakesSafely(int fd, wxBitmapType type) { return type != wxBITMAP_TYPE_TGA || TgaIsSafe(fd); }

} // namespace

uint64_t ClaimedPixels(int fd, wxBitmapType type)
{
  switch (type) {
    case wxBITMAP_TYPE_PNG:
      return PngPixels(fd);
    case wxBITMAP_TYPE_BMP:
      return BmpPixels(fd);
    case wxBITMAP_TYPE_GIF:
      return GifPixels(fd);
    case wxBITMAP_TYPE_TIFF:
      return TiffPixels(fd);
    case wxBITMAP_TYPE_TGA:
      return TgaPixels(fd);
    case wxBITMAP_TYPE_PCX:
      return PcxPixels(fd);
    default:
      return 0;
  }
}

bool LoadWithToolkitHandlers(int fd, const wxBitmapType *types, size_t count, uint64_t maxPixels, wxImage &image)
{
  image.Destroy();
  // The stream closes a descriptor of its own, which shares the file and
  // its offset with `fd`.
  const int own = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (own < 0)
    return false;
  wxFileInputStream stream(own);
  wxLogNull quiet;
  const QuietAssertions noAssertions;
  for (size_t i = 0; i < count; ++i) {
    wxImageHandler *handler = wxImage::FindHandler(types[i]);
    if (!handler || stream.SeekI(0) != 0 || !handler->CanRead(stream))
      continue;
    if (!HandlerTakesSafely(fd, types[i]) || ClaimedPixels(fd, types[i]) > maxPixels || stream.SeekI(0) != 0)
      return false;
    if (image.LoadFile(stream, types[i]) && image.IsOk())
      return true;
    image.Destroy();
  }
  return false;
}
