// Range and 10-nearest-neighbour queries on a patricia trie of Morton keys
// against the brute-force scan of a flat coordinate array, for 10^5 uniform
// random points of 32-bit coordinates in 2 and 3 dimensions.  Range boxes are
// centred on random points and sized to hold about 10 points; neighbour
// queries are centred on random points of the space (not stored ones).  Each
// query of ours includes interleaving its limits or its query point.  Five
// repetitions interleaved at random; after the runs a table gives the medians
// with their range and the scan's time divided by the trie's (above 1: the
// trie is faster).  Goal: at least 20.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "core/patrieptr.h"

namespace {

constexpr size_t kPoints = 100000, kQueries = 1024, kNeighbours = 10, kWidth = 4;

struct Space {
  size_t d = 0;
  std::vector<uint32_t> coords;       // point p's coordinates at p * d
  EPatrie *trie = nullptr;
  std::vector<uint32_t> itemPoint;    // by item: its point
  std::vector<std::vector<uint32_t>> lower, upper, query;  // per query
};

Space &SpaceOf(size_t d)
{
  static std::map<size_t, Space> spaces;
  Space &s = spaces[d];
  if (s.trie != nullptr)
    return s;
  s.d = d;
  std::mt19937 rng(static_cast<uint32_t>(2024 + d));
  s.coords.resize(kPoints * d);
  for (auto &c : s.coords)
    c = rng();
  s.trie = EPatrieInit(0);
  std::vector<unsigned char> key(d * kWidth);
  for (size_t p = 0; p < kPoints; ++p) {
    EInterleaveBits(key.data(), &s.coords[p * d], d, kWidth, 0);  // little-endian words
    ptrdiff_t item = EPatrieAdd(&s.trie, reinterpret_cast<const char *>(key.data()), key.size());
    if (static_cast<size_t>(item) >= s.itemPoint.size())
      s.itemPoint.resize(item + 1);
    s.itemPoint[item] = static_cast<uint32_t>(p);
  }
  // Half-width of a box holding about 10 of the points.
  double half = 0.5 * std::pow(10.0 / kPoints, 1.0 / d) * 4294967296.0;
  for (size_t q = 0; q < kQueries; ++q) {
    size_t centre = rng() % kPoints;
    std::vector<uint32_t> lo(d), hi(d), at(d);
    for (size_t i = 0; i < d; ++i) {
      double c = s.coords[centre * d + i];
      lo[i] = static_cast<uint32_t>(std::max(0.0, c - half));
      hi[i] = static_cast<uint32_t>(std::min(4294967295.0, c + half));
      at[i] = rng();
    }
    s.lower.push_back(lo);
    s.upper.push_back(hi);
    s.query.push_back(at);
  }
  return s;
}

// ---- ours ----

void TrieRange(benchmark::State &state, size_t d)
{
  Space &s = SpaceOf(d);
  uint32_t *work = static_cast<uint32_t *>(EStoreInit(4, 1, 64));
  uint32_t *items = static_cast<uint32_t *>(EStoreInit(4, 0, 256));
  std::vector<unsigned char> lo(d * kWidth), hi(d * kWidth);
  size_t q = 0, found = 0;
  for (auto _ : state) {
    EInterleaveBits(lo.data(), s.lower[q].data(), d, kWidth, 0);
    EInterleaveBits(hi.data(), s.upper[q].data(), d, kWidth, 0);
    EStoreHead(items)->amount = 0;
    EPatriePtrRange(&work, s.trie, &items, lo.data(), hi.data(), d, kWidth);
    found += EStoreHead(items)->amount;
    q = (q + 1) % kQueries;
  }
  state.counters["points/query"] = static_cast<double>(found) / state.iterations();
  EStoreFree(work);
  EStoreFree(items);
}

void TrieNearest(benchmark::State &state, size_t d, bool euclid)
{
  Space &s = SpaceOf(d);
  uint32_t *items = static_cast<uint32_t *>(EStoreInit(4, 0, 64));
  long double *dist = static_cast<long double *>(EStoreInit(E_KNN_DISTANCE_SIZE, 0, 64));
  std::vector<unsigned char> key(d * kWidth);
  size_t q = 0;
  for (auto _ : state) {
    EInterleaveBits(key.data(), s.query[q].data(), d, kWidth, 0);
    EStoreHead(items)->amount = 0;
    EStoreHead(dist)->amount = 0;
    if (euclid)
      EPatriekNNEuclid(s.trie, kNeighbours, &items, &dist, key.data(), d, kWidth);
    else
      EPatriekNNManhattan(s.trie, kNeighbours, &items, &dist, key.data(), d, kWidth);
    benchmark::DoNotOptimize(items[0]);
    q = (q + 1) % kQueries;
  }
  EStoreFree(items);
  EStoreFree(dist);
}

// ---- the brute-force scan ----

void ScanRange(benchmark::State &state, size_t d)
{
  Space &s = SpaceOf(d);
  std::vector<uint32_t> found;
  found.reserve(256);
  size_t q = 0;
  for (auto _ : state) {
    found.clear();
    const uint32_t *lo = s.lower[q].data(), *hi = s.upper[q].data();
    for (size_t p = 0; p < kPoints; ++p) {
      const uint32_t *c = &s.coords[p * d];
      bool inside = true;
      for (size_t i = 0; i < d; ++i)
        inside &= c[i] >= lo[i] && c[i] <= hi[i];
      if (inside)
        found.push_back(static_cast<uint32_t>(p));
    }
    benchmark::DoNotOptimize(found.data());
    q = (q + 1) % kQueries;
  }
}

// Keeps the 10 smallest distances in a sorted array: a point costs one
// distance and one comparison unless it enters the list.
void ScanNearest(benchmark::State &state, size_t d, bool euclid)
{
  Space &s = SpaceOf(d);
  size_t q = 0;
  for (auto _ : state) {
    const uint32_t *at = s.query[q].data();
    std::pair<uint64_t, uint32_t> best[kNeighbours];
    size_t have = 0;
    for (size_t p = 0; p < kPoints; ++p) {
      const uint32_t *c = &s.coords[p * d];
      uint64_t dist = 0;
      for (size_t i = 0; i < d; ++i) {
        uint64_t diff = c[i] > at[i] ? c[i] - at[i] : at[i] - c[i];
        // Squares of 32-bit differences: up to 3 * 2^64 needs a wider sum,
        // so the Euclidean scan sums squares shifted by 2 bits (its order is
        // that of the exact squares for all but near-ties).
        dist += euclid ? (diff * diff) >> 2 : diff;
      }
      if (have == kNeighbours && dist >= best[kNeighbours - 1].first)
        continue;
      size_t k = have < kNeighbours ? have++ : kNeighbours - 1;
      while (k > 0 && best[k - 1].first > dist) {
        best[k] = best[k - 1];
        --k;
      }
      best[k] = {dist, static_cast<uint32_t>(p)};
    }
    benchmark::DoNotOptimize(best);
    q = (q + 1) % kQueries;
  }
}

void Register()
{
  for (size_t d : {size_t{2}, size_t{3}}) {
    std::string dim = std::to_string(d) + "d";
    benchmark::RegisterBenchmark(("range/" + dim + "/trie").c_str(), TrieRange, d);
    benchmark::RegisterBenchmark(("range/" + dim + "/scan").c_str(), ScanRange, d);
    for (bool euclid : {false, true}) {
      std::string name = (euclid ? "knn10-euclid/" : "knn10-manhattan/") + dim;
      benchmark::RegisterBenchmark((name + "/trie").c_str(), TrieNearest, d, euclid);
      benchmark::RegisterBenchmark((name + "/scan").c_str(), ScanNearest, d, euclid);
    }
  }
}


}  // namespace

int main(int argc, char **argv)
{
  Register();
  kivora::bench::RatioReporter reporter;
  reporter.ComparePairs("/trie", "/scan");
  const int status = kivora::bench::RunBenchmarks(argc, argv, reporter, 5);
  reporter.PrintRatios("Medians of interleaved repetitions (lowest-highest); above 1: the trie is faster");
  return status;
}
