// The block pool (EStockNew/EStockDelete) against malloc/free on random sizes
// of 1 to 256 bytes: a steady churn (free a random live block, allocate a new
// one) over 10^4 and 10^5 live blocks, and filling 10^5 blocks then freeing
// them all in random order.  Five repetitions interleaved at random; after
// the runs a table gives the medians with their range and malloc's time
// divided by the pool's (above 1: the pool is faster).  Goal: within 2x, that
// is 0.5 or more.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "core/pool.h"

namespace {

constexpr size_t kChurnSteps = 200000;

struct Plan {
  std::vector<uint32_t> sizes;   // the first `live` fill the set, then one per step
  std::vector<uint32_t> victims; // the slot freed at each step
  std::vector<uint32_t> order;   // a shuffled order of the first `live` slots
};

const Plan &MakePlan(size_t live, size_t steps)
{
  static std::map<std::pair<size_t, size_t>, Plan> plans;
  Plan &plan = plans[{live, steps}];
  if (plan.sizes.empty()) {
    std::mt19937 rng(256);
    plan.sizes.resize(live + steps);
    for (uint32_t &size : plan.sizes)
      size = 1 + rng() % 256;
    plan.victims.resize(steps);
    for (uint32_t &victim : plan.victims)
      victim = static_cast<uint32_t>(rng() % live);
    plan.order.resize(live);
    for (uint32_t i = 0; i < live; ++i)
      plan.order[i] = i;
    std::shuffle(plan.order.begin(), plan.order.end(), rng);
  }
  return plan;
}

// The two contenders: the pool hands out offsets, malloc pointers.
struct Pool {
  EStock *pool = EStockInit(0);
  ~Pool() { EStockFree(pool); }
  size_t New(size_t size) { return EStockNew(&pool, nullptr, size); }
  void Delete(size_t block) { EStockDelete(&pool, block); }
};

struct Malloc {
  size_t New(size_t size) { return reinterpret_cast<size_t>(std::malloc(size)); }
  void Delete(size_t block) { std::free(reinterpret_cast<void *>(block)); }
};

template <typename A>
void Churn(benchmark::State &state)
{
  size_t live = static_cast<size_t>(state.range(0));
  const Plan &plan = MakePlan(live, kChurnSteps);
  for (auto _ : state) {
    state.PauseTiming();
    A *allocator = new A;
    std::vector<size_t> blocks(live);
    for (size_t i = 0; i < live; ++i)
      blocks[i] = allocator->New(plan.sizes[i]);
    state.ResumeTiming();
    for (size_t step = 0; step < kChurnSteps; ++step) {
      size_t &block = blocks[plan.victims[step]];
      allocator->Delete(block);
      block = allocator->New(plan.sizes[live + step]);
    }
    benchmark::DoNotOptimize(blocks.data());
    state.PauseTiming();
    for (size_t block : blocks)
      allocator->Delete(block);
    delete allocator;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kChurnSteps));
}

template <typename A>
void FillDrain(benchmark::State &state)
{
  size_t count = static_cast<size_t>(state.range(0));
  const Plan &plan = MakePlan(count, 0);
  std::vector<size_t> blocks(count);
  for (auto _ : state) {
    A allocator;
    for (size_t i = 0; i < count; ++i)
      blocks[i] = allocator.New(plan.sizes[i]);
    for (uint32_t i : plan.order)
      allocator.Delete(blocks[i]);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

BENCHMARK(Churn<Pool>)->Name("churn/pool")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Churn<Malloc>)->Name("churn/malloc")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FillDrain<Pool>)->Name("filldrain/pool")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FillDrain<Malloc>)->Name("filldrain/malloc")->Arg(100000)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char **argv)
{
  kivora::bench::RatioReporter reporter;
  reporter.ComparePairs("/pool", "/malloc");
  const int status = kivora::bench::RunBenchmarks(argc, argv, reporter, 5);
  reporter.PrintRatios("Medians of interleaved repetitions (lowest-highest); above 1: ours is faster");
  return status;
}
