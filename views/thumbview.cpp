// The thumbnail grid: its identifiers, event table and construction.
#include "views/thumbview.h"

#include <wx/accel.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>

#include "catalogue/iconresource.h"
#include "catalogue/kivora.h"
#include "views/photofiles.h"
#include "views/thumbview_cellpainter.h"

// Allocated in this order so that the values ascend from ID_OPEN to
// ID_SLIDESHOW: the grid's menu events are caught as one identifier range.
// They are defined in this unit, before the event table, so the table sees
// their values whatever order other units initialise in.
const long MyThumbView::ID_OPEN = wxNewId();
const long MyThumbView::ID_RENAME = wxNewId();
const long MyThumbView::ID_EXPORT = wxNewId();
const long MyThumbView::ID_TRANSFORMS = wxNewId();
const long MyThumbView::ID_ROTATELEFT = wxNewId();
const long MyThumbView::ID_ROTATERIGHT = wxNewId();
const long MyThumbView::ID_ROTATE180 = wxNewId();
const long MyThumbView::ID_FLIPH = wxNewId();
const long MyThumbView::ID_FLIPV = wxNewId();
const long MyThumbView::ID_TRANSPOSE = wxNewId();
const long MyThumbView::ID_TRANSVERSE = wxNewId();

TransformMenuIds MyThumbView::TransformIds()
{
  return {ID_ROTATELEFT, ID_ROTATERIGHT, ID_ROTATE180, ID_FLIPH, ID_FLIPV, ID_TRANSPOSE, ID_TRANSVERSE};
}
const long MyThumbView::ID_SELECTALL = wxNewId();
const long MyThumbView::ID_UPDATETHUMB = wxNewId();
const long MyThumbView::ID_DELETE = wxNewId();
const long MyThumbView::ID_SLIDESHOW = wxNewId();

// The menu range catches the commands of the context menu and of the
// accelerators; a command that OnMenu skips (ID_RENAME) goes on to the next
// entry of the table that matches it.
wxBEGIN_EVENT_TABLE(MyThumbView, wxEvtHandler)
  EVT_IDLE(MyThumbView::OnIdle)
  EVT_PAINT(MyThumbView::OnPaint)
  EVT_SIZE(MyThumbView::OnSize)
  EVT_ERASE_BACKGROUND(MyThumbView::OnEraseBackground)
  EVT_LEFT_UP(MyThumbView::OnLeftUp)
  EVT_LEFT_DCLICK(MyThumbView::OnLeftDClick)
  EVT_RIGHT_UP(MyThumbView::OnRightUp)
  EVT_MENU_RANGE(MyThumbView::ID_OPEN, MyThumbView::ID_SLIDESHOW, MyThumbView::OnMenu)
  EVT_MENU(MyThumbView::ID_RENAME, MyThumbView::OnRename)
wxEND_EVENT_TABLE()

MyThumbView::MyThumbView(MyKivora *kivora, wxScrolledWindow *window, wxNotebook *notebook)
    : m_kivora(kivora), m_window(window), m_notebook(notebook), m_buffer(1, 1),
      m_laidOutFilterVersion(kivora->m_filterVersion)
{
  // Drawn at 16 by 16 whatever size the resource has; the image is asked for
  // at that size, since wxGTK cannot resize an icon after it is made.
  const wxImage cd = LoadIconResource("CD", 16);
  if (cd.IsOk())
    m_cdIcon.CopyFromBitmap(wxBitmap(cd));
  m_window->SetBackgroundColour(wxColour(211, 211, 211));
  wxAcceleratorEntry entries[6];
  entries[0].Set(wxACCEL_NORMAL, WXK_DELETE, ID_DELETE);
  entries[1].Set(wxACCEL_NORMAL, WXK_SPACE, ID_SLIDESHOW);
  entries[2].Set(wxACCEL_CTRL, 'A', ID_SELECTALL);
  entries[3].Set(wxACCEL_ALT, 'L', ID_ROTATELEFT);
  entries[4].Set(wxACCEL_ALT, 'R', ID_ROTATERIGHT);
  entries[5].Set(wxACCEL_NORMAL, WXK_RETURN, ID_OPEN);
  m_window->SetAcceleratorTable(wxAcceleratorTable(6, entries));
}

// The icon and the buffer are members and go with the handler.
MyThumbView::~MyThumbView() = default;
