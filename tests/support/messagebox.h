// A message box that the code under test is expected to open, answered with
// OK, its caption and text kept as "caption: text" for the test to look at.
// Used with wxTEST_DIALOG (<wx/testing.h>), e.g.
//   wxString told;
//   wxTEST_DIALOG(frame->Save(), kivora::test::ToldBox(&told));
// A box of another kind, or none, fails the test as wxTEST_DIALOG does.
#pragma once

#include <wx/msgdlg.h>
#include <wx/string.h>
#include <wx/testing.h>

namespace kivora::test {

class ToldBox : public wxExpectModalBase<wxMessageDialog, ToldBox> {
 public:
  // `text` (not owned) must outlive the box.
  explicit ToldBox(wxString *text) : m_text(text) {}

 protected:
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    *m_text = dialog->GetTitle() + ": " + dialog->GetMessage();
    return wxID_OK;
  }

 private:
  wxString *m_text;
};

}  // namespace kivora::test
