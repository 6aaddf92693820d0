// The EXIF data of a picture as pairs of texts: each entry's tag title and its
// value, as libexif gives them.  Used by the automatic EXIF categories, whose
// templates name tags by these titles ("Manufacturer", "Model", "Exposure
// Time", "ISO Speed Ratings", "Date and Time (Original)").
//
// libexif translates titles and values through gettext in the process's
// LC_MESSAGES locale; once the interface language is set they would come back
// translated and no English template would match.  The walk therefore runs
// with LC_MESSAGES set to "C" and puts the previous setting back before it
// returns (the program is single-threaded, so nothing else sees the change).
//
// libexif also fills in the mandatory tags a file lacks (X-Resolution 72,
// Color Space, ...): those entries are walked like the others.  Nothing here
// shows or logs a message.
#pragma once

#include <functional>

#include <wx/string.h>

// Called for each entry: its tag title in its IFD and its value, both decoded
// from UTF-8 and otherwise untouched.  An entry whose tag has no title, or
// whose title or value is not valid UTF-8, is not passed on.  Returning false
// ends the walk.
using ExifFieldVisitor = std::function<bool(const wxString &title, const wxString &value)>;

// Reads the EXIF data of the file at `path` (a native path, given to libexif
// in the file-name encoding, so non-ASCII names work in any locale) and visits
// its entries: the IFDs in the order 0, EXIF, GPS, interoperability, 1, each
// IFD's entries in order, each value as libexif prints it into 256 bytes.
// False when the path cannot be converted, the file cannot be read or holds
// no EXIF data (nothing is visited then); true otherwise, also when the
// visitor ended the walk early.
bool WalkExifFields(const wxString &path, const ExifFieldVisitor &visit);
