// The metadata of a turned picture: its EXIF block's orientation, dimensions
// and embedded thumbnail, and its XMP packet's orientation, brought up to
// date (jpegfile_exif.h).
#include "imaging/jpegfile_exif.h"

#include "imaging/jpegfile.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Calls `visit(marker, at, body, bodySize)` for each marker segment in front
// of the first scan of the JPEG stream [data, data + size), in stream order:
// its marker byte, the offset of its 0xFF, and its data after the length
// word.  Stops when `visit` gives true, at the first scan or EOI, and at a
// segment that runs past the stream's end (which is not visited).
template <typename Visit> void ForEachHeaderSegment(unsigned char *data, size_t size, Visit visit)
{
  size_t at = 2; // after SOI
  while (at + 4 <= size && data[at] == 0xFF && data[at + 1] != 0xDA && data[at + 1] != 0xD9) {
    const size_t length = (static_cast<size_t>(data[at + 2]) << 8) | data[at + 3];
    if (length < 2 || length > size - at - 2)
      return;
    if (visit(data[at + 1], at, data + at + 4, length - 2))
      return;
    at += 2 + length;
  }
}

// The TIFF structure inside the EXIF segment of a JPEG stream, read and
// changed in place in its own byte order.  Offsets are from the TIFF header;
// every read and write stays inside the segment.
class ExifTiff {
 public:
  // The EXIF APP1 segment among the markers before the first scan of
  // [data, data + size); !Found() when there is none, or it is malformed.
  ExifTiff(unsigned char *data, size_t size)
  {
    ForEachHeaderSegment(data, size, [&](unsigned char marker, size_t at, unsigned char *segment,
                                         size_t body) {
      static const unsigned char kExif[] = {'E', 'x', 'i', 'f', 0, 0};
      if (marker != 0xE1 || body < sizeof kExif + 8 || memcmp(segment, kExif, sizeof kExif) != 0)
        return false;
      unsigned char *tiff = segment + sizeof kExif;
      m_little = tiff[0] == 'I' && tiff[1] == 'I';
      if (m_little || (tiff[0] == 'M' && tiff[1] == 'M')) {
        m_tiff = tiff;
        m_size = body - sizeof kExif;
        m_segment = at;
      }
      return true;
    });
  }

  // The TIFF block [tiff, tiff + size) in the given byte order, held
  // elsewhere (a copy being rebuilt); `size` is at least 8.
  ExifTiff(unsigned char *tiff, size_t size, bool little)
      : m_tiff(tiff), m_size(size), m_little(little)
  {
  }

  bool Found() const { return m_tiff != nullptr; }
  bool Little() const { return m_little; }
  // The block's bytes and their number (after "Exif\0\0").
  unsigned char *Block() const { return m_tiff; }
  size_t Size() const { return m_size; }
  // The offset of the segment's marker in the stream.
  size_t SegmentStart() const { return m_segment; }

  unsigned Get16(size_t offset) const
  {
    return m_little ? m_tiff[offset] | (m_tiff[offset + 1] << 8)
                    : (m_tiff[offset] << 8) | m_tiff[offset + 1];
  }
  size_t Get32(size_t offset) const
  {
    return m_little ? (size_t{Get16(offset + 2)} << 16) | Get16(offset)
                    : (size_t{Get16(offset)} << 16) | Get16(offset + 2);
  }
  void Put16(size_t offset, unsigned value)
  {
    m_tiff[offset + (m_little ? 0 : 1)] = static_cast<unsigned char>(value & 0xFF);
    m_tiff[offset + (m_little ? 1 : 0)] = static_cast<unsigned char>(value >> 8);
  }
  void Put32(size_t offset, size_t value)
  {
    Put16(offset + (m_little ? 0 : 2), value & 0xFFFF);
    Put16(offset + (m_little ? 2 : 0), (value >> 16) & 0xFFFF);
  }

  // Whether the entry at `entry` has `type` (3 SHORT, 4 LONG) and count 1.
  bool IsSingle(size_t entry, unsigned type) const
  {
    return Get16(entry + 2) == type && Get32(entry + 4) == 1;
  }

  // Sets the SHORT or LONG entry at `entry` (count 1) to `value`; a SHORT
  // that cannot hold it, and any other entry, is left.
  void PutNumber(size_t entry, size_t value)
  {
    if (IsSingle(entry, 3) && value <= 0xFFFF)
      Put16(entry + 8, static_cast<unsigned>(value));
    else if (IsSingle(entry, 4) && value <= 0xFFFFFFFFu)
      Put32(entry + 8, value);
  }

