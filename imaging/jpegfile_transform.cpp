// TransformJpegFile on the TurboJPEG transform interface (tjTransform): the
// lossless transform module of libjpeg is not shipped by Debian's library, and
// TurboJPEG carries the same module inside.  Its transform codes are the
// module's, one to one; `trim` is TJXOPT_TRIM.  TurboJPEG copies either no
// marker or all of them, so "comments only" is a copy of none with the
// source's COM segments put back where the module would write them: right
// after the encoder's own header segments (SOI and the JFIF APP0 or Adobe
// APP14), which gives the same bytes as `jpegtran -copy comments`.
#include "imaging/jpegfile.h"
#include "imaging/jpegio.h"

#include <wx/log.h>

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include <turbojpeg.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Whether transforming a picture of the claimed size stays within the JPEG
// work's bounds.  The coefficients take 2 bytes a pixel per component at full
// resolution, over the picture padded to whole MCUs; a transform other than a
// copy or a left-right flip (which works in place) holds a second array of
// them for the result.
bool WithinBounds(int width, int height, int sampling, int colourSpace, int transform)
{
  if (width <= 0 || height <= 0 || sampling < 0 || sampling >= TJ_NUMSAMP)
    return false;
  const uint64_t mcuWidth = tjMCUWidth[sampling], mcuHeight = tjMCUHeight[sampling];
  const uint64_t paddedWidth = (static_cast<uint64_t>(width) + mcuWidth - 1) / mcuWidth * mcuWidth;
  const uint64_t paddedHeight =
      (static_cast<uint64_t>(height) + mcuHeight - 1) / mcuHeight * mcuHeight;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kJpegMaxPixels)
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
  bool Run(const Bytes &source, int transform, int copyMarkers)
  {
    if (m_handle == nullptr || source.empty() || source.size() > ULONG_MAX)
      return false;
    // TurboJPEG offers no memory limit: it holds the whole coefficient image
    // whatever the body really contains, so judge the claimed size first.
    int width = 0, height = 0, sampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(m_handle, source.data(), source.size(), &width, &height, &sampling,
                            &colourSpace) != 0 ||
        !WithinBounds(width, height, sampling, colourSpace, transform))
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
    return m_data != nullptr && m_size >= 4;
  }

  const unsigned char *Data() const { return m_data; }
  unsigned char *Data() { return m_data; }
  size_t Size() const { return m_size; }

 private:
  tjhandle m_handle;
  unsigned char *m_data = nullptr;
  unsigned long m_size = 0;
};

unsigned SegmentLength(const unsigned char *at) { return (at[2] << 8) | at[3]; }

// Walks the JPEG stream `data` from SOI to EOI as the library's marker reader
// sees it: `visit` is called with the offset of each marker segment that
// has a length (its 0xFF; the whole segment lies inside `data`), also those
// between the scans of a multi-scan stream.  Gives the offset just past EOI,
// where what a camera keeps after the picture begins; 0 when the stream
// ends, or a segment runs past its end, before an EOI.
template <typename Visit>
size_t WalkStream(const Bytes &data, Visit visit)
{
  const size_t size = data.size();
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
  WalkStream(data, [&](size_t at) {
    if (data[at + 1] == 0xFE)
      comments.insert(comments.end(), data.begin() + at, data.begin() + at + 2 + SegmentLength(&data[at]));
  });
}

// What a camera keeps after the picture's EOI: a motion photo's video,
// padding, or further pictures (a large preview, an HDR gain map, a depth
// map), which a multi-picture index (an APP2 "MPF" segment) finds by their
// offsets.  The transform module writes the first picture alone; the rest
// is the caller's to keep.
struct Trailer {
  size_t start = 0;       // offset of its first byte; 0 when there is none
  bool pictures = false;  // it holds pictures that belong to the first one
};

