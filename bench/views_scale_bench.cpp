// The whole main window at scale, in process (it needs a display:
// tests/support/on-display.sh build/bench/views_scale_bench [rounds]).
//
// A generated catalogue (bench/support/generated_catalogue.h): 500 folders of
// 200 photos, 100,000 in all, with their databases, thumbnails of 240 x 180
// and about 5,000 categories, listed as the 500 locations of the program
// folder's kivora.ini.  Before the rounds it is settled once and saved, as a
// catalogue is after an earlier session (every photo filed by its EXIF date,
// nothing left to save).  Each round measures the real `MyFrame` (default
// settings, a window of 1000 x 760, thumbnails of 100 pixels) and then the
// same work done by the catalogue alone (`MyKivora`, no window), so that
// the views' own cost shows as a ratio within the round:
//
// - start: from the frame's construction to its grid's first paint; alone:
//   the catalogue made and its category file read;
// - first screen: from the construction until every cell on screen has its
//   image, painted; alone: DoIdleWork until as many first shown photos have
//   their images;
// - rest: until the idle work has nothing left; alone: DoIdleWork until it
//   returns -1; with the heap held (glibc's in-use bytes) and, for the frame,
//   the resident size of the process; the time spent in the catalogue's steps
//   (the frame: in the grid's idle handler, the step and the grid's answer to
//   it), and the main thread's processor time and page faults, which tell
//   more work from the same work waited for;
// - scroll: the grid scrolled through page by page, each page waited for
//   until its cells have their images and are painted; the longest pause
//   between two paints of the grid and the longest idle step; alone: each
//   page's photos queued as the grid's paint queues them and DoIdleWork until
//   the queue is empty, its longest step being one thumbnail's work;
// - filter: one subject category shown alone (the tree's double click: its
//   activation event) to the grid's next paint; its exclusion (the tree's
//   "exclude" command) likewise, each also as the time in the command's
//   handler and the main thread's processor time to the paint; alone: the
//   flag set and ApplyFilter; each change comes to rest before the next in
//   both rounds (the exclusion drops the thumbnails the rest loaded);
// - quick find: one keystroke in the tree's find box to the painted tree
//   (as views_treefind_bench times it); alone: the walk over the categories'
//   names that any find makes (a floor, not the same work);
// - close: rounds alternate between a close without changes and one after a
//   change to one photo, answered Yes (a modal hook stands in for the user):
//   every database and the category file written; until the frame is gone;
//   alone: SaveDatabases and SaveCategories, then the catalogue deleted.
//
// Each round, the frame's and the catalogue's alike, begins with the heap's
// free pages given back to the system, so that both grow their heaps as a
// program just started does (GiveBackFreeHeap).
//
// Goals: the views add at most 30% to the catalogue's own time (ratio at most
// 1.3); no pause between two paints longer than one thumbnail's work plus
// 20 ms.  KIVORA_SCALE_DATA=<folder> keeps the generated tree between runs
// (made when missing, in about two minutes; 1.6 GB), with the category list
// its settle saved, from which every round starts; otherwise it is made in a
// temporary folder and removed at the end.  One round by default (its close
// is the one without changes; two rounds give both): 9 to 16 minutes on the
// shared machine, most of it the frame's settle and scroll, which is what the
// bench finds slow.  KIVORA_SCALE_FOLDERS=50 runs the same at 10,000 photos
// in about three minutes, for a quick look.
#include <dirent.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/fswatcher.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/scrolwin.h>
#include <wx/sstream.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include "app/frame.h"
#include "bench/support/generated_catalogue.h"
#include "bench/views_gui_bench.h"
#include "catalogue/kivora.h"
#include "catalogue/thumbnailpath.h"
#include "files/programdir.h"
#include "settings/settings.h"
#include "views/thumbview.h"
#include "views/treecat.h"

namespace {

using namespace kivora::bench;

int kFolders = 500; // KIVORA_SCALE_FOLDERS changes it (for a quick look)
int kRepeats = 5;   // the filter's and the exclusion's in each round (KIVORA_SCALE_REPEAT)
constexpr int kPhotosPerFolder = 200;
constexpr int kSubjects = 3700; // with the places, rolls, dates and locations about 5,000 categories
const char *const kSubject = "Subject 0123";
const char *const kFindKey = "7";

GeneratedCatalogue g_tree;
wxString g_program; // the program folder: kivora.ini

double HeapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// Gives the heap's free pages back to the system before a round.  Without
// it the rounds meet unlike heaps: the first round of the process grows its
// heap into fresh pages, and the round after it reuses the pages the first
// one freed.  A first touch of a fresh page is a page fault, about 120 us on
// this machine's virtual processors (against about 1 us for a page written
// again), and holding the thumbnails' memory budget takes some 64,000 pages:
// the frame, always first, paid seconds that the catalogue alone did not.
// Given back, each round grows its heap as a program just started does.
void GiveBackFreeHeap() { malloc_trim(0); }

// The main thread's processor time and minor page faults so far, so that a
// round tells whether it did more work or waited (the machine is shared).
// The time from the thread's clock: getrusage's counts in whole ticks here
// (4 ms), too coarse for a filter of a few milliseconds.
struct ThreadUsage {
  double cpu = 0; // ms, user and system
  long faults = 0;
  static ThreadUsage Now()
  {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    timespec clock{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &clock);
    ThreadUsage now;
    now.cpu = static_cast<double>(clock.tv_sec) * 1e3 + static_cast<double>(clock.tv_nsec) / 1e6;
    now.faults = usage.ru_minflt;
    return now;
  }
  ThreadUsage Since(const ThreadUsage &before) const
  {
    ThreadUsage spent;
    spent.cpu = cpu - before.cpu;
    spent.faults = faults - before.faults;
    return spent;
  }
};

// The X server that tests/support/on-display.sh started for this run: the
// Xvfb process that is a child of this process's parent.  0 when there is
// none (a display of the user's, KIVORA_TEST_DISPLAY): its times are then 0.
pid_t FindServer()
{
  DIR *proc = opendir("/proc");
  if (!proc)
    return 0;
  pid_t found = 0;
  while (dirent *entry = readdir(proc)) {
    char *end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end)
      continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
      continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2)
      continue;
    if (line.compare(open + 1, close - open - 1, "Xvfb") == 0 && parent == getppid()) {
      found = static_cast<pid_t>(pid);
      break;
    }
  }
  closedir(proc);
  return found;
}

