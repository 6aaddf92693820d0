// What wxWidgets does not offer of GTK for fitting the main window's controls
// into panes that are narrower or lower than their natural size.
//
// GTK prints a critical or a warning for every widget that is given less room
// than it needs to draw its borders and padding ("gtk_box_gadget_distribute:
// assertion 'size >= 0' failed", "Negative content width"), and wxWidgets'
// sizers hand out less than that when a pane is too small for the natural
// sizes of its controls: the first controls of a row take their full width
// and the last ones get none.  The helpers below give the sizers the true
// lower bounds, so that a row shrinks its stretchable controls first and no
// control is ever given less than GTK can draw.
#pragma once

#include <wx/gdicmn.h>

class wxCheckBox;
class wxSizer;
class wxWindow;

// The smallest size GTK can draw `window` at (its borders, padding and, for
// a scrolled control, its scroll bars), whatever size the window has now.
// wxDefaultSize for a window not made yet.
wxSize ToolkitMinimumSize(wxWindow *window);

// Sets the minimum size of `window` to ToolkitMinimumSize, so that a sizer
// may shrink it to that and no further.  Nothing for a window not made yet.
void AllowShrinkingToToolkitMinimum(wxWindow *window);

// The least height at which the vertical `sizer` can give every one of its
// shown items at least its minimum height (borders included): the sum of
// those heights.  The sizer's own minimum (CalcMin) is more when items
// stretch by proportions, since it keeps their proportions; between the two
// the sizer still gives each item its minimum and shares out the rest.
// Below this sum it gives the last items less than their minimums, which GTK
// cannot draw.  0 for no sizer.
int LeastColumnHeight(wxSizer *sizer);

// Lets the label of `box` end in an ellipsis ("SHARED / ALL it...") when the
// box is narrower than its text, and sets the box's minimum size to what it
// needs then (the check mark and the ellipsis).  The text itself is kept
// whole (GetLabel gives it unchanged).
void EllipsizeCheckBoxLabel(wxCheckBox *box);

// Whether GTK has ever given `window` a place: a widget that was hidden
// whenever its window was laid out has none (1 by 1 pixels) and is not drawn,
// whatever size wxWidgets gave it.
bool ToolkitAllocated(wxWindow *window);
