// Writing .ico files, the format in which the category icons ship in the
// program's folder `icons`.  Used by the build's icon maker (makeico.cpp);
// the program itself only reads .ico files (imaging/icofile.h).
#pragma once

#include <vector>

#include <wx/image.h>
#include <wx/string.h>

// Writes `pictures` as one .ico file at `path`, in their order: each as an
// uncompressed 32-bit picture (blue, green, red, alpha) with its 1-bit
// transparency mask, which every .ico reader understands.  A picture's alpha
// is its alpha channel, else 0 where it has its mask colour, else opaque; the
// mask marks the pixels with alpha below 128.  Fails (false) without
// writing when `pictures` is empty or holds more than 255 pictures or an
// invalid one or one wider or higher than 256 pixels; fails when the file
// cannot be written, and then removes what was written of it.
bool WriteIcoFile(const wxString &path, const std::vector<wxImage> &pictures);
