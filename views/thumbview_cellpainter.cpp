// ThumbCellPainter: the grid's frames, pictures and captions on the back
// buffer's cairo context, pixel for pixel what the device context draws.
//
// The device context (wxGCDC on cairo) draws a text by making a pango layout
// on its cairo context under the current matrix, giving it the font's
// description and attributes, moving to the text's corner and showing the
// layout; a turned text is shown the same way under the matrix translated
// to its corner and turned.  A layout made here the same way and shown at
// the same places gives the same glyphs; the tests compare the two routes
// pixel for pixel.
#include "views/thumbview_cellpainter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <wx/dc.h>
#include <wx/fontutil.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <wx/hashmap.h>
#include <wx/wxcrt.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "imaging/photoframe.h"
#include "imaging/scaledbitmap.h"

namespace {

// The grey of the captions' shadows, as DrawShadowText has it.
constexpr double kShadowGrey = 160 / 255.0;

// Whether `cairo` draws logical pixels on device pixels one to one, moved by
// whole pixels: what writing an image's pixels and pixel-aligned rectangles
// needs to land exactly where the context's own calls would put them.
bool WholePixels(cairo_t *cairo)
{
  cairo_matrix_t m;
  cairo_get_matrix(cairo, &m);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cairo), &sx, &sy);
  return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == std::floor(m.x0) &&
         m.y0 == std::floor(m.y0) && sx == 1 && sy == 1;
}

// Writes the frame's pixels of `outlines` (those outside the picture at
// (left, top) of `width` by `height` within the bounds) that lie in `window`
// (a rectangle of the bounds' own coordinates, inside them) into rows of
// words `stride` words apart, in which the bounds' corner is the word
// (bx, by); each word is `high` over the outline's colour.  The picture's own
// pixels are left to its scaling.
void WriteFrame(const PhotoFrameOutlines &outlines, int left, int top, int width, int height, const wxRect &window,
                uint32_t *pixels, ptrdiff_t stride, int bx, int by, uint32_t high)
{
  const int bw = outlines.bounds.width, bh = outlines.bounds.height;
  const int last = outlines.count - 1;
  const int i0 = window.x, i1 = window.x + window.width;
  for (int j = window.y; j < window.y + window.height; ++j) {
    uint32_t *line = pixels + static_cast<ptrdiff_t>(by + j) * stride;
    const int r = std::min(j, bh - 1 - j); // the distance to the top or bottom edge
    // A pixel's outline is its least distance to an edge of the bounds.
    auto colour = [&](int i) { return high | outlines.colours[std::min({i, bw - 1 - i, r, last})]; };
    if (j >= top && j < top + height) {
      for (int i = i0; i < std::min(i1, left); ++i)
        line[bx + i] = colour(i);
      for (int i = std::max(i0, left + width); i < i1; ++i)
        line[bx + i] = colour(i);
      continue;
    }
    // Above or below the picture: a ramp from each side, the outline of the
    // row's own distance between.
    const int ramp = std::min(r, bw / 2);
    const int middle = std::max(i0, ramp), end = std::min(i1, std::max(ramp, bw - ramp));
    for (int i = i0; i < std::min(i1, ramp); ++i)
      line[bx + i] = colour(i);
    if (middle < end)
      std::fill(line + bx + middle, line + bx + end, high | outlines.colours[std::min(r, last)]);
    for (int i = std::max({i0, ramp, bw - ramp}); i < i1; ++i)
      line[bx + i] = colour(i);
  }
}

} // namespace

ThumbCellPainter::ThumbCellPainter(wxDC &dc, Route route) : ThumbCellPainter(dc, route, nullptr) {}

