// MyDlgExport: the export dialog.  The user chooses what to export (the
// current picture, the selected ones, all shown ones or every picture of the
// catalogue), the target folder and the options: resampling and stripping,
// splitting into CD/DVD-sized volumes "Disk001", "Disk002", ..., a copy of
// the category database with the thumbnails, a copy of the program with an
// autorun file, and an HTML album from a template.  "Start" runs the export
// inside its handler (ExportRun, export/exportrun.h), yielding to the event
// loop after every picture so that "Close" can interrupt it.
//
// Built on the stack with the catalogue, shown modally and destroyed on
// return.  Its settings (group DlgExport) are loaded when it opens and saved
// by its destructor, whatever closed it.  The options lie on a panel of
// their own that scrolls on a screen too small for the dialog; the total,
// the progress and the buttons stay below it.  Failures are shown at once in an
// "Error" box (OK, error icon) with the dialog as parent.
#pragma once

#include <functional>
#include <memory>

#include <wx/dialog.h>

class DisplayFit;
class MyKivora;
class ScrollingPanel;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxGauge;
class wxInitDialogEvent;
class wxStaticText;
class wxTextCtrl;

class MyDlgExport : public wxDialog {
 public:
  // The export scopes, the indices of ChoiceWhat and of the scope arrays.
  enum { SCOPE_CURRENT, SCOPE_SELECTED, SCOPE_FILTERED, SCOPE_ALL, SCOPE_COUNT };

  // Builds the dialog; the window always takes wxID_ANY (`id` is not used).
  // `kivora` is not owned and must outlive the dialog.
  MyDlgExport(wxWindow *parent, MyKivora *kivora, wxWindowID id = wxID_ANY);
  // Saves the twelve settings of the group DlgExport from the controls.
  ~MyDlgExport() override;

  // Control identifiers, allocated once at program start in this order; each
  // control's window name is its identifier's name.
  static const long ID_STATICTEXT1;
  static const long ID_STATICLINE1;
  static const long ID_CHOICEWHAT;
  static const long ID_CHECKBOXWITHDB;
  static const long ID_STATICTEXT2;
  static const long ID_TEXTCTRLFOLDER;
  static const long ID_BUTTONFOLDER;
  static const long ID_STATICTEXT6;
  static const long ID_STATICTEXT3;
  static const long ID_STATICLINE4;
  static const long ID_CHECKBOXRESAMPLE;
  static const long ID_COMBOBOXRESAMPLE;
  static const long ID_CHECKBOXSTRIP;
  static const long ID_STATICTEXT4;
  static const long ID_STATICLINE3;
  static const long ID_CHECKBOXSPLIT;
  static const long ID_COMBOBOXSPLIT;
  static const long ID_CHECKBOXADDKIVORA;
  static const long ID_CHECKBOXADDAUTORUN;
  static const long ID_STATICTEXT5;
  static const long ID_STATICLINE2;
  static const long ID_CHECKBOXADDHTML;
  static const long ID_CHOICEADDHTML;
  static const long ID_STATICTEXT7;
  static const long ID_STATICLINE5;
  static const long ID_STATICTEXTSELECTED;
  static const long ID_STATICTEXT8;
  static const long ID_STATICTEXTEXPORT;
  static const long ID_GAUGEDONE;
  static const long ID_STATICTEXTDONE;
  static const long ID_BUTTONSTART;
  static const long ID_BUTTONCLOSE;

  // For the tests: the scope arrays filled when the dialog opened, and
  // whether a run is in progress.
  int ScopeCount(int scope) const { return m_counts[scope]; }
  double ScopeMegabytes(int scope) const { return m_sizes[scope][0]; }
  bool IsRunning() const { return m_running; }

 private:
  // Fills the scope arrays and the template list, loads the settings into
  // the controls and shows the summary.  The event is not passed on.
  void OnInitDialog(wxInitDialogEvent &event);
  // The summary of the chosen scope, the enabling rules, and the progress
  // texts and gauge cleared (dlgexport_options.cpp).
  void UpdateSelectionInfo(wxCommandEvent &event);
  // The status line of the target folder.
  void OnTextFolder(wxCommandEvent &event);
  // Browses for the target folder, starting where the last browse ended.
  void OnButtonFolder(wxCommandEvent &event);
  // During a run an interrupt request; otherwise ends the dialog with 0.
  // Escape is a click on Close (the dialog's escape identifier).
  void OnButtonClose(wxCommandEvent &event);
  // The close box: an interrupt request during a run, like Close;
  // otherwise the toolkit's own closing.
  void OnCloseWindow(wxCloseEvent &event);
  void OnCancel(wxCommandEvent &event);
  // The run (dlgexport_run.cpp): checks the sizes and the target, asks
  // before writing into a folder that is not empty, exports, and ends the
  // dialog with 1 after a finished or interrupted run; after a failure the
  // dialog stays open with only Close usable.
  void OnExport(wxCommandEvent &event);

  // Builds the controls and the sizer tree (dlgexport.cpp).
  void CreateControls();
  // On a screen too small for the whole dialog (640x480): the dialog cut to
  // the work area of its display and placed on it, its options scrolled on
  // their panel.  Nothing on a screen that holds it.
  void FitOnDisplay();
  // Calls `visit` with every control of the dialog, those on the options'
  // panel included, in their order (the panel itself is no control).
  void ForEachControl(const std::function<void(wxWindow *)> &visit);
  // Shows an "Error" box with the dialog as parent.
  void ShowError(const wxString &message);

  MyKivora *m_kivora;
  wxString m_browseFolder;
  double m_sizes[SCOPE_COUNT][2] = {};
  int m_counts[SCOPE_COUNT] = {};
  wxBoxSizer *BoxSizerHtml = nullptr;
  wxButton *ButtonClose = nullptr;
  wxButton *ButtonFolder = nullptr;
  wxButton *ButtonStart = nullptr;
  wxCheckBox *CheckBoxAddAutorun = nullptr;
  wxCheckBox *CheckBoxAddHtml = nullptr;
  wxCheckBox *CheckBoxAddKivora = nullptr;
  wxCheckBox *CheckBoxResample = nullptr;
  wxCheckBox *CheckBoxSplit = nullptr;
  wxCheckBox *CheckBoxStrip = nullptr;
  wxCheckBox *CheckBoxWithDB = nullptr;
  wxChoice *ChoiceAddHtml = nullptr;
  wxChoice *ChoiceWhat = nullptr;
  wxComboBox *ComboBoxResample = nullptr;
  wxComboBox *ComboBoxSplit = nullptr;
  wxGauge *GaugeDone = nullptr;
  wxStaticText *StaticText8 = nullptr;
  wxStaticText *StaticTextDone = nullptr;
  wxStaticText *StaticTextExport = nullptr;
  wxStaticText *StaticTextSelected = nullptr;
  wxStaticText *StaticText6 = nullptr;
  wxTextCtrl *TextCtrlFolder = nullptr;
  bool m_running = false;
  // The panel of the options, from "Export:" to the HTML row (a child of
  // the dialog, not owned), and the fitting to the display.
  ScrollingPanel *m_options = nullptr;
  std::unique_ptr<DisplayFit> m_displayFit;

  friend class ExportDialogHost;
};
