// The main window's static event table and its close protocol: at most one
// question per refusable close, the data question before the filter
// question, and a window that stays open when a save the user asked for fails.
#include "app/frame.h"

#include <wx/msgdlg.h>
#include <wx/notebook.h>

#include "catalogue/kivora.h"

// clang-format off
wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
  EVT_MENU(MyFrame::ID_MENUSAVEFILTER, MyFrame::OnSaveFilter)
  EVT_MENU(MyFrame::ID_MENUSAVEDATA, MyFrame::OnSaveData)
  EVT_MENU(MyFrame::ID_MENUOPTIONS, MyFrame::OnOptions)
  EVT_MENU(MyFrame::ID_MENUABOUT, MyFrame::OnAbout)
  EVT_MENU(MyFrame::ID_MENUEXIT, MyFrame::OnExit)
  EVT_MENU(MyFrame::ID_FULLSCREEN, MyFrame::OnToggleFullScreen)
  EVT_MENU_RANGE(MyFrame::ID_CLOSEME, MyFrame::ID_CLOSEALL, MyFrame::OnClosePages)
  EVT_NOTEBOOK_PAGE_CHANGED(wxID_ANY, MyFrame::OnNotebookPageChanged)
  EVT_SLIDER(MyFrame::ID_SLIDERTHUMB, MyFrame::OnSlider)
  EVT_SLIDER(MyFrame::ID_SLIDERDELAY, MyFrame::OnSlider)
  EVT_DROP_FILES(MyFrame::OnDropFiles)
  EVT_SIZE(MyFrame::OnSize)
  EVT_CLOSE(MyFrame::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

void MyFrame::OnClose(wxCloseEvent &event)
{
  if (event.CanVeto()) {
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