  // The value of the SHORT or LONG entry at `entry` (count 1); false for
  // any other entry.
  bool GetNumber(size_t entry, size_t &value) const
  {
    if (IsSingle(entry, 3))
      value = Get16(entry + 8);
    else if (IsSingle(entry, 4))
      value = Get32(entry + 8);
    else
      return false;
    return true;
  }

  // The offset of the link to the next IFD of the IFD at `ifd` (after its
  // entries); 0 when the IFD, its entries and the link do not all lie in
  // the block.
  size_t NextLink(size_t ifd) const
  {
    if (ifd < 8 || ifd > m_size - 2)
      return 0;
    const size_t link = ifd + 2 + 12 * size_t{Get16(ifd)}; // below 2^20: no overflow
    return link + 4 <= m_size ? link : 0;
  }

  // Calls `visit` with the tag and the offset of each entry of the IFD at
  // `ifd`, up to the first that runs past the segment.
  template <typename Visit> void Walk(size_t ifd, Visit visit)
  {
    if (ifd < 8 || ifd > m_size - 2)
      return;
    const size_t entries = Get16(ifd);
    for (size_t i = 0; i < entries; ++i) {
      const size_t entry = ifd + 2 + 12 * i;
      // Not `entry > m_size - 12`: a block shorter than 12 bytes would let
      // every entry pass, and the writes go past the segment.
      if (entry + 12 > m_size)
        return;
      visit(Get16(entry), entry);
    }
  }

  size_t FirstIfd() const { return Get32(4); }

 private:
  unsigned char *m_tiff = nullptr;
  size_t m_size = 0;
  bool m_little = false;
  size_t m_segment = 0;
};

// A piece [start, end) of the TIFF block.
struct Span {
  size_t start, end;
  bool Overlaps(size_t from, size_t to) const { return start < to && from < end; }
};

// The bytes of one value of each TIFF type (1 BYTE to 12 DOUBLE; 13 IFD is
// a LONG); 0 for a type that TIFF does not define.
size_t TypeSize(unsigned type)
{
  static const unsigned char kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < sizeof kSizes ? kSizes[type] : 0;
}

// At most this many IFDs are followed from IFD 0: its chain (IFD 1 and any
// after it) and the EXIF, GPS and interoperability IFDs.  A camera's block
// has five; more are a crafted block (a loop is followed once), whose
// structures beyond them are not looked for: the turned thumbnail may then
// be written over them, and every write still stays inside the block.
constexpr size_t kMaxIfds = 16;

// What the IFDs of the block reachable from `ifd0` occupy: each IFD's
// count, entries and link, and each value that does not fit in its entry
// (more than 4 bytes), as far as they lie inside the block.  Writing the
// thumbnail over none of them keeps the rest of the block whole.
std::vector<Span> Structures(ExifTiff &tiff, size_t ifd0)
{
  std::vector<Span> spans;
  std::vector<size_t> ifds = {ifd0};
  for (size_t next = 0; next < ifds.size() && next < kMaxIfds; ++next) {
    const size_t ifd = ifds[next];
    if (ifd < 8 || ifd > tiff.Size() - 2)
      continue;
    const size_t link = tiff.NextLink(ifd);
    spans.push_back({ifd, link != 0 ? link + 4 : tiff.Size()});
    const auto follow = [&](size_t offset) {
      if (offset != 0 && std::find(ifds.begin(), ifds.end(), offset) == ifds.end())
        ifds.push_back(offset);
    };
    if (link != 0)
      follow(tiff.Get32(link));
    tiff.Walk(ifd, [&](unsigned tag, size_t entry) {
      const size_t bytes = tiff.Get32(entry + 4) * TypeSize(tiff.Get16(entry + 2)); // below 2^35
      const size_t value = tiff.Get32(entry + 8);
      if (bytes > 4 && value < tiff.Size())
        spans.push_back({value, std::min(tiff.Size(), value + bytes)});
      if ((tag == 0x8769 || tag == 0x8825 || tag == 0xA005) && bytes == 4) // EXIF, GPS, interop.
        follow(value);
    });
  }
  return spans;
}

