// The category tree at scale: a real tree control (it needs a display:
// tests/support/on-display.sh build/bench/views_treecat_bench) over a
// catalogue of 1,000, 5,000 and 20,000 categories, flat under one sorted
// parent and deep (every category the parent of four, no sorting).  Times
// the full synchronisation (and the clear of the whole tree before it), an
// incremental one after one new category, UpdateAllItems after a filter
// change, and one idle pass of the whole window with nothing to do, with and
// without the tree handler pushed.  The three sizes of a shape live side by
// side and are measured in turns, round by round, so that a change of the
// machine's load meets all of them (the idle pass then with each size alone,
// one window as in the program, under the program's event modes); prints
// the medians with the lowest and highest round and the ratios the goals
// name (the k-th round of one figure against the k-th of the other).
//
// --only flat|deep COUNT full|incremental|relabel|idle ROUNDS: one shape and
// size, the named figure taken ROUNDS times, for a profiler (idle: ROUNDS
// rounds of 100 passes with the handler pushed, each after a round of 100
// without it, and their ratio round by round).
//
// --only flat|deep COUNT idle-trace SECONDS: the idle rounds for SECONDS,
// with every 100 ms the medians of that time's rounds: the pass bare and
// pushed and their ratio, and one event sent to the panel's handlers bare and
// pushed: an update-UI event (which the tree handler has no entry for and
// passes on) and an idle event (which it handles).  The ratio of the idle
// pass is two-valued over time; the trace shows when, and which event pays.
//
// --made-by-level before any form makes the records in the order this bench
// used to make them (the deep tree level by level, the flat children in the
// order of their numbers) instead of the order a category file gives them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/frame.h>

#include "bench/support/ratio.h"
#include "catalogue/kivora.h"
#include "files/programdir.h"
#include "tests/support/treepanel.h"
#include "views/treecat.h"
#include "views/treecat_ctrl.h"
#include "views/viewsupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using kivora::bench::CompareSamples;
using kivora::bench::FormatSpread;
using kivora::bench::Ratio;
using kivora::bench::Spread;
using kivora::bench::Summarize;

