// Folder-database benchmarks.
//
// MyKivora::ReadFolderDatabase of 5,000 and 20,000 records (every file
// present, two categories each from a pool of 230, a comment on every fourth)
// into an empty catalogue, against reading and trimming the same lines with
// the toolkit's text file (the floor any reader pays); and of 20,000 records
// into a catalogue that already holds 100,000 photos of the same names in
// other folders, against only inserting 20,000 records one by one into that
// sorted list (what one sorted insertion per new photo costs, to be set
// against what the 100,000 photos add to our read).
//
// MyKivora::SaveDatabases of 100 and 1,000 folders of 100 photos, every file
// written to a temporary file, flushed to the disk and renamed over the old
// one, against the toolkit's text file deleting and rewriting the same files
// in place without a flush.
//
// After the table it prints the peer's time divided by ours and the growth of
// our times from the smaller to the larger size.  Goals: 20,000 records read
// in under 0.3 s, growth about linear (4x, 10x).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/textfile.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue_bench_fixture.h"

namespace {

using kivora::bench::AssignPhotos;
using kivora::bench::PhotoName;
using kivora::bench::Repeat;

wxString g_folder; // the benchmark's own temporary folder

// The key of category k of the pool: 30 months below Date (stored plain) and
// 200 places in 20 countries.
std::string PoolKey(int k)
{
  char key[64];
  if (k < 30)
    snprintf(key, sizeof key, "%%||Date/%04d/%02d", 2001 + k / 12, 1 + k % 12);
  else
    snprintf(key, sizeof key, "||Places/Country %02d/Town %03d", (k - 30) / 10, k - 30);
  return key;
}

// A folder with `records` picture files and their database, made once.
wxString DatabaseFolder(int records)
{
  const wxString folder = g_folder + wxString::Format("/read-%d", records);
  if (wxDirExists(folder))
    return folder;
  wxFileName::Mkdir(folder + "/" + kCatalogueFolderName, 0755, wxPATH_MKDIR_FULL);
  std::ofstream out((folder + "/" + kCatalogueFolderName + "/" + kDatabaseFile).fn_str(), std::ios::binary);
  for (int i = 0; i < records; ++i) {
    const std::string name = PhotoName(i);
    std::ofstream((folder + "/" + name).fn_str());
    out << "<file>\r\n<name>\r\n" << name << "\r\n</name>\r\n<categories>\r\n"
        << PoolKey(i % 30) << "\r\n" << PoolKey(30 + (i * 7) % 200) << "\r\n</categories>\r\n<comment>\r\n"
        << (i % 4 == 0 ? "Harbour at dusk\nsecond roll" : "") << "\r\n</comment>\r\n</file>\r\n";
  }
  return folder;
}

// A catalogue with the locations root, and the location of `folder`.
std::unique_ptr<MyKivora> NewCatalogue()
{
  auto kivora = std::make_unique<MyKivora>();
  kivora->FindOrAddCategory("dirs||Locations", false, nullptr);
  return kivora;
}

MyCategory *Location(MyKivora &kivora, const wxString &folder)
{
  const int index = kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr);
  return index >= 0 ? kivora.m_sortedCategories[static_cast<size_t>(index)] : nullptr;
}

// `count` photos named as in the databases, in folders "/other/0" to
// "/other/4", put into m_photos in one piece.
void AddOtherPhotos(MyKivora &kivora, int count)
{
  AssignPhotos(kivora, count,
               [](int i) { return new MyKivoraItem(wxString::Format("/other/%d", i % 5), PhotoName(i / 5 * 4)); });
}

// range(0): records; range(1): photos already in the catalogue.
void BM_ReadFolderDatabase(benchmark::State &state)
{
  const wxString folder = DatabaseFolder(static_cast<int>(state.range(0)));
  size_t photos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto kivora = NewCatalogue();
    AddOtherPhotos(*kivora, static_cast<int>(state.range(1)));
    MyCategory *location = Location(*kivora, folder);
    state.ResumeTiming();
    benchmark::DoNotOptimize(kivora->ReadFolderDatabase(location));
    state.PauseTiming();
    photos = kivora->m_photos.GetCount();
    kivora.reset();
    state.ResumeTiming();
  }
  state.counters["photos"] = static_cast<double>(photos);
}

