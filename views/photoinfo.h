// MyPhotoInfo: the information notebook's event handler (pages "Preview",
// "Details", "EXIF", "Filter").  The main window pushes it onto the notebook
// and owns it; it owns the preview handler pushed onto the preview page.
// Construction in photoinfo.cpp, the idle step and the list refills in
// photoinfo_idle.cpp, the buttons, mode boxes and comment box in
// photoinfo_commands.cpp; what needs no window is in photoinfo_rules.h and
// photoinfo_exif.h.
//
// It learns of every change by polling the catalogue's counters at idle
// time (m_viewVersion, m_filterVersion, m_dataVersion, m_currentPhoto,
// CategoryRenames());
// nothing calls into it but the main window, which writes -1 into
// m_photoIndex to make it reload its photo.
#pragma once

#include <chrono>
#include <vector>

#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/timer.h>

#include "views/photoinfo_rules.h"

class MyCategory;
class MyKivora;
class MyKivoraItem;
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
  bool m_thumbLoaded = false;                // the photo had an image then
  // The photo's MyKivoraItem::m_pictureStamp when its EXIF page was made: a
  // rotation or a change of its file moves the stamp, and the page is made
  // again from the file as it now is.
  uint64_t m_exifStamp = 0;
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
  unsigned m_categoryRenames = 0; // copy of CategoryRenames() (catalogue/renames.h)
  // Index into MyKivora::m_shownPhotos of the photo the pane shows, -1 for
  // none.  The main window writes -1 to make the pane reload.
  int m_photoIndex = -1;
  int m_viewVersion = 0;    // copy of MyKivora::m_viewVersion
  int m_dataVersion = 0;    // copy of MyKivora::m_dataVersion
  int m_showsSelection = 0; // 1: the category list shows the selection's
  // The category list's refresh after the data or filter counter moved,
  // paced (NextInfoRefresh): whether one is owed, when it may come, and the
  // timer that brings an idle event then.
  bool m_categoriesOwed = false;
  std::chrono::steady_clock::time_point m_categoriesDue;
  wxTimer m_categoriesTimer;
  MyKivora *m_kivora;       // not owned
  MyPhotoPreview *m_preview = nullptr; // owned; pushed onto m_panelPreview

  // The record the pane loaded with m_photoIndex, compared by identity only
  // (never read through: it may have been deleted since).  The pane reloads
  // when the record at m_photoIndex is another one, and its comment box and
  // category buttons write only into the record it loaded, so that after a
  // delete the box never shows the deleted photo's text or writes into its
  // successor.
  const MyKivoraItem *m_photo = nullptr;

  // Colours row `row` of the category list in the style of its category,
  // chosen as the category tree chooses its labels' (TreeCatStyle): the
  // style's text and background colours; bold is not used.  A row out of range is left alone.
  void SetCategoryItemStyle(long row);

  // The idle step: photo check and reload, view check (the selection's
  // categories), filter check (both filter lists), button states.  Never asks
  // for more idle events: a paced refresh of the category list that is owed
  // comes with the idle event its timer wakes.
  void OnIdle(wxIdleEvent &event);
  // The buttons of the "Details" page: the tree's selected categories given
  // to, and the category list's selected rows taken from, the target photos
  // (TargetPhotos).
  void OnButtonAddCat(wxCommandEvent &event);
  void OnButtonRemoveCat(wxCommandEvent &event);
  // The buttons of the "Filter" page: the tree's selected categories put on,
  // and the list's selected rows taken off, the show or the excluding list.
  void OnButtonAddFilter(wxCommandEvent &event);
  void OnButtonRemoveFilter(wxCommandEvent &event);
  void OnButtonAddExclude(wxCommandEvent &event);
  void OnButtonRemoveExclude(wxCommandEvent &event);
  // Either mode box: both modes read from the boxes, the filter applied.
  void OnCheckBox(wxCommandEvent &event);
  // Every change of the comment box's text, the pane's own included: the
  // loaded photo takes it (StoreComment).
  void OnTextComment(wxCommandEvent &event);

 private:
  // The loaded photo when it still stands at m_photoIndex; null otherwise.
  MyKivoraItem *LoadedPhoto() const;
  // The photos the category buttons act on: the selection when the pane
  // shows it (InfoTargetPhotos), else the loaded photo (LoadedPhoto), or
  // none while another photo stands at the pane's index.
  std::vector<MyKivoraItem *> TargetPhotos() const;
  // Step 2 of the idle step: loads the current photo (comment, EXIF page,
  // and, when the view has not moved, its categories).
  void LoadCurrentPhoto();
  // Replaces the rows of `list` with `rows`, column fitted first; each row
  // carries its category and its icon.
  void FillList(wxListCtrl *list, const std::vector<InfoRow> &rows);
  // The category list from the pane's photo or from the selection.
  void FillCategoriesFromPhoto(const MyKivoraItem &photo);
  void FillCategoriesFromSelection();
  // After the data or filter counter moved: the category list made again
  // from the selection (or from the loaded photo) when its rows would now
  // read otherwise; rows that read the same are left as they stand, with
  // the user's selected rows, each given its category's style colours and
  // icon where those changed (the Options dialog's new styles, a category
  // no longer automatic).  Nothing without a list, or while the pane shows
  // a photo that no longer stands at its index.  The comment box is not
  // touched.
  void RefreshCategoriesIfChanged();
  // RefreshCategoriesIfChanged when m_categoriesDue has come, noting when
  // the next may come; otherwise owed, and the timer started for it.
  void RefreshCategoriesWhenDue();
  // Both filter lists, the show list first, in their styles' colours.
  void FillFilterLists();
  // After the data counter moved: each filter list filled again when its
  // rows would now read otherwise (a count, the tree's order); one that
  // reads the same is left as it stands, with the user's selected rows.
  void RefreshFilterListsIfChanged();
  // The two above: every list, or (onlyChanged) those that read otherwise.
  void FillFilterListsThatChanged(bool onlyChanged);
  void UpdateButtons();
  // The categories of the selected rows of `list`, top row first.
  std::vector<MyCategory *> SelectedRowCategories(wxListCtrl *list) const;
  // After a category button changed something: the list is refilled at the
  // next idle event, and the filter applied when a filter category changed.
  void AfterCategoryChange(const InfoChange &change);
  // After a filter button: with a change, m_filterModified and ApplyFilter.
  void AfterFilterChange(bool changed);

  wxDECLARE_EVENT_TABLE();
};
