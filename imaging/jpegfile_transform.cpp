// TransformJpegFile on the TurboJPEG transform interface (tjTransform): the
// lossless transform module of libjpeg is not shipped by Debian's library, and
// TurboJPEG carries the same module inside.  Its transform codes are the
// module's, one to one; `trim` is TJXOPT_TRIM.  TurboJPEG copies either no
// marker or all of them, so "comments only" is a copy of none with the
// source's COM segments put back where the module would write them: right
// after the encoder's own header segments (SOI and the JFIF APP0 or Adobe
// APP14), which gives the same bytes as `jpegtran -copy comments`.
#include "imaging/jpegfile.h"
#include "imaging/jpegfile_exif.h"
#include "imaging/jpegio.h"

#include <wx/log.h>

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Whether transforming a picture of the claimed size stays within the JPEG
// work's bounds.  The coefficients take 2 bytes a pixel per component at full
// resolution, over the picture padded to whole MCUs; a transform other than a
// copy or a left-right flip (which works in place) holds a second array of
// them for the result.  At most `maxPixels` pixels.
bool WithinBounds(int width, int height, int sampling, int colourSpace, int transform,
                  uint64_t maxPixels)
{
  if (width <= 0 || height <= 0 || sampling < 0 || sampling >= TJ_NUMSAMP)
    return false;
  const uint64_t mcuWidth = tjMCUWidth[sampling], mcuHeight = tjMCUHeight[sampling];
  const uint64_t paddedWidth = (static_cast<uint64_t>(width) + mcuWidth - 1) / mcuWidth * mcuWidth;
  const uint64_t paddedHeight =
      (static_cast<uint64_t>(height) + mcuHeight - 1) / mcuHeight * mcuHeight;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels)
    return false;
  const uint64_t padded = paddedWidth * paddedHeight;  // below 2^33: no overflow
  // Luma (and the K of CMYK and YCCK) at full resolution; each of the two
  // chroma components a fraction of it, 8 x 8 pixels per MCU's share.
  const uint64_t fullComponents =
      (colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK) ? 2 : 1;
  const uint64_t chromaShare = mcuWidth * mcuHeight / 64;
  uint64_t bytes = padded * 2 * fullComponents;
  if (sampling != TJSAMP_GRAY)
    bytes += padded * 2 * 2 / chromaShare;
  if (transform != JXFORM_NONE && transform != JXFORM_FLIP_H)
    bytes *= 2;
  return bytes <= kJpegMaxMemory;
}

// The transformed picture, owned by TurboJPEG's allocator.
class TransformedJpeg {
 public:
  TransformedJpeg() : m_handle(tjInitTransform()) {}
  ~TransformedJpeg()
  {
    tjFree(m_data);
    if (m_handle != nullptr)
      tjDestroy(m_handle);
  }
  TransformedJpeg(const TransformedJpeg &) = delete;
  TransformedJpeg &operator=(const TransformedJpeg &) = delete;

