// File and folder utilities on POSIX.  The trees are walked through folder
// descriptors (openat, unlinkat, O_NOFOLLOW) rather than joined path names, so
// a folder swapped for a symbolic link while a tree is being deleted or copied
// cannot lead the walk outside it.
#include "files/fileutil.h"

#include "files/atomicfile.h"
#include "files/paths.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A file name from the file system as a wide string, for matching a mask; a
// name that is not in the file system's encoding is taken byte by byte.
wxString Widen(const char *name)
{
  wxString wide(name, *wxConvFileName);
  if (wide.empty() && *name)
    wide = wxString::From8BitData(name);
  return wide;
}

// Removes trailing separators, keeping a lone "/".
void StripTrailingSeparators(std::string &path)
{
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
}

// The names in an open folder other than "." and "..", in listing order.
// Takes over `fd` (closed on return).  False when the folder cannot be read.
bool ListFolder(int fd, std::vector<std::string> &names)
{
  DIR *dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  errno = 0;
  while (struct dirent *entry = readdir(dir)) {
    const char *name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
      continue;
    names.emplace_back(name);
  }
  const bool ok = errno == 0;
  closedir(dir);
  return ok;
}

bool MakeDirPathNativePath(std::string path)
{
  StripTrailingSeparators(path);
  if (path.empty())
    return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  // A file in the way (ENOTDIR), a folder we may not search (EACCES) and the
  // like cannot be mended by making ancestors.
  if (errno != ENOENT)
    return false;
  const size_t slash = path.rfind('/');
  // A relative path whose first folder is missing has no ancestor to start
  // from; "/x" has the root.  The parent is always shorter, so this ends.
  if (slash == std::string::npos)
    return false;
  if (!MakeDirPathNativePath(slash == 0 ? std::string("/") : path.substr(0, slash)))
    return false;
  if (mkdir(path.c_str(), 0777) == 0)
    return true;
  // Someone else may have made it in the meantime.
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Deletes the folder `name` (relative to the folder `parentFd`) with its
// contents, never following a symbolic link.  True when it is gone.
bool RemoveTreeAt(int parentFd, const char *name)
{
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  // Deleting an entry needs write and search permission on its folder (the
  // file's own mode does not matter); a read-only folder of ours is opened up.
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
    (void)fchmod(fd, (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
  const int listFd = dup(fd);
  std::vector<std::string> names;
  if (listFd < 0 || !ListFolder(listFd, names)) {
    close(fd);
    return false;
  }
  for (const std::string &entry : names) {
    struct stat es;
    if (fstatat(fd, entry.c_str(), &es, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    // Whatever resists is passed over; the folder's own removal then fails.
    if (S_ISDIR(es.st_mode))
      (void)RemoveTreeAt(fd, entry.c_str());
    else
      (void)unlinkat(fd, entry.c_str(), 0);
  }
  close(fd);
  return unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// Copies the open regular file `sourceFd` (whose status is `st`) to `target`
// through a FileReplacement.  Closes nothing of the caller's.  A copy can be
// made again from its source, so it is not flushed to the disk; a link in the
// target's place is refused (the copies are thumbnails in the catalogue's own
// folders, where only the catalogue makes files).
bool CopyOpenFile(int sourceFd, const struct stat &st, const std::string &target, bool overwrite)
{
  struct stat ts;
  if (!overwrite && lstat(target.c_str(), &ts) == 0)
    return false;
  FileReplacement file;
  if (!file.Open(wxString(target.c_str(), *wxConvFileName), FileReplacement::kRefuseLink))
    return false;
  std::vector<char> buffer(1 << 17);
  for (;;) {
    const ssize_t got = read(sourceFd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      break;
    if (!file.Write(buffer.data(), static_cast<size_t>(got)))
      return false;
  }
  // Permission bits and the modification time are carried over where the
  // file system keeps them; a FAT medium refuses the mode, which is no
  // reason to fail the copy.
  file.SetMode(st.st_mode & 0777);
  file.SetModificationTime(st.st_mtim);
  return file.Commit();
}

// The absolute form of a path with symbolic links resolved as far as the
// path exists; the missing rest is appended with "." and ".." applied.
std::string CanonicalPath(const std::string &path)
{
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
      return std::string();
    absolute = std::string(cwd) + "/" + absolute;
  }
  std::vector<std::string> parts;
  for (size_t start = 0; start < absolute.size();) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos)
      end = absolute.size();
    if (end > start)
      parts.push_back(absolute.substr(start, end - start));
    start = end + 1;
  }
  // The longest leading part that exists, resolved by the system.
  size_t known = parts.size();
  std::string base;
  for (;; --known) {
    std::string prefix;
    for (size_t i = 0; i < known; ++i)
      prefix += "/" + parts[i];
    if (prefix.empty())
      prefix = "/";
    char resolved[PATH_MAX];
    if (realpath(prefix.c_str(), resolved)) {
      base = resolved;
      break;
    }
    if (known == 0)
      return std::string();
  }
  for (size_t i = known; i < parts.size(); ++i) {
    if (parts[i] == ".")
      continue;
    if (parts[i] == "..") {
      const size_t slash = base.rfind('/');
      base.erase(slash == 0 ? 1 : slash);
      continue;
    }
    if (base.size() > 1)
      base += "/";
    base += parts[i];
  }
  return base;
}

// The entries of the open source folder `sourceFd` that a tree copy takes:
// into `files` the regular files whose names match `maskLower`, into
// `folders` the folders (symbolic links, devices, FIFOs and sockets are left
// out).  False when the folder cannot be listed.
bool ListTreeEntries(int sourceFd, const wxString &maskLower, std::vector<std::string> &files,
                     std::vector<std::string> &folders)
{
  const int listFd = dup(sourceFd);
  std::vector<std::string> names;
  if (listFd < 0 || !ListFolder(listFd, names))
    return false;
  for (std::string &name : names) {
    struct stat st;
    if (fstatat(sourceFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (S_ISDIR(st.st_mode))
      folders.push_back(std::move(name));
    else if (S_ISREG(st.st_mode) &&
             (maskLower.empty() || wxMatchWild(maskLower, Widen(name.c_str()).Lower(), false)))
      files.push_back(std::move(name));
  }
  return true;
}

// The folders of the tree copy from the open folder `sourceFd` into
// `target` that receive files, appended to `into` (see TreeCopyFolders).
bool TreeCopyFoldersAt(int sourceFd, const wxString &maskLower, const std::string &target,
                       std::vector<wxString> &into)
{
  std::vector<std::string> files, folders;
  if (!ListTreeEntries(sourceFd, maskLower, files, folders))
    return false;
  if (!files.empty()) {
    // A folder that the program cannot name is one that the copy cannot
    // write into either (CopyOpenFile takes the target as text).
    const wxString folder(target.c_str(), *wxConvFileName);
    if (folder.empty()) {
      errno = EILSEQ;
      return false;
    }
    into.push_back(folder);
  }
  for (const std::string &name : folders) {
    const int fd = openat(sourceFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      return false;
    const bool ok = TreeCopyFoldersAt(fd, maskLower, target + "/" + name, into);
    close(fd);
    if (!ok)
      return false;
  }
  return true;
}

bool CopyTreeAt(int sourceFd, const wxString &maskLower, const std::string &target)
{
  std::vector<std::string> files, folders;
  if (!ListTreeEntries(sourceFd, maskLower, files, folders))
    return false;
  if (!files.empty() && !MakeDirPathNativePath(target))
    return false;
  for (const std::string &name : files) {
    const int fd = openat(sourceFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return false;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    CopyOpenFile(fd, st, target + "/" + name, true);
    close(fd);
    if (!ok)
      return false;
  }
  for (const std::string &name : folders) {
    // A link in the place of a folder of the target tree would take the
    // copy out of it, over the files of whatever it names.
    const std::string into = target + "/" + name;
    struct stat ts;
    if (lstat(into.c_str(), &ts) == 0 && S_ISLNK(ts.st_mode)) {
      errno = ELOOP;
      return false;
    }
    const int fd = openat(sourceFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      return false;
    const bool ok = CopyTreeAt(fd, maskLower, into);
    close(fd);
    if (!ok)
      return false;
  }
  return true;
}

} // namespace

wxString GetProgramDir()
{
  const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
  return exe.GetPath(wxPATH_GET_VOLUME, wxPATH_NATIVE);
}

bool FolderIdOf(const wxString &path, FolderId &id)
{
  const std::string native = NativePath(path);
  struct stat status;
  if (native.empty() || stat(native.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    return false;
  id = FolderId(status.st_dev, status.st_ino);
  return true;
}

void RemoveFileQuietly(const wxString &path)
{
  const std::string native = NativePath(path);
  if (!native.empty())
    unlink(native.c_str());
}

NameHolds WhatNameHolds(const wxString &path)
{
  const std::string native = NativePath(path);
  struct stat st;
  if (native.empty() || lstat(native.c_str(), &st) != 0)
    return NameHolds::Nothing;
  if (S_ISDIR(st.st_mode))
    return NameHolds::Folder;
  if (S_ISLNK(st.st_mode) && stat(native.c_str(), &st) != 0)
    return NameHolds::DanglingLink;
  return S_ISREG(st.st_mode) ? NameHolds::File : NameHolds::Other;
}

bool IsRegularFileEntry(int dirFd, const char *name, unsigned char type)
{
  if (type != DT_LNK && type != DT_UNKNOWN)
    return type == DT_REG;
  struct stat status;
  return fstatat(dirFd, name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

bool ListsExactName(const wxString &path)
{
  const std::string native = NativePath(path);
  const size_t slash = native.rfind('/');
  if (native.empty() || slash == std::string::npos)
    return true;
  DIR *dir = opendir(slash == 0 ? "/" : native.substr(0, slash).c_str());
  if (!dir)
    return true;
  const char *name = native.c_str() + slash + 1;
  bool found = false;
  while (const struct dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, name) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool MakeDirPath(const wxString &path)
{
  return MakeDirPathNativePath(NativePath(path));
}

bool MakeDirInParent(const wxString &path)
{
  std::string name = NativePath(path);
  StripTrailingSeparators(name);
  if (name.empty() || name == "/")
    return false;
  // A single mkdir: it fails with ENOENT when the parent has gone.
  if (mkdir(name.c_str(), 0777) == 0)
    return true;
  struct stat st;
  return errno == EEXIST && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteDirTree(const wxString &folder)
{
  if (folder.empty())
    return true;
  std::string name = NativePath(folder);
  StripTrailingSeparators(name);
  // Refuse the root: a path built from an empty folder name must not wipe the
  // file system.
  if (name.empty() || name == "/")
    return false;
  struct stat st;
  if (lstat(name.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR;
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder: the link goes, what it points to stays.
    struct stat target;
    if (stat(name.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
      return true;
    return unlink(name.c_str()) == 0;
  }
  if (!S_ISDIR(st.st_mode))
    return true;
  return RemoveTreeAt(AT_FDCWD, name.c_str());
}

bool CopyFileWithTimes(const wxString &source, const wxString &target, bool overwrite)
{
  const std::string from = NativePath(source);
  const std::string to = NativePath(target);
  if (from.empty() || to.empty())
    return false;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && CopyOpenFile(fd, st, to, overwrite);
  close(fd);
  return ok;
}

bool CopyDirTree(const wxString &source, const wxString &mask, const wxString &target)
{
  const std::string from = NativePath(source);
  const std::string to = NativePath(target);
  if (from.empty() || to.empty())
    return false;
  // A target inside the source would be listed while it is being filled.
  const std::string canonicalFrom = CanonicalPath(from);
  const std::string canonicalTo = CanonicalPath(to);
  if (canonicalFrom.empty() || canonicalTo.empty())
    return false;
  if (canonicalTo == canonicalFrom || canonicalFrom == "/" ||
      canonicalTo.compare(0, canonicalFrom.size() + 1, canonicalFrom + "/") == 0)
    return false;
  const int fd = open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  std::string top = to;
  StripTrailingSeparators(top);
  const bool ok = CopyTreeAt(fd, mask.Lower(), top);
  close(fd);
  return ok;
}

bool TreeCopyFolders(const wxString &source, const wxString &mask, const wxString &target,
                     std::vector<wxString> &folders)
{
  const std::string from = NativePath(source);
  std::string to = NativePath(target);
  if (from.empty() || to.empty())
    return false;
  const int fd = open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  StripTrailingSeparators(to);
  const bool ok = TreeCopyFoldersAt(fd, mask.Lower(), to, folders);
  close(fd);
  return ok;
}
