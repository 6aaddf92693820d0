// Views benchmark of the thumbnail grid's first screen (needs a display:
// tests/support/on-display.sh taskset -c N build/bench/views_thumbfirst_bench
// [rounds] [--only filter|page] [--theme-frame] [--frame-colour]).  --only runs one of the
// two screens alone in every round, for a profiler (the page screen then
// scrolls from the middle, as it does after the filter's).  The frame around
// the grid has what the program's main window gives itself: the button-face
// background and the font it has anyway as its own.  Every paint of the grid
// also has the toolkit draw the frame beneath it, whose erase makes a device
// context that asks the frame for its font and colours, and a top-level
// window without its own looks them up in the theme at every call (about
// 0.3 ms each here); --theme-frame leaves the frame without either, as the
// main window was before it kept its font.  --frame-colour also gives the
// frame its text colour as its own (the theme's), which the main window
// does not: that erase asks the frame for it too.
//
// 10,000 photos in one folder, each with its thumbnail file made by the
// catalogue (UpdateThumbnail, so the files and the records are exactly what
// a catalogued folder has), shown in a real 1200 x 900 grid at thumbnail
// size 100 and scrolled to the middle of the list.  One round:
//   first screen: every loaded image dropped, then, timed from here,
//     MyKivora::ApplyFilter and the toolkit's own event loop (the grid's
//     idle handler drives the catalogue, the paints refill the visible
//     queue) until every cell on screen has its image;
//   next page: the grid scrolled down by its client height, and the loop
//     run again until every cell then on screen has its image;
//   the floor: the same number of thumbnail loads as cells on screen, by
//     the catalogue's UpdateThumbnail in a plain loop (no window, no
//     events), for each of the two.
// Counted: the idle steps that loaded the image of a photo that was not on
// screen before the screen was complete (goal 0), from the images held
// afterwards by photos outside the screen (every one was dropped before).
// Goal for the time: within 1.3x of the floor.  Both are timed on the wall
// clock and in the process's processor time: the grid's wall time also
// waits for the X server, which on a loaded machine the process does not
// control.
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sstream.h>
#include <wx/timer.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/views_gui_bench.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "files/programdir.h"
#include "views/thumbview.h"

