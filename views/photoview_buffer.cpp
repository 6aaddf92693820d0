// A photo page's picture written into the pixels of its back buffer's
// cairo surface (views/photoview_buffer.h).
#include "views/photoview_buffer.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cairo.h>

// Gives direct access to the pixels behind a memory DC, but only when writing word (x, y) lands
// exactly where drawing at DC point (x, y) would. Each refusal returns false with both outputs
// untouched. DrawScaledPart scales straight into these pixels when it can and otherwise draws a
// bitmap through the DC.
bool BufferSurfaceWords(wxMemoryDC &memory, PixelWords *words, cairo_surface_t **surface)
{
  wxGraphicsContext *context = memory.GetGraphicsContext();
  auto *cr = context ? static_cast<cairo_t *>(context->GetNativeContext()) : nullptr;
  if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    return false;
  cairo_surface_t *target = cairo_get_target(cr);
  // While a cairo group is pushed, drawing goes to the group's surface, so writes to the target
  // would bypass it.
  if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
    return false;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)
    return false;
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
  cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  // Direct writes skip cairo's transform: at a device scale of 2, point (10, 10) would be pixel
  // (20, 20).
  if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0 || matrix.x0 != 0 || matrix.y0 != 0 ||
      offsetX != 0 || offsetY != 0 || scaleX != 1 || scaleY != 1)
    return false;
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Direct writes also ignore the clip, so its extents must cover the whole surface.
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  if (x1 > 0 || y1 > 0 || x2 < width || y2 < height)
    return false;
  // Pending drawing must reach the pixels before they are touched directly; DrawScaledPart marks
  // what it changed afterwards.
  cairo_surface_flush(target);
  unsigned char *data = cairo_image_surface_get_data(target);
  if (!data)
    return false;
  words->data = data;
  words->width = width;
  words->height = height;
  words->stride = cairo_image_surface_get_stride(target);
  *surface = target;
  return true;
}

// True means the direct path was taken, even if nothing was written; false covers both empty input
// and the bitmap fallback.
bool DrawScaledPart(wxMemoryDC &memory, const wxImage &image, const wxRect &part, int width, int height,
                    const wxPoint &at)
{
  if (part.IsEmpty() || width <= 0 || height <= 0)
    return false;
  PixelWords words;
  cairo_surface_t *surface = nullptr;
  if (BufferSurfaceWords(memory, &words, &surface)) {
    const wxRect written =
        ScalePartInto(image, part, width, height, words, at, wxRect(0, 0, words.width, words.height));
    if (!written.IsEmpty())
      cairo_surface_mark_dirty_rectangle(surface, written.x, written.y, written.width, written.height);
    return true;
  }
  const wxBitmap bitmap = ScaledPartBitmap(image, part, width, height);
  if (bitmap.IsOk())
    memory.DrawBitmap(bitmap, at.x, at.y, false);
  return false;
}
