// The program's icon resources: the SVG artwork compiled into the program
// ("A", "ADD", "ASSIGN", "AUTO", "AUTOBIG", "CD", "COLOURS", "DOWN", "FILMS",
// "GENERAL", "LOST", "REMOVE", "ROOT", "UNASSIGN", "VIEW"), looked up by name
// without regard to case.
//
// The catalogue's LoadIconResource gives this artwork once RegisterArtwork has
// made it the catalogue's source; until then it draws its plain shapes.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/string.h>

namespace kivora::resources {

// The own size in pixels of the icon resource `name` (any case), the size a
// request without a size gets: 32 for the program icon "A", 48 for the
// Options dialog's page images "GENERAL", "VIEW", "AUTOBIG" and "COLOURS", 9
// for "DOWN" and 16 for the others; 0 for an unknown name.
int IconResourceSize(const wxString &name);

// The icon resource `name` (any case) as a scalable bundle whose default size
// is its own size, for buttons that should stay sharp at any scale; an invalid
// bundle (IsOk() false) for an unknown name.
wxBitmapBundle IconResourceBundle(const wxString &name);

// The icon resource `name` (any case) rendered at `size` x `size` pixels, or
// at its own size when `size` is 0 or less, with an alpha channel.  An
// unknown name or a size above 256 gives an invalid image; nothing is logged.
// Needs no display: the toolkit renders SVG into a plain pixel buffer (on GTK
// a bitmap is not tied to a display), which the build's .ico maker relies on
// too.
wxImage IconResourceImage(const wxString &name, int size);

// Makes IconResourceImage the source of the catalogue's LoadIconResource
// (SetIconResourceSource), so that every window that asks the catalogue for
// an icon by name gets this artwork.  The program calls it once at start-up,
// before its first window; tests that show the artwork call it too.  Calling
// it again changes nothing.  Needs no display.
void RegisterArtwork();

// The program icon "A" at 16, 32 and 48 pixels, for SetIcons of a top-level
// window.  Needs the toolkit's GUI side started (icons are display objects).
wxIconBundle ProgramIcons();

}  // namespace kivora::resources