// Milliseconds of one call of `work` after an untimed `prepare`.
double TimeOnce(const std::function<void()> &prepare, const std::function<void()> &work)
{
  prepare();
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One catalogue of `count` categories in one shape, with its window, tree
// and handler; its items made by one untimed synchronisation (so each timed
// full one finds the list in the tree's order, as after the first).
class TreeBench {
 public:
  TreeBench(int count, bool deep, bool byLevel) : m_deep(deep)
  {
    // The toolkit's event modes of the program, which its main window sets:
    // the idle pass is the program's.
    SetViewEventModes();
    m_frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 700));
    // Not pushed: the idle pass is timed with and without the handler.
    const kivora::test::TreePanel built =
        kivora::test::BuildTreePanel(m_frame, &m_kivora, wxSize(380, 600), false);
    m_panel = built.panel;
    m_tree = built.tree;
    m_treeCat = built.treeCat;
    m_frame->Show();

    // The categories, with names in no order, made in the order a catalogue
    // read from its category file makes them: the file lists the tree in
    // pre-order with sorted children in their order (LoadCategories, one key
    // after the other), so the records lie in memory in the order the walks
    // visit them.  With --made-by-level they are made as before: the deep
    // tree level by level, the flat children in the order of their numbers.
    std::vector<wxString> paths;
    if (deep) {
      // Category i is the parent of 4i + 1 .. 4i + 4.
      std::vector<wxString> path(static_cast<size_t>(count));
      path[0] = "Deep";
      for (int i = 1; i < count; ++i)
        path[static_cast<size_t>(i)] =
            path[static_cast<size_t>((i - 1) / 4)] + wxString::Format("/c%d", (i * 7919) % 100003);
      if (byLevel) {
        paths = path;
      } else {
        std::vector<int> open{0};
        while (!open.empty()) {
          const int i = open.back();
          open.pop_back();
          paths.push_back(path[static_cast<size_t>(i)]);
          for (int child = std::min(4 * i + 4, count - 1); child >= 4 * i + 1; --child)
            open.push_back(child);
        }
      }
    } else {
      std::vector<wxString> names;
      for (int i = 0; i < count; ++i)
        names.push_back(wxString::Format("c%d", (i * 7919) % 100003));
      if (!byLevel)
        std::sort(names.begin(), names.end(), [](const wxString &a, const wxString &b) {
          return MyTreeCtrlCat::CompareLabels(a + " []", b + " []") < 0;
        });
      for (const wxString &name : names)
        paths.push_back("Flat/" + name);
    }
    for (const wxString &path : paths)
      m_kivora.FindOrAddCategory(path, false, nullptr);
    if (!deep)
      m_kivora.m_categories[0]->m_flags |= CAT_SORTED;
    m_treeCat->SyncItems(wxTreeItemId(), false);
    m_some = m_kivora.m_categories[m_kivora.m_categories.size() / 2];
  }

  ~TreeBench()
  {
    delete m_treeCat;
    m_frame->Destroy();
    while (wxTheApp->Pending())
      wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
  }

  // The full synchronisation; `clear` gets the time of the ClearItems over
  // the whole tree before it (untimed in the figure: the program's full
  // rebuild pays both, one after the other).
  double Full(double &clear)
  {
    return TimeOnce([&] { clear = TimeOnce([] {}, [&] { m_treeCat->ClearItems(m_tree->GetRootItem()); }); },
                    [&] { m_treeCat->SyncItems(wxTreeItemId(), false); });
  }

  double Incremental()
  {
    return TimeOnce(
        [&] {
          m_kivora.FindOrAddCategory(wxString::Format("%s/new%d", m_deep ? "Deep" : "Flat", m_extra++), false,
                                     nullptr);
        },
        [&] { m_treeCat->SyncItems(wxTreeItemId(), false); });
  }

  double Relabel()
  {
    return TimeOnce(
        [&] {
          m_some->m_flags ^= CAT_FILTER;
          m_kivora.ApplyFilter();
        },
        [&] { m_treeCat->UpdateAllItems(wxTreeItemId()); });
  }

  // One idle pass of the whole window (the toolkit's own idle handling of
  // every window), with the tree handler pushed onto the panel or not: the
  // median of `rounds` passes of 100, in milliseconds per pass.
  double Idle(bool pushed, int rounds)
  {
    PrepareIdle(pushed);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r)
      times.push_back(TimeOnce([] {},
                               [] {
                                 for (int i = 0; i < 100; ++i)
                                   wxTheApp->ProcessIdle();
                               }) /
                      100);
    if (pushed)
      m_panel->PopEventHandler(false);
    return Summarize(times).median;
  }

  // One event of the panel sent to its handlers as the idle pass sends it (an
  // update-UI event, which travels on up to the frame, or with `idle` the
  // panel's idle event), with the tree handler pushed or not: nanoseconds an
  // event, the mean of 100 after one untimed.
  double PanelEvent(bool pushed, bool idle)
  {
    PrepareIdle(pushed);
    const auto send = [&] {
      if (idle) {
        wxIdleEvent event;
        event.SetEventObject(m_panel);
        m_panel->GetEventHandler()->ProcessEvent(event);
      } else {
        wxUpdateUIEvent event(m_panel->GetId());
        event.SetEventObject(m_panel);
        m_panel->GetEventHandler()->ProcessEvent(event);
      }
    };
    send();
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i)
      send();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / 100;
    if (pushed)
      m_panel->PopEventHandler(false);
    return ns;
  }

 private:
  // The handler's copies of the catalogue's counters made current (so that
  // its idle step has nothing to do), the handler pushed onto the panel when
  // `pushed`, and one untimed pass.
  void PrepareIdle(bool pushed)
  {
    m_treeCat->m_dataVersion = m_kivora.m_dataVersion;
    m_treeCat->m_filterVersion = m_kivora.m_filterVersion;
    if (pushed)
      m_panel->PushEventHandler(m_treeCat);
    wxTheApp->ProcessIdle();
  }

  MyKivora m_kivora;
  bool m_deep;
  wxFrame *m_frame = nullptr;
  wxPanel *m_panel = nullptr;
  MyTreeCtrlCat *m_tree = nullptr;
  MyTreeCat *m_treeCat = nullptr;
  MyCategory *m_some = nullptr;
  int m_extra = 0;
};