pid_t g_server = 0;

// The X server's processor time so far (ms), summed over its threads from
// the scheduler's own count (nanoseconds; the tick counts of /proc's stat
// are 10 ms, too coarse for a filter).  The server draws what the frame
// asks of it, so the frame's processor time is the main thread's and this.
double ServerMilliseconds()
{
  if (g_server <= 0)
    return 0;
  const std::string tasks = "/proc/" + std::to_string(g_server) + "/task";
  DIR *dir = opendir(tasks.c_str());
  if (!dir)
    return 0;
  double ns = 0;
  while (dirent *entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
    double run = 0;
    if (in >> run)
      ns += run;
  }
  closedir(dir);
  return ns / 1e6;
}

wxString CategoryFile() { return g_program + "/kivora.ini"; }
wxString SettingsFile() { return g_program + "/kivora.cfg"; }
// The category list as the settle saved it (every category the photos' dates,
// places, rolls and subjects made), kept beside the generated tree: the
// program folder is made anew at every run, and a run that reuses a kept tree
// starts its rounds from this list, as the run that made the tree did.
wxString SettledCategoryFile() { return g_tree.root + "/settled-kivora.ini"; }

// Puts the settled list back as the program folder's category file before a
// round: every round, the frame's and the catalogue's, starts from the
// catalogue an earlier session left (a close with changes rewrites the file).
bool RestoreSettledCategoryFile()
{
  wxLogNull quiet;
  return wxCopyFile(SettledCategoryFile(), CategoryFile(), true);
}

bool WriteCategoryFile()
{
  std::string tree = "<categories>\r\n";
  for (int f = 0; f < kFolders; ++f)
    tree += std::string(("dir||Locations/" + FolderToCategoryPath(g_tree.FolderPath(f))).utf8_str()) + "\r\n";
  tree += "</categories>\r\n";
  std::ofstream out(std::string(CategoryFile().fn_str()), std::ios::binary);
  out << tree;
  out.close();
  return static_cast<bool>(out);
}

// Counts the file system notifications that reach the frame's watcher.  The
// catalogue watches each location's folder, and the folders above the
// generated tree are locations too (their categories lead to it): /tmp is
// one, where the other programs of a shared machine make and delete their
// files.  Only the frame dispatches these notifications (the catalogue alone
// runs no event loop), so they are work of the frame's round that the
// catalogue's round never sees.
class NotificationCount : public wxEventFilter {
 public:
  NotificationCount() { wxEvtHandler::AddFilter(this); }
  ~NotificationCount() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent &event) override
  {
    if (event.GetEventType() == wxEVT_FSWATCHER)
      ++m_count;
    return Event_Skip;
  }
  long m_count = 0;
};

// Answers every modal dialog with Yes without showing it, and counts them.
class AnswerYes : public wxModalDialogHook {
 public:
  int m_asked = 0;

 protected:
  int Enter(wxDialog *) override
  {
    ++m_asked;
    return wxID_YES;
  }
  void Exit(wxDialog *) override {}
};

// Pushed onto the grid's window above its handler: the time of every paint,
// and the longest gap between two of them since Watch().
class PaintClock : public wxEvtHandler {
 public:
  explicit PaintClock(wxWindow *window) : m_window(window)
  {
    Bind(wxEVT_PAINT, [this](wxPaintEvent &event) {
      const Clock::time_point now = Clock::now();
      if (m_watching)
        m_longestGap = std::max(m_longestGap, std::chrono::duration<double, std::milli>(now - m_last).count());
      m_last = now;
      ++m_paints;
      const wxRect box = m_window->GetUpdateRegion().GetBox().Intersect(wxRect(m_window->GetClientSize()));
      m_area += static_cast<double>(box.width) * box.height;
      // The grid's own paint, handed on here so that it is timed.
      GetNextHandler()->ProcessEvent(event);
      m_paintTime += MillisecondsSince(now);
    });
    window->PushEventHandler(this);
  }
  void Detach() { m_window->RemoveEventHandler(this); }
  void Watch()
  {
    m_watching = true;
    m_last = Clock::now();
    m_longestGap = 0;
  }
  void Unwatch() { m_watching = false; }
  int m_paints = 0;
  double m_area = 0; // pixels painted, counted on the update areas
  double m_longestGap = 0;
  double m_paintTime = 0; // ms in the grid's paint handler

 private:
  wxWindow *m_window;
  bool m_watching = false;
  Clock::time_point m_last;
};

// Pushed onto the grid's window: hands each idle event to the grid (whose
// handler does one step of the catalogue's idle work) in an event of its
// own, times it, and tells when the grid asked for no more: the idle work
// is at rest.
class IdleClock : public wxEvtHandler {
 public:
  IdleClock(wxWindow *window, const MyKivora *kivora) : m_window(window), m_kivora(kivora)
  {
    Bind(wxEVT_IDLE, [this](wxIdleEvent &event) {
      wxIdleEvent own;
      own.SetEventObject(event.GetEventObject());
      // The sizes alone before the step, written out only for the longest:
      // formatted at every step, they cost the frame's round a microsecond
      // or two a step that the catalogue's round does not pay.  The queue of
      // photos to file is not asked before a step (see Sizes).
      const QueueSizes before = Sizes(false);
      const Clock::time_point start = Clock::now();
      GetNextHandler()->ProcessEvent(own);
      const double took = MillisecondsSince(start);
      ++m_steps;
      m_stepsTime += took;
      if (took > m_longestStep) {
        m_longestStep = took;
        m_longestWhat = Describe(before) + " -> " + Describe(Sizes(true));
      }
      if (own.MoreRequested())
        event.RequestMore();
      else
        m_atRest = true;
    });
    window->PushEventHandler(this);
  }
  void Detach() { m_window->RemoveEventHandler(this); }
  // The work the catalogue has queued: folders, thumbnails (on screen and
  // others), change strings, photos to file (with `filing`); and a layout
  // pending.  The photos to file wait in a batch of deferred insertions that
  // any look at the queue merges in first: asked before every step, the
  // queue took each photo that a change string queued in a merge of its own
  // (a shift of the whole queue each), where the catalogue alone merges
  // them hundreds at a time when its filing asks for the queue.
  struct QueueSizes {
    size_t folders, visible, thumbnails, changes, filing;
    bool layout, withFiling;
  };
  QueueSizes Sizes(bool filing) const
  {
    return {m_kivora->m_folderQueue.size(),
            m_kivora->m_visibleThumbQueue.GetCount(),
            m_kivora->m_thumbQueue.GetCount(),
            m_kivora->m_changes.GetCount() - static_cast<size_t>(m_kivora->m_changeIndex),
            filing ? m_kivora->m_autoQueue.GetCount() : 0,
            m_kivora->m_needsRelayout,
            filing};
  }
  static std::string Describe(const QueueSizes &sizes)
  {
    char text[160];
    char filing[32] = "?";
    if (sizes.withFiling)
      std::snprintf(filing, sizeof filing, "%zu", sizes.filing);
    std::snprintf(text, sizeof text, "folders %zu, thumbnails %zu+%zu, changes %zu, filing %s%s", sizes.folders,
                  sizes.visible, sizes.thumbnails, sizes.changes, filing, sizes.layout ? ", layout" : "");
    return text;
  }
  bool m_atRest = false;
  double m_longestStep = 0;
  std::string m_longestWhat; // the queues before and after the longest step
  long m_steps = 0;
  double m_stepsTime = 0; // ms in the grid's idle handler

