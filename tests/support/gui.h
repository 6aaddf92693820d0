// The harness of the GUI tests: the test main starts a real wxApp (with GTK,
// on the display that tests/support/on-display.sh gives each test executable),
// turns every wx assertion, logged warning or error and unexpected modal
// dialog into a test failure, installs an empty in-memory configuration as
// the process-wide settings, and keeps an event loop active so that events
// can be pumped between the steps of a test.
//
// Modal dialogs: a dialog of the program is driven by RunModal, whose script
// runs inside the dialog's own modal loop; message boxes and other dialogs
// that the code under test opens are answered with wxTEST_DIALOG from
// <wx/testing.h> (it works on wxGTK 3.2), e.g.
//   wxTEST_DIALOG(frame->Close(), wxExpectModal<wxMessageDialog>(wxNO));
// Any other modal dialog fails the test and is answered wxID_CANCEL at once,
// so a test never hangs on a dialog nobody answers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/string.h>
#include <wx/window.h>

#include "wxtest.h"

namespace kivora::test {

using std::chrono::milliseconds;

// Processes events (native ones, pending ones, idle handling) until `done`
// gives true or `timeout` has passed.  True when `done` gave true; `done` is
// asked once before anything is processed.
bool PumpUntil(const std::function<bool()> &done, milliseconds timeout = milliseconds(5000));

// Processes events for `duration`, for effects that nothing can be asked
// about (a repaint).
void PumpFor(milliseconds duration);

// Shows `window` and waits until it is on the screen at its full size (so
// clicks and screenshots reach it); under a window manager also until the
// manager has settled its size (WaitForSteadySize).  False when it did not
// appear within `timeout`.
bool ShowAndWait(wxWindow *window, milliseconds timeout = milliseconds(5000));

// Whether the test runs under a window manager (tests/support/on-display.sh
// started one because KIVORA_TEST_WM is set).  Without one, nothing moves or
// resizes a window after it is shown and focus events may never come.
bool UnderWindowManager();

// Processes events until the size of `window` has stayed the same for
// `quiet` (a window manager frames, places and resizes a window some time
// after it is shown or after a size request).  False when it still changed
// after `timeout`.
bool WaitForSteadySize(wxWindow *window, milliseconds quiet = milliseconds(300),
                       milliseconds timeout = milliseconds(5000));

// GTK's warnings and criticals (log domain "Gtk"): the harness fails the
// running test on each one, with its text (GTK prints them as
// "Gtk-WARNING **" and "Gtk-CRITICAL **" lines), and still lets GLib print
// them.  The number seen so far in this process, for tests of the check
// itself.
int GtkComplaintCount();

// The lines of `text` (what a program printed on its error output) in which
// GTK, GDK or the drawing libraries below them complain: GLib's criticals
// and warnings of every domain ("Gtk-CRITICAL **", "Gdk-WARNING **"), and
// pixman's report of a bad rectangle, which it prints itself (not through
// GLib's log, so the check above does not see it).  Empty when there is none.
std::string ToolkitComplaints(const std::string &text);

// How often the toolkit was asked for an idle pass (wxWakeUpIdle, also the
// toolkit's own requests) in this process so far.  The test pumps send
// idle events themselves, so only this tells whether the program would
// have woken its idle work without them.
int IdleWakeUps();

// Runs `dialog` modally and returns ShowModal's result.  `script` runs inside
// the dialog's modal loop (queued with CallAfter before ShowModal) and must
// end the dialog, directly (EndModal) or through what it does (a simulated
// click on OK).  A script that leaves the dialog open with a fatal failure
// ends it at once; otherwise a dialog still open after `timeout` fails the
// test and is ended with wxID_CANCEL.
int RunModal(wxDialog &dialog, const std::function<void(wxDialog &)> &script,
             milliseconds timeout = milliseconds(10000));

// The control `id` of `dialog` as a T; null (and a failure) when it is
// missing or of another class.
template <class T>
T *Control(wxWindow &dialog, long id)
{
  T *control = dynamic_cast<T *>(dialog.FindWindow(id));
  EXPECT_NE(control, nullptr) << "no control " << id << " of the expected class";
  return control;
}

// Sends the button event that a click on the enabled `button` sends; it
// travels up to the dialog like a real one.  A null or disabled button
// fails the test and sends nothing.
void Press(wxWindow *button);

// Real input through wxUIActionSimulator (the X server's test extension):
// works on a bare X server without a window manager.  Each call processes
// events afterwards until the input has been delivered.
//
// Moves the pointer to the middle of `window` and clicks its left button.
void ClickOn(wxWindow *window);
// Gives `window` the keyboard focus and types `text` (plain ASCII).
// False when the focus did not arrive.
bool TypeInto(wxWindow *window, const wxString &text);
// Presses and releases `keycode` (a wxKeyCode or an ASCII character) with
// `modifiers` (wxMOD_*) on the window that has the focus.
void PressKey(int keycode, int modifiers = wxMOD_NONE);

// Saves what `window` shows (its client area, children included) as
// <ScreenshotFolder()>/<name>.png, for looking at by eye.  The path, or an
// empty text on failure (which also fails the test).
wxString SaveScreenshot(wxWindow *window, const wxString &name);
// The folder of the screenshots: $KIVORA_SCREENSHOTS when set, else the
// build's folder "screenshots".  Made on first use.
wxString ScreenshotFolder();

// Replaces the process-wide configuration with a new, empty in-memory one
// (never a file), so a test starts from default settings.
void ResetConfig();

}  // namespace kivora::test
