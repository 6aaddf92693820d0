// The information pane: construction and destruction.
#include "views/photoinfo.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "catalogue/kivora.h"
#include "views/frameids.h"
#include "views/photopreview.h"
#include "views/viewsupport.h"

wxBEGIN_EVENT_TABLE(MyPhotoInfo, wxEvtHandler)
  EVT_CHECKBOX(wxID_ANY, MyPhotoInfo::OnCheckBox)
  EVT_TEXT(wxID_ANY, MyPhotoInfo::OnTextComment)
  EVT_IDLE(MyPhotoInfo::OnIdle)
wxEND_EVENT_TABLE()

namespace {

// One column with an empty title and the catalogue's icons, which the list
// does not own.
void PrepareList(wxListCtrl *list, MyKivora *kivora)
{
  if (!list)
    return;
  list->SetImageList(kivora->m_icons.GetImageList(), wxIMAGE_LIST_SMALL);
  list->InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT);
}

} // namespace

MyPhotoInfo::MyPhotoInfo(MyKivora *kivora, wxNotebook *notebook) : m_kivora(kivora)
{
  m_panelPreview = FindControl<wxWindow>(notebook, MyFrameIds::ID_PANELPREVIEW);
  m_textCtrlComment = FindControl<wxTextCtrl>(notebook, MyFrameIds::ID_TEXTCTRLCOMMENT);
  m_bitmapButtonAddCat = FindControl<wxBitmapButton>(notebook, MyFrameIds::ID_BITMAPBUTTONADDCAT);
  m_bitmapButtonRemoveCat =
      FindControl<wxBitmapButton>(notebook, MyFrameIds::ID_BITMAPBUTTONREMOVECAT);
  m_listCtrlCat = FindControl<wxListCtrl>(notebook, MyFrameIds::ID_LISTCTRLCAT);
  m_htmlWinExif = FindControl<wxHtmlWindow>(notebook, MyFrameIds::ID_HTMLWINEXIF);
  m_checkBoxWithShared = FindControl<wxCheckBox>(notebook, MyFrameIds::ID_CHECKBOXWITHSHARED);
  m_bitmapButtonAddFilter =
      FindControl<wxBitmapButton>(notebook, MyFrameIds::ID_BITMAPBUTTONADDFILTER);
  m_bitmapButtonRemoveFilter =
      FindControl<wxBitmapButton>(notebook, MyFrameIds::ID_BITMAPBUTTONREMOVEFILTER);
  m_listCtrlWith = FindControl<wxListCtrl>(notebook, MyFrameIds::ID_LISTCTRLWITH);
  m_bitmapButtonAddExclude =
      FindControl<wxBitmapButton>(notebook, MyFrameIds::ID_BITMAPBUTTONADDEXCLUDE);
  m_bitmapButtonRemoveExclude =
      FindControl<wxBitmapButton>(notebook, MyFrameIds::ID_BITMAPBUTTONREMOVEEXCLUDE);
  m_checkBoxWithoutShared = FindControl<wxCheckBox>(notebook, MyFrameIds::ID_CHECKBOXWITHOUTSHARED);
  m_listCtrlWithout = FindControl<wxListCtrl>(notebook, MyFrameIds::ID_LISTCTRLWITHOUT);

  if (m_panelPreview) {
    m_panelPreview->SetWindowStyle(wxBORDER_SUNKEN);
    m_preview = new MyPhotoPreview(m_kivora, m_panelPreview);
    m_panelPreview->PushEventHandler(m_preview);
  }
  PrepareList(m_listCtrlCat, m_kivora);
  if (m_textCtrlComment)
    m_textCtrlComment->Disable();
  if (m_htmlWinExif)
    m_htmlWinExif->SetWindowStyle(wxBORDER_SUNKEN | wxHW_SCROLLBAR_AUTO);
  PrepareList(m_listCtrlWith, m_kivora);
  PrepareList(m_listCtrlWithout, m_kivora);
  if (m_checkBoxWithShared)
    m_checkBoxWithShared->SetValue(m_kivora->m_showAll);
  if (m_checkBoxWithoutShared)
    m_checkBoxWithoutShared->SetValue(m_kivora->m_excludeAll);

  // The buttons' events travel up to the notebook, onto which the pane is
  // pushed.
  // The paced refresh of the category list comes at an idle event.
  m_categoriesTimer.SetOwner(this);
  Bind(wxEVT_TIMER, [](wxTimerEvent &) { wxWakeUpIdle(); }, m_categoriesTimer.GetId());
  Bind(wxEVT_BUTTON, &MyPhotoInfo::OnButtonAddCat, this, MyFrameIds::ID_BITMAPBUTTONADDCAT);
  Bind(wxEVT_BUTTON, &MyPhotoInfo::OnButtonRemoveCat, this, MyFrameIds::ID_BITMAPBUTTONREMOVECAT);
  Bind(wxEVT_BUTTON, &MyPhotoInfo::OnButtonAddFilter, this, MyFrameIds::ID_BITMAPBUTTONADDFILTER);
  Bind(wxEVT_BUTTON, &MyPhotoInfo::OnButtonRemoveFilter, this,
       MyFrameIds::ID_BITMAPBUTTONREMOVEFILTER);
  Bind(wxEVT_BUTTON, &MyPhotoInfo::OnButtonAddExclude, this, MyFrameIds::ID_BITMAPBUTTONADDEXCLUDE);
  Bind(wxEVT_BUTTON, &MyPhotoInfo::OnButtonRemoveExclude, this,
       MyFrameIds::ID_BITMAPBUTTONREMOVEEXCLUDE);
}

MyPhotoInfo::~MyPhotoInfo()
{
  // Taken out of the page's chain by identity rather than by popping the top,
  // so a handler pushed above it later is not taken instead; then deleted,
  // since the pane owns it.
  if (m_preview && m_panelPreview)
    m_panelPreview->RemoveEventHandler(m_preview);
  delete m_preview;
}