 private:
  wxWindow *m_window;
  const MyKivora *m_kivora;
};

// A page of the grid: the shown photos [first, end) on screen.
struct Page {
  long long first = 0, end = 0;
};

Page VisiblePage(const MyFrame &frame)
{
  const MyThumbView &grid = *frame.m_thumbView;
  const wxScrolledWindow *window = frame.ScrollWinThumbs;
  int top = 0, bottom = 0;
  window->CalcUnscrolledPosition(0, 0, nullptr, &top);
  window->CalcUnscrolledPosition(0, window->GetClientSize().y - 1, nullptr, &bottom);
  const long long count = static_cast<long long>(frame.m_kivora->m_shownPhotos.GetCount());
  Page page;
  page.first = std::min(count, static_cast<long long>(top / grid.m_cellHeight) * grid.m_columns);
  page.end = std::min(count, static_cast<long long>(grid.m_columns) * (bottom / grid.m_cellHeight + 1));
  return page;
}

bool Loaded(const MyKivora &kivora, const Page &page)
{
  if (page.end <= page.first || page.end > static_cast<long long>(kivora.m_shownPhotos.GetCount()))
    return false;
  for (long long i = page.first; i < page.end; ++i)
    if (!kivora.m_shownPhotos[static_cast<size_t>(i)]->m_thumbnail)
      return false;
  return true;
}

MyCategory *FindCategory(const MyKivora &kivora, const wxString &name)
{
  for (MyCategory *category : kivora.m_categories)
    if (category->m_name == name)
      return category;
  return nullptr;
}

// The one change a close with changes saves: the subject given to the first
// photo, or taken from it when it has it (each round changes something).
void ChangeOnePhoto(MyKivora &kivora)
{
  MyCategory *subject = FindCategory(kivora, "Subject 3000");
  MyKivoraItem *photo = kivora.m_photos[0];
  if (kivora.AssignCategory(subject, photo, false) >= 0)
    kivora.UnassignCategory(subject, photo);
}

// One change of the filter, timed at each of its repeats (ms): to the grid's
// next paint (alone: ApplyFilter, the whole of it), in the command's own
// handler (alone: ApplyFilter), the main thread's processor time to the
// paint, and the X server's (alone: none, it draws nothing).  What the
// frame's time holds beyond the handler and the two processors is waiting:
// for the toolkit's next frame, or for the processor that other programs had.
struct ChangeTimes {
  std::vector<double> wall, handler, cpu, server;
  std::vector<double> paint, steps; // the frame's: in the grid's paints and idle steps to its paint
  void Append(const ChangeTimes &other)
  {
    paint.insert(paint.end(), other.paint.begin(), other.paint.end());
    steps.insert(steps.end(), other.steps.begin(), other.steps.end());
    wall.insert(wall.end(), other.wall.begin(), other.wall.end());
    handler.insert(handler.end(), other.handler.begin(), other.handler.end());
    cpu.insert(cpu.end(), other.cpu.begin(), other.cpu.end());
    server.insert(server.end(), other.server.begin(), other.server.end());
  }
  std::vector<double> Processor() const
  {
    std::vector<double> both = cpu;
    for (size_t i = 0; i < both.size() && i < server.size(); ++i)
      both[i] += server[i];
    return both;
  }
};

double Median(const std::vector<double> &samples) { return Summarize(samples).median; }

// What one round measured, in ms and MB.
struct Figures {
  double start = 0, firstScreen = 0, rest = 0, heap = 0, resident = 0;
  double steps = 0;      // ms in the catalogue's steps to rest (the frame: the grid's idle handler)
  ThreadUsage restUsage; // processor time and page faults to rest
  double firstScreenServer = 0, restServer = 0, scrollServer = 0; // the X server's processor time (frame)
  double scroll = 0, longestGap = 0, longestStep = 0;
  ChangeTimes filter, exclude;
  double key = 0, close = 0, closeCpu = 0, closeServer = 0;
  double settingsSave = 0; // the frame's: the settings file saved after the close, as at the program's exit
  bool closeWithChanges = false;
  int questions = 0;
  long notifications = 0; // the frame's watcher's, to rest
  size_t categories = 0, shown = 0, pages = 0;
  bool modifiedAtRest = false;
  bool ok = true;
};

struct Samples {
  std::vector<double> start, firstScreen, rest, steps, cpu, faults, heap, scroll, longestGap, longestStep, key,
      closeWith, closeWithout, closeCpuWith, closeCpuWithout;
  ChangeTimes filter, exclude;
};

// A line on the error output at each step of a round, for the person
// waiting: what was done, and when since the round began.
void Progress(const char *who, const char *what, Clock::time_point since)
{
  std::fprintf(stderr, "  %s: %s at %.1f s\n", who, what, MillisecondsSince(since) / 1000);
}

