// The picture loaders' share of the toolkit's image handlers, for the files
// libjpeg does not decode itself.  A handler makes an image of the size a
// file's header claims before it finds out whether the data is there: a
// run-length coded TGA of 9 MB inflating to 17000 x 17000 pixels, or a header
// of a few bytes claiming as much, took gigabytes and seconds of the GUI
// thread.  So the claim is read first, and only the handlers whose headers
// are read here are given a file.  The handlers read the loader's own open
// file, never the path again: a link or a pipe put in the file's place
// meanwhile is not followed.
#pragma once

#include <wx/gdicmn.h>

#include <cstddef>
#include <cstdint>

class wxImage;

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

// The number of pixels the open file `fd` claims, read from its header as a
// picture of `type`: PNG (IHDR), BMP (the Windows and the old OS/2 header;
// a negative height stands for top-down rows), GIF (its frames together,
// each at its own size, as the toolkit reads them all), TIFF (the first
// image, either byte order), TGA and PCX.  Reads the header, a TIFF's first
// directory and a GIF's block lengths at their offsets, in time that
// follows the file's length; the file's offset is left as it was.  0 for
// another type, or a header too short or too broken to give a size (the
// handler then fails on it by itself).
uint64_t ClaimedPixels(int fd, wxBitmapType type);

// Loads the open file `fd` (the caller's, left open; read from its start)
// into `image`, replacing what it held, with the handlers of `types`
// (`count` of them, among those ClaimedPixels reads and wxBITMAP_TYPE_JPEG)
// in turn: each that is installed and takes the file's signature is asked
// to load it, until one does.  The toolkit's messages and assertions stay
// quiet.  False, with `image` not usable, when none loads the file, or at
// once when the file claims more than `maxPixels` pixels for a handler that
// takes it, or has a header that handler would fault on (a TGA of colour
// indices without a full colour map of 256 entries).
bool LoadWithToolkitHandlers(int fd, const wxBitmapType *types, size_t count, uint64_t maxPixels, wxImage &image);
