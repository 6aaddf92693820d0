// A batch of renames killed midway: a driver process
// (renamecrash_driver.cpp) renames every photo of a catalogued folder as the
// rename dialog does and is killed with SIGKILL, at a chosen system call
// (strace's injection, where strace is installed) or at a random moment in
// a batch of 10,000.  Whatever the moment, the next load of the folder finds
// every photo, renamed or not, with its own record, categories and comment;
// none comes back as new, none is left under "Lost".
#include "catalogue/model_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/renamejournal.h"
#include "catalogue/support_invariants.h"

namespace kivora::test {
namespace {

const std::string kDriver = KIVORA_RENAME_DRIVER;

bool HaveStrace() { return system("strace -V >/dev/null 2>&1") == 0; }

// How a driver run ended: killed, or its exit code.
struct Ending {
  bool killed = false;
  int code = -1;
};

class RenameCrashTest : public ModelTest {
 protected:
  wxString Folder() const { return m_photos->Path(); }
  wxString Own(const std::string &name) const
  {
    return Folder() + "/_kivora_/" + wxString::FromUTF8(name);
  }

  // `count` photos "p00000.jpg" ..., each holding its own name, and one
  // "pp00001.jpg" that takes the old name of "p00001.jpg" in the batch
  // (search "p", replacement ""), with a database that gives each the
  // category "Kept" and the comment "said" and its name.
  void Photos(int count)
  {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      char name[32];
      snprintf(name, sizeof name, "p%05d.jpg", i);
      names.push_back(name);
    }
    names.push_back("pp00001.jpg");
    std::string records;
    for (const std::string &name : names) {
      ASSERT_TRUE(WriteBytes(Folder() + "/" + wxString::FromUTF8(name), name));
      records += "<file>\r\n<name>\r\n" + name +
                 "\r\n</name>\r\n<categories>\r\n||Kept\r\n</categories>\r\n"
                 "<comment>\r\nsaid " +
                 name + "\r\n</comment>\r\n</file>\r\n";
    }
    ASSERT_TRUE(wxFileName::Mkdir(Folder() + "/_kivora_", 0755));
    ASSERT_TRUE(WriteBytes(Own(kDatabaseFile), records));
    m_count = names.size();
  }

  // Runs the driver; under strace with `inject` when not empty; killed
  // `delay` after its "ready" line when `delay` is not negative.
  Ending Run(const std::string &inject,
             std::chrono::microseconds delay = std::chrono::microseconds(-1)) const
  {
    std::vector<std::string> argv;
    if (!inject.empty())
      argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + inject};
    for (const std::string &arg : {kDriver, NativePath(Program().Path()), NativePath(Folder()),
                                   std::string("p"), std::string()})
      argv.push_back(arg);
    std::vector<char *> args;
    for (const std::string &arg : argv)
      args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
      return Ending();
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
      close(out[0]);
      return Ending();
    }
    if (delay.count() >= 0) {
      char ready[8];
      EXPECT_EQ(read(out[0], ready, 6), 6) << "the driver never got ready";
      std::this_thread::sleep_for(delay);
      kill(pid, SIGKILL);
    }
    // Read to the end: a driver writing into a closed pipe would die of it.
    char rest[64];
    while (read(out[0], rest, sizeof rest) > 0) {
    }
    close(out[0]);
    int status = 0;
    Ending ending;
    if (waitpid(pid, &status, 0) != pid)
      return ending;
    if (WIFSIGNALED(status))
      ending.killed = WTERMSIG(status) == SIGKILL;
    else if (WIFEXITED(status))
      ending.code = WEXITSTATUS(status);
    // strace ends with 128 + the signal that ended its child.
    if (ending.code == 128 + SIGKILL)
      ending = {true, -1};
    return ending;
  }

  // The next load: every photo on disk has its own record (found by its
  // name, its comment naming the photo it was), with "Kept"; no record is
  // without its file.  The number of photos renamed.
  size_t CheckNextLoad()
  {
    auto kivora = std::make_unique<MyKivora>();
    EXPECT_GE(kivora->FindOrAddCategory("dirs||Locations", false, nullptr), 0);
    const int index = kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(Folder()),
                                                false, nullptr);
    EXPECT_GE(index, 0);
    if (index < 0)
      return 0;
    EXPECT_EQ(kivora->ReadFolderDatabase(kivora->m_sortedCategories[static_cast<size_t>(index)]),
              0);
    EXPECT_FALSE(wxFileExists(Own(kRenameJournalFile))) << "the load finishes the journal";
    size_t files = 0, renamed = 0, wrong = 0;
    for (const std::string &name : FolderEntries(Folder())) {
      if (name == "_kivora_")
        continue;
      ++files;
      const std::string was = ReadBytes(Folder() + "/" + wxString::FromUTF8(name));
      renamed += was != name;
      const int at = kivora->FindItem(Folder(), wxString::FromUTF8(name));
      const MyKivoraItem *photo = at >= 0 ? kivora->m_photos[static_cast<size_t>(at)] : nullptr;
      bool kept = false;
      if (photo)
        for (const MyCategory *category : photo->m_categories)
          kept = kept || category->m_name == "Kept";
      if (!photo || photo->m_comment != wxString::FromUTF8("said " + was) || !kept) {
        if (++wrong <= 5)
          ADD_FAILURE() << name << " (was " << was << ") has "
                        << (photo ? "another record" : "no record");
      }
    }
    EXPECT_EQ(files, m_count) << "the batch neither makes nor loses a file";
    EXPECT_EQ(kivora->m_photos.GetCount(), files) << "a record without its file";
    EXPECT_EQ(wrong, 0u);
    MyCategory *lost = kivora->GetSpecialCategory(SPECIAL_LOST);
    EXPECT_TRUE(lost == nullptr || lost->m_count == 0);
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
    return renamed;
  }

  std::unique_ptr<TempDir> m_photos = std::make_unique<TempDir>();
  size_t m_count = 0;
};

