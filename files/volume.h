// Volume identifiers: a name for a CD, DVD or removable medium made of its
// label and serial number, so that the catalogue can keep the database and
// thumbnails of a medium in a folder of its own and know the medium again.
//
// The id is the label, "#" and the serial as eight upper-case hexadecimal
// digits ("HOLIDAY#1A2B3C4D"); for a path below the medium's mount point it is
// followed by "/" and the rest of the path ("HOLIDAY#1A2B3C4D/a/b").  The
// label is made fit for a folder name.  Where the system knows no label and no
// UUID for the medium there is no id.
//
// Linux has no drive letters: the "drive" of a path is the mount point of the
// mount that holds it (the deepest one on the path that no mount made later
// above it hides), and the rest of the path is taken below the medium's own
// root: a bind mount of the medium's folder "photos" at /home/u/cd gives
// "HOLIDAY#1A2B3C4D/photos" for /home/u/cd, the id of that folder.  A medium
// is a CD/DVD when its file system is iso9660 or udf or its device is sr*,
// and removable when the kernel's block device (or its whole disk) says
// removable = 1.  Label and UUID come from udev's links in /dev/disk/by-label
// and /dev/disk/by-uuid, or, where those are missing and the device can be
// read, from the file system's own boot records (FAT, exFAT and ISO 9660).
// The serial of a FAT or exFAT medium is its UUID "1A2B-3C4D" read as a
// number, of NTFS the low 32 bits of its 64-bit serial, of any other file
// system a stable 32-bit digest of the type and UUID.
//
// Nothing here shows a message; an empty result is the only failure signal.
#pragma once

#include <wx/string.h>

// The volume id of the medium that holds the absolute path `path`, followed
// by the rest of the path below the medium's root; empty when the path is on a
// fixed disk, a network or memory file system, or a medium without label and
// UUID.  When `drive` is not null and the mount holding the path is found, the
// mount point is stored there, whatever the medium.  A relative or empty path
// gives an empty id and leaves `drive` untouched.  The path is taken as
// written, with "." and ".." applied but symbolic links not resolved.
wxString GetVolumeId(const wxString &path, wxString *drive);

// GetVolumeId reading the system's tables below `systemRoot` instead of "/":
// systemRoot + "/proc/self/mountinfo", "/sys/dev/block", "/dev/disk/by-label",
// "/dev/disk/by-uuid" and the devices named in the mount table.  For tests.
wxString GetVolumeIdUnder(const wxString &systemRoot, const wxString &path, wxString *drive);