void Fail(Figures &figures, const char *what)
{
  std::fprintf(stderr, "views_scale_bench: %s\n", what);
  figures.ok = false;
}

// Waits until the toolkit has drawn no frame of `top` for `quiet` ms (at most
// `seconds`): the animations that the steps before a command started are
// over.  The find's selection enables the information pane's buttons, and
// the theme animates each state change (Adwaita's buttons for 200 ms); each
// frame of that animation restyles the buttons' images, which asks for a
// size allocation of the whole window, and the notebooks redraw their pages
// after it.  A user selects a category well before choosing a command on it,
// so the command is measured after them, as the catalogue's is alone.
struct FrameTicks {
  Clock::time_point last = Clock::now();
  long count = 0;
};

void NoteFrame(GdkFrameClock *, gpointer data)
{
  auto *ticks = static_cast<FrameTicks *>(data);
  ticks->last = Clock::now();
  ++ticks->count;
}

bool WaitForQuietToolkit(wxWindow *top, double quiet = 300, double seconds = 5)
{
  GdkFrameClock *clock = gtk_widget_get_frame_clock(static_cast<GtkWidget *>(top->GetHandle()));
  if (!clock)
    return false;
  FrameTicks ticks;
  const gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(NoteFrame), &ticks);
  const bool quietened = PumpUntil([&] { return MillisecondsSince(ticks.last) >= quiet; }, seconds);
  g_signal_handler_disconnect(clock, id);
  return quietened;
}

// Waits for the grid's next paint after the one numbered `before`.
bool WaitForPaint(const PaintClock &paints, int before, double seconds = 30)
{
  return PumpUntil([&] { return paints.m_paints > before; }, seconds);
}

