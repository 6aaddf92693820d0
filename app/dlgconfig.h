// MyDlgConfig: the Options dialog.  Four listbook pages: General (interface
// language, picture extensions), View (caption templates of thumbnails and
// photo pages), Auto (automatic categories and the EXIF templates) and
// Colours (the six category styles and the icon assignments).
//
// The dialog has two forms, told apart only by its parent: without a parent
// (the very first start, before the interface language is set up) it cannot
// leave the General page and OK writes only "Default/Language" and
// "Default/ImageExt"; with the main window as parent every page works and OK
// writes every setting of the dialog.  After OK the caller copies m_styles
// into the catalogue.
//
// Settings go through the process-wide configuration (wxConfigBase::Get); a
// handler that moves its current group puts it back at the root.  Three
// editing actions write at once, whatever button later ends the dialog:
// Remove of an icon assignment, Reset All of the icons and Reset All of the
// colours.  Everything else waits for OK; Cancel writes nothing.  The dialog
// shows no error; its only message is the restart notice after a change of
// language.
//
// Layout: dlgconfig_layout.cpp; filling and saving: dlgconfig.cpp; the style
// editor: dlgconfig_styles.cpp; the icon editor: dlgconfig_icons.cpp.
//
// The page images are drawn from the program's SVG resources, and an .ico
// file is read by the catalogue's own loader, so no image handler is needed
// for them; the program still registers its handlers before the first-start
// dialog, because the toolkit's controls may ask for them.
#pragma once

#include <memory>

#include <wx/dialog.h>
#include <wx/treebase.h>

#include "app/languages.h"
#include "catalogue/styles.h"

class DisplayFit;
class wxBookCtrlEvent;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxImageList;
class wxListbook;
class wxListCtrl;
class wxListEvent;
class wxPanel;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;
class wxTreeCtrl;
class wxTreeEvent;

class MyDlgConfig : public wxDialog {
 public:
  // Builds the whole dialog (every page and control, empty and unchecked;
  // the editing buttons of the Colours page disabled).  The dialog is always
  // made with wxID_ANY at the default position and size, whatever `id`,
  // `pos` and `size` say; `parent` may be null (the first-start form).  The
  // controls are filled from the settings when ShowModal starts.
  MyDlgConfig(wxWindow *parent, wxWindowID id = wxID_ANY, const wxPoint &pos = wxDefaultPosition,
              const wxSize &size = wxDefaultSize);
  // Deletes the two image lists (the controls were only lent them) and any
  // language records still held.
  ~MyDlgConfig() override;

  // Working copy of the category styles, in the kind order Location, Filter,
  // Normal, Exclude, Auto, Lost; filled when the dialog starts, read by the
  // main window after OK.
  CategoryStyle m_styles[STYLE_COUNT];

  // Control identifiers, allocated once at program start with wxNewId in
  // this order; each control's window name is its identifier's name.
  static const long ID_STATICTEXT11;
  static const long ID_STATICTEXT2;
  static const long ID_CHOICELANGUAGE;
  static const long ID_STATICTEXT1;
  static const long ID_TEXTCTRL1;
  static const long ID_PANEL6;
  static const long ID_STATICTEXT12;
  static const long ID_STATICTEXT13;
  static const long ID_STATICTEXT14;
  static const long ID_TEXTCTRL6;
  static const long ID_TEXTCTRL7;
  static const long ID_STATICTEXT20;
  static const long ID_STATICLINE2;
  static const long ID_STATICTEXT15;
  static const long ID_STATICTEXT3;
  static const long ID_STATICTEXT6;
  static const long ID_TEXTCTRL5;
  static const long ID_TEXTCTRL3;
  static const long ID_TEXTCTRL4;
  static const long ID_TEXTCTRL2;
  static const long ID_STATICTEXT8;
  static const long ID_STATICTEXT4;
  static const long ID_STATICLINE3;
  static const long ID_STATICTEXT5;
  static const long ID_STATICTEXT7;
  static const long ID_PANEL2;
  static const long ID_STATICTEXT9;
  static const long ID_STATICTEXT18;
  static const long ID_CHECKBOXFILEDATE;
  static const long ID_CHECKBOXFILETYPE;
  static const long ID_CHECKBOXFILESIZE;
  static const long ID_STATICLINE4;
  static const long ID_CHECKBOXEXIF;
  static const long ID_CHECKBOXORIGDATE;
  static const long ID_TEXTCTRLEXIF;
  static const long ID_STATICLINE5;
  static const long ID_STATICTEXT16;
  static const long ID_STATICTEXT17;
  static const long ID_PANEL1;
  static const long ID_STATICTEXT10;
  static const long ID_BUTTONFONTCOLOUR;
  static const long ID_BUTTONBGCOLOUR;
  static const long ID_CHECKBOXBOLD;
  static const long ID_BUTTONDEFALTCOLOURS;
  static const long ID_TREECTRLCOLOURS;
  static const long ID_BUTTONASSIGN;
  static const long ID_BUTTONCLONE;
  static const long ID_BUTTONREMOVEICON;
  static const long ID_BUTTONDEFAULTICONS;
  static const long ID_LISTCTRLICONS;
  static const long ID_PANEL3;
  static const long ID_LISTBOOKCONFIG;
  static const long ID_STATICLINE1;

