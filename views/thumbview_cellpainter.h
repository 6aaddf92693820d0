// ThumbCellPainter: what the thumbnail grid draws of its cells, for one
// paint, the cheapest way that gives the toolkit's own pixels.
//
// A full repaint draws a hundred cells or a thousand, each with a framed
// picture and up to two shadowed captions.  Through the device context each
// of the frame's outlines is a cairo stroke (and a fill with the transparent
// brush), the scaled picture becomes a bitmap, then a cairo surface; each of
// a caption's four copies makes, lays out and measures a pango layout of its
// own.  On the cairo context of the grid's back buffer this painter instead
// writes a picture and its frame into one image and paints it once (the
// frame's outlines are nested without gaps, so the two cover a rectangle),
// and lays a caption out once and shows that layout at each shadow offset.
//
// The pixels are the device context's, except at the frame's corners: a
// stroke of the toolkit's pens (round joins) leaves each outline's corner
// pixel blended about 5 % with what lay beneath, where the frame's one-pixel
// rectangles of fixed colours are meant; here every pixel of an outline has
// its colour.
//
// Whatever the cheap way cannot give exactly goes through the device
// context as before: a context without cairo, one scaled or turned
// (anything but a whole-pixel translation), pictures with alpha or a mask,
// a text background that is not transparent, and empty texts.  The
// placeholder's frame (a selected photo still loading) is drawn by
// DrawPhotoFrame.  GUI thread only.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class wxDC;
class wxImage;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

class ThumbCellPainter {
 public:
  enum class Route {
    Cheapest, // cairo where it gives the same pixels, else the device context
    Toolkit,  // the device context's own calls only (what the cheap route is compared with)
  };

  // Draws on `dc` as it stands: prepared for the grid's virtual
  // coordinates, its font selected (the font of the captions and labels) and
  // its brush transparent.  The context must outlive the painter, and keep
  // its font and origin while the painter draws.
  explicit ThumbCellPainter(wxDC &dc, Route route = Route::Cheapest);
  // Releases the layouts and the image.  Leaves the context as it is.
  ~ThumbCellPainter();
  ThumbCellPainter(const ThumbCellPainter &) = delete;
  ThumbCellPainter &operator=(const ThumbCellPainter &) = delete;

  // What the painter has drawn of texts so far, by route.
  struct TextCounts {
    int layouts = 0;    // texts laid out
    int glyphShows = 0; // copies shown from the glyphs taken from their layout
    int pangoShows = 0; // copies shown by pango's renderer
  };

  wxDC &Dc() { return m_dc; }
  const TextCounts &Texts() const { return m_texts; }
  // Whether this painter draws through cairo (false: through the context).
  bool Cheap() const { return m_cairo != nullptr; }

  // The frame of `state` (DrawPhotoFrame) around the picture rectangle (x, y,
  // width, height), then `image` scaled to that rectangle with the toolkit's
  // normal quality (ScaleToBitmap) over it.  Sizes below 1 or an unusable
  // image: the frame alone.
  void FramedPicture(const wxImage &image, int x, int y, int width, int height, int state);

  // The extent of `text` in the context's font, as wxDC::GetTextExtent gives it.
  wxSize TextExtent(const wxString &text);
  // `text` at (x, y) in `colour` on a transparent background, as
  // wxDC::DrawText draws it.  The context's text colour is not changed.
  void Text(const wxString &text, int x, int y, const wxColour &colour);
  // `text` as DrawShadowText draws it: three grey copies at (0,+1), (+1,0)
  // and (+1,+1), then `colour` at (x, y), turned by `angle` degrees
  // counter-clockwise about (x, y).  On the cheap route the context's text
  // colour is not changed.
  void ShadowText(const wxString &text, int x, int y, const wxColour &colour, int angle);

 private:
  // The glyphs of one run of a laid-out line in one font, placed as pango's
  // cairo renderer places them (in pango units, from the layout's corner).
  struct GlyphAt {
    unsigned long index; // in the font
    int x, y;            // offset from the run's origin
  };
  struct GlyphRun {
    cairo_scaled_font_t *font = nullptr; // the run's font's, owned by it (the layout keeps the font)
    int x = 0, y = 0;                    // the run's origin: its left end on the baseline
    std::vector<GlyphAt> glyphs;
  };
  // One laid-out text; a paint shows the same captions in many cells.
  struct Layout {
    wxString text;
    PangoLayout *layout = nullptr;
    bool turned = false;   // laid out under a turned matrix (updated at each use)
    bool inked = true;     // whether any glyph of it leaves ink (a space leaves none)
    // Whether `runs` holds every glyph the layout shows, so that showing it
    // is showing those glyphs (false: shown through pango).
    bool glyphsReady = false;
    std::vector<GlyphRun> runs;
    unsigned lastUse = 0;
  };
  // The layout of `text` (horizontal, or for drawing turned), made or
  // reused; the least recently used one gives way.
  Layout &LayoutOf(const wxString &text, bool turned);
  // Shows `layout` with its top-left corner at (x, y), turned by `angle`.
  void Show(PangoLayout *layout, int x, int y, double red, double green, double blue, int angle);
  // Shows the glyphs of `laid` (glyphsReady) with the layout's top-left
  // corner at (x, y) in the source colour of the cairo state as it stands.
  void ShowGlyphs(const Layout &laid, int x, int y);
  // Fills `laid.runs` from its layout when every glyph it shows can be
  // shown as a plain glyph of its run's font; else leaves glyphsReady false.
  static void TakeGlyphs(Layout &laid);
  // The image of at least `width` by `height` pixels the framed pictures
  // are written into; null when cairo cannot make it.
  cairo_surface_t *Scratch(int width, int height);

  wxDC &m_dc;
  cairo_t *m_cairo = nullptr; // the context's cairo, when the cheap route is open
  wxFont m_font;
  PangoContext *m_context = nullptr; // of the plain layouts, made at the first
  Layout m_layouts[4];
  unsigned m_uses = 0;
  cairo_surface_t *m_scratch = nullptr;
  TextCounts m_texts;
};
