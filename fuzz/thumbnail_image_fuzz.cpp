// Fuzzes the thumbnail loader: the bytes become a thumbnail file that
// LoadThumbnailImage decodes, with libjpeg directly or, for anything it does
// not take, through the toolkit's image handlers (all of them registered, as
// the program does at start-up).  A picture it reports as loaded must be a
// usable image whose pixels can all be read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <wx/image.h>

#include "fuzz_support.h"
#include "imaging/thumbnailimage.h"

using kivora::fuzz::Folder;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  wxInitAllImageHandlers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string path = Folder() + "/thumbnail.jpg";
  kivora::fuzz::WriteFile(path, data, size);
  wxImage image;
  if (!LoadThumbnailImage(wxString::FromUTF8(path.c_str()), image))
    return 0;
  if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || !image.GetData())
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
