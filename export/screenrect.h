// Where a top-level window goes on a display: the rule, free of windows, that
// the main window's restored geometry and the dialogs share.
#pragma once

#include <wx/gdicmn.h>

// `window` (the window's outer rectangle, its frame included) made to lie on
// `area` (the work area of a display: the screen less the panels the window
// manager keeps free): a width or height larger than the area's is cut down
// to it, then the rectangle is moved the least distance that puts all of it
// inside the area, so a window that fits keeps its place.  An empty area (no
// display known) gives `window` unchanged.
wxRect RectOnArea(const wxRect &window, const wxRect &area);
