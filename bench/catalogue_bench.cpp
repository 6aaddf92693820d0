// Catalogue benchmarks: MyKivora::ApplyFilter on 10^4 and 10^5 photos with
// 5,000 categories (both lists empty; three show categories in intersection
// mode; an excluding list of ten categories), against the per-photo
// algorithm as first written (both lists rebuilt for every photo, one sorted
// insertion per shown photo), which runs at 10^4 photos only: at 10^5 its
// thumbnail queue alone moves 10^10 pointers.  And MyKivora::LoadCategories
// of 5,000 and 20,000 lines, against reading and trimming the same lines with
// the toolkit's text file (the floor any reader pays).
//
// ApplyFilter is timed twice: rebuilds back to back (10^4 photos then stay in
// the processor's caches, 10^5 do not) and rebuilds that each start with
// cold caches, as in the program, where a rebuild follows a click.  After
// the table it prints the peer's time divided by ours and the growth of our
// times from the smaller to the larger size.  Goals: ApplyFilter at 10^5
// photos under 30 ms, growth from 10^4 to 10^5 at most 12x; LoadCategories
// growing about linearly (4x for 4x the lines).
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <wx/filefn.h>

#include "catalogue_bench_fixture.h"
#include "catalogue/kivora.h"

namespace {

using kivora::bench::AssignPhotos;
using kivora::bench::PhotoName;
using kivora::bench::Repeat;

constexpr int kTops = 50, kChildren = 99; // 50 + 50 * 99 = 5,000 categories

enum Scenario { kEmptyLists, kThreeShownIntersection, kExcludingList };

wxString g_folder; // the benchmark's own program folder

// A catalogue of 5,000 categories (top "Tnn" with children "Tnn/Cmm") and
// `photos` photos, each holding a random child and, each with probability
// one half, T00/C00, T01/C00 and T02/C00 (so that an intersection of the
// three tops shows about an eighth of them).
std::unique_ptr<MyKivora> MakeCatalogue(int photos)
{
  auto kivora = std::make_unique<MyKivora>();
  std::vector<MyCategory *> sorted;
  std::vector<MyCategory *> children;
  char name[32];
  for (int t = 0; t < kTops; ++t) {
    snprintf(name, sizeof name, "||T%02d", t);
    auto *top = new MyCategory(name, nullptr);
    kivora->m_categories.push_back(top);
    sorted.push_back(top);
    for (int c = 0; c < kChildren; ++c) {
      snprintf(name, sizeof name, "||T%02d/C%02d", t, c);
      auto *child = new MyCategory(name, top);
      kivora->m_categories.push_back(child);
      sorted.push_back(child);
      children.push_back(child);
    }
  }
  std::sort(sorted.begin(), sorted.end(),
            [](MyCategory *a, MyCategory *b) { return CompareCategoriesByName(a, b) < 0; });
  kivora->m_sortedCategories.AssignSorted(std::move(sorted));

  std::mt19937 random(12345);
  AssignPhotos(*kivora, photos, [&](int i) {
    char folder[32];
    snprintf(folder, sizeof folder, "/photos/%03d", i % 997);
    auto *photo = new MyKivoraItem(folder, PhotoName(i));
    photo->m_categories.push_back(children[random() % children.size()]);
    for (int t = 0; t < 3; ++t)
      if (random() % 2)
        photo->m_categories.push_back(children[static_cast<size_t>(t * kChildren)]);
    return photo;
  });
  return kivora;
}

void SetScenario(MyKivora &kivora, Scenario scenario)
{
  for (MyCategory *category : kivora.m_categories)
    category->m_flags &= ~(CAT_FILTER | CAT_EXCLUDE);
  kivora.m_showAll = true;
  kivora.m_excludeAll = false;
  const size_t topStride = 1 + kChildren;
  if (scenario == kThreeShownIntersection)
    for (size_t t = 0; t < 3; ++t)
      kivora.m_categories[t * topStride]->m_flags |= CAT_FILTER;
  if (scenario == kExcludingList)
    for (size_t t = 10; t < 20; ++t)
      kivora.m_categories[t * topStride]->m_flags |= CAT_EXCLUDE;
}

// The catalogues made so far, by number of photos; emptied by main while the
// toolkit still runs.
std::map<int, std::unique_ptr<MyKivora>> g_catalogues;

MyKivora &Catalogue(int photos)
{
  std::unique_ptr<MyKivora> &kivora = g_catalogues[photos];
  if (!kivora)
    kivora = MakeCatalogue(photos);
  return *kivora;
}

// Evicts the catalogue from the processor's caches by walking a buffer
// larger than any of them.
void EvictCaches()
{
  static std::vector<char> buffer(64 << 20);
  for (size_t i = 0; i < buffer.size(); i += 64)
    buffer[i] = static_cast<char>(buffer[i] + 1);
  benchmark::ClobberMemory();
}

// range(2): 1 = every rebuild starts with cold caches, as in the program,
// where a rebuild follows a click and never another rebuild; 0 = rebuilds
// back to back, so that 10^4 photos stay in the caches.
void BM_ApplyFilter(benchmark::State &state)
{
  MyKivora &kivora = Catalogue(static_cast<int>(state.range(1)));
  SetScenario(kivora, static_cast<Scenario>(state.range(0)));
  const bool cold = state.range(2) != 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      EvictCaches();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(kivora.ApplyFilter());
  }
  state.counters["shown"] = static_cast<double>(kivora.m_shownPhotos.GetCount());
}

