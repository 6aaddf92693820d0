// Drawing a photo page's picture into its back buffer.  On GTK 3 the
// toolkit draws a bitmap by converting it into a cairo surface first, so a
// scaled part drawn as a bitmap is two pictures of fresh memory at every
// paint: the bitmap's pixels and the converted surface (at the first paint of
// a page on this machine 15 to 20 ms of page faults for a picture of 1000 by
// 750 pixels).  Where the memory DC draws on the pixels of a cairo image
// surface, the scaled part is written there directly instead, with the same
// pixels.  GUI thread only.
#pragma once

#include <wx/gdicmn.h>

#include "imaging/scaledbitmap.h"

class wxImage;
class wxMemoryDC;
typedef struct _cairo_surface cairo_surface_t;

// The pixels of the surface `memory` draws on, when it draws with cairo on
// an image surface of 32-bit pixels (RGB24 or ARGB32) without a
// transformation, device offset or scale, group or clip: a pixel written
// there is then exactly what drawing an opaque bitmap at that place leaves.
// On GTK 3 a memory DC with a bitmap selected is such a context.  False for
// anything else (another port, a scaled screen, a DC with a clipping region),
// and then `words` and `surface` are unchanged.  The surface is flushed here
// (cairo's drawing so far is in the words); the caller marks what it wrote
// dirty.  `surface` is not owned.
bool BufferSurfaceWords(wxMemoryDC &memory, PixelWords *words, cairo_surface_t **surface);

// Draws `part` of `image` (its own pixels) scaled to `width` by `height` with
// its pixel (0, 0) at `at` on `memory`, clipped to the buffer: through
// BufferSurfaceWords and ScalePartInto where it can, else as the bitmap of
// ScaledPartBitmap drawn without mask.  The same pixels either way (the
// toolkit's normal-quality rescale).  Nothing for an empty part or size, or a
// part reaching outside the image.  True when it took the direct route (also
// when none of the result lay on the buffer), false when it drew a bitmap or
// nothing.
bool DrawScaledPart(wxMemoryDC &memory, const wxImage &image, const wxRect &part, int width, int height,
                    const wxPoint &at);
