// Fuzzes ResampleJpegFile and TransformJpegFile on arbitrary bytes.  The first
// byte picks the operation and its arguments (bit 7: resample; bits 0-2 the
// transform or, with bits 3-6, the size; bits 3-4 the marker option), the rest
// is the source file; the target is written beside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "imaging/jpegfile.h"

using kivora::fuzz::Folder;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  const uint8_t choice = data[0];
  const std::string source = Folder() + "/source.jpg";
  kivora::fuzz::WriteFile(source, data + 1, size - 1);
  const wxString from = wxString::FromUTF8(source.c_str());
  const wxString to = wxString::FromUTF8((Folder() + "/target.jpg").c_str());
  if (choice & 0x80)
    ResampleJpegFile(from, to, 1 + (choice & 0x3f), 75, (choice & 0x40) != 0);
  else
    TransformJpegFile(from, to, choice & 7, (choice >> 3) % 3);
  return 0;
}
