// EMD5Hash against OpenSSL's EVP MD5 (one context reused, so the peer pays no
// allocation per digest) on random data of 64 B to 1 MiB.  Five repetitions
// interleaved at random; after the runs a table gives the medians with their
// range and OpenSSL's time divided by ours, our throughput as a share of
// OpenSSL's (goal at 64 KiB: 0.8 or
// more).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "core/md5.h"

namespace {

const std::vector<unsigned char> &Data()
{
  static std::vector<unsigned char> data = [] {
    std::vector<unsigned char> bytes(1 << 20);
    std::mt19937 rng(1321);
    for (auto &b : bytes)
      b = (unsigned char)rng();
    return bytes;
  }();
  return data;
}

void BM_MD5_EMD5Hash(benchmark::State &state)
{
  const auto &data = Data();
  size_t length = (size_t)state.range(0);
  unsigned char digest[16];
  for (auto _ : state) {
    EMD5Hash(digest, nullptr, data.data(), length);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * length));
}

void BM_MD5_OpenSSL(benchmark::State &state)
{
  const auto &data = Data();
  size_t length = (size_t)state.range(0);
  EVP_MD_CTX *context = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    EVP_DigestUpdate(context, data.data(), length);
    EVP_DigestFinal_ex(context, digest, &size);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed((int64_t)(state.iterations() * length));
}

BENCHMARK(BM_MD5_EMD5Hash)->Arg(64)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_MD5_OpenSSL)->Arg(64)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);


}  // namespace

int main(int argc, char **argv)
{
  kivora::bench::RatioReporter reporter;
  reporter.ComparePairs("_EMD5Hash/", "_OpenSSL/");
  const int status = kivora::bench::RunBenchmarks(argc, argv, reporter, 5);
  reporter.PrintRatios("Medians of interleaved repetitions (lowest-highest); above 1: ours is faster");
  return status;
}
