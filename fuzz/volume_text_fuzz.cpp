// Fuzzes the text side of the volume identifiers: lines of the mount table
// (mount points are names of the user's choosing), the mount that holds each
// of their mount points, udev's escaped link names (which carry a medium's
// own label) and the cleaning of a label into a folder name.  The first byte picks the function, the rest is its text.
// A cleaned label must be fit for a folder name: no '/', NUL or control
// character, never "." or "..", at most 79 characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
    // A mount table of one or more lines: every mount point is held by some
    // mount whose own mount point leads to it.
    std::vector<volume_detail::MountEntry> mounts;
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos)
        end = text.size();
      volume_detail::MountEntry entry;
      if (volume_detail::ParseMountInfoLine(text.substr(start, end - start), entry)) {
        CheckCleanLabel(wxString::FromUTF8(entry.mountPoint.c_str()));
        mounts.push_back(entry);
      }
      start = end + 1;
    }
    for (const volume_detail::MountEntry &mount : mounts) {
      const std::vector<std::string> parts = volume_detail::PathComponents(mount.mountPoint);
      const volume_detail::MountEntry *held = volume_detail::MountHolding(mounts, parts);
      if (!held)
        abort();
      const std::vector<std::string> heldParts = volume_detail::PathComponents(held->mountPoint);
      if (heldParts.size() > parts.size() ||
          !std::equal(heldParts.begin(), heldParts.end(), parts.begin()))
        abort();
    }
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
