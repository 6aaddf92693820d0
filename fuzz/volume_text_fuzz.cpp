// Fuzzes the text side of the volume identifiers: a line of the mount table
// (mount points are names of the user's choosing), udev's escaped link names
// (which carry a medium's own label) and the cleaning of a label into a
// folder name.  The first byte picks the function, the rest is its text.
// A cleaned label must be fit for a folder name: no '/', NUL or control
// character, never "." or "..", at most 79 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/volume_detail.h"

namespace {

void CheckCleanLabel(const wxString &label)
{
  const wxString clean = volume_detail::CleanVolumeLabel(label);
  if (clean.length() > 79 || clean == "." || clean == "..")
    abort();
  for (const wxUniChar c : clean)
    if (c == '/' || c.GetValue() < 32)
      abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] % 4) {
  case 0: {
    volume_detail::MountEntry entry;
    if (volume_detail::ParseMountInfoLine(text, entry))
      CheckCleanLabel(wxString::FromUTF8(entry.mountPoint.c_str()));
    break;
  }
  case 1:
    CheckCleanLabel(wxString::FromUTF8(volume_detail::UnescapeUdev(text).c_str()));
    break;
  case 2:
    (void)volume_detail::UnescapeOctal(text);
    (void)volume_detail::VolumeSerial("vfat", text);
    (void)volume_detail::VolumeSerial("iso9660", text);
    break;
  default:
    CheckCleanLabel(wxString::FromUTF8(text.data(), text.size()));
    break;
  }
  return 0;
}
