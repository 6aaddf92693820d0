// Text that goes into a web page (the export's album, the information pane's
// EXIF page): file names, comments, category names and EXIF values come from
// outside (a camera, another program, the user) and must never become markup
// or break a link.  Both functions are pure.
#pragma once

#include <wx/string.h>

// `text` with the five characters that HTML gives a meaning replaced by their
// character references: & &amp;, < &lt;, > &gt;, " &quot;, ' &#39;, and every
// character that no page may hold (a control character other than tab, line
// feed, form feed and carriage return, a surrogate, a noncharacter) by the
// replacement character U+FFFD.  Safe in element content and in quoted
// attribute values alike, and valid UTF-8 once encoded.
wxString HtmlEscape(const wxString &text);

// `text` as one component of a URL: its UTF-8 bytes, with every byte other
// than the unreserved characters of RFC 3986 (letters, digits, '-', '.', '_',
// '~') written as '%' and two upper-case hexadecimal digits.  The result holds
// no character that HTML or a URL gives a meaning, so a file name such as
// "a&b #1?.jpg" stays one relative path of the folder it names.
wxString PercentEncode(const wxString &text);

// The file name `name`, as the program holds it, as one component of a URL
// that leads to that file: the bytes that the file system holds for it (its
// native form, NativePath), percent-encoded as PercentEncode does.  For a
// name in UTF-8 that is PercentEncode's result; a name that is not UTF-8,
// which the toolkit holds with a private character for each byte that is
// no UTF-8, gets those bytes ("caf\xE9.jpg" gives "caf%E9.jpg"), where its
// UTF-8 would name no file.  A name that cannot be converted (or holds a
// NUL) is encoded from its UTF-8.
wxString PercentEncodeFileName(const wxString &name);
