// Views benchmark of opening many photo pages at once (needs a display:
// tests/support/on-display.sh build/bench/views_manypages_bench [rounds]
// [pages ...]; 3 rounds of 300 pages when nothing is given).
//
// The picture is the shared 8-megapixel photo (iphone_hdr_NO.jpg, 3264 x
// 2448, from ../shared/testdata/photos/large, or $KIVORA_BENCH_PHOTO), copied into a temporary
// folder and linked there under as many names as there are pages (hard
// links: one file on disk).  The catalogue's records are made directly, as
// a loaded folder has them; no thumbnail is made (the grid's idle work is
// held back, so the catalogue's thumbnails do not run during the timing).
//
// Open: every photo selected (the grid's "Select all"), then the grid's
// "&Open\tEnter" command through the real MyThumbView on a 1200 x 900
// notebook: one page per photo, each selected as it is added.  Timed: the
// command itself (the program does nothing else meanwhile), and from its
// start to the end of the front page's first paint.  Then the events and
// idle handling until nothing is left to do (the front page's preloading),
// and the growth of the resident memory from before the command.  Then (up
// to 500 pages) every page brought in front in turn from the first, as
// clicks on the tabs do, until it has painted: the time per tab and the
// resident memory afterwards.
// Toolkit alone: the same number of plain windows of the pages' style
// added to the notebook with the photo's name, selected, as the command
// adds its pages but without a page handler: what the toolkit's own tabs
// cost.  Both alternate within each round.
// $KIVORA_BENCH_WAYS=1: instead, the toolkit alone in several ways of adding
// the same pages (see Way), alternated in every round, with the time spent
// making the windows, adding them and closing them: where the toolkit's
// cost, which grows as the square of the pages, lies.
#include <unistd.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/views_gui_bench.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "files/programdir.h"
#include "views/frameids.h"
#include "views/photoview.h"
#include "views/thumbview.h"

