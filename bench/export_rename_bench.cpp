// The rename dialog's OK on 10,000 selected photos of one watched folder,
// against the same renames made by a loop of rename(2), in the same run.
//
// One catalogue watches a folder of 10,000 files "p00000.jpg" ... (a few
// bytes each: no thumbnail is made or loaded, so the follow-up is the
// catalogue's own work), loaded and settled once.  Each round renames every
// photo from one prefix to the other ("p" <-> "q"), by turns:
//   ours: the dialog's work at OK: the selection copied, the batch checked
//         (new names, duplicates, one lstat per new name) and renamed with
//         renameat2(RENAME_NOREPLACE) in its order (RenameBatch);
//   peer: a loop of rename(2) over the same old and new paths.
// Both let the watcher read its notifications after every 1,000 renames, as
// the dialog does (RenameBatch::kPauseInterval): without that pause the
// system's queue of them overflows near 8,000 renames and the records do not
// follow.
// After either, the follow-up: the event loop is dispatched (the watcher
// turns the notifications into change strings) and the idle work is driven
// until every record has its new name and the idle step reports that
// nothing is left.  Rounds alternate ours and the peer; the medians of each
// with their range are printed, and the ratios ours / peer for the renames
// alone and with the follow-up.
//   export_rename_bench [ROUNDS] [PHOTOS]     (defaults 7 and 10000)
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include "bench/support/ratio.h"
#include "catalogue/kivora.h"
#include "export/renamebatch.h"
#include "files/fileutil.h"
#include "files/programdir.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using kivora::bench::CompareSamples;
using kivora::bench::FormatSpread;
using kivora::bench::Ratio;
using kivora::bench::Summarize;

double MillisecondsSince(Clock::time_point start)
{
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

wxString Name(char prefix, int i) { return wxString::Format("%c%05d.jpg", prefix, i); }

// Dispatches the event loop and drives the idle work until every photo's
// record is named with `prefix` and nothing is left; false after a minute.
bool FollowUp(MyKivora &kivora, wxEventLoopBase &loop, char prefix, int photos)
{
  const Clock::time_point start = Clock::now();
  while (MillisecondsSince(start) < 60000) {
    while (loop.Pending())
      loop.Dispatch();
    int result;
    do
      result = kivora.DoIdleWork();
    while (result != IDLE_NOTHING_LEFT && !loop.Pending());
    if (result != IDLE_NOTHING_LEFT || loop.Pending())
      continue;
    int named = 0;
    for (size_t i = 0; i < kivora.m_photos.GetCount(); ++i)
      named += kivora.m_photos[i]->m_name[0] == prefix;
    if (named == photos && static_cast<int>(kivora.m_photos.GetCount()) == photos)
      return true;
    loop.DispatchTimeout(5);
  }
  return false;
}

} // namespace

