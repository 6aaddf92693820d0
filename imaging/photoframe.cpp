#include "imaging/photoframe.h"

#include <cstdint>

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

// The colours of the ten frame pens, 0xRRGGBB.
constexpr uint32_t kFrameColours[FRAME_PEN_COUNT] = {
    0xd1d1d1, 0xc9c9c9, 0xb8b8b8, 0x9f9f9f, 0x868686, 0x757575,  // shadow 1 to 6
    0xffff00, 0xff8000,                                          // selected inner, middle
    0xffa000, 0xc00000,                                          // current inner, middle
};

wxColour ColourOf(uint32_t word)
{
  return wxColour(static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 8),
                  static_cast<unsigned char>(word));
}

// The ten frame pens, made together at the first call (a function-local
// static is initialised once) and kept until the program ends.
const wxPen *FramePens()
{
  static const wxPen pens[FRAME_PEN_COUNT] = {
      wxPen(ColourOf(kFrameColours[0]), 1, wxPENSTYLE_SOLID), wxPen(ColourOf(kFrameColours[1]), 1, wxPENSTYLE_SOLID),
      wxPen(ColourOf(kFrameColours[2]), 1, wxPENSTYLE_SOLID), wxPen(ColourOf(kFrameColours[3]), 1, wxPENSTYLE_SOLID),
      wxPen(ColourOf(kFrameColours[4]), 1, wxPENSTYLE_SOLID), wxPen(ColourOf(kFrameColours[5]), 1, wxPENSTYLE_SOLID),
      wxPen(ColourOf(kFrameColours[6]), 1, wxPENSTYLE_SOLID), wxPen(ColourOf(kFrameColours[7]), 1, wxPENSTYLE_SOLID),
      wxPen(ColourOf(kFrameColours[8]), 1, wxPENSTYLE_SOLID), wxPen(ColourOf(kFrameColours[9]), 1, wxPENSTYLE_SOLID),
  };
  return pens;
}

// The outlines of a frame with the pens they are drawn with, from the
// outside in.
struct Outlines {
  wxRect bounds;
  int count;
  FramePen pens[6];
};

Outlines OutlinesOf(int x, int y, int width, int height, int state)
{
  if (state == PHOTOFRAME_PLAIN)
    // Outline d starts d pixels further in and is 2d smaller than the
    // outermost one, so the outlines crowd to the lower right.
    return {wxRect(x - 3, y - 3, width + 9, height + 9), 6,
            {SHADOW_1, SHADOW_2, SHADOW_3, SHADOW_4, SHADOW_5, SHADOW_6}};
  // Ring k (1 to 5) around the picture is outline 5 - k.
  const bool current = state >= PHOTOFRAME_CURRENT;
  const FramePen inner = current ? CURRENT_INNER : SELECTED_INNER;
  const FramePen middle = current ? CURRENT_MIDDLE : SELECTED_MIDDLE;
  return {wxRect(x - 5, y - 5, width + 10, height + 10), 5, {inner, inner, inner, middle, inner, inner}};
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
  const Outlines outlines = OutlinesOf(x, y, width, height, state);
  // The shadow from the outside in; the rings from the picture outwards.
  const bool inwards = state == PHOTOFRAME_PLAIN;
  for (int k = 0; k < outlines.count; k++) {
    const int d = inwards ? k : outlines.count - 1 - k;
    dc.SetPen(pens[outlines.pens[d]]);
    dc.DrawRectangle(outlines.bounds.x + d, outlines.bounds.y + d, outlines.bounds.width - 2 * d,
                     outlines.bounds.height - 2 * d);
  }
}

PhotoFrameOutlines PhotoFrameOutlinesOf(int x, int y, int width, int height, int state)
{
  const Outlines outlines = OutlinesOf(x, y, width, height, state);
  PhotoFrameOutlines result;
  result.bounds = outlines.bounds;
  result.count = outlines.count;
  for (int d = 0; d < outlines.count; d++)
    result.colours[d] = kFrameColours[outlines.pens[d]];
  return result;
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
