// Appending formatted lines to a char storage (EStringPrintf at offset E_NPOS)
// against std::string (snprintf into a line buffer, then append), for 12,500
// to 100,000 lines of the kind a folder database holds.  Seven repetitions
// interleaved at random; after the runs a table gives the medians with their
// range, std::string's time divided by ours and our time per line
// relative to the smallest run (near 1 everywhere: linear).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "core/store.h"

namespace {

const char kFormat[] = "%zu\tphoto_%05zu.jpg\t%s\r\n";
const char kComment[] = "Harbour at dusk, second roll";

void BM_Lines_EStringPrintf(benchmark::State &state)
{
  const size_t lines = (size_t)state.range(0);
  size_t bytes = 0;
  for (auto _ : state) {
    char *text = EString("");
    for (size_t i = 0; i < lines; ++i)
      EStringPrintf(&text, E_NPOS, kFormat, i * 7, i, kComment);
    bytes = EStoreHead(text)->amount - 1;
    benchmark::DoNotOptimize(text);
    EStoreFree(text);
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
}

void BM_Lines_StdString(benchmark::State &state)
{
  const size_t lines = (size_t)state.range(0);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text;
    char line[256];
    for (size_t i = 0; i < lines; ++i) {
      int n = std::snprintf(line, sizeof line, kFormat, i * 7, i, kComment);
      text.append(line, (size_t)n);
    }
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
}

BENCHMARK(BM_Lines_EStringPrintf)->Arg(12500)->Arg(25000)->Arg(50000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines_StdString)->Arg(12500)->Arg(25000)->Arg(50000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char **argv)
{
  kivora::bench::RatioReporter reporter;
  reporter.ComparePairs("_EStringPrintf/", "_StdString/");
  const int status = kivora::bench::RunBenchmarks(argc, argv, reporter, 7);
  reporter.PrintRatios("Medians of interleaved repetitions (lowest-highest); above 1: ours is faster");
  std::printf("\n%10s %26s\n", "lines", "ours per line vs 12,500");
  const double base = reporter.Of("BM_Lines_EStringPrintf/12500").median / 12500;
  for (long lines : {12500L, 25000L, 50000L, 100000L}) {
    const double time = reporter.Of("BM_Lines_EStringPrintf/" + std::to_string(lines)).median;
    if (base > 0 && time > 0)
      std::printf("%10ld %25.2fx\n", lines, time / lines / base);
  }
  return status;
}
