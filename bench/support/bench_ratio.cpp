// The ratio of the shell benches (jpeg_bench.sh, export_bench.sh), computed
// as every bench program computes it (ratio.h): each round gives one figure
// per tool, the median of that round's samples; a tool's figure is the
// median over the rounds with their range, and the ratio is taken round by
// round and reported as its median and range.
//
//   bench_ratio [--ours-over-peer] OURS PEER [START]
//
// OURS, PEER and START are prefixes of sample files PREFIX.1, PREFIX.2, ...
// (one per round, numbers one a line, in milliseconds).  START, when given, is
// the peer's start-up (its time on a 16 x 16 picture) of the same round,
// subtracted from the peer's figure before the ratio.  The ratio is the
// peer's over ours unless --ours-over-peer is given.  Prints one line:
//   ours=MED (LO-HI) peer=MED (LO-HI) start=MED ratio=MED (LO-HI) rounds=N
// and exits 1 when a file cannot be read or no round has all its files.
#include "bench/support/ratio.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kivora::bench::FormatSpread;
using kivora::bench::Summarize;

// The median of the samples of `path`; false when it cannot be read or is empty.
bool RoundMedian(const std::string &path, double *median)
{
  std::ifstream in(path);
  if (!in)
    return false;
  std::vector<double> samples;
  double value;
  while (in >> value)
    samples.push_back(value);
  if (samples.empty())
    return false;
  *median = Summarize(samples).median;
  return true;
}

}  // namespace

int main(int argc, char **argv)
{
  bool oursOverPeer = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--ours-over-peer") == 0) {
    oursOverPeer = true;
    first = 2;
  }
  if (argc - first < 2 || argc - first > 3) {
    std::fprintf(stderr, "usage: %s [--ours-over-peer] OURS PEER [START]\n", argv[0]);
    return 2;
  }
  const std::string ours = argv[first], peer = argv[first + 1];
  const std::string start = argc - first == 3 ? argv[first + 2] : "";
  std::vector<double> oursRounds, peerRounds, startRounds, ratios;
  for (int round = 1;; ++round) {
    const std::string tail = "." + std::to_string(round);
    double o, p, s = 0;
    if (!RoundMedian(ours + tail, &o) || !RoundMedian(peer + tail, &p) ||
        (!start.empty() && !RoundMedian(start + tail, &s)))
      break;
    oursRounds.push_back(o);
    peerRounds.push_back(p);
    startRounds.push_back(s);
    const double work = p - s;
    if (o > 0 && work > 0)
      ratios.push_back(oursOverPeer ? o / work : work / o);
  }
  if (oursRounds.empty()) {
    std::fprintf(stderr, "bench_ratio: no round with all of its samples\n");
    return 1;
  }
  // The ratio's median is that of the round ratios, so that a round's
  // start-up is taken off that round's peer only.
  std::printf("ours=%s peer=%s start=%s ratio=%s rounds=%zu\n", FormatSpread(Summarize(oursRounds)).c_str(),
              FormatSpread(Summarize(peerRounds)).c_str(), FormatSpread(Summarize(startRounds)).c_str(),
              ratios.empty() ? "n/a" : FormatSpread(Summarize(ratios)).c_str(), oursRounds.size());
  return 0;
}
