// Atomic replacement of a file: the catalogue's files hold years of the
// user's work, so none of them is ever written in place.  The new content goes
// to a temporary file in the target's own folder, is flushed to the disk and
// closed with every result checked, and only then renamed over the target.  A
// crash, a full disk or a refused write therefore leaves either the old file
// or the new one, never a part of one, and the old file is never deleted
// first.
//
// Like the rest of the catalogue these show no message and log nothing: a
// false result says that the target was not replaced, errno tells why, and
// the temporary file is gone again.
#pragma once

#include <cstddef>
#include <string>

#include <wx/arrstr.h>
#include <wx/string.h>

// Replaces the file `target` (a native path) with the `size` bytes at `data`
// (which may be null when `size` is 0).  The temporary file is
// "<target>.tmp-XXXXXX" beside the target (".kivora-tmp-XXXXXX" when the
// target's name is too long to take the suffix); it is made with mode 0666
// less the umask, or with the permission bits of the target when the target
// exists.  After the rename the folder is flushed too, so the new name
// survives a crash; a failure of that last flush does not undo the
// replacement and is not reported.  True when the target now holds the bytes.
// False, with errno set and the target untouched, when the temporary file
// cannot be made (a missing or read-only folder), a write fails (a full disk,
// a file-size limit), the flush or the close fails, or the rename fails (the
// target is a folder).  An empty target gives false (EINVAL).  A symbolic link
// at the target is replaced by the new file; what it pointed to stays.
bool ReplaceFileAtomically(const wxString &target, const void *data, size_t size);

// Whether `line` can be one line of a UTF-8 text file and read back the same:
// it holds no carriage return and no line feed (it would read back as two
// lines) and only characters that UTF-8 can encode (no lone surrogate, which
// the toolkit would write as bytes that make the whole file unreadable).
bool CanWriteAsDosLine(const wxString &line);

// Appends the lines in UTF-8, each followed by a carriage return and a line
// feed (the last one too), to `bytes`.  False, with `bytes` as it was, when a
// line fails CanWriteAsDosLine.
bool AppendDosLinesUtf8(const wxArrayString &lines, std::string &bytes);

// ReplaceFileAtomically with the lines as AppendDosLinesUtf8 encodes them.  A
// line that AppendDosLinesUtf8 refuses gives false (EINVAL) before anything is
// written.
bool ReplaceFileWithLines(const wxString &target, const wxArrayString &lines);
