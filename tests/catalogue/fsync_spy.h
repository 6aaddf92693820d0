// A spy on the calls that make a replaced file last: fsync and fdatasync
// (a flush of a file or a folder) and rename and renameat (the replacement
// itself), for tests that check in which order a save flushes and renames.
// Each call is recorded with the absolute path it concerns (a descriptor's
// path read from /proc/self/fd) while a ScopedFsyncSpy lives, then passed on
// to the C library.
//
// The header defines those four functions themselves, which take the place
// of the C library's in the whole test executable: include it in one file of
// an executable only.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kivora::test {

struct FsyncEvent {
  enum Kind { Flush, Rename } kind;
  std::string path; // what was flushed, or the rename's new name
  std::string from; // the rename's old name; empty for a flush
};

inline std::vector<FsyncEvent> *&InstalledFsyncSpy()
{
  static std::vector<FsyncEvent> *events = nullptr;
  return events;
}

// Records the calls for the life of the object.
class ScopedFsyncSpy {
 public:
  ScopedFsyncSpy() { InstalledFsyncSpy() = &m_events; }
  ~ScopedFsyncSpy() { InstalledFsyncSpy() = nullptr; }
  ScopedFsyncSpy(const ScopedFsyncSpy &) = delete;
  ScopedFsyncSpy &operator=(const ScopedFsyncSpy &) = delete;
  const std::vector<FsyncEvent> &Events() const { return m_events; }

 private:
  std::vector<FsyncEvent> m_events;
};

// The absolute path of an open descriptor (AT_FDCWD: the working folder).
inline std::string DescriptorPath(int fd)
{
  if (fd == AT_FDCWD) {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
  }
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t got = readlink(link, target, sizeof target - 1);
  return got > 0 ? std::string(target, static_cast<size_t>(got)) : std::string();
}

// `name` as an absolute path, relative ones taken from the folder `fd`.
inline std::string AtPath(int fd, const char *name)
{
  return name[0] == '/' ? std::string(name) : DescriptorPath(fd) + "/" + name;
}

inline void RecordFlush(int fd)
{
  if (std::vector<FsyncEvent> *events = InstalledFsyncSpy())
    events->push_back({FsyncEvent::Flush, DescriptorPath(fd), std::string()});
}

inline void RecordRename(int oldFd, const char *from, int newFd, const char *to)
{
  if (std::vector<FsyncEvent> *events = InstalledFsyncSpy())
    events->push_back({FsyncEvent::Rename, AtPath(newFd, to), AtPath(oldFd, from)});
}

template <typename Function>
Function RealFunction(const char *name)
{
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace kivora::test

extern "C" int fsync(int fd)
{
  static const auto real = kivora::test::RealFunction<int (*)(int)>("fsync");
  kivora::test::RecordFlush(fd);
  return real(fd);
}

extern "C" int fdatasync(int fd)
{
  static const auto real = kivora::test::RealFunction<int (*)(int)>("fdatasync");
  kivora::test::RecordFlush(fd);
  return real(fd);
}

extern "C" int rename(const char *from, const char *to)
{
  static const auto real = kivora::test::RealFunction<int (*)(const char *, const char *)>("rename");
  kivora::test::RecordRename(AT_FDCWD, from, AT_FDCWD, to);
  return real(from, to);
}

extern "C" int renameat(int oldFd, const char *from, int newFd, const char *to)
{
  static const auto real =
      kivora::test::RealFunction<int (*)(int, const char *, int, const char *)>("renameat");
  kivora::test::RecordRename(oldFd, from, newFd, to);
  return real(oldFd, from, newFd, to);
}
