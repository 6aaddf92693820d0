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

// IsSameDirectoryEntry on native paths.
bool SameEntry(const std::string &a, const std::string &b)
{
  struct stat stA, stB;
  if (lstat(a.c_str(), &stA) != 0 || lstat(b.c_str(), &stB) != 0)
    return false;
  return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino && stA.st_nlink == 1;
}

bool LookThenRename(const std::string &from, const std::string &to)
{
  struct stat target;
  if (lstat(to.c_str(), &target) == 0) {
    // Taken, unless by the file itself under another spelling: the same
    // entry of a case-insensitive folder, whose name only changes case.
    // Two hard links of one file are two names, and rename(2) would do
    // nothing at all for them and still succeed.
    if (!SameEntry(from, to)) {
      errno = EEXIST;
      return false;
    }
  } else if (errno != ENOENT) {
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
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
  return LookThenRename(nativeFrom, nativeTo);
}

bool RenameAfterLooking(const wxString &from, const wxString &to)
{
  std::string nativeFrom, nativeTo;
  if (!NativePair(from, to, nativeFrom, nativeTo))
    return false;
  return LookThenRename(nativeFrom, nativeTo);
}

void SetRenameNoReplaceRefusedForTests(bool refused) { g_noReplaceRefused = refused; }

bool IsSameDirectoryEntry(const wxString &a, const wxString &b)
{
  const std::string nativeA = NativePath(a), nativeB = NativePath(b);
  return !nativeA.empty() && !nativeB.empty() && SameEntry(nativeA, nativeB);
}
