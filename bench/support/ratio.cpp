// The comparisons of every bench program: medians of interleaved repetitions
// with their spread (see ratio.h).
#include "bench/support/ratio.h"

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>

namespace kivora::bench {

// The samples are taken by value because they are sorted here. The caller's list keeps its order
// of repetitions, which CompareSamples needs to pair them.
Spread Summarize(std::vector<double> samples)
{
  Spread spread;
  if (samples.empty())
    return spread;
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  spread.n = n;
  spread.low = samples.front();
  spread.high = samples.back();
  // Samples 4, 1, 3, 2 sort to 1, 2, 3, 4 and give (2 + 3) / 2 = 2.5; with three samples the
  // middle one is taken as it is.
  spread.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return spread;
}

// The median comes from the two medians, the range from the pairs. Ours 1, 2, 4 against peer 3, 2,
// 8 as peer over ours gives 3 / 2 = 1.5 with a range of 1 to 3, although the median of the pair
// ratios 3, 1, 2 would be 2.
Spread CompareSamples(const std::vector<double> &ours, const std::vector<double> &peer, Ratio way)
{
  Spread result;
  const Spread a = Summarize(ours), b = Summarize(peer);
  if (a.n == 0 || b.n == 0 || a.median <= 0 || b.median <= 0)
    return result;
  auto ratio = [way](double o, double p) { return way == Ratio::PeerOverOurs ? p / o : o / p; };
  result.median = ratio(a.median, b.median);
  // These starting values make the first usable pair set both ends of the range.
  result.low = HUGE_VAL;
  result.high = 0;
  const size_t n = std::min(ours.size(), peer.size());
  for (size_t k = 0; k < n; ++k) {
    // A time of zero or less gives no meaningful ratio, so the pair is passed over and not counted
    // in n.
    if (ours[k] <= 0 || peer[k] <= 0)
      continue;
    const double r = ratio(ours[k], peer[k]);
    result.low = std::min(result.low, r);
    result.high = std::max(result.high, r);
    ++result.n;
  }
  // Positive medians do not ensure a usable pair: 0, 1 against 1, 0 has medians of 0.5 but no pair
  // without a zero. The range then shrinks to the median and n stays 0.
  if (result.n == 0)
    result.low = result.high = result.median;
  return result;
}

namespace {

std::string Figure(double value, int digits)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  // %g turns 1234 into 1.23e+03 with three digits: print whole numbers whole.
  if (std::strchr(text, 'e') && std::fabs(value) < 1e15)
    std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// Seconds per unit of a Google Benchmark time unit string.
double UnitSeconds(const std::string &unit)
{
  if (unit == "ns")
    return 1e-9;
  if (unit == "us")
    return 1e-6;
  if (unit == "ms")
    return 1e-3;
  return 1;
}

// "1.54 ms (1.52-1.60)": a time spread in `unit`, shown in the unit that puts
// its median between 1 and 1000.
std::string FormatTime(Spread spread, const std::string &unit)
{
  double scale = UnitSeconds(unit);
  const char *names[] = {"ns", "us", "ms", "s"};
  const double sizes[] = {1e-9, 1e-6, 1e-3, 1};
  // Seconds remain the choice when the median is 1000 s or more and no unit in the loop fits.
  int pick = 3;
  // The smallest unit that keeps the median below 1000 wins. For 1540 us, or 0.00154 s, the limits
  // of ns (1e-6) and us (1e-3) are too low and that of ms (1) fits; the factor 1e-6 / 1e-3 turns
  // 1540 into 1.54.
  for (int i = 0; i < 4; ++i)
    if (spread.median * scale < sizes[i] * 1000) {
      pick = i;
      break;
    }
  const double factor = scale / sizes[pick];
  // The low and high ends are scaled by the median's factor, so that one unit name holds for all
  // three figures.
  spread.median *= factor;
  spread.low *= factor;
  spread.high *= factor;
  return FormatSpread(spread) + " " + names[pick];
}

// Whether `a` comes before `b` with runs of digits compared as numbers
// ("find/9" before "find/10").
bool NaturalLess(const std::string &a, const std::string &b)
{
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isdigit((unsigned char)a[i]) && isdigit((unsigned char)b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && isdigit((unsigned char)a[ei]))
        ++ei;
      while (ej < b.size() && isdigit((unsigned char)b[ej]))
        ++ej;
      const std::string x = a.substr(i, ei - i), y = b.substr(j, ej - j);
      // Runs of digits are compared as text, the shorter first, so a long run cannot overflow an
      // integer: "9" precedes "10" by length, "12" precedes "15" by its characters.
      if (x.size() != y.size())
        return x.size() < y.size();
      if (x != y)
        return x < y;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j])
        return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // At least one name is used up here, and the one with nothing left comes first. Equal names give
  // false, as sorting requires of a strict order.
  return a.size() - i < b.size() - j;
}

}  // namespace

