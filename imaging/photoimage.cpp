// LoadPhotoImage: photos decoded by libjpeg at a reduced scale
// (imaging/jpegdecode.h), anything else through the toolkit's loader.
#include "imaging/photoimage.h"

#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>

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
// file claiming more pixels than a JPEG may have.  Not the PNM reader: it
// divides by the maximum value of a broken header, 0, and ends the program
// (the thumbnails refuse PNM files for the same reason); not the icon,
// cursor, XPM and IFF readers, which read no photo.
constexpr wxBitmapType kToolkitTypes[] = {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_GIF,
                                          wxBITMAP_TYPE_TIFF, wxBITMAP_TYPE_TGA, wxBITMAP_TYPE_PCX,
                                          wxBITMAP_TYPE_JPEG};

// Loads `path` with the first of kToolkitTypes' handlers that can read it.
// False when no handler loads the file or the file claims more than
// kJpegMaxPixels; the toolkit's messages and assertions stay quiet.
bool LoadWithToolkit(const wxString &path, wxImage &image)
{
  wxLogNull quiet;
  const QuietAssertions noAssertions;
  for (const wxBitmapType type : kToolkitTypes) {
    wxImageHandler *handler = wxImage::FindHandler(type);
    if (!handler || !handler->CanRead(path))
      continue;
    if (ClaimedPixels(path, type) > kJpegMaxPixels)
      return false;
    if (image.LoadFile(path, type) && image.IsOk())
      return true;
    image.Destroy();
  }
  return false;
}

} // namespace

bool LoadPhotoImage(const wxString &path, const std::function<int(int width, int height)> &reduction,
                    wxImage &image, PhotoImageInfo *info)
{
  // The rule's divisor rounded down to a reduction the library has.
  const std::function<int(int, int)> rounded = [&reduction](int width, int height) {
    return reduction ? PhotoReductionForDivisor(reduction(width, height)) : 1;
  };
  JpegDecodeInfo decoded;
  switch (DecodeJpegRgb(path, kJpegMaxPixels, rounded, image, &decoded)) {
    case JpegDecodeResult::kDecoded:
      if (info) {
        info->fullSize = decoded.fullSize;
        info->reduction = decoded.reduction;
      }
      return true;
    case JpegDecodeResult::kRefused:
      image.Destroy();
      return false;
    case JpegDecodeResult::kDeclined:
      break;
  }
  image.Destroy();
  if (!LoadWithToolkit(path, image)) {
    image.Destroy();
    return false;
  }
  if (info) {
    info->fullSize = image.GetSize();
    info->reduction = 1;
  }
  return true;
}
