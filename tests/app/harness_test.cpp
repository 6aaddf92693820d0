// The GUI test harness itself: event pumping, scripted modal dialogs,
// message boxes answered by wxTEST_DIALOG, the guard against unexpected
// dialogs, real clicks and keys, screenshots, and the failing assert handler
// and log target.
#include "support/gui.h"

#include <gtest/gtest-spi.h>

#include <glib.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

namespace {

using kivora::test::ClickOn;
using kivora::test::PressKey;
using kivora::test::PumpUntil;
using kivora::test::RunModal;
using kivora::test::ShowAndWait;
using kivora::test::TypeInto;
using std::chrono::milliseconds;

// CallAfter only queues the lambda, so the flag can turn true only while PumpUntil is running the
// event loop. The second pump waits on a condition that never holds, so it has to return false,
// and not before its 100 ms have passed.
TEST(Harness, PumpRunsCallAfterAndGivesUpAtItsTimeout)
{
  wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "pump");
  bool called = false;
  frame->CallAfter([&called] { called = true; });
  EXPECT_TRUE(PumpUntil([&called] { return called; }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(PumpUntil([] { return false; }, milliseconds(100)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
  // Destroy puts off the deletion of a top-level window until the event loop is idle. Pumping
  // until the window list is empty carries it out here, so no frame is left over for the next
  // test.
  frame->Destroy();
  EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
}

TEST(Harness, ScriptRunsInsideTheModalLoop)
{
  wxDialog dialog(nullptr, wxID_ANY, "modal");
  bool wasModal = false;
  // The script ends the loop itself, and the code it gives to EndModal comes back as the result of
  // RunModal. Since wasModal starts as false, a script that never ran would fail the check too.
  const int result = RunModal(dialog, [&wasModal](wxDialog &shown) {
    wasModal = shown.IsModal();
    shown.EndModal(wxID_OK);
  });
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(result, wxID_OK);
}

TEST(Harness, ASimulatedClickOnOkEndsTheDialog)
{
  wxDialog dialog(nullptr, wxID_ANY, "click", wxDefaultPosition, wxSize(300, 200));
  // No handler is bound: a button with the id wxID_OK ends a modal dialog with that id by the
  // toolkit's default handling.
  wxButton *ok = new wxButton(&dialog, wxID_OK, "OK", wxPoint(20, 20), wxSize(100, 40));
  const int result = RunModal(dialog, [ok](wxDialog &shown) {
    // A failed ASSERT inside the lambda leaves only the lambda, not the test, so the click is then
    // skipped.
    ASSERT_TRUE(PumpUntil([&shown] { return shown.IsShownOnScreen(); }));
    kivora::test::PumpFor(milliseconds(150));
    ClickOn(ok);
  });
  EXPECT_EQ(result, wxID_OK);
}

wxDialog *g_forgotten = nullptr;

// EXPECT_NONFATAL_FAILURE wants exactly one failure. The inner EXPECT_EQ must therefore hold,
// which also checks that the forced close returns wxID_CANCEL; any other result would add a second
// failure.
TEST(Harness, ADialogLeftOpenFailsAndIsClosedAtTheTimeout)
{
  wxDialog dialog(nullptr, wxID_ANY, "forgotten");
  g_forgotten = &dialog;
  // The statement may name no local variable, hence the global.
  EXPECT_NONFATAL_FAILURE(
      EXPECT_EQ(RunModal(*g_forgotten, [](wxDialog &) {}, std::chrono::milliseconds(200)), wxID_CANCEL),
      "still open after 200 ms");
  // The dialog lives on this test's stack, so the global must not keep its address.
  g_forgotten = nullptr;
}

TEST(Harness, MessageBoxesAreAnsweredByTestDialog)
{
  int answer = 0;
  wxTEST_DIALOG(answer = wxMessageBox("Save the changes?", "Query", wxYES_NO | wxCANCEL),
                wxExpectModal<wxMessageDialog>(wxNO).Describe("the save question"));
  EXPECT_EQ(answer, wxNO);

  // Inside a scripted dialog as well: the dialog's own code asks.
  wxDialog dialog(nullptr, wxID_ANY, "asks");
  // The inner answer decides the outer result: only wxYES gives wxID_OK, while an unanswered box
  // leaves 0 and gives wxID_CANCEL.
  const int result = RunModal(dialog, [](wxDialog &shown) {
    int inner = 0;
    wxTEST_DIALOG(inner = wxMessageBox("Really?", "Query", wxYES_NO, &shown),
                  wxExpectModal<wxMessageDialog>(wxYES));
    shown.EndModal(inner == wxYES ? wxID_OK : wxID_CANCEL);
  });
  EXPECT_EQ(result, wxID_OK);
}

TEST(Harness, AnUnexpectedMessageBoxFailsInsteadOfHanging)
{
  EXPECT_NONFATAL_FAILURE(
      EXPECT_EQ(wxMessageBox("Nobody answers this", "Lost", wxOK | wxCANCEL), wxCANCEL),
      "unexpected modal dialog");
}

TEST(Harness, WxAssertionsAndLoggedErrorsFailTheTest)
{
  EXPECT_NONFATAL_FAILURE({ wxFAIL_MSG("a broken promise"); }, "a broken promise");
  EXPECT_NONFATAL_FAILURE({ wxLogError("a disk on fire"); }, "a disk on fire");
  EXPECT_NONFATAL_FAILURE({ wxLogWarning("a loose cable"); }, "a loose cable");
  // This stands outside the macro, so a failure raised by a plain message would count against this
  // test.
  wxLogMessage("plain messages pass");
}

// A frame with a button and a text field, for the simulated input.
struct InputFrame {
  wxFrame *frame;
  wxButton *button;
  wxTextCtrl *text;
  int clicks = 0;
  int enters = 0;

  InputFrame()
  {
    frame = new wxFrame(nullptr, wxID_ANY, "input", wxPoint(40, 40), wxSize(320, 200));
    wxPanel *panel = new wxPanel(frame);
    button = new wxButton(panel, wxID_ANY, "Press", wxPoint(10, 10), wxSize(120, 36));
    // Without wxTE_PROCESS_ENTER the field sends no wxEVT_TEXT_ENTER and enters would stay 0.
    text = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(10, 60), wxSize(200, 32), wxTE_PROCESS_ENTER);
    // Both handlers hold this object's address, so it must stay where it was built while the frame
    // takes input.
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { ++clicks; });
    text->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent &) { ++enters; });
  }
  ~InputFrame() { frame->Destroy(); }
};

