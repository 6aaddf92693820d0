// What the catalogue benchmarks share: generated photos put into a
// catalogue's sorted list in one piece, the peer that reads and trims a text
// file's lines, the repetition policy, a reporter that keeps the fastest
// repetition of each benchmark for the ratios, and the session main runs them
// in (the toolkit, an empty configuration and a private program folder).
// A header, so that the bench folder's glob does not build it as a benchmark.
#ifndef KIVORA_BENCH_CATALOGUE_BENCH_FIXTURE_H
#define KIVORA_BENCH_CATALOGUE_BENCH_FIXTURE_H

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/sstream.h>
#include <wx/textfile.h>

#include "bench/support/ratio.h"
#include "catalogue/kivora.h"
#include "files/programdir.h"
#include "settings/settings.h"

namespace kivora::bench {

// The file name of generated photo i: "IMG_000042.JPG".
inline std::string PhotoName(int i)
{
  char name[32];
  snprintf(name, sizeof name, "IMG_%06d.JPG", i);
  return name;
}

// Makes `count` photos, photo i by make(i) (a new MyKivoraItem, owned by the
// catalogue afterwards), and replaces the catalogue's photo list with them
// sorted by name: one bulk assignment, as a rebuild does, rather than one
// sorted insertion per photo, which the benchmarks would otherwise time.
template <typename MakePhoto>
void AssignPhotos(MyKivora &kivora, int count, MakePhoto make)
{
  std::vector<MyKivoraItem *> items;
  items.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i)
    items.push_back(make(i));
  std::sort(items.begin(), items.end(),
            [](MyKivoraItem *a, MyKivoraItem *b) { return CompareItemsByName(a, b) < 0; });
  kivora.m_photos.AssignSorted(std::move(items));
}

// The floor any reader of a line-based file pays: the toolkit's text file
// reads `path` and every line is trimmed at both ends.  Returns the trimmed
// lines' total length (0 when the file cannot be read), for DoNotOptimize.
inline size_t ReadAndTrimLines(const wxString &path)
{
  wxTextFile file;
  file.Open(path, wxConvUTF8);
  size_t length = 0;
  for (size_t i = 0; i < file.GetLineCount(); ++i) {
    wxString line = file.GetLine(i);
    length += line.Trim(true).Trim(false).length();
  }
  return length;
}

// Five repetitions of each benchmark, interleaved at random (see
// CatalogueBenchSession::Run); the reporter (bench/support/ratio.h) takes
// their median and range.
inline void Repeat(benchmark::internal::Benchmark *bench)
{
  bench->Unit(benchmark::kMillisecond)->Repetitions(5);
}

// The toolkit, an empty process-wide configuration and a private temporary
// folder as the catalogue's program folder, for the length of a benchmark's
// main: nothing is read from or written to the user's settings or the
// executable's folder.  Objects of the catalogue must be destroyed before
// Finish, while the toolkit still runs.
class CatalogueBenchSession {
 public:
  CatalogueBenchSession()
  {
    if (!m_init.IsOk())
      return;
    wxStringInputStream empty(wxString{});
    m_config = std::make_unique<wxFileConfig>(empty);
    settings::InstallSettings(m_config.get());
    char pattern[] = "/tmp/kivora-bench-XXXXXX";
    if (!mkdtemp(pattern))
      return;
    m_folder = pattern;
    SetCatalogueProgramDir(m_folder);
    m_ok = true;
  }

  ~CatalogueBenchSession()
  {
    if (m_config)
      settings::InstallSettings(nullptr);
  }

  CatalogueBenchSession(const CatalogueBenchSession &) = delete;
  CatalogueBenchSession &operator=(const CatalogueBenchSession &) = delete;

  // False when the toolkit did not start or the folder could not be made;
  // main then returns 1 without running anything.
  bool IsOk() const { return m_ok; }

  // The private folder ("/tmp/kivora-bench-XXXXXX"), empty unless IsOk().
  const wxString &Folder() const { return m_folder; }

  // Runs the benchmarks the command line selects through `reporter`, their
  // repetitions interleaved at random unless the command line says otherwise
  // (see RunBenchmarks).
  void Run(int argc, char **argv, benchmark::BenchmarkReporter &reporter)
  {
    RunBenchmarks(argc, argv, reporter, 5);
  }

  // Uninstalls the configuration and removes the folder with all that the
  // benchmarks left in it.  Returns main's exit code: 0, or 1 when the
  // folder could not be removed.
  int Finish()
  {
    settings::InstallSettings(nullptr);
    m_config.reset();
    if (!m_ok)
      return 1;
    const std::string remove = std::string("rm -rf '") + m_folder.ToStdString() + "'";
    return system(remove.c_str()) == 0 ? 0 : 1;
  }

 private:
  wxInitializer m_init;
  std::unique_ptr<wxFileConfig> m_config;
  wxString m_folder;
  bool m_ok = false;
};

} // namespace kivora::bench

#endif
