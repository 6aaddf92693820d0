// The main window's close protocol: at most one question per refusable close,
// the data question before the filter question, and a window that stays open
// when a save the user asked for fails.
#include "app/frame.h"

#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/treectrl.h>

#include "catalogue/kivora.h"

void MyFrame::OnClose(wxCloseEvent &event)
{
  if (event.CanVeto()) {
    // A category name still in the tree's edit box counts as entered, as it
    // does when the focus leaves the box.  A close from the title bar leaves
    // the focus where it is, so the box would go with the window, and the
    // rename with it, without the question below ever seeing it.
    if (TreeCtrlCat && TreeCtrlCat->GetEditControl())
      TreeCtrlCat->EndEditLabel(TreeCtrlCat->GetFocusedItem(), false);
    wxString question;
    const bool data = m_kivora->m_dataModified;
    if (data)
      question = _("Categories assigned to data have been modified.\nDo you want to save data?");
    else if (m_kivora->m_filterModified)
      question = _("Filter categories have changed.\nDo you want to save filter settings?");
    if (!question.empty()) {
      const int answer =
          wxMessageBox(question, _("Query"), wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
      if (answer == wxCANCEL) {
        event.Veto();
        return;
      }
      if (answer == wxYES) {
        // A failed save keeps the window open with both flags as they are,
        // so the user's work is not thrown away with the window.
        const bool saved =
            data ? SaveDataReporting() && SaveFilterReporting() : SaveFilterReporting();
        if (!saved) {
          event.Veto();
          return;
        }
      }
    }
  }
  Destroy();
}
