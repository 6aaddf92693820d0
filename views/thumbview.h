// MyThumbView: the thumbnail grid's event handler.  The main window pushes it
// onto its scrolled window (the first page of the photo notebook) and owns it.
// The grid lays the catalogue's shown photos out as equal cells, row by row.
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/icon.h>

class MyKivora;
class wxNotebook;
class wxScrolledWindow;
class wxSizeEvent;

class MyThumbView : public wxEvtHandler {
 public:
  // Keeps the three pointers (none owned), starts with a thumbnail size of
  // 100, cells of 1 by 1 pixel, one column and no rows, a 1-by-1 back buffer
  // and the 16-by-16 icon resource "CD"; gives `window` the grey background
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

  // The layout from the window's client size (see thumbview.cpp).  The event
  // is neither used nor skipped.
  void OnSize(wxSizeEvent &event);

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

 private:
  wxDECLARE_EVENT_TABLE();
};