Figures FrameRound(bool closeWithChanges, std::vector<Page> *pages, Page *firstScreen, AnswerYes &answers)
{
  Figures figures;
  figures.closeWithChanges = closeWithChanges;
  GiveBackFreeHeap();
  NotificationCount notifications;
  const double heapBefore = HeapMegabytes();
  const ThreadUsage usageBefore = ThreadUsage::Now();
  const double serverBefore = ServerMilliseconds();
  const Clock::time_point start = Clock::now();
  auto *frame = new MyFrame(nullptr);
  auto *paints = new PaintClock(frame->ScrollWinThumbs);
  auto *idle = new IdleClock(frame->ScrollWinThumbs, frame->m_kivora);
  frame->Show();
  if (!PumpUntil([&] { return paints->m_paints > 0; }))
    Fail(figures, "the grid was never painted");
  figures.start = MillisecondsSince(start);
  Progress("frame", "shown", start);
  MyKivora &kivora = *frame->m_kivora;
  if (!PumpUntil([&] { return kivora.m_folderQueue.empty() && Loaded(kivora, VisiblePage(*frame)); }, 900))
    Fail(figures, "the first screen never had its thumbnails");
  frame->ScrollWinThumbs->Update();
  figures.firstScreen = MillisecondsSince(start);
  figures.firstScreenServer = ServerMilliseconds() - serverBefore;
  *firstScreen = VisiblePage(*frame);
  Progress("frame", "first screen", start);
  if (!PumpUntil([&] { return idle->m_atRest; }, 1800))
    Fail(figures, "the idle work never came to rest");
  figures.rest = MillisecondsSince(start);
  figures.restUsage = ThreadUsage::Now().Since(usageBefore);
  figures.restServer = ServerMilliseconds() - serverBefore;
  figures.steps = idle->m_stepsTime;
  figures.notifications = notifications.m_count;
  Progress("frame", "at rest", start);
  std::fprintf(stderr, "    %ld idle steps of the grid, %.0f ms in them; longest %.1f ms (%s)\n", idle->m_steps,
               idle->m_stepsTime, idle->m_longestStep, idle->m_longestWhat.c_str());
  std::fprintf(stderr, "    %ld notifications of the watcher to rest\n", figures.notifications);
  std::fprintf(stderr, "    %d paints of the grid, %.0f screens of pixels\n", paints->m_paints,
               paints->m_area / (static_cast<double>(frame->ScrollWinThumbs->GetClientSize().x) *
                                 frame->ScrollWinThumbs->GetClientSize().y));
  idle->m_steps = 0;
  idle->m_stepsTime = 0;
  figures.heap = HeapMegabytes() - heapBefore;
  figures.resident = ResidentMegabytes();
  figures.categories = kivora.m_categories.size();
  figures.shown = kivora.m_shownPhotos.GetCount();
  figures.modifiedAtRest = kivora.m_dataModified;

  // The scroll, page by page, from the top.
  wxScrolledWindow *window = frame->ScrollWinThumbs;
  int unitX = 0, unitY = 1;
  window->GetScrollPixelsPerUnit(&unitX, &unitY);
  unitY = std::max(unitY, 1);
  const int pageHeight = window->GetClientSize().y;
  const long long height = static_cast<long long>(frame->m_thumbView->m_rows) * frame->m_thumbView->m_cellHeight;
  idle->m_longestStep = 0;
  paints->Watch();
  const double scrollServer = ServerMilliseconds();
  const Clock::time_point scrollStart = Clock::now();
  pages->clear();
  for (long long y = 0; y < height; y += pageHeight) {
    window->Scroll(0, static_cast<int>(y / unitY));
    if (!PumpUntil([&] { return Loaded(kivora, VisiblePage(*frame)); }, 30)) {
      Fail(figures, "a page of the scroll never had its thumbnails");
      break;
    }
    window->Update();
    pages->push_back(VisiblePage(*frame));
  }
  figures.scroll = MillisecondsSince(scrollStart);
  figures.scrollServer = ServerMilliseconds() - scrollServer;
  paints->Unwatch();
  figures.longestGap = paints->m_longestGap;
  figures.longestStep = idle->m_longestStep;
  figures.pages = pages->size();
  Progress("frame", "scrolled through", start);
  std::fprintf(stderr, "    %ld idle steps of the grid, %.0f ms in them; longest %.1f ms (%s)\n", idle->m_steps,
               idle->m_stepsTime, idle->m_longestStep, idle->m_longestWhat.c_str());
  window->Scroll(0, 0);
  PumpUntil([&] { return idle->m_atRest && Loaded(kivora, VisiblePage(*frame)); }, 30);

  // The filter and its exclusion, kRepeats times, each change at rest
  // before the next.
  MyTreeCat &tree = *frame->m_treeCat;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    // The filter: the subject found in the tree, shown alone by its activation.
    tree.SetFindText(kSubject);
    Pump();
    if (!WaitForQuietToolkit(frame))
      Fail(figures, "the toolkit kept drawing frames after the find");
    wxArrayTreeItemIds selected;
    if (frame->TreeCtrlCat->GetSelections(selected) != 1)
      Fail(figures, "the find selected no category");
    {
      const int before = paints->m_paints;
      const ThreadUsage usage = ThreadUsage::Now();
      const double server = ServerMilliseconds();
      const double paintTime = paints->m_paintTime, stepsTime = idle->m_stepsTime;
      const Clock::time_point at = Clock::now();
      wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, frame->TreeCtrlCat, selected.empty() ? wxTreeItemId() : selected[0]);
      frame->TreeCtrlCat->GetEventHandler()->ProcessEvent(activated);
      figures.filter.handler.push_back(MillisecondsSince(at));
      if (!WaitForPaint(*paints, before))
        Fail(figures, "the grid was not painted after the filter");
      figures.filter.wall.push_back(MillisecondsSince(at));
      figures.filter.cpu.push_back(ThreadUsage::Now().Since(usage).cpu);
      figures.filter.server.push_back(ServerMilliseconds() - server);
      figures.filter.paint.push_back(paints->m_paintTime - paintTime);
      figures.filter.steps.push_back(idle->m_stepsTime - stepsTime);
    }
    if (kivora.m_shownPhotos.GetCount() * static_cast<size_t>(kSubjects) >
        static_cast<size_t>(kFolders * kPhotosPerFolder) + kSubjects + kSubjects)
      Fail(figures, "the filter showed more than the subject's photos");
    PumpUntil([&] { return idle->m_atRest; }, 30);
    // Back to every photo (nothing selected), then the subject excluded.
    frame->TreeCtrlCat->UnselectAll();
    {
      wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, frame->TreeCtrlCat, wxTreeItemId());
      frame->TreeCtrlCat->GetEventHandler()->ProcessEvent(activated);
    }
    PumpUntil([&] { return idle->m_atRest; }, 60);
    tree.SetFindText(kSubject);
    Pump();
    if (!WaitForQuietToolkit(frame))
      Fail(figures, "the toolkit kept drawing frames after the find");
    {
      const int before = paints->m_paints;
      const ThreadUsage usage = ThreadUsage::Now();
      const double server = ServerMilliseconds();
      const double paintTime = paints->m_paintTime, stepsTime = idle->m_stepsTime;
      const Clock::time_point at = Clock::now();
      wxCommandEvent exclude(wxEVT_MENU, MyTreeCat::ID_EXCLUDE);
      exclude.SetInt(1);
      frame->PanelTreeCat->GetEventHandler()->ProcessEvent(exclude);
      figures.exclude.handler.push_back(MillisecondsSince(at));
      if (!WaitForPaint(*paints, before))
        Fail(figures, "the grid was not painted after the exclusion");
      figures.exclude.wall.push_back(MillisecondsSince(at));
      figures.exclude.cpu.push_back(ThreadUsage::Now().Since(usage).cpu);
      figures.exclude.server.push_back(ServerMilliseconds() - server);
      figures.exclude.paint.push_back(paints->m_paintTime - paintTime);
      figures.exclude.steps.push_back(idle->m_stepsTime - stepsTime);
    }
    if (kivora.m_shownPhotos.GetCount() + 40 * static_cast<size_t>(kFolders) / 100 <
        static_cast<size_t>(kFolders * kPhotosPerFolder))
      Fail(figures, "the exclusion hid more than the subject's photos");
    PumpUntil([&] { return idle->m_atRest; }, 30);
    {
      wxCommandEvent include(wxEVT_MENU, MyTreeCat::ID_EXCLUDE);
      include.SetInt(0);
      frame->PanelTreeCat->GetEventHandler()->ProcessEvent(include);
    }
    tree.SetFindText(wxString());
    PumpUntil([&] { return idle->m_atRest; }, 60);
  }

  // One keystroke in the find box.
  wxTextCtrl *box = tree.m_textCtrlQFind;
  box->ChangeValue(wxString());
  Pump();
  {
    const Clock::time_point at = Clock::now();
    box->SetValue(kFindKey);
    wxTheApp->ProcessIdle();
    frame->TreeCtrlCat->Update();
    figures.key = MillisecondsSince(at);
  }
  box->ChangeValue(wxString());
  tree.SetFindText(wxString());
  PumpUntil([&] { return idle->m_atRest; }, 60);

  Progress("frame", "filtered and found", start);
  // The close.
  idle->Detach();
  paints->Detach();
  delete idle;
  delete paints;
  if (closeWithChanges)
    ChangeOnePhoto(kivora);
  else
    kivora.m_filterModified = false; // the filter's changes above, as if saved
  const int asked = answers.m_asked;
  wxWeakRef<wxFrame> alive(frame);
  const ThreadUsage closeUsage = ThreadUsage::Now();
  const double closeServer = ServerMilliseconds();
  const Clock::time_point closing = Clock::now();
  frame->Close(false);
  if (!PumpUntil([&] { return !alive; }, 300))
    Fail(figures, "the frame was not closed");
  figures.close = MillisecondsSince(closing);
  figures.closeCpu = ThreadUsage::Now().Since(closeUsage).cpu;
  figures.closeServer = ServerMilliseconds() - closeServer;
  // What the program does next at its exit: the settings saved to their file.
  {
    const Clock::time_point saving = Clock::now();
    if (!settings::SaveSettingsFile(*static_cast<wxFileConfig *>(wxConfigBase::Get(false)), SettingsFile()))
      Fail(figures, "the settings file was not saved");
    figures.settingsSave = MillisecondsSince(saving);
  }
  figures.questions = answers.m_asked - asked;
  Progress("frame", "closed", start);
  std::fprintf(stderr, "    %ld notifications of the watcher in the round\n", notifications.m_count);
  return figures;
}

