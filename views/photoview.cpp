// The photo page: construction and destruction, and the event table.
#include "views/photoview.h"

#include <wx/accel.h>
#include <wx/window.h>

#include <algorithm>

#include "catalogue/kivora.h"
#include "views/photofiles.h"
#include "views/frameids.h"
#include "views/viewsupport.h"

// Allocated in this order so that the values ascend: the page's menu events
// are caught as two identifier ranges (ID_TRANSFORMS..ID_END and
// ID_KEYUP..ID_KEYRIGHT).
const long MyPhotoView::ID_TIMER = wxNewId();
// Lower bound of the first range; both bounds are inclusive, so a command defined anywhere between
// here and ID_END reaches OnMenu without an event table entry of its own.
const long MyPhotoView::ID_TRANSFORMS = wxNewId();
const long MyPhotoView::ID_ROTATELEFT = wxNewId();
const long MyPhotoView::ID_ROTATERIGHT = wxNewId();
const long MyPhotoView::ID_ROTATE180 = wxNewId();
const long MyPhotoView::ID_FLIPH = wxNewId();
const long MyPhotoView::ID_FLIPV = wxNewId();
const long MyPhotoView::ID_TRANSPOSE = wxNewId();
const long MyPhotoView::ID_TRANSVERSE = wxNewId();

TransformMenuIds MyPhotoView::TransformIds()
{
  // The values are matched by position, so this order has to follow that of TransformMenuIds. They
  // are set during this file's static initialisation; a static initialiser elsewhere that called
  // this earlier could read zeros.
  return {ID_ROTATELEFT, ID_ROTATERIGHT, ID_ROTATE180, ID_FLIPH, ID_FLIPV, ID_TRANSPOSE, ID_TRANSVERSE};
}
const long MyPhotoView::ID_DELETE = wxNewId();
const long MyPhotoView::ID_SLIDESHOW = wxNewId();
const long MyPhotoView::ID_ZOOMIN = wxNewId();
const long MyPhotoView::ID_ZOOMOUT = wxNewId();
const long MyPhotoView::ID_ZOOMRESET = wxNewId();
const long MyPhotoView::ID_NEXT = wxNewId();
const long MyPhotoView::ID_PREV = wxNewId();
const long MyPhotoView::ID_PAGEDOWN = wxNewId();
const long MyPhotoView::ID_PAGEUP = wxNewId();
const long MyPhotoView::ID_HOME = wxNewId();
const long MyPhotoView::ID_END = wxNewId();
// Starts the second range: the four arrow commands go to OnMenuArrow instead of OnMenu. An
// identifier defined between ID_END and this one would fall into neither range.
const long MyPhotoView::ID_KEYUP = wxNewId();
const long MyPhotoView::ID_KEYDOWN = wxNewId();
const long MyPhotoView::ID_KEYLEFT = wxNewId();
const long MyPhotoView::ID_KEYRIGHT = wxNewId();

// The entries copy the identifiers' values when the table is initialised, so the definitions above
// have to stay ahead of it in this file.
wxBEGIN_EVENT_TABLE(MyPhotoView, wxEvtHandler)
  EVT_IDLE(MyPhotoView::OnIdle)
  EVT_SET_FOCUS(MyPhotoView::OnSetFocus)
  EVT_TIMER(MyPhotoView::ID_TIMER, MyPhotoView::OnTimer)
  EVT_PAINT(MyPhotoView::OnPaint)
  EVT_SIZE(MyPhotoView::OnSize)
  EVT_SCROLLWIN_TOP(MyPhotoView::OnScroll)
  EVT_SCROLLWIN_BOTTOM(MyPhotoView::OnScroll)
  EVT_SCROLLWIN_LINEUP(MyPhotoView::OnScroll)
  EVT_SCROLLWIN_LINEDOWN(MyPhotoView::OnScroll)
  EVT_SCROLLWIN_PAGEUP(MyPhotoView::OnScroll)
  EVT_SCROLLWIN_PAGEDOWN(MyPhotoView::OnScroll)
  EVT_SCROLLWIN_THUMBTRACK(MyPhotoView::OnScroll)
  EVT_SCROLLWIN_THUMBRELEASE(MyPhotoView::OnScroll)
  EVT_ERASE_BACKGROUND(MyPhotoView::OnEraseBackground)
  EVT_RIGHT_UP(MyPhotoView::OnRightUp)
  EVT_LEFT_DCLICK(MyPhotoView::OnLeftDClick)
  EVT_LEFT_UP(MyPhotoView::OnLeftUp)
  EVT_MOUSEWHEEL(MyPhotoView::OnMouseWheel)
  EVT_KEY_DOWN(MyPhotoView::OnKeyDown)
  EVT_CHAR(MyPhotoView::OnChar)
  EVT_MENU_RANGE(MyPhotoView::ID_TRANSFORMS, MyPhotoView::ID_END, MyPhotoView::OnMenu)
  EVT_MENU_RANGE(MyPhotoView::ID_KEYUP, MyPhotoView::ID_KEYRIGHT, MyPhotoView::OnMenuArrow)
  // The close items of the context menu, posted on to the main window.
  EVT_MENU_RANGE(MyFrameIds::ID_CLOSEME, MyFrameIds::ID_CLOSEALL, MyPhotoView::OnCloseCommand)
