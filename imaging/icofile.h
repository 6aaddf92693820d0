// Loading category icons from .ico files.  Every .ico load of the program
// goes through LoadIcon16: an .ico usually holds several pictures, and the
// toolkit's own choice (on GTK the largest, 32 x 32, even when 16 is asked
// for) would put a picture of the wrong size into a 16 x 16 image list, which
// splits it into two entries and shifts every later index.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

// The picture of the .ico file `path` as one 16 x 16 image: its 16 x 16
// picture when it has one, else the smallest picture larger than that scaled
// down, else the largest one scaled up.  At most the first 64 pictures of a
// file are looked at.  A missing or unreadable file gives an invalid image
// (IsOk() false); nothing is logged.
wxImage LoadIcon16(const wxString &path);

// `path` itself when it names an existing entry, else the entry of its folder
// whose name equals the last component without regard to case (the first in
// listing order when several do), else an empty text.  Icon settings written
// where names ignore case ("icons\Places.ico") still find "Places.ICO".
wxString FindFileNoCase(const wxString &path);
