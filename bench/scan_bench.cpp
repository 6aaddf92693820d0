// EScanSkip/EScanFind against strspn/strcspn, and EScanSearch against memmem,
// on 10 MB texts.  After the runs a table gives each peer's time divided by
// ours (above 1: ours is faster): medians of five repetitions interleaved at
// random, with their range.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "core/scan.h"

namespace {

constexpr size_t kTextBytes = 10 * 1000 * 1000;

// One long run of set members ending in a byte that stops the walk.
const std::string &RunText(const char *alphabet, char end)
{
  static std::map<std::string, std::string> texts;
  std::string key = std::string(alphabet) + end;
  auto found = texts.find(key);
  if (found != texts.end())
    return found->second;
  std::mt19937 rng(1);
  size_t letters = strlen(alphabet);
  std::string text(kTextBytes, ' ');
  for (char &c : text)
    c = alphabet[rng() % letters];
  text.back() = end;
  return texts[key] = text;
}

// A "descript.ion"-like text: lines of a file name, blanks and a comment,
// ended by CR LF, walked line by line as the catalogue's reader does.
const std::string &LinesText()
{
  static std::string text;
  if (!text.empty())
    return text;
  std::mt19937 rng(2);
  while (text.size() < kTextBytes) {
    text += "IMG_" + std::to_string(rng() % 10000) + ".jpg";
    text.append(1 + rng() % 3, ' ');
    size_t words = 1 + rng() % 8;
    for (size_t w = 0; w < words; ++w)
      text += std::string(1 + rng() % 9, (char)('a' + rng() % 26)) + " ";
    text += "\r\n";
  }
  return text;
}

void SetBytes(benchmark::State &state, size_t bytes)
{
  state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
}

void BM_Skip_Blanks_EScanSkip(benchmark::State &state)
{
  const std::string &text = RunText("\t ", 'x');
  for (auto _ : state)
    benchmark::DoNotOptimize(EScanSkip(text.c_str(), "\t "));
  SetBytes(state, text.size());
}
void BM_Skip_Blanks_strspn(benchmark::State &state)
{
  const std::string &text = RunText("\t ", 'x');
  for (auto _ : state)
    benchmark::DoNotOptimize(strspn(text.c_str(), "\t "));
  SetBytes(state, text.size());
}

void BM_Find_LineEnd_EScanFind(benchmark::State &state)
{
  const std::string &text = RunText("abcdefghij klmnop", '\n');
  for (auto _ : state)
    benchmark::DoNotOptimize(EScanFind(text.c_str(), "\n\r"));
  SetBytes(state, text.size());
}
void BM_Find_LineEnd_strcspn(benchmark::State &state)
{
  const std::string &text = RunText("abcdefghij klmnop", '\n');
  for (auto _ : state)
    benchmark::DoNotOptimize(strcspn(text.c_str(), "\n\r"));
  SetBytes(state, text.size());
}

// A 30-byte set: beyond the vector path, the table walk.
constexpr const char *kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
void BM_Skip_Letters30_EScanSkip(benchmark::State &state)
{
  const std::string &text = RunText(kLetters, ' ');
  for (auto _ : state)
    benchmark::DoNotOptimize(EScanSkip(text.c_str(), kLetters));
  SetBytes(state, text.size());
}
void BM_Skip_Letters30_strspn(benchmark::State &state)
{
  const std::string &text = RunText(kLetters, ' ');
  for (auto _ : state)
    benchmark::DoNotOptimize(strspn(text.c_str(), kLetters));
  SetBytes(state, text.size());
}

// Short calls: per line, the name, the blanks, the line end, the gap.
void BM_Lines_EScan(benchmark::State &state)
{
  const std::string &text = LinesText();
  for (auto _ : state) {
    const char *p = text.c_str();
    size_t lines = 0;
    while (*p != '\0') {
      const char *name = EScanFind(p, "\t ");
      const char *comment = EScanSkip(name, "\t \"");
      p = EScanSkip(EScanFind(comment, "\n\r"), "\t\n\r ");
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  SetBytes(state, text.size());
}
void BM_Lines_strspn(benchmark::State &state)
{
  const std::string &text = LinesText();
  for (auto _ : state) {
    const char *p = text.c_str();
    size_t lines = 0;
    while (*p != '\0') {
      const char *name = p + strcspn(p, "\t ");
      const char *comment = name + strspn(name, "\t \"");
      const char *end = comment + strcspn(comment, "\n\r");
      p = end + strspn(end, "\t\n\r ");
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  SetBytes(state, text.size());
}

// Search for a pattern that occurs only at the very end of the text.
struct SearchCase {
  const std::string *text;
  std::string pattern;
};

SearchCase MakeSearchCase(const char *alphabet, size_t m)
{
  static std::map<std::string, std::string> texts;
  std::string &text = texts[alphabet];
  std::mt19937 rng(3);
  size_t letters = strlen(alphabet);
  if (text.empty()) {
    text.resize(kTextBytes);
    for (char &c : text)
      c = alphabet[rng() % letters];
  }
  // Random letters ended by a byte the text does not hold, placed at the end,
  // so the whole text is searched; the same pattern for both peers.
  std::mt19937 patternRng((unsigned)m);
  std::string pattern;
  for (size_t i = 0; i + 1 < m; ++i)
    pattern.push_back(alphabet[patternRng() % letters]);
  pattern.push_back('#');
  std::string &withEnd = texts[std::string(alphabet) + std::to_string(m)];
  withEnd = text;
  withEnd.replace(withEnd.size() - m, m, pattern);
  return {&withEnd, pattern};
}

void BM_Search_EScanSearch(benchmark::State &state, const char *alphabet)
{
  SearchCase c = MakeSearchCase(alphabet, (size_t)state.range(0));
  char *handle = EScanSearchInit(c.pattern.data(), c.pattern.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(EScanSearch(handle, c.text->data(), c.text->size()));
  free(EScanSearchBlock(handle));
  SetBytes(state, c.text->size());
}
void BM_Search_memmem(benchmark::State &state, const char *alphabet)
{
  SearchCase c = MakeSearchCase(alphabet, (size_t)state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        memmem(c.text->data(), c.text->size(), c.pattern.data(), c.pattern.size()));
  SetBytes(state, c.text->size());
}

BENCHMARK(BM_Skip_Blanks_EScanSkip);
BENCHMARK(BM_Skip_Blanks_strspn);
BENCHMARK(BM_Find_LineEnd_EScanFind);
BENCHMARK(BM_Find_LineEnd_strcspn);
BENCHMARK(BM_Skip_Letters30_EScanSkip);
BENCHMARK(BM_Skip_Letters30_strspn);
BENCHMARK(BM_Lines_EScan);
BENCHMARK(BM_Lines_strspn);
BENCHMARK_CAPTURE(BM_Search_EScanSearch, alphabet4, "acgt")->Arg(4)->Arg(16)->Arg(64);
BENCHMARK_CAPTURE(BM_Search_memmem, alphabet4, "acgt")->Arg(4)->Arg(16)->Arg(64);
BENCHMARK_CAPTURE(BM_Search_EScanSearch, alphabet26, "abcdefghijklmnopqrstuvwxyz")
    ->Arg(4)->Arg(16)->Arg(64);
BENCHMARK_CAPTURE(BM_Search_memmem, alphabet26, "abcdefghijklmnopqrstuvwxyz")
    ->Arg(4)->Arg(16)->Arg(64);


}  // namespace

int main(int argc, char **argv)
{
  kivora::bench::RatioReporter reporter;
  reporter.ComparePairs("_EScanSkip", "_strspn");
  reporter.ComparePairs("_EScanFind", "_strcspn");
  reporter.ComparePairs("_EScanSearch/", "_memmem/");
  reporter.ComparePairs("_EScan", "_strspn");
  const int status = kivora::bench::RunBenchmarks(argc, argv, reporter, 5);
  reporter.PrintRatios("Medians of interleaved repetitions (lowest-highest); above 1: ours is faster");
  return status;
}