namespace {

using namespace kivora::bench;
using kivora::bench::Ratio;

constexpr int kPageWidth = 1200;
constexpr int kPageHeight = 900;

// Swallows the grid window's idle events, so that the catalogue's idle work
// (thumbnails of every shown photo) does not run during the timing.
class IdleHold : public wxEvtHandler {
 public:
  IdleHold() { Bind(wxEVT_IDLE, [](wxIdleEvent &) {}); }
};

struct Grid {
  wxFrame *frame = nullptr;
  wxNotebook *book = nullptr;
  wxScrolledWindow *window = nullptr;
  MyThumbView *view = nullptr;
  IdleHold *hold = nullptr;
};

Grid MakeGrid(MyKivora *kivora)
{
  Grid g;
  g.frame = new wxFrame(nullptr, wxID_ANY, "pages", wxPoint(0, 0));
  g.book = new wxNotebook(g.frame, MyFrameIds::ID_NOTEBOOKTHUMBS);
  g.window = new wxScrolledWindow(g.book, MyFrameIds::ID_SCROLLWINTHUMBS, wxDefaultPosition, wxDefaultSize,
                                  wxVSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN | wxWANTS_CHARS,
                                  "ID_SCROLLWINTHUMBS");
  g.book->AddPage(g.window, "Thumbnails");
  g.view = new MyThumbView(kivora, g.window, g.book);
  g.window->PushEventHandler(g.view);
  g.hold = new IdleHold;
  g.window->PushEventHandler(g.hold);
  g.frame->SetClientSize(kPageWidth + 20, kPageHeight + 60);
  g.frame->Show();
  PumpUntil([&] { return g.frame->IsShownOnScreen(); });
  Pump();
  return g;
}

// Closes every page but the grid, as the main window closes them (the
// page's handler popped and deleted, then the page), and lets the toolkit
// settle.
void CloseAll(Grid &g)
{
  for (size_t i = g.book->GetPageCount(); i > 1; --i) {
    wxWindow *page = g.book->GetPage(i - 1);
    if (page->GetEventHandler() != page)
      delete page->PopEventHandler(false);
    g.book->DeletePage(i - 1);
  }
  g.book->SetSelection(0);
  Pump();
}

struct OpenFigures {
  double command = 0;  // ms in the command
  double painted = 0;  // ms from its start to the front page's first paint
  double settled = 0;  // ms from its start until nothing is left to do
  double grown = 0;    // MB of resident memory more than before
  double perTab = 0;   // ms per page brought in front, until painted
  double tabsGrown = 0; // MB of resident memory more than before, after every tab
};

// Brings every page in front in turn, from the first, as clicks on the tabs
// do, each until its paint and its idle work are over; ms per tab.
double GoThroughTabs(Grid &g)
{
  const Clock::time_point start = Clock::now();
  const size_t pages = g.book->GetPageCount() - 1;
  for (size_t page = 1; page <= pages; ++page) {
    g.book->SetSelection(page);
    PaintSpy spy(g.book->GetPage(page));
    DispatchUntil([&] { return spy.Paints() > 0; }, 600);
    spy.Detach();
  }
  Pump();
  return MillisecondsSince(start) / static_cast<double>(pages);
}

OpenFigures TimeOpen(Grid &g, int pages, bool tabs)
{
  OpenFigures f;
  g.book->SetSelection(0);
  Pump();
  wxCommandEvent select(wxEVT_MENU, MyThumbView::ID_SELECTALL);
  g.view->ProcessEvent(select);
  Pump();
  const double before = ResidentMegabytes();
  const Clock::time_point start = Clock::now();
  wxCommandEvent open(wxEVT_MENU, MyThumbView::ID_OPEN);
  g.view->ProcessEvent(open);
  f.command = MillisecondsSince(start);
  wxWindow *front = g.book->GetCurrentPage();
  PaintSpy spy(front);
  if (static_cast<int>(g.book->GetPageCount()) != pages + 1)
    std::fprintf(stderr, "%zu pages, not %d\n", g.book->GetPageCount() - 1, pages);
  DispatchUntil([&] { return spy.Paints() > 0; }, 600);
  f.painted = MillisecondsSince(start);
  Pump();
  f.settled = MillisecondsSince(start);
  f.grown = ResidentMegabytes() - before;
  spy.Detach();
  if (tabs) {
    f.perTab = GoThroughTabs(g);
    f.tabsGrown = ResidentMegabytes() - before;
  }
  CloseAll(g);
  return f;
}

// Ways of adding the toolkit-alone pages, timed beside each other when
// $KIVORA_BENCH_WAYS is set, to find where the toolkit's cost lies.
enum class Way {
  SelectEach,     // each page selected as it is added (what the command does)
  SelectLast,     // every page unselected, the last one selected once added
  FrozenLast,     // SelectLast with the notebook frozen (Freeze/Thaw) around the batch
  HiddenNotebook, // SelectEach with the notebook hidden during the batch
  ReverseAtFront, // the pages inserted last to first just after the grid, unselected, then the last selected
  NoScrollBars,   // SelectEach with windows without wxVSCROLL | wxHSCROLL (not the pages' style: the cost of
                  // their scrolled windows)
};

const char *WayName(Way way)
{
  switch (way) {
  case Way::SelectEach: return "each selected as added";
  case Way::SelectLast: return "unselected, the last selected";
  case Way::FrozenLast: return "unselected, the last selected, frozen";
  case Way::HiddenNotebook: return "each selected, notebook hidden";
  case Way::ReverseAtFront: return "inserted last to first after the grid";
  case Way::NoScrollBars: return "each selected, no scroll bars";
  }
  return "";
}

struct ToolkitFigures {
  double painted = 0; // ms until the front page's first paint
  double create = 0;  // ms of it in making the windows
  double add = 0;     // ms of it in adding (and selecting) them
  double close = 0;   // ms of closing them all afterwards
  double grown = 0;   // MB of resident memory more than before
};

// The toolkit alone: `pages` plain windows of the pages' style, added with
// their photos' names in the given way (each selected as added, as the
// command does, by default); ms until the front one's first paint.  Reports
// the wrong page in front or a missing paint: a way that does not reach the
// command's end state does not count.
ToolkitFigures TimeToolkit(Grid &g, MyKivora *kivora, int pages, Way way = Way::SelectEach)
{
  ToolkitFigures f;
  g.book->SetSelection(0);
  Pump();
  const double before = ResidentMegabytes();
  const long style = way == Way::NoScrollBars ? wxBORDER_SUNKEN | wxCLIP_CHILDREN
                                               : wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN;
  const bool eachSelected = way == Way::SelectEach || way == Way::HiddenNotebook || way == Way::NoScrollBars;
  const Clock::time_point start = Clock::now();
  if (way == Way::FrozenLast)
    g.book->Freeze();
  if (way == Way::HiddenNotebook)
    g.book->Hide();
  wxWindow *front = nullptr;
  for (int i = 0; i < pages; ++i) {
    const int n = way == Way::ReverseAtFront ? pages - 1 - i : i;
    Clock::time_point t = Clock::now();
    auto *window = new wxWindow(g.book, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "panel");
    f.create += MillisecondsSince(t);
    t = Clock::now();
    const wxString &name = kivora->m_shownPhotos[static_cast<size_t>(n)]->m_name;
    if (way == Way::ReverseAtFront)
      g.book->InsertPage(1, window, name, false);
    else
      g.book->AddPage(window, name, eachSelected || n == pages - 1);
    f.add += MillisecondsSince(t);
    window->Refresh(false);
    if (n == pages - 1)
      front = window;
  }
  if (way == Way::ReverseAtFront)
    g.book->SetSelection(static_cast<size_t>(pages));
  if (way == Way::HiddenNotebook)
    g.book->Show();
  if (way == Way::FrozenLast)
    g.book->Thaw();
  PaintSpy spy(front);
  if (!DispatchUntil([&] { return spy.Paints() > 0; }, 600))
    std::fprintf(stderr, "%s: the front page was not painted\n", WayName(way));
  f.painted = MillisecondsSince(start);
  Pump();
  f.grown = ResidentMegabytes() - before;
  spy.Detach();
  if (g.book->GetCurrentPage() != front || static_cast<int>(g.book->GetPageCount()) != pages + 1)
    std::fprintf(stderr, "%s: not the command's end state\n", WayName(way));
  const Clock::time_point closing = Clock::now();
  CloseAll(g);
  f.close = MillisecondsSince(closing);
  return f;
}

// The ways of adding the same pages, alternated in every round: medians
// (lowest-highest) of the time to the front page painted, its parts in
// making and adding the windows, and closing them.
void CompareWays(Grid &g, MyKivora *kivora, int rounds, const std::vector<int> &counts)
{
  const Way ways[] = {Way::SelectEach, Way::SelectLast,     Way::FrozenLast,
                      Way::HiddenNotebook, Way::ReverseAtFront, Way::NoScrollBars};
  std::printf("\n| pages | toolkit alone, way | to painted | making the windows | adding them | closing them "
              "|\n|---|---|---|---|---|---|\n");
  for (int pages : counts) {
    kivora->m_shownPhotos.Empty();
    for (int p = 0; p < pages; ++p)
      kivora->m_shownPhotos.Add(kivora->m_photos[static_cast<size_t>(p)]);
    std::vector<std::vector<double>> painted(std::size(ways)), create(std::size(ways)), add(std::size(ways)),
        close(std::size(ways));
    for (int round = 0; round < rounds; ++round)
      for (size_t w = 0; w < std::size(ways); ++w) {
        const ToolkitFigures f = TimeToolkit(g, kivora, pages, ways[w]);
        painted[w].push_back(f.painted);
        create[w].push_back(f.create);
        add[w].push_back(f.add);
        close[w].push_back(f.close);
      }
    for (size_t w = 0; w < std::size(ways); ++w)
      std::printf("| %d | %s | %s | %s | %s | %s |\n", pages, WayName(ways[w]),
                  FormatSpread(Summarize(painted[w])).c_str(), FormatSpread(Summarize(create[w])).c_str(),
                  FormatSpread(Summarize(add[w])).c_str(), FormatSpread(Summarize(close[w])).c_str());
    std::fflush(stdout);
  }
}

bool Run(const std::string &command) { return std::system(command.c_str()) == 0; }

} // namespace

