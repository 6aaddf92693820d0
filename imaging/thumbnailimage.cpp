// LoadThumbnailImage: thumbnails decoded with libjpeg directly
// (imaging/jpegdecode.h), anything else through the toolkit's image
// handlers.
#include "imaging/thumbnailimage.h"

#include <wx/image.h>
#include <wx/log.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/jpegdecode.h"

namespace {

// The catalogue makes thumbnails at most THUMBNAIL_SIZE pixels square.  A
// file claiming more than 2^22 pixels (2048 x 2048) is none of its
// thumbnails and is refused whichever reader would take it: a header of a
// few bytes may claim 30000 x 30000 pixels, which would take gigabytes and
// many seconds of made-up data on the GUI thread.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;

// Switches the toolkit's assertions off for the life of the object, then
// puts the previous handler back.  Some image handlers trip an assertion of
// their own on a broken file before they fail cleanly (the PNM reader asks
// for the pixels of an image it could not create when the header claims an
// impossible size); the program would show each one as a dialog.
class QuietAssertions {
 public:
  QuietAssertions() : m_previous(wxSetAssertHandler(nullptr)) {}
  ~QuietAssertions() { wxSetAssertHandler(m_previous); }
  QuietAssertions(const QuietAssertions &) = delete;
  QuietAssertions &operator=(const QuietAssertions &) = delete;

 private:
  wxAssertHandler_t m_previous;
};

// Whether the BMP or PNG header at the start of `path` claims more than
// kMaxPixels: the toolkit's readers would make an image of that size before
// they find the data missing.  False for other files.
bool ClaimsTooManyPixels(const wxString &path)
{
  const wxCharBuffer name = path.fn_str();
  FILE *file = name.data() ? std::fopen(name.data(), "rb") : nullptr;
  if (!file)
    return false;
  unsigned char h[26] = {};
  const size_t got = std::fread(h, 1, sizeof h, file);
  std::fclose(file);
  const auto be32 = [&](int at) { return uint64_t{h[at]} << 24 | h[at + 1] << 16 | h[at + 2] << 8 | h[at + 3]; };
  const auto le32 = [&](int at) { return uint32_t{h[at]} | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t{h[at + 3]} << 24; };
  uint64_t width = 0, height = 0;
  if (got >= 24 && std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) {
    width = be32(16);
    height = be32(20);
  } else if (got >= 26 && h[0] == 'B' && h[1] == 'M') {
    if (le32(14) == 12) { // the old OS/2 header: 16-bit sizes
      width = h[18] | h[19] << 8;
      height = h[20] | h[21] << 8;
    } else { // a negative height stands for top-down rows
      width = static_cast<uint32_t>(std::abs(static_cast<int64_t>(static_cast<int32_t>(le32(18)))));
      height = static_cast<uint64_t>(std::abs(static_cast<int64_t>(static_cast<int32_t>(le32(22)))));
    }
  }
  return width != 0 && height > kMaxPixels / width;
}

// The toolkit's handlers a thumbnail may go to, in the order of its probe.
constexpr wxBitmapType kToolkitTypes[] = {wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG};

} // namespace

namespace {

// The toolkit's share of a load the direct decoder gave `direct`.
bool LoadWithToolkit(JpegDecodeResult direct, const wxString &path, wxImage &image)
{
  if (direct == JpegDecodeResult::kDecoded)
    return true;
  // The image handlers log what they cannot read and may assert on broken
  // files; the catalogue shows no message, and the caller handles the
  // failure.
  wxLogNull quiet;
  const QuietAssertions noAssertions;
  image.Destroy();
  if (direct == JpegDecodeResult::kRefused || ClaimsTooManyPixels(path))
    return false;
  // Thumbnails are JPEGs the catalogue wrote, so only the JPEGs the direct
  // decoder refuses (CMYK) and the two lossless formats a picture could have
  // been saved in go to the toolkit, each handler checking the file's
  // signature first as the toolkit's own probe does.  The other handlers
  // read formats no thumbnail is made in and are not given broken files:
  // the PNM reader divides by a maximum value of 0 taken from the header.
  for (const wxBitmapType type : kToolkitTypes)
    if (image.LoadFile(path, type, -1))
      return true;
  return false;
}

} // namespace

bool LoadThumbnailImage(const wxString &path, wxImage &image)
{
  // At full size: thumbnails are shown scaled from the whole picture.
  return LoadWithToolkit(DecodeJpegRgb(path, kMaxPixels, nullptr, image, nullptr), path, image);
}

bool LoadThumbnailImageFile(int fd, const wxString &path, wxImage &image)
{
  if (fd < 0) {
    image.Destroy();
    return false;
  }
  return LoadWithToolkit(DecodeJpegRgbFile(fd, kMaxPixels, nullptr, image, nullptr), path, image);
}