ThumbCellPainter::ThumbCellPainter(wxDC &dc, Route route, ThumbTextCache *kept) : m_dc(dc), m_font(dc.GetFont())
{
  if (route != Route::Cheapest || !m_font.IsOk() || !m_font.GetNativeFontInfo() ||
      !m_font.GetNativeFontInfo()->description)
    return;
  wxGraphicsContext *graphics = dc.GetGraphicsContext();
  cairo_t *cairo = graphics ? static_cast<cairo_t *>(graphics->GetNativeContext()) : nullptr;
  if (!cairo || cairo_status(cairo) != CAIRO_STATUS_SUCCESS || !WholePixels(cairo))
    return;
  m_cairo = cairo;
  if (kept) {
    // What the glyphs of a plain text depend on besides the text: the
    // font, the font map's fonts and resolution, the font options of the
    // target and of the context (the matrix is the identity, moved by whole
    // pixels, whatever the scroll position).
    m_kept = kept;
    char *description = pango_font_description_to_string(m_font.GetNativeFontInfo()->description);
    std::string signature = description ? description : "";
    g_free(description);
    PangoFontMap *map = pango_cairo_font_map_get_default();
    signature += "|" + std::to_string(pango_font_map_get_serial(map));
    signature += "|" + std::to_string(pango_cairo_font_map_get_resolution(PANGO_CAIRO_FONT_MAP(map)));
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_surface_get_font_options(cairo_get_target(cairo), options);
    signature += "|" + std::to_string(cairo_font_options_hash(options));
    cairo_get_font_options(cairo, options);
    signature += "|" + std::to_string(cairo_font_options_hash(options));
    cairo_font_options_destroy(options);
    m_kept->Follow(signature);
  }
}

ThumbCellPainter::~ThumbCellPainter()
{
  for (Layout &slot : m_layouts)
    if (slot.layout)
      g_object_unref(slot.layout);
  if (m_scratch)
    cairo_surface_destroy(m_scratch);
  if (m_context)
    g_object_unref(m_context);
}

cairo_surface_t *ThumbCellPainter::Scratch(int width, int height)
{
  if (m_scratch && cairo_image_surface_get_width(m_scratch) >= width &&
      cairo_image_surface_get_height(m_scratch) >= height)
    return m_scratch;
  const int w = std::max(width, m_scratch ? cairo_image_surface_get_width(m_scratch) : 0);
  const int h = std::max(height, m_scratch ? cairo_image_surface_get_height(m_scratch) : 0);
  if (m_scratch)
    cairo_surface_destroy(m_scratch);
  m_scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(m_scratch) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(m_scratch);
    m_scratch = nullptr;
  }
  return m_scratch;
}

bool ThumbCellPainter::Direct()
{
  if (m_direct)
    return m_direct > 0;
  m_direct = -1;
  cairo_surface_t *target = cairo_get_target(m_cairo);
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
    return false;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)
    return false;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_flush(target);
  unsigned char *data = cairo_image_surface_get_data(target);
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  const int stride = cairo_image_surface_get_stride(target);
  if (ox != 0 || oy != 0 || !data || width <= 0 || height <= 0 || stride < 4 * width || stride % 4)
    return false;
  // The matrix moves by whole pixels alone (WholePixels): a device pixel is
  // the logical one moved by its translation.
  cairo_matrix_t m;
  cairo_get_matrix(m_cairo, &m);
  m_origin = wxPoint(static_cast<int>(m.x0), static_cast<int>(m.y0));
  // The clip in logical coordinates; with no clip set, the target's
  // extents.  A clip that is not a set of whole-pixel rectangles (a path)
  // closes the route.
  cairo_rectangle_list_t *list = cairo_copy_clip_rectangle_list(m_cairo);
  const wxRect all(0, 0, width, height);
  bool usable = list->status == CAIRO_STATUS_SUCCESS;
  for (int k = 0; usable && k < list->num_rectangles; ++k) {
    const cairo_rectangle_t &r = list->rectangles[k];
    usable = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
             r.height == std::floor(r.height) && std::fabs(r.x) < 1e9 && std::fabs(r.y) < 1e9 &&
             r.width < 1e9 && r.height < 1e9;
    if (!usable)
      break;
    const wxRect device = wxRect(static_cast<int>(r.x) + m_origin.x, static_cast<int>(r.y) + m_origin.y,
                                 static_cast<int>(r.width), static_cast<int>(r.height))
                              .Intersect(all);
    if (!device.IsEmpty())
      m_clip.push_back(device);
  }
  cairo_rectangle_list_destroy(list);
  if (!usable) {
    m_clip.clear();
    return false;
  }
  m_target = target;
  m_targetData = data;
  m_targetWidth = width;
  m_targetHeight = height;
  m_targetStride = stride;
  m_targetAlpha = format == CAIRO_FORMAT_ARGB32;
  m_direct = 1;
  return true;
}

