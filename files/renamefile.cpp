#include "files/renamefile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// The folder part and the name part of a native path ("." for a bare name).
void SplitPath(const std::string &path, std::string &folder, std::string &name)
{
  const size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The entries of `folder` whose names equal `name` without regard to letter
// case, as the folder lists them now (a listing is read from the file
// system itself: a FUSE file system's kernel cache of looked-up names may
// still hold a name that went a moment ago).  Names not in the file
// system's encoding compare with nothing.
std::vector<std::string> SpellingsListed(const std::string &folder, const std::string &name)
{
  std::vector<std::string> found;
  const wxString wanted(name.c_str(), *wxConvFileName);
  if (wanted.empty())
    return found;
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return found;
  while (const struct dirent *entry = readdir(dir)) {
    const wxString listed(entry->d_name, *wxConvFileName);
    if (!listed.empty() && listed.CmpNoCase(wanted) == 0)
      found.push_back(entry->d_name);
  }
  closedir(dir);
  return found;
}

// Whether `to`, which the file system finds, is `from`'s own entry under
// another spelling on a disk blind to letter case (FAT, exFAT): both lie in
// one folder, their names differ in case alone, and of all the names the
// folder lists in any case `to`'s, only `from`'s is there, so the file
// system matched `to` to it.  Device and inode cannot tell: a FUSE file
// system (exFAT through FUSE) gives each spelling an inode number of its
// own.
bool IsOtherSpelling(const std::string &from, const std::string &to)
{
  std::string fromFolder, fromName, toFolder, toName;
  SplitPath(from, fromFolder, fromName);
  SplitPath(to, toFolder, toName);
  if (fromFolder != toFolder || fromName == toName)
    return false;
  const std::vector<std::string> listed = SpellingsListed(fromFolder, toName);
  return listed.size() == 1 && listed[0] == fromName;
}

// Whether the folder of `path` lists its name exactly.
bool ListedAsSpelled(const std::string &path)
{
  std::string folder, name;
  SplitPath(path, folder, name);
  for (const std::string &listed : SpellingsListed(folder, name))
    if (listed == name)
      return true;
  return false;
}

// One rename that replaces nothing: renameat2(RENAME_NOREPLACE), or where
// the file system refuses the flag, a look at `to` and rename(2).  No
// second spelling of `from` is allowed for: a `to` that is there fails with
// EEXIST.
bool RenameOnce(const std::string &from, const std::string &to)
{
  if (!g_noReplaceRefused) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    // Only a refusal of the flag itself leads to the look; any other
    // failure (EEXIST above all) is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
      return false;
  }
  struct stat target;
  if (lstat(to.c_str(), &target) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT)
    return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

// A change of letter case alone on a disk blind to case, where the new name
// finds the file itself (IsOtherSpelling).  RENAME_NOREPLACE refuses it (the
// new name is taken, by the file itself), so rename(2) makes it; where that
// keeps the old spelling (the kernel's vfat takes both names for one entry
// and does nothing), the file goes through a free temporary name of the
// folder, which keeps the extension, so that a watcher of the folder sees
// two renames of a picture and the catalogue's record follows both with its
// categories and comment.  The folder's listing, not a look at the name,
// tells whether the new name is free then: a FUSE file system's kernel
// cache may still answer for the name that went.  A new name that another
// file takes in between gives the file its old name again (EEXIST).
bool RenameChangingCase(const std::string &from, const std::string &to)
{
  if (rename(from.c_str(), to.c_str()) != 0)
    return false;
  if (ListedAsSpelled(to))
    return true;
  std::string folder, name, toFolder, toName;
  SplitPath(from, folder, name);
  SplitPath(to, toFolder, toName);
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string temporary;
  bool moved = false;
  // A few tries: a name of this form is the program's own, and is taken
  // only when another rename of it broke off or runs at the same moment.
  for (int attempt = 0; attempt < 16 && !moved; ++attempt) {
    char stem[64];
    snprintf(stem, sizeof stem, "/.kivora-rename-%ld-%d", static_cast<long>(getpid()), attempt);
    temporary = folder + stem + extension;
    moved = RenameOnce(from, temporary);
    if (!moved && errno != EEXIST)
      return false;
  }
  if (!moved) {
    errno = EEXIST;
    return false;
  }
  int error = EEXIST;
  if (SpellingsListed(folder, toName).empty()) {
    if (rename(temporary.c_str(), to.c_str()) == 0)
      return true;
    error = errno;
  }
  // The file takes its old name again; should even that fail, it keeps
  // the temporary one, under which it is still a picture of the folder.
  RenameOnce(temporary, from);
  errno = error;
  return false;
}

// A rename whose new name is found: `from` itself under another spelling
// is renamed, anything else is taken (EEXIST).  Two hard links of one file
// are two names (IsSameDirectoryEntry answers false), and rename(2) would
// do nothing at all for them and still succeed.
bool RenameOntoFound(const std::string &from, const std::string &to)
{
  if (IsOtherSpelling(from, to))
    return RenameChangingCase(from, to);
  if (!SameEntry(from, to)) {
    errno = EEXIST;
    return false;
  }
  // One name written two ways ("a/./x.jpg" and "a/x.jpg"): nothing to do.
  return rename(from.c_str(), to.c_str()) == 0;
}

bool LookThenRename(const std::string &from, const std::string &to)
{
  struct stat target;
  if (lstat(to.c_str(), &target) == 0)
    return RenameOntoFound(from, to);
  if (errno != ENOENT)
    return false;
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
    // The new name is taken, perhaps by the file itself (a change of case
    // on a disk blind to it).
    if (errno == EEXIST)
      return RenameOntoFound(nativeFrom, nativeTo);
    // Only a refusal of the flag itself leads to the fallback; any other
    // failure is the answer.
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
  if (nativeA.empty() || nativeB.empty())
    return false;
  struct stat st;
  if (lstat(nativeA.c_str(), &st) != 0 || lstat(nativeB.c_str(), &st) != 0)
    return false;
  return SameEntry(nativeA, nativeB) || IsOtherSpelling(nativeA, nativeB);
}
