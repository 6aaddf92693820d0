// The parts of the volume identifiers that can be checked on their own: the
// mount-table parser, the label cleaner and the serial rules.  Used by
// volume.cpp and its tests only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

namespace volume_detail {

// One line of /proc/self/mountinfo, with its octal escapes ("\040" for a
// blank) undone.
struct MountEntry {
  unsigned id = 0;     // the mount's id
  unsigned parent = 0; // the id of the mount it is attached to
  unsigned major = 0;
  unsigned minor = 0;
  // The folder of the file system that is mounted: "/" for a whole file
  // system, the folder below its root for a bind mount of a subfolder.
  std::string root;
  std::string mountPoint;
  std::string fsType;
  std::string source; // empty when the kernel gives none
};

// Parses one line of the form "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 -
// ext3 /dev/root rw,errors=continue"; false for a line that is not in it.
// The fields are split at single blanks, as the kernel writes them: it
// escapes only blank, tab, line break and backslash, so a carriage return,
// vertical tab or form feed stands unescaped inside a mount point.
bool ParseMountInfoLine(const std::string &line, MountEntry &entry);

// The components of an absolute path with "", "." and ".." applied
// ("/a//b/./c/.." gives "a", "b"; ".." above the root stays at the root).
std::vector<std::string> PathComponents(const std::string &path);

// The mount that holds the absolute path whose components are `parts`, of
// the mounts of one mount table in its order: of those whose mount point is
// a whole leading part of the path, the deepest that no other one hides; of
// equal ones the last listed (mounted on top of the others).  A mount is
// hidden by one mounted later on a folder above its mount point, which the
// table tells by the parent ids: that one is attached where the hidden one's
// own chain of parents is, without being on that chain (a disk mounted on
// /media after a stick was mounted on /media/u/STICK).  Null when no mount
// holds the path.  The result points into `mounts`.
const MountEntry *MountHolding(const std::vector<MountEntry> &mounts,
                               const std::vector<std::string> &parts);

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