void ThumbCellPainter::WriteFramedPicture(const wxImage &image, const PhotoFrameOutlines &outlines, int x, int y,
                                          int width, int height)
{
  const wxRect bounds(outlines.bounds.GetPosition() + m_origin, outlines.bounds.GetSize());
  const wxPoint picture(x + m_origin.x, y + m_origin.y);
  const int left = picture.x - bounds.x, top = picture.y - bounds.y;
  PixelWords words;
  words.data = m_targetData;
  words.width = m_targetWidth;
  words.height = m_targetHeight;
  words.stride = m_targetStride;
  // Opaque, as painting the opaque image over the buffer leaves it (cairo
  // ignores the top byte of RGB24).
  const uint32_t high = m_targetAlpha ? 0xff000000u : 0u;
  cairo_surface_flush(m_target);
  for (const wxRect &clip : m_clip) {
    const wxRect area = bounds.Intersect(clip);
    if (area.IsEmpty())
      continue;
    WriteFrame(outlines, left, top, width, height, wxRect(area.GetPosition() - bounds.GetPosition(), area.GetSize()),
               reinterpret_cast<uint32_t *>(m_targetData), m_targetStride / 4, bounds.x, bounds.y, high);
    ScalePartInto(image, wxRect(image.GetSize()), width, height, words, picture, area);
    cairo_surface_mark_dirty_rectangle(m_target, area.x, area.y, area.width, area.height);
  }
}

void ThumbCellPainter::FramedPicture(const wxImage &image, int x, int y, int width, int height, int state)
{
  const bool drawable = width > 0 && height > 0 && image.IsOk();
  if (m_cairo && drawable && !image.HasAlpha() && !image.HasMask()) {
    const PhotoFrameOutlines outlines = PhotoFrameOutlinesOf(x, y, width, height, state);
    if (Direct()) {
      WriteFramedPicture(image, outlines, x, y, width, height);
      ++m_pictures.written;
      return;
    }
    const wxRect &b = outlines.bounds;
    cairo_surface_t *scratch = Scratch(b.width, b.height);
    if (scratch) {
      cairo_surface_flush(scratch);
      auto *pixels = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(scratch));
      const int stride = cairo_image_surface_get_stride(scratch) / 4;
      const int left = x - b.x, top = y - b.y;
      WriteFrame(outlines, left, top, width, height, wxRect(b.GetSize()), pixels, stride, 0, 0, 0);
      PixelWords words;
      words.data = cairo_image_surface_get_data(scratch);
      words.width = cairo_image_surface_get_width(scratch);
      words.height = cairo_image_surface_get_height(scratch);
      words.stride = cairo_image_surface_get_stride(scratch);
      const wxRect picture(left, top, width, height);
      const bool scaled = ScalePartInto(image, wxRect(image.GetSize()), width, height, words, picture.GetPosition(),
                                        picture) == picture;
      cairo_surface_mark_dirty(scratch);
      if (scaled) {
        cairo_save(m_cairo);
        cairo_set_operator(m_cairo, CAIRO_OPERATOR_OVER);
        cairo_set_source_surface(m_cairo, scratch, b.x, b.y);
        cairo_rectangle(m_cairo, b.x, b.y, b.width, b.height);
        cairo_fill(m_cairo);
        cairo_restore(m_cairo);
        ++m_pictures.composited;
        return;
      }
    }
  }
  // The device context's own way.
  ++m_pictures.toolkit;
  DrawPhotoFrame(m_dc, x, y, width, height, state);
  if (drawable) {
    const wxBitmap bitmap = ScaleToBitmap(image, width, height);
    if (bitmap.IsOk())
      m_dc.DrawBitmap(bitmap, x, y, false);
  }
}

