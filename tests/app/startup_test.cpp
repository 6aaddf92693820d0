// The program started as its own process from a copy of the program folder:
// the first start makes an empty kivora.cfg and shows the Options dialog, a
// start with settings opens the main window, and a second instance ends at
// once without a window while the first one runs; a start removes the
// temporary files that a crashed save left beside kivora.cfg and kivora.ini,
// once an hour old, and nothing else.
#include "support/gui.h"
#include "support/journey.h"
#include "catalogue/run_as_nobody.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <fcntl.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using kivora::test::CopyProgramFolder;
using kivora::test::PumpUntil;
using kivora::test::TempDir;

// Starts the program with HOME in `home` (where the single-instance lock
// lives); the process id, or -1.
pid_t Start(const wxString &program, const wxString &home)
{
  return kivora::test::StartProgram({std::string(program.utf8_str())}, home);
}

void Stop(pid_t pid)
{
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Whether a top-level window with exactly this title is on the display.
bool WindowTitled(const char *title) { return !kivora::test::FindWindows(title).empty(); }

// Waits until the program `pid` shows its main window (false) or has ended
// (true); a failure of the test when neither happens within twenty seconds.
bool WaitForWindowOrEnd(pid_t pid)
{
  bool ended = false;
  EXPECT_TRUE(PumpUntil(
      [&] {
        ended = ended || waitpid(pid, nullptr, WNOHANG) == pid;
        return ended || WindowTitled("Kivora");
      },
      std::chrono::seconds(20)));
  return ended;
}

TEST(Startup, FirstStartMakesAnEmptySettingsFileAndShowsOptions)
{
  TempDir dir, home;
  ASSERT_TRUE(CopyProgramFolder(dir.Path()));
  const wxString cfg = dir.File("kivora.cfg");
  ASSERT_FALSE(wxFileName::FileExists(cfg));
  const pid_t pid = Start(dir.File("kivora"), home.Path());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(PumpUntil([&] { return WindowTitled("Options"); }, std::chrono::seconds(10)));
  EXPECT_TRUE(wxFileName::FileExists(cfg));
  EXPECT_EQ(wxFileName::GetSize(cfg), 0u);
  // The dialog holds start-up: no main window yet.
  EXPECT_FALSE(WindowTitled("Kivora"));
  Stop(pid);
}

TEST(Startup, SecondInstanceEndsAtOnceWithoutAWindow)
{
  TempDir dir, home;
  ASSERT_TRUE(CopyProgramFolder(dir.Path()));
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File("kivora.cfg"), "[Frame]\nShowState=0\n"));
  const pid_t first = Start(dir.File("kivora"), home.Path());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(PumpUntil([&] { return WindowTitled("Kivora"); }, std::chrono::seconds(10)));
  EXPECT_FALSE(WindowTitled("Options"));

  // "At once" is the second instance ending before it makes any window; how
  // long its start takes is the machine's (a loaded one needs seconds just
  // to load the toolkit), so the wait is long and the check is the windows.
  const pid_t second = Start(dir.File("kivora"), home.Path());
  ASSERT_GT(second, 0);
  bool secondWindow = false;
  const bool ended = PumpUntil(
      [&] {
        secondWindow = secondWindow || kivora::test::FindWindows("Kivora").size() > 1 || WindowTitled("Options");
        return waitpid(second, nullptr, WNOHANG) == second;
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(ended) << "the second instance still runs after twenty seconds";
  EXPECT_FALSE(secondWindow) << "the second instance showed a window";
  if (!ended)
    Stop(second);
  // The first one is undisturbed.
  EXPECT_EQ(kill(first, 0), 0);
  Stop(first);
}

// A lock left by an instance that is gone (killed, crashed or cut off by a
// power cut, the file kept in the home across a restart of the machine)
// does not hold the next start, also when the process id in it has since
// been given to another process of the user; a running instance still
// holds a second start off (SecondInstanceEndsAtOnceWithoutAWindow).
TEST(Startup, ALockLeftByAnInstanceThatIsGoneDoesNotHoldTheNextStart)
{
  TempDir dir, home;
  ASSERT_TRUE(CopyProgramFolder(dir.Path()));
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File("kivora.cfg"), "[Frame]\nShowState=0\n"));
  const wxString lock = home.File("$kivora$");
  struct Case {
    const char *what;
    std::function<void()> leave; // leaves the lock file behind
  };
  const Case cases[] = {
      {"an instance killed",
       [&] {
         const pid_t killed = Start(dir.File("kivora"), home.Path());
         ASSERT_GT(killed, 0);
         ASSERT_TRUE(PumpUntil([&] { return WindowTitled("Kivora"); }, std::chrono::seconds(10)));
         Stop(killed);
         ASSERT_TRUE(wxFileName::FileExists(lock));
       }},
      // As the toolkit writes it: the id and a zero byte, for the user alone.
      // The id is this test's, a process that runs and holds no lock.
      {"an instance whose process id another process of the user has now",
       [&] {
         const std::string id = std::to_string(getpid());
         ASSERT_TRUE(kivora::test::WriteBytes(lock, std::string_view(id.c_str(), id.size() + 1)));
         ASSERT_EQ(chmod(lock.fn_str(), 0600), 0);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.leave();
    const pid_t pid = Start(dir.File("kivora"), home.Path());
    ASSERT_GT(pid, 0);
    const bool ended = WaitForWindowOrEnd(pid);
    EXPECT_FALSE(ended) << "the start took the lock for a running instance's";
    EXPECT_EQ(kivora::test::ReadBytes(lock), std::to_string(pid) + std::string(1, '\0'));
    if (!ended)
      Stop(pid);
  }
}

// A home where the lock cannot be made (something else of its name there,
// or a home the user may not write) still starts the program, and quietly:
// no error box about a file the user never made comes over the window.
TEST(Startup, ALockThatCannotBeMadeStartsTheProgramWithoutAnErrorBox)
{
  struct Case {
    const char *what;
    bool asNobody;                              // the program runs as "nobody"
    std::function<void(const TempDir &)> spoil; // prepares the home
  };
  const auto lockIn = [](const TempDir &home) { return std::string(home.File("$kivora$").fn_str()); };
  const Case cases[] = {
      {"a folder of the lock's name", false,
       [&](const TempDir &home) { ASSERT_EQ(mkdir(lockIn(home).c_str(), 0700), 0); }},
      {"a link of the lock's name to nowhere", false,
       [&](const TempDir &home) { ASSERT_EQ(symlink("/nonexistent/lock", lockIn(home).c_str()), 0); }},
      {"another user's file of the lock's name", false,
       [&](const TempDir &home) {
         ASSERT_TRUE(kivora::test::WriteBytes(home.File("$kivora$"), ""));
         ASSERT_TRUE(kivora::test::GiveToNobody(lockIn(home)));
       }},
      {"a home the user may not write", true, [](const TempDir &) {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, home;
    ASSERT_TRUE(CopyProgramFolder(dir.Path()));
    ASSERT_TRUE(kivora::test::WriteBytes(dir.File("kivora.cfg"), "[Frame]\nShowState=0\n"));
    c.spoil(home);
    std::vector<std::string> command = {std::string(dir.File("kivora").fn_str())};
    if (c.asNobody) {
      // The program folder is the user's, the home (root's) is not.
      ASSERT_TRUE(kivora::test::GiveTreeToNobody(std::string(dir.Path().fn_str())));
      command.insert(command.begin(), {"setpriv", "--reuid=" + std::to_string(kivora::test::NobodyUid()),
                                       "--regid=" + std::to_string(kivora::test::NobodyGid()), "--clear-groups",
                                       "--"});
    }
    const pid_t pid = kivora::test::StartProgram(command, home.Path());
    ASSERT_GT(pid, 0);
    const bool ended = WaitForWindowOrEnd(pid);
    EXPECT_FALSE(ended) << "the program ended as if another instance ran";
    // The toolkit's messages come as a box at the first idle time after the
    // window is up; a few seconds give a loaded machine time to show one.
    EXPECT_FALSE(PumpUntil([] { return WindowTitled("Kivora Error"); }, std::chrono::seconds(3)))
        << "an error box came";
    if (!ended)
      Stop(pid);
  }
}

// Two homes whose names hold letters outside ASCII each have their lock,
// in the home itself, whatever the environment's character type: two
// users' programs do not take each other for a second instance.
TEST(Startup, EachHomeOfLettersOutsideAsciiHasItsOwnLock)
{
  TempDir dirA, dirB, top;
  const wxString homes[] = {top.File(wxString::FromUTF8("Fotos \xc3\x84rchiv")),
                            top.File(wxString::FromUTF8("j\xc3\xb6rg"))};
  pid_t started[2] = {-1, -1};
  const wxString programs[] = {dirA.Path(), dirB.Path()};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(wxFileName::Mkdir(homes[i]));
    ASSERT_TRUE(CopyProgramFolder(programs[i]));
    ASSERT_TRUE(kivora::test::WriteBytes(programs[i] + "/kivora.cfg", "[Frame]\nShowState=0\n"));
    started[i] = Start(programs[i] + "/kivora", homes[i]);
    ASSERT_GT(started[i], 0);
    EXPECT_TRUE(PumpUntil([&] { return wxFileName::FileExists(homes[i] + "/$kivora$"); }, std::chrono::seconds(10)))
        << "no lock in home " << i;
  }
  EXPECT_TRUE(PumpUntil([] { return kivora::test::FindWindows("Kivora").size() == 2; }, std::chrono::seconds(10)))
      << "the second home's program took the first's for another instance";
  for (pid_t pid : started) {
    EXPECT_EQ(kill(pid, 0), 0);
    Stop(pid);
  }
}

// What a kill in the middle of a save of kivora.cfg or kivora.ini left (a
// temporary file of the replacement's naming, an hour old) goes at the next
// start; a younger one, a link or a folder of that name, what a link names
// and every other file stay.
TEST(Startup, StartRemovesOnlyStaleTemporaryFilesOfItsOwn)
{
  TempDir dir, home, elsewhere;
  ASSERT_TRUE(CopyProgramFolder(dir.Path()));
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File("kivora.cfg"), "[Frame]\nShowState=0\n"));
  const time_t old = time(nullptr) - 2 * 3600;
  const struct timespec times[2] = {{old, 0}, {old, 0}};
  const auto age = [&](const wxString &path) {
    ASSERT_EQ(utimensat(AT_FDCWD, path.fn_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  };
  ASSERT_TRUE(kivora::test::WriteBytes(elsewhere.File(".kivora-abcd0000.tmp"), "theirs"));
  age(elsewhere.File(".kivora-abcd0000.tmp"));
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File(".kivora-abcd1234.tmp"), "half a settings file"));
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File(".kivora-0000wxyz.tmp"), "half a category file"));
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File(".kivora-young123.tmp"), "being written"));
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File("kivora.ini.tmp"), "someone else's"));
  ASSERT_EQ(symlink(elsewhere.File(".kivora-abcd0000.tmp").fn_str(), dir.File(".kivora-link1234.tmp").fn_str()), 0);
  ASSERT_EQ(mkdir(dir.File(".kivora-fold1234.tmp").fn_str(), 0755), 0);
  for (const char *name : {".kivora-abcd1234.tmp", ".kivora-0000wxyz.tmp", "kivora.ini.tmp",
                           ".kivora-link1234.tmp", ".kivora-fold1234.tmp"})
    age(dir.File(name));

  const pid_t pid = Start(dir.File("kivora"), home.Path());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(PumpUntil([&] { return WindowTitled("Kivora"); }, std::chrono::seconds(10)));
  Stop(pid);

  const auto there = [&](const char *name) {
    struct stat st;
    return lstat(dir.File(name).fn_str(), &st) == 0;
  };
  EXPECT_FALSE(there(".kivora-abcd1234.tmp"));
  EXPECT_FALSE(there(".kivora-0000wxyz.tmp"));
  EXPECT_TRUE(there(".kivora-young123.tmp")) << "younger than an hour";
  EXPECT_TRUE(there("kivora.ini.tmp")) << "not a name of ours";
  EXPECT_TRUE(there(".kivora-link1234.tmp")) << "a link";
  EXPECT_TRUE(there(".kivora-fold1234.tmp")) << "a folder";
  EXPECT_EQ(kivora::test::ReadBytes(elsewhere.File(".kivora-abcd0000.tmp")), "theirs");
  EXPECT_TRUE(there("kivora.cfg"));
}

} // namespace
