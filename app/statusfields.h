// The widths of the main window's status fields on a bar of a given width:
// the rule, free of windows, by which the fields give way on a narrow bar.
#pragma once

#include <array>

// The widths of the five status fields for a bar with `room` pixels for its
// fields (its client width less its size grip).  `wanted` are the widths the
// fields ask for: field 0 takes what the others leave (-1), fields 1 and 3
// hold a label and a slider, fields 2 and 4 a text.  When the fixed fields
// and `least` pixels for field 0 do not fit into `room`, fields 1 and 3 give
// up their sliders' room first, evenly, down to `labelLeast` each (the label
// still whole, the slider then hidden), then down to `least`; fields 2 and 4
// shrink last, down to `least`.  No fixed field is ever made wider than
// wanted, nor narrower than `least` (nor than it wanted, when that is less).
// A bar narrower than every field at `least` keeps them all at that.  A room
// of 0 or less (a bar not laid out yet) gives `wanted` unchanged.
//
// Why: the toolkit's status bar lays the fixed fields out at their widths
// whatever the bar's width, gives field 0 no less than nothing, and draws
// each field inside its width less its borders: on a bar narrower than the
// fixed fields (the main window on a 640x480 screen), field 0 had a
// negative width, and every refresh of it (the menu's help text put back
// when a menu closes) handed the drawing library an invalid rectangle.
std::array<int, 5> FitStatusFields(const std::array<int, 5> &wanted, int room, int labelLeast, int least);
