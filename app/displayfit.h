// Top-level windows on the display that shows them: the work area they may
// take, so that a dialog or the main window made for a larger screen (or for
// shorter labels, or a smaller font) still comes up whole, its buttons on the
// screen.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

// The work area (the screen less the panels the window manager keeps free)
// of the display that shows `window`, or, for a window not on the screen
// yet, of the display that shows its nearest shown parent, else of the first
// display.  An empty rectangle when the system knows no display.
wxRect WorkAreaOf(const wxWindow *window);

// The frame the window manager puts around top-level windows: the outer
// size of `window` less its client size, once the manager has told the
// toolkit (until then, and for a window the manager does not frame, 0 by 0).
wxSize FrameOf(const wxWindow *window);
