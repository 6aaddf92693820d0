// The category tree at scale: a real tree control (it needs a display:
// tests/support/on-display.sh build/bench/views_treecat_bench) over a
// catalogue of 1,000, 5,000 and 20,000 categories, flat under one sorted
// parent and deep (every category the parent of four, no sorting).  Times
// the full synchronisation, an incremental one after one new category,
// UpdateAllItems after a filter change, and one idle pass of the whole
// window with nothing to do, with and without the tree handler pushed.  Prints
// the medians of several runs and the ratios the goals name.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "bench/support/ratio.h"
#include "catalogue/kivora.h"
#include "files/programdir.h"
#include "views/frameids.h"
#include "views/treecat.h"
#include "views/treecat_ctrl.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) { return kivora::bench::Summarize(std::move(values)).median; }

// Milliseconds of one call of `work`, the median of `runs`; `prepare` runs
// before each, untimed.
double Time(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Median(times);
}

// A run for a profiler (--only flat|deep COUNT full|incremental|relabel
// RUNS): one shape and size, the named figure taken RUNS times, the others
// once.
struct Only {
  bool on = false, deep = false;
  int count = 0, runs = 0;
  std::string figure;
} g_only;

int RunsOf(const char *figure, int runs)
{
  if (!g_only.on)
    return runs;
  return g_only.figure == figure ? g_only.runs : 1;
}

struct Figures {
  double full, incremental, relabel, idle, idleBare;
};

Figures Measure(int count, bool deep)
{
  MyKivora kivora;
  auto *frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 700));
  auto *panel = new wxPanel(frame, MyFrameIds::ID_PANELTREECAT);
  new wxTextCtrl(panel, MyFrameIds::ID_TEXTCTRLQFIND);
  new wxBitmapButton(panel, MyFrameIds::ID_BITMAPBUTTONASSIGN, wxBitmap(16, 16));
  new wxBitmapButton(panel, MyFrameIds::ID_BITMAPBUTTONUNASSIGN, wxBitmap(16, 16));
  auto *notebook = new wxNotebook(panel, MyFrameIds::ID_NOTEBOOKCAT, wxPoint(0, 40), wxSize(380, 600));
  auto *tree = new MyTreeCtrlCat(notebook, MyFrameIds::ID_TREECTRLCAT, wxDefaultPosition, wxDefaultSize,
                                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxTR_EDIT_LABELS |
                                     wxTR_HIDE_ROOT,
                                 wxDefaultValidator, "ID_TREECTRLCAT");
  notebook->AddPage(tree, "Photo");
  frame->Show();
  auto *treeCat = new MyTreeCat(&kivora, panel);
  tree->AddRoot("Root");

  // The categories, with names in no order.
  std::vector<wxString> paths;
  if (deep) {
    paths.push_back("Deep");
    for (int i = 1; i < count; ++i)
      paths.push_back(paths[static_cast<size_t>((i - 1) / 4)] + wxString::Format("/c%d", (i * 7919) % 100003));
  } else {
    for (int i = 0; i < count; ++i)
      paths.push_back(wxString::Format("Flat/c%d", (i * 7919) % 100003));
  }
  for (const wxString &path : paths)
    kivora.FindOrAddCategory(path, false, nullptr);
  if (!deep)
    kivora.m_categories[0]->m_flags |= CAT_SORTED;

  Figures f{};
  const int runs = count >= 20000 ? 3 : 5;
  f.full = Time(
      RunsOf("full", runs), [&] { treeCat->ClearItems(tree->GetRootItem()); },
      [&] { treeCat->SyncItems(wxTreeItemId(), false); });
  int extra = 0;
  f.incremental = Time(
      RunsOf("incremental", runs), [&] { kivora.FindOrAddCategory(wxString::Format("%s/new%d", deep ? "Deep" : "Flat", extra++), false, nullptr); },
      [&] { treeCat->SyncItems(wxTreeItemId(), false); });
  MyCategory *some = kivora.m_categories[kivora.m_categories.size() / 2];
  f.relabel = Time(
      RunsOf("relabel", runs),
      [&] {
        some->m_flags ^= CAT_FILTER;
        kivora.ApplyFilter();
      },
      [&] { treeCat->UpdateAllItems(wxTreeItemId()); });

  // One idle pass of the whole window: the toolkit's own idle handling of
  // every window, with the tree handler pushed onto the panel or not.
  treeCat->m_dataVersion = kivora.m_dataVersion;
  treeCat->m_filterVersion = kivora.m_filterVersion;
  const auto idlePass = [&] {
    for (int i = 0; i < 100; ++i)
      wxTheApp->ProcessIdle();
  };
  wxTheApp->ProcessIdle();
  f.idleBare = Time(runs * 2, [] {}, idlePass) / 100;
  panel->PushEventHandler(treeCat);
  wxTheApp->ProcessIdle();
  f.idle = Time(runs * 2, [] {}, idlePass) / 100;
  panel->PopEventHandler(false);

  delete treeCat;
  frame->Destroy();
  while (wxTheApp->Pending())
    wxTheApp->Dispatch();
  wxTheApp->ProcessIdle();
  return f;
}

} // namespace

int main(int argc, char **argv)
{
  wxApp::SetInstance(new wxApp);
  int toolkitArgc = 1; // the toolkit sees no options of the bench
  if (!wxEntryStart(toolkitArgc, argv)) {
    std::fprintf(stderr, "no display: run it through tests/support/on-display.sh\n");
    return 2;
  }
  wxTheApp->CallOnInit();
  SetCatalogueProgramDir("/nonexistent-kivora-bench");

  std::printf("%s\n", kivora::bench::Conditions().c_str());
  if (argc == 6 && std::string(argv[1]) == "--only") {
    g_only = {true, std::string(argv[2]) == "deep", std::atoi(argv[3]), std::atoi(argv[5]), argv[4]};
    const Figures f = Measure(g_only.count, g_only.deep);
    std::printf("%s %d: full %.3f ms, incremental %.3f ms, relabel %.3f ms\n", g_only.deep ? "deep" : "flat",
                g_only.count, f.full, f.incremental, f.relabel);
    wxEntryCleanup();
    return 0;
  }
  for (bool deep : {false, true}) {
    std::printf("\n%s\n", deep ? "deep (every category the parent of four)" : "flat under one sorted parent");
    std::printf("%8s %12s %12s %12s %12s %12s\n", "count", "full ms", "incr ms", "relabel ms", "idle ms",
                "idle bare ms");
    Figures at[3];
    const int counts[] = {1000, 5000, 20000};
    for (int i = 0; i < 3; ++i) {
      at[i] = Measure(counts[i], deep);
      std::printf("%8d %12.3f %12.3f %12.3f %12.4f %12.4f\n", counts[i], at[i].full, at[i].incremental,
                  at[i].relabel, at[i].idle, at[i].idleBare);
    }
    std::printf("incremental / full at 5,000: %.3f (goal <= 0.2)\n", at[1].incremental / at[1].full);
    std::printf("growth 1,000 -> 20,000: full %.1fx, incremental %.1fx, relabel %.1fx, idle %.1fx (goal <= 25x)\n",
                at[2].full / at[0].full, at[2].incremental / at[0].incremental, at[2].relabel / at[0].relabel,
                at[2].idle / at[0].idle);
    std::printf("idle pushed / bare: %.2f, %.2f, %.2f (goal <= 1.2)\n", at[0].idle / at[0].idleBare,
                at[1].idle / at[1].idleBare, at[2].idle / at[2].idleBare);
  }
  wxEntryCleanup();
  return 0;
}