// Gives IFD 1 at `ifd1` the turned thumbnail's length and size and
// orientation 1 (top-left), with the rules of MatchExifToPicture.
void DescribeThumbnail(ExifTiff &tiff, size_t ifd1, size_t length, unsigned width, unsigned height)
{
  tiff.Walk(ifd1, [&](unsigned tag, size_t entry) {
    if (tag == 0x0202)
      tiff.PutNumber(entry, length);
    else if (tag == 0x0112 && tiff.IsSingle(entry, 3))
      tiff.Put16(entry + 8, 1);
    else if ((tag == 0x0100 || tag == 0x0101) && width != 0 && height != 0)
      tiff.PutNumber(entry, tag == 0x0100 ? width : height);
  });
}

// The source pixel (x, y) that the pixel (u, v) of a picture of `width` x
// `height` shows once turned by the JpegTransformCode `transform`.
void SourcePixel(int transform, size_t u, size_t v, size_t width, size_t height, size_t &x, size_t &y)
{
  switch (transform) {
  case JXFORM_FLIP_H: x = width - 1 - u, y = v; break;
  case JXFORM_FLIP_V: x = u, y = height - 1 - v; break;
  case JXFORM_TRANSPOSE: x = v, y = u; break;
  case JXFORM_TRANSVERSE: x = width - 1 - v, y = height - 1 - u; break;
  case JXFORM_ROT_90: x = v, y = height - 1 - u; break;
  case JXFORM_ROT_180: x = width - 1 - u, y = height - 1 - v; break;
  case JXFORM_ROT_270: x = width - 1 - v, y = u; break;
  default: x = u, y = v; break;
  }
}