  // Runs the transform on `source`.  A warning (recoverable damage, such as a
  // stream that ends early) still gives a complete picture and counts as
  // success; TurboJPEG reports it as -1 with the error code TJERR_WARNING.
  // A picture of more than `maxPixels` pixels is refused.
  bool Run(const Bytes &source, int transform, int copyMarkers, uint64_t maxPixels = kJpegMaxPixels)
  {
    if (m_handle == nullptr || source.empty() || source.size() > ULONG_MAX)
      return false;
    // TurboJPEG offers no memory limit: it holds the whole coefficient image
    // whatever the body really contains, so judge the claimed size first.
    int width = 0, height = 0, sampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(m_handle, source.data(), source.size(), &width, &height, &sampling,
                            &colourSpace) != 0 ||
        !WithinBounds(width, height, sampling, colourSpace, transform, maxPixels))
      return false;
    tjtransform request = {};
    request.op = transform;
    request.options = TJXOPT_TRIM;
    if (copyMarkers != JCOPYOPT_ALL)
      request.options |= TJXOPT_COPYNONE;
    const int result = tjTransform(m_handle, source.data(), source.size(), 1, &m_data, &m_size,
                                   &request, TJFLAG_LIMITSCANS);
    if (result != 0 && tjGetErrorCode(m_handle) != TJERR_WARNING)
      return false;
    m_damaged = result != 0;
    if (m_data == nullptr || m_size < 4)
      return false;
    // The size of the picture as it now stands (turned, its edge trimmed);
    // 0 x 0 when the result's header cannot be read back.
    int subsampling = 0;
    if (tjDecompressHeader3(m_handle, m_data, m_size, &m_width, &m_height, &subsampling,
                            &colourSpace) != 0)
      m_width = m_height = 0;
    return true;
  }

  // Whether the library warned of damage in the source (a stream cut
  // short, corrupt data): the result holds what could be read, the rest of
  // the picture grey.
  bool Damaged() const { return m_damaged; }
  unsigned Width() const { return static_cast<unsigned>(m_width); }
  unsigned Height() const { return static_cast<unsigned>(m_height); }

  // The result, or what Replace put in its place.
  const unsigned char *Data() const { return m_replaced.empty() ? m_data : m_replaced.data(); }
  unsigned char *Data() { return m_replaced.empty() ? m_data : m_replaced.data(); }
  size_t Size() const { return m_replaced.empty() ? m_size : m_replaced.size(); }

  // Puts `[0, start) + replacement + [start + length, Size())` of the result
  // in its place (an EXIF segment that grew).
  void Replace(size_t start, size_t length, const Bytes &replacement)
  {
    Bytes whole(Data(), Data() + start);
    whole.insert(whole.end(), replacement.begin(), replacement.end());
    whole.insert(whole.end(), Data() + start + length, Data() + Size());
    m_replaced.swap(whole);
  }

 private:
  tjhandle m_handle;
  unsigned char *m_data = nullptr;
  unsigned long m_size = 0;
  int m_width = 0, m_height = 0;
  bool m_damaged = false;
  Bytes m_replaced;
};

// The largest EXIF thumbnail that is turned: 2^22 pixels (2048 x 2048).
// EXIF asks for 160 x 120 and cameras keep at most a few hundred pixels a
// side in the 64 KiB of the segment; a claim beyond this is a crafted
// header, and the picture's own bound would let such a thumbnail take
// hundreds of MiB.  Its markers are not copied, and it keeps a JFIF APP0
// only when it had one (cameras write none).  Its Huffman tables are made
// anew for it, the pixels the same: a camera's thumbnail fills its place in
// the block exactly, the transformer's standard tables would make the turned
// one longer by a few bytes, and it would then no longer fit where
// something follows it (a Canon PowerShot S40's, 5,448 bytes, turned to
// 5,470; with its own tables to about 5,100).
constexpr uint64_t kExifThumbnailMaxPixels = uint64_t{1} << 22;

// Whether the JPEG stream [data, data + size) begins with a JFIF APP0.
bool StartsWithJfif(const unsigned char *data, size_t size)
{
  static const unsigned char kJfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'J', 'F', 'I', 'F', 0};
  return size >= sizeof kJfif && memcmp(data, kJfif, 4) == 0 && memcmp(data + 6, kJfif + 6, 5) == 0;
}

unsigned SegmentLength(const unsigned char *at) { return (at[2] << 8) | at[3]; }

// Walks the JPEG stream [data, data + size) from SOI to EOI as the library's
// marker reader sees it: `visit` is called with the offset of each marker
// segment that has a length (its 0xFF; the whole segment lies inside the
// stream), also those between the scans of a multi-scan stream.  Gives the
// offset just past EOI, where what a camera keeps after the picture begins;
// 0 when the stream ends, or a segment runs past its end, before an EOI.
template <typename Visit>
size_t WalkStream(const unsigned char *data, size_t size, Visit visit)
{
  size_t at = 2;  // after SOI
  while (at + 1 < size) {
    // Inside a scan a 0xFF data byte is always followed by a stuffed zero,
    // so any other 0xFF pair is a marker, in a scan or between segments.
    if (data[at] != 0xFF) {
      at++;  // entropy-coded data, or garbage the reader would skip too
      continue;
    }
    const unsigned char marker = data[at + 1];
    if (marker == 0xFF) {
      at++;  // fill byte
      continue;
    }
    if (marker == 0xD9)
      return at + 2;  // EOI
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;  // stuffed zero, restart or other marker without a length
      continue;
    }
    if (at + 4 > size)
      return 0;
    const unsigned length = SegmentLength(&data[at]);
    if (length < 2 || length > size - at - 2)
      return 0;
    visit(at);
    at += 2 + length;
  }
  return 0;
}

