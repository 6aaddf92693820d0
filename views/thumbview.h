// MyThumbView: the thumbnail grid's event handler.  The main window pushes it
// onto its scrolled window (the first page of the photo notebook) and owns it.
// The grid lays the catalogue's shown photos out as equal cells, row by row:
// cell i holds shown photo i.  Everything it shows comes from the catalogue at
// paint time; besides its geometry, back buffer and icon it keeps no state.
//
// Split by topic: thumbview.cpp (construction, event table),
// thumbview_layout.cpp (the geometry and the layout), thumbview_paint.cpp
// (painting through the back buffer and the refill of the catalogue's queue
// of visible photos), thumbview_cell.cpp and thumbview_cellpainter.cpp (the
// drawing of one cell), thumbview_idle.cpp (driving the catalogue's idle work),
// thumbview_mouse.cpp (selection by clicks, opening photo pages),
// thumbview_menu.cpp (the context menu), thumbview_commands.cpp (the
// commands of the menu and the keys), thumbview_rename.cpp (the rename
// command), thumbview_repaint.cpp (what the cells on screen show, so that a
// layout that changes nothing on screen repaints nothing).
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/icon.h>
#include <wx/region.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

class MyKivora;
class MyKivoraItem;
class wxImage;
class wxRect;
class ThumbCellPainter;
class ThumbTextCache;
struct TransformMenuIds;
class wxCommandEvent;
class wxDC;
class wxEraseEvent;
class wxIdleEvent;
class wxMenu;
class wxMouseEvent;
class wxNotebook;
class wxPaintEvent;
class wxScrolledWindow;
class wxSizeEvent;

// The grid's geometry for one thumbnail size, client width and number of
// shown photos, computed as the layout computes it (all integer, divisions
// truncated).  Nothing here depends on a window, so the rules can be checked
// alone.
struct ThumbGridGeometry {
  int cellHeight = 1;    // thumbSize * 11 / 10, at least 1
  int columns = 1;       // clientWidth / cellHeight, at least 1
  int cellWidth = 1;     // clientWidth / columns (0 for a client width of 0)
  int rows = 0;          // ceiling of count / columns
  int scrollUnit = 1;    // vertical pixels per scroll unit: thumbSize * 11 / 80, at least 1
  int fontPoints = 1;    // cellHeight / 14, 10 above 139, at least 1
  int virtualHeight = 0; // rows * thumbSize * 11 / 10, capped at INT_MAX
};

// The geometry of a grid with thumbnails of `thumbSize` pixels (below 1 taken
// as 1), a client area `clientWidth` pixels wide (below 0 taken as 0) and
// `count` shown photos (below 0 taken as 0).  The floors keep the toolkit's
// assertions away: a scroll rate of 0 and a font of 0 points each raise one.
ThumbGridGeometry ComputeThumbGridGeometry(int thumbSize, int clientWidth, int count);

// The point size of the grid's font for cells `cellHeight` pixels high:
// cellHeight / 14, but 10 above 139 pixels, and at least 1 (the toolkit
// refuses a font of 0 points with an assertion).  The geometry's fontPoints
// and the paint's font both come from here.
int ThumbGridFontPoints(int cellHeight);

// What one cell of the grid shows, as far as the paint takes it from the
// catalogue: the photo of the slot (none past the end of the shown list),
// its thumbnail image (by identity, size and the times and size the
// catalogue keeps of it and its file, since a remade image may reuse the
// old one's memory), the CD icon and status marks, the frame state and what
// the captions are made of.  Two equal looks at one place and one layout
// paint the same pixels.
struct ThumbCellLook {
  bool known = false;                  // false: what the screen shows there is not known
  const MyKivoraItem *photo = nullptr; // null: the ground of an empty slot
  const wxImage *thumbnail = nullptr;
  int thumbnailWidth = 0;
  int thumbnailHeight = 0;
  long long thumbnailTime = 0; // MyKivoraItem::m_thumbTime, ms
  long long fileTime = 0;      // MyKivoraItem::m_fileTime, ms
  uint64_t fileSize = 0;
  uint32_t marks = 0;     // the CD icon's flags, the three status marks, the refusal
  int state = 0;          // PHOTOFRAME_PLAIN, _SELECTED or _CURRENT
  size_t categories = 0;  // the photo's own categories and name, hashed
  wxString upper, lower;  // the two captions as drawn (empty without photo)
  // Where the slot's paints since its last refresh drew, relative to the
  // cell's top left corner: the cell and what its captions drew past it
  // (a portrait's turned caption below its row, a long name beside it).
  // Not part of the look: a refresh of the slot refreshes this area too.
  wxRect reach;

