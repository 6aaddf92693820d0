// MyPhotoInfo: the information notebook's event handler (pages "Preview",
// "Details", "EXIF", "Filter").  The main window pushes it onto the notebook
// and owns it; it owns the preview handler pushed onto the preview page.
#pragma once

#include <wx/datetime.h>
#include <wx/event.h>

class MyKivora;
class MyPhotoPreview;
class wxBitmapButton;
class wxCheckBox;
class wxHtmlWindow;
class wxListCtrl;
class wxNotebook;
class wxTextCtrl;
class wxWindow;

class MyPhotoInfo : public wxEvtHandler {
 public:
  // Finds below `notebook` by their MyFrameIds identifiers the preview page, the
  // comment box, the EXIF window, the three list controls, the two check
  // boxes and the six buttons; creates the preview handler and pushes it onto
  // the preview page; gives the lists the catalogue's icon list (not owned by
  // them) and one column; disables the comment box; sets the two check boxes
  // from the catalogue's filter modes.  Starts with no photo.  A control that
  // is missing leaves its pointer null and is skipped (the main window always
  // makes them); nothing is reported.  Does not push itself.
  MyPhotoInfo(MyKivora *kivora, wxNotebook *notebook);
  // Pops the preview handler from the preview page and deletes it.  Touches
  // nothing of the catalogue.
  ~MyPhotoInfo() override;

  wxWindow *m_panelPreview = nullptr;        // "Preview" page; not owned
  wxDateTime m_thumbTime;                    // invalid after construction
  wxTextCtrl *m_textCtrlComment = nullptr;   // not owned (likewise below)
  wxBitmapButton *m_bitmapButtonAddCat = nullptr;
  wxBitmapButton *m_bitmapButtonRemoveCat = nullptr;
  wxListCtrl *m_listCtrlCat = nullptr;
  wxHtmlWindow *m_htmlWinExif = nullptr;
  wxCheckBox *m_checkBoxWithShared = nullptr;
  wxBitmapButton *m_bitmapButtonAddFilter = nullptr;
  wxBitmapButton *m_bitmapButtonRemoveFilter = nullptr;
  wxListCtrl *m_listCtrlWith = nullptr;
  wxBitmapButton *m_bitmapButtonAddExclude = nullptr;
  wxBitmapButton *m_bitmapButtonRemoveExclude = nullptr;
  wxCheckBox *m_checkBoxWithoutShared = nullptr;
  wxListCtrl *m_listCtrlWithout = nullptr;
  int m_filterVersion = -1; // copy of MyKivora::m_filterVersion
  // Index into MyKivora::m_shownPhotos of the photo the pane shows, -1 for
  // none.  The main window writes -1 to make the pane reload.
  int m_photoIndex = -1;
  int m_viewVersion = 0;    // copy of MyKivora::m_viewVersion
  int m_showsSelection = 0; // 1: the category list shows the selection's
  MyKivora *m_kivora;       // not owned
  MyPhotoPreview *m_preview = nullptr; // owned; pushed onto m_panelPreview

 private:
  wxDECLARE_EVENT_TABLE();
};
