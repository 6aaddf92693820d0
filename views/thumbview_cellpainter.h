// ThumbCellPainter: what the thumbnail grid draws of its cells, for one
// paint, the cheapest way that gives the toolkit's own pixels.
//
// A full repaint draws a hundred cells or a thousand, each with a framed
// picture and up to two shadowed captions.  Through the device context each
// of the frame's outlines is a cairo stroke (and a fill with the transparent
// brush), the scaled picture becomes a bitmap, then a cairo surface; each of
// a caption's four copies makes, lays out and measures a pango layout of its
// own.  On the cairo context of the grid's back buffer this painter instead
// writes a picture and its frame in one pass straight into the buffer's
// pixels, within the paint's clip (the frame's outlines are nested without
// gaps, so the two cover a rectangle; where the pixels cannot be written,
// into one image that is painted once), and lays a caption out once and
// shows that layout at each shadow offset.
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
#include <string>
#include <vector>

class wxDC;
class wxImage;
struct PhotoFrameOutlines;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoFont PangoFont;

// The glyphs of one run of a laid-out line in one font, placed as pango's
// cairo renderer places them (in pango units, from the layout's corner).
struct ThumbGlyphRun {
  struct Glyph {
    unsigned long index; // in the font
    int x, y;            // offset from the run's origin
  };
  PangoFont *font = nullptr;                  // the run's font; kept by the layout or the cache
  cairo_scaled_font_t *scaledFont = nullptr;  // the font's, owned by it
  int x = 0, y = 0;                           // the run's origin: its left end on the baseline
  std::vector<Glyph> glyphs;
};

// The plain texts a painter has laid out and taken the glyphs of, kept from
// one paint to the next: a full repaint shows the captions of the paint
// before.  An entry holds a text's extent and glyph runs (and a reference
// to each font of its runs); the texts are those of one font, one font map
// generation and one set of font options: a painter that draws with others
// empties the cache first.  At most `capacity` texts are kept; when full,
// the half used least recently is dropped.  GUI thread only.
class ThumbTextCache {
 public:
  explicit ThumbTextCache(size_t capacity = 1024);
  // Releases the fonts.
  ~ThumbTextCache();
  ThumbTextCache(const ThumbTextCache &) = delete;
  ThumbTextCache &operator=(const ThumbTextCache &) = delete;

  size_t Size() const;

 private:
  friend class ThumbCellPainter;
  struct Entry {
    wxSize extent;
    bool inked = true; // false: a text of spaces, shown as nothing
    std::vector<ThumbGlyphRun> runs;
    unsigned long lastUse = 0;
  };
  // The entry of `text`, or null.
  const Entry *Find(const wxString &text);
  // Keeps `text` with a copy of `runs` (referencing their fonts) and gives
  // its entry, valid until the next Add, Follow or Clear.
  const Entry *Add(const wxString &text, wxSize extent, bool inked, const std::vector<ThumbGlyphRun> &runs);
  // Drops every entry unless they were made under `signature`.
  void Follow(const std::string &signature);
  void Clear();

  struct Table;
  Table *m_table;
  std::string m_signature;
  unsigned long m_uses = 0;
  size_t m_capacity;
};

class ThumbCellPainter {
 public:
  enum class Route {
    Cheapest, // cairo where it gives the same pixels, else the device context
    Toolkit,  // the device context's own calls only (what the cheap route is compared with)
  };

  // Draws on `dc` as it stands: prepared for the grid's virtual
  // coordinates, its font selected (the font of the captions and labels) and
  // its brush transparent.  The context must outlive the painter, and keep
  // its font, origin and clipping region while the painter draws.
  explicit ThumbCellPainter(wxDC &dc, Route route = Route::Cheapest);
  // The same, keeping the plain texts it lays out in `kept` (not owned, may
  // be null) and taking those kept there before instead of laying them out.
  ThumbCellPainter(wxDC &dc, Route route, ThumbTextCache *kept);
  // Releases the layouts and the image.  Leaves the context as it is.
  ~ThumbCellPainter();
  ThumbCellPainter(const ThumbCellPainter &) = delete;
  ThumbCellPainter &operator=(const ThumbCellPainter &) = delete;

  // What the painter has drawn of texts so far, by route.
  struct TextCounts {
    int layouts = 0;    // texts laid out
    int keptTexts = 0;  // texts taken from the cache instead
    int glyphShows = 0; // copies shown from the glyphs taken from their layout
    int pangoShows = 0; // copies shown by pango's renderer
  };