  // Whether both show the same, captions included (not the reach).
  bool operator==(const ThumbCellLook &other) const;
  bool operator!=(const ThumbCellLook &other) const { return !(*this == other); }
};

class MyThumbView : public wxEvtHandler {
 public:
  // Keeps the three pointers (none owned), starts with a thumbnail size of
  // 100, cells of 1 by 1 pixel, one column and no rows (so a paint or click
  // before the first size event is harmless), a 1-by-1 back buffer and the
  // 16-by-16 icon resource "CD"; gives `window` the grey background
  // (211,211,211) and the grid's accelerator table.  Does not push itself onto
  // any window and reports no failure (a missing icon resource leaves the icon
  // invalid; it is then not drawn).
  MyThumbView(MyKivora *kivora, wxScrolledWindow *window, wxNotebook *notebook);
  // Releases the icon and the back buffer.  Touches neither the catalogue nor
  // the window: whoever deletes the handler has popped it first.
  ~MyThumbView() override;

  // Sets m_thumbSize to `size` and lays the grid out at once exactly as a size
  // event does, with the window's current client size.  A size below 1 is
  // taken as 1, since the layout divides by the cell height.
  void Relayout(int size);

  // The layout from the window's client size (thumbview_layout.cpp): cell
  // sizes, columns and rows, the back buffer at the client size, the scroll
  // rate and virtual height, and a full refresh without erasing.  The event
  // is neither used nor skipped.
  void OnSize(wxSizeEvent &event);
  // Does nothing, so the toolkit never erases the grid: the paint covers
  // every pixel of the update area.  Not skipped.
  void OnEraseBackground(wxEraseEvent &event);
  // Paints the cells that meet the update area into the back buffer and
  // copies only the update area to the window; refills the catalogue's queue
  // of visible photos without thumbnail from every row on screen
  // (thumbview_paint.cpp).  Not skipped.
  void OnPaint(wxPaintEvent &event);
  // One step of the catalogue's background work (MyKivora::DoIdleWork): a
  // new layout when it asks for one, a refresh of exactly the cell whose
  // photo changed, and another idle event unless nothing is left
  // (thumbview_idle.cpp).  Before the step the visible queue is refilled
  // from the rows on screen, as a paint does, when those rows, the filter
  // or the number of shown photos changed since its last refill (a scroll,
  // a layout or the filter before the next paint).  Not skipped.
  void OnIdle(wxIdleEvent &event);
  // Selection by a left click with Ctrl and Shift (thumbview_mouse.cpp): sets
  // the catalogue's selection and current photo, moves m_viewVersion and
  // refreshes the window.  Not skipped.
  void OnLeftUp(wxMouseEvent &event);
  // Opens a photo page for the current photo; nothing without one.  The
  // selection does not change.  Not skipped.
  void OnLeftDClick(wxMouseEvent &event);
  // ID_RENAME: the rename dialog (export/dlgrename.h) with the grid window
  // as parent, built on the stack, shown modally and destroyed on return;
  // its result is not used.  Not skipped.
  void OnRename(wxCommandEvent &event);

  // The context menu as a right click pops it up (thumbview_menu.cpp),
  // titled "%d selected photos" with the number of selected photos S: Open,
  // Rename, Transforms, Update thumbnail and Delete enabled when S > 0,
  // Export, Slide show and Select all when photos are shown, Toggle
  // Fullscreen (the main window's command) always.  The caller owns it.
  wxMenu *MakeContextMenu() const;
  // Pops the context menu up at the mouse position; the selection does not
  // change.  Not skipped.
  void OnRightUp(wxMouseEvent &event);
  // The commands ID_OPEN ... ID_SLIDESHOW, from the menu and the keys
  // (thumbview_commands.cpp): pages for the selected shown photos; a slide
  // show from SlideShowStart (through the selection only when more than one
  // photo is selected); the export dialog; select all; the transforms of
  // every selected photo, with an "Error" box naming the files left
  // unchanged; new thumbnails of the selected shown photos; the deletion of
  // the selected photos after a question (nothing asked with none
  // selected), with an "Error" box naming the files that could not be
  // removed, whose photos stay.  ID_RENAME is skipped on to the rename
  // dialog's own handler.
  void OnMenu(wxCommandEvent &event);
  // Where the grid's slide show starts: the smallest shown-list index of a
  // selected photo, 0 when nothing selected is shown.
  int SlideShowStart() const;

