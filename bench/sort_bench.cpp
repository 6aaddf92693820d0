// The quicksort family against the runtime's qsort and std::sort on 10^6
// random 32-bit items.  Every run copies the same unsorted input first (the
// copy, about 1% of a sort, is timed for every contender alike).  qsort and
// the family call their comparator through a pointer; std::sort is measured
// both with an inlined comparison and through a function pointer.  After the
// runs a table gives qsort's time divided by each one's (above 1: faster
// than qsort; goal for EQSort: 1 or more).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/ratio.h"
#include "core/sort.h"

namespace {

constexpr size_t kItems = 1000 * 1000;

const std::vector<uint32_t> &Input()
{
  static std::vector<uint32_t> input = [] {
    std::vector<uint32_t> values(kItems);
    std::mt19937 rng(77);
    for (uint32_t &value : values)
      value = static_cast<uint32_t>(rng());
    return values;
  }();
  return input;
}

int CompareWithContext(void *, const void *a, const void *b)
{
  uint32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return (x > y) - (x < y);
}

int ComparePlain(const void *a, const void *b) { return CompareWithContext(nullptr, a, b); }

bool LessThroughPointer(uint32_t a, uint32_t b);
bool (*volatile g_less)(uint32_t, uint32_t) = LessThroughPointer;
bool LessThroughPointer(uint32_t a, uint32_t b) { return a < b; }

using SortFunc = void (*)(void *, size_t, size_t, void *, ESortCmpFunc);
struct Member {
  const char *name;
  SortFunc sort;
};
const Member kMembers[] = {
    {"EQSort", EQSort},   {"EQSort00", EQSort00}, {"EQSort0", EQSort0}, {"EQSort1", EQSort1},
    {"EQSort2", EQSort2}, {"EQSort3", EQSort3},   {"EQSort4", EQSort4},
};

template <typename Sort>
void Run(benchmark::State &state, Sort sort)
{
  std::vector<uint32_t> work(kItems);
  for (auto _ : state) {
    std::copy(Input().begin(), Input().end(), work.begin());
    sort(work);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  if (!std::is_sorted(work.begin(), work.end()))
    state.SkipWithError("not sorted");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
}

void BM_Sort_Family(benchmark::State &state)
{
  const Member &member = kMembers[state.range(0)];
  state.SetLabel(member.name);
  Run(state, [&](std::vector<uint32_t> &v) {
    member.sort(v.data(), v.size(), sizeof(uint32_t), nullptr, CompareWithContext);
  });
}

void BM_Sort_qsort(benchmark::State &state)
{
  Run(state, [](std::vector<uint32_t> &v) { qsort(v.data(), v.size(), sizeof(uint32_t), ComparePlain); });
}

void BM_Sort_StdSortInline(benchmark::State &state)
{
  Run(state, [](std::vector<uint32_t> &v) { std::sort(v.begin(), v.end()); });
}

void BM_Sort_StdSortPointer(benchmark::State &state)
{
  bool (*less)(uint32_t, uint32_t) = g_less;
  Run(state, [less](std::vector<uint32_t> &v) { std::sort(v.begin(), v.end(), less); });
}

// Seven repetitions each, interleaved at random (see main); the reporter
// (bench/support/ratio.h) takes their median and range.
void Repeat(benchmark::internal::Benchmark *bench)
{
  bench->Unit(benchmark::kMillisecond)->Repetitions(7);
}

BENCHMARK(BM_Sort_Family)->DenseRange(0, 6)->Apply(Repeat);
BENCHMARK(BM_Sort_qsort)->Apply(Repeat);
BENCHMARK(BM_Sort_StdSortInline)->Apply(Repeat);
BENCHMARK(BM_Sort_StdSortPointer)->Apply(Repeat);

}  // namespace

int main(int argc, char **argv)
{
  kivora::bench::RatioReporter reporter;
  for (size_t i = 0; i < sizeof kMembers / sizeof kMembers[0]; ++i)
    reporter.Compare(kMembers[i].name, "BM_Sort_Family/" + std::to_string(i), "BM_Sort_qsort");
  reporter.Compare("std::sort, inlined", "BM_Sort_StdSortInline", "BM_Sort_qsort");
  reporter.Compare("std::sort, function pointer", "BM_Sort_StdSortPointer", "BM_Sort_qsort");
  const int status = kivora::bench::RunBenchmarks(argc, argv, reporter, 7);
  reporter.PrintRatios("10^6 random 32-bit items, medians of interleaved repetitions (lowest-highest); "
                       "the peer is qsort, above 1: faster than qsort");
  return status;
}
