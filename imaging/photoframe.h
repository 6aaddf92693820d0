// The common look of the picture views: the frame around a picture (a soft
// grey shadow, or a coloured highlight for a selected or the current photo),
// captions with a one-pixel grey shadow that stay readable over any picture,
// and the light grey of the views' backgrounds.  GUI thread only, like all
// drawing.
#pragma once

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/string.h>

#include <cstdint>

// The views' background: (211, 211, 211), a solid pen of width 1 and a solid
// brush.  Made at static initialisation (the brush first) and never changed;
// callers only select them into device contexts.
extern const wxBrush g_greyBrush;
extern const wxPen g_greyPen;

// Frame states of DrawPhotoFrame.
enum PhotoFrameState {
  PHOTOFRAME_PLAIN = 0,     // a shadow below and to the right
  PHOTOFRAME_SELECTED = 1,  // yellow and orange rings
  PHOTOFRAME_CURRENT = 2    // orange and red rings
};

// Draws the frame of a picture that occupies (or will occupy) the rectangle
// (x, y, width, height) in logical units.  State 0 draws six outlines from
// (x - 3, y - 3, width + 9, height + 9) inwards, each one pixel further in and
// two smaller, light to dark: once the picture is drawn over its rectangle, a
// six-pixel shadow remains below and to the right and a three-pixel light edge
// above and to the left.  Any other state draws five rings centred on the
// picture, ring k being (x - k, y - k, width + 2k, height + 2k): for states up
// to 1 (negative ones included) yellow with ring 2 orange, for states from 2
// orange with ring 2 dark red.  The rectangles are filled with the context's
// current brush, so callers select a transparent brush first and draw the
// picture afterwards.  Leaves the last frame pen selected.
void DrawPhotoFrame(wxDC &dc, int x, int y, int width, int height, int state);

// The frame DrawPhotoFrame draws, as its outlines: outline d (0 to count - 1,
// from the outside in) is the rectangle (bounds.x + d, bounds.y + d,
// bounds.width - 2d, bounds.height - 2d) in colours[d] (0xRRGGBB).  The
// outlines are nested without gaps and the innermost one's inside lies in
// the picture, so the picture and the frame together cover every pixel of
// `bounds`: one outside the picture has the colour of outline d, d being
// its least distance to an edge of `bounds`.  State 0: six outlines from
// (x - 3, y - 3, width + 9, height + 9); any other state: five from
// (x - 5, y - 5, width + 10, height + 10).  For a caller that fills the
// frame's pixels itself (the thumbnail grid, which draws a picture and its
// frame as one image).
struct PhotoFrameOutlines {
  wxRect bounds;
  int count = 0;
  uint32_t colours[6] = {};
};
PhotoFrameOutlines PhotoFrameOutlinesOf(int x, int y, int width, int height, int state);

// Draws `text` at (x, y) in `colour` over a grey (160, 160, 160) shadow drawn
// at (x, y + 1), (x + 1, y) and (x + 1, y + 1), in that order.  `angle` is in
// degrees counter-clockwise as for wxDC::DrawRotatedText; 0 draws with
// DrawText.  Leaves `colour` as the context's text foreground; the font and
// background mode stay as the caller set them.
void DrawShadowText(wxDC &dc, const wxString &text, int x, int y, const wxColour &colour,
                    int angle);
