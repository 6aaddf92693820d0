#include "gui.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sstream.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <glib.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef KIVORA_SCREENSHOT_DIR
#define KIVORA_SCREENSHOT_DIR "screenshots"
#endif

namespace kivora::test {

namespace {

using Clock = std::chrono::steady_clock;

// One round of event processing: native events of the active loop (the
// dialog's own loop inside RunModal), queued events and CallAfter calls, and
// idle handling, which also deletes destroyed windows.  True when anything
// was there to do.
bool PumpOnce()
{
  bool busy = false;
  if (wxEventLoopBase *loop = wxEventLoopBase::GetActive())
    while (loop->Pending()) {
      loop->Dispatch();
      busy = true;
    }
  if (wxTheApp->HasPendingEvents()) {
    wxTheApp->ProcessPendingEvents();
    busy = true;
  }
  busy = wxTheApp->ProcessIdle() || busy;
  return busy;
}

// The dialogs that RunModal shows; every other modal dialog that no
// wxTEST_DIALOG expects is refused by ModalGuard.
std::set<wxDialog *> g_allowedModals;

// Registered first, so it is asked last: wxTEST_DIALOG's hook, registered
// later, answers the dialogs a test expects before this one sees them.
class ModalGuard : public wxModalDialogHook {
 protected:
  int Enter(wxDialog *dialog) override
  {
    if (g_allowedModals.count(dialog))
      return wxID_NONE;
    wxString what = dialog->GetTitle();
    if (const auto *box = dynamic_cast<wxMessageDialogBase *>(dialog))
      what += ": " + box->GetMessage();
    ADD_FAILURE() << "unexpected modal dialog \"" << what.utf8_str()
                  << "\" (answer it with wxTEST_DIALOG or show it through RunModal)";
    return wxID_CANCEL;
  }
  void Exit(wxDialog *) override {}
};

// Windows a test leaves open are destroyed after it, so that every test
// starts with no window and the toolkit is not shut down under live ones.
class CloseLeftWindows : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo &) override
  {
    const std::vector<wxWindow *> open(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow *window : open)
      if (!wxPendingDelete.Member(window))
        window->Destroy();
    PumpUntil([] { return wxTopLevelWindows.empty(); }, milliseconds(2000));
  }
};

int g_gtkComplaints = 0;
int g_idleWakeUps = 0;

// The writer of GLib's log for the whole test process: a warning or critical
// of GTK fails the running test; every message then goes to GLib's own
// writer, which prints what it prints without this one.
GLogWriterOutput WatchGtkLog(GLogLevelFlags level, const GLogField *fields, gsize count,
                             gpointer data)
{
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
      const char *key = fields[i].key;
      const char *value = static_cast<const char *>(fields[i].value);
      if (!value || fields[i].length > 0)
        continue; // only texts ended by NUL carry a domain or message
      if (strcmp(key, "GLIB_DOMAIN") == 0)
        domain = value;
      else if (strcmp(key, "MESSAGE") == 0)
        message = value;
    }
    if (domain == "Gtk") {
      ++g_gtkComplaints;
      const char *kind = (level & G_LOG_LEVEL_WARNING) ? "Gtk-WARNING" : "Gtk-CRITICAL";
      if (::testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << kind << ": " << message;
    }
  }
  return g_log_writer_default(level, fields, count, data);
}

// The application object of the tests: no command line of its own (GoogleTest
// has taken its options) and no main window.
class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
  void WakeUpIdle() override
  {
    ++g_idleWakeUps;
    wxApp::WakeUpIdle();
  }
};

}  // namespace

bool PumpUntil(const std::function<bool()> &done, milliseconds timeout)
{
  const Clock::time_point end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= end)
      return false;
    if (!PumpOnce())
      wxMilliSleep(2);
  }
  return true;
}

void PumpFor(milliseconds duration)
{
  const Clock::time_point end = Clock::now() + duration;
  while (Clock::now() < end)
    if (!PumpOnce())
      wxMilliSleep(2);
}

bool UnderWindowManager()
{
  wxString wm;
  return wxGetEnv("KIVORA_TEST_WM", &wm) && !wm.empty();
}

bool WaitForSteadySize(wxWindow *window, milliseconds quiet, milliseconds timeout)
{
  // Quiet means `quiet` of time in which this process kept looking: on a
  // loaded machine the process may lose the processor for longer than
  // that, and time it did not run in is no proof that no resize came, so
  // a number of rounds of event processing must also have found none.
  constexpr int kQuietRounds = 20;
  const Clock::time_point end = Clock::now() + timeout;
  wxSize last = window->GetSize();
  Clock::time_point since = Clock::now();
  int rounds = 0;
  while (Clock::now() < end) {
    if (!PumpOnce())
      wxMilliSleep(2);
    const wxSize now = window->GetSize();
    if (now != last) {
      last = now;
      since = Clock::now();
      rounds = 0;
    } else if (++rounds >= kQuietRounds && Clock::now() - since >= quiet) {
      return true;
    }
  }
  return false;
}

int GtkComplaintCount() { return g_gtkComplaints; }

std::string ToolkitComplaints(const std::string &text)
{
  std::string found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    for (const char *mark : {"-CRITICAL", "-WARNING", "pixman_", "*** BUG ***"})
      if (line.find(mark) != std::string::npos) {
        found += line + "\n";
        break;
      }
    start = end + 1;
  }
  return found;
}

