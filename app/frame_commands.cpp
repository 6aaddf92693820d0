// The main window's static event table and its commands: the file menu with
// its saves and dialogs, full screen, the three commands that close photo
// pages, page changes, dropped folders and the status-bar sliders.  (The
// file button is bound by the constructor; the frame's size handler is in
// frame_geometry.cpp.)
#include "app/frame.h"

#include <cerrno>
#include <cstring>

#include <wx/bmpbuttn.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/statusbr.h>

#include "app/dlgabout.h"
#include "app/dlgconfig.h"
#include "catalogue/kivora.h"
#include "views/photoinfo.h"
#include "views/thumbview.h"
#include "views/treecat.h"
#include "views/viewsupport.h"

namespace {

void ShowSaveError(wxWindow *parent, const wxString &what)
{
  wxMessageBox(what, _("Error"), wxOK | wxICON_ERROR, parent);
}

} // namespace

// Every handler of the table is in this file but OnClose, which keeps the
// close protocol in frame_close.cpp.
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

bool MyFrame::SaveFilterReporting()
{
  const wxString path = CategoryFilePath();
  if (m_kivora->SaveCategories(path) >= 0)
    return true;
  const int error = errno;
  if (path == m_kivora->m_unreadCategoryFile)
    ShowSaveError(this, wxString::Format(_("The category file \"%s\" could not be read at the start "
                                           "and is not replaced."),
                                         path));
  else
    ShowSaveError(this, wxString::Format(_("Cannot write the category file \"%s\"."), path) + "\n" +
                            wxString(strerror(error), *wxConvCurrent));
  return false;
}

bool MyFrame::SaveDataReporting()
{
  wxArrayString unsaved;
  if (m_kivora->SaveDatabases("_kivora_.ini", &unsaved) >= 0)
    return true;
  if (unsaved.empty()) {
    ShowSaveError(this, _("Cannot write the category data of every folder."));
    return false;
  }
  // The folders by name, a screenful at most.
  constexpr size_t kShown = 12;
  wxString text = _("Cannot write the category data of these folders:") + "\n";
  for (size_t i = 0; i < unsaved.size() && i < kShown; ++i)
    text += "\n" + unsaved[i];
  if (unsaved.size() > kShown)
    text += "\n" + wxString::Format(_("and %d more"), static_cast<int>(unsaved.size() - kShown));
  ShowSaveError(this, text);
  return false;
}

void MyFrame::OnFileButton(wxCommandEvent &)
{
  wxMenu menu;
  menu.Append(ID_MENUSAVEFILTER, _("&Save filter settings"));
  menu.Append(ID_MENUSAVEDATA, _("Save category &data"));
  menu.AppendSeparator();
  menu.Append(ID_MENUOPTIONS, _("&Options"));
  menu.AppendSeparator();
  menu.Append(ID_MENUABOUT, _("&About..."));
  menu.AppendSeparator();
  menu.Append(ID_MENUEXIT, _("E&xit"));
  const wxPoint pos = BitmapButtonFile->GetPosition();
  PopupMenu(&menu, pos.x, pos.y + BitmapButtonFile->GetSize().GetHeight() - 1);
}

void MyFrame::OnSaveFilter(wxCommandEvent &)
{
  SaveFilterReporting();
}

void MyFrame::OnSaveData(wxCommandEvent &)
{
  SaveDataReporting();
}

