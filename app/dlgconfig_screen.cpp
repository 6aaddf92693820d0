// The Options dialog on a screen too small for it (a netbook's 1024 by 600
// with a large font, a VNC session of 640 by 480, German's longer labels):
// the dialog is cut down to the work area of its display and each page
// scrolls what it cannot show, so that every control can be reached and OK
// and Cancel stay on the screen.  On a screen that holds the whole dialog
// nothing changes: the pages do not scroll and the dialog has the size its
// controls ask for.  The rule is the one the Export and Rename dialogs
// share (export/displayfit.h).
#include "app/dlgconfig.h"

#include <initializer_list>

#include <wx/panel.h>

#include "export/displayfit.h"

void MyDlgConfig::ScrollPages()
{
  for (wxPanel *page : {m_pageGeneral, m_pageView, m_pageAuto, m_pageColours})
    if (auto *scrolling = dynamic_cast<ScrollingPanel *>(page))
      scrolling->StartScrolling();
}

void MyDlgConfig::FitOnDisplay()
{
  if (m_displayFit)
    return;
  auto scroll = [this] { ScrollPages(); };
  m_displayFit = std::make_unique<DisplayFit>(this, scroll, DisplayFit::Bars::Added);
}