// Turns the uncompressed thumbnail that IFD 1 at `ifd1` describes by
// strips (TurnExifThumbnail, the strips' part); `link0` is IFD 0's link to
// it.
ExifThumbnailResult TurnStrips(ExifTiff &tiff, size_t ifd0, size_t link0, size_t ifd1, int transform)
{
  // The first entry of each tag that describes the strips' pixels.
  size_t width = 0, height = 0, bits = 0, compression = 0, photometric = 0, offsets = 0, samples = 0,
         rows = 0, counts = 0, planar = 0;
  tiff.Walk(ifd1, [&](unsigned tag, size_t entry) {
    size_t *const found = tag == 0x0100   ? &width
                          : tag == 0x0101 ? &height
                          : tag == 0x0102 ? &bits
                          : tag == 0x0103 ? &compression
                          : tag == 0x0106 ? &photometric
                          : tag == 0x0111 ? &offsets
                          : tag == 0x0115 ? &samples
                          : tag == 0x0116 ? &rows
                          : tag == 0x0117 ? &counts
                          : tag == 0x011C ? &planar
                                          : nullptr;
    if (found != nullptr && *found == 0)
      *found = entry;
  });
  size_t value = 1; // TIFF's default compression: none
  if ((offsets == 0 && counts == 0) || (compression != 0 && (!tiff.GetNumber(compression, value) || value != 1)))
    return ExifThumbnailResult::None; // no strips, or compressed ones that are not turned
  // Entries that cannot be trusted leave the block as it was, as they do
  // a JPEG thumbnail: the strip entries (SHORT or LONG, as many offsets as
  // counts, their lists inside the block), and each strip inside the
  // block, over none of its structures.
  const size_t block = tiff.Size();
  const unsigned stripType = offsets != 0 ? tiff.Get16(offsets + 2) : 0;
  const size_t strips = offsets != 0 ? tiff.Get32(offsets + 4) : 0;
  size_t pixelsWide = 0, pixelsHigh = 0;
  const auto listed = [&](size_t entry) { // where the list of an entry's values lies
    const size_t size = tiff.Get16(entry + 2) == 3 ? 2 : 4;
    return strips * size <= 4 ? entry + 8 : tiff.Get32(entry + 8);
  };
  const auto inBlock = [&](size_t entry) {
    const size_t size = tiff.Get16(entry + 2) == 3 ? 2 : 4, list = listed(entry);
    return strips * size <= 4 || (list >= 8 && list <= block && strips * size <= block - list);
  };
  if (offsets == 0 || counts == 0 || (stripType != 3 && stripType != 4) ||
      (tiff.Get16(counts + 2) != 3 && tiff.Get16(counts + 2) != 4) || strips == 0 || strips > block ||
      tiff.Get32(counts + 4) != strips || !inBlock(offsets) || !inBlock(counts))
    return ExifThumbnailResult::Untouched;
  const auto nth = [&](size_t entry, size_t i) {
    const size_t list = listed(entry);
    return tiff.Get16(entry + 2) == 3 ? size_t{tiff.Get16(list + 2 * i)} : tiff.Get32(list + 4 * i);
  };
  const std::vector<Span> structures = Structures(tiff, ifd0);
  for (size_t i = 0; i < strips; ++i) {
    const size_t offset = nth(offsets, i), count = nth(counts, i);
    if (offset < 8 || offset > block || count > block - offset)
      return ExifThumbnailResult::Untouched;
    for (const Span &span : structures)
      if (span.Overlaps(offset, offset + count))
        return ExifThumbnailResult::Untouched;
  }
  const auto drop = [&] {
    tiff.Put32(link0, 0);
    return ExifThumbnailResult::Dropped;
  };
  // The common form alone is turned: a width and a height, 8-bit RGB,
  // three samples a pixel side by side, in strips of the rows RowsPerStrip
  // gives that lie one after another.  Anything else (YCbCr, 16 bits,
  // planes, scattered strips, counts that do not match the rows) is
  // dropped.
  size_t number = 0, perStrip = SIZE_MAX; // without RowsPerStrip, one strip
  const auto is = [&](size_t entry, size_t expected, bool required) {
    return entry == 0 ? !required : tiff.GetNumber(entry, number) && number == expected;
  };
  bool eightBits = false;
  if (bits != 0 && tiff.Get16(bits + 2) == 3 && tiff.Get32(bits + 4) == 1)
    eightBits = tiff.Get16(bits + 8) == 8;
  else if (bits != 0 && tiff.Get16(bits + 2) == 3 && tiff.Get32(bits + 4) == 3) {
    const size_t list = tiff.Get32(bits + 8);
    eightBits = list >= 8 && list <= block && block - list >= 6 && tiff.Get16(list) == 8 &&
                tiff.Get16(list + 2) == 8 && tiff.Get16(list + 4) == 8;
  }
  if (width == 0 || height == 0 || !tiff.GetNumber(width, pixelsWide) ||
      !tiff.GetNumber(height, pixelsHigh) || pixelsWide == 0 || pixelsHigh == 0 || !eightBits ||
      !is(samples, 3, true) || !is(photometric, 2, true) || !is(planar, 1, false) ||
      (rows != 0 && (!tiff.GetNumber(rows, perStrip) || perStrip == 0)) || pixelsWide > block ||
      pixelsHigh > block)
    return drop();
  perStrip = std::min(perStrip, pixelsHigh);
  const size_t rowBytes = pixelsWide * 3, total = rowBytes * pixelsHigh; // below 2^35
  if (strips != (pixelsHigh + perStrip - 1) / perStrip)
    return drop();
  const size_t start = nth(offsets, 0);
  for (size_t i = 0, at = start; i < strips; ++i) {
    const size_t stripRows = std::min(perStrip, pixelsHigh - i * perStrip);
    if (nth(offsets, i) != at || nth(counts, i) != stripRows * rowBytes)
      return drop();
    at += stripRows * rowBytes;
  }
  // Every pixel where the turn puts it, in the same bytes (none trimmed:
  // strips have no blocks), then one strip of them all.
  unsigned char *pixels = tiff.Block() + start;
  const std::vector<unsigned char> source(pixels, pixels + total);
  const bool swaps = transform == JXFORM_TRANSPOSE || transform == JXFORM_TRANSVERSE ||
                     transform == JXFORM_ROT_90 || transform == JXFORM_ROT_270;
  const size_t turnedWide = swaps ? pixelsHigh : pixelsWide, turnedHigh = swaps ? pixelsWide : pixelsHigh;
  for (size_t v = 0; v < turnedHigh; ++v)
    for (size_t u = 0; u < turnedWide; ++u) {
      size_t x = 0, y = 0;
      SourcePixel(transform, u, v, pixelsWide, pixelsHigh, x, y);
      std::copy_n(&source[(y * pixelsWide + x) * 3], 3, pixels + (v * turnedWide + u) * 3);
    }
  DescribeThumbnail(tiff, ifd1, total, static_cast<unsigned>(turnedWide), static_cast<unsigned>(turnedHigh));
  if (rows != 0)
    tiff.PutNumber(rows, turnedHigh);
  if (strips > 1) {
    // The lists stay where they were, unreferenced.
    for (const size_t entry : {offsets, counts}) {
      tiff.Put32(entry + 4, 1);
      tiff.Put32(entry + 8, 0);
      tiff.PutNumber(entry, entry == offsets ? start : total);
    }
  }
  return ExifThumbnailResult::Turned;
}

