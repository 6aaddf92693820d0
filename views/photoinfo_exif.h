// The information pane's EXIF page without a window: the HTML text that the
// page shows for a photo, built from the imaging library's EXIF walker
// (WalkExifEntries).  MyPhotoInfo hands it to the page's HTML window in one
// call each time it loads a photo; nothing is cached between photos.
#pragma once

#include <vector>

#include <wx/string.h>

class MyKivoraItem;

// One row of the EXIF table, before escaping.
struct ExifTableRow {
  wxString title;
  wxString value;
};

// The rows of the file at `path` (native), in libexif's order (IFD 0, IFD 1,
// EXIF, GPS, interoperability; stored order within each), a tag stored in
// two IFDs giving two rows.  Titles and values are libexif's in the
// interface's language (LC_MESSAGES as the interface language set it:
// "Hersteller" and "Oben links" under German; English where libexif has no
// translation).  Each value is as libexif prints it into 256
// bytes, so at most 255 bytes; a UTF-8 character cut at that limit is left
// out whole.  Titles and values are decoded from UTF-8; a tag without a
// title, or a title or value that is not UTF-8, gives an empty cell.  An
// entry is left out when its value shows nothing: no character other than
// blanks and control characters once decoded (a value of only accented
// letters is shown), or, for bytes that are not UTF-8, no byte from 0x21 to
// 0x7E.  False, with no rows, when the path cannot be converted, the file
// is missing or unreadable, or holds no EXIF data.
bool ReadExifTable(const wxString &path, std::vector<ExifTableRow> *rows);

// The page for `photo`: the translated no-picture notice for null; the
// translated no-EXIF notice when ReadExifTable fails for its file
// (PhotoFilePath: CD database folders resolved against the program folder);
// otherwise the table (head, one row per entry
// with its title in bold in the first column and its value in the second,
// both escaped by HtmlEscape, foot) with all its markup closed.  Nothing is reported
// elsewhere.
wxString ExifPageHtml(const MyKivoraItem *photo);