void MyFrame::OnOptions(wxCommandEvent &)
{
  MyDlgConfig dialog(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
  if (dialog.ShowModal() != wxID_OK)
    return;
  for (int i = 0; i < STYLE_COUNT; ++i)
    m_kivora->m_styles[i] = dialog.m_styles[i];
  m_kivora->ReloadIcons(-1);
  ++m_kivora->m_filterVersion;
  NotebookThumbs->Refresh(false);
}

void MyFrame::OnAbout(wxCommandEvent &)
{
  MyDlgAbout dialog(this, wxID_ANY);
  dialog.ShowModal();
}

void MyFrame::OnExit(wxCommandEvent &)
{
  Close(true);
}

void MyFrame::OnToggleFullScreen(wxCommandEvent &)
{
  ShowFullScreen(!IsFullScreen(), wxFULLSCREEN_ALL);
}

void MyFrame::OnClosePages(wxCommandEvent &event)
{
  const int before = NotebookThumbs->GetSelection();
  const long id = event.GetId();
  if (id == ID_CLOSEME) {
    if (before > 0)
      ClosePage(static_cast<size_t>(before));
  } else if (id == ID_CLOSEALL) {
    for (size_t i = NotebookThumbs->GetPageCount(); i > 1; --i)
      ClosePage(i - 1);
  } else if (id == ID_CLOSEALLEXCEPTME) {
    for (size_t i = NotebookThumbs->GetPageCount(); i > 1; --i) {
      // Closing a page moves the selection, so it is read again each time.
      if (static_cast<int>(i - 1) != NotebookThumbs->GetSelection())
        ClosePage(i - 1);
    }
  }
  if (before != 0 && NotebookThumbs->GetSelection() == 0)
    ++m_kivora->m_viewVersion;
}

void MyFrame::OnNotebookPageChanged(wxBookCtrlEvent &event)
{
  const int sel = event.GetSelection();
  if (sel < 0)
    return;
  auto *book = FindControl<wxBookCtrlBase>(this, event.GetId());
  if (book && static_cast<size_t>(sel) < book->GetPageCount())
    book->GetPage(sel)->SetFocus();
  if (event.GetId() != ID_NOTEBOOKTHUMBS)
    return;
  if (sel != 0) {
    if (m_photoInfo)
      m_photoInfo->m_photoIndex = -1;
  } else {
    m_kivora->m_currentPhoto = -1;
    ++m_kivora->m_viewVersion;
  }
}

void MyFrame::OnDropFiles(wxDropFilesEvent &event)
{
  const wxString *files = event.GetFiles();
  const wxChar separator = wxFileName::GetPathSeparators(wxPATH_NATIVE)[0];
  // Each folder once per drop, in the order dropped: twenty photos dragged
  // out of one folder of a medium would otherwise ask the CD database
  // question (answered No) or show a refusal twenty times over.
  wxArrayString added;
  for (int i = 0; i < event.GetNumberOfFiles(); ++i) {
    wxString folder = files[i];
    if (!wxDir::Exists(folder)) {
      const size_t cut = folder.find_last_of(separator);
      folder = cut == wxString::npos ? wxString() : folder.substr(0, cut);
    }
    // An empty folder would become the location of the whole catalogue root.
    if (folder.empty())
      continue;
    // "a/" is the folder "a", as the tree takes it.
    wxString same = folder;
    while (same.length() > 1 && same.Last() == separator)
      same.RemoveLast();
    if (added.Index(same) != wxNOT_FOUND)
      continue;
    added.Add(same);
    m_treeCat->AddFolder(folder, false);
  }
  m_kivora->ApplyFilter();
}

void MyFrame::OnSlider(wxCommandEvent &event)
{
  if (event.GetId() == ID_SLIDERTHUMB) {
    const int size = s_thumbSizes[m_sliderThumb->GetValue()];
    m_statusBar->SetStatusText(FormatThumbSize(size), 4);
    m_thumbView->Relayout(size);
  } else {
    const int ms = s_slideDelays[m_sliderDelay->GetValue()];
    m_statusBar->SetStatusText(FormatDelay(ms), 2);
    m_kivora->m_slideDelay = ms;
  }
  // The keys go back to the view in front: the grid, or the photo page
  // shown over it.  The hidden grid would take a page's keys as its own,
  // so Delete would ask about the grid's selection and Page Down scroll
  // the grid instead of paging the photo.
  wxWindow *shown = NotebookThumbs->GetCurrentPage();
  (shown ? shown : ScrollWinThumbs)->SetFocus();
}
