// The drawing of one cell of the thumbnail grid: the framed picture (or the
// placeholder of a photo without one), the CD icon, the status labels and
// the two captions.  The paint hands every cell it draws the same
// ThumbCellPainter, which draws the frames, pictures and captions the
// cheapest way that gives the toolkit's pixels (thumbview_cellpainter.h).
#include "views/thumbview.h"

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/intl.h>

#include <algorithm>

#include "catalogue/kivora.h"
#include "imaging/photoframe.h"
#include "imaging/scaledbitmap.h"
#include "views/thumbview_cellpainter.h"
#include "views/thumbview_look.h"

namespace {

// Thumbnail images are made for this many pixels on their longer side.
constexpr int kThumbnailEdge = 240;

// A status label of the picture's top edge: its text and colours.
struct StatusLabel {
  const char *text;
  wxColour background;
  wxColour foreground;
};

// The size a thumbnail image is drawn at for the grid's thumbnail size: its
// own size times thumbSize / 240 (the products divided).  An image larger
// than 240 pixels on a side (a file another program wrote in the
// thumbnail's place; the loader takes up to 2048 by 2048) is fitted the
// same way by its longer side, so that it stays in its cell instead of
// covering the photos around it.
wxSize PictureSize(const wxImage &thumbnail, int thumbSize)
{
  const long long edge = std::max({thumbnail.GetWidth(), thumbnail.GetHeight(), kThumbnailEdge});
  return wxSize(static_cast<int>(static_cast<long long>(thumbnail.GetWidth()) * thumbSize / edge),
                static_cast<int>(static_cast<long long>(thumbnail.GetHeight()) * thumbSize / edge));
}

// The paint draws the cells in order, and a full repaint's thousand cells
// are far more than the caches hold: what drawing a cell reads first (its
// record, the image object, the image's data header, the picture's rows) is
// a chain of loads from memory, each waiting on the one before.  So ahead of
// cell `index` one link of each of the next cells' chains is asked for: the
// record of the cell four further on, the image object of the third (its
// record arrived during the cell before), the data header of the second and
// the first rows of the next one's picture.  Hints only: nothing is read
// that drawing would not read, and nothing is written.
void AskAhead(const MyKivora &kivora, size_t index, int thumbSize)
{
  const size_t count = kivora.m_shownPhotos.GetCount();
  if (index + 4 < count)
    __builtin_prefetch(&kivora.m_shownPhotos[index + 4]->m_thumbnail);
  if (index + 3 < count) {
    const MyKivoraItem *photo = kivora.m_shownPhotos[index + 3];
    __builtin_prefetch(&photo->m_categories);
    if (photo->m_thumbnail)
      __builtin_prefetch(photo->m_thumbnail);
  }
  if (index + 2 < count) {
    const MyKivoraItem *photo = kivora.m_shownPhotos[index + 2];
    if (!photo->m_categories.empty())
      __builtin_prefetch(photo->m_categories.data());
    if (photo->m_thumbnail && photo->m_thumbnail->GetRefData())
      __builtin_prefetch(photo->m_thumbnail->GetRefData());
  }
  if (index + 1 < count) {
    const wxImage *next = kivora.m_shownPhotos[index + 1]->m_thumbnail;
    if (next) {
      const wxSize size = PictureSize(*next, thumbSize);
      PrefetchScaledPart(*next, wxRect(next->GetSize()), size.x, size.y);
    }
  }
}

} // namespace