int main(int argc, char **argv)
{
  const int rounds = argc > 1 ? atoi(argv[1]) : 7;
  const int photos = argc > 2 ? atoi(argv[2]) : 10000;
  wxInitializer toolkit;
  wxLog::EnableLogging(false);
  wxStringInputStream empty(wxString{});
  wxFileConfig config(empty);
  settings::InstallSettings(&config);
  // Taken back before `config` goes, which the toolkit would delete.
  struct Uninstall {
    ~Uninstall() { settings::InstallSettings(nullptr); }
  } uninstall;

  char templ[] = "/tmp/kivora-rename-bench-XXXXXX";
  if (!mkdtemp(templ))
    return 1;
  const wxString root = wxString::FromUTF8(templ);
  const wxString folder = root + "/photos";
  MakeDirPath(folder);
  MakeDirPath(root + "/prog");
  SetCatalogueProgramDir(root + "/prog");
  for (int i = 0; i < photos; ++i) {
    FILE *file = fopen((folder + "/" + Name('p', i)).fn_str(), "wb");
    if (!file)
      return 1;
    fputs("not a picture", file);
    fclose(file);
  }

  wxConsoleEventLoop loop;
  wxEventLoopActivator active(&loop);
  std::vector<double> oursRename, oursTotal, peerRename, peerTotal;
  int failures = 0;
  {
    MyKivora kivora;
    kivora.FindOrAddCategory("dirs||Locations", false, nullptr);
    kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr);
    // Adding the folder made its existing ancestors (/tmp ...) locations
    // too; only the bench's own folder is loaded.
    MyCategoryArray &queue = kivora.m_folderQueue;
    const wxString own = "Locations/" + FolderToCategoryPath(folder);
    queue.erase(std::remove_if(queue.begin(), queue.end(), [&](MyCategory *c) { return c->GetPath() != own; }),
                queue.end());
    kivora.ApplyFilter();
    if (!FollowUp(kivora, loop, 'p', photos)) {
      fprintf(stderr, "the catalogue did not settle\n");
      return 1;
    }
    char prefix = 'p';
    for (int round = 0; round < 2 * rounds; ++round) {
      const char next = prefix == 'p' ? 'q' : 'p';
      const bool ours = round % 2 == 0;
      // Every photo selected, as after Ctrl+A.
      kivora.m_selectedPhotos.Empty();
      for (size_t i = 0; i < kivora.m_photos.GetCount(); ++i)
        kivora.m_selectedPhotos.Add(kivora.m_photos[i]);
      const Clock::time_point start = Clock::now();
      if (ours) {
        std::vector<RenameSource> sources;
        sources.reserve(kivora.m_selectedPhotos.GetCount());
        for (size_t i = 0; i < kivora.m_selectedPhotos.GetCount(); ++i)
          sources.push_back({kivora.m_selectedPhotos[i]->m_folder, kivora.m_selectedPhotos[i]->m_name});
        RenameBatch batch(std::move(sources));
        batch.Check(wxString(prefix), wxString(next));
        // The dialog's pause: the watcher reads its notifications.
        const RenameOutcome outcome = batch.Run([&] {
          while (loop.Pending())
            loop.Dispatch();
        });
        failures += outcome.renamed != static_cast<size_t>(photos);
      } else {
        for (int i = 0; i < photos; ++i) {
          failures += rename((folder + "/" + Name(prefix, i)).fn_str(), (folder + "/" + Name(next, i)).fn_str()) != 0;
          // The same pause, or the system's queue of notifications
          // overflows and the records cannot follow.
          if ((i + 1) % RenameBatch::kPauseInterval == 0)
            while (loop.Pending())
              loop.Dispatch();
        }
      }
      const double renamed = MillisecondsSince(start);
      if (!FollowUp(kivora, loop, next, photos)) {
        ++failures;
        fprintf(stderr, "round %d: the records did not follow\n", round);
      }
      const double total = MillisecondsSince(start);
      (ours ? oursRename : peerRename).push_back(renamed);
      (ours ? oursTotal : peerTotal).push_back(total);
      prefix = next;
    }
    int lost = 0;
    for (size_t i = 0; i < kivora.m_photos.GetCount(); ++i)
      lost += kivora.m_photos[i]->m_name[0] != prefix;
    failures += lost;
  }
  DeleteDirTree(root);

  printf("%s\n", kivora::bench::Conditions().c_str());
  printf("%d photos in one watched folder, %d rounds of each, interleaved; ms, median (low-high)\n", photos, rounds);
  printf("%-28s %-26s %-26s %s\n", "", "ours (dialog's OK)", "peer (rename(2) loop)", "ours / peer");
  printf("%-28s %-26s %-26s %s\n", "renames", FormatSpread(Summarize(oursRename)).c_str(),
         FormatSpread(Summarize(peerRename)).c_str(),
         FormatSpread(CompareSamples(oursRename, peerRename, Ratio::OursOverPeer)).c_str());
  printf("%-28s %-26s %-26s %s\n", "renames + watcher follow-up", FormatSpread(Summarize(oursTotal)).c_str(),
         FormatSpread(Summarize(peerTotal)).c_str(),
         FormatSpread(CompareSamples(oursTotal, peerTotal, Ratio::OursOverPeer)).c_str());
  printf("failures: %d\n", failures);
  return failures ? 1 : 0;
}
