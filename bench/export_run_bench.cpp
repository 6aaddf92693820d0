// The driver of bench/export_bench.sh: exports every *.jpg of a folder with
// the export run, as the dialog's Start does, and reports the time and the
// longest pause between two of the run's yields (one picture's work).
//   export_run_bench copy|resample SOURCE_FOLDER TARGET_FOLDER
// prints "pictures=N ms=TOTAL longest_ms=LONGEST median_ms=MEDIAN failures=F".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include "catalogue/kivora.h"
#include "export/exportrun.h"
#include "files/programdir.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Turns the export run's callbacks into figures: AfterPicture stores the milliseconds since the
// previous call, and main sorts these gaps for the longest and the median.
class TimingHost : public ExportHost {
 public:
  // Messages go to stderr, so that stdout carries just the result line.
  void ShowError(const wxString &message) override
  {
    ++failures;
    fprintf(stderr, "export_run_bench: %s\n", static_cast<const char *>(message.utf8_str()));
  }
  bool AfterPicture(const ExportProgress &) override
  {
    const Clock::time_point now = Clock::now();
    gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    return true;
  }
  Clock::time_point last = Clock::now();
  std::vector<double> gaps;
  int failures = 0;
};

} // namespace

int main(int argc, char **argv)
{
  if (argc != 4) {
    fprintf(stderr, "usage: export_run_bench copy|resample SOURCE_FOLDER TARGET_FOLDER\n");
    return 2;
  }
  wxInitializer toolkit;
  wxLog::EnableLogging(false);
  wxStringInputStream empty(wxString{});
  wxFileConfig config(empty);
  settings::InstallSettings(&config);
  const wxString source = wxString::FromUTF8(argv[2]);
  const wxString target = wxString::FromUTF8(argv[3]);
  {
    MyKivora kivora;
    kivora.FindOrAddCategory("dirs||Locations", false, nullptr);
    const int index = kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(source), false, nullptr);
    MyCategory *location = index >= 0 ? kivora.m_sortedCategories[index] : nullptr;
    wxArrayString files;
    // Without wxDIR_DIRS the search stays out of subfolders; sorting makes the export order
    // independent of the directory's own order.
    wxDir::GetAllFiles(source, &files, "*.jpg", wxDIR_FILES);
    files.Sort();
    std::vector<MyKivoraItem *> photos;
    // The records are made directly, since DoIdleWork, which would read the queued folder, is not
    // called here.
    for (const wxString &file : files) {
      auto *photo = new MyKivoraItem(source, wxFileName(file).GetFullName());
      kivora.m_photos.Add(photo);
      kivora.AssignCategory(location, photo, true);
      photos.push_back(photo);
    }
    ExportJob job;
    job.target = target;
    job.programDir = CatalogueProgramDir();
    // Any word other than "resample" leaves resampling off, and resampleSize is set either way.
    job.resample = wxString::FromUTF8(argv[1]) == "resample";
    job.resampleSize = 1024;
    TimingHost host;
    ExportRun run(kivora, job, photos, host);
    const Clock::time_point start = Clock::now();
    // Replaces the time of the host's construction; the first gap therefore also includes
    // CheckTarget and MakeTarget.
    host.last = start;
    if (!run.CheckTarget() || !run.MakeTarget())
      return 1;
    const ExportResult result = run.Run();
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::vector<double> sorted = host.gaps;
    std::sort(sorted.begin(), sorted.end());
    // For an even count the median is the upper middle one: of 4 gaps, sorted[2], the third
    // smallest. A Failed result adds one to the errors already shown, so one message plus a failed
    // run gives failures=2.
    printf("pictures=%zu ms=%.0f longest_ms=%.1f median_ms=%.1f failures=%d\n", photos.size(), total,
           sorted.empty() ? 0.0 : sorted.back(), sorted.empty() ? 0.0 : sorted[sorted.size() / 2],
           host.failures + (result == ExportResult::Failed ? 1 : 0));
  }
  // The catalogue was destroyed at the end of its block, with the settings still installed, and
  // config still exists here.
  settings::InstallSettings(nullptr);
  return 0;
}
