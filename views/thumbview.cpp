// The thumbnail grid: construction and layout.
#include "views/thumbview.h"

#include <wx/accel.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>

#include "catalogue/iconresource.h"
#include "catalogue/kivora.h"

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
const long MyThumbView::ID_SELECTALL = wxNewId();
const long MyThumbView::ID_UPDATETHUMB = wxNewId();
const long MyThumbView::ID_DELETE = wxNewId();
const long MyThumbView::ID_SLIDESHOW = wxNewId();

wxBEGIN_EVENT_TABLE(MyThumbView, wxEvtHandler)
  EVT_SIZE(MyThumbView::OnSize)
wxEND_EVENT_TABLE()

MyThumbView::MyThumbView(MyKivora *kivora, wxScrolledWindow *window, wxNotebook *notebook)
    : m_kivora(kivora), m_window(window), m_notebook(notebook), m_buffer(1, 1)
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

void MyThumbView::Relayout(int size)
{
  m_thumbSize = size;
  wxSizeEvent event;
  OnSize(event);
}

void MyThumbView::OnSize(wxSizeEvent &)
{
  // The layout divides by the cell height; a size below 1 would divide by 0.
  if (m_thumbSize < 1)
    m_thumbSize = 1;
  int width = 0;
  int height = 0;
  m_window->GetClientSize(&width, &height);

  m_cellHeight = m_thumbSize * 11 / 10;
  if (m_cellHeight < 1)
    m_cellHeight = 1;
  m_columns = width / m_cellHeight;
  if (m_columns <= 0)
    m_columns = 1;
  m_cellWidth = width / m_columns;
  const int shown = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
  m_rows = (shown + m_columns - 1) / m_columns;

  // A buffer that does not exist counts as 0 by 0; a client area of 0 pixels
  // keeps the old one, since the toolkit cannot make an empty bitmap.
  const wxSize have = m_buffer.IsOk() ? m_buffer.GetSize() : wxSize(0, 0);
  if (have != wxSize(width, height) && width > 0 && height > 0)
    m_buffer.Create(width, height);

  m_window->SetScrollRate(0, m_thumbSize * 11 / 80);
  // From the whole product, not from m_cellHeight.  The row count is bounded
  // by the shown photos; 64-bit arithmetic keeps the product from wrapping,
  // and the toolkit's int limit caps it.
  long long virtualHeight = static_cast<long long>(m_rows) * m_thumbSize * 11 / 10;
  if (virtualHeight > 0x7fffffff)
    virtualHeight = 0x7fffffff;
  m_window->SetVirtualSize(-1, static_cast<int>(virtualHeight));
  m_window->Refresh(false);
}
