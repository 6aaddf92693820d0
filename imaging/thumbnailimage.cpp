// LoadThumbnailImage: thumbnails decoded with libjpeg directly
// (imaging/jpegdecode.h), anything else through the toolkit's image
// handlers.
#include "imaging/thumbnailimage.h"

#include <wx/image.h>

#include <unistd.h>

#include <cstdint>
#include <iterator>

#include "files/wholefile.h"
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
// Thumbnails are JPEGs the catalogue wrote, so only the JPEGs the direct
// decoder declines (of unusual components) and the two lossless formats a
// picture could have been saved in go to the toolkit.  The other handlers read formats no
// thumbnail is made in and are not given broken files: the PNM reader
// divides by a maximum value of 0 taken from the header.
constexpr wxBitmapType kToolkitTypes[] = {wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG};

} // namespace

bool LoadThumbnailImage(const wxString &path, wxImage &image, bool *damaged)
{
  const int fd = OpenRegularFile(path);
  const bool loaded = LoadThumbnailImageFile(fd, image, damaged);
  if (fd >= 0)
    close(fd);
  return loaded;
}

bool LoadThumbnailImageFile(int fd, wxImage &image, bool *damaged)
{
  if (damaged)
    *damaged = false;
  // At full size: thumbnails are shown scaled from the whole picture.
  JpegDecodeInfo info;
  switch (DecodeJpegRgbFile(fd, kMaxPixels, nullptr, image, &info)) {
    case JpegDecodeResult::kDecoded:
      if (damaged)
        *damaged = info.damaged;
      return true;
    case JpegDecodeResult::kRefused:
      image.Destroy();
      return false;
    case JpegDecodeResult::kDeclined:
      break;
  }
  return LoadWithToolkitHandlers(fd, kToolkitTypes, std::size(kToolkitTypes), kMaxPixels, image);
}