 private:
  // Construction of the pages (dlgconfig_layout.cpp).
  void BuildGeneralPage();
  void BuildViewPage();
  void BuildAutoPage();
  void BuildColoursPage();
  void BindHandlers();

  // A dialog larger than the work area of its display (dlgconfig_screen.cpp):
  // cut down to the area, placed on it, its pages made to scroll.  Nothing
  // on a screen that holds it.
  void FitOnDisplay();
  void ScrollPages();

  // Fills every control from the settings (dlgconfig.cpp).
  void OnInitDialog(wxInitDialogEvent &event);
  // OK and Cancel (any button that reaches the static table): on OK writes
  // the settings; for every button frees the language records and lets the
  // toolkit end the dialog.
  void OnButton(wxCommandEvent &event);
  void SaveSettings();
  // Vetoes every page change in the first-start form.
  void OnListbookPageChanging(wxBookCtrlEvent &event);
  void OnListbookPageChanged(wxBookCtrlEvent &event);
  // The EXIF box enables the template text unless it is unchecked.
  void OnCheckBoxExif(wxCommandEvent &event);
  // The number of '%' in the template sets the EXIF box: checked when even
  // and above 0, else undetermined.
  void OnTextExif(wxCommandEvent &event);

  // Style editor (dlgconfig_styles.cpp).
  void FillStyles();
  void OnTreeColoursSelChanged(wxTreeEvent &event);
  void OnButtonFontColour(wxCommandEvent &event);
  void OnButtonBgColour(wxCommandEvent &event);
  void OnCheckBoxBold(wxCommandEvent &event);
  void OnButtonDefaultColours(wxCommandEvent &event);
  // Shows style i on its tree item.
  void ApplyStyle(int i);

  // Icon editor (dlgconfig_icons.cpp).
  void FillIconColumns();
  void FillIconList();
  void SelectIconRow(long row);
  void OnListIconsSelection(wxListEvent &event);
  void OnButtonAssign(wxCommandEvent &event);
  void OnListIconsEndLabelEdit(wxListEvent &event);
  void OnButtonClone(wxCommandEvent &event);
  void OnButtonRemoveIcon(wxCommandEvent &event);
  void OnButtonDefaultIcons(wxCommandEvent &event);
  // Whether a row other than `except` holds `name`, compared without regard
  // to case.
  bool IconNameTaken(const wxString &name, long except) const;

  // The controls (children of the dialog, not owned).
  wxListbook *m_listbook = nullptr;
  wxPanel *m_pageGeneral = nullptr;
  wxPanel *m_pageView = nullptr;
  wxPanel *m_pageAuto = nullptr;
  wxPanel *m_pageColours = nullptr;
  // Keeps the dialog on its display and makes the pages scroll when it is cut.
  std::unique_ptr<DisplayFit> m_displayFit;
  wxStaticLine *m_lineButtons = nullptr;
  wxChoice *m_choiceLanguage = nullptr;
  wxTextCtrl *m_textImageExt = nullptr;
  wxTextCtrl *m_textThumbUpLeft = nullptr;
  wxTextCtrl *m_textThumbLowRight = nullptr;
  wxTextCtrl *m_textPhotoUpLeft = nullptr;
  wxTextCtrl *m_textPhotoUpRight = nullptr;
  wxTextCtrl *m_textPhotoLowLeft = nullptr;
  wxTextCtrl *m_textPhotoLowRight = nullptr;
  wxCheckBox *m_checkFileDate = nullptr;
  wxCheckBox *m_checkFileType = nullptr;
  wxCheckBox *m_checkFileSize = nullptr;
  wxCheckBox *m_checkExif = nullptr;
  wxCheckBox *m_checkOrigDate = nullptr;
  wxTextCtrl *m_textExif = nullptr;
  wxButton *m_buttonFontColour = nullptr;
  wxButton *m_buttonBgColour = nullptr;
  wxCheckBox *m_checkBold = nullptr;
  wxButton *m_buttonDefaultColours = nullptr;
  wxTreeCtrl *m_treeColours = nullptr;
  wxButton *m_buttonAssign = nullptr;
  wxButton *m_buttonClone = nullptr;
  wxButton *m_buttonRemoveIcon = nullptr;
  wxButton *m_buttonDefaultIcons = nullptr;
  wxListCtrl *m_listIcons = nullptr;

  // The languages offered by the choice, entry i = item i; filled when the
  // dialog starts, emptied when a button ends it.
  LanguageList m_languages;
  // 48 x 48 images of the four pages; owned.
  wxImageList *m_pageImages = nullptr;
  // 16 x 16 images of the colour tree ("root", "films", "auto", "lost" at 0
  // to 3) and of the icon list (appended behind them); owned.
  wxImageList *m_smallImages = nullptr;
  // The automatic-category boxes by special-category slot minus 4: "Date",
  // "File/Type", "File/Date", "File/Size", "EXIF".
  wxCheckBox *m_autoBoxes[5] = {};
  // The colour tree's item of each style kind.
  wxTreeItemId m_styleItems[STYLE_COUNT];
  // The style kind being edited, 0 to 5; -1 = none.
  int m_selectedStyle = -1;
  // The selected row of the icon list; -1 = none.
  long m_selectedIcon = -1;

  wxDECLARE_EVENT_TABLE();
};
