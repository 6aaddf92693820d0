// What the picture loaders need around the toolkit's image handlers, for the
// files libjpeg does not decode itself: the handlers' assertions kept quiet,
// and the picture size a file's header claims, read before a handler is
// given the file.  A handler makes an image of the claimed size before it
// finds out whether the data is there: a PNG of 1 MB whose rows of zeros
// inflate to 20000 x 20000 pixels, or a header of a few bytes claiming as
// much, took gigabytes and seconds of the GUI thread.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>

// Switches the toolkit's assertions off for the life of the object, then
// puts the previous handler back.  Some image handlers trip an assertion of
// their own on a broken file before they fail cleanly (the PNM reader asks
// for the pixels of an image it could not create when the header claims an
// impossible size); the program would show each one as a dialog.
class QuietAssertions {
 public:
  QuietAssertions() : m_previous(wxSetAssertHandler(nullptr)) {}
  ~QuietAssertions() { wxSetAssertHandler(m_previous); }
  QuietAssertions(const QuietAssertions &) = delete;
  QuietAssertions &operator=(const QuietAssertions &) = delete;

 private:
  wxAssertHandler_t m_previous;
};

// The number of pixels the file at `path` claims, read from its header as a
// picture of `type`: PNG (IHDR), BMP (the Windows and the old OS/2 header;
// a negative height stands for top-down rows), GIF (its frames together,
// each at its own size, as the toolkit reads them all), TIFF (the first
// image, either byte order), TGA and PCX.  Reads the header, a TIFF's first
// directory and a GIF's block lengths, in time that follows the file's
// length.  0 for another type, a file that cannot be opened, or a header
// too short or too broken to give a size (the handler then fails on it by
// itself).
uint64_t ClaimedPixels(const wxString &path, wxBitmapType type);