// Appends every COM segment of the JPEG stream `data` (marker and length
// included) to `comments`, in stream order, also those between the scans of a
// multi-scan stream, as the library's marker reader sees them.  Stops at EOI
// or at a segment that runs past the end.
void CollectComments(const Bytes &data, Bytes &comments)
{
  WalkStream(data.data(), data.size(), [&](size_t at) {
    if (data[at + 1] == 0xFE)
      comments.insert(comments.end(), data.begin() + at, data.begin() + at + 2 + SegmentLength(&data[at]));
  });
}

// Whether the segment at `at` of a stream (one WalkStream visits) is a
// multi-picture index: an APP2 segment whose payload begins "MPF\0".
bool IsMultiPictureIndex(const unsigned char *data, size_t at)
{
  static const unsigned char kMpf[] = {'M', 'P', 'F', 0};
  return data[at + 1] == 0xE2 && SegmentLength(&data[at]) >= 2 + sizeof kMpf &&
         memcmp(&data[at + 4], kMpf, sizeof kMpf) == 0;
}

// MP type codes (the low 24 bits of an index entry's attribute) of a
// camera's large previews: downscaled copies of the first picture, of VGA
// and of Full HD size.  Every other type (a gain map's "undefined" 0, a
// disparity or multi-angle view, a panorama's frames) holds a picture of its
// own.
constexpr uint32_t kMpTypeMask = 0x00FFFFFF;
constexpr uint32_t kMpLargeThumbnailVga = 0x010001;
constexpr uint32_t kMpLargeThumbnailFullHd = 0x010002;

// A piece [start, start + size) of a file.
struct Extent {
  size_t start;
  size_t size;
};

// One picture that a multi-picture index lists: where its 16-byte entry
// lies in the stream, and the entry's attribute, size and offset (from the
// index's TIFF header; 0 for the first picture).
struct MpPicture {
  size_t entry;
  uint32_t attribute, size, offset;
};

// Reads the multi-picture index of the APP2 "MPF" segment at `at` of
// [data, data + size) (a TIFF header, its first IFD, and in it the MPEntry
// tag 0xB002: 16 bytes for each picture, its attribute, size and offset from
// the TIFF header, the first picture's offset 0) into `pictures`, in its
// order, and its byte order into `little`.  False for an index that cannot
// be read in full within its segment: a short segment, a count that runs
// past it, a NumberOfImages tag 0xB001 that disagrees with the entries, no
// entry, a first offset other than 0.
bool ReadMultiPictureIndex(const unsigned char *data, size_t at, std::vector<MpPicture> &pictures,
                           bool &little)
{
  // The TIFF header follows the marker, the length and "MPF\0".
  const size_t base = at + 8;
  const size_t length = SegmentLength(&data[at]);  // at most 65535: no overflow below
  if (length < 6 + 8)
    return false;
  const unsigned char *tiff = &data[base];
  const size_t tiffSize = length - 6;
  little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
    return false;
  const auto get16 = [&](size_t offset) -> uint32_t {
    return little ? tiff[offset] | (tiff[offset + 1] << 8) : (tiff[offset] << 8) | tiff[offset + 1];
  };
  const auto get32 = [&](size_t offset) -> uint32_t {
    return little ? (get16(offset + 2) << 16) | get16(offset) : (get16(offset) << 16) | get16(offset + 2);
  };
  if (get16(2) != 42)
    return false;
  const size_t ifd = get32(4);
  if (ifd < 8 || ifd > tiffSize - 2)
    return false;
  const size_t tags = get16(ifd);
  if (tags > (tiffSize - ifd - 2) / 12)
    return false;
  size_t entries = 0, images = 0, counted = 0;
  for (size_t i = 0; i < tags; ++i) {
    const size_t tag = ifd + 2 + 12 * i;
    const uint32_t type = get16(tag + 2), count = get32(tag + 4), value = get32(tag + 8);
    if (get16(tag) == 0xB001) {  // NumberOfImages, a LONG
      if (type != 4 || count != 1 || value == 0)
        return false;
      counted = value;
    } else if (get16(tag) == 0xB002) {  // MPEntry, UNDEFINED bytes
      if (type != 7 || count < 16 || count % 16 != 0 || value > tiffSize || count > tiffSize - value)
        return false;
      entries = value;
      images = count / 16;
    }
  }
  if (images == 0 || (counted != 0 && counted != images))
    return false;
  pictures.clear();
  for (size_t i = 0; i < images; ++i) {
    const size_t entry = entries + 16 * i;
    pictures.push_back({base + entry, get32(entry), get32(entry + 4), get32(entry + 8)});
  }
  return pictures[0].offset == 0;
}