std::string FormatSpread(const Spread &spread, int digits)
{
  // Both tests are needed: CompareSamples can return a real median with n at 0, and that must be
  // printed, not replaced by a dash.
  if (spread.n == 0 && spread.median == 0)
    return "-";
  std::string text = Figure(spread.median, digits);
  // A single sample has no range worth showing.
  if (spread.n > 1)
    text += " (" + Figure(spread.low, digits) + "-" + Figure(spread.high, digits) + ")";
  return text;
}

bool IsPinned()
{
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1;
}

std::string Conditions()
{
  std::string text;
  cpu_set_t set;
  char part[128];
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1) {
    // Exactly one processor is in the set, so the loop writes the text once.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) {
        std::snprintf(part, sizeof part, "pinned to cpu %d", cpu);
        text = part;
      }
  } else {
    std::snprintf(part, sizeof part, "not pinned, %ld cpus", sysconf(_SC_NPROCESSORS_ONLN));
    text = part;
  }
  double load[3];
  // The load is left out unless all three averages were obtained.
  if (getloadavg(load, 3) == 3) {
    std::snprintf(part, sizeof part, ", load average %.1f %.1f %.1f", load[0], load[1], load[2]);
    text += part;
  }
  text += " (a shared machine: compare ratios within one run)";
  return text;
}

// Colour is used only when stdout is a terminal, so output sent to a file or a pipe holds no
// colour codes.
RatioReporter::RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

// Keeps the figures of the runs that succeeded, then passes a filtered list to the console
// reporter. Runs with an error add no samples but are still shown.
void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
  std::vector<Run> shown;
  for (const Run &run : runs) {
    // The key is built from function and arguments only, so every repetition of a benchmark lands
    // in the same list and callers can look it up by a short name.
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty())
      name += "/" + run.run_name.args;
    if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
      if (!m_samples.count(name))
        m_order.push_back(name);
      m_samples[name].push_back(run.GetAdjustedRealTime());
      // Wall and CPU times are appended together, so index k means the same run in both lists.
      m_cpuSamples[name].push_back(run.GetAdjustedCPUTime());
      m_units[name] = benchmark::GetTimeUnitString(run.time_unit);
      // Each repetition overwrites the counter, so the last one remains.
      for (const auto &[counter, value] : run.counters)
        m_counters[name][counter] = value;
    }
    // Only aggregates arrived (DisplayAggregatesOnly, report_aggregates_only):
    // the median stands for the benchmark.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred &&
        !m_samples.count(name)) {
      m_order.push_back(name);
      m_samples[name].push_back(run.GetAdjustedRealTime());
      m_cpuSamples[name].push_back(run.GetAdjustedCPUTime());
      m_units[name] = benchmark::GetTimeUnitString(run.time_unit);
    }
    // Repeated benchmarks show their aggregates only; the ratio table gives
    // the range of the repetitions.
    if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1 || run.error_occurred)
      shown.push_back(run);
  }
  if (!shown.empty())
    ConsoleReporter::ReportRuns(shown);
}

const std::vector<double> &RatioReporter::Samples(const std::string &name) const
{
  // A shared empty list lets the method return a reference for an unknown name without adding an
  // entry to the map.
  static const std::vector<double> none;
  const auto found = m_samples.find(name);
  return found == m_samples.end() ? none : found->second;
}