namespace {

using namespace kivora::bench;

constexpr int kPhotos = 10000;
constexpr int kClientWidth = 1200;
constexpr int kClientHeight = 900;
constexpr int kThumbSize = 100;

// A photo of 320 x 240 pixels (its thumbnail is 240 x 180) with a pattern,
// as JPEG bytes.
std::string PhotoBytes()
{
  wxImage image(320, 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      image.SetRGB(x, y, static_cast<unsigned char>(x * 3), static_cast<unsigned char>(y * 5),
                   static_cast<unsigned char>((x ^ y) * 7));
  wxMemoryOutputStream out;
  image.SaveFile(out, wxBITMAP_TYPE_JPEG);
  std::string bytes(out.GetLength(), '\0');
  out.CopyTo(&bytes[0], bytes.size());
  return bytes;
}

// The catalogue of the generated folder: every photo a record, each
// thumbnail made once by the catalogue, no image kept.
std::unique_ptr<MyKivora> MakeCatalogue(const wxString &folder)
{
  const std::string photo = PhotoBytes();
  auto kivora = std::make_unique<MyKivora>();
  for (int p = 0; p < kPhotos; ++p) {
    const wxString name = wxString::Format("IMG_%06d.JPG", p);
    std::ofstream(std::string((folder + "/" + name).fn_str()), std::ios::binary) << photo;
    kivora->m_photos.Add(new MyKivoraItem(folder, name));
  }
  for (MyKivoraItem *item : kivora->m_photos.Items()) {
    kivora->UpdateThumbnail(item, false);
  }
  kivora->ApplyFilter();
  return kivora;
}

void DropImages(MyKivora &kivora)
{
  for (MyKivoraItem *photo : kivora.m_photos.Items()) {
    delete photo->m_thumbnail;
    photo->m_thumbnail = nullptr;
  }
}

bool ScreenComplete(const MyKivora &kivora, long long first, long long end)
{
  for (long long i = first; i < end; ++i)
    if (!kivora.m_shownPhotos[static_cast<size_t>(i)]->m_thumbnail)
      return false;
  return true;
}

long long LoadedOffScreen(const MyKivora &kivora, long long first, long long end)
{
  long long loaded = 0;
  const long long count = static_cast<long long>(kivora.m_shownPhotos.GetCount());
  for (long long i = 0; i < count; ++i)
    if ((i < first || i >= end) && kivora.m_shownPhotos[static_cast<size_t>(i)]->m_thumbnail)
      ++loaded;
  return loaded;
}

// Runs a nested toolkit event loop, as the program's own, until the cells
// on screen have their images (checked at every idle event, before the
// grid's step) or 20 s have passed; the milliseconds it took, negative on
// the timeout.
class ScreenWaiter : public wxEvtHandler {
 public:
  ScreenWaiter(wxScrolledWindow *window, const MyThumbView *grid, const MyKivora *kivora)
      : m_window(window), m_grid(grid), m_kivora(kivora)
  {
    Bind(wxEVT_IDLE, &ScreenWaiter::OnIdle, this);
    window->PushEventHandler(this);
  }
  ~ScreenWaiter() override { m_window->RemoveEventHandler(this); }

  // Runs the loop; the time is taken from `start`, so that what the round
  // did before the loop (the filter) counts too.
  double Run(Clock::time_point start)
  {
    m_loop = std::make_unique<wxGUIEventLoop>();
    m_start = start;
    m_took = -1;
    m_done = false;
    // What the user's action that applied the filter would bring: the
    // toolkit's next idle event.  The timer ends a loop that stalled.
    wxTimer stall(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent &) {
      if (m_loop && MillisecondsSince(m_start) > 20000)
        m_loop->Exit();
    });
    stall.Start(1000);
    wxWakeUpIdle();
    m_loop->Run();
    m_loop.reset();
    return m_took;
  }

 private:
  // Before the grid's step: once every cell on screen has its image, the
  // time and the photos loaded off the screen are taken, and this and every
  // later idle event of the loop stops here (no step of the grid after the
  // screen was complete is counted).
  void OnIdle(wxIdleEvent &event)
  {
    if (!m_loop) {
      event.Skip();
      return;
    }
    if (m_done)
      return;
    long long first = 0, end = 0;
    m_grid->VisibleRange(m_window->GetSize().y, &first, &end);
    if (!ScreenComplete(*m_kivora, first, end)) {
      event.Skip();
      return;
    }
    m_took = MillisecondsSince(m_start);
    m_offScreen = LoadedOffScreen(*m_kivora, first, end);
    m_done = true;
    m_loop->Exit();
  }

 public:
  long long m_offScreen = 0;

 private:
  bool m_done = false;
  wxScrolledWindow *m_window;
  const MyThumbView *m_grid;
  const MyKivora *m_kivora;
  std::unique_ptr<wxGUIEventLoop> m_loop;
  Clock::time_point m_start;
  double m_took = -1;
};

// The processor time of this process so far, in ms.
double CpuMilliseconds()
{
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Where a round's time goes: pushed right above the grid, it hands each
// idle and paint event on to the grid itself and adds up the wall and
// processor time the grid's handlers took.  A paint that runs inside the
// grid's idle handler (the layout after the filter paints at once, through
// the window's Update) counts as a paint and not as part of the idle step
// around it.  What the round took besides is the toolkit's (its frames: the
// frame beneath the grid drawn, the window's surface made and sent to the X
// server; its main loop between events) and the bench's own check at every
// idle event.
class HandlerClock : public wxEvtHandler {
 public:
  explicit HandlerClock(wxWindow *window) : m_window(window)
  {
    Bind(wxEVT_IDLE, [this](wxIdleEvent &event) { Time(event, m_idle, m_idleCpu); });
    Bind(wxEVT_PAINT, [this](wxPaintEvent &event) { Time(event, m_paint, m_paintCpu); });
    window->PushEventHandler(this);
  }
  void Detach() { m_window->RemoveEventHandler(this); }
  void Reset() { m_idle = m_idleCpu = m_paint = m_paintCpu = m_nestedPaint = m_nestedPaintCpu = 0; }

  double m_idle = 0, m_idleCpu = 0, m_paint = 0, m_paintCpu = 0; // ms
  // Of the paints, those that ran inside an idle step (already taken out of
  // m_idle and m_idleCpu).
  double m_nestedPaint = 0, m_nestedPaintCpu = 0;

 private:
  // The grid's handler for `event`, timed; not skipped, so the event goes
  // no further than the grid took it.  The time of the handlers that run
  // inside it is taken out of its own and counted as theirs.
  void Time(wxEvent &event, double &wall, double &cpu)
  {
    const Clock::time_point start = Clock::now();
    const double startCpu = CpuMilliseconds();
    double innerWall = 0, innerCpu = 0;
    double *const outerWall = m_innerWall, *const outerCpu = m_innerCpu;
    m_innerWall = &innerWall;
    m_innerCpu = &innerCpu;
    if (GetNextHandler())
      GetNextHandler()->ProcessEvent(event);
    m_innerWall = outerWall;
    m_innerCpu = outerCpu;
    const double took = MillisecondsSince(start), tookCpu = CpuMilliseconds() - startCpu;
    wall += took - innerWall;
    cpu += tookCpu - innerCpu;
    if (outerWall) {
      *outerWall += took;
      *outerCpu += tookCpu;
      if (&wall == &m_paint) {
        m_nestedPaint += took - innerWall;
        m_nestedPaintCpu += tookCpu - innerCpu;
      }
    }
  }

  wxWindow *m_window;
  // Where the handler running now adds up the time of those inside it; null
  // outside any.
  double *m_innerWall = nullptr, *m_innerCpu = nullptr;
};

// The floor: the catalogue's loads of cells [first, end) in a loop, their
// images dropped first; milliseconds.
double LoadLoop(MyKivora &kivora, long long first, long long end)
{
  for (long long i = first; i < end; ++i) {
    MyKivoraItem *photo = kivora.m_shownPhotos[static_cast<size_t>(i)];
    delete photo->m_thumbnail;
    photo->m_thumbnail = nullptr;
  }
  const Clock::time_point start = Clock::now();
  for (long long i = first; i < end; ++i)
    kivora.UpdateThumbnail(kivora.m_shownPhotos[static_cast<size_t>(i)], true);
  return MillisecondsSince(start);
}

void ScrollToRow(wxScrolledWindow *window, long long pixelTop)
{
  int unitX = 0, unitY = 1;
  window->GetScrollPixelsPerUnit(&unitX, &unitY);
  window->Scroll(0, static_cast<int>(pixelTop / unitY));
}

} // namespace

int main(int argc, char **argv)
{
  StartToolkit(argv);
  wxStringInputStream empty(wxString{});
  delete wxConfigBase::Set(new wxFileConfig(empty, wxConvUTF8));
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  // -1: both screens; else the one phase to run.
  int onlyPhase = -1;
  bool themeFrame = false;
  bool frameColour = false;
  for (int a = 2; a < argc; ++a) {
    const std::string option = argv[a];
    if (option == "--only" && a + 1 < argc &&
        (std::string(argv[a + 1]) == "filter" || std::string(argv[a + 1]) == "page")) {
      onlyPhase = std::string(argv[++a]) == "filter" ? 0 : 1;
    } else if (option == "--theme-frame") {
      themeFrame = true;
    } else if (option == "--frame-colour") {
      frameColour = true;
    } else {
      std::fprintf(stderr,
                   "usage: views_thumbfirst_bench [rounds] [--only filter|page] [--theme-frame] [--frame-colour]\n");
      return 2;
    }
  }
  std::printf("%s%s%s\n", Conditions().c_str(),
              themeFrame ? "; the frame without its own font and background"
                         : "; the frame with the main window's own font and background",
              frameColour ? ", and its own text colour" : "");

  // The photos' folder under TMPDIR when it is set (a folder of its own
  // keeps the 10,000 files away from whatever watches /tmp).
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivora-firstscreen-XXXXXX";
  if (!mkdtemp(&pattern[0]))
    return 1;
  const wxString base = wxString::FromUTF8(pattern.c_str());
  const wxString folder = base + "/photos";
  wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
  wxFileName::Mkdir(base + "/program", 0755, wxPATH_MKDIR_FULL);
  SetCatalogueProgramDir(base + "/program");
  Clock::time_point made = Clock::now();
  std::unique_ptr<MyKivora> kivora = MakeCatalogue(folder);
  std::printf("%d photos and their thumbnails made in %.1f s\n", kPhotos, MillisecondsSince(made) / 1000);
  std::fflush(stdout);

  // Only the grid's window gets idle events (the grid is the one driver).
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(0, 0));
  wxScrolledWindow *window =
      new wxScrolledWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxBORDER_NONE);
  frame->SetClientSize(kClientWidth + 20, kClientHeight);
  frame->Show();
  PumpUntil([&] { return frame->IsShownOnScreen(); });
  const int bar = window->GetSize().x - window->GetClientSize().x;
  frame->SetClientSize(kClientWidth + bar, kClientHeight);
  PumpUntil([&] { return window->GetClientSize() == wxSize(kClientWidth, kClientHeight); }, 3);
  auto *grid = new MyThumbView(kivora.get(), window, nullptr);
  window->PushEventHandler(grid);
  HandlerClock handlers(window);
  if (!themeFrame) {
    frame->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    frame->SetOwnFont(frame->GetFont());
  }
  if (frameColour)
    frame->SetOwnForegroundColour(frame->GetForegroundColour());
  grid->Relayout(kThumbSize);
  Pump();
  window->SetExtraStyle(window->GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
  PaintSpy spy(window);
  const long long middle = static_cast<long long>(grid->m_rows / 2) * grid->m_cellHeight;

  struct Figures {
    std::vector<double> grid, gridCpu, loop, loopCpu, stray, paints;
    // The grid's idle steps and paints within the round, and the rest.
    std::vector<double> idle, idleCpu, paint, paintCpu, nestedPaint, nestedPaintCpu, rest, restCpu;
    long long cells = 0;
  } figures[2];
  const char *const labels[2] = {"middle, from ApplyFilter", "a page further down"};
  std::vector<double> filterMs; // ApplyFilter's own share of the first screen's time
  for (int round = 0; round < rounds + 1; ++round) {
    if (onlyPhase == 1) {
      // The page screen alone starts from the middle each round, its images
      // dropped as the filter's round leaves them.
      ScrollToRow(window, middle);
      Pump();
      DropImages(*kivora);
    }
    for (int phase = 0; phase < 2; ++phase) {
      if (onlyPhase >= 0 && phase != onlyPhase)
        continue;
      // The round's time and processor time are taken from the filter on.
      Clock::time_point start = Clock::now();
      double cpu = CpuMilliseconds();
      if (phase == 0) {
        ScrollToRow(window, middle);
        Pump();
        DropImages(*kivora);
        start = Clock::now();
        cpu = CpuMilliseconds();
        kivora->ApplyFilter();
        filterMs.push_back(MillisecondsSince(start));
      } else {
        const int before = window->GetViewStart().y;
        window->ScrollPages(1);
        for (int k = 0; k < 100 && window->GetViewStart().y == before; ++k)
          Pump();
      }
      long long first = 0, end = 0;
      grid->VisibleRange(window->GetSize().y, &first, &end);
      // After the scroll the photos of the screen before are off it too.
      const long long loadedBefore = LoadedOffScreen(*kivora, first, end);
      const int paintsBefore = spy.Paints();
      ScreenWaiter waiter(window, grid, kivora.get());
      if (phase == 1) {
        start = Clock::now();
        cpu = CpuMilliseconds();
      }
      handlers.Reset();
      const double took = waiter.Run(start);
      const double tookCpu = CpuMilliseconds() - cpu;
      const long long stray = waiter.m_offScreen - loadedBefore;
      const int paints = spy.Paints() - paintsBefore;
      const double loopCpu = CpuMilliseconds();
      const double floor = LoadLoop(*kivora, first, end);
      const double floorCpu = CpuMilliseconds() - loopCpu;
      if (took < 0)
        std::fprintf(stderr, "round %d, %s: the screen was not complete after 20 s\n", round, labels[phase]);
      if (round == 0)
        continue; // warm-up: the thumbnail files into the page cache
      Figures &f = figures[phase];
      f.grid.push_back(took);
      f.gridCpu.push_back(tookCpu);
      f.loop.push_back(floor);
      f.loopCpu.push_back(floorCpu);
      f.stray.push_back(static_cast<double>(stray));
      f.paints.push_back(paints);
      f.idle.push_back(handlers.m_idle);
      f.idleCpu.push_back(handlers.m_idleCpu);
      f.paint.push_back(handlers.m_paint);
      f.paintCpu.push_back(handlers.m_paintCpu);
      f.nestedPaint.push_back(handlers.m_nestedPaint);
      f.nestedPaintCpu.push_back(handlers.m_nestedPaintCpu);
      f.rest.push_back(took - handlers.m_idle - handlers.m_paint);
      f.restCpu.push_back(tookCpu - handlers.m_idleCpu - handlers.m_paintCpu);
      f.cells = end - first;
    }
  }

  std::printf("%d shown photos, %d x %d grid at thumbnail size %d, %d rounds, median (min-max)\n", kPhotos,
              kClientWidth, kClientHeight, kThumbSize, rounds);
  std::printf("| screen | cells | loads off the screen | paints | grid ms (cpu ms) | loop of loads ms (cpu ms) | "
              "grid / loop | grid cpu / loop cpu |\n"
              "|---|---|---|---|---|---|---|---|\n");
  for (int phase = 0; phase < 2; ++phase) {
    if (onlyPhase >= 0 && phase != onlyPhase)
      continue;
    const Figures &f = figures[phase];
    std::printf("| %s | %lld | %s | %s | %s (%s) | %s (%s) | %s | %s |\n", labels[phase], f.cells,
                FormatSpread(Summarize(f.stray)).c_str(), FormatSpread(Summarize(f.paints)).c_str(),
                FormatSpread(Summarize(f.grid)).c_str(), FormatSpread(Summarize(f.gridCpu)).c_str(),
                FormatSpread(Summarize(f.loop)).c_str(), FormatSpread(Summarize(f.loopCpu)).c_str(),
                FormatSpread(CompareSamples(f.grid, f.loop, Ratio::OursOverPeer)).c_str(),
                FormatSpread(CompareSamples(f.gridCpu, f.loopCpu, Ratio::OursOverPeer)).c_str());
  }

  std::printf("\nwhere the grid's time went, ms (cpu ms), median (min-max)\n"
              "| screen | the grid's idle steps (the loads and its follow-up) | its paints | of them, inside an idle "
              "step | the rest: the toolkit between them |\n|---|---|---|---|---|\n");
  for (int phase = 0; phase < 2; ++phase) {
    if (onlyPhase >= 0 && phase != onlyPhase)
      continue;
    const Figures &f = figures[phase];
    std::printf("| %s | %s (%s) | %s (%s) | %s (%s) | %s (%s) |\n", labels[phase],
                FormatSpread(Summarize(f.idle)).c_str(), FormatSpread(Summarize(f.idleCpu)).c_str(),
                FormatSpread(Summarize(f.paint)).c_str(), FormatSpread(Summarize(f.paintCpu)).c_str(),
                FormatSpread(Summarize(f.nestedPaint)).c_str(), FormatSpread(Summarize(f.nestedPaintCpu)).c_str(),
                FormatSpread(Summarize(f.rest)).c_str(), FormatSpread(Summarize(f.restCpu)).c_str());
  }
  if (!filterMs.empty())
    std::printf("of it ApplyFilter itself (its rebuild of %d shown photos): %s ms, every round\n", kPhotos,
                FormatSpread(Summarize(filterMs)).c_str());

  spy.Detach();
  handlers.Detach();
  window->RemoveEventHandler(grid);
  frame->Destroy();
  Pump();
  delete grid;
  kivora.reset();
  const std::string remove = "rm -rf '" + std::string(base.fn_str()) + "'";
  return std::system(remove.c_str()) == 0 ? 0 : 1;
}
