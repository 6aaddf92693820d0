// Support of the view benchmarks that paint real windows (run them on a
// display: tests/support/on-display.sh bench/<name>): the toolkit started
// with an active event loop, events pumped, a spy that counts the paints a
// window gets, a clock and the resident memory.  The figures are reported
// through bench/support/ratio.h (medians of interleaved rounds with their
// spread; subject and peer measured in turn within each round, so that a
// busy moment of the shared machine falls on both).
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/window.h>

#include "bench/support/ratio.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace kivora::bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts the toolkit (GTK on $DISPLAY, with the program's name alone) with an event loop that stays active
// for the life of the process, and every image handler.  Exits with a
// message when there is no display.
inline void StartToolkit(char **argv)
{
  // The toolkit's own command line would refuse the bench's arguments.
  static int argc = 1;
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "no display: run under tests/support/on-display.sh\n");
    std::exit(2);
  }
  static wxGUIEventLoop loop;
  static wxEventLoopActivator active(&loop);
  wxInitAllImageHandlers();
}

// Dispatches every pending native and posted event, then one round of idle
// handling; repeated while something was pending.
inline void Pump()
{
  wxEventLoopBase *loop = wxEventLoopBase::GetActive();
  for (int round = 0; round < 1000; ++round) {
    bool any = false;
    while (loop->Pending()) {
      loop->Dispatch();
      any = true;
    }
    if (wxTheApp->HasPendingEvents()) {
      wxTheApp->ProcessPendingEvents();
      any = true;
    }
    loop->ProcessIdle();
    if (!any)
      break;
  }
}

// Pumps until `done` or `seconds` have passed; the result of `done`.
inline bool PumpUntil(const std::function<bool()> &done, double seconds = 10)
{
  const Clock::time_point start = Clock::now();
  while (!done()) {
    if (MillisecondsSince(start) > seconds * 1000)
      return false;
    Pump();
  }
  return true;
}

// Dispatches the toolkit's events one at a time until `done` or `seconds`
// have passed, as the program's own loop runs them: the frame clock's layout
// and paint come before the toolkit's idle processing, which runs only once
// nothing else is pending.  Pump would first drain everything, idle
// handlers included, and so time a page's preloading of its neighbours with
// its first paint.  The result of `done`.
inline bool DispatchUntil(const std::function<bool()> &done, double seconds = 10)
{
  wxEventLoopBase *loop = wxEventLoopBase::GetActive();
  const Clock::time_point start = Clock::now();
  while (!done()) {
    if (MillisecondsSince(start) > seconds * 1000)
      return false;
    if (loop->Pending())
      loop->Dispatch();
    else if (wxTheApp->HasPendingEvents())
      wxTheApp->ProcessPendingEvents();
    else
      loop->ProcessIdle();
  }
  return true;
}

// Pushed onto a window above the handler under test: counts the window's
// paint events and passes each on.  Detach before the window or the
// handlers below go.
class PaintSpy : public wxEvtHandler {
 public:
  explicit PaintSpy(wxWindow *window) : m_window(window)
  {
    Bind(wxEVT_PAINT, [this](wxPaintEvent &event) {
      ++m_paints;
      event.Skip();
    });
    window->PushEventHandler(this);
  }
  void Detach() { m_window->RemoveEventHandler(this); }
  int Paints() const { return m_paints; }

 private:
  wxWindow *m_window;
  int m_paints = 0;
};

// Asks `window` for a paint of its whole area and waits until it is done:
// on GTK 3 Update() runs the paint at once; the spy tells.  False when no
// paint came.
inline bool RepaintNow(wxWindow *window, const PaintSpy &spy, const wxRect *area = nullptr)
{
  const int before = spy.Paints();
  if (area)
    window->RefreshRect(*area, false);
  else
    window->Refresh(false);
  window->Update();
  if (spy.Paints() > before)
    return true;
  return PumpUntil([&] { return spy.Paints() > before; }, 5);
}

// The resident memory of this process in megabytes, from /proc/self/statm.
inline double ResidentMegabytes()
{
  FILE *file = std::fopen("/proc/self/statm", "r");
  if (!file)
    return -1;
  long size = 0, resident = 0;
  const int got = std::fscanf(file, "%ld %ld", &size, &resident);
  std::fclose(file);
  return got == 2 ? static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0) : -1;
}

}  // namespace kivora::bench
