// Fuzzes the photo loader of the photo pages: the first byte is the divisor
// the page asks the reduction for (0 to 255), the rest becomes a photo file
// that LoadPhotoImage decodes with libjpeg at that reduction or, for
// anything it does not take, through the toolkit's image handlers (all of
// them registered, as the program does at start-up).  A picture it reports
// as loaded must be a usable image whose pixels can all be read, as large
// as its reduction of the picture's own size says.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include <wx/image.h>

#include "fuzz_support.h"
#include "imaging/photoimage.h"

using kivora::fuzz::Folder;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  wxInitAllImageHandlers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  const int divisor = data[0];
  const std::string path = Folder() + "/photo.jpg";
  kivora::fuzz::WriteFile(path, data + 1, size - 1);
  wxImage image;
  PhotoImageInfo info;
  if (!LoadPhotoImage(wxString::FromUTF8(path.c_str()), [divisor](int, int) { return divisor; }, image, &info))
    return 0;
  if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || !image.GetData())
    abort();
  const int r = info.reduction;
  if (r != PhotoReductionForDivisor(r) || r > std::max(divisor, 1) ||
      image.GetWidth() != (info.fullSize.x + r - 1) / r || image.GetHeight() != (info.fullSize.y + r - 1) / r)
    abort();
  // Touches every byte of the pixel buffer, so a short buffer shows.
  const unsigned char *pixels = image.GetData();
  const size_t bytes = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
  unsigned sum = 0;
  for (size_t i = 0; i < bytes; ++i)
    sum += pixels[i];
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