// An APP1 segment's length word counts itself and its data: at most 65,535,
// so the data ("Exif\0\0" and the TIFF block) are at most 65,533 bytes.
constexpr size_t kMaxSegmentData = 65533;
constexpr size_t kExifHeader = 6; // "Exif\0\0"

} // namespace

void MatchExifToPicture(unsigned char *data, size_t size, unsigned width, unsigned height)
{
  ExifTiff tiff(data, size);
  if (!tiff.Found())
    return;
  size_t exifIfd = 0;
  tiff.Walk(tiff.FirstIfd(), [&](unsigned tag, size_t entry) {
    if (tag == 0x0112 && tiff.IsSingle(entry, 3))
      tiff.Put16(entry + 8, 1);
    else if ((tag == 0x0100 || tag == 0x0101) && width != 0 && height != 0)
      tiff.PutNumber(entry, tag == 0x0100 ? width : height);
    else if (tag == 0x8769 && tiff.IsSingle(entry, 4))
      exifIfd = tiff.Get32(entry + 8);
  });
  tiff.Walk(exifIfd, [&](unsigned tag, size_t entry) {
    if ((tag == 0xA002 || tag == 0xA003) && width != 0 && height != 0)
      tiff.PutNumber(entry, tag == 0xA002 ? width : height);
  });
}

ExifThumbnailResult TurnExifThumbnail(unsigned char *data, size_t size, int transform,
                                      const ExifThumbnailTurner &turn,
                                      std::vector<unsigned char> &segment, size_t &segmentStart,
                                      size_t &segmentLength)
{
  segment.clear();
  ExifTiff tiff(data, size);
  if (!tiff.Found())
    return ExifThumbnailResult::None;
  const size_t ifd0 = tiff.FirstIfd();
  const size_t link0 = tiff.NextLink(ifd0);
  if (link0 == 0 || tiff.Get32(link0) == 0)
    return ExifThumbnailResult::None;
  const size_t ifd1 = tiff.Get32(link0);
  if (tiff.NextLink(ifd1) == 0)
    return ExifThumbnailResult::Untouched; // an IFD 1 that runs past the block
  // JPEGInterchangeFormat and JPEGInterchangeFormatLength, the first of each.
  size_t offsetEntry = 0, lengthEntry = 0;
  tiff.Walk(ifd1, [&](unsigned tag, size_t entry) {
    if (tag == 0x0201 && offsetEntry == 0)
      offsetEntry = entry;
    else if (tag == 0x0202 && lengthEntry == 0)
      lengthEntry = entry;
  });
  if (offsetEntry == 0 && lengthEntry == 0)
    return TurnStrips(tiff, ifd0, link0, ifd1, transform);
  // Where the thumbnail lies, and whether it is sound enough to be written
  // over: a JPEG stream (SOI, at least an EOI to follow) wholly inside the
  // block, over none of its structures.
  const size_t block = tiff.Size();
  const unsigned char *bytes = tiff.Block();
  size_t offset = 0, length = 0;
  if (offsetEntry == 0 || lengthEntry == 0 || !tiff.GetNumber(offsetEntry, offset) ||
      !tiff.GetNumber(lengthEntry, length) || length < 4 || offset < 8 || offset > block ||
      length > block - offset || bytes[offset] != 0xFF || bytes[offset + 1] != 0xD8)
    return ExifThumbnailResult::Untouched;
  const size_t end = offset + length;
  const std::vector<Span> structures = Structures(tiff, ifd0);
  for (const Span &span : structures)
    if (span.Overlaps(offset, end))
      return ExifThumbnailResult::Untouched;
  // It is the last thing in the block when only zero padding follows it,
  // which no IFD points at: then the block's end may move.
  bool last = std::all_of(bytes + end, bytes + block, [](unsigned char c) { return c == 0; });
  for (const Span &span : structures)
    last = last && !span.Overlaps(end, block);

  std::vector<unsigned char> turned;
  unsigned width = 0, height = 0;
  const auto drop = [&] {
    tiff.Put32(link0, 0);
    return ExifThumbnailResult::Dropped;
  };
  if (!turn(bytes + offset, length, turned, width, height) || turned.empty())
    return drop();
  const size_t room = last ? block - offset : length;
  if (turned.size() <= room) {
    // In its own place (with the padding after it, when it is last); what
    // the old thumbnail left beyond the new one is zeroed.
    unsigned char *at = tiff.Block() + offset;
    std::copy(turned.begin(), turned.end(), at);
    if (turned.size() < length)
      std::fill(at + turned.size(), at + length, 0);
    DescribeThumbnail(tiff, ifd1, turned.size(), width, height);
    return ExifThumbnailResult::Turned;
  }
  if (!last || kExifHeader + offset + turned.size() > kMaxSegmentData)
    return drop();
  // The block grows: a new segment of what comes before the thumbnail and
  // the turned thumbnail, which ends it.
  const size_t dataLength = kExifHeader + offset + turned.size();
  segmentStart = tiff.SegmentStart();
  segmentLength = 2 + ((size_t{data[segmentStart + 2]} << 8) | data[segmentStart + 3]);
  segment = {0xFF, 0xE1, static_cast<unsigned char>((dataLength + 2) >> 8),
             static_cast<unsigned char>((dataLength + 2) & 0xFF)};
  segment.insert(segment.end(), data + segmentStart + 4,
                 data + segmentStart + 4 + kExifHeader + offset);
  segment.insert(segment.end(), turned.begin(), turned.end());
  ExifTiff grown(segment.data() + 4 + kExifHeader, offset + turned.size(), tiff.Little());
  DescribeThumbnail(grown, ifd1, turned.size(), width, height);
  return ExifThumbnailResult::Turned;
}

