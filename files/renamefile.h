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
// refuses the flag (EINVAL, ENOSYS, EOPNOTSUPP) gets RenameByLinking instead;
// a copy and delete is never made (a rename that cannot be one fails).  False,
// with errno set and both names as they were, on failure: the source is
// missing (ENOENT), the new name is taken (EEXIST), the folder may not be
// written (EACCES, EROFS), the paths lie on different file systems (EXDEV)
// and the like.  Empty paths or paths the file system cannot encode give
// EINVAL.
bool RenameWithoutReplacing(const wxString &from, const wxString &to);

// The fallback of RenameWithoutReplacing, public so that it can be tested on
// any file system: link(2) makes `to` (failing with EEXIST when it exists,
// never replacing it), then unlink(2) removes `from`.  When the unlink fails,
// the new link is removed again so the file keeps its one old name.  Between
// the two calls the file has both names; a crash there leaves both, never
// neither.  A file system without hard links fails with its errno (EPERM).
// False, with errno set, on failure.
bool RenameByLinking(const wxString &from, const wxString &to);

// For tests: while set, RenameWithoutReplacing acts as on a file system that
// refuses RENAME_NOREPLACE and goes straight to RenameByLinking.
void SetRenameNoReplaceRefusedForTests(bool refused);

// Whether `a` and `b` are two spellings of one directory entry: both exist
// (links are not followed), are the same file (device and inode), and that
// file has one name only.  A case-insensitive medium (FAT) answers true for
// "img.jpg" and "IMG.jpg"; two hard links of one file answer false, since each
// is a name of its own.  False when either is missing.
bool IsSameDirectoryEntry(const wxString &a, const wxString &b);