Figures CatalogueRound(bool closeWithChanges, const std::vector<Page> &pages, const Page &firstScreen)
{
  Figures figures;
  GiveBackFreeHeap();
  const double heapBefore = HeapMegabytes();
  const ThreadUsage usageBefore = ThreadUsage::Now();
  const Clock::time_point start = Clock::now();
  auto kivora = std::make_unique<MyKivora>();
  kivora->LoadCategories(CategoryFile());
  kivora->m_filterModified = false;
  kivora->m_dataModified = false;
  kivora->ApplyFilter();
  figures.start = MillisecondsSince(start);
  int result = 0;
  long steps = 0;
  while (!Loaded(*kivora, firstScreen)) {
    const Clock::time_point at = Clock::now();
    result = kivora->DoIdleWork();
    figures.steps += MillisecondsSince(at);
    if (result == IDLE_NOTHING_LEFT)
      break;
    ++steps;
  }
  figures.firstScreen = MillisecondsSince(start);
  double longest = 0;
  while (result != IDLE_NOTHING_LEFT) {
    const Clock::time_point at = Clock::now();
    result = kivora->DoIdleWork();
    const double took = MillisecondsSince(at);
    figures.steps += took;
    longest = std::max(longest, took);
    ++steps;
  }
  figures.rest = MillisecondsSince(start);
  figures.restUsage = ThreadUsage::Now().Since(usageBefore);
  Progress("alone", "at rest", start);
  std::fprintf(stderr, "    %ld idle steps, longest after the first screen %.1f ms\n", steps, longest);
  figures.heap = HeapMegabytes() - heapBefore;
  figures.categories = kivora->m_categories.size();
  figures.shown = kivora->m_shownPhotos.GetCount();
  figures.modifiedAtRest = kivora->m_dataModified;

  // The same pages, queued as the grid's paint queues them.
  const Clock::time_point scrollStart = Clock::now();
  for (const Page &page : pages) {
    std::vector<MyKivoraItem *> missing;
    kivora->BeginThumbnailsOnScreen();
    for (long long i = page.first; i < page.end && i < static_cast<long long>(kivora->m_shownPhotos.GetCount()); ++i) {
      MyKivoraItem *photo = kivora->m_shownPhotos[static_cast<size_t>(i)];
      if (!photo->m_thumbnail)
        missing.push_back(photo);
      else
        kivora->NoteThumbnailOnScreen(photo);
    }
    std::reverse(missing.begin(), missing.end());
    kivora->m_visibleThumbQueue.AssignSorted(std::move(missing));
    while (kivora->m_visibleThumbQueue.GetCount() > 0) {
      const Clock::time_point at = Clock::now();
      kivora->DoIdleWork();
      figures.longestStep = std::max(figures.longestStep, MillisecondsSince(at));
    }
  }
  figures.scroll = MillisecondsSince(scrollStart);
  Progress("alone", "scrolled through", start);
  while (kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
  }

  MyCategory *subject = FindCategory(*kivora, kSubject);
  if (!subject) {
    Fail(figures, "no subject category");
    return figures;
  }
  // Each change comes to rest before the next, as the frame's do: the
  // filter's photos get their thumbnails, and so do all photos again (as
  // many as the memory budget holds) before the exclusion, whose
  // ApplyFilter then drops them as the frame's does.
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    ThreadUsage usage = ThreadUsage::Now();
    Clock::time_point at = Clock::now();
    subject->m_flags |= CAT_FILTER;
    kivora->ApplyFilter();
    const double filter = MillisecondsSince(at);
    figures.filter.wall.push_back(filter);
    figures.filter.handler.push_back(filter);
    figures.filter.cpu.push_back(ThreadUsage::Now().Since(usage).cpu);
    figures.filter.server.push_back(0);
    while (kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
    }
    subject->m_flags &= ~CAT_FILTER;
    kivora->ApplyFilter();
    while (kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
    }
    usage = ThreadUsage::Now();
    at = Clock::now();
    subject->m_flags |= CAT_EXCLUDE;
    kivora->ApplyFilter();
    const double exclude = MillisecondsSince(at);
    figures.exclude.wall.push_back(exclude);
    figures.exclude.handler.push_back(exclude);
    figures.exclude.cpu.push_back(ThreadUsage::Now().Since(usage).cpu);
    figures.exclude.server.push_back(0);
    while (kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
    }
    subject->m_flags &= ~CAT_EXCLUDE;
    kivora->ApplyFilter();
    while (kivora->DoIdleWork() != IDLE_NOTHING_LEFT) {
    }
  }

  // A find's floor: every category's name lower-cased and searched.
  Clock::time_point at = Clock::now();
  size_t matches = 0;
  const wxString key = wxString(kFindKey).Lower();
  for (const MyCategory *category : kivora->m_categories)
    matches += category->m_name.Lower().Find(key) != wxNOT_FOUND;
  figures.key = MillisecondsSince(at);
  if (matches == 0)
    Fail(figures, "the find key matches nothing");

  if (closeWithChanges)
    ChangeOnePhoto(*kivora);
  const ThreadUsage closeUsage = ThreadUsage::Now();
  at = Clock::now();
  if (closeWithChanges) {
    if (kivora->SaveDatabases("_kivora_.ini") != 0 || kivora->SaveCategories(CategoryFile()) != 0)
      Fail(figures, "the save failed");
  }
  kivora.reset();
  figures.close = MillisecondsSince(at);
  figures.closeCpu = ThreadUsage::Now().Since(closeUsage).cpu;
  Progress("alone", "closed", start);
  return figures;
}

// The generated tree settled once and saved: every photo filed by its date,
// the databases and the category file as an earlier session leaves them.
bool SettleAndSave()
{
  MyKivora kivora;
  if (kivora.LoadCategories(CategoryFile()) < 0)
    return false;
  kivora.ApplyFilter();
  while (kivora.DoIdleWork() != IDLE_NOTHING_LEFT) {
  }
  return kivora.SaveDatabases("_kivora_.ini") == 0 && kivora.SaveCategories(CategoryFile()) == 0;
}

void Row(const char *what, const std::vector<double> &frame, const std::vector<double> &alone, const char *unit = "ms")
{
  std::printf("| %s | %s %s | %s %s | %s |\n", what, FormatSpread(Summarize(frame)).c_str(), unit,
              FormatSpread(Summarize(alone)).c_str(), unit,
              FormatSpread(CompareSamples(frame, alone, Ratio::OursOverPeer)).c_str());
}

} // namespace