  // What the painter has drawn of framed pictures so far, by route.
  struct PictureCounts {
    int written = 0;    // straight into the back buffer's pixels
    int composited = 0; // into an image of their own, then painted onto the buffer
    int toolkit = 0;    // through the device context's calls
  };

  wxDC &Dc() { return m_dc; }
  const TextCounts &Texts() const { return m_texts; }
  const PictureCounts &Pictures() const { return m_pictures; }
  // Whether this painter draws through cairo (false: through the context).
  bool Cheap() const { return m_cairo != nullptr; }

  // The frame of `state` (DrawPhotoFrame) around the picture rectangle (x, y,
  // width, height), then `image` scaled to that rectangle with the toolkit's
  // normal quality (ScaleToBitmap) over it.  Sizes below 1 or an unusable
  // image: the frame alone.  Where the context draws into an image in
  // memory under no clip or a clip of whole-pixel rectangles (the grid's
  // back buffer, clipped to the cells to draw), the frame and the picture
  // are written straight into its pixels within the clip, in one pass;
  // else into an image of the frame's bounds that is painted once.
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
  // One laid-out text; a paint shows the same captions in many cells.
  struct Layout {
    wxString text;
    PangoLayout *layout = nullptr;
    bool turned = false;   // laid out under a turned matrix (updated at each use)
    bool inked = true;     // whether any glyph of it leaves ink (a space leaves none)
    // Whether `runs` holds every glyph the layout shows, so that showing it
    // is showing those glyphs (false: shown through pango).
    bool glyphsReady = false;
    std::vector<ThumbGlyphRun> runs;
    unsigned lastUse = 0;
  };
  // The layout of `text` (horizontal, or for drawing turned), made or
  // reused; the least recently used one gives way.
  Layout &LayoutOf(const wxString &text, bool turned);
  // Shows `layout` with its top-left corner at (x, y), turned by `angle`.
  void Show(PangoLayout *layout, int x, int y, double red, double green, double blue, int angle);
  // The extent and glyphs of a plain text that is shown from its glyphs:
  // from the cache, or from a layout (then kept in the cache when there is
  // one).  `*runs` is null for a text without ink (it shows nothing).  False
  // when the text is not shown that way (no cheap route, an empty text, or
  // glyphs pango must draw itself).
  bool PlainGlyphs(const wxString &text, wxSize *extent, const std::vector<ThumbGlyphRun> **runs);
  // Shows the glyphs of `runs` with the layout's top-left corner at (x, y)
  // in the source colour of the cairo state as it stands.
  void ShowGlyphs(const std::vector<ThumbGlyphRun> &runs, int x, int y);
  // Fills `laid.runs` from its layout when every glyph it shows can be
  // shown as a plain glyph of its run's font; else leaves glyphsReady false.
  static void TakeGlyphs(Layout &laid);
  // The image of at least `width` by `height` pixels the framed pictures
  // are written into; null when cairo cannot make it.
  cairo_surface_t *Scratch(int width, int height);
  // Whether framed pictures are written straight into the target's pixels
  // (found out at the first framed picture: the target, the origin and the
  // clip stay while the painter draws).
  bool Direct();
  // Writes the frame of `outlines` and `image` scaled into the picture
  // rectangle (x, y, width, height), in logical coordinates, into the
  // target's pixels within the clip.
  void WriteFramedPicture(const wxImage &image, const PhotoFrameOutlines &outlines, int x, int y, int width,
                          int height);

  wxDC &m_dc;
  cairo_t *m_cairo = nullptr; // the context's cairo, when the cheap route is open
  wxFont m_font;
  PangoContext *m_context = nullptr; // of the plain layouts, made at the first
  Layout m_layouts[4];
  unsigned m_uses = 0;
  ThumbTextCache *m_kept = nullptr; // when the cheap route is open
  cairo_surface_t *m_scratch = nullptr;
  TextCounts m_texts;
  PictureCounts m_pictures;
  // The straight route: found out (0 not yet, 1 open, -1 closed); the
  // target image's pixels; the device pixel of logical (0, 0); the clip's
  // rectangles in device pixels, within the target.
  int m_direct = 0;
  cairo_surface_t *m_target = nullptr; // not owned: the context's
  unsigned char *m_targetData = nullptr;
  int m_targetWidth = 0, m_targetHeight = 0, m_targetStride = 0;
  bool m_targetAlpha = false; // ARGB32: written pixels need alpha 255
  wxPoint m_origin;
  std::vector<wxRect> m_clip;
};