ThumbCellPainter::Layout &ThumbCellPainter::LayoutOf(const wxString &text, bool turned)
{
  ++m_uses;
  Layout *oldest = &m_layouts[0];
  for (Layout &slot : m_layouts) {
    if (slot.layout && slot.turned == turned && slot.text == text) {
      slot.lastUse = m_uses;
      return slot;
    }
    if (!slot.layout || (oldest->layout && slot.lastUse < oldest->lastUse))
      oldest = &slot;
  }
  if (oldest->layout)
    g_object_unref(oldest->layout);
  // As the context lays a text out: its font's description and attributes.
  // The context makes a pango context of its own for every text; the one
  // made here for the first plain text is the same (the cairo context's
  // matrix and font options do not change while the painter draws) and
  // serves every plain text of the paint.  A turned text updates its
  // layout's context to the turned matrix at each show: it keeps its own.
  PangoLayout *layout = nullptr;
  if (turned) {
    layout = pango_cairo_create_layout(m_cairo);
  } else {
    if (!m_context)
      m_context = pango_cairo_create_context(m_cairo);
    layout = pango_layout_new(m_context);
  }
  ++m_texts.layouts;
  pango_layout_set_font_description(layout, m_font.GetNativeFontInfo()->description);
  const wxScopedCharBuffer utf8 = text.utf8_str();
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.length()));
  m_font.GTKSetPangoAttrs(layout);
  oldest->text = text;
  oldest->layout = layout;
  oldest->turned = turned;
  // A text of spaces (the upper caption of a photo without places or
  // films is one) shows no pixel: it need not be shown at all.  Any other
  // text is shown (one whose glyphs leave no ink shows nothing either), so
  // its ink need not be measured.
  oldest->inked = std::any_of(text.begin(), text.end(), [](wxUniChar c) { return !wxIsspace(c); });
  if (!oldest->inked) {
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    oldest->inked = ink.width > 0 && ink.height > 0;
  }
  oldest->glyphsReady = false;
  oldest->runs.clear();
  if (!turned && oldest->inked)
    TakeGlyphs(*oldest);
  oldest->lastUse = m_uses;
  return *oldest;
}

void ThumbCellPainter::TakeGlyphs(Layout &laid)
{
  // What pango's renderer does for a layout shown at the current point:
  // each line at its logical left end and baseline, each run from the end
  // of the one before, each glyph at the run's origin plus the widths of
  // the glyphs before it and its own offsets, in the font the run was
  // shaped with.  Whatever else it may draw (attributes: colours, lines,
  // shapes, rises; boxes for unknown characters; vertical text; several
  // lines) is left to pango.
  PangoLayout *layout = laid.layout;
  laid.glyphsReady = false;
  laid.runs.clear();
  if (pango_layout_get_line_count(layout) != 1)
    return;
  if (PangoAttrList *attrs = pango_layout_get_attributes(layout)) {
    GSList *list = pango_attr_list_get_attributes(attrs);
    const bool any = list != nullptr;
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
    if (any)
      return;
  }
  PangoLayoutIter *iter = pango_layout_get_iter(layout);
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(iter, nullptr, &logical);
  const int baseline = pango_layout_iter_get_baseline(iter);
  PangoLayoutLine *line = pango_layout_iter_get_line_readonly(iter);
  pango_layout_iter_free(iter);
  std::vector<ThumbGlyphRun> runs;
  int xOff = 0;
  for (GSList *l = line ? line->runs : nullptr; l; l = l->next) {
    const PangoGlyphItem *run = static_cast<const PangoGlyphItem *>(l->data);
    const PangoAnalysis &analysis = run->item->analysis;
    if ((analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE) || !analysis.font ||
        !PANGO_IS_CAIRO_FONT(analysis.font))
      return;
    cairo_scaled_font_t *font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(analysis.font));
    if (!font || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
      return;
    xOff += run->start_x_offset;
    ThumbGlyphRun out;
    out.font = analysis.font;
    out.scaledFont = font;
    out.x = logical.x + xOff;
    out.y = baseline - run->y_offset;
    int position = 0;
    PangoGlyphString *glyphs = run->glyphs;
    for (int g = 0; g < glyphs->num_glyphs; ++g) {
      const PangoGlyphInfo &info = glyphs->glyphs[g];
      if (info.glyph != PANGO_GLYPH_EMPTY) {
        if (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
          if (info.glyph != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG)) // a space shows no box
            return;
        } else {
          out.glyphs.push_back({info.glyph, position + info.geometry.x_offset, info.geometry.y_offset});
        }
      }
      position += info.geometry.width;
    }
    xOff += pango_glyph_string_get_width(glyphs) + run->end_x_offset;
    runs.push_back(std::move(out));
  }
  laid.runs = std::move(runs);
  laid.glyphsReady = true;
}