int main(int argc, char **argv)
{
  StartToolkit(argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  // A configuration, a program folder and a private temporary folder of the
  // benchmark's own: nothing of the user's is read, written or removed.
  wxStringInputStream empty(wxString{});
  auto *config = new wxFileConfig(empty, wxConvUTF8);
  settings::Write(*config, settings::kFrameX, 0L);
  settings::Write(*config, settings::kFrameY, 0L);
  settings::Write(*config, settings::kFrameWidth, 1000L);
  settings::Write(*config, settings::kFrameHeight, 760L);
  delete wxConfigBase::Set(config);
  char pattern[] = "/tmp/kivora-scale-XXXXXX";
  if (!mkdtemp(pattern))
    return 1;
  const wxString folder = pattern;
  g_program = folder + "/program";
  wxFileName::Mkdir(g_program, 0755, wxPATH_MKDIR_FULL);
  SetCatalogueProgramDir(g_program);
  setenv("XDG_RUNTIME_DIR", pattern, 1);

  g_tree.root = folder + "/data";
  const char *kept = getenv("KIVORA_SCALE_DATA");
  if (kept && *kept)
    g_tree.root = wxString::FromUTF8(kept);
  if (const char *folders = getenv("KIVORA_SCALE_FOLDERS"))
    kFolders = std::max(1, std::min(500, std::atoi(folders)));
  if (const char *repeats = getenv("KIVORA_SCALE_REPEAT"))
    kRepeats = std::max(1, std::min(100, std::atoi(repeats)));
  g_server = FindServer();
  g_tree.folders = kFolders;
  g_tree.photosPerFolder = kPhotosPerFolder;
  g_tree.subjects = kSubjects;
  g_tree.thumbnailWidth = THUMBNAIL_SIZE;
  if (!WriteCategoryFile())
    return 1;
  std::printf("%s\n", Conditions().c_str());
  bool settled = false; // in this run: the list to keep beside the tree
  if (!kept || !*kept || !g_tree.Exists()) {
    const Clock::time_point start = Clock::now();
    if (!g_tree.Generate()) {
      std::fprintf(stderr, "the generated tree could not be written in %s\n", static_cast<const char *>(g_tree.root.utf8_str()));
      return 1;
    }
    std::printf("generated %d folders of %d photos in %.1f s\n", kFolders, kPhotosPerFolder,
                MillisecondsSince(start) / 1000);
    const Clock::time_point settle = Clock::now();
    if (!SettleAndSave()) {
      std::fprintf(stderr, "the generated tree could not be settled and saved\n");
      return 1;
    }
    std::printf("settled and saved once in %.1f s\n", MillisecondsSince(settle) / 1000);
    settled = true;
  } else if (!wxFileName::FileExists(SettledCategoryFile())) {
    // A tree kept by a run that did not keep its settled list: settled again
    // (its databases are written only where they change, so not at all).
    const Clock::time_point settle = Clock::now();
    if (!SettleAndSave()) {
      std::fprintf(stderr, "the kept tree could not be settled and saved\n");
      return 1;
    }
    std::printf("kept tree settled and saved again in %.1f s\n", MillisecondsSince(settle) / 1000);
    settled = true;
  }
  if (settled) {
    wxLogNull quiet;
    if (!wxCopyFile(CategoryFile(), SettledCategoryFile(), true)) {
      std::fprintf(stderr, "the settled category list could not be kept beside the tree\n");
      return 1;
    }
  }
  std::fflush(stdout);

  // The settings file as the program's start leaves it (made empty when
  // missing); the first close's save fills it, the later ones write it
  // unchanged.
  std::ofstream(std::string(SettingsFile().fn_str()), std::ios::app).close();

  AnswerYes answers;
  answers.Register();
  Samples frame, alone;
  std::vector<double> serverFirstScreen, serverRest, serverScroll, serverClose, settingsSaves;
  double resident = 0;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    const bool withChanges = round % 2 == 1;
    std::vector<Page> pages;
    Page first;
    if (!RestoreSettledCategoryFile()) {
      std::fprintf(stderr, "views_scale_bench: the settled category list could not be restored\n");
      ok = false;
      break;
    }
    const Figures f = FrameRound(withChanges, &pages, &first, answers);
    ok = RestoreSettledCategoryFile() && ok;
    const Figures c = CatalogueRound(withChanges, pages, first);
    ok = ok && f.ok && c.ok;
    std::printf("round %d: frame start %.0f, first screen %.0f (X server %.0f), rest %.0f ms (X server %.0f), heap %.0f MB, resident %.0f MB, "
                "%zu categories, %zu shown, modified at rest %d, %ld notifications to rest; steps to rest %.0f ms, processor %.0f ms, %ld page faults; scroll of %zu pages %.0f ms (X server %.0f), longest gap %.1f ms, "
                "longest step %.1f ms; filter %.1f (handler %.1f, processor %.1f, X server %.1f), exclude %.1f (handler %.1f, processor %.1f, X server %.1f), key %.1f ms; close %s %.1f ms (processor %.1f, X server %.1f; %d questions), settings saved in %.2f ms\n",
                round + 1, f.start, f.firstScreen, f.firstScreenServer, f.rest, f.restServer, f.heap, f.resident, f.categories, f.shown, f.modifiedAtRest, f.notifications,
                f.steps, f.restUsage.cpu, f.restUsage.faults, f.pages, f.scroll, f.scrollServer, f.longestGap, f.longestStep, Median(f.filter.wall),
                Median(f.filter.handler), Median(f.filter.cpu), Median(f.filter.server), Median(f.exclude.wall), Median(f.exclude.handler),
                Median(f.exclude.cpu), Median(f.exclude.server), f.key,
                withChanges ? "with changes" : "without changes", f.close, f.closeCpu, f.closeServer, f.questions, f.settingsSave);
    std::printf("round %d: alone start %.1f, first screen %.0f, rest %.0f ms, heap %.0f MB, %zu categories, "
                "modified at rest %d; steps to rest %.0f ms, processor %.0f ms, %ld page faults; scroll %.0f ms, longest step %.1f ms; filter %.1f (processor %.1f), exclude %.1f (processor %.1f), "
                "key floor %.2f ms; close %.1f ms (processor %.1f)\n",
                round + 1, c.start, c.firstScreen, c.rest, c.heap, c.categories, c.modifiedAtRest, c.steps, c.restUsage.cpu,
                c.restUsage.faults, c.scroll,
                c.longestStep, Median(c.filter.wall), Median(c.filter.cpu), Median(c.exclude.wall), Median(c.exclude.cpu), c.key, c.close, c.closeCpu);
    std::fflush(stdout);
    for (auto [samples, figures] : {std::pair<Samples *, const Figures *>{&frame, &f}, {&alone, &c}}) {
      samples->start.push_back(figures->start);
      samples->firstScreen.push_back(figures->firstScreen);
      samples->rest.push_back(figures->rest);
      samples->steps.push_back(figures->steps);
      samples->cpu.push_back(figures->restUsage.cpu);
      samples->faults.push_back(static_cast<double>(figures->restUsage.faults));
      samples->heap.push_back(figures->heap);
      samples->scroll.push_back(figures->scroll);
      samples->longestGap.push_back(figures->longestGap);
      samples->longestStep.push_back(figures->longestStep);
      samples->filter.Append(figures->filter);
      samples->exclude.Append(figures->exclude);
      samples->key.push_back(figures->key);
      (withChanges ? samples->closeWith : samples->closeWithout).push_back(figures->close);
      (withChanges ? samples->closeCpuWith : samples->closeCpuWithout).push_back(figures->closeCpu);
    }
    serverFirstScreen.push_back(f.firstScreenServer);
    serverRest.push_back(f.restServer);
    serverScroll.push_back(f.scrollServer);
    serverClose.push_back(f.closeServer);
    settingsSaves.push_back(f.settingsSave);
    resident = std::max(resident, f.resident);
  }
  answers.Unregister();

  std::printf("\nMedians of %d rounds, the filter's and the exclusion's of %d repeats in each (lowest-highest); frame / alone\n\n", rounds, kRepeats);
  std::printf("| measure | frame | catalogue alone | frame / alone |\n|---|---|---|---|\n");
  Row("start to window shown / category file read", frame.start, alone.start);
  Row("to the first screen of thumbnails", frame.firstScreen, alone.firstScreen);
  Row("to the idle work at rest", frame.rest, alone.rest);
  Row("in the catalogue's steps to rest (frame: the grid's idle handler)", frame.steps, alone.steps);
  Row("processor time of the main thread to rest", frame.cpu, alone.cpu);
  Row("page faults to rest", frame.faults, alone.faults, "");
  Row("heap held at rest", frame.heap, alone.heap, "MB");
  Row("scroll through the grid, page by page", frame.scroll, alone.scroll);
  Row("filter by one category, to the grid repainted", frame.filter.wall, alone.filter.wall);
  Row("  in the command's handler (alone: ApplyFilter)", frame.filter.handler, alone.filter.handler);
  Row("  processor time to the paint (alone: of ApplyFilter)", frame.filter.cpu, alone.filter.cpu);
  Row("  with the X server's (alone: of ApplyFilter)", frame.filter.Processor(), alone.filter.cpu);
  std::printf("|   of it the grid's paint, its idle steps | %s, %s ms | | |\n", FormatSpread(Summarize(frame.filter.paint)).c_str(),
              FormatSpread(Summarize(frame.filter.steps)).c_str());
  Row("its exclusion, to the grid repainted", frame.exclude.wall, alone.exclude.wall);
  Row("  in the command's handler (alone: ApplyFilter)", frame.exclude.handler, alone.exclude.handler);
  Row("  processor time to the paint (alone: of ApplyFilter)", frame.exclude.cpu, alone.exclude.cpu);
  Row("  with the X server's (alone: of ApplyFilter)", frame.exclude.Processor(), alone.exclude.cpu);
  std::printf("|   of it the grid's paint, its idle steps | %s, %s ms | | |\n", FormatSpread(Summarize(frame.exclude.paint)).c_str(),
              FormatSpread(Summarize(frame.exclude.steps)).c_str());
  Row("one keystroke in the quick find (alone: the names' walk)", frame.key, alone.key);
  Row("close without changes", frame.closeWithout, alone.closeWithout);
  Row("  its processor time (frame: the main thread's)", frame.closeCpuWithout, alone.closeCpuWithout);
  Row("close with changes (Yes: everything saved)", frame.closeWith, alone.closeWith);
  Row("  its processor time (frame: the main thread's)", frame.closeCpuWith, alone.closeCpuWith);
  std::printf("\nthe X server's processor time in the frame's rounds (ms, pid %d): to the first screen %s, to rest %s, "
              "in the scroll %s, in the close %s; in the filter %s, in the exclusion %s\n",
              static_cast<int>(g_server), FormatSpread(Summarize(serverFirstScreen)).c_str(), FormatSpread(Summarize(serverRest)).c_str(),
              FormatSpread(Summarize(serverScroll)).c_str(), FormatSpread(Summarize(serverClose)).c_str(),
              FormatSpread(Summarize(frame.filter.server)).c_str(), FormatSpread(Summarize(frame.exclude.server)).c_str());
  std::printf("the settings file saved after each close, as at the program's exit (unchanged but for the first): %s ms\n",
              FormatSpread(Summarize(settingsSaves)).c_str());
  const Spread gap = Summarize(frame.longestGap), step = Summarize(alone.longestStep);
  std::printf("\nlongest pause between two paints of the scroll: %s ms; longest idle step of the frame: %s ms;\n"
              "one thumbnail's work (longest step alone): %s ms; pause / (thumbnail + 20 ms) = %.2f (goal at most 1)\n"
              "resident size of the process at rest, largest of the rounds: %.0f MB\n",
              FormatSpread(gap).c_str(), FormatSpread(Summarize(frame.longestStep)).c_str(), FormatSpread(step).c_str(),
              gap.median / (step.median + 20), resident);

  // The temporary folder (with the tree unless it is kept elsewhere).
  const std::string remove = std::string("rm -rf '") + pattern + "'";
  if (system(remove.c_str()) != 0)
    ok = false;
  return ok ? 0 : 1;
}
