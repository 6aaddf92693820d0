#include "files/atomicfile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "files/filestate.h"
#include "files/paths.h"
#include "files/wholefile.h"

namespace {

// The temporary name: ".kivora-" + kRandomLetters letters and digits + ".tmp".
constexpr char kTempPrefix[] = ".kivora-";
constexpr char kTempSuffix[] = ".tmp";
constexpr size_t kRandomLetters = 8;
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The links followed at most before a target counts as a loop, as the kernel
// counts them (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

// A fresh temporary name; the generator is seeded once per thread from the
// system, so two processes saving into one folder pick different names.
std::string TemporaryName()
{
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
  std::string name = kTempPrefix;
  for (size_t i = 0; i < kRandomLetters; ++i)
    name += kAlphabet[pick(generator)];
  return name + kTempSuffix;
}

// The folder part of a native path, with its trailing '/' ("" for a bare
// name, "/" for a file in the root).
std::string FolderPart(const std::string &path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What the symbolic link `path` holds; false with errno set when it cannot be
// read.
bool ReadLink(const std::string &path, std::string &content)
{
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t got = readlink(path.c_str(), buffer.data(), buffer.size());
    if (got < 0)
      return false;
    if (static_cast<size_t>(got) < buffer.size()) {
      content.assign(buffer.data(), static_cast<size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Follows the links at `path` (replaced by the final target) unless
// `refuseLink`.  Fills `st` and sets `exists` for what is there at the end;
// a missing final target is no failure.  False with errno set otherwise.
bool FollowToFinalTarget(std::string &path, bool refuseLink, struct stat &st, bool &exists)
{
  for (int links = 0;; ++links) {
    if (lstat(path.c_str(), &st) != 0) {
      exists = false;
      return errno == ENOENT;
    }
    exists = true;
    if (!S_ISLNK(st.st_mode))
      return true;
    if (refuseLink || links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    std::string content;
    if (!ReadLink(path, content))
      return false;
    if (content.empty()) {
      errno = ENOENT;
      return false;
    }
    // A relative link is relative to the folder that holds it.
    path = content[0] == '/' ? content : FolderPart(path) + content;
  }
}

// Opens a folder for the *at calls; one that may be searched but not read
// still serves them, only not its flush.
int OpenFolder(const std::string &folder)
{
  const char *name = folder.empty() ? "." : folder.c_str();
  const int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES)
    return fd;
  return open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Whether an extended attribute that the new file refuses fails the
// replacement: the user's own ("user.") and the access control list, whose
// loss would leave the mode's group bits (its mask) to the file's group.
// The others belong to the system (a security label, which a new file gets
// by itself; the lists of network file systems, which their servers keep in
// their own way) and are given where they are taken.
bool IsKeptAttribute(const std::string &name)
{
  return name.compare(0, 5, "user.") == 0 || name == "system.posix_acl_access";
}

// The list of extended attribute names of `fd` (`name` null) or the value
// of the attribute `name`, into `bytes`.  Sized by a first call; an
// attribute that grows between the two calls gives ERANGE, and both are
// made again, a few times at most (only another program writing the file's
// attributes all the while keeps it growing).  False, with errno set, when
// a call fails.
bool ReadAttributeBytes(int fd, const char *name, std::string &bytes)
{
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = name ? fgetxattr(fd, name, nullptr, 0) : flistxattr(fd, nullptr, 0);
    if (size < 0)
      return false;
    bytes.assign(static_cast<size_t>(size), '\0');
    const ssize_t got = size == 0 ? 0
                        : name    ? fgetxattr(fd, name, &bytes[0], bytes.size())
                                  : flistxattr(fd, &bytes[0], bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE)
      return false;
  }
  errno = ERANGE;
  return false;
}

// The extended attributes of the regular file `name` of the folder
// `folderFd`, name and value, into `attributes`.  A file system without
// them gives none.  False, with errno set, when the file cannot be opened
// for reading or its attributes cannot be read.
bool ReadAttributes(int folderFd, const std::string &name,
                    std::vector<std::pair<std::string, std::string>> &attributes)
{
  attributes.clear();
  const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  std::string names;
  bool ok = ReadAttributeBytes(fd, nullptr, names);
  if (!ok && (errno == ENOTSUP || errno == ENOSYS)) {
    names.clear();
    ok = true;
  }
  // The names, each ended by a zero byte.
  for (size_t at = 0; ok && at < names.size();) {
    const std::string attribute = names.c_str() + at;
    at += attribute.size() + 1;
    std::string value;
    if (ReadAttributeBytes(fd, attribute.c_str(), value))
      attributes.emplace_back(attribute, value);
    else if (errno != ENODATA) // not removed since the list was made
      ok = false;
  }
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

} // namespace

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::StillReplaces(int fd) const
{
  struct stat now;
  return m_folder >= 0 && m_hadTarget && fd >= 0 && fstat(fd, &now) == 0 && StateOf(m_replaced) == StateOf(now);
}

bool FileReplacement::Open(const wxString &target, unsigned flags)
{
  if (m_folder >= 0) {
    errno = EBUSY;
    return false;
  }
  std::string path = NativePath(target);
  if (path.empty()) {
    errno = EINVAL;
    return false;
  }
  struct stat st;
  bool exists = false;
  if (!FollowToFinalTarget(path, (flags & kRefuseLink) != 0, st, exists))
    return false;
  const std::string folder = FolderPart(path);
  const std::string name = path.substr(folder.size());
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if ((exists && !S_ISREG(st.st_mode)) || name.empty()) {
    errno = EINVAL;
    return false;
  }

  const int folderFd = OpenFolder(folder);
  if (folderFd < 0)
    return false;
  if (!OpenIn(folderFd, name, flags, false))
    return false;
  m_target = path;
  return true;
}

bool FileReplacement::OpenAt(int folder, const wxString &name, unsigned flags)
{
  if (m_folder >= 0) {
    errno = EBUSY;
    return false;
  }
  const std::string entry = NativePath(name);
  if (folder < 0 || entry.empty() || !IsPlainFileName(name)) {
    errno = EINVAL;
    return false;
  }
  const int folderFd = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (folderFd < 0)
    return false;
  return OpenIn(folderFd, entry, flags, true);
}

bool FileReplacement::OpenIn(int folderFd, const std::string &name, unsigned flags, bool replaceLink)
{
  // Looked at again through the opened folder, which is where the rename
  // will happen: a link put there meanwhile is not replaced blindly.
  struct stat st;
  bool exists = fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  int error = exists ? 0 : errno;
  if (!exists && error != ENOENT) {
    close(folderFd);
    errno = error;
    return false;
  }
  if (exists && S_ISLNK(st.st_mode) && replaceLink) {
    exists = false; // the rename replaces the link itself, never what it names
  } else if (exists && !S_ISREG(st.st_mode)) {
    close(folderFd);
    errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }

  std::vector<std::pair<std::string, std::string>> attributes;
  if (exists && (flags & kKeepAttributes) && !ReadAttributes(folderFd, name, attributes)) {
    error = errno;
    close(folderFd);
    errno = error;
    return false;
  }

  // A replaced file's bits are given at the commit; until then the new one
  // is private.  A new file takes 0666 less the umask, as any new file of the
  // user's.
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TemporaryName();
    fd = openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0) {
    error = errno;
    close(folderFd);
    errno = error;
    return false;
  }
  m_folder = folderFd;
  m_fd = fd;
  m_flags = flags;
  m_failed = false;
  m_error = 0;
  m_hadTarget = exists;
  if (exists)
    m_replaced = st;
  else
    memset(&m_replaced, 0, sizeof m_replaced);
  m_attributes = std::move(attributes);
  m_setMode = m_setTime = false;
  m_written = 0;
  m_name = name;
  m_temp = temp;
  return true;
}

bool FileReplacement::Write(const void *data, size_t size)
{
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  bool ok;
  if (m_stream) {
    errno = 0;
    ok = fwrite(data, 1, size, m_stream) == size;
    if (!ok && errno == 0)
      errno = EIO;
  } else {
    ok = WriteAll(m_fd, data, size);
  }
  if (ok) {
    m_written += size;
  } else if (!m_failed) {
    m_failed = true;
    m_error = errno;
  }
  return ok;
}

FILE *FileReplacement::Stream()
{
  if (m_fd < 0)
    return nullptr;
  if (!m_stream)
    m_stream = fdopen(m_fd, "wb");
  return m_stream;
}

uint64_t FileReplacement::Length()
{
  if (m_fd < 0)
    return 0;
  if (m_stream) {
    // The stream may have been written by the caller directly.
    if (fflush(m_stream) != 0 && !m_failed) {
      m_failed = true;
      m_error = errno ? errno : EIO;
    }
    const off_t end = ftello(m_stream);
    return end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  return m_written;
}

void FileReplacement::SetMode(mode_t mode)
{
  m_mode = mode & 07777;
  m_setMode = true;
}

void FileReplacement::SetModificationTime(const struct timespec &time)
{
  m_time = time;
  m_setTime = true;
}

bool FileReplacement::Commit()
{
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  int error = m_failed ? m_error : EIO;
  bool ok = !m_failed;
  errno = 0;
  if (ok && m_stream && (fflush(m_stream) != 0 || ferror(m_stream))) {
    ok = false;
    error = errno ? errno : EIO;
  }
  const int fd = m_stream ? fileno(m_stream) : m_fd;
  if (ok) {
    // Owner first: a change of owner clears the set-user-id bits that the
    // mode then gives back.  Refusals (not root, a FAT medium) are no reason
    // to fail: the file then belongs to whoever saved it.
    if ((m_flags & kKeepOwner) && m_hadTarget)
      (void)!fchown(fd, m_replaced.st_uid, m_replaced.st_gid);
    if (m_setMode || m_hadTarget)
      (void)fchmod(fd, m_setMode ? m_mode : (m_replaced.st_mode & 07777));
    // After the mode: an access control list sets the group bits to its
    // mask, as the old file had them.
    for (const auto &attribute : m_attributes) {
      if (!ok)
        break;
      if (fsetxattr(fd, attribute.first.c_str(), attribute.second.data(), attribute.second.size(), 0) != 0 &&
          IsKeptAttribute(attribute.first)) {
        ok = false;
        error = errno;
      }
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if ((m_flags & kKeepTimes) && m_hadTarget) {
      times[0] = m_replaced.st_atim;
      times[1] = m_replaced.st_mtim;
    }
    if (m_setTime)
      times[1] = m_time;
    if ((times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT) && futimens(fd, times) != 0) {
      ok = false;
      error = errno;
    }
  }
  if (ok && (m_flags & kDurable) && fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  // The close reports a delayed write error of some file systems.
  const int closed = m_stream ? fclose(m_stream) : close(m_fd);
  if (closed != 0 && ok) {
    ok = false;
    error = errno;
  }
  m_stream = nullptr;
  m_fd = -1;
  // Looked at as late as can be, right before the rename: what another
  // program wrote into the old file since Open must not vanish under it.
  if (ok && (m_flags & kUnchangedTarget) && m_hadTarget) {
    struct stat now;
    if (fstatat(m_folder, m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || StateOf(m_replaced) != StateOf(now)) {
      ok = false;
      error = ESTALE;
    }
  }
  // Rename over the old file, so a crash leaves either the old or the new
  // file, never half of one; the old one is never deleted first.
  if (ok && renameat(m_folder, m_temp.c_str(), m_folder, m_name.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    Discard();
    errno = error;
    return false;
  }
  m_temp.clear();
  // The new name survives a crash only once the folder is on the disk too.
  if (m_flags & kDurable)
    (void)fsync(m_folder);
  CloseFiles();
  return true;
}

void FileReplacement::Discard()
{
  const int error = errno;
  if (m_stream)
    fclose(m_stream);
  else if (m_fd >= 0)
    close(m_fd);
  m_stream = nullptr;
  m_fd = -1;
  if (!m_temp.empty() && m_folder >= 0)
    unlinkat(m_folder, m_temp.c_str(), 0);
  m_temp.clear();
  CloseFiles();
  errno = error;
}

void FileReplacement::CloseFiles()
{
  if (m_folder >= 0)
    close(m_folder);
  m_folder = -1;
  m_target.clear();
  m_name.clear();
  m_attributes.clear();
}

bool IsReplacementTemporaryName(const char *name)
{
  const size_t prefix = sizeof kTempPrefix - 1;
  const size_t suffix = sizeof kTempSuffix - 1;
  if (strlen(name) != prefix + kRandomLetters + suffix || strncmp(name, kTempPrefix, prefix) != 0 ||
      strcmp(name + prefix + kRandomLetters, kTempSuffix) != 0)
    return false;
  for (size_t i = prefix; i < prefix + kRandomLetters; ++i)
    if (!strchr(kAlphabet, name[i]))
      return false;
  return true;
}

namespace {

// Removes the entry `name` of the open folder `folder` when it is a regular
// file that has not been written for kStaleTemporaryAge (before `now`).
bool RemoveIfStale(int folder, const char *name, time_t now)
{
  struct stat st;
  // Only a regular file that has not been written for an hour: a
  // replacement in progress writes its file all the time and commits in
  // far less than that.
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_mtime > now - kStaleTemporaryAge)
    return false;
  return unlinkat(folder, name, 0) == 0;
}

} // namespace

int RemoveStaleTemporaryFilesAt(int folder)
{
  const int listFd = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listFd < 0)
    return 0;
  DIR *dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return 0;
  }
  const time_t now = time(nullptr);
  int removed = 0;
  while (const struct dirent *entry = readdir(dir)) {
    if (IsReplacementTemporaryName(entry->d_name) && RemoveIfStale(folder, entry->d_name, now))
      ++removed;
  }
  closedir(dir);
  return removed;
}

int RemoveStaleTemporaryFilesListed(const FolderListing &listing, std::vector<std::string> *removed)
{
  int fd = -1;
  time_t now = 0;
  int count = 0;
  for (const FolderListing::Entry &entry : listing.entries) {
    if (!IsReplacementTemporaryName(entry.name.c_str()))
      continue;
    if (fd < 0) {
      fd = open(listing.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0)
        return 0;
      now = time(nullptr);
    }
    if (!RemoveIfStale(fd, entry.name.c_str(), now))
      continue;
    ++count;
    if (removed)
      removed->push_back(entry.name);
  }
  if (fd >= 0)
    close(fd);
  return count;
}

int RemoveStaleTemporaryFiles(const wxString &folder)
{
  const std::string path = NativePath(folder);
  const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  const int removed = RemoveStaleTemporaryFilesAt(fd);
  close(fd);
  return removed;
}

bool ReplaceFileAtomically(const wxString &target, const void *data, size_t size, unsigned flags)
{
  FileReplacement file;
  return file.Open(target, flags) && file.Write(data, size) && file.Commit();
}

bool CanWriteAsDosLine(const wxString &line)
{
  for (const wxUniChar ch : line) {
    const wxUint32 code = ch.GetValue();
    if (code == '\r' || code == '\n' || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
      return false;
  }
  return true;
}

bool AppendDosLinesUtf8(const wxArrayString &lines, std::string &bytes)
{
  std::string out;
  for (const wxString &line : lines) {
    if (!CanWriteAsDosLine(line))
      return false;
    const wxScopedCharBuffer utf8 = line.utf8_str();
    // The conversion gives an empty buffer for text it cannot encode.
    if (!line.empty() && utf8.length() == 0)
      return false;
    // Sum of sizes checked: the text plus its two line-end bytes.
    if (utf8.length() > out.max_size() - out.size() - 2)
      return false;
    out.append(utf8.data(), utf8.length());
    out += "\r\n";
  }
  bytes += out;
  return true;
}

bool ReplaceFileWithLines(const wxString &target, const wxArrayString &lines)
{
  std::string bytes;
  if (!AppendDosLinesUtf8(lines, bytes)) {
    errno = EINVAL;
    return false;
  }
  return FileHoldsBytes(target, bytes.data(), bytes.size()) ||
         ReplaceFileAtomically(target, bytes.data(), bytes.size());
}
