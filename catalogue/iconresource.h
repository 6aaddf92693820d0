// The program's icon resources, looked up by name without regard to case
// ("root", "CD"; the Options dialog asks for them in lower case).  They come
// as images, which need no display.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

// The icon resource `name` at `size` x `size` pixels, or at the resource's
// own size (16) when `size` is 0 or less.  An unknown name, or a size above
// 256, gives an invalid image (IsOk() false); nothing is logged.
wxImage LoadIconResource(const wxString &name, int size = 0);
