// Giving a file a new name without ever replacing another file.  rename(2)
// silently replaces a file that has the new name already; a batch rename of
// the user's photos must never do that, so every rename of a photo's file
// goes through RenameWithoutReplacing.  Nothing here shows a message or logs:
// a false result leaves errno telling why.
#pragma once

#include <wx/string.h>

// Gives the file `from` the path `to` (native paths, on the same file system)
// in one step with renameat2(RENAME_NOREPLACE), so that an existing `to` is
// never replaced: that rename fails with EEXIST.  A file system or kernel that
// refuses the flag (EINVAL, ENOSYS, EOPNOTSUPP: NFS, FUSE file systems such as
// ntfs-3g) gets RenameAfterLooking instead; a copy and delete is never made
// (a rename that cannot be one fails).  False, with errno set and both names
// as they were, on failure: the source is missing (ENOENT), the new name is
// taken (EEXIST), the folder may not be written (EACCES, EROFS), the paths
// lie on different file systems (EXDEV) and the like.  Empty paths or paths
// the file system cannot encode give EINVAL.
bool RenameWithoutReplacing(const wxString &from, const wxString &to);

// The fallback of RenameWithoutReplacing, public so that it can be tested on
// any file system: looks whether `to` exists (links are not followed) and,
// when it does not, renames with rename(2), so that the rename is one rename
// for the system and for a watcher of the folder, which reports it as one
// (a link and an unlink instead would be reported as a new file and a file
// gone, and the catalogue would take the photo for a new one and keep its
// categories and comment on a record of the vanished name).  A `to` that
// exists fails with EEXIST, unless it is `from` itself under another
// spelling (a change of letter case alone on a disk blind to case, FAT or
// exFAT), which is renamed (with rename(2), and where that keeps the old
// spelling, as the kernel's vfat does, through a free temporary name of the
// folder that keeps the extension, so that a watcher sees two renames of
// one picture).  The same holds
// for RenameWithoutReplacing, whose RENAME_NOREPLACE refuses such a rename
// as one onto a name that is taken.  A file that another program gives the name `to` in the moment
// between the look and the rename is replaced: no call of such a file
// system can rule that out without giving the file two names on the way.
// False, with errno set, on failure.
bool RenameAfterLooking(const wxString &from, const wxString &to);

// For tests: while set, RenameWithoutReplacing acts as on a file system that
// refuses RENAME_NOREPLACE and goes straight to RenameAfterLooking.
void SetRenameNoReplaceRefusedForTests(bool refused);

// Whether `a` and `b` are two spellings of one directory entry: both exist
// (links are not followed), and either they are the same file (device and
// inode) with one name only, or they lie in one folder, their names differ
// in letter case alone and of the folder's names in any case `b`'s, only
// `a`'s is listed (a disk blind to case matched `b` to `a`'s entry: exFAT
// through FUSE gives each spelling an inode number of its own).  A case-insensitive medium
// answers true for "img.jpg" and "IMG.jpg"; two hard links of one file
// answer false, since each is a name of its own.  False when either is
// missing.
bool IsSameDirectoryEntry(const wxString &a, const wxString &b);