// The per-photo algorithm as first written: for every photo the two lists
// are built from all categories, the ancestors are looked up in them, and a
// passing photo is inserted into the sorted shown list and the descending
// thumbnail queue (at its front, every time).
void PeerFilter(MyKivora &kivora)
{
  kivora.m_shownPhotos.Empty();
  kivora.m_thumbQueue.Empty();
  for (MyKivoraItem *photo : kivora.m_photos.Items()) {
    std::vector<MyCategory *> show, exclude;
    for (MyCategory *c : kivora.m_categories) {
      if (c->m_flags & CAT_FILTER)
        show.push_back(c);
      else if (c->m_flags & CAT_EXCLUDE)
        exclude.push_back(c);
    }
    std::vector<bool> shown(show.size()), excluded(exclude.size());
    for (MyCategory *held : photo->m_categories)
      for (MyCategory *c = held; c; c = c->m_parent) {
        if (c->m_flags & CAT_FILTER) {
          auto at = std::find(show.begin(), show.end(), c);
          if (at != show.end())
            shown[static_cast<size_t>(at - show.begin())] = true;
        } else if (c->m_flags & CAT_EXCLUDE) {
          auto at = std::find(exclude.begin(), exclude.end(), c);
          if (at != exclude.end())
            excluded[static_cast<size_t>(at - exclude.begin())] = true;
        }
      }
    const size_t s = static_cast<size_t>(std::count(shown.begin(), shown.end(), true));
    const size_t x = static_cast<size_t>(std::count(excluded.begin(), excluded.end(), true));
    const bool passes = show.empty() || (kivora.m_showAll ? s == show.size() : s > 0);
    const bool fails = !exclude.empty() && (kivora.m_excludeAll ? x == exclude.size() : x > 0);
    if (!passes || fails)
      continue;
    kivora.m_shownPhotos.Add(photo);
    if (!photo->m_thumbnail)
      kivora.m_thumbQueue.Add(photo);
  }
}

void BM_ApplyFilterPeer(benchmark::State &state)
{
  MyKivora &kivora = Catalogue(static_cast<int>(state.range(1)));
  SetScenario(kivora, static_cast<Scenario>(state.range(0)));
  for (auto _ : state)
    PeerFilter(kivora);
  state.counters["shown"] = static_cast<double>(kivora.m_shownPhotos.GetCount());
}

// A category file of `lines` keys in pre-order: 20 top categories, each with
// children that have ten children of their own.
wxString CategoryFile(int lines)
{
  const wxString path = g_folder + wxString::Format("/kivora-%d.ini", lines);
  if (wxFileExists(path))
    return path;
  std::ofstream out(path.fn_str(), std::ios::binary);
  out << "<categories>\r\n";
  int written = 0;
  for (int t = 0; written < lines; ++t) {
    out << "=%||Top" << t << "\r\n";
    ++written;
    for (int c = 0; c < lines / 20 / 11 + 1 && written < lines; ++c) {
      out << "+||Top" << t << "/Child" << c << "\r\n";
      ++written;
      for (int g = 0; g < 10 && written < lines; ++g, ++written)
        out << "-||Top" << t << "/Child" << c << "/Grandchild " << g << "\r\n";
    }
  }
  out << "</categories>\r\n";
  return path;
}