// Whether the index of the APP2 "MPF" segment at `at` of `data` lists after
// the first picture only large previews that lie whole in `data` at or
// after `eoi` and begin with SOI, with the extents of those previews
// appended to `previews`; false for any other kind of picture, for an
// index that cannot be read in full (ReadMultiPictureIndex), and for
// previews that lie elsewhere (inside the first picture, past the file's
// end).
bool ListsPreviewsOnly(const Bytes &data, size_t at, size_t eoi, std::vector<Extent> &previews)
{
  std::vector<MpPicture> pictures;
  bool little = false;
  if (!ReadMultiPictureIndex(data.data(), at, pictures, little))
    return false;
  const size_t base = at + 8;
  for (size_t i = 1; i < pictures.size(); ++i) {
    const MpPicture &picture = pictures[i];
    const uint32_t type = picture.attribute & kMpTypeMask;
    if (type != kMpLargeThumbnailVga && type != kMpLargeThumbnailFullHd)
      return false;
    if (picture.offset > data.size() - base)
      return false;
    const size_t start = base + picture.offset;
    if (start < eoi || picture.size < 2 || picture.size > data.size() - start || data[start] != 0xFF ||
        data[start + 1] != 0xD8)
      return false;
    previews.push_back({start, picture.size});
  }
  return true;
}

// Gives the multi-picture index of the transformed stream [data, data +
// size), which is the whole file written, the stream's size as the first
// picture's (which the transform changed: the picture's own bytes, a grown
// EXIF block), in place.  Left when there is no index, more than one, or
// one that cannot be read in full; what it lists after the first picture
// is left too (nothing follows the picture, so it lists what the file
// never held).
void MatchIndexToPicture(unsigned char *data, size_t size)
{
  size_t indexes = 0, index = 0;
  WalkStream(data, size, [&](size_t at) {
    if (IsMultiPictureIndex(data, at) && indexes++ == 0)
      index = at;
  });
  std::vector<MpPicture> pictures;
  bool little = false;
  if (indexes != 1 || size > UINT32_MAX || !ReadMultiPictureIndex(data, index, pictures, little))
    return;
  unsigned char *field = data + pictures[0].entry + 4;
  for (int i = 0; i < 4; ++i)
    field[little ? i : 3 - i] = static_cast<unsigned char>(size >> (8 * i));
}

// Whether [from, data.size()) is all `previews` (which lie in it) and zero
// bytes of padding between and after them, each preview apart from the
// others.
bool CoveredByPreviews(const Bytes &data, size_t from, std::vector<Extent> previews)
{
  std::sort(previews.begin(), previews.end(),
            [](const Extent &a, const Extent &b) { return a.start < b.start; });
  const auto zeros = [&](size_t begin, size_t end) {
    return std::all_of(data.begin() + begin, data.begin() + end, [](unsigned char c) { return c == 0x00; });
  };
  size_t at = from;
  for (const Extent &preview : previews) {
    if (preview.start < at || !zeros(at, preview.start))
      return false;
    at = preview.start + preview.size;
  }
  return zeros(at, data.size());
}

// What a camera keeps after the picture's EOI: a motion photo's video,
// padding, or further pictures (a large preview, an HDR gain map, a depth
// map), which a multi-picture index (an APP2 "MPF" segment) finds by their
// offsets.  The transform module writes the first picture alone; the rest
// is the caller's to keep or, for large previews, to drop.
struct Trailer {
  size_t start = 0;       // offset of its first byte; 0 when there is none
  bool pictures = false;  // it holds pictures that cannot be turned with the first one
  // It is the large previews of the one multi-picture index (with zero
  // padding) and nothing else: copies of the first picture, which would no
  // longer match the turned one, so they go and their index with them.
  bool previews = false;
  // It is zero bytes alone, and an index lists no picture after the first:
  // the padding follows the turned picture, and the index is kept with it.
  bool padding = false;
};