void BM_ReadLinesPeer(benchmark::State &state)
{
  const wxString path =
      DatabaseFolder(static_cast<int>(state.range(0))) + "/" + kCatalogueFolderName + "/" + kDatabaseFile;
  for (auto _ : state)
    benchmark::DoNotOptimize(kivora::bench::ReadAndTrimLines(path));
}

// range(0) new records inserted one at a time into the sorted list of a
// catalogue holding range(1) photos.
void BM_SortedInsertPeer(benchmark::State &state)
{
  for (auto _ : state) {
    state.PauseTiming();
    auto kivora = NewCatalogue();
    AddOtherPhotos(*kivora, static_cast<int>(state.range(1)));
    std::vector<MyKivoraItem *> made;
    for (int i = 0; i < state.range(0); ++i)
      made.push_back(new MyKivoraItem("/photos", PhotoName(i)));
    state.ResumeTiming();
    for (MyKivoraItem *photo : made)
      kivora->m_photos.Add(photo);
    state.PauseTiming();
    kivora.reset();
    state.ResumeTiming();
  }
}

// The catalogues of the save benchmarks, by number of folders; emptied by
// main while the toolkit still runs.
std::map<int, std::unique_ptr<MyKivora>> g_saveCatalogues;

// A catalogue of `folders` loaded locations of 100 photos each, two
// categories per photo; made once per size and kept.
MyKivora &SaveCatalogue(int folders)
{
  std::unique_ptr<MyKivora> &kivora = g_saveCatalogues[folders];
  if (kivora)
    return *kivora;
  kivora = NewCatalogue();
  std::vector<MyCategory *> pool;
  for (int k = 0; k < 230; ++k)
    pool.push_back(kivora->m_sortedCategories[static_cast<size_t>(
        kivora->FindOrAddCategory(wxString::FromUTF8(PoolKey(k).c_str()), false, nullptr))]);
  std::vector<wxString> paths;
  std::vector<MyCategory *> locations;
  for (int f = 0; f < folders; ++f) {
    paths.push_back(g_folder + wxString::Format("/save-%d/%04d", folders, f));
    wxFileName::Mkdir(paths.back(), 0755, wxPATH_MKDIR_FULL);
    locations.push_back(Location(*kivora, paths.back()));
    kivora->ReadFolderDatabase(locations.back()); // none yet: loaded, nothing read
  }
  AssignPhotos(*kivora, folders * 100, [&](int k) {
    const int f = k / 100, i = k % 100; // photo i of folder f
    MyCategory *location = locations[static_cast<size_t>(f)];
    auto *photo = new MyKivoraItem(paths[static_cast<size_t>(f)], PhotoName(i));
    kivora->AssignCategory(location, photo, true);
    kivora->AssignCategory(pool[static_cast<size_t>(i % 30)], photo, true);
    kivora->AssignCategory(pool[static_cast<size_t>(30 + (f + i) % 200)], photo, true);
    if (i % 4 == 0)
      photo->m_comment = "Harbour at dusk\nsecond roll";
    return photo;
  });
  kivora->m_folderQueue.clear();
  return *kivora;
}

