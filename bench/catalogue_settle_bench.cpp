// The idle work step from start-up to rest, and its longest single step.
//
// Settle: 50 and 500 folders of 200 photos (10,000 and 100,000), each with
// its database (two categories per photo) and its thumbnails on disk, are
// added as locations of a new catalogue, and MyKivora::DoIdleWork is called
// until it returns -1: every folder listed, watched and read (with the filter
// rebuilt after each), every change string of the listings handled (each
// photo's thumbnail checked), the thumbnails of the shown photos loaded, and
// with automatic filing every photo filed by EXIF date, EXIF templates, file
// type, date and size.  Variants: filing on or off; every photo shown (the
// start without a filter: every thumbnail is loaded) or only one folder shown.
// Peer: the disk work no settle can avoid, measured in the same run for each
// variant, as tight plain POSIX calls (BM_DiskFloor): every folder listed,
// every database read, every photo and thumbnail asked for its status, and
// the thumbnails the variant loads read (every one when all are shown, the
// shown folder's when one is).  The floor of earlier rounds (BM_WxDiskFloor:
// the same listing and statuses through wxDir and wxStat with their string
// conversions, no thumbnail read) is printed beside it.  Counters: idle
// steps, and heap bytes per photo held by the settled catalogue (glibc's
// in-use count, before it is destroyed).
//
// Longest step: 20 copies of the 12-megapixel pictures of
// testdata/photos/large (copied to a temporary folder at run time) settle
// with every kind of filing on; every call is timed.  Peer: one thumbnail of
// each of those pictures (ResampleJpegFile to 240 pixels).  Goal: no step
// slower than the slowest such thumbnail plus 5 ms.  Counter: heap bytes per
// loaded thumbnail image.
//
// After the table the ratios are printed.  The generated tree (200,000 small
// files) is made once, in about ten seconds, and removed at the end.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/mstream.h>
#include <wx/sstream.h>

#include "bench/support/generated_catalogue.h"
#include "bench/support/ratio.h"
#include "catalogue/kivora.h"
#include "catalogue/thumbnailpath.h"
#include "files/programdir.h"
#include "imaging/jpegfile.h"
#include "settings/settings.h"