int IdleWakeUps() { return g_idleWakeUps; }

bool ShowAndWait(wxWindow *window, milliseconds timeout)
{
  window->Show();
  if (!PumpUntil([window] { return window->IsShownOnScreen(); }, timeout))
    return false;
  // Mapping and the first paint follow the show request; without a window
  // manager nothing moves the window afterwards, with one it is framed and
  // resized a while after it was mapped.
  if (UnderWindowManager())
    return WaitForSteadySize(window, milliseconds(300), timeout);
  PumpFor(milliseconds(150));
  return true;
}

int RunModal(wxDialog &dialog, const std::function<void(wxDialog &)> &script, milliseconds timeout)
{
  g_allowedModals.insert(&dialog);
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&dialog, timeout](wxTimerEvent &) {
    if (!dialog.IsModal())
      return;
    ADD_FAILURE() << "the dialog \"" << dialog.GetTitle().utf8_str() << "\" was still open after "
                  << timeout.count() << " ms";
    dialog.EndModal(wxID_CANCEL);
  });
  dialog.CallAfter([&dialog, &script] {
    script(dialog);
    if (dialog.IsModal() && ::testing::Test::HasFatalFailure())
      dialog.EndModal(wxID_CANCEL);
  });
  timer.StartOnce(static_cast<int>(timeout.count()));
  const int result = dialog.ShowModal();
  timer.Stop();
  g_allowedModals.erase(&dialog);
  return result;
}

void Press(wxWindow *button)
{
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->IsEnabled()) << button->GetName().utf8_str() << " is disabled";
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

void ClickOn(wxWindow *window)
{
  const wxSize size = window->GetClientSize();
  wxUIActionSimulator simulator;
  simulator.MouseMove(window->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
  // GTK takes a press as a click only after the pointer has entered.
  PumpFor(milliseconds(50));
  simulator.MouseClick();
  PumpFor(milliseconds(100));
}

bool TypeInto(wxWindow *window, const wxString &text)
{
  window->SetFocus();
  if (!PumpUntil([window] { return wxWindow::FindFocus() == window; }, milliseconds(2000)))
    return false;
  wxUIActionSimulator simulator;
  simulator.Text(text.utf8_str());
  PumpFor(milliseconds(100));
  return true;
}

void PressKey(int keycode, int modifiers)
{
  wxUIActionSimulator simulator;
  simulator.Char(keycode, modifiers);
  PumpFor(milliseconds(100));
}

wxString ScreenshotFolder()
{
  wxString folder;
  if (!wxGetEnv("KIVORA_SCREENSHOTS", &folder) || folder.empty())
    folder = KIVORA_SCREENSHOT_DIR;
  wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  return folder;
}

wxString SaveScreenshot(wxWindow *window, const wxString &name)
{
  const wxSize size = window->GetClientSize();
  if (size.x <= 0 || size.y <= 0) {
    ADD_FAILURE() << "screenshot " << name.utf8_str() << ": the window has no area";
    return wxString();
  }
  PumpFor(milliseconds(50)); // let pending repaints land first
  wxBitmap bitmap(size);
  bool copied;
  {
    wxMemoryDC memory(bitmap);
    wxClientDC client(window);
    copied = memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
  }
  const wxString path = ScreenshotFolder() + "/" + name + ".png";
  if (!copied || !bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG)) {
    ADD_FAILURE() << "screenshot " << name.utf8_str() << " could not be saved to " << path.utf8_str();
    return wxString();
  }
  return path;
}

void ResetConfig()
{
  wxStringInputStream empty(wxString{});
  delete wxConfigBase::Set(new wxFileConfig(empty, wxConvUTF8));
}

}  // namespace kivora::test

int main(int argc, char **argv)
{
  using namespace kivora::test;
  ::testing::InitGoogleTest(&argc, argv);
  // Before the toolkit starts, so that GTK's first words are watched too.
  g_log_set_writer_func(WatchGtkLog, nullptr, nullptr);
  // Without the accessibility bridge GTK prints nothing about a missing
  // session bus.
  setenv("NO_AT_BRIDGE", "1", 0);
  wxApp::SetInstance(new TestApp);
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "could not start wxWidgets with GTK: is DISPLAY set (tests/support/on-display.sh)?\n");
    return 2;
  }
  // The program's character type is the environment's (its interface
  // language, the system's by default, sets it after the toolkit's start,
  // which leaves it in "C"): otherwise a path that is not ASCII, such as
  // the build's program folder below a checkout in "Fotos Ärchiv",
  // converted to nothing here where the program has it.  The numbers'
  // format stays "C".
  setlocale(LC_CTYPE, "");
  if (!wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    return 2;
  }
  FailOnToolkitComplaints();
  wxInitAllImageHandlers();
  // No test may read or write the user's settings file.
  wxConfigBase::DontCreateOnDemand();
  ResetConfig();
  ModalGuard guard;
  guard.Register();
  ::testing::UnitTest::GetInstance()->listeners().Append(new CloseLeftWindows);

  // The tests run outside any main loop; an active loop lets them pump
  // events and lets CallAfter and timers work between their steps.
  int result;
  {
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(loop.get());
    result = RUN_ALL_TESTS();
    PumpFor(milliseconds(20));
  }
  guard.Unregister();
  delete wxConfigBase::Set(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
