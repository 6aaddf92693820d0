// Views benchmark: the information pane's category rows when every one of
// 100,000 shown photos is selected, over a tree of 5,000 categories (50 top
// categories of 99 children each) with three categories per photo, against
// one pass over the same photos' category arrays counting into a hash map.
// Ours does what the pane does before it fills its list: clears the counts
// over the tree, counts, and makes every row's label in tree order; the peer
// only counts.  The list control's own insertion of the rows needs a display
// and is not measured.  After the table it prints our time divided by the
// peer's (goal: at most 3).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <unordered_map>
#include <vector>


#include "catalogue_bench_fixture.h"
#include "bench/support/ratio.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "views/photoinfo_rules.h"

namespace {

constexpr int kPhotos = 100000;
constexpr int kTops = 50;
constexpr int kChildren = 99;

// The catalogue of the benchmark, made once: every photo shown and selected.
MyKivora &Catalogue()
{
  static std::unique_ptr<MyKivora> kivora;
  if (!kivora) {
    kivora = std::make_unique<MyKivora>();
    char key[64];
    for (int t = 0; t < kTops; ++t) {
      snprintf(key, sizeof key, "||T%02d", t);
      kivora->FindOrAddCategory(key, false, nullptr);
      for (int c = 0; c < kChildren; ++c) {
        snprintf(key, sizeof key, "||T%02d/C%04d", t, t * kChildren + c);
        kivora->FindOrAddCategory(key, false, nullptr);
      }
    }
    std::mt19937 random(7);
    const size_t categories = kivora->m_categories.size();
    for (int p = 0; p < kPhotos; ++p) {
      auto *photo = new MyKivoraItem("/photos", wxString::Format("p%06d.jpg", p));
      for (int k = 0; k < 3; ++k)
        kivora->AssignCategory(kivora->m_categories[random() % categories], photo, true);
      kivora->m_photos.Add(photo);
    }
    kivora->ApplyFilter();
    for (MyKivoraItem *photo : kivora->m_shownPhotos.Items())
      kivora->m_selectedPhotos.Add(photo);
  }
  return *kivora;
}

void BM_SelectionRows(benchmark::State &state)
{
  MyKivora &kivora = Catalogue();
  for (auto _ : state) {
    std::vector<InfoRow> rows = SelectionCategoryRows(kivora);
    benchmark::DoNotOptimize(rows.data());
  }
}

void BM_HashMapCount(benchmark::State &state)
{
  MyKivora &kivora = Catalogue();
  for (auto _ : state) {
    std::unordered_map<const MyCategory *, int> counts;
    for (const MyKivoraItem *photo : kivora.m_selectedPhotos.Items())
      for (const MyCategory *category : photo->m_categories)
        ++counts[category];
    benchmark::DoNotOptimize(counts.size());
  }
}

BENCHMARK(BM_SelectionRows)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_HashMapCount)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
  // A configuration and a program folder of the benchmark's own.
  kivora::bench::CatalogueBenchSession session;
  if (!session.IsOk())
    return 1;

  kivora::bench::RatioReporter reporter;
  reporter.Compare("selection rows vs hash map count (goal <= 3)", "BM_SelectionRows", "BM_HashMapCount",
                   kivora::bench::Ratio::OursOverPeer);
  session.Run(argc, argv, reporter);
  reporter.PrintRatios("Medians of interleaved repetitions (lowest-highest); below 1: ours is faster");
  return session.Finish();
}
