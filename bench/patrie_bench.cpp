// The patricia trie against std::unordered_map<std::string, uint32_t> and
// std::map<std::string, uint32_t>: find, add and remove of 10^5 and 10^6 keys,
// on photo paths as a catalogue holds them (long shared starts) and on random
// keys of 8 to 32 bytes (zero bytes included).  Keys are visited in a shuffled
// order.  Heap bytes per key are measured with mallinfo2 around building each
// container.  Five repetitions of each, interleaved at random; after the runs
// a table gives the medians with their range and each peer's time divided by
// the trie's (above 1: the trie is faster), then the bytes per key.
// Goals: find on paths within 1.5x of unordered_map (ratio >= 0.67) and faster
// than std::map; fewer bytes per key than std::map.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/ratio.h"
#include "core/patrie.h"

namespace {

struct KeySet {
  std::vector<std::string> keys;  // in adding order
  std::vector<uint32_t> order;    // a shuffled visiting order
};

// Photo paths: a few roots (home folder, camera card, scans, a NAS), dated
// event folders of 40 to 400 pictures each, camera-style file names.
std::vector<std::string> PhotoPaths(size_t count)
{
  static const char *roots[] = {"/home/ann/Pictures/", "/media/ann/EOS_DIGITAL/DCIM/",
                                "/home/ann/Pictures/Scans/", "/mnt/nas/photo/archive/"};
  static const char *events[] = {"Holiday Crete",   "Birthday Anna", "Garden",
                                 "Wedding Tom and Lisa", "Christmas",   "Hiking Alps",
                                 "School concert", "Zoo",           "Family visit",
                                 "City trip Prague"};
  static const char *patterns[] = {"IMG_%04u.JPG", "DSC%05u.jpg", "P%07u.JPG", "DSCF%04u.JPG"};
  std::mt19937 rng(1998);
  std::set<std::string> seen;
  std::vector<std::string> paths;
  while (paths.size() < count) {
    unsigned year = 1998 + rng() % 27, month = 1 + rng() % 12, day = 1 + rng() % 28;
    char folder[160];
    std::snprintf(folder, sizeof folder, "%s%u/%u-%02u-%02u %s/", roots[rng() % 4], year, year, month,
                  day, events[rng() % 10]);
    const char *pattern = patterns[rng() % 4];
    unsigned first = rng() % 9000, files = 40 + rng() % 360;
    for (unsigned i = 0; i < files && paths.size() < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, pattern, first + i);
      std::string path = std::string(folder) + name;
      if (seen.insert(path).second)
        paths.push_back(std::move(path));
    }
  }
  return paths;
}

std::vector<std::string> RandomKeys(size_t count)
{
  std::mt19937 rng(32);
  std::set<std::string> seen;
  std::vector<std::string> keys;
  while (keys.size() < count) {
    std::string key(8 + rng() % 25, '\0');
    for (char &c : key)
      c = static_cast<char>(rng());
    if (seen.insert(key).second)
      keys.push_back(std::move(key));
  }
  return keys;
}

const KeySet &Keys(bool paths, size_t count)
{
  static std::map<std::pair<bool, size_t>, KeySet> sets;
  KeySet &set = sets[{paths, count}];
  if (set.keys.empty()) {
    set.keys = paths ? PhotoPaths(count) : RandomKeys(count);
    set.order.resize(count);
    for (uint32_t i = 0; i < count; ++i)
      set.order[i] = i;
    std::shuffle(set.order.begin(), set.order.end(), std::mt19937(7));
  }
  return set;
}