void BM_SaveDatabases(benchmark::State &state)
{
  MyKivora &kivora = SaveCatalogue(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(kivora.SaveDatabases(kDatabaseFile));
}

// The same files deleted and rewritten through the toolkit's text file, as
// the format was first saved: no temporary file, no flush.
void BM_SaveInPlacePeer(benchmark::State &state)
{
  MyKivora &kivora = SaveCatalogue(static_cast<int>(state.range(0)));
  std::map<MyCategory *, std::vector<MyKivoraItem *>> byLocation;
  for (MyKivoraItem *photo : kivora.m_photos.Items())
    byLocation[photo->m_categories[0]].push_back(photo);
  for (auto _ : state) {
    for (const auto &entry : byLocation) {
      const wxString path = entry.first->GetFolderPath() + "/" + kCatalogueFolderName + "/" + kDatabaseFile;
      wxRemoveFile(path);
      wxTextFile file;
      file.Create(path);
      for (MyKivoraItem *photo : entry.second)
        kivora.WriteFileRecord(file, photo);
      file.Write(wxTextFileType_None, wxConvUTF8);
      file.Close();
    }
  }
}

BENCHMARK(BM_ReadFolderDatabase)->Args({5000, 0})->Args({20000, 0})->Args({20000, 100000})->Apply(Repeat);
BENCHMARK(BM_ReadLinesPeer)->Arg(5000)->Arg(20000)->Apply(Repeat);
BENCHMARK(BM_SortedInsertPeer)->Args({20000, 100000})->Apply(Repeat);
BENCHMARK(BM_SaveDatabases)->Arg(100)->Arg(1000)->Apply(Repeat);
BENCHMARK(BM_SaveInPlacePeer)->Arg(100)->Arg(1000)->Apply(Repeat);

// Prints the usual table, then the ratios.
class RatioReporter : public kivora::bench::RatioReporter {
 public:
  RatioReporter()
  {
    for (const char *n : {"5000", "20000"})
      Compare(std::string("ReadFolderDatabase ") + n + " vs read + trim",
              std::string("BM_ReadFolderDatabase/") + n + "/0", std::string("BM_ReadLinesPeer/") + n);
    for (const char *n : {"100", "1000"})
      Compare(std::string("SaveDatabases ") + n + " vs in place", std::string("BM_SaveDatabases/") + n,
              std::string("BM_SaveInPlacePeer/") + n);
  }

  void PrintRatios() const
  {
    kivora::bench::RatioReporter::PrintRatios("Medians of interleaved repetitions (lowest-highest)");
    const double read5 = Time("BM_ReadFolderDatabase/5000/0"), read20 = Time("BM_ReadFolderDatabase/20000/0");
    const double big = Time("BM_ReadFolderDatabase/20000/100000");
    const double lines5 = Time("BM_ReadLinesPeer/5000"), lines20 = Time("BM_ReadLinesPeer/20000");
    const double insert = Time("BM_SortedInsertPeer/20000/100000");
    std::printf("\n%-36s %10s %10s %10s %14s\n", "ReadFolderDatabase", "5,000 ms", "20,000 ms", "growth",
                "peer/ours 20k");
    std::printf("%-36s %10.1f %10.1f %9.2fx %13.2fx\n", "into an empty catalogue", read5, read20,
                read20 / read5, lines20 / read20);
    std::printf("%-36s %10s %10.1f\n", "into 100,000 photos", "", big);
    // What the 100,000 photos add to the read, against what one sorted
    // insertion per new photo alone would add.
    std::printf("%-36s %10s %10.1f %10s %13.2fx\n", "  added by them (peer: inserts)", "", big - read20, "",
                insert / (big - read20));
    std::printf("%-36s %10.1f %10.1f %9.2fx\n", "read + trim lines (peer)", lines5, lines20, lines20 / lines5);
    const double save1 = Time("BM_SaveDatabases/100"), save10 = Time("BM_SaveDatabases/1000");
    const double peer1 = Time("BM_SaveInPlacePeer/100"), peer10 = Time("BM_SaveInPlacePeer/1000");
    std::printf("\n%-36s %10s %10s %10s %14s\n", "SaveDatabases, 100 photos a folder", "100 ms",
                "1,000 ms", "growth", "peer/ours 1k");
    std::printf("%-36s %10.1f %10.1f %9.2fx %13.2fx\n", "replaced atomically, flushed", save1, save10,
                save10 / save1, peer10 / save10);
    std::printf("%-36s %10.1f %10.1f %9.2fx\n", "rewritten in place (peer)", peer1, peer10, peer10 / peer1);
  }
};

} // namespace

int main(int argc, char **argv)
{
  // A private temporary folder of the benchmark's own: nothing of the user's
  // is read, written or removed.
  kivora::bench::CatalogueBenchSession session;
  if (!session.IsOk())
    return 1;
  g_folder = session.Folder();
  setenv("XDG_RUNTIME_DIR", g_folder.fn_str(), 1);
  RatioReporter reporter;
  session.Run(argc, argv, reporter);
  reporter.PrintRatios();
  g_saveCatalogues.clear();
  return session.Finish();
}
