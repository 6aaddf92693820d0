#include "files/renamefile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/paths.h"

namespace {

bool g_noReplaceRefused = false;

// Both native paths, or false with EINVAL when either is empty or cannot be
// encoded.
bool NativePair(const wxString &from, const wxString &to, std::string &nativeFrom, std::string &nativeTo)
{
  nativeFrom = NativePath(from);
  nativeTo = NativePath(to);
  if (nativeFrom.empty() || nativeTo.empty()) {
    errno = EINVAL;
    return false;
  }
  return true;
}

bool LinkThenUnlink(const std::string &from, const std::string &to)
{
  // link(2) does not follow a symbolic link at `from` on Linux: the link
  // itself gets the new name, as a rename would give it.
  if (link(from.c_str(), to.c_str()) != 0)
    return false;
  if (unlink(from.c_str()) != 0) {
    const int error = errno;
    unlink(to.c_str());
    errno = error;
    return false;
  }
  return true;
}

} // namespace

bool RenameWithoutReplacing(const wxString &from, const wxString &to)
{
  std::string nativeFrom, nativeTo;
  if (!NativePair(from, to, nativeFrom, nativeTo))
    return false;
  if (!g_noReplaceRefused) {
    if (renameat2(AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    // Only a refusal of the flag itself leads to the fallback; any other
    // failure (EEXIST above all) is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      return false;
  }
  return LinkThenUnlink(nativeFrom, nativeTo);
}

bool RenameByLinking(const wxString &from, const wxString &to)
{
  std::string nativeFrom, nativeTo;
  if (!NativePair(from, to, nativeFrom, nativeTo))
    return false;
  return LinkThenUnlink(nativeFrom, nativeTo);
}

void SetRenameNoReplaceRefusedForTests(bool refused) { g_noReplaceRefused = refused; }

bool IsSameDirectoryEntry(const wxString &a, const wxString &b)
{
  const std::string nativeA = NativePath(a), nativeB = NativePath(b);
  if (nativeA.empty() || nativeB.empty())
    return false;
  struct stat stA, stB;
  if (lstat(nativeA.c_str(), &stA) != 0 || lstat(nativeB.c_str(), &stB) != 0)
    return false;
  return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino && stA.st_nlink == 1;
}
