// LoadPhotoImage: photos decoded by libjpeg at a reduced scale
// (imaging/jpegdecode.h), anything else through the toolkit's loader.
#include "imaging/photoimage.h"

#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>

#include "imaging/jpegdecode.h"
#include "imaging/jpegfile.h"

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

// Switches the toolkit's assertions off for the life of the object: some
// image handlers trip one of their own on a broken file before they fail.
class QuietAssertions {
 public:
  QuietAssertions() : m_previous(wxSetAssertHandler(nullptr)) {}
  ~QuietAssertions() { wxSetAssertHandler(m_previous); }
  QuietAssertions(const QuietAssertions &) = delete;
  QuietAssertions &operator=(const QuietAssertions &) = delete;

 private:
  wxAssertHandler_t m_previous;
};

// Loads `path` with the first of the toolkit's handlers that can read it,
// the PNM reader excepted: it divides by the maximum value of a broken
// header, 0, and ends the program, so no photo is given to it (the
// thumbnails refuse PNM files for the same reason).  False when no handler
// loads the file; the toolkit's messages and assertions stay quiet.
bool LoadWithToolkit(const wxString &path, wxImage &image)
{
  wxLogNull quiet;
  const QuietAssertions noAssertions;
  for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node; node = node->GetNext()) {
    wxImageHandler *handler = static_cast<wxImageHandler *>(node->GetData());
    if (handler->GetType() == wxBITMAP_TYPE_PNM || !handler->CanRead(path))
      continue;
    if (image.LoadFile(path, handler->GetType()) && image.IsOk())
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
