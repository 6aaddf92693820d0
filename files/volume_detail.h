// The parts of the volume identifiers that can be checked on their own: the
// mount-table parser, the label cleaner and the serial rules.  Used by
// volume.cpp and its tests only.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

namespace volume_detail {

// One line of /proc/self/mountinfo, with its octal escapes ("\040" for a
// blank) undone.
struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mountPoint;
  std::string fsType;
  std::string source;
};

// Parses one line of the form "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 -
// ext3 /dev/root rw,errors=continue"; false for a line that is not in it.
bool ParseMountInfoLine(const std::string &line, MountEntry &entry);

// Undoes the kernel's octal escapes ("\040", "\011", "\012", "\134").
std::string UnescapeOctal(const std::string &field);

// Undoes udev's escapes in a link name ("\x20" for a blank, "\x2f" for '/').
std::string UnescapeUdev(const std::string &name);

// A volume label fit for a folder name and a category key: '/', '|', '<',
// '>', NUL and control characters become '_', "." and ".." become "_" and
// "__", at most 79 characters and 246 bytes of UTF-8 (so that the id, with
// "#" and serial, is one folder name of at most 255 bytes).
wxString CleanVolumeLabel(const wxString &label);

// The 32-bit serial of a medium from its file-system type and UUID (rules in
// volume.h).
uint32_t VolumeSerial(const std::string &fsType, const std::string &uuid);

} // namespace volume_detail
