// The EXIF data of a picture as pairs of texts: each entry's tag title and its
// value, as libexif gives them.  Used by the automatic EXIF categories, whose
// templates name tags by these titles ("Manufacturer", "Model", "Exposure
// Time", "ISO Speed Ratings", "Date and Time (Original)").
//
// libexif translates titles and values through gettext in the process's
// LC_MESSAGES locale; once the interface language is set they would come back
// translated and no English template would match.  The walk therefore runs
// with LC_MESSAGES set to "C" and puts the previous setting back before it
// returns (the program is single-threaded, so nothing else sees the change);
// only a walk of raw entries for the user's eyes may keep the interface's
// language (ExifTexts::Interface).
//
// libexif also fills in the mandatory tags a file lacks (X-Resolution 72,
// Color Space, ...): those entries are walked like the others.  Nothing here
// shows or logs a message.
#pragma once

#include <cstddef>
#include <functional>

#include <wx/string.h>

// Called for each entry: its tag title in its IFD and its value, both decoded
// from UTF-8 and otherwise untouched, but for a last character that the
// print into 256 bytes cut short (ExifValueLengthWithoutCut), which is left
// out.  An entry whose tag has no title, or whose title or value is not
// valid UTF-8, is not passed on.  Returning false ends the walk.
using ExifFieldVisitor = std::function<bool(const wxString &title, const wxString &value)>;

// Reads the EXIF data of the file at `path` (a native path, given to libexif
// in the file-name encoding, so non-ASCII names work in any locale) and visits
// its entries: the IFDs in the order 0, EXIF, GPS, interoperability, 1, each
// IFD's entries in order, each value as libexif prints it into 256 bytes.
// False when the path cannot be converted, the file cannot be read, is no
// regular file (a named pipe is never waited on) or holds no EXIF data
// (nothing is visited then); true otherwise, also when the visitor ended the
// walk early.
bool WalkExifFields(const wxString &path, const ExifFieldVisitor &visit);

// Whether a reader wants the entries of a tag title (libexif's English
// title, UTF-8 bytes as libexif gives them).
using ExifTitleFilter = std::function<bool(const char *title)>;
// WalkExifFields for the entries whose title `wanted` accepts, in the same
// order and with the same texts; the others are neither printed nor
// decoded, so a reader that needs a few tags pays for those alone.  The same
// results as WalkExifFields.
bool WalkExifFieldsTitled(const wxString &path, const ExifTitleFilter &wanted, const ExifFieldVisitor &visit);

// One entry as libexif stores and prints it, before any decoding: for a
// reader that shows the data as it is (the information pane's EXIF page).
struct ExifRawEntry {
  int ifd;           // libexif's IFD number: 0 (IFD 0), 1 (IFD 1), 2 (EXIF), 3 (GPS), 4 (interop.)
  const char *title; // the tag's English title in that IFD; null when libexif knows none
  const char *value; // the value as printed into 256 bytes: at most 255 bytes, NUL-ended
};
// Called for each entry; the texts live until the call returns.  Returning
// false ends the walk.
using ExifRawVisitor = std::function<bool(const ExifRawEntry &entry)>;

// The language of libexif's titles and values in a walk of raw entries.
enum class ExifTexts {
  // English, as for WalkExifFields: LC_MESSAGES is "C" during the walk.
  English,
  // The language the process's LC_MESSAGES names, which the interface
  // language set at start-up ("Hersteller" and "Oben links" under German),
  // always as UTF-8, whatever the codeset of LC_CTYPE, and whatever
  // languages the environment's LANGUAGE lists (it is empty during the
  // walk): for a reader that shows the texts to the user.
  Interface,
};

// The length of `value`, `length` bytes as libexif printed them into the
// walk's 256 bytes, without the UTF-8 sequence that the end of those bytes
// cut short: a value cut at 255 bytes keeps the characters before the cut,
// as one cut between two characters does.  A shorter value, and one whose
// last bytes are no cut sequence (ASCII, or not UTF-8 at all), keep their
// length.
size_t ExifValueLengthWithoutCut(const char *value, size_t length);

// Reads the EXIF data of the file at `path` like WalkExifFields, but visits
// every entry, titled or not, in libexif's own order: IFD 0, IFD 1, EXIF,
// GPS, interoperability, each IFD's entries in stored order; the titles and
// values in the language `texts` asks for (English unless said otherwise).
// The same failures give false with nothing visited.
bool WalkExifEntries(const wxString &path, const ExifRawVisitor &visit,
                     ExifTexts texts = ExifTexts::English);
