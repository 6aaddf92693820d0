#include "imaging/photoframe.h"

// Defined in this order on purpose: the brush is made before the pen.
const wxBrush g_greyBrush(wxColour(211, 211, 211), wxBRUSHSTYLE_SOLID);
const wxPen g_greyPen(wxColour(211, 211, 211), 1, wxPENSTYLE_SOLID);

namespace {

enum FramePen {
  SHADOW_1,  // outermost, lightest
  SHADOW_2,
  SHADOW_3,
  SHADOW_4,
  SHADOW_5,
  SHADOW_6,  // innermost, darkest
  SELECTED_INNER,
  SELECTED_MIDDLE,
  CURRENT_INNER,
  CURRENT_MIDDLE,
  FRAME_PEN_COUNT
};

// The ten frame pens, made together at the first call (a function-local
// static is initialised once) and kept until the program ends.
const wxPen *FramePens()
{
  static const wxPen pens[FRAME_PEN_COUNT] = {
      wxPen(wxColour(209, 209, 209), 1, wxPENSTYLE_SOLID),
      wxPen(wxColour(201, 201, 201), 1, wxPENSTYLE_SOLID),
      wxPen(wxColour(184, 184, 184), 1, wxPENSTYLE_SOLID),
      wxPen(wxColour(159, 159, 159), 1, wxPENSTYLE_SOLID),
      wxPen(wxColour(134, 134, 134), 1, wxPENSTYLE_SOLID),
      wxPen(wxColour(117, 117, 117), 1, wxPENSTYLE_SOLID),
      wxPen(wxColour(255, 255, 0), 1, wxPENSTYLE_SOLID),
      wxPen(wxColour(255, 128, 0), 1, wxPENSTYLE_SOLID),
      wxPen(wxColour(255, 160, 0), 1, wxPENSTYLE_SOLID),
      wxPen(wxColour(192, 0, 0), 1, wxPENSTYLE_SOLID),
  };
  return pens;
}

void DrawTextAt(wxDC &dc, const wxString &text, int x, int y, int angle)
{
  if (angle != 0)
    dc.DrawRotatedText(text, x, y, angle);
  else
    dc.DrawText(text, x, y);
}

}  // namespace

void DrawPhotoFrame(wxDC &dc, int x, int y, int width, int height, int state)
{
  const wxPen *pens = FramePens();
  if (state == PHOTOFRAME_PLAIN) {
    // Outline k (0 to 5) starts k pixels further in and is 2k smaller than
    // the outermost one, so the outlines crowd to the lower right.
    for (int k = 0; k < 6; k++) {
      dc.SetPen(pens[SHADOW_1 + k]);
      dc.DrawRectangle(x - 3 + k, y - 3 + k, width + 9 - 2 * k, height + 9 - 2 * k);
    }
    return;
  }
  const bool current = state >= PHOTOFRAME_CURRENT;
  const wxPen &inner = pens[current ? CURRENT_INNER : SELECTED_INNER];
  const wxPen &middle = pens[current ? CURRENT_MIDDLE : SELECTED_MIDDLE];
  for (int k = 1; k <= 5; k++) {
    dc.SetPen(k == 2 ? middle : inner);
    dc.DrawRectangle(x - k, y - k, width + 2 * k, height + 2 * k);
  }
}

void DrawShadowText(wxDC &dc, const wxString &text, int x, int y, const wxColour &colour,
                    int angle)
{
  dc.SetTextForeground(wxColour(160, 160, 160));
  DrawTextAt(dc, text, x, y + 1, angle);
  DrawTextAt(dc, text, x + 1, y, angle);
  DrawTextAt(dc, text, x + 1, y + 1, angle);
  dc.SetTextForeground(colour);
  DrawTextAt(dc, text, x, y, angle);
}
