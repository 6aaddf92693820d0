// LoadThumbnailImage: thumbnails decoded with libjpeg directly
// (imaging/jpegdecode.h), anything else through the toolkit's image
// handlers.
#include "imaging/thumbnailimage.h"

#include <wx/image.h>
#include <wx/log.h>

#include <cstdint>

#include "imaging/jpegdecode.h"
#include "imaging/toolkitimage.h"

namespace {

// The catalogue makes thumbnails at most THUMBNAIL_SIZE pixels square.  A
// file claiming more than 2^22 pixels (2048 x 2048) is none of its
// thumbnails and is refused whichever reader would take it: a header of a
// few bytes may claim 30000 x 30000 pixels, which would take gigabytes and
// many seconds of made-up data on the GUI thread.
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;

// The toolkit's handlers a thumbnail may go to, in the order of its probe.
constexpr wxBitmapType kToolkitTypes[] = {wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG};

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
  if (direct == JpegDecodeResult::kRefused)
    return false;
  // Thumbnails are JPEGs the catalogue wrote, so only the JPEGs the direct
  // decoder refuses (CMYK) and the two lossless formats a picture could have
  // been saved in go to the toolkit, each handler checking the file's
  // signature first as the toolkit's own probe does.  The other handlers
  // read formats no thumbnail is made in and are not given broken files:
  // the PNM reader divides by a maximum value of 0 taken from the header.
  for (const wxBitmapType type : kToolkitTypes) {
    if (ClaimedPixels(path, type) > kMaxPixels)
      return false;
    if (image.LoadFile(path, type, -1))
      return true;
  }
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
