/* Kivora benchmarks: the one way every bench program compares itself with a
 * peer measured in the same run.
 *
 * A figure is the median of several repetitions of the subject and of the
 * peer, taken in turns (Google Benchmark's random interleaving, or rounds
 * that run every tool once), printed with its spread: the lowest and highest
 * repetition.  A ratio is the median of the peer divided by the median of the
 * subject (or the other way round, as the bench says), and its spread the
 * lowest and highest ratio of the k-th repetition of one with the k-th of the
 * other.  On a machine shared with other work only ratios within one run are
 * meaningful; the conditions line says how loaded it was and whether the run
 * was pinned to one processor.  The ratio table gives the ratio of wall times
 * and that of CPU times: a pinned run on a loaded machine waits for its
 * processor, which only the wall time counts.
 */
#ifndef KIVORA_BENCH_SUPPORT_RATIO_H
#define KIVORA_BENCH_SUPPORT_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kivora::bench {

// Median and range of a set of samples; all zero (n == 0) for no samples.
struct Spread {
  double median = 0, low = 0, high = 0;
  size_t n = 0;
};

// The median (the mean of the middle two for an even count), lowest and
// highest of `samples`, in their own unit.
Spread Summarize(std::vector<double> samples);

// Which way a ratio is taken.
enum class Ratio {
  PeerOverOurs,  // above 1: ours is faster
  OursOverPeer,  // below 1: ours is faster
};

// The ratio of the medians of `ours` and `peer` taken as `way` (its `median`),
// with the range of the ratios of the k-th sample of one and the k-th of the
// other (`low`, `high`; as many as the shorter list).  All zero when either
// list is empty or a median is not positive.
Spread CompareSamples(const std::vector<double> &ours, const std::vector<double> &peer, Ratio way);

// "12.3 (11.9-14.0)": the median and the range with `digits` significant
// figures; "-" for no samples.
std::string FormatSpread(const Spread &spread, int digits = 3);

// One line saying how the run was made: the processors this process may run
// on ("pinned to cpu 3" or "not pinned, 8 cpus"), the load average at the
// call, and the reminder that the machine may be shared.  Benches print it
// before their figures.
std::string Conditions();

// True when this process may run on exactly one processor (taskset -c N).
bool IsPinned();

// A console reporter that keeps the real time of every repetition of every
// benchmark ("function/args", e.g. "BM_Find_Trie/1000000"; the function alone
// without arguments), prints only the aggregates of repeated benchmarks and,
// on PrintRatios, a table of the comparisons added with Compare and
// ComparePairs.  Benchmarks must not set DisplayAggregatesOnly, or the
// repetitions are not seen (the median aggregate then stands alone).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter();

  void ReportRuns(const std::vector<Run> &runs) override;

  // The repetitions' times of `name` in its benchmark's time unit (real time
  // per iteration; a time set by SetIterationTime when the benchmark uses
  // manual time); empty when it did not run.
  const std::vector<double> &Samples(const std::string &name) const;

  // The repetitions' CPU times of the benchmark's main thread per iteration, in
  // the same unit.  On a loaded machine a pinned benchmark shares its
  // processor with other work, which stretches its wall time but not its CPU
  // time; the ratio table gives both.
  const std::vector<double> &CpuSamples(const std::string &name) const;

  // The value of the user counter `counter` of `name`'s last repetition; 0
  // when there is none.
  double Counter(const std::string &name, const std::string &counter) const;

  // The median of Samples(name); 0 when it did not run.
  double Time(const std::string &name) const { return Of(name).median; }

  // The median and range of Samples(name).
  Spread Of(const std::string &name) const { return Summarize(Samples(name)); }

  // A row of the ratio table: `label`, then ours and the peer as "median
  // (low-high)" of their wall times, and the ratios of wall and of CPU times
  // taken as `way`, with their ranges.  Rows whose
  // benchmarks did not run are left out.
  void Compare(const std::string &label, const std::string &ours, const std::string &peer,
               Ratio way = Ratio::PeerOverOurs);

  // Compares every benchmark whose name holds `ours` with the benchmark
  // named alike with the first `ours` replaced by `peer`, when that one ran:
  // ComparePairs("_ETree", "_Multiset") pairs BM_Insert_ETree/1000 with
  // BM_Insert_Multiset/1000.  For each subject the first pair rule added that
  // finds a peer wins.  Rows follow the order in which the subjects first ran
  // and are labelled with the subject's name.
  void ComparePairs(const std::string &ours, const std::string &peer, Ratio way = Ratio::PeerOverOurs);

  // Prints the conditions and the table of comparisons (to stdout); `title`
  // heads it.  Returns the number of rows printed.
  size_t PrintRatios(const char *title = nullptr) const;

 private:
  struct Row {
    std::string label, ours, peer;
    Ratio way;
  };
  std::map<std::string, std::vector<double>> m_samples, m_cpuSamples;
  std::map<std::string, const char *> m_units;
  std::map<std::string, std::map<std::string, double>> m_counters;
  std::vector<std::string> m_order;
  std::vector<Row> m_rows;
  std::vector<std::pair<std::pair<std::string, std::string>, Ratio>> m_pairs;
};

// Runs the benchmarks the command line selects through `reporter` with
// `repetitions` repetitions each, interleaved at random, unless the command
// line sets --benchmark_repetitions or --benchmark_enable_random_interleaving
// itself (a flag given later wins).  Call after registering, instead of
// Initialize/RunSpecifiedBenchmarks/Shutdown.  Returns 0, or 2 for an unknown
// flag (after the library's message).
int RunBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter &reporter, int repetitions = 5);

}  // namespace kivora::bench

#endif