int main(int argc, char **argv)
{
  StartToolkit(argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i)
    counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty())
    counts.push_back(300);
  int most = 0;
  for (int c : counts)
    most = std::max(most, c);

  char folderTemplate[] = "/tmp/kivora-manypages-XXXXXX";
  if (!mkdtemp(folderTemplate))
    return 1;
  const std::string root = folderTemplate;
  const std::string program = root + "/program", photos = root + "/photos";
  Run("mkdir -p '" + program + "' '" + photos + "'");
  // $KIVORA_BENCH_PHOTO names another picture (from a worktree, the shared
  // photos are not beside the repository).
  const char *given = std::getenv("KIVORA_BENCH_PHOTO");
  const std::string source =
      given && *given ? given : std::string(KIVORA_SOURCE_DIR) + "/../shared/testdata/photos/large/iphone_hdr_NO.jpg";
  const std::string original = root + "/original.jpg";
  if (!Run("cp '" + source + "' '" + original + "' && chmod u+w '" + original + "'")) {
    std::fprintf(stderr, "no picture at %s\n", source.c_str());
    Run("rm -rf '" + root + "'");
    return 1;
  }
  SetCatalogueProgramDir(wxString::FromUTF8(program.c_str()));
  auto kivora = std::make_unique<MyKivora>();
  const wxString folder = wxString::FromUTF8(photos.c_str());
  for (int p = 0; p < most; ++p) {
    const wxString name = wxString::Format("p%05d.jpg", p);
    if (link(original.c_str(), (photos + "/" + std::string(name.utf8_str())).c_str()) != 0) {
      std::perror("link");
      return 1;
    }
    kivora->m_photos.Add(new MyKivoraItem(folder, name));
  }
  kivora->ApplyFilter();

  Grid g = MakeGrid(kivora.get());
  std::printf("8-megapixel picture (3264 x 2448) on %d x %d pages, %d rounds, median (min-max)\n\n", kPageWidth,
              kPageHeight, rounds);
  std::printf("| pages | command | to the front page's painted | settled | memory grown (MB) | toolkit alone "
              "to painted | toolkit memory (MB) | command / toolkit | per tab, all tabs | memory after all "
              "tabs (MB) |\n|---|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  // $KIVORA_BENCH_WAYS: only the ways of adding the toolkit-alone pages.
  if (std::getenv("KIVORA_BENCH_WAYS")) {
    CompareWays(g, kivora.get(), rounds, counts);
    counts.clear();
  }
  for (int pages : counts) {
    // Only the first `pages` photos are shown: the command opens one page
    // per selected shown photo.
    kivora->m_shownPhotos.Empty();
    for (int p = 0; p < pages; ++p)
      kivora->m_shownPhotos.Add(kivora->m_photos[static_cast<size_t>(p)]);
    std::vector<double> command, painted, settled, grown, toolkit, toolkitGrown, perTab, tabsGrown;
    // Going through thousands of tabs takes the toolkit too long to repeat.
    const bool tabs = pages <= 500;
    for (int round = 0; round < rounds; ++round) {
      const OpenFigures f = TimeOpen(g, pages, tabs);
      command.push_back(f.command);
      painted.push_back(f.painted);
      settled.push_back(f.settled);
      grown.push_back(f.grown);
      perTab.push_back(f.perTab);
      tabsGrown.push_back(f.tabsGrown);
      const ToolkitFigures t = TimeToolkit(g, kivora.get(), pages);
      toolkit.push_back(t.painted);
      toolkitGrown.push_back(t.grown);
    }
    std::printf("| %d | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", pages,
                FormatSpread(Summarize(command)).c_str(), FormatSpread(Summarize(painted)).c_str(),
                FormatSpread(Summarize(settled)).c_str(), FormatSpread(Summarize(grown)).c_str(),
                FormatSpread(Summarize(toolkit)).c_str(), FormatSpread(Summarize(toolkitGrown)).c_str(),
                FormatSpread(CompareSamples(painted, toolkit, Ratio::OursOverPeer)).c_str(),
                tabs ? FormatSpread(Summarize(perTab)).c_str() : "-",
                tabs ? FormatSpread(Summarize(tabsGrown)).c_str() : "-");
    std::fflush(stdout);
  }

  delete g.window->PopEventHandler(false);
  delete g.window->PopEventHandler(false);
  g.frame->Destroy();
  Pump();
  kivora.reset();
  SetCatalogueProgramDir(wxString());
  Run("rm -rf '" + root + "'");
  wxEntryCleanup();
  return 0;
}