wxEND_EVENT_TABLE()

MyPhotoView::MyPhotoView(MyKivora *kivora, wxWindow *window)
    : m_image(&m_images[0]), m_kivora(kivora), m_window(window), m_timer(this, ID_TIMER), m_buffer(1, 1),
      m_viewVersion(kivora->m_viewVersion), m_shownCount(kivora->m_shownPhotos.GetCount())
{
  // The same grey as the preview page's ground.
  m_window->SetBackgroundColour(wxColour(211, 211, 211));
  // Each entry turns a key press into a menu command, which the table's two ranges then sort: Page
  // Down sends ID_PAGEDOWN to OnMenu, Right sends ID_KEYRIGHT to OnMenuArrow.
  wxAcceleratorEntry entries[14];
  entries[0].Set(wxACCEL_NORMAL, WXK_RIGHT, ID_KEYRIGHT);
  entries[1].Set(wxACCEL_NORMAL, WXK_LEFT, ID_KEYLEFT);
  entries[2].Set(wxACCEL_NORMAL, WXK_PAGEDOWN, ID_PAGEDOWN);
  entries[3].Set(wxACCEL_NORMAL, WXK_PAGEUP, ID_PAGEUP);
  entries[4].Set(wxACCEL_NORMAL, WXK_HOME, ID_HOME);
  entries[5].Set(wxACCEL_NORMAL, WXK_DELETE, ID_DELETE);
  entries[6].Set(wxACCEL_NORMAL, WXK_SPACE, ID_SLIDESHOW);
  entries[7].Set(wxACCEL_NORMAL, '+', ID_ZOOMIN);
  entries[8].Set(wxACCEL_NORMAL, '-', ID_ZOOMOUT);
  entries[9].Set(wxACCEL_NORMAL, '*', ID_ZOOMRESET);
  entries[10].Set(wxACCEL_NORMAL, WXK_UP, ID_KEYUP);
  entries[11].Set(wxACCEL_NORMAL, WXK_DOWN, ID_KEYDOWN);
  entries[12].Set(wxACCEL_ALT, 'L', ID_ROTATELEFT);
  entries[13].Set(wxACCEL_ALT, 'R', ID_ROTATERIGHT);
  // The count must equal the number of entries filled in above. The accelerator table keeps its
  // own copy, so the local array may go out of scope.
  m_window->SetAcceleratorTable(wxAcceleratorTable(14, entries));
  TakeCounter(m_filterVersion, m_kivora->m_filterVersion);
}

MyPhotoView::~MyPhotoView()
{
  // The members go in reverse order of declaration; stopping the timer first
  // makes sure no tick reaches a handler that is half destroyed.
  m_timer.Stop();
  // Taken by reference, so the erase below edits the shared list itself. It holds plain pointers,
  // and one left behind would dangle once this page is gone.
  std::vector<MyPhotoView *> &pages = PagesWithPictures();
  // The constructor does not enter the page in the list, so it may be absent here: std::remove
  // then returns end() and nothing is erased. The other pages keep their order.
  pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
}