Trailer FindTrailer(const Bytes &data)
{
  Trailer trailer;
  bool indexed = false;
  static const unsigned char kMpf[] = {'M', 'P', 'F', 0};
  const size_t end = WalkStream(data, [&](size_t at) {
    if (data[at + 1] == 0xE2 && SegmentLength(&data[at]) >= 2 + sizeof kMpf &&
        memcmp(&data[at + 4], kMpf, sizeof kMpf) == 0)
      indexed = true;
  });
  if (end == 0 || end >= data.size())
    return trailer;
  trailer.start = end;
  // Another picture, indexed or not, may follow a few bytes of padding.
  size_t first = end;
  while (first < data.size() && data[first] == 0x00)
    first++;
  trailer.pictures = indexed || (first + 1 < data.size() && data[first] == 0xFF && data[first + 1] == 0xD8);
  return trailer;
}

// Sets the orientation tag (0x0112) of the EXIF segment of the JPEG stream
// [data, data + size) to 1 (top-left) where it has one: a transformed picture
// stands as it is stored, and a viewer that honours the tag would otherwise
// turn it once more.  Only the IFD 0 entry of type SHORT, count 1, is
// changed, in place, in the byte order of its TIFF header; a segment or an
// IFD that runs past its bounds is left as it is, and no tag is added.
void ResetExifOrientation(unsigned char *data, size_t size)
{
  size_t at = 2;  // after SOI
  // The markers before the first scan: EXIF is an APP1 segment among them.
  while (at + 4 <= size && data[at] == 0xFF && data[at + 1] != 0xDA && data[at + 1] != 0xD9) {
    const size_t length = (static_cast<size_t>(data[at + 2]) << 8) | data[at + 3];
    if (length < 2 || length > size - at - 2)
      return;
    unsigned char *segment = data + at + 4;
    const size_t body = length - 2;
    static const unsigned char kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (data[at + 1] == 0xE1 && body >= sizeof kExif + 8 && memcmp(segment, kExif, sizeof kExif) == 0) {
      unsigned char *tiff = segment + sizeof kExif;
      const size_t tiffSize = body - sizeof kExif;
      const bool little = tiff[0] == 'I' && tiff[1] == 'I';
      if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return;
      const auto get16 = [&](size_t offset) -> unsigned {
        return little ? tiff[offset] | (tiff[offset + 1] << 8) : (tiff[offset] << 8) | tiff[offset + 1];
      };
      const auto get32 = [&](size_t offset) -> size_t {
        return little ? (size_t{get16(offset + 2)} << 16) | get16(offset)
                      : (size_t{get16(offset)} << 16) | get16(offset + 2);
      };
      const size_t ifd = get32(4);
      if (ifd < 8 || ifd > tiffSize - 2)
        return;
      const size_t entries = get16(ifd);
      for (size_t i = 0; i < entries; ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        if (entry > tiffSize - 12)
          return;
        if (get16(entry) == 0x0112 && get16(entry + 2) == 3 && get32(entry + 4) == 1) {
          tiff[entry + 8] = little ? 1 : 0;
          tiff[entry + 9] = little ? 0 : 1;
          return;
        }
      }
      return;
    }
    at += 2 + length;
  }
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
  // that belong to it (a preview, an HDR gain map, whose index would point
  // past them and which would no longer match it) cannot be turned with it,
  // so such a file is refused rather than losing them.  Without every marker
  // the result is the picture alone.
  Trailer trailer;
  if (copyMarkers == JCOPYOPT_ALL) {
    trailer = FindTrailer(data);
    if (trailer.pictures)
      return -1;
  }

  TransformedJpeg result;
  if (!result.Run(data, transform, copyMarkers))
    return -1;
  // Changed in the result itself, so the one pass that writes the picture
  // writes the tag too.
  if (copyMarkers == JCOPYOPT_ALL && transform != JXFORM_NONE)
    ResetExifOrientation(result.Data(), result.Size());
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
    written = file.Write(result.Data(), result.Size()) &&
              (trailer.start == 0 || file.Write(data.data() + trailer.start, data.size() - trailer.start));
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