TEST(Harness, RealClicksAndKeysReachTheControls)
{
  InputFrame input;
  ASSERT_TRUE(ShowAndWait(input.frame));
  ClickOn(input.button);
  EXPECT_TRUE(PumpUntil([&input] { return input.clicks == 1; }, milliseconds(2000)));
  ASSERT_TRUE(TypeInto(input.text, "Paris 2003"));
  EXPECT_TRUE(PumpUntil([&input] { return input.text->GetValue() == "Paris 2003"; }, milliseconds(2000)))
      << input.text->GetValue().utf8_str();
  PressKey(WXK_RETURN);
  EXPECT_TRUE(PumpUntil([&input] { return input.enters == 1; }, milliseconds(2000)));
  // Still one click after the typing and Return: the keys went to the text field and did not press
  // the button as well.
  EXPECT_EQ(input.clicks, 1);
}

TEST(Harness, ScreenshotsHoldWhatTheWindowShows)
{
  wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "shot", wxPoint(60, 60), wxSize(200, 120));
  wxPanel *left = new wxPanel(frame), *right = new wxPanel(frame);
  left->SetBackgroundColour(wxColour(200, 0, 0));
  right->SetBackgroundColour(wxColour(0, 0, 200));
  wxBoxSizer *sizer = new wxBoxSizer(wxHORIZONTAL);
  // Equal proportions give each panel half of the width. In a client area 200 pixels wide the
  // samples at w / 4 and 3 * w / 4 fall on 50 and 150, the middle of each panel and far from their
  // border.
  sizer->Add(left, 1, wxEXPAND);
  sizer->Add(right, 1, wxEXPAND);
  frame->SetSizer(sizer);
  ASSERT_TRUE(ShowAndWait(frame));
  frame->Layout();
  kivora::test::PumpFor(milliseconds(100));

  const wxString path = kivora::test::SaveScreenshot(frame, "harness_two_panels");
  ASSERT_FALSE(path.empty());
  wxImage shot;
  ASSERT_TRUE(shot.LoadFile(path, wxBITMAP_TYPE_PNG));
  EXPECT_EQ(shot.GetSize(), frame->GetClientSize());
  const int y = shot.GetHeight() / 2, w = shot.GetWidth();
  EXPECT_EQ(wxColour(shot.GetRed(w / 4, y), shot.GetGreen(w / 4, y), shot.GetBlue(w / 4, y)),
            wxColour(200, 0, 0));
  EXPECT_EQ(wxColour(shot.GetRed(3 * w / 4, y), shot.GetGreen(3 * w / 4, y), shot.GetBlue(3 * w / 4, y)),
            wxColour(0, 0, 200));
  frame->Destroy();
}

// GTK's own complaints reach GLib's log; the harness makes each a failure of
// the running test, whatever its level and however GTK words it.
TEST(Harness, GtkWarningsAndCriticalsFailTheTest)
{
  struct Case {
    const char *domain;
    GLogLevelFlags level;
    const char *fails; // the failure's text, or null when it is no failure
  } const cases[] = {
      {"Gtk", G_LOG_LEVEL_WARNING, "Gtk-WARNING: harness check"},
      {"Gtk", G_LOG_LEVEL_CRITICAL, "Gtk-CRITICAL: harness check"},
      {"Gtk", G_LOG_LEVEL_MESSAGE, nullptr},
      {"Gtk", G_LOG_LEVEL_DEBUG, nullptr},
      {"kivora-harness", G_LOG_LEVEL_WARNING, nullptr},
  };
  for (const Case &c : cases) {
    // The level is traced as its GLib bit value, so a warning reads "Gtk 16" and a critical "Gtk
    // 8".
    SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.level));
    // The count is compared with its value just before the call, because earlier cases have
    // already raised it.
    const int before = kivora::test::GtkComplaintCount();
    if (c.fails) {
      EXPECT_NONFATAL_FAILURE(g_log(c.domain, c.level, "%s", "harness check"), c.fails);
      EXPECT_EQ(kivora::test::GtkComplaintCount(), before + 1);
    } else {
      g_log(c.domain, c.level, "%s", "harness check");
      EXPECT_EQ(kivora::test::GtkComplaintCount(), before);
    }
  }
}

// Without KIVORA_TEST_WM the test runs on a bare X server.
TEST(Harness, NoWindowManagerUnlessAsked)
{
  wxString wm;
  // The name is tested only if wxGetEnv found the variable; one that is set but empty counts as no
  // window manager.
  EXPECT_EQ(kivora::test::UnderWindowManager(), wxGetEnv("KIVORA_TEST_WM", &wm) && !wm.empty());
}

}  // namespace
