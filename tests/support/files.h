// File helpers shared by the tests of every layer: whole files read and
// written byte for byte, and the names in a folder.  Paths are native byte
// strings; the tests of the layers that use the toolkit pass wxString paths
// through the overloads in tests/support/wxtest.h.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kivora::test {

// Binary fixtures (pictures) as unsigned bytes, so that 0xFF compares as 255.
using Bytes = std::vector<unsigned char>;

// The bytes of the regular file at `path` (a link is followed), or the text
// "<missing>" when there is none or it cannot be read (a folder, a file
// without read permission), so that an expectation shows which it was.
std::string ReadBytes(const std::string &path);

// The bytes of the regular file at `path` as Bytes; empty when there is none
// or it cannot be read.
Bytes ReadBinary(const std::string &path);

// Writes `bytes` as the whole file `path` (made with mode 0666 less the umask
// when new, truncated when it exists), making its missing folders first.
// False, with a failure of the running test naming the path, when a folder,
// the open, a write or the close fails.
bool WriteBytes(const std::string &path, std::string_view bytes);
bool WriteBytes(const std::string &path, const Bytes &bytes);

// Appends `bytes` to the file `path`, making it and its missing folders
// first.  False, with a test failure, as WriteBytes.
bool AppendBytes(const std::string &path, std::string_view bytes);

// The names in the folder `folder`, sorted, "." and ".." left out, links not
// followed.  Empty when it cannot be read.
std::set<std::string> FolderEntries(const std::string &folder);

} // namespace kivora::test

namespace kivora::test {

// A small disk of its own for a test that fills it: a tmpfs of `bytes` bytes
// mounted at the existing empty folder `point`, unmounted (lazily when still
// busy) when the object ends.  Mounting needs root; where it is not allowed
// Mounted() is false and the test skips.  The folder stays (its owner
// removes it).
class SmallDisk {
 public:
  SmallDisk(const std::string &point, unsigned long bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;

  bool Mounted() const { return m_mounted; }
  // The bytes still free on the disk (its free blocks times their size).
  unsigned long long Free() const;
  // Writes the filler file ".filler" in the disk's root so that about
  // `bytes` bytes stay free (the disk counts whole pages, so it is rounded
  // down to one), replacing an earlier filler; false with a test failure
  // when it cannot.  Fill(0) leaves the disk full.
  bool Fill(unsigned long long bytes);

 private:
  std::string m_point;
  bool m_mounted = false;
};

// The existing folder `folder` mounted again at the existing folder `point`
// (a bind mount), unmounted (lazily when still busy) when the object ends:
// one folder under two paths that no link joins, as a second mount of a
// disk or a file system that ignores letter case gives it.  Mounting needs
// root; where it is not allowed Mounted() is false and the test skips.
class BindMount {
 public:
  BindMount(const std::string &folder, const std::string &point);
  ~BindMount();
  BindMount(const BindMount &) = delete;
  BindMount &operator=(const BindMount &) = delete;

  bool Mounted() const { return m_mounted; }

 private:
  std::string m_point;
  bool m_mounted = false;
};

} // namespace kivora::test

namespace kivora::test {

// A named pipe made at `path` (an existing name is removed first) that a
// writer opens after about two seconds, or at once when the object ends:
// a reader that waits on the pipe ends then too, so that a test of "never
// waits" sees how long it waited instead of hanging.  The pipe stays (its
// folder's owner removes it).
class PipeWithLateWriter {
 public:
  explicit PipeWithLateWriter(const std::string &path);
  ~PipeWithLateWriter();
  PipeWithLateWriter(const PipeWithLateWriter &) = delete;
  PipeWithLateWriter &operator=(const PipeWithLateWriter &) = delete;

  bool Made() const { return m_made; }

 private:
  std::string m_path;
  bool m_made = false;
  std::atomic<bool> m_done{false};
  std::thread m_writer;
};

} // namespace kivora::test
