// Runs a piece of a test as the unprivileged user "nobody", for the cases
// that depend on file permissions (the tests themselves run as root, which
// permissions do not stop).
#pragma once

#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kivora::test {

// The exit code used by a child that could not drop its privileges.
constexpr int kCannotDropRoot = 125;

inline uid_t NobodyUid()
{
  const struct passwd *pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

inline gid_t NobodyGid()
{
  const struct passwd *pw = getpwnam("nobody");
  return pw ? pw->pw_gid : 65534;
}

// Runs `body` in a child process whose user and group are nobody's and gives
// its result (0..124), or kCannotDropRoot when the test does not run as root
// or the child cannot change its user.  The child must report only through its
// result: it shares no test state with the parent.
inline int RunAsNobody(const std::function<int()> &body)
{
  if (geteuid() != 0)
    return kCannotDropRoot;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
    return kCannotDropRoot;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(NobodyGid(), NobodyGid(), NobodyGid()) != 0 ||
        setresuid(NobodyUid(), NobodyUid(), NobodyUid()) != 0 || geteuid() == 0)
      _exit(kCannotDropRoot);
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return kCannotDropRoot;
  return WEXITSTATUS(status);
}

// Gives a path to nobody (chown, no symbolic links followed).
inline bool GiveToNobody(const std::string &path)
{
  return lchown(path.c_str(), NobodyUid(), NobodyGid()) == 0;
}

// Gives a whole tree to nobody: `top` and everything in it, links
// themselves and not what they name.  Whether every entry changed hands.
inline bool GiveTreeToNobody(const std::string &top)
{
  static bool all; // nftw's callback takes no state of its own
  all = true;
  const auto give = [](const char *path, const struct stat *, int, struct FTW *) {
    all = lchown(path, NobodyUid(), NobodyGid()) == 0 && all;
    return 0;
  };
  return nftw(top.c_str(), give, 16, FTW_PHYS) == 0 && all;
}

} // namespace kivora::test