Trailer FindTrailer(const Bytes &data)
{
  Trailer trailer;
  size_t indexes = 0, index = 0;
  const size_t end = WalkStream(data.data(), data.size(), [&](size_t at) {
    if (IsMultiPictureIndex(data.data(), at) && indexes++ == 0)
      index = at;
  });
  if (end == 0 || end >= data.size())
    return trailer;
  trailer.start = end;
  if (indexes > 0) {
    // Whatever the index does not list, or a second index that could list
    // other pictures, may be a picture of its own: only previews alone go.
    std::vector<Extent> previews;
    const bool covered = indexes == 1 && ListsPreviewsOnly(data, index, end, previews) &&
                         CoveredByPreviews(data, end, previews);
    trailer.previews = covered && !previews.empty();
    trailer.padding = covered && previews.empty();
    trailer.pictures = !covered;
    return trailer;
  }
  // Another picture may follow a few bytes of padding.
  size_t first = end;
  while (first < data.size() && data[first] == 0x00)
    first++;
  trailer.pictures = first + 1 < data.size() && data[first] == 0xFF && data[first + 1] == 0xD8;
  return trailer;
}

// The offset just past SOI and the APPn segments that follow it directly:
// with no marker copied, those are the encoder's own.  0 when the stream is
// malformed.
size_t HeaderEnd(const unsigned char *data, size_t size)
{
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
    return 0;
  size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF && data[at + 1] >= 0xE0 && data[at + 1] <= 0xEF) {
    const unsigned length = SegmentLength(data + at);
    if (length < 2 || length > size - at - 2)
      return 0;
    at += 2 + length;
  }
  return at;
}

// The whole of `file`, read from its current position.  False when its
// length is unknown, it is empty, longer than the memory bound of the JPEG
// work, it cannot be held or a read falls short.
bool ReadWhole(wxFFile &file, Bytes &data)
{
  const wxFileOffset length = file.Length();
  if (length <= 0 || static_cast<unsigned long long>(length) > SIZE_MAX ||
      static_cast<uint64_t>(length) > kJpegMaxMemory)
    return false;
  try {
    data.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc &) {
    return false;
  }
  return file.Read(data.data(), data.size()) == data.size();
}

