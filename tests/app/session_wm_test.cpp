// The program itself, started from a copy of its program folder under a
// window manager (openbox), shown, used a little and closed the way a user
// closes it (Alt+F4, the manager's close): GTK prints no warning and no
// critical on its error output during the whole session, and the window
// state it writes brings the same sash positions back at the next start.
#include "support/gui.h"
#include "support/journey.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using kivora::test::ReadSetting;
using kivora::test::TempDir;
using Clock = std::chrono::steady_clock;

bool CopyProgramFolder(const wxString &to)
{
  const std::string command = "cp -a '" + std::string(KIVORA_PROGRAM_DIR) + "/.' '" +
                              std::string(to.utf8_str()) + "/'";
  return std::system(command.c_str()) == 0 && wxFileName::FileExists(to + "/kivora");
}

// Starts the program with HOME in `home` and its error output (and standard
// output) into `log`; the process id, or -1.
pid_t Start(const wxString &program, const wxString &home, const wxString &log)
{
  const std::string path(program.utf8_str()), homeDir(home.utf8_str()), logPath(log.utf8_str());
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    setenv("HOME", homeDir.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  return pid;
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (waitpid(pid, nullptr, WNOHANG) == pid)
      return true;
    kivora::test::PumpFor(std::chrono::milliseconds(20));
  }
  return false;
}

// Runs `command` and gives its standard output ("" if it cannot run).
std::string Output(const char *command)
{
  std::string text;
  FILE *pipe = popen(command, "r");
  if (!pipe)
    return text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    text.append(buffer, got);
  pclose(pipe);
  return text;
}

// The id of the window titled `title` (a line of xwininfo's tree reads
// `     0x1a00007 "Kivora": ("kivora" "Kivora")  900x700+0+0  +31+45`),
// or 0 while there is none.
unsigned long WindowTitled(const char *title)
{
  const std::string tree = Output("xwininfo -root -tree 2>/dev/null");
  const std::string wanted = std::string(" \"") + title + "\":";
  const size_t at = tree.find(wanted);
  if (at == std::string::npos)
    return 0;
  const size_t lineStart = tree.rfind('\n', at) + 1; // npos + 1 is 0
  return std::strtoul(tree.c_str() + lineStart, nullptr, 16);
}

// The window that the manager has made active (its _NET_ACTIVE_WINDOW,
// printed as `_NET_ACTIVE_WINDOW(WINDOW): window id # 0x1a00007`), or 0.
unsigned long ActiveWindow()
{
  const std::string text = Output("xprop -root _NET_ACTIVE_WINDOW 2>/dev/null");
  const size_t hash = text.find('#');
  return hash == std::string::npos ? 0 : std::strtoul(text.c_str() + hash + 1, nullptr, 16);
}

// Closes the program the way a user does: once the manager has given its
// window the focus, Alt+F4, which the manager turns into a close request.
// A loaded machine can map, focus or close late, so the keys are sent again
// while the program runs, up to `timeout` in all; whether it ended.
bool CloseWithAltF4(pid_t pid, unsigned long window, std::chrono::milliseconds timeout)
{
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    kivora::test::PumpUntil([window] { return ActiveWindow() == window; },
                            std::chrono::milliseconds(5000));
    wxUIActionSimulator simulator;
    simulator.Char(WXK_F4, wxMOD_ALT);
    if (WaitForExit(pid, std::chrono::milliseconds(5000)))
      return true;
  }
  return false;
}

// The lines of `text` that GTK's complaints start with.
std::string GtkComplaints(const std::string &text)
{
  std::string found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find("Gtk-WARNING") != std::string::npos || line.find("Gtk-CRITICAL") != std::string::npos)
      found += line + "\n";
    start = end + 1;
  }
  return found;
}

TEST(SessionUnderWindowManager, NoGtkComplaintsFromStartToCloseAndTheSashesComeBack)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  struct Case {
    const char *what;
    const char *settings;
    const char *vertKey;
    const char *horzKey;
    long vert, horz;
  } const cases[] = {
      {"normal", "[Frame]\nShowState=0\nX=30\nY=20\nWidth=900\nHeight=700\n[Frame/Sash]\nVert=328\nHorz=337\n",
       "Frame/Sash/Vert", "Frame/Sash/Horz", 328, 337},
      {"German", "[Default]\nLanguage=88\n[Frame]\nShowState=0\n", "Frame/Sash/Vert",
       "Frame/Sash/Horz", 210, 310},
      {"maximised",
       "[Frame]\nShowState=1\nX=30\nY=20\nWidth=900\nHeight=700\n[Frame/Sash]\nVert1=328\nHorz1=337\n",
       "Frame/Sash/Vert1", "Frame/Sash/Horz1", 328, 337},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, home;
    ASSERT_TRUE(CopyProgramFolder(dir.Path()));
    const wxString cfg = dir.File("kivora.cfg");
    ASSERT_TRUE(kivora::test::WriteBytes(cfg, std::string(c.settings)));
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const wxString log = dir.File("session.log");
      const pid_t pid = Start(dir.File("kivora"), home.Path(), log);
      ASSERT_GT(pid, 0);
      unsigned long window = 0;
      const bool shown = kivora::test::PumpUntil(
          [&window] { return (window = WindowTitled("Kivora")) != 0; },
          std::chrono::milliseconds(15000));
      EXPECT_TRUE(shown);
      // Time for the manager's framing and the program's idle work.
      kivora::test::PumpFor(std::chrono::milliseconds(2000));
      const bool ended = CloseWithAltF4(pid, window, std::chrono::milliseconds(30000));
      EXPECT_TRUE(ended) << "the program did not end after Alt+F4";
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      const std::string output = kivora::test::ReadBytes(log);
      EXPECT_EQ(GtkComplaints(output), "") << output;
      if (ended) {
        EXPECT_EQ(ReadSetting(cfg, c.vertKey), c.vert);
        EXPECT_EQ(ReadSetting(cfg, c.horzKey), c.horz);
      }
    }
  }
}

} // namespace
