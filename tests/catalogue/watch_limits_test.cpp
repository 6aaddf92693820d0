// The file-system watcher when the system runs out of what notifications
// need: the user's inotify instances (a desktop with many programs that
// watch files reaches the default of 128) or the user's inotify watches (a
// collection of more folders than the limit).  Each case runs in a child
// process inside a user namespace of its own, whose limits the child lowers
// without touching the machine's; the toolkit's assertions and logged errors
// fail the case there as everywhere in the tests.
#include "support.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "catalogue/watch.h"
#include "hostile_inputs.h"

namespace {

using kivora::test::TempDir;

// The child's result when it cannot make a user namespace of its own.
constexpr int kNoNamespace = 50;

bool WriteText(const std::string &path, const std::string &text)
{
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written;
}

// Moves the calling process (single-threaded: a forked child) into a user
// namespace of its own, as root there, and sets its limit `limit` (a file of
// /proc/sys/user) to `value`.  The namespace's watches and instances count
// against its own limits, so the machine's stay as they are.
bool LowerInotifyLimit(const char *limit, int value)
{
  if (unshare(CLONE_NEWUSER) != 0)
    return false;
  WriteText("/proc/self/setgroups", "deny");
  return WriteText("/proc/self/uid_map", "0 0 1\n") && WriteText("/proc/self/gid_map", "0 0 1\n") &&
         WriteText(std::string("/proc/sys/user/") + limit, std::to_string(value));
}

struct LimitCase {
  const char *what;
  const char *limit;  // below /proc/sys/user
  int value;
  size_t followed;    // how many of the folders, the first ones, are followed
};

// Whatever the system refuses, the watcher starts without a message, each
// folder is listed and counts as watched (so it stays writable: the
// catalogue makes no read-only location of it), and the folders the system
// does watch are followed.
TEST(WatchLimitsTest, NoNotificationServiceOrWatchLeftIsNoMessageAndNoReadOnlyFolder)
{
  const std::vector<LimitCase> cases = {
      {"no inotify instance left", "max_inotify_instances", 0, 0},
      {"two inotify watches left", "max_inotify_watches", 2, 2},
  };
  const std::vector<std::string> folders = {"a", "b", "c", "d"};
  for (const LimitCase &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const std::string &folder : folders) {
      ASSERT_TRUE(wxFileName::Mkdir(dir.File(folder)));
      ASSERT_TRUE(kivora::test::AppendBytes(dir.File(folder + "/old.jpg"), "x"));
    }
    const kivora::hostile::ChildRun run = kivora::hostile::RunInChild(
        [&] {
          if (!LowerInotifyLimit(c.limit, c.value))
            return kNoNamespace;
          wxConsoleEventLoop loop;
          wxEventLoopActivator active(&loop);
          wxArrayString changes;
          // The toolkit's log target and an outer wxLogNull are as they were
          // once the watcher has started.
          wxLog *const target = wxLog::GetActiveTarget();
          {
            wxLogNull quiet;
            MyWatch muted(&changes, "jpg");
            EXPECT_FALSE(wxLog::IsEnabled());
          }
          EXPECT_TRUE(wxLog::IsEnabled());
          {
            MyWatch watch(&changes, "jpg");
            EXPECT_EQ(wxLog::GetActiveTarget(), target);
            for (const std::string &folder : folders) {
              EXPECT_EQ(watch.AddFolder(dir.File(folder), 0), 0) << folder;
              EXPECT_EQ(changes.Last(), ">" + dir.File(folder + "/old.jpg")) << folder;
            }
            // A folder watched already is neither listed nor added again.
            const size_t listed = changes.size();
            EXPECT_EQ(watch.AddFolder(dir.File("d"), 0), 0);
            EXPECT_EQ(changes.size(), listed);
            for (size_t i = 0; i < c.followed; ++i) {
              const wxString file = dir.File(folders[i] + "/new.jpg");
              EXPECT_TRUE(kivora::test::AppendBytes(file, "x"));
              EXPECT_TRUE(kivora::test::DispatchUntil([&] { return changes.Index(">" + file) != wxNOT_FOUND; }))
                  << folders[i];
            }
            watch.RemoveFolder(dir.File("c"));
          }
          return ::testing::Test::HasFailure() ? 2 : 1;
        },
        60);
    if (run.result == kNoNamespace)
      GTEST_SKIP() << "no user namespace of its own can be made here";
    ASSERT_TRUE(run.finished) << "the child crashed or was killed";
    EXPECT_EQ(run.result, 1) << "see the child's failures above";
  }
}

} // namespace