void BM_LoadCategories(benchmark::State &state)
{
  const wxString path = CategoryFile(static_cast<int>(state.range(0)));
  size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto kivora = std::make_unique<MyKivora>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(kivora->LoadCategories(path));
    state.PauseTiming();
    count = kivora->m_categories.size();
    kivora.reset();
    state.ResumeTiming();
  }
  state.counters["categories"] = static_cast<double>(count);
}

void BM_ReadLinesPeer(benchmark::State &state)
{
  const wxString path = CategoryFile(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(kivora::bench::ReadAndTrimLines(path));
}

BENCHMARK(BM_ApplyFilter)->ArgsProduct({{0, 1, 2}, {10000, 100000}, {0, 1}})->Apply(Repeat);
BENCHMARK(BM_ApplyFilterPeer)->ArgsProduct({{0, 1, 2}, {10000}})->Apply(Repeat);
BENCHMARK(BM_LoadCategories)->Arg(5000)->Arg(20000)->Apply(Repeat);
BENCHMARK(BM_ReadLinesPeer)->Arg(5000)->Arg(20000)->Apply(Repeat);

// Prints the usual table, then the ratios.
class RatioReporter : public kivora::bench::RatioReporter {
 public:
  RatioReporter()
  {
    for (int cold = 0; cold < 2; ++cold)
      for (int s = 0; s < 3; ++s)
        Compare("ApplyFilter " + std::to_string(s) + (cold ? " cold" : " back to back") + " at 10^4, peer",
                "BM_ApplyFilter/" + std::to_string(s) + "/10000/" + std::to_string(cold),
                "BM_ApplyFilterPeer/" + std::to_string(s) + "/10000");
    for (const char *n : {"5000", "20000"})
      Compare(std::string("LoadCategories ") + n + " vs read + trim", std::string("BM_LoadCategories/") + n,
              std::string("BM_ReadLinesPeer/") + n);
  }

  void PrintRatios() const
  {
    kivora::bench::RatioReporter::PrintRatios("Medians of interleaved repetitions (lowest-highest)");
    static const char *const scenarios[] = {"empty lists", "3 shown, intersection", "excluding list"};
    for (int cold = 0; cold < 2; ++cold) {
      std::printf("\nApplyFilter, 5,000 categories, %s\n", cold ? "cold caches" : "back to back");
      std::printf("%-24s %12s %12s %14s %15s\n", "", "10^4 ms", "10^5 ms", "growth", "peer/ours 10^4");
      for (int s = 0; s < 3; ++s) {
        const std::string tail = "/" + std::to_string(cold);
        const double small = Time("BM_ApplyFilter/" + std::to_string(s) + "/10000" + tail);
        const double large = Time("BM_ApplyFilter/" + std::to_string(s) + "/100000" + tail);
        const double peer = Time("BM_ApplyFilterPeer/" + std::to_string(s) + "/10000");
        std::printf("%-24s %12.3f %12.3f %13.2fx %14.1fx\n", scenarios[s], small, large, large / small,
                    peer / small);
      }
    }
    const double load5 = Time("BM_LoadCategories/5000"), load20 = Time("BM_LoadCategories/20000");
    const double read5 = Time("BM_ReadLinesPeer/5000"), read20 = Time("BM_ReadLinesPeer/20000");
    std::printf("\n%-24s %12s %12s %14s\n", "LoadCategories", "5,000 ms", "20,000 ms", "growth");
    std::printf("%-24s %12.3f %12.3f %13.2fx\n", "LoadCategories", load5, load20, load20 / load5);
    std::printf("%-24s %12.3f %12.3f %13.2fx\n", "read + trim lines (peer)", read5, read20, read20 / read5);
  }
};

} // namespace

int main(int argc, char **argv)
{
  kivora::bench::CatalogueBenchSession session;
  if (!session.IsOk())
    return 1;
  g_folder = session.Folder();
  RatioReporter reporter;
  session.Run(argc, argv, reporter);
  reporter.PrintRatios();
  g_catalogues.clear();
  return session.Finish();
}
