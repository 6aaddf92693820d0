// Reading a line-based UTF-8 text file (the category file and others like
// it) into lines, with the bytes checked to be UTF-8 before anything is
// taken from them.  Shows no message and logs nothing.
#pragma once

#include <cstddef>

#include <wx/arrstr.h>
#include <wx/string.h>

// Whether the `length` bytes at `bytes` are UTF-8 as RFC 3629 has it:
// shortest forms only, no encoded surrogate (U+D800..U+DFFF), nothing above
// U+10FFFF, no sequence cut off at the end.  Such text converts to wide
// characters and back to the same bytes.
bool IsUtf8Text(const char *bytes, size_t length);

// Reads the file `path` (a native path) and replaces `lines` with its lines,
// split at every carriage return and line feed pair, lone carriage return or
// lone line feed; the line ends are not kept, and a last line without one
// counts.  An empty file gives no lines.  A byte-order mark stays in the first
// line for the caller to judge.  False, with `lines` emptied, when the file
// cannot be opened or read (a missing file, a folder) or is not UTF-8.
bool ReadUtf8Lines(const wxString &path, wxArrayString &lines);
