// The category tree's quick find at scale: one keystroke in the real find
// box of a shown window (it needs a display:
// tests/support/on-display.sh build/bench/views_treefind_bench) over a
// catalogue of 1,000, 5,000 and 20,000 categories, flat under one sorted
// parent and deep (every category the parent of four).  A keystroke is timed
// from the box's new text to the resynchronised tree: the text event (every
// item deleted and the narrowed set made again), the window's idle pass (the
// generic tree lays its items out there) and the tree's repaint.  Three
// keystrokes: the first character of a find, a second one that narrows it,
// and the backspace that gives back the full tree; then one key against two
// keys that arrive together (queued while the tree was busy) and end on the
// same text, which should cost one rebuild.  The sizes are measured
// interleaved, round after round, so that the load of the shared machine
// falls on all of them alike; medians and the spread (lowest to highest) of
// the rounds are printed with the growth from 1,000 to 20,000.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "bench/support/ratio.h"
#include "catalogue/kivora.h"
#include "files/programdir.h"
#include "tests/support/treepanel.h"
#include "views/treecat.h"
#include "views/treecat_ctrl.h"

namespace {

using Clock = std::chrono::steady_clock;

using kivora::bench::CompareSamples;
using kivora::bench::FormatSpread;
using kivora::bench::Ratio;
using kivora::bench::Spread;
using kivora::bench::Summarize;

// One catalogue with its tree in a shown window.
class Fixture {
 public:
  Fixture(int count, bool deep)
  {
    m_frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 700));
    // Pushed once the categories are in (below).
    const kivora::test::TreePanel built =
        kivora::test::BuildTreePanel(m_frame, &m_kivora, wxSize(380, 600), false);
    wxPanel *panel = built.panel;
    m_box = built.find;
    m_tree = built.tree;
    m_treeCat = built.treeCat;
    m_frame->Show();

    // Names in no order, "c" and a number below 100,003: a first digit
    // matches about a third of them, two digits a few percent.
    std::vector<wxString> paths;
    const wxString top = deep ? "Deep" : "Flat";
    paths.push_back(top);
    for (int i = 1; i < count; ++i) {
      const wxString name = wxString::Format("c%d", (i * 7919) % 100003);
      paths.push_back((deep ? paths[static_cast<size_t>((i - 1) / 4)] : top) + "/" + name);
    }
    for (const wxString &path : paths)
      m_kivora.FindOrAddCategory(path, false, nullptr);
    if (!deep)
      m_kivora.m_categories[0]->m_flags |= CAT_SORTED;
    panel->PushEventHandler(m_treeCat);
    Settle();
    m_panel = panel;
  }

  ~Fixture()
  {
    m_panel->PopEventHandler(false);
    delete m_treeCat;
    m_frame->Destroy();
    Settle();
  }

  // Milliseconds from the box's new text to the painted tree: `before` is
  // the find, then the box gets each of `after` in turn (the text event of
  // each, as keystrokes send them; several when keys arrive together), then
  // one idle pass and the repaint.
  double Keystroke(const wxString &before, std::initializer_list<const char *> after)
  {
    m_box->ChangeValue(before); // no event: the find is set by hand
    m_treeCat->SetFindText(before);
    Settle();
    const auto start = Clock::now();
    for (const char *text : after)
      m_box->SetValue(text);
    wxTheApp->ProcessIdle();
    m_tree->Update();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

  size_t Items() const { return m_tree->GetCount(); }

 private:
  static void Settle()
  {
    for (int i = 0; i < 3; ++i) {
      while (wxTheApp->Pending())
        wxTheApp->Dispatch();
      wxTheApp->ProcessIdle();
    }
  }

  MyKivora m_kivora;
  wxFrame *m_frame = nullptr;
  wxPanel *m_panel = nullptr;
  wxTextCtrl *m_box = nullptr;
  MyTreeCtrlCat *m_tree = nullptr;
  MyTreeCat *m_treeCat = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "no display: run it through tests/support/on-display.sh\n");
    return 2;
  }
  wxTheApp->CallOnInit();
  SetCatalogueProgramDir("/nonexistent-kivora-bench");

  std::printf("%s\n", kivora::bench::Conditions().c_str());
  const int counts[] = {1000, 5000, 20000};
  const struct {
    const char *what, *before;
    std::initializer_list<const char *> after;
  } keys[] = {
      {"first key \"1\"", "", {"1"}},
      {"second key \"12\"", "1", {"12"}},
      {"backspace to \"\"", "1", {""}},
      {"one key, \"1\" to \"13\"", "1", {"13"}},
      {"two keys arriving together, \"1\" to \"12\" to \"13\"", "1", {"12", "13"}},
  };
  const int rounds = 15;
  for (bool deep : {false, true}) {
    std::printf("\n%s\n", deep ? "deep (every category the parent of four)" : "flat under one sorted parent");
    std::vector<std::unique_ptr<Fixture>> fixtures;
    for (int count : counts)
      fixtures.push_back(std::make_unique<Fixture>(count, deep));
    std::vector<double> last[3], single[3];
    for (const auto &key : keys) {
      std::vector<double> times[3];
      for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < 3; ++i)
          times[i].push_back(fixtures[i]->Keystroke(key.before, key.after));
      std::printf("  %s, ms per keystroke, median (lowest-highest) of %d rounds\n", key.what, rounds);
      for (size_t i = 0; i < 3; ++i)
        std::printf("    %6d categories: %-24s %zu items after\n", counts[i], FormatSpread(Summarize(times[i])).c_str(),
                    fixtures[i]->Items());
      const Spread growth = CompareSamples(times[2], times[0], Ratio::OursOverPeer);
      const Spread at5000 = CompareSamples(times[1], times[0], Ratio::OursOverPeer);
      const Spread upper = CompareSamples(times[2], times[1], Ratio::OursOverPeer);
      std::printf("    growth 1,000 -> 5,000: %s; 5,000 -> 20,000: %s; 1,000 -> 20,000: %s (goal <= 25x)\n",
                  FormatSpread(at5000).c_str(), FormatSpread(upper).c_str(), FormatSpread(growth).c_str());
      for (size_t i = 0; i < 3; ++i) {
        single[i].swap(last[i]);
        last[i] = times[i];
      }
    }
    // The last two rows end on the same find: keys that arrive together cost
    // about what one key does.
    std::printf("  two keys together / one key:");
    for (size_t i = 0; i < 3; ++i)
      std::printf(" %d: %s", counts[i], FormatSpread(CompareSamples(last[i], single[i], Ratio::OursOverPeer)).c_str());
    std::printf(" (goal about 1, at most 2)\n");
  }
  wxEntryCleanup();
  return 0;
}