const std::vector<double> &RatioReporter::CpuSamples(const std::string &name) const
{
  static const std::vector<double> none;
  const auto found = m_cpuSamples.find(name);
  return found == m_cpuSamples.end() ? none : found->second;
}

double RatioReporter::Counter(const std::string &name, const std::string &counter) const
{
  const auto found = m_counters.find(name);
  if (found == m_counters.end())
    return 0;
  const auto value = found->second.find(counter);
  return value == found->second.end() ? 0 : value->second;
}

void RatioReporter::Compare(const std::string &label, const std::string &ours, const std::string &peer,
                            Ratio way)
{
  // Only the names are stored. They are looked up when the table is printed, so rows may be added
  // before the benchmarks run.
  m_rows.push_back({label, ours, peer, way});
}

void RatioReporter::ComparePairs(const std::string &ours, const std::string &peer, Ratio way)
{
  m_pairs.push_back({{ours, peer}, way});
}

size_t RatioReporter::PrintRatios(const char *title) const
{
  // Works on a copy, so the pairs found below do not pile up in the reporter when the table is
  // printed again.
  std::vector<Row> rows = m_rows;
  for (const std::string &name : m_order)
    for (const auto &[texts, way] : m_pairs) {
      const size_t at = name.find(texts.first);
      if (at == std::string::npos)
        continue;
      std::string other = name;
      other.replace(at, texts.first.size(), texts.second);
      // Without a measured partner the next rule is tried; the break further down stops at the
      // first rule that gives a row.
      if (!m_samples.count(other))
        continue;
      rows.push_back({name, name, other, way});
      break;
    }
  // Pairs found by rule are listed in the natural order of their names.
  std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(m_rows.size()), rows.end(),
                   [](const Row &a, const Row &b) { return NaturalLess(a.ours, b.ours); });
  std::vector<std::vector<std::string>> table;
  for (const Row &row : rows) {
    const auto &ours = Samples(row.ours), &peer = Samples(row.peer);
    if (ours.empty() || peer.empty())
      continue;
    const char *way = row.way == Ratio::PeerOverOurs ? " peer/ours" : " ours/peer";
    // The lookup of the unit cannot throw here: a name with samples had its unit recorded in the
    // same step.
    table.push_back({row.label, FormatTime(Summarize(ours), m_units.at(row.ours)),
                     FormatTime(Summarize(peer), m_units.at(row.peer)),
                     FormatSpread(CompareSamples(ours, peer, row.way)) + way,
                     FormatSpread(CompareSamples(CpuSamples(row.ours), CpuSamples(row.peer), row.way)) + way});
  }
  if (table.empty())
    return 0;
  // The heading goes in only after the test for an empty table, and it takes part in the column
  // widths. The row count returned below leaves it out.
  table.insert(table.begin(), {"", "ours (wall)", "peer (wall)", "ratio of wall times", "ratio of CPU times"});
  size_t width[5] = {0, 0, 0, 0, 0};
  for (const auto &line : table)
    for (size_t c = 0; c < 5; ++c)
      width[c] = std::max(width[c], line[c].size());
  std::printf("\n%s\n%s\n", title ? title : "Medians of interleaved repetitions (lowest-highest)",
              Conditions().c_str());
  for (const auto &line : table)
    std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", int(width[0]), line[0].c_str(), int(width[1]), line[1].c_str(),
                int(width[2]), line[2].c_str(), int(width[3]), line[3].c_str(), line[4].c_str());
  return table.size() - 1;
}

int RunBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter &reporter, int repetitions)
{
  // These strings must live until the library has read its flags, because the argument list holds
  // pointers into them.
  std::vector<std::string> front = {"--benchmark_enable_random_interleaving=true",
                                    "--benchmark_repetitions=" + std::to_string(repetitions)};
  std::vector<char *> args(argv, argv + argc);
  // The defaults go right behind the program name and thus before the user's flags, which lets the
  // user's value win.
  args.insert(args.begin() + (argc > 0 ? 1 : 0), {&front[0][0], &front[1][0]});
  // The count is taken before the closing null pointer is added, so that pointer is not counted as
  // an argument.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  // Initialize removes the flags it knows from the list, so whatever is left besides the program
  // name is unknown.
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return 2;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kivora::bench