size_t HeapBytes()
{
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The three contenders behind one small interface.
struct Trie {
  EPatrie *trie = EPatrieInit(1024); // the catalogue's initial key room
  std::vector<uint32_t> items;
  ~Trie() { EPatrieFree(trie); }
  void Add(const KeySet &set)
  {
    items.resize(set.keys.size());
    for (size_t i = 0; i < set.keys.size(); ++i)
      items[i] = static_cast<uint32_t>(EPatrieAdd(&trie, set.keys[i].data(), set.keys[i].size()));
  }
  size_t Find(const std::string &key) const { return EPatrieFind(trie, key.data(), key.size()); }
  void Remove(const KeySet &, uint32_t i) { EPatrieRemove(&trie, items[i]); }
  size_t HarnessBytes() const { return items.capacity() * sizeof(uint32_t); } // not the trie's
};

template <typename Map>
struct Std {
  Map map;
  void Add(const KeySet &set)
  {
    for (size_t i = 0; i < set.keys.size(); ++i)
      map.emplace(set.keys[i], static_cast<uint32_t>(i));
  }
  size_t Find(const std::string &key) const
  {
    auto found = map.find(key);
    return found == map.end() ? E_NPOS : found->second;
  }
  void Remove(const KeySet &set, uint32_t i) { map.erase(set.keys[i]); }
  size_t HarnessBytes() const { return 0; }
};
using UnorderedMap = Std<std::unordered_map<std::string, uint32_t>>;
using OrderedMap = Std<std::map<std::string, uint32_t>>;

template <typename C>
void Find(benchmark::State &state, bool paths, size_t count)
{
  const KeySet &set = Keys(paths, count);
  size_t before = HeapBytes();
  C container;
  container.Add(set);
  double bytes = static_cast<double>(HeapBytes() - before - container.HarnessBytes()) / count;
  size_t misses = 0;
  for (auto _ : state)
    for (uint32_t i : set.order)
      misses += container.Find(set.keys[i]) == E_NPOS;
  if (misses != 0)
    state.SkipWithError("a key was not found");
  state.counters["bytes/key"] = bytes;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

template <typename C>
void Add(benchmark::State &state, bool paths, size_t count)
{
  const KeySet &set = Keys(paths, count);
  for (auto _ : state) {
    C *container = new C;
    container->Add(set);
    benchmark::DoNotOptimize(container);
    state.PauseTiming();
    delete container;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

template <typename C>
void Remove(benchmark::State &state, bool paths, size_t count)
{
  const KeySet &set = Keys(paths, count);
  for (auto _ : state) {
    state.PauseTiming();
    C *container = new C;
    container->Add(set);
    state.ResumeTiming();
    for (uint32_t i : set.order)
      container->Remove(set, i);
    benchmark::DoNotOptimize(container);
    state.PauseTiming();
    delete container;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

const char *kContenders[] = {"trie", "unordered_map", "map"};

template <typename C>
void RegisterContender(const std::string &name, bool paths, size_t count, int iterations)
{
  const std::string suffix = std::string(paths ? "paths/" : "random/") + std::to_string(count) + "/" + name;
  benchmark::RegisterBenchmark(("find/" + suffix).c_str(), Find<C>, paths, count)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("add/" + suffix).c_str(), Add<C>, paths, count)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(iterations);
  benchmark::RegisterBenchmark(("remove/" + suffix).c_str(), Remove<C>, paths, count)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(iterations);
}

}  // namespace

int main(int argc, char **argv)
{
  for (bool paths : {true, false})
    for (size_t count : {size_t{100000}, size_t{1000000}}) {
      int iterations = count > 100000 ? 2 : 10;
      RegisterContender<Trie>(kContenders[0], paths, count, iterations);
      RegisterContender<UnorderedMap>(kContenders[1], paths, count, iterations);
      RegisterContender<OrderedMap>(kContenders[2], paths, count, iterations);
    }
  using kivora::bench::Ratio;
  kivora::bench::RatioReporter reporter;
  for (const char *op : {"find", "add", "remove"})
    for (const char *keys : {"paths", "random"})
      for (const char *count : {"100000", "1000000"})
        for (const char *peer : {"unordered_map", "map"}) {
          const std::string stem = std::string(op) + "/" + keys + "/" + count + "/";
          reporter.Compare(stem + "trie vs " + peer, stem + "trie", stem + peer, Ratio::PeerOverOurs);
        }
  const int status = kivora::bench::RunBenchmarks(argc, argv, reporter, 5);
  reporter.PrintRatios("Time per run, medians of interleaved repetitions (lowest-highest); above 1: the trie is faster");
  std::printf("\n%-24s %8s %14s %8s\n", "bytes per key", "trie", "unordered_map", "map");
  for (const char *keys : {"paths", "random"})
    for (const char *count : {"100000", "1000000"}) {
      const std::string stem = std::string("find/") + keys + "/" + count + "/";
      std::printf("%-24s %8.1f %14.1f %8.1f\n", (std::string(keys) + "/" + count).c_str(),
                  reporter.Counter(stem + "trie", "bytes/key"), reporter.Counter(stem + "unordered_map", "bytes/key"),
                  reporter.Counter(stem + "map", "bytes/key"));
    }
  return status;
}