namespace {

// The library objects of RecodeWithOptimalTables; plain data only, zeroed
// before the work, so that destroying an object never created is harmless
// and nothing a jump skips needs destroying.
struct Recoding {
  jpeg_error_mgr errors; // one manager for both library objects
  jpeg_decompress_struct decoder;
  jpeg_compress_struct encoder;
  jpeg_destination_mgr destination;
  // The output (malloc), owned here and always the current one, also after
  // a jump out of the library: the library's own memory destination keeps
  // its latest buffer where only it can free it.
  unsigned char *buffer;
  size_t capacity;
  size_t length; // of the finished output
};

void SilentMessage(j_common_ptr) {}

Recoding *JobOf(j_compress_ptr encoder) { return static_cast<Recoding *>(encoder->client_data); }

void StartOutput(j_compress_ptr encoder)
{
  Recoding *job = JobOf(encoder);
  job->capacity = 4096;
  job->buffer = static_cast<unsigned char *>(malloc(job->capacity));
  if (job->buffer == nullptr)
    encoder->err->error_exit(reinterpret_cast<j_common_ptr>(encoder));
  job->destination.next_output_byte = job->buffer;
  job->destination.free_in_buffer = job->capacity;
}

// The buffer is full: it doubles, up to the JPEG work's memory bound.
boolean GrowOutput(j_compress_ptr encoder)
{
  Recoding *job = JobOf(encoder);
  unsigned char *grown = job->capacity < kJpegMaxMemory
                             ? static_cast<unsigned char *>(realloc(job->buffer, 2 * job->capacity))
                             : nullptr;
  if (grown == nullptr)
    encoder->err->error_exit(reinterpret_cast<j_common_ptr>(encoder));
  job->buffer = grown;
  job->destination.next_output_byte = grown + job->capacity;
  job->destination.free_in_buffer = job->capacity;
  job->capacity *= 2;
  return TRUE;
}

void FinishOutput(j_compress_ptr encoder)
{
  Recoding *job = JobOf(encoder);
  job->length = job->capacity - job->destination.free_in_buffer;
}

// The coefficients of `jpeg` written again by `job`; false on an error of
// the library, which comes back here through g_jpegJmpBuf.  Holds no local
// that a jump would need.
bool Recode(Recoding *job, const unsigned char *jpeg, size_t size, bool jfif)
{
  jpeg_std_error(&job->errors);
  job->errors.error_exit = JpegErrorExit;
  job->errors.output_message = SilentMessage;
  if (setjmp(g_jpegJmpBuf))
    return false;
  job->decoder.err = &job->errors;
  job->encoder.err = &job->errors;
  jpeg_create_decompress(&job->decoder);
  jpeg_create_compress(&job->encoder);
  job->decoder.mem->max_memory_to_use = static_cast<long>(kJpegMaxMemory);
  job->encoder.mem->max_memory_to_use = static_cast<long>(kJpegMaxMemory);
  jpeg_mem_src(&job->decoder, jpeg, static_cast<unsigned long>(size));
  if (jpeg_read_header(&job->decoder, TRUE) != JPEG_HEADER_OK)
    return false;
  jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&job->decoder);
  jpeg_copy_critical_parameters(&job->decoder, &job->encoder);
  job->encoder.optimize_coding = TRUE;
  job->encoder.write_JFIF_header = jfif && job->encoder.write_JFIF_header;
  job->encoder.client_data = job;
  job->destination.init_destination = StartOutput;
  job->destination.empty_output_buffer = GrowOutput;
  job->destination.term_destination = FinishOutput;
  job->encoder.dest = &job->destination;
  jpeg_write_coefficients(&job->encoder, coefficients);
  jpeg_finish_compress(&job->encoder);
  jpeg_finish_decompress(&job->decoder);
  return true;
}

} // namespace