// TransformJpegFile and TransformJpegInPlace: `target` is replaced with the
// FileReplacement `flags`; with `inPlace` it is the source itself.
int Transform(const wxString &source, const wxString &target, int transform, int copyMarkers,
              unsigned flags, bool inPlace)
{
  wxLogNull quiet;
  if (transform < JXFORM_NONE || transform > JXFORM_ROT_270 || copyMarkers < JCOPYOPT_NONE ||
      copyMarkers > JCOPYOPT_ALL)
    return -1;
  wxFFile input;
  if (!OpenJpegSource(source, input))
    return -1;
  JpegTarget file;
  if (!file.Open(target, inPlace ? nullptr : input.fp(), flags))
    return -1;
  Bytes data;
  if (!ReadWhole(input, data))
    return -1;
  // A photo turned onto itself: what was read must be the file that the
  // result replaces, whole, not one that another program is still writing
  // (a copy in progress would be cut short by the rename).
  if (inPlace && !file.StillReplaces(input.fp()))
    return -1;
  input.Close();

  // Only the first picture is turned.  Data after it (a motion photo's
  // video) is kept behind the turned picture as it was; further pictures
  // that belong to it (an HDR gain map, a depth map, whose index would point
  // past them and which would no longer match it) cannot be turned with it,
  // so such a file is refused rather than losing them.  A camera's large
  // previews alone are dropped, as jpegtran drops them: they are copies of
  // the picture made from it.  Without every marker the result is the
  // picture alone.
  Trailer trailer;
  if (copyMarkers == JCOPYOPT_ALL) {
    trailer = FindTrailer(data);
    if (trailer.pictures)
      return -1;
  }

  TransformedJpeg result;
  if (!result.Run(data, transform, copyMarkers))
    return -1;
  // A damaged photo is not turned: the result would put grey in place of
  // what could not be read and lose for good the damaged data that a
  // repair tool might still recover from the file.
  if (inPlace && result.Damaged())
    return -1;
  // Changed in the result itself, so the one pass that writes the picture
  // writes the tags too.
  if (copyMarkers == JCOPYOPT_ALL && transform != JXFORM_NONE) {
    MatchExifToPicture(result.Data(), result.Size(), result.Width(), result.Height());
    MatchXmpToPicture(result.Data(), result.Size());
    // The small JPEG that cameras keep in the EXIF block is turned with the
    // picture, edges trimmed the same way; file managers and cameras show
    // it, and with orientation 1 an unturned one would stand sideways.
    Bytes segment;
    size_t start = 0, length = 0;
    TurnExifThumbnail(
        result.Data(), result.Size(), transform,
        [transform](const unsigned char *thumbnail, size_t size, Bytes &turned, unsigned &width,
                    unsigned &height) {
          TransformedJpeg small;
          if (!small.Run(Bytes(thumbnail, thumbnail + size), transform, JCOPYOPT_NONE,
                         kExifThumbnailMaxPixels) ||
              small.Width() == 0 || small.Height() == 0)
            return false;
          if (!RecodeWithOptimalTables(small.Data(), small.Size(), StartsWithJfif(thumbnail, size),
                                       turned))
            return false;
          width = small.Width();
          height = small.Height();
          return true;
        },
        segment, start, length);
    if (!segment.empty())
      result.Replace(start, length, segment);
  }
  // A multi-picture index is kept with every marker when nothing but zero
  // padding follows the picture (previews go with theirs, other pictures
  // are refused): the first picture it lists is the result, the padding
  // after it no part of it.
  if (copyMarkers == JCOPYOPT_ALL && (trailer.start == 0 || trailer.padding))
    MatchIndexToPicture(result.Data(), result.Size());
  bool written;
  if (copyMarkers == JCOPYOPT_COMMENTS) {
    Bytes comments;
    CollectComments(data, comments);
    const size_t split = HeaderEnd(result.Data(), result.Size());
    if (split == 0)
      return -1;
    written = file.Write(result.Data(), split) &&
              (comments.empty() || file.Write(comments.data(), comments.size())) &&
              file.Write(result.Data() + split, result.Size() - split);
  } else {
    // The copied index of dropped previews would list pictures the file no
    // longer holds, at offsets into the turned picture: it goes with them.
    size_t index = result.Size(), after = result.Size();
    if (trailer.previews)
      WalkStream(result.Data(), result.Size(), [&](size_t at) {
        if (index == result.Size() && IsMultiPictureIndex(result.Data(), at)) {
          index = at;
          after = at + 2 + SegmentLength(result.Data() + at);
        }
      });
    written = file.Write(result.Data(), index) &&
              (after == result.Size() || file.Write(result.Data() + after, result.Size() - after)) &&
              (trailer.start == 0 || trailer.previews ||
               file.Write(data.data() + trailer.start, data.size() - trailer.start));
  }
  long length = 0;
  if (!written || !file.Commit(LONG_MAX, &length))
    return -1;
  return 0;
}

}  // namespace

int TransformJpegFile(const wxString &source, const wxString &target, int transform,
                      int copyMarkers)
{
  return Transform(source, target, transform, copyMarkers, FileReplacement::kRefuseLink, false);
}

bool JpegHoldsFurtherPictures(const wxString &path)
{
  wxLogNull quiet;
  wxFFile input;
  Bytes data;
  return OpenJpegSource(path, input) && ReadWhole(input, data) && FindTrailer(data).pictures;
}

bool JpegIsDamaged(const wxString &path)
{
  wxLogNull quiet;
  wxFFile input;
  Bytes data;
  if (!OpenJpegSource(path, input) || !ReadWhole(input, data))
    return false;
  TransformedJpeg copy;
  return copy.Run(data, JXFORM_NONE, JCOPYOPT_NONE) && copy.Damaged();
}

int TransformJpegInPlace(const wxString &path, int transform, int copyMarkers)
{
  // The photo cannot be made again: flushed before it counts as replaced,
  // with its owner, mode, extended attributes and times, at the final target
  // of a link, and only while it is still the file that was read.
  return Transform(path, path, transform, copyMarkers,
                   FileReplacement::kDurable | FileReplacement::kKeepOwner | FileReplacement::kKeepTimes |
                       FileReplacement::kKeepAttributes | FileReplacement::kUnchangedTarget,
                   true);
}
