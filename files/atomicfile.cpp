#include "files/atomicfile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

namespace {

constexpr size_t kSuffixLetters = 6;

// Six random letters and digits; the generator is seeded once per thread from
// the system, so two processes saving into one folder pick different names.
std::string RandomSuffix()
{
  static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet) - 2);
  std::string suffix;
  for (size_t i = 0; i < kSuffixLetters; ++i)
    suffix += alphabet[pick(generator)];
  return suffix;
}

// The folder part of a native path, with its trailing '/' ("" for a bare
// name, "/" for a file in the root).
std::string FolderPart(const std::string &path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Makes a new temporary file beside `target`; returns its descriptor and
// fills `temp`, or -1 with errno set.
int MakeTemporary(const std::string &target, std::string &temp)
{
  const std::string folder = FolderPart(target);
  const std::string base = target.substr(folder.size());
  // The suffix must not make the name longer than a folder entry may be.
  const std::string stem = base.size() + 5 + kSuffixLetters <= NAME_MAX ? base + ".tmp-" : ".kivora-tmp-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + stem + RandomSuffix();
    // 0666 lets the umask decide, as for any new file of the user's.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

bool WriteAll(int fd, const char *data, size_t size)
{
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Flushes the folder's entries, so that the rename itself survives a crash.
void FlushFolder(const std::string &target)
{
  std::string folder = FolderPart(target);
  if (folder.empty())
    folder = ".";
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  (void)fsync(fd);
  close(fd);
}

} // namespace

bool ReplaceFileAtomically(const wxString &target, const void *data, size_t size)
{
  const wxCharBuffer name = target.fn_str();
  if (target.empty() || !name.data() || !*name.data()) {
    errno = EINVAL;
    return false;
  }
  const std::string path(name.data());
  std::string temp;
  const int fd = MakeTemporary(path, temp);
  if (fd < 0)
    return false;

  // A file that is replaced keeps its permission bits (a file the user made
  // private stays private); a refusal (a FAT medium) is no reason to fail.
  struct stat old;
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    (void)fchmod(fd, old.st_mode & 07777);

  bool ok = WriteAll(fd, static_cast<const char *>(data), size) && fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  // Rename over the old file, so a crash leaves either the old or the new
  // file, never half of one; the old one is never deleted first.
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  FlushFolder(path);
  return true;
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
  return ReplaceFileAtomically(target, bytes.data(), bytes.size());
}
