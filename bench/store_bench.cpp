// Appending formatted lines to a char storage (EStringPrintf at offset E_NPOS)
// against std::string (snprintf into a line buffer, then append), for 12,500
// to 100,000 lines of the kind a folder database holds.  After the runs a
// table gives std::string's time divided by ours and our time per line
// relative to the smallest run (near 1 everywhere: linear).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// Prints the usual table, then for each line count: std::string's time / ours
// (above 1: ours is faster) and our time per line / that of the smallest run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override
  {
    // With --benchmark_repetitions the median stands for the run.
    for (const Run &run : runs) {
      if (run.error_occurred)
        continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        m_times[name] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration && m_medians.count(name) == 0)
        m_times[name] = run.GetAdjustedRealTime();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        m_medians.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const
  {
    const std::string ours = "BM_Lines_EStringPrintf/", peer = "BM_Lines_StdString/";
    std::printf("\n%10s %20s %22s\n", "lines", "std::string / ours", "per line vs 12,500");
    double base = 0;
    for (long lines : {12500L, 25000L, 50000L, 100000L}) {
      auto a = m_times.find(ours + std::to_string(lines));
      auto b = m_times.find(peer + std::to_string(lines));
      if (a == m_times.end() || b == m_times.end())
        continue;
      double perLine = a->second / (double)lines;
      if (base == 0)
        base = perLine;
      std::printf("%10ld %19.2fx %21.2fx\n", lines, b->second / a->second, perLine / base);
    }
  }

 private:
  std::map<std::string, double> m_times;
  std::set<std::string> m_medians;
};

}  // namespace

int main(int argc, char **argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
