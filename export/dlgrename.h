// MyDlgRename: the rename dialog.  The user types a search text and a
// replacement text and sees, for every photo that was selected when the
// dialog opened, its old name and the name it would get (the first
// occurrence of the search text replaced; export/renamebatch.h).  OK gives
// the files their new names; nothing else of the catalogue is touched: it
// follows each rename through its watcher.
//
// The dialog works on a copy of the selection taken when it opens (folder
// and name of each photo), never on the catalogue's records, which its idle
// work may remove or rename while the dialog is open.  Every text change
// checks the whole batch: a new name that cannot be given (it would leave
// the folder, two photos would share it, another file has it, the photo's
// file is gone) marks its row,
// says why under the list and disables OK, so a batch is renamed entirely or
// not at all.  A rename that still fails (the disk) stops the walk and an
// "Error" box says which rename failed, how many files got their new names
// and which did not.
//
// Built on the stack by the thumbnail grid's rename command, shown modally,
// destroyed on return.  It reads and writes no settings.  On a screen lower
// than the list's 600 pixels (640x480) the dialog is cut to the work area
// and the list, which scrolls by itself, takes what room is left.
#pragma once

#include <memory>

#include <wx/dialog.h>

#include "export/renamebatch.h"

class DisplayFit;
class MyKivora;
class wxButton;
class wxCommandEvent;
class wxListCtrl;
class wxSizeEvent;
class wxStaticText;
class wxTextCtrl;

class MyDlgRename : public wxDialog {
 public:
  // Builds the dialog with one row per photo of the catalogue's selection as
  // it is now; the window always takes wxID_ANY (`id` is not used).
  // `kivora` is not owned; it is read only here.
  MyDlgRename(wxWindow *parent, MyKivora *kivora, wxWindowID id = wxID_ANY);
  ~MyDlgRename() override;

  // Lays the dialog out for its new size, then keeps both columns at half
  // the list's client width less 10 pixels.
  void OnSize(wxSizeEvent &event);
  // Computes and checks the new names afresh and shows them in column 1,
  // marking refused rows and enabling OK only when nothing is refused.
  void OnSearchReplaceText(wxCommandEvent &event);
  // OK: checks again and renames (see above); then, like every other
  // button, on to the dialog's standard handling, which closes it.  A batch
  // that the new check refuses (a file appeared meanwhile) keeps the dialog
  // open with the refusal shown.
  void OnButton(wxCommandEvent &event);

  // For the tests: the batch as last checked, and the line that says why
  // rows are refused.
  const RenameBatch &Batch() const { return *m_batch; }
  wxStaticText *StatusText() const { return m_status; }

  // Control identifiers, allocated once at program start in this order; each
  // control's window name is its identifier's name.
  static const long ID_STATICTEXT1;
  static const long ID_STATICTEXT2;
  static const long ID_TEXTCTRLSEARCH;
  static const long ID_TEXTCTRLREPLACE;
  static const long ID_LISTCTRLFILES;

  MyKivora *m_kivora;                    // not owned
  wxListCtrl *ListCtrlFiles = nullptr;   // child window; null until made
  wxTextCtrl *TextCtrlReplace = nullptr; // child window
  wxTextCtrl *TextCtrlSearch = nullptr;  // child window

 private:
  // Checks the batch with the fields' texts and shows the result.
  void UpdatePreview();
  // Both column widths from the list's client width.
  void FitColumns();
  // The refusal line wrapped to the dialog's width, so that none of it is
  // cut off at the dialog's edge (its reason comes last and is the longest
  // part).
  void WrapStatus();
  // Shows the "Error" box of a rename that failed midway.
  void ReportFailure(const RenameOutcome &outcome);

  std::unique_ptr<RenameBatch> m_batch;
  wxButton *m_okButton = nullptr;
  wxStaticText *m_status = nullptr; // why rows are refused; empty otherwise
  wxString m_statusText;            // its text as one line, before wrapping
  std::unique_ptr<DisplayFit> m_displayFit; // keeps the dialog on its display

  wxDECLARE_EVENT_TABLE();
};