  // Opens a photo page for shown photo `n`: a plain window "panel" in
  // m_notebook with a new MyPhotoView pushed onto it, appended as the last
  // page, titled with the photo's file name and selected, then showing photo
  // `n` and refreshed; the page reads the photo's file once it is painted or
  // idle in front (MyPhotoView::ShowPhoto), so opening thousands of pages
  // at once decodes only the last one's.  The notebook owns the window; the main window pops and
  // deletes the handler when it closes the page.  An index outside the shown
  // list opens nothing.  The page's window, or null when none was opened.
  wxWindow *OpenPhotoPage(int n);

  // The rectangle of cell `index` in client coordinates of the window (the
  // virtual rectangle moved by the current scroll position).  Any index
  // gives a rectangle; the caller checks it against the shown list.
  wxRect CellClientRect(int index) const;

  // Command identifiers of the grid, ascending from ID_OPEN to ID_SLIDESHOW;
  // allocated once at start-up with wxNewId.
  static const long ID_OPEN;
  static const long ID_RENAME;
  static const long ID_EXPORT;
  static const long ID_TRANSFORMS;
  static const long ID_ROTATELEFT;
  static const long ID_ROTATERIGHT;
  static const long ID_ROTATE180;
  static const long ID_FLIPH;
  static const long ID_FLIPV;
  static const long ID_TRANSPOSE;
  static const long ID_TRANSVERSE;
  // The seven transform identifiers above, for the shared Transforms
  // submenu and its commands (views/photofiles.h).
  static TransformMenuIds TransformIds();
  static const long ID_SELECTALL;
  static const long ID_UPDATETHUMB;
  static const long ID_DELETE;
  static const long ID_SLIDESHOW;

  int m_thumbSize = 100;  // edge of a cell's picture in pixels, at least 1
  int m_columns = 1;      // grid columns, at least 1; set by each layout
  int m_rows = 0;         // grid rows; set by each layout
  int m_cellWidth = 1;    // pixels; client width shared out over the columns
  int m_cellHeight = 1;   // pixels; m_thumbSize * 11 / 10
  MyKivora *m_kivora;     // not owned
  wxScrolledWindow *m_window; // the grid window; not owned
  wxNotebook *m_notebook;     // receives the photo pages; not owned
  wxBitmap m_buffer;      // back buffer of the client size
  wxIcon m_cdIcon;        // "CD", drawn on photos of CDs and read-only folders
  size_t m_laidOutCount = 0; // shown photos at the last layout (FollowAddedPhoto)
  // The catalogue's filter version at the last layout the catalogue asked
  // for (OnIdle: a shown list rebuilt by a command is painted at once).
  int m_laidOutFilterVersion = 0;

  // The shown-list indices [first, end) of the rows from the window's top to
  // its outer bottom edge `outerHeight`, with the present scroll position
  // and layout; empty for an empty list.
  void VisibleRange(int outerHeight, long long *first, long long *end) const;

 private:
  // The captions' glyphs kept from one paint to the next (made at the
  // first paint that draws a cell).
  std::unique_ptr<ThumbTextCache> m_keptTexts;

  // Follows a shown list that grew by the one photo at `index` since the
  // last layout without the catalogue asking for a new one (its idle step
  // reports a photo that appeared in a watched folder by the photo's cell
  // alone): every cell from `index` on moved one place on and the rows may
  // have grown, so the rows and the virtual height follow the new count,
  // and the window is repainted from the top of the photo's row down when
  // any of that is on screen.  A photo added below the screen repaints
  // nothing (thumbview_layout.cpp).
  void FollowAddedPhoto(int index);

  // Refills MyKivora::m_visibleThumbQueue with the shown photos without
  // thumbnail image in the rows from the window's top to its outer bottom
  // edge (thumbview_paint.cpp), and notes what it was filled from.
  void RefillVisibleQueue(int outerHeight);
  // Whether the visible range, the catalogue's m_filterVersion or the number
  // of shown photos differs from those of the last RefillVisibleQueue.
  bool VisibleQueueIsStale(int outerHeight) const;
  // What the last refill was made from (VisibleQueueIsStale); none yet.
  long long m_queuedFirst = -1;
  long long m_queuedEnd = -1;
  int m_queuedFilterVersion = 0;
  size_t m_queuedShown = 0;
  // Draws cell `index` with `painter` (on the back buffer, prepared for
  // virtual coordinates) and the caption templates `upLeft` and `lowRight`
  // (thumbview_cell.cpp), and writes the two captions as drawn to `upper`
  // and `lower` (both emptied in cells too small for captions), so that
  // the note of drawn cells need not expand them again, and to `reach` the
  // area it drew in, relative to the cell's top left corner: the cell and
  // its captions' boxes with their shadows.
  void DrawCell(ThumbCellPainter &painter, int index, const wxString &upLeft, const wxString &lowRight,
                wxString *upper, wxString *lower, wxRect *reach);

