// The Options dialog on a screen too small for it (a netbook's 1024 by 600
// with a large font, a VNC session of 640 by 480, German's longer labels):
// the dialog is cut down to the work area of its display and each page
// scrolls what it cannot show, so that every control can be reached and OK
// and Cancel stay on the screen.  On a screen that holds the whole dialog
// nothing changes: the pages do not scroll and the dialog has the size its
// controls ask for.
//
// The check runs when the dialog is built and again whenever it changes size
// while it is shown: the first dialog of a session (the first-start Options
// have no main window before them) is built before the window manager has
// told the toolkit how large its frame is, and only its first size events on
// the screen show the frame's height.
#include "app/dlgconfig.h"

#include <initializer_list>

#include <wx/listbook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "app/displayfit.h"
#include "app/screenrect.h"

namespace {

// Pixels a page scrolls per arrow key or wheel notch: about a line of text.
constexpr int kScrollStep = 10;

} // namespace

void MyDlgConfig::ScrollPages()
{
  if (m_pagesScroll)
    return;
  m_pagesScroll = true;
  for (wxPanel *page : {m_pageGeneral, m_pageView, m_pageAuto, m_pageColours}) {
    auto *scrolled = dynamic_cast<wxScrollHelper *>(page);
    if (!scrolled)
      continue;
    // The page keeps its least size (all its controls): the toolkit makes
    // that its scrolled area, whatever room the dialog gives the page.
    scrolled->SetScrollRate(kScrollStep, kScrollStep);
  }
}

void MyDlgConfig::FitOnDisplay()
{
  const wxRect area = WorkAreaOf(this);
  if (area.IsEmpty() || !GetSizer())
    return;
  // What the controls need, measured once, before any page scrolls.
  if (m_neededClientSize == wxDefaultSize)
    m_neededClientSize = GetSizer()->GetMinSize();
  const wxRect now = GetRect();
  wxSize wanted = m_neededClientSize + FrameOf(this);
  if (wanted.x <= area.width && wanted.y <= area.height) {
    // The whole dialog fits: only one placed partly off the screen moves.
    if (IsShown()) {
      const wxRect placed = RectOnArea(now, area);
      if (placed.GetPosition() != now.GetPosition())
        Move(placed.GetPosition());
    }
    return;
  }
  // A page cut in one direction shows a scroll bar that takes room from the
  // other one.
  if (wanted.y > area.height)
    wanted.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  if (wanted.x > area.width)
    wanted.y += wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
  ScrollPages();
  const wxRect fit = RectOnArea(wxRect(now.GetPosition(), wanted), area);
  if (fit == now)
    return;
  SetMinSize(fit.GetSize());
  if (IsShown())
    SetSize(fit);
  else
    SetSize(fit.GetSize()); // placed by the toolkit when it is shown
  Layout();
}

void MyDlgConfig::OnSizeOnDisplay(wxSizeEvent &event)
{
  event.Skip();
  // After the toolkit's own handling of this size, which may be one of the
  // window manager's while it frames the dialog.
  if (IsShown())
    CallAfter(&MyDlgConfig::FitOnDisplay);
}