void MyThumbView::DrawCell(ThumbCellPainter &painter, int index, const wxString &upLeft, const wxString &lowRight,
                           wxString *upper, wxString *lower, wxRect *reach)
{
  upper->clear();
  lower->clear();
  wxDC &dc = painter.Dc();
  MyKivora &kivora = *m_kivora;
  MyKivoraItem *photo = kivora.m_shownPhotos[static_cast<size_t>(index)];
  const int x = (index % m_columns) * m_cellWidth;
  const int y = (index / m_columns) * m_cellHeight;
  const wxImage *thumbnail = photo->m_thumbnail;

  int w = m_thumbSize;
  int h = m_thumbSize * 3 / 4;
  if (thumbnail) {
    const wxSize size = PictureSize(*thumbnail, m_thumbSize);
    w = size.x;
    h = size.y;
  }
  AskAhead(kivora, static_cast<size_t>(index), m_thumbSize);
  const int state = ThumbFrameState(kivora, index, photo);
  const int dx = (m_cellWidth - w) / 2;
  const int dy = (m_cellHeight - h) / 2;
  const int x0 = x + dx;
  const int y0 = y + dy;
  // The area drawn in, in virtual coordinates, made relative at the end:
  // the cell, the picture with its frame (which reaches past small cells:
  // a selected picture's frame is 5 pixels wide, and a cell of a thumbnail
  // size of 30 leaves 1 or 2 around it), the CD icon and the marks along
  // the picture's top edge, and each caption's box with its shadow, a
  // pixel to the right and below a flat text, a pixel around a turned one.
  wxRect drawn(x, y, m_cellWidth, m_cellHeight);
  const auto box = [&](const wxRect &area) {
    if (!area.IsEmpty())
      drawn.Union(area);
  };
  const auto flat = [&](int tx, int ty, const wxSize &extent) {
    if (extent.x > 0)
      drawn.Union(wxRect(tx, ty, extent.x + 1, extent.y + 1));
  };
  const auto turned = [&](int tx, int ty, const wxSize &extent) {
    if (extent.x > 0)
      drawn.Union(wxRect(tx, ty - extent.x, extent.y, extent.x).Inflate(1));
  };
  const auto relative = [&] {
    drawn.Offset(-x, -y);
    *reach = drawn;
  };

  if (thumbnail) {
    // A picture too small to show at this size (scaling to 0 pixels raises
    // the toolkit's assertion) is left out, its frame and marks still
    // drawn.  The toolkit's nearest-neighbour pixels, scaled at every paint;
    // no scaled picture is kept.
    painter.FramedPicture(*thumbnail, x0, y0, w, h, state);
    box(PhotoFrameOutlinesOf(x0, y0, w, h, state).bounds);
  } else if (state != PHOTOFRAME_PLAIN) {
    DrawPhotoFrame(dc, x0, y0, w, h, state);
    box(PhotoFrameOutlinesOf(x0, y0, w, h, state).bounds);
  }

  int r = x0 + w;
  if (photo->m_flags & (ITEM_READONLY | ITEM_CDRECORD)) {
    r -= 12;
    if (m_cdIcon.IsOk()) {
      dc.DrawIcon(m_cdIcon, r, y0 - 4);
      box(wxRect(wxPoint(r, y0 - 4), m_cdIcon.GetSize()));
    }
  }
  static const StatusLabel labels[] = {
      {wxTRANSLATE("Lost"), wxColour(255, 64, 64), wxColour(255, 255, 0)},
      {wxTRANSLATE("Modified"), wxColour(255, 160, 0), wxColour(255, 255, 128)},
      {wxTRANSLATE("New"), wxColour(0, 160, 128), wxColour(255, 255, 0)},
  };
  const bool carries[] = {ThumbPhotoCarries(photo, kivora.m_specialCategories[SPECIAL_LOST]),
                          ThumbPhotoCarries(photo, kivora.m_specialCategories[SPECIAL_MODIFIED]),
                          ThumbPhotoCarries(photo, kivora.m_specialCategories[SPECIAL_NEW])};
  for (size_t k = 0; k < 3; ++k) {
    if (!carries[k])
      continue;
    const wxString text = wxGetTranslation(labels[k].text);
    const wxSize extent = painter.TextExtent(text);
    r -= extent.x + 1;
    box(wxRect(wxPoint(r, y0), extent));
    dc.SetTextBackground(labels[k].background);
    dc.SetTextForeground(labels[k].foreground);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.DrawText(text, r, y0);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  }

  // A photo of which no thumbnail can be made (no JPEG, a broken one) keeps
  // the bare placeholder: nothing is loading.
  if (!thumbnail && !photo->IsThumbnailRefused()) {
    const wxString text = _("Loading...");
    const wxSize extent = painter.TextExtent(text);
    painter.Text(text, x0 + w / 2 - extent.x / 2, y0 + h / 2 - extent.y / 2, *wxBLACK);
    box(wxRect(wxPoint(x0 + w / 2 - extent.x / 2, y0 + h / 2 - extent.y / 2), extent));
  }

  if (!ThumbCellsShowCaptions(m_cellHeight)) {
    relative();
    return;
  }
  // The placeholder counts as landscape.  A turned text drawn at (tx, ty)
  // runs upwards from there, its glyphs to the right of tx.
  const bool portrait = thumbnail && w < h;
  *upper = photo->ExpandCaption(upLeft);
  wxSize extent = painter.TextExtent(*upper);
  if (portrait) {
    painter.ShadowText(*upper, x0 - extent.y - 1, y + m_cellHeight, *wxBLACK, 90);
    turned(x0 - extent.y - 1, y + m_cellHeight, extent);
  } else {
    painter.ShadowText(*upper, x, y0 - extent.y, *wxBLACK, 0);
    flat(x, y0 - extent.y, extent);
  }
  *lower = photo->ExpandCaption(lowRight);
  extent = painter.TextExtent(*lower);
  if (portrait) {
    painter.ShadowText(*lower, x + m_cellWidth - dx, y + extent.x, *wxBLACK, 90);
    turned(x + m_cellWidth - dx, y + extent.x, extent);
  } else {
    painter.ShadowText(*lower, x + m_cellWidth - extent.x, y + m_cellHeight - dy, *wxBLACK, 0);
    flat(x + m_cellWidth - extent.x, y + m_cellHeight - dy, extent);
  }
  relative();
}