// Killed at each of a few system calls in turn: before the journal is in
// place, before the first, the second, a middle and the last rename, before
// the database is replaced, before the journal goes, at the flushes.
TEST_F(RenameCrashTest, KilledAtChosenSystemCalls)
{
  if (!HaveStrace())
    GTEST_SKIP() << "strace is not installed";
  constexpr int kPhotos = 30; // and the one that takes a name of the batch
  const std::vector<std::pair<std::string, std::vector<int>>> calls = {
      {"renameat2", {1, 2, 16, kPhotos + 1}},
      {"rename,renameat", {1, 2, 3}},
      {"unlinkat,unlink", {1, 2}},
      {"fsync,fdatasync", {1, 2, 3, 4, 5}},
  };
  for (const auto &[call, whens] : calls)
    for (const int when : whens) {
      SCOPED_TRACE(call + " " + std::to_string(when));
      m_photos = std::make_unique<TempDir>();
      Photos(kPhotos);
      const Ending ending = Run(call + ":signal=SIGKILL:when=" + std::to_string(when));
      EXPECT_TRUE(ending.killed || ending.code == 0) << ending.code;
      const size_t renamed = CheckNextLoad();
      if (ending.code == 0) {
        EXPECT_EQ(renamed, m_count);
      }
    }
}

// A batch of 10,000 killed at random moments (a few by default;
// KIVORA_CRASH_KILLS=N asks for N), and one left to finish.
TEST_F(RenameCrashTest, ALongBatchKilledAtRandomMoments)
{
  const char *asked = getenv("KIVORA_CRASH_KILLS");
  const int kills = asked ? atoi(asked) : 3;
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round <= kills; ++round) {
    const bool finish = round == kills;
    const auto delay = std::chrono::microseconds(
        finish ? -1 : std::uniform_int_distribution<int>(0, 150000)(random));
    SCOPED_TRACE(finish ? std::string("finished")
                        : "killed after " + std::to_string(delay.count()) + " us");
    m_photos = std::make_unique<TempDir>();
    Photos(10000);
    const Ending ending = Run("", delay);
    EXPECT_EQ(ending.killed, !finish && ending.code != 0) << ending.code;
    const size_t renamed = CheckNextLoad();
    if (finish) {
      EXPECT_EQ(ending.code, 0);
      EXPECT_EQ(renamed, m_count);
    }
  }
}

} // namespace
} // namespace kivora::test