void ThumbCellPainter::ShowGlyphs(const std::vector<ThumbGlyphRun> &runs, int x, int y)
{
  // The renderer's arithmetic, term for term: the run's base from the
  // current point, then each glyph's offset from the base.
  static std::vector<cairo_glyph_t> placed;
  ++m_texts.glyphShows;
  cairo_scaled_font_t *current = nullptr;
  for (const ThumbGlyphRun &run : runs) {
    if (run.glyphs.empty())
      continue;
    const double baseX = x + static_cast<double>(run.x) / PANGO_SCALE;
    const double baseY = y + static_cast<double>(run.y) / PANGO_SCALE;
    placed.resize(run.glyphs.size());
    for (size_t g = 0; g < run.glyphs.size(); ++g) {
      const ThumbGlyphRun::Glyph &at = run.glyphs[g];
      placed[g].index = at.index;
      placed[g].x = baseX + static_cast<double>(at.x) / PANGO_SCALE;
      placed[g].y = at.y == 0 ? baseY : baseY + static_cast<double>(at.y) / PANGO_SCALE;
    }
    if (run.scaledFont != current) {
      cairo_set_scaled_font(m_cairo, run.scaledFont);
      current = run.scaledFont;
    }
    cairo_show_glyphs(m_cairo, placed.data(), static_cast<int>(placed.size()));
  }
}