struct Samples {
  std::vector<double> full, clear, incremental, relabel;
};

// `rounds` rounds over the benches, each figure of each bench once a round,
// in turns.
std::vector<Samples> Measure(std::vector<std::unique_ptr<TreeBench>> &benches, int rounds, const std::string &only)
{
  std::vector<Samples> samples(benches.size());
  for (int r = 0; r < rounds; ++r)
    for (size_t b = 0; b < benches.size(); ++b) {
      if (only.empty() || only == "full") {
        double clear = 0;
        samples[b].full.push_back(benches[b]->Full(clear));
        samples[b].clear.push_back(clear);
      }
      if (only.empty() || only == "incremental")
        samples[b].incremental.push_back(benches[b]->Incremental());
      if (only.empty() || only == "relabel")
        samples[b].relabel.push_back(benches[b]->Relabel());
    }
  return samples;
}

std::string Ms(const std::vector<double> &times) { return FormatSpread(Summarize(times), 3); }

std::string Times(const Spread &ratio) { return FormatSpread(ratio, 3) + "x"; }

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

  // --made-by-level first: the records made in the bench's earlier order.
  const bool byLevel = argc > 1 && std::string(argv[1]) == "--made-by-level";
  if (byLevel) {
    --argc;
    ++argv;
  }
  std::printf("%s\n", kivora::bench::Conditions().c_str());
  std::printf("records made %s\n", byLevel ? "level by level (deep), in number order (flat)"
                                           : "as a category file makes them (pre-order, sorted children)");
  if (argc == 6 && std::string(argv[1]) == "--only") {
    const bool deep = std::string(argv[2]) == "deep";
    if (std::string(argv[4]) == "idle-trace") {
      // Rounds as in "idle" (and the two events), reported every 100 ms:
      // the state that decides the ratio lasts from a fraction of a second
      // to seconds, so a trace tells it where one median cannot.
      const double seconds = std::atof(argv[5]);
      std::printf("%7s %9s %9s %6s %13s %13s %13s %13s\n", "s", "bare us", "pushed us", "ratio", "update-UI ns",
                  "pushed", "idle ev. ns", "pushed");
      {
        TreeBench alone(std::atoi(argv[3]), deep, byLevel);
        std::vector<double> bare, pushed, uiBare, uiPushed, idleBare, idlePushed;
        const auto begin = Clock::now();
        double from = 0;
        for (;;) {
          const double at = std::chrono::duration<double>(Clock::now() - begin).count();
          if ((at >= from + 0.1 || at >= seconds) && !bare.empty()) {
            const double b = Summarize(bare).median, p = Summarize(pushed).median;
            std::printf("%7.1f %9.3f %9.3f %6.3f %13.1f %13.1f %13.1f %13.1f\n", from, b, p, p / b,
                        Summarize(uiBare).median, Summarize(uiPushed).median, Summarize(idleBare).median,
                        Summarize(idlePushed).median);
            for (std::vector<double> *samples : {&bare, &pushed, &uiBare, &uiPushed, &idleBare, &idlePushed})
              samples->clear();
            from = at;
          }
          if (at >= seconds)
            break;
          bare.push_back(alone.Idle(false, 1) * 1000);
          pushed.push_back(alone.Idle(true, 1) * 1000);
          uiBare.push_back(alone.PanelEvent(false, false));
          uiPushed.push_back(alone.PanelEvent(true, false));
          idleBare.push_back(alone.PanelEvent(false, true));
          idlePushed.push_back(alone.PanelEvent(true, true));
        }
      }
      wxEntryCleanup();
      return 0;
    }
    if (std::string(argv[4]) == "idle") {
      std::vector<double> pushed, bare;
      {
        TreeBench alone(std::atoi(argv[3]), deep, byLevel);
        for (int r = 0; r < std::atoi(argv[5]); ++r) {
          bare.push_back(alone.Idle(false, 1) * 1000);
          pushed.push_back(alone.Idle(true, 1) * 1000);
        }
      }
      std::printf("%s %s: idle pass %s us, without the handler %s us, ratio %s\n", argv[2], argv[3],
                  Ms(pushed).c_str(), Ms(bare).c_str(),
                  FormatSpread(CompareSamples(pushed, bare, Ratio::OursOverPeer), 3).c_str());
      wxEntryCleanup();
      return 0;
    }
    std::vector<std::unique_ptr<TreeBench>> benches;
    benches.push_back(std::make_unique<TreeBench>(std::atoi(argv[3]), deep, byLevel));
    const std::vector<Samples> samples = Measure(benches, std::atoi(argv[5]), argv[4]);
    std::printf("%s %s: full %s (clear before it %s), incremental %s, relabel %s ms\n", argv[2], argv[3],
                Ms(samples[0].full).c_str(), Ms(samples[0].clear).c_str(), Ms(samples[0].incremental).c_str(),
                Ms(samples[0].relabel).c_str());
    benches.clear();
    wxEntryCleanup();
    return 0;
  }
  const int counts[] = {1000, 5000, 20000};
  const int rounds = 11;
  for (bool deep : {false, true}) {
    std::printf("\n%s, %d rounds; ms: median (lowest-highest round)\n",
                deep ? "deep (every category the parent of four)" : "flat under one sorted parent", rounds);
    std::vector<std::unique_ptr<TreeBench>> benches;
    for (int count : counts)
      benches.push_back(std::make_unique<TreeBench>(count, deep, byLevel));
    const std::vector<Samples> at = Measure(benches, rounds, "");
    benches.clear();
    std::printf("%8s %-26s %-26s %-26s %-26s %10s %10s\n", "count", "full", "clear", "incremental", "relabel",
                "idle us", "idle bare");
    for (size_t i = 0; i < at.size(); ++i) {
      // The idle pass with one window, as the program has it.
      TreeBench alone(counts[i], deep, byLevel);
      const double idleBare = alone.Idle(false, 9), idle = alone.Idle(true, 9);
      std::printf("%8d %-26s %-26s %-26s %-26s %10.2f %10.2f\n", counts[i], Ms(at[i].full).c_str(),
                  Ms(at[i].clear).c_str(), Ms(at[i].incremental).c_str(), Ms(at[i].relabel).c_str(), idle * 1000,
                  idleBare * 1000);
    }
    std::printf("incremental / full at 5,000: %s (goal <= 0.2)\n",
                FormatSpread(CompareSamples(at[1].incremental, at[1].full, Ratio::OursOverPeer), 3).c_str());
    std::printf("growth 1,000 -> 20,000 (goal <= 25x): full %s (clear %s), incremental %s, relabel %s\n",
                Times(CompareSamples(at[2].full, at[0].full, Ratio::OursOverPeer)).c_str(),
                Times(CompareSamples(at[2].clear, at[0].clear, Ratio::OursOverPeer)).c_str(),
                Times(CompareSamples(at[2].incremental, at[0].incremental, Ratio::OursOverPeer)).c_str(),
                Times(CompareSamples(at[2].relabel, at[0].relabel, Ratio::OursOverPeer)).c_str());
    std::printf("growth 5,000 -> 20,000 (linear: 4x): full %s, incremental %s, relabel %s\n",
                Times(CompareSamples(at[2].full, at[1].full, Ratio::OursOverPeer)).c_str(),
                Times(CompareSamples(at[2].incremental, at[1].incremental, Ratio::OursOverPeer)).c_str(),
                Times(CompareSamples(at[2].relabel, at[1].relabel, Ratio::OursOverPeer)).c_str());
  }
  wxEntryCleanup();
  return 0;
}
