// LoadPhotoImage: photos decoded by libjpeg at a reduced scale
// (imaging/jpegdecode.h), anything else through the toolkit's loader.
#include "imaging/photoimage.h"

#include <wx/image.h>

#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "files/wholefile.h"
#include "imaging/jpegdecode.h"
#include "imaging/jpegfile.h"
#include "imaging/toolkitimage.h"

int PhotoReductionForDivisor(int divisor)
{
  int reduction = 1;
  for (const int r : kPhotoReductions)
    if (r <= divisor)
      reduction = r;
  return reduction;
}

int PhotoFitDivisor(int width, int height, const wxSize &client)
{
  if (client.x <= 0 || client.y <= 0)
    return -1;
  return std::max(width / client.x, height / client.y) + 1;
}

namespace {

// The toolkit's handlers a photo may go to, in the order of its probe: the
// formats whose picture size ClaimedPixels reads, so that none is given a
// file claiming more pixels than a JPEG may have, and JPEG for what the
// direct decoder declines (its colours neither grey, YCbCr, RGB nor CMYK;
// the toolkit's reader, on the same library, fails on what libjpeg stops
// on).  Not the PNM reader: it divides by the maximum value of a
// broken header, 0, and ends the program (the thumbnails refuse PNM files
// for the same reason); not the icon, cursor, XPM and IFF readers, which
// read no photo.
constexpr wxBitmapType kToolkitTypes[] = {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_GIF,
                                          wxBITMAP_TYPE_TIFF, wxBITMAP_TYPE_TGA, wxBITMAP_TYPE_PCX,
                                          wxBITMAP_TYPE_JPEG};

} // namespace

bool LoadPhotoImage(const wxString &path, const std::function<int(int width, int height)> &reduction,
                    wxImage &image, PhotoImageInfo *info)
{
  // The rule's divisor rounded down to a reduction the library has.
  const std::function<int(int, int)> rounded = [&reduction](int width, int height) {
    return reduction ? PhotoReductionForDivisor(reduction(width, height)) : 1;
  };
  // One open file for both readers, so that neither waits on a pipe put
  // in the photo's place nor follows a link put there between the two.
  const int fd = OpenRegularFile(path);
  JpegDecodeInfo decoded;
  bool loaded = false;
  switch (DecodeJpegRgbFile(fd, kJpegMaxPixels, rounded, image, &decoded)) {
    case JpegDecodeResult::kDecoded:
      loaded = true;
      break;
    case JpegDecodeResult::kRefused:
      break;
    case JpegDecodeResult::kDeclined:
      loaded = LoadWithToolkitHandlers(fd, kToolkitTypes, std::size(kToolkitTypes), kJpegMaxPixels, image);
      if (loaded) {
        decoded.fullSize = image.GetSize();
        decoded.reduction = 1;
      }
      break;
  }
  if (fd >= 0)
    close(fd);
  if (!loaded) {
    image.Destroy();
    return false;
  }
  if (info) {
    info->fullSize = decoded.fullSize;
    info->reduction = decoded.reduction;
  }
  return true;
}