void ThumbCellPainter::Show(PangoLayout *layout, int x, int y, double red, double green, double blue, int angle)
{
  ++m_texts.pangoShows;
  cairo_save(m_cairo);
  cairo_set_operator(m_cairo, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(m_cairo, red, green, blue, 1.0);
  if (angle != 0) {
    // The context's turned text: translated to its corner, turned, and
    // laid out under that matrix.
    cairo_translate(m_cairo, x, y);
    cairo_rotate(m_cairo, -(angle * M_PI / 180.0));
    pango_cairo_update_layout(m_cairo, layout);
    cairo_move_to(m_cairo, 0, 0);
  } else {
    cairo_move_to(m_cairo, x, y);
  }
  pango_cairo_show_layout(m_cairo, layout);
  cairo_restore(m_cairo);
}

bool ThumbCellPainter::PlainGlyphs(const wxString &text, wxSize *extent, const std::vector<ThumbGlyphRun> **runs)
{
  if (!m_cairo || text.empty())
    return false;
  if (m_kept) {
    if (const ThumbTextCache::Entry *entry = m_kept->Find(text)) {
      ++m_texts.keptTexts;
      *extent = entry->extent;
      *runs = entry->inked ? &entry->runs : nullptr;
      return true;
    }
  }
  const Layout &laid = LayoutOf(text, false);
  if (laid.inked && !laid.glyphsReady)
    return false;
  int w = 0, h = 0;
  pango_layout_get_pixel_size(laid.layout, &w, &h);
  *extent = wxSize(w, h);
  const std::vector<ThumbGlyphRun> none;
  const std::vector<ThumbGlyphRun> &taken = laid.inked ? laid.runs : none;
  *runs = m_kept ? &m_kept->Add(text, *extent, laid.inked, taken)->runs : &laid.runs;
  if (!laid.inked)
    *runs = nullptr;
  return true;
}

wxSize ThumbCellPainter::TextExtent(const wxString &text)
{
  if (!m_cairo || text.empty()) {
    wxCoord w = 0, h = 0;
    m_dc.GetTextExtent(text, &w, &h);
    return wxSize(w, h);
  }
  wxSize extent;
  const std::vector<ThumbGlyphRun> *runs = nullptr;
  if (PlainGlyphs(text, &extent, &runs))
    return extent;
  int w = 0, h = 0;
  pango_layout_get_pixel_size(LayoutOf(text, false).layout, &w, &h);
  return wxSize(w, h);
}

void ThumbCellPainter::Text(const wxString &text, int x, int y, const wxColour &colour)
{
  if (!m_cairo || text.empty() || m_dc.GetBackgroundMode() != wxBRUSHSTYLE_TRANSPARENT) {
    m_dc.SetTextForeground(colour);
    m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    m_dc.DrawText(text, x, y);
    return;
  }
  wxSize extent;
  const std::vector<ThumbGlyphRun> *runs = nullptr;
  if (PlainGlyphs(text, &extent, &runs)) {
    if (!runs)
      return;
    cairo_save(m_cairo);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(m_cairo, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0, 1.0);
    ShowGlyphs(*runs, x, y);
    cairo_restore(m_cairo);
    return;
  }
  const Layout &laid = LayoutOf(text, false);
  if (laid.inked)
    Show(laid.layout, x, y, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0, 0);
}

void ThumbCellPainter::ShadowText(const wxString &text, int x, int y, const wxColour &colour, int angle)
{
  if (!m_cairo || text.empty() || m_dc.GetBackgroundMode() != wxBRUSHSTYLE_TRANSPARENT) {
    DrawShadowText(m_dc, text, x, y, colour, angle);
    return;
  }
  const double red = colour.Red() / 255.0, green = colour.Green() / 255.0, blue = colour.Blue() / 255.0;
  wxSize extent;
  const std::vector<ThumbGlyphRun> *runs = nullptr;
  if (angle == 0 && PlainGlyphs(text, &extent, &runs)) {
    if (!runs)
      return;
    // The four copies as pango shows them, in one cairo state: the font
    // set once, the colour once for the three shadows.
    cairo_save(m_cairo);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(m_cairo, kShadowGrey, kShadowGrey, kShadowGrey, 1.0);
    ShowGlyphs(*runs, x, y + 1);
    ShowGlyphs(*runs, x + 1, y);
    ShowGlyphs(*runs, x + 1, y + 1);
    cairo_set_source_rgba(m_cairo, red, green, blue, 1.0);
    ShowGlyphs(*runs, x, y);
    cairo_restore(m_cairo);
    return;
  }
  const Layout &laid = LayoutOf(text, angle != 0);
  if (!laid.inked)
    return;
  PangoLayout *layout = laid.layout;
  Show(layout, x, y + 1, kShadowGrey, kShadowGrey, kShadowGrey, angle);
  Show(layout, x + 1, y, kShadowGrey, kShadowGrey, kShadowGrey, angle);
  Show(layout, x + 1, y + 1, kShadowGrey, kShadowGrey, kShadowGrey, angle);
  Show(layout, x, y, red, green, blue, angle);
}

// ThumbTextCache

struct ThumbTextCache::Table {
  std::unordered_map<wxString, Entry, wxStringHash, wxStringEqual> entries;
};

namespace {

void Release(std::vector<ThumbGlyphRun> &runs)
{
  for (ThumbGlyphRun &run : runs) {
    cairo_scaled_font_destroy(run.scaledFont);
    g_object_unref(run.font);
  }
  runs.clear();
}

} // namespace

ThumbTextCache::ThumbTextCache(size_t capacity) : m_table(new Table), m_capacity(std::max<size_t>(capacity, 2)) {}

ThumbTextCache::~ThumbTextCache()
{
  Clear();
  delete m_table;
}

size_t ThumbTextCache::Size() const { return m_table->entries.size(); }

void ThumbTextCache::Clear()
{
  for (auto &entry : m_table->entries)
    Release(entry.second.runs);
  m_table->entries.clear();
}

void ThumbTextCache::Follow(const std::string &signature)
{
  if (signature == m_signature)
    return;
  Clear();
  m_signature = signature;
}

const ThumbTextCache::Entry *ThumbTextCache::Find(const wxString &text)
{
  const auto found = m_table->entries.find(text);
  if (found == m_table->entries.end())
    return nullptr;
  found->second.lastUse = ++m_uses;
  return &found->second;
}

const ThumbTextCache::Entry *ThumbTextCache::Add(const wxString &text, wxSize extent, bool inked,
                                                 const std::vector<ThumbGlyphRun> &runs)
{
  auto &entries = m_table->entries;
  if (entries.size() >= m_capacity && entries.find(text) == entries.end()) {
    // The half used least recently goes.
    std::vector<unsigned long> uses;
    uses.reserve(entries.size());
    for (const auto &entry : entries)
      uses.push_back(entry.second.lastUse);
    auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const unsigned long cut = *middle;
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.lastUse < cut) {
        Release(it->second.runs);
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  Entry &entry = entries[text];
  Release(entry.runs);
  entry.extent = extent;
  entry.inked = inked;
  entry.runs = runs;
  for (ThumbGlyphRun &run : entry.runs) {
    g_object_ref(run.font);
    cairo_scaled_font_reference(run.scaledFont);
  }
  entry.lastUse = ++m_uses;
  return &entry;
}
