// The program's icon resources, looked up by name without regard to case
// ("root", "CD"; the Options dialog asks for them in lower case).  They come
// as images, which need no display.
//
// The artwork lives in the resources layer, above the catalogue; the program
// makes it the source of the images at start-up
// (kivora::resources::RegisterArtwork, which calls SetIconResourceSource).
// Without it (headless builds, the catalogue's own tests) "root" and "CD" are
// drawn here as plain shapes, so the category tree still gets two distinct
// images of the right size.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

// The icon resource `name` at `size` x `size` pixels, or at the resource's
// own size when `size` is 0 or less (16 for the plain shapes; the artwork
// gives each resource its own, such as 9 for "DOWN" and 48 for the page
// images).  An unknown name, or a size above 256, gives an invalid image
// (IsOk() false); nothing is logged.
wxImage LoadIconResource(const wxString &name, int size = 0);

// A source of icon resources: the image of `name` (any case) at `size`
// pixels, or at its own size when `size` is 0; an invalid image when it has
// no such resource.  It is called with sizes from 0 to 256 only.
using IconResourceSource = wxImage (*)(const wxString &name, int size);

// Makes `source` answer LoadIconResource from now on; names it does not know
// still get the plain shapes.  nullptr goes back to the plain shapes alone.
void SetIconResourceSource(IconResourceSource source);