  // What the screen shows (thumbview_repaint.cpp).  The paint notes the look
  // of every cell it drew; a layout that keeps the cells' geometry then
  // refreshes only the cells on screen whose look differs from the noted
  // one, so a layout that changes nothing on screen repaints nothing.

  // The cell slots [first, end) of the rows that meet the client area (the
  // slots past the shown list included); empty without a client area.
  void ScreenSlots(long long *first, long long *end) const;
  // The look of slot `index` now, without its captions (left empty): the
  // paint hands over the captions it drew, and the check of changed cells
  // expands them only when something they are made of moved.
  ThumbCellLook LookOf(long long index) const;
  // A slot the paint drew, with the captions it drew there (empty for an
  // empty slot and in cells too small for captions).
  struct DrawnCell {
    long long index = 0;
    wxString upper, lower;
    wxRect reach; // relative to the cell's corner; empty for an empty slot
  };
  // Called by the paint for the cells `drawn` with the update region
  // `update` in client coordinates and the caption templates it drew with:
  // a cell whose part on screen the region covers wholly now shows its
  // present look; a cell painted in part shows a mix, unless its look did
  // not change.  A cell that drew past `update` where its noted reach did
  // not reach has that part refreshed (the clip kept it off the screen).
  // Slots that left the screen are forgotten.
  void NoteDrawnCells(const std::vector<DrawnCell> &drawn, const wxRegion &update, const wxString &upLeft,
                      const wxString &lowRight);
  // Refreshes (without erasing) the rectangle of each cell on screen whose
  // present look differs from the noted one or is not known, with the
  // cell's reach (what its paints drew past it); nothing when
  // nothing differs.  The captions are compared only when the catalogue's
  // data or filter version, the count of category renames or the templates
  // moved since the looks were noted, or the cell's own categories or name
  // changed.
  void RefreshChangedCells();
  // Whether the catalogue's data version or the count of category renames
  // moved since the captions of the looks were made: what may change a
  // caption without a layout.  Two compares; never fails.
  bool CaptionsMayHaveMoved() const;
  // What the paints of slot `index` drew since its last refresh (its noted
  // reach), in client coordinates; empty when none is noted (a slot off
  // the screen, or not painted since its refresh).
  wxRect SlotReach(long long index) const;
  // Refreshes (without erasing) the cell of slot `index` with its noted
  // reach, so that what its earlier paints drew past the cell goes too.
  void RefreshSlot(long long index);
  // Keeps the noted looks of the slots [first, end) and forgets the others;
  // the slots of that range without a noted look are not known.
  void KeepLooksOf(long long first, long long end);
  // Forgets every noted look (the geometry changed: the whole window is
  // repainted anyway).
  void ForgetLooks();

  // Refreshes `rect` (client coordinates, clipped to the client area)
  // without erasing and notes it as asked for by the grid: the paint then
  // draws the cells there and not those in between (OnPaint).
  void RefreshArea(const wxRect &rect);
  wxRegion m_pendingArea;  // what the grid asked to repaint since the last paint
  wxRegion m_bufferValid;  // where the buffer holds what the screen shows
  int m_bufferScrollY = 0; // the scroll position the buffer was drawn at

  std::vector<ThumbCellLook> m_looks; // the looks of slots m_looksFirst ...
  long long m_looksFirst = 0;
  // What the captions of every noted look were made from: the catalogue's
  // versions, the count of category renames and the templates.  Renewed by
  // a paint of the whole screen and by RefreshChangedCells, which look at
  // every cell on screen; a paint of some cells leaves the others' captions
  // as old as they were.
  int m_looksDataVersion = 0;
  int m_looksFilterVersion = 0;
  unsigned m_looksRenames = 0; // CategoryRenames() (catalogue/renames.h)
  wxString m_looksUpLeft, m_looksLowRight;
  // The geometry the looks were noted in: a layout that changes any of it
  // repaints the whole window.
  int m_laidOutThumbSize = 0;
  int m_laidOutClientWidth = -1;
  int m_laidOutClientHeight = -1;
  int m_laidOutVirtualHeight = -1; // what the last layout gave SetVirtualSize

  wxDECLARE_EVENT_TABLE();
};