bool RecodeWithOptimalTables(const unsigned char *jpeg, size_t size, bool jfif,
                             std::vector<unsigned char> &recoded)
{
  if (size > ULONG_MAX)
    return false;
  Recoding job;
  memset(&job, 0, sizeof job);
  const bool done = Recode(&job, jpeg, size, jfif);
  jpeg_destroy_compress(&job.encoder);
  jpeg_destroy_decompress(&job.decoder);
  const bool written = done && job.buffer != nullptr && job.length > 0;
  if (written)
    recoded.assign(job.buffer, job.buffer + job.length);
  free(job.buffer);
  return written;
}

namespace {

// The XMP packet of a JPEG stream, as far as its orientation needs: the
// tags of the packet read by a byte scan, no XML library.  Only what can be
// read for certain is changed: a packet that is cut short or malformed
// anywhere (a tag, comment, CDATA section or processing instruction left
// open, an element never closed, a closing tag too many, a document type
// declaration) is left whole.

bool IsXmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes of an XML name as far as they matter here: ASCII letters,
// digits, "_", "-", ".", ":" and every byte of a multi-byte UTF-8 letter.
bool IsXmlNameByte(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':' || c >= 0x80;
}

// A piece [start, start + size) of the packet.
struct XmlText {
  size_t start = 0, size = 0;
};

struct XmlAttribute {
  XmlText name, value; // the value between its quotes, as written
};

// A start tag, an empty-element tag or an end tag of the packet.
struct XmlTag {
  bool end = false, empty = false;
  XmlText name;
  std::vector<XmlAttribute> attributes;
  size_t start = 0, stop = 0; // its "<", and just past its ">"
};

// The tags of the packet [p, p + n) in order; false when it is cut short or
// malformed as described above.
bool ReadXmlTags(const unsigned char *p, size_t n, std::vector<XmlTag> &tags)
{
  const auto startsWith = [&](size_t at, const char *text) {
    const size_t length = strlen(text);
    return length <= n - at && memcmp(p + at, text, length) == 0;
  };
  // Just past the first `text` at or after `from`; 0 when there is none.
  const auto pastNext = [&](size_t from, const char *text) -> size_t {
    const size_t length = strlen(text);
    for (size_t at = from; length <= n - at; ++at)
      if (memcmp(p + at, text, length) == 0)
        return at + length;
    return 0;
  };
  const auto name = [&](size_t &at, XmlText &text) {
    text.start = at;
    while (at < n && IsXmlNameByte(p[at]))
      ++at;
    text.size = at - text.start;
    return text.size > 0;
  };
  const auto skipSpace = [&](size_t &at) {
    const size_t from = at;
    while (at < n && IsXmlSpace(p[at]))
      ++at;
    return at > from;
  };
  size_t depth = 0;
  for (size_t at = 0; at < n;) {
    if (p[at] != '<') {
      ++at;
      continue;
    }
    // A comment, a CDATA section, a processing instruction: its end is
    // looked for after its whole opening ("<!-->" is no comment).
    static const char *const kSkipped[][2] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    const char *const *skipped = nullptr;
    for (const auto &kind : kSkipped)
      if (skipped == nullptr && startsWith(at, kind[0]))
        skipped = kind;
    if (skipped != nullptr) {
      at = pastNext(at + strlen(skipped[0]), skipped[1]);
      if (at == 0)
        return false;
      continue;
    }
    if (startsWith(at, "<!"))
      return false; // a document type declaration, which XMP does not allow
    XmlTag tag;
    tag.start = at++;
    tag.end = at < n && p[at] == '/';
    at += tag.end;
    if (!name(at, tag.name))
      return false;
    for (;;) {
      const bool spaced = skipSpace(at);
      if (at >= n)
        return false;
      if (p[at] == '>')
        break;
      if (!tag.end && p[at] == '/' && at + 1 < n && p[at + 1] == '>') {
        tag.empty = true;
        ++at;
        break;
      }
      XmlAttribute attribute;
      if (tag.end || !spaced || !name(at, attribute.name))
        return false;
      skipSpace(at);
      if (at >= n || p[at] != '=')
        return false;
      ++at;
      skipSpace(at);
      if (at >= n || (p[at] != '"' && p[at] != '\''))
        return false;
      const unsigned char quote = p[at++];
      attribute.value.start = at;
      while (at < n && p[at] != quote && p[at] != '<')
        ++at;
      if (at >= n || p[at] != quote)
        return false;
      attribute.value.size = at++ - attribute.value.start;
      tag.attributes.push_back(attribute);
    }
    tag.stop = ++at;
    if (tag.end) {
      if (depth == 0)
        return false;
      --depth;
    } else if (!tag.empty) {
      ++depth;
    }
    tags.push_back(std::move(tag));
  }
  return depth == 0;
}

// Sets the orientation value [value, value + size) of the packet `p` to 1
// when it is a single digit 1 to 8, with nothing but white space around it;
// any other value is left.
void SetOrientationValue(unsigned char *p, XmlText value)
{
  size_t start = value.start, end = value.start + value.size;
  while (start < end && IsXmlSpace(p[start]))
    ++start;
  while (end > start && IsXmlSpace(p[end - 1]))
    --end;
  if (end - start == 1 && p[start] >= '1' && p[start] <= '8')
    p[start] = '1';
}

// The namespace of the TIFF properties in XMP, which holds the orientation.
const char kXmpTiffNamespace[] = "http://ns.adobe.com/tiff/1.0/";

// Sets every tiff:Orientation of the XMP packet [p, p + n) to 1, in place:
// an attribute of a start tag, or an element whose content is the value
// alone.  Its namespace prefix is whatever the packet binds to the TIFF
// namespace; a prefix that the packet also binds to another namespace
// somewhere is not trusted.
void SetXmpOrientation(unsigned char *p, size_t n)
{
  std::vector<XmlTag> tags;
  if (!ReadXmlTags(p, n, tags))
    return;
  const auto equals = [&](XmlText text, const char *expected, size_t length) {
    return text.size == length && memcmp(p + text.start, expected, length) == 0;
  };
  // The prefixes bound to the TIFF namespace, and those bound to another.
  std::vector<std::string> tiff, other;
  for (const XmlTag &tag : tags)
    for (const XmlAttribute &attribute : tag.attributes)
      if (attribute.name.size > 6 && memcmp(p + attribute.name.start, "xmlns:", 6) == 0) {
        const std::string prefix(reinterpret_cast<const char *>(p) + attribute.name.start + 6,
                                 attribute.name.size - 6);
        std::vector<std::string> &bound =
            equals(attribute.value, kXmpTiffNamespace, sizeof kXmpTiffNamespace - 1) ? tiff : other;
        if (std::find(bound.begin(), bound.end(), prefix) == bound.end())
          bound.push_back(prefix);
      }
  for (const std::string &prefix : tiff) {
    if (std::find(other.begin(), other.end(), prefix) != other.end())
      continue;
    const std::string property = prefix + ":Orientation";
    const auto isProperty = [&](XmlText text) {
      return equals(text, property.data(), property.size());
    };
    for (size_t i = 0; i < tags.size(); ++i) {
      const XmlTag &tag = tags[i];
      if (tag.end)
        continue;
      for (const XmlAttribute &attribute : tag.attributes)
        if (isProperty(attribute.name))
          SetOrientationValue(p, attribute.value);
      // The element form: its start tag, the value as its only content,
      // its end tag.
      if (!tag.empty && isProperty(tag.name) && i + 1 < tags.size() && tags[i + 1].end &&
          isProperty(tags[i + 1].name))
        SetOrientationValue(p, {tag.stop, tags[i + 1].start - tag.stop});
    }
  }
}

} // namespace

void MatchXmpToPicture(unsigned char *data, size_t size)
{
  // The main packet's header; an extended packet's
  // ("http://ns.adobe.com/xmp/extension/") holds no TIFF property.
  static const char kXmp[] = "http://ns.adobe.com/xap/1.0/"; // and its NUL
  ForEachHeaderSegment(data, size, [&](unsigned char marker, size_t, unsigned char *segment,
                                       size_t body) {
    if (marker == 0xE1 && body >= sizeof kXmp && memcmp(segment, kXmp, sizeof kXmp) == 0)
      SetXmpOrientation(segment + sizeof kXmp, body - sizeof kXmp);
    return false;
  });
}