namespace {

constexpr int kPhotosPerFolder = 200;
constexpr int kMaxFolders = 500;
const char *const kLargeFolder = "/work/shared/testdata/photos/large";
constexpr int kLargeCopies = 5; // of each large picture

wxString g_folder;   // the benchmark's own temporary folder
wxString g_data;     // the generated folders, g_data/fNNN
wxString g_large;    // the copies of the large pictures
wxFileConfig *g_config = nullptr;

kivora::bench::GeneratedCatalogue g_tree; // the generated folders, g_data/fNNN

wxString FolderPath(int f) { return g_tree.FolderPath(f); }

void SetFiling(bool on)
{
  settings::Write(*g_config, settings::kAutoDate, on);
  settings::Write(*g_config, settings::kAutoFileType, on);
  settings::Write(*g_config, settings::kAutoFileDate, on);
  settings::Write(*g_config, settings::kAutoFileSize, on);
  settings::Write(*g_config, settings::kAutoExif, on);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// A new catalogue with the given folders as locations, as "Add folder" makes
// them; the folders above them, which adding makes locations too, are not
// loaded.
std::unique_ptr<MyKivora> NewCatalogue(const std::vector<wxString> &folders)
{
  auto kivora = std::make_unique<MyKivora>();
  kivora->FindOrAddCategory("dirs||Locations", false, nullptr);
  std::vector<MyCategory *> own;
  for (const wxString &folder : folders) {
    const int index = kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr);
    own.push_back(kivora->m_sortedCategories[static_cast<size_t>(index)]);
  }
  kivora->m_folderQueue.assign(own.begin(), own.end());
  kivora->ApplyFilter();
  return kivora;
}

// Where the time of a settle went, in ms.
struct Phases {
  double folders = 0, thumbnails = 0, changes = 0, other = 0;
};

void BM_Settle(benchmark::State &state)
{
  const int folders = static_cast<int>(state.range(0));
  const bool filing = state.range(1) != 0;
  const bool oneFolderShown = state.range(2) != 0;
  SetFiling(filing);
  std::vector<wxString> paths;
  for (int f = 0; f < folders; ++f)
    paths.push_back(FolderPath(f));
  wxConsoleEventLoop loop;
  wxEventLoopActivator active(&loop);
  long steps = 0;
  double bytesPerPhoto = 0, loaded = 0;
  Phases phases;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t heapBefore = HeapInUse();
    std::unique_ptr<MyKivora> kivora = NewCatalogue(paths);
    if (oneFolderShown) {
      kivora->m_folderQueue.front()->m_flags |= CAT_FILTER;
      kivora->ApplyFilter();
    }
    state.ResumeTiming();
    steps = 0;
    phases = Phases();
    for (;;) {
      // Which work the call did, told by the queue it took from.
      const size_t folderQueue = kivora->m_folderQueue.size();
      const size_t thumbs = kivora->m_visibleThumbQueue.GetCount() + kivora->m_thumbQueue.GetCount();
      const size_t changes = kivora->m_changes.GetCount() - static_cast<size_t>(kivora->m_changeIndex);
      const auto start = std::chrono::steady_clock::now();
      const int result = kivora->DoIdleWork();
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      if (result == IDLE_NOTHING_LEFT)
        break;
      ++steps;
      if (kivora->m_folderQueue.size() < folderQueue)
        phases.folders += took.count();
      else if (kivora->m_visibleThumbQueue.GetCount() + kivora->m_thumbQueue.GetCount() < thumbs)
        phases.thumbnails += took.count();
      else if (kivora->m_changes.GetCount() - static_cast<size_t>(kivora->m_changeIndex) < changes)
        phases.changes += took.count();
      else
        phases.other += took.count(); // settings, layout, filing
    }
    state.PauseTiming();
    const size_t photos = kivora->m_photos.GetCount();
    if (photos != static_cast<size_t>(folders) * kPhotosPerFolder)
      state.SkipWithError("not every photo was catalogued");
    loaded = 0;
    for (MyKivoraItem *photo : kivora->m_photos.Items())
      loaded += photo->m_thumbnail != nullptr;
    bytesPerPhoto = static_cast<double>(HeapInUse() - heapBefore) / static_cast<double>(photos ? photos : 1);
    kivora.reset();
    state.ResumeTiming();
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["B/photo"] = bytesPerPhoto;
  state.counters["loaded"] = loaded;
  state.counters["folders_ms"] = phases.folders;
  state.counters["thumbs_ms"] = phases.thumbnails;
  state.counters["changes_ms"] = phases.changes;
  state.counters["other_ms"] = phases.other;
}

// The disk work a settle cannot avoid, in plain POSIX calls into one reused
// buffer: each folder listed (opendir, readdir) with each photo asked for its
// status in it and its thumbnail in the folder's "_kivora_" (fstatat), each
// database read whole, and the thumbnails the settle loads read (open, read,
// close): every one with every photo shown, only those of the shown folder
// (the first, as BM_Settle filters it) with one folder shown.
void BM_DiskFloor(benchmark::State &state)
{
  const int folders = static_cast<int>(state.range(0));
  const bool oneFolderShown = state.range(1) != 0;
  static std::vector<char> buffer(size_t{1} << 20);
  // A whole file read into the buffer; the bytes read.
  const auto readWhole = [](int fd) {
    size_t bytes = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
      bytes += static_cast<size_t>(n);
    return bytes;
  };
  for (auto _ : state) {
    size_t seen = 0;
    for (int f = 0; f < folders; ++f) {
      const bool readThumbnails = !oneFolderShown || f == 0;
      const std::string folder(FolderPath(f).fn_str());
      DIR *dir = opendir(folder.c_str());
      if (!dir) {
        state.SkipWithError("a folder of the tree cannot be listed");
        return;
      }
      const int own = openat(dirfd(dir), "_kivora_", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      while (const struct dirent *entry = readdir(dir)) {
        if (entry->d_type != DT_REG)
          continue;
        struct stat st;
        seen += fstatat(dirfd(dir), entry->d_name, &st, 0) == 0;
        seen += fstatat(own, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (readThumbnails) {
          const int fd = openat(own, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
          if (fd >= 0) {
            seen += readWhole(fd);
            close(fd);
          }
        }
      }
      const int database = openat(own, "_kivora_.ini", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (database >= 0) {
        seen += readWhole(database);
        close(database);
      }
      if (own >= 0)
        close(own);
      closedir(dir);
    }
    benchmark::DoNotOptimize(seen);
  }
}

// The floor of earlier rounds, kept for comparison: the same listing and
// statuses through wxDir and wxStat (with their string conversions) and each
// database read through a stream, no thumbnail read.
void BM_WxDiskFloor(benchmark::State &state)
{
  const int folders = static_cast<int>(state.range(0));
  for (auto _ : state) {
    size_t seen = 0;
    for (int f = 0; f < folders; ++f) {
      const wxString folder = FolderPath(f);
      wxDir dir(folder);
      wxString name;
      for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name)) {
        wxStructStat st;
        seen += wxStat(folder + "/" + name, &st) == 0;
        seen += wxStat(folder + "/_kivora_/" + name, &st) == 0;
      }
      std::ifstream in(std::string((folder + "/_kivora_/_kivora_.ini").fn_str()), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      seen += text.size();
    }
    benchmark::DoNotOptimize(seen);
  }
}

// The copies of the large pictures, made once.
std::vector<wxString> LargeCopies()
{
  static std::vector<wxString> copies;
  if (!copies.empty())
    return copies;
  wxArrayString sources;
  wxDir::GetAllFiles(kLargeFolder, &sources, "*.jpg", wxDIR_FILES);
  sources.Sort();
  wxFileName::Mkdir(g_large, 0755, wxPATH_MKDIR_FULL);
  for (const wxString &source : sources)
    for (int k = 0; k < kLargeCopies; ++k) {
      const wxString target = g_large + wxString::Format("/%d_", k) + wxFileName(source).GetFullName();
      wxCopyFile(source, target);
      copies.push_back(target);
    }
  return copies;
}

double Percentile(std::vector<double> values, double p)
{
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

std::map<std::string, double> g_figures; // ms, for the ratios

void BM_LongestStep(benchmark::State &state)
{
  if (LargeCopies().empty()) {
    state.SkipWithError("no pictures in testdata/photos/large");
    return;
  }
  SetFiling(true);
  wxConsoleEventLoop loop;
  wxEventLoopActivator active(&loop);
  std::vector<double> steps;
  double bytesPerThumbnail = 0;
  for (auto _ : state) {
    state.PauseTiming();
    wxFileName::Rmdir(g_large + "/_kivora_", wxPATH_RMDIR_RECURSIVE);
    std::unique_ptr<MyKivora> kivora = NewCatalogue({g_large});
    state.ResumeTiming();
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      const int result = kivora->DoIdleWork();
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      steps.push_back(took.count());
      if (result == IDLE_NOTHING_LEFT)
        break;
    }
    state.PauseTiming();
    // What the loaded images hold: the filter drops those of shown photos.
    size_t loaded = 0;
    for (MyKivoraItem *photo : kivora->m_photos.Items())
      loaded += photo->m_thumbnail != nullptr;
    const size_t withImages = HeapInUse();
    kivora->ApplyFilter();
    bytesPerThumbnail = loaded ? static_cast<double>(withImages - HeapInUse()) / static_cast<double>(loaded) : 0;
    kivora.reset();
    state.ResumeTiming();
  }
  g_figures["p50"] = Percentile(steps, 0.50);
  g_figures["p99"] = Percentile(steps, 0.99);
  g_figures["max"] = Percentile(steps, 1.0);
  state.counters["p50_ms"] = g_figures["p50"];
  state.counters["p99_ms"] = g_figures["p99"];
  state.counters["max_ms"] = g_figures["max"];
  state.counters["calls"] = static_cast<double>(steps.size());
  state.counters["B/thumb"] = bytesPerThumbnail;
}

// One thumbnail of each large picture; the slowest is the peer of the
// longest step.
void BM_ThumbnailPeer(benchmark::State &state)
{
  const std::vector<wxString> copies = LargeCopies();
  double slowest = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < copies.size(); i += kLargeCopies) {
      const auto start = std::chrono::steady_clock::now();
      ResampleJpegFile(copies[i], g_folder + "/peer-thumb.jpg", THUMBNAIL_SIZE, THUMBNAIL_QUALITY, false);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      slowest = std::max(slowest, took.count());
    }
  }
  g_figures["thumb"] = slowest;
  state.counters["slowest_ms"] = slowest;
}

BENCHMARK(BM_DiskFloor)
    ->ArgsProduct({{50, 500}, {0, 1}})
    ->ArgNames({"folders", "onefolder"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_WxDiskFloor)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Settle)
    ->ArgsProduct({{50, 500}, {0, 1}, {0, 1}})
    ->ArgNames({"folders", "filing", "onefolder"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ThumbnailPeer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongestStep)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints the usual table, then the ratios.
// Medians of the repetitions (bench/support/ratio.h); every settle is also
// compared with the disk floor of its size and variant.
class RatioReporter : public kivora::bench::RatioReporter {
 public:
  RatioReporter()
  {
    for (const char *folders : {"50", "500"})
      for (const char *filing : {"/filing:0", "/filing:1"})
        for (const char *shown : {"/onefolder:0", "/onefolder:1"})
          Compare(std::string("folders:") + folders + filing + shown + " / floor",
                  std::string("BM_Settle/folders:") + folders + filing + shown,
                  std::string("BM_DiskFloor/folders:") + folders + shown, kivora::bench::Ratio::OursOverPeer);
  }

  void PrintRatios() const
  {
    kivora::bench::RatioReporter::PrintRatios("Medians of interleaved repetitions (lowest-highest); "
                                              "the peer is the disk floor of the same variant, ours / floor");
    std::printf("\n%-34s %10s %10s %8s %14s\n", "settle (ms)", "10,000", "100,000", "growth", "ours/floor 100k");
    for (int filing = 0; filing <= 1; ++filing)
      for (int one = 0; one <= 1; ++one) {
        const std::string shown = "/onefolder:" + std::to_string(one);
        const std::string tail = "/filing:" + std::to_string(filing) + shown;
        const double small = Time("BM_Settle/folders:50" + tail), big = Time("BM_Settle/folders:500" + tail);
        const double floor = Time("BM_DiskFloor/folders:500" + shown);
        char label[64];
        snprintf(label, sizeof label, "filing %s, %s shown", filing ? "on" : "off", one ? "one folder" : "all");
        std::printf("%-34s %10.0f %10.0f %7.1fx %13.1fx\n", label, small, big, big / small, big / floor);
      }
    for (int one = 0; one <= 1; ++one) {
      const std::string shown = "/onefolder:" + std::to_string(one);
      const double small = Time("BM_DiskFloor/folders:50" + shown), big = Time("BM_DiskFloor/folders:500" + shown);
      std::printf("%-34s %10.0f %10.0f %7.1fx\n", one ? "disk floor, one folder's read" : "disk floor, every thumbnail read",
                  small, big, big / small);
    }
    const double oldSmall = Time("BM_WxDiskFloor/50"), oldBig = Time("BM_WxDiskFloor/500");
    std::printf("%-34s %10.0f %10.0f %7.1fx\n", "earlier floor (wxDir, wxStat)", oldSmall, oldBig, oldBig / oldSmall);
    const auto figure = [](const char *name) {
      const auto found = g_figures.find(name);
      return found == g_figures.end() ? 0.0 : found->second;
    };
    std::printf("\nlongest step on 12-megapixel pictures: p50 %.2f ms, p99 %.1f ms, max %.1f ms\n", figure("p50"),
                figure("p99"), figure("max"));
    std::printf("slowest thumbnail (peer) %.1f ms; max step / (peer + 5 ms) = %.2f\n", figure("thumb"),
                figure("max") / (figure("thumb") + 5.0));
  }
};

} // namespace

int main(int argc, char **argv)
{
  wxInitializer init;
  if (!init.IsOk())
    return 1;
  wxInitAllImageHandlers();
  // A configuration, a program folder and a private temporary folder of the
  // benchmark's own: nothing of the user's is read, written or removed.
  wxStringInputStream empty(wxString{});
  wxFileConfig config(empty);
  g_config = &config;
  settings::InstallSettings(&config);
  char pattern[] = "/tmp/kivora-bench-XXXXXX";
  if (!mkdtemp(pattern))
    return 1;
  g_folder = pattern;
  g_data = g_folder + "/data";
  g_large = g_folder + "/large";
  SetCatalogueProgramDir(g_folder);
  setenv("XDG_RUNTIME_DIR", pattern, 1);

  // KIVORA_SETTLE_DATA names a folder for the generated tree that is kept
  // between runs (made when missing), for repeated runs and profiles.
  const char *kept = getenv("KIVORA_SETTLE_DATA");
  if (kept && *kept)
    g_data = wxString::FromUTF8(kept);
  g_tree.root = g_data;
  g_tree.folders = kMaxFolders;
  g_tree.photosPerFolder = kPhotosPerFolder;
  if (!kept || !*kept || !g_tree.Exists()) {
    const auto start = std::chrono::steady_clock::now();
    if (!g_tree.Generate()) {
      std::fprintf(stderr, "the generated tree could not be written in %s\n", static_cast<const char *>(g_data.utf8_str()));
      return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("generated %d folders of %d photos in %.1f s\n", kMaxFolders, kPhotosPerFolder, took.count());
  }

  RatioReporter reporter;
  kivora::bench::RunBenchmarks(argc, argv, reporter, 3);
  reporter.PrintRatios();

  settings::InstallSettings(nullptr);
  const std::string remove = std::string("rm -rf '") + pattern + "'";
  return system(remove.c_str()) == 0 ? 0 : 1;
}
