#include "files/wholefile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "files/paths.h"

namespace {

// Reads in pieces of this size while the file grows past what fstat said.
constexpr size_t kReadPiece = size_t{1} << 16;

bool Fail(std::string &bytes, int error)
{
  bytes.clear();
  errno = error;
  return false;
}

} // namespace

bool ReadOpenFile(int fd, std::string &bytes, uint64_t maxBytes)
{
  bytes.clear();
  struct stat st;
  if (fstat(fd, &st) != 0)
    return Fail(bytes, errno);
  if (!S_ISREG(st.st_mode))
    return Fail(bytes, EINVAL);
  // One allocation for a file that does not change while it is read; a file
  // that grows is read on in pieces, and one that shrinks ends early.
  const uint64_t expected = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (expected > maxBytes)
    return Fail(bytes, EFBIG);
  try {
    bytes.resize(static_cast<size_t>(expected) + 1);
    size_t have = 0;
    for (;;) {
      if (have == bytes.size()) {
        if (have > maxBytes)
          return Fail(bytes, EFBIG);
        bytes.resize(have + kReadPiece);
      }
      const ssize_t got = read(fd, &bytes[have], bytes.size() - have);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        return Fail(bytes, errno);
      if (got == 0)
        break;
      have += static_cast<size_t>(got);
    }
    if (have > maxBytes)
      return Fail(bytes, EFBIG);
    bytes.resize(have);
  } catch (const std::bad_alloc &) {
    return Fail(bytes, ENOMEM);
  } catch (const std::length_error &) {
    return Fail(bytes, ENOMEM);
  }
  return true;
}

int OpenRegularFile(const wxString &path)
{
  const std::string name = NativePath(path);
  if (name.empty()) {
    errno = ENOENT;
    return -1;
  }
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::FILE *OpenRegularStream(const wxString &path)
{
  const int fd = OpenRegularFile(path);
  if (fd < 0)
    return nullptr;
  std::FILE *stream = fdopen(fd, "rb");
  if (!stream) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

bool ReadWholeFile(const wxString &path, std::string &bytes, uint64_t maxBytes)
{
  bytes.clear();
  const int fd = OpenRegularFile(path);
  if (fd < 0)
    return Fail(bytes, errno);
  const bool ok = ReadOpenFile(fd, bytes, maxBytes);
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

namespace {

// Whether the open file `fd` is a regular file of exactly `size` bytes that
// are those at `data`; closes `fd`.
bool HoldsAndClose(int fd, const void *data, size_t size)
{
  if (fd < 0)
    return false;
  std::string old;
  // One byte more than expected, so that a longer file is told apart
  // without being read whole.
  const bool same = ReadOpenFile(fd, old, static_cast<uint64_t>(size) + 1) && old.size() == size &&
                    (size == 0 || memcmp(old.data(), data, size) == 0);
  close(fd);
  return same;
}

} // namespace

bool FileHoldsBytesAt(int folder, const wxString &name, const void *data, size_t size)
{
  const std::string entry = NativePath(name);
  if (folder < 0 || entry.empty() || !IsPlainFileName(name))
    return false;
  return HoldsAndClose(openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), data, size);
}

bool FileHoldsBytes(const wxString &path, const void *data, size_t size)
{
  return HoldsAndClose(OpenRegularFile(path), data, size);
}

bool WriteAll(int fd, const void *data, size_t size)
{
  const char *at = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t put = write(fd, at, size);
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    at += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}
