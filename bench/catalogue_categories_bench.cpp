// Catalogue benchmark: MyKivora::FindOrAddCategory of 2,000 and 20,000 new
// categories in two orders, against the insertion as first written (the
// place of a new category found by walking the pre-order list back from its
// end, testing each entry's ancestors, until the parent's subtree is met).
//   pre-order  the order of a saved category file: every new category
//              belongs below the last subtree of the list;
//   scattered  children given round-robin to 1 % of the categories as
//              parents, so that every insertion lands inside the list.
// The peer does only the lookup and the insertions (no icons, no folders),
// so it flatters itself a little.  After the table it prints the peer's
// time divided by ours and the growth of both from 2,000 to 20,000.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>


#include "catalogue_bench_fixture.h"
#include "bench/support/ratio.h"
#include "catalogue/kivora.h"

namespace {

enum Order { kPreOrder, kScattered };

// The keys of `count` categories below `count / 100` top categories.
std::vector<wxString> Keys(int count, Order order)
{
  const int parents = count / 100;
  std::vector<wxString> keys;
  char key[64];
  if (order == kPreOrder) {
    for (int p = 0; p < parents; ++p) {
      snprintf(key, sizeof key, "||P%04d", p);
      keys.push_back(key);
      for (int c = 0; c < 99; ++c) {
        snprintf(key, sizeof key, "||P%04d/C%06d", p, p * 99 + c);
        keys.push_back(key);
      }
    }
  } else {
    for (int p = 0; p < parents; ++p) {
      snprintf(key, sizeof key, "||P%04d", p);
      keys.push_back(key);
    }
    for (int c = 0; c < count - parents; ++c) {
      snprintf(key, sizeof key, "||P%04d/C%06d", c % parents, c);
      keys.push_back(key);
    }
  }
  return keys;
}

// The insertion as first written, over the same records and lists.
struct LiteralTree {
  MyCategoryArray preorder;
  MyCategorySortedArray sorted{CompareCategoriesByName};

  ~LiteralTree()
  {
    for (MyCategory *category : preorder)
      delete category;
  }

  void Add(const wxString &key)
  {
    MyCategory probe(key, nullptr);
    if (sorted.Index(&probe) >= 0)
      return;
    MyCategory *parent = nullptr;
    if (key.AfterLast('|').Contains("/")) {
      MyCategory parentProbe(key.BeforeLast('/'), nullptr);
      const int index = sorted.Index(&parentProbe);
      parent = index >= 0 ? sorted[index] : nullptr;
    }
    auto *category = new MyCategory(key, parent);
    size_t at = preorder.size();
    if (parent) {
      for (size_t i = preorder.size(); i-- > 0;) {
        bool below = false;
        for (const MyCategory *up = preorder[i]; up && !below; up = up->m_parent)
          below = up == parent;
        if (below) {
          at = i + 1;
          break;
        }
      }
    }
    preorder.insert(preorder.begin() + at, category);
    sorted.Add(category);
  }
};

void BM_FindOrAddCategory(benchmark::State &state)
{
  const std::vector<wxString> keys = Keys(static_cast<int>(state.range(0)), Order(state.range(1)));
  for (auto _ : state) {
    auto kivora = std::make_unique<MyKivora>();
    for (const wxString &key : keys)
      benchmark::DoNotOptimize(kivora->FindOrAddCategory(key, false, nullptr));
    state.PauseTiming();
    kivora.reset();
    state.ResumeTiming();
  }
}

void BM_LiteralInsertion(benchmark::State &state)
{
  const std::vector<wxString> keys = Keys(static_cast<int>(state.range(0)), Order(state.range(1)));
  for (auto _ : state) {
    auto tree = std::make_unique<LiteralTree>();
    for (const wxString &key : keys)
      tree->Add(key);
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FindOrAddCategory)
    ->ArgsProduct({{2000, 20000}, {kPreOrder, kScattered}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_LiteralInsertion)
    ->ArgsProduct({{2000, 20000}, {kPreOrder, kScattered}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// The medians of the repetitions (bench/support/ratio.h), printed as the
// table of orders and sizes after the comparisons.
class RatioReporter : public kivora::bench::RatioReporter {
 public:
  RatioReporter()
  {
    for (const char *count : {"2000", "20000"})
      for (const char *order : {"0", "1"})
        Compare(std::string("FindOrAddCategory/") + count + "/" + order,
                std::string("BM_FindOrAddCategory/") + count + "/" + order,
                std::string("BM_LiteralInsertion/") + count + "/" + order);
  }

  void PrintRatios()
  {
    kivora::bench::RatioReporter::PrintRatios("Medians of interleaved repetitions (lowest-highest); "
                                              "order 0 pre-order, 1 scattered");
    const char *const orders[] = {"pre-order", "scattered"};
    std::printf("\n%-10s %9s %9s %9s %9s %10s %12s %12s\n", "order", "ours 2k", "ours 20k", "peer 2k",
                "peer 20k", "peer/ours", "our growth", "peer growth");
    for (int o = 0; o < 2; ++o) {
      const double small = Ms("BM_FindOrAddCategory", 2000, o);
      const double large = Ms("BM_FindOrAddCategory", 20000, o);
      const double peerSmall = Ms("BM_LiteralInsertion", 2000, o);
      const double peer = Ms("BM_LiteralInsertion", 20000, o);
      std::printf("%-10s %9.2f %9.2f %9.2f %9.2f %9.2fx %11.1fx %11.1fx\n", orders[o], small, large, peerSmall,
                  peer, peer / large, large / small, peer / peerSmall);
    }
  }

 private:
  double Ms(const char *name, int count, int order) const
  {
    return Time(std::string(name) + "/" + std::to_string(count) + "/" + std::to_string(order));
  }
};

} // namespace

int main(int argc, char **argv)
{
  // A configuration and a program folder of the benchmark's own.
  kivora::bench::CatalogueBenchSession session;
  if (!session.IsOk())
    return 1;

  RatioReporter reporter;
  session.Run(argc, argv, reporter);
  reporter.PrintRatios();
  return session.Finish();
}
