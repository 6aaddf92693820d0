/*
 * Reads and writes whole files for tests and sets up mounts and pipes that last as long as the
 * object owning them. Both WriteBytes forms and AppendBytes make the parent folders, then share
 * one write loop that differs only in the open flag; their errors become failures of the running
 * test, while the read functions report none. The mount classes record whether mounting worked,
 * and their destructors act on that record. The pipe class shares an atomic flag with its thread,
 * which the destructor sets before joining.
 */
#include "files.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace kivora::test {

namespace {

// Reads the regular file at `path` whole into `out`; false when it is not
// there, no regular file, or a read fails.  Deliberately the standard
// library's streams, not the files library: the tests check that library's
// own reading and writing with this.
template <class Buffer> bool ReadWhole(const std::string &path, Buffer &out)
{
  // Cleared before any check, so a failed read leaves nothing of the caller's old content;
  // ReadBinary relies on this.
  out.clear();
  struct stat st;
  // Checked before the open, because opening a named pipe for reading would block until a writer
  // came.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    out.clear();
    return false;
  }
  return true;
}

// Makes the folders above `path` that are missing; false when one cannot be
// made.
bool MakeParents(const std::string &path)
{
  // The search starts at 1 to skip a leading slash, and the last part is never made: "/a/b/c.txt"
  // makes "/a", then "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
      return false;
  }
  return true;
}

// `flags` decides what happens to old content: O_TRUNC drops it, O_APPEND keeps it. With `size` 0
// the loop is skipped, but the file is still made or truncated.
bool WriteAt(const std::string &path, const void *data, size_t size, int flags)
{
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path << ": " << strerror(errno);
    return false;
  }
  const char *at = static_cast<const char *>(data);
  size_t left = size;
  while (left > 0) {
    const ssize_t put = write(fd, at, left);
    // An interrupted write has stored nothing, so the same bytes are tried again; this must come
    // before the check that treats other negative results as errors.
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0) {
      ADD_FAILURE() << "cannot write " << path << ": "
                    << (put < 0 ? strerror(errno) : "nothing written");
      close(fd);
      return false;
    }
    // A write may take fewer bytes than asked, so the next round continues behind those taken.
    at += put;
    left -= static_cast<size_t>(put);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) {
    ADD_FAILURE() << "cannot close " << path << ": " << strerror(errno);
    return false;
  }
  return true;
}

bool WriteWhole(const std::string &path, const void *data, size_t size)
{
  if (!MakeParents(path)) {
    ADD_FAILURE() << "cannot make the folders of " << path << ": " << strerror(errno);
    return false;
  }
  return WriteAt(path, data, size, O_TRUNC);
}

} // namespace

std::string ReadBytes(const std::string &path)
{
  std::string bytes;
  return ReadWhole(path, bytes) ? bytes : "<missing>";
}

Bytes ReadBinary(const std::string &path)
{
  Bytes bytes;
  // The result can be ignored, since a failed read leaves `bytes` empty.
  ReadWhole(path, bytes);
  return bytes;
}

bool WriteBytes(const std::string &path, std::string_view bytes)
{
  return WriteWhole(path, bytes.data(), bytes.size());
}

bool WriteBytes(const std::string &path, const Bytes &bytes)
{
  return WriteWhole(path, bytes.data(), bytes.size());
}

bool AppendBytes(const std::string &path, std::string_view bytes)
{
  if (!MakeParents(path)) {
    ADD_FAILURE() << "cannot make the folders of " << path << ": " << strerror(errno);
    return false;
  }
  return WriteAt(path, bytes.data(), bytes.size(), O_APPEND);
}

std::set<std::string> FolderEntries(const std::string &folder)
{
  std::set<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (const dirent *entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

} // namespace kivora::test

namespace kivora::test {

SmallDisk::SmallDisk(const std::string &point, unsigned long bytes) : m_point(point)
{
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  m_mounted = mount("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
  // Unmounts only what this object mounted, as another mount may lie at the same point. A busy
  // mount makes umount fail; MNT_DETACH then takes it out of the tree at once and finishes when
  // its last user is gone.
  if (m_mounted && umount(m_point.c_str()) != 0)
    umount2(m_point.c_str(), MNT_DETACH);
}

BindMount::BindMount(const std::string &folder, const std::string &point) : m_point(point)
{
  m_mounted = mount(folder.c_str(), point.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

BindMount::~BindMount()
{
  if (m_mounted && umount(m_point.c_str()) != 0)
    umount2(m_point.c_str(), MNT_DETACH);
}

unsigned long long SmallDisk::Free() const
{
  struct statvfs st;
  if (statvfs(m_point.c_str(), &st) != 0)
    return 0;
  // f_bavail counts in units of f_frsize: 256 blocks of 4096 bytes give 1048576. The cast comes
  // first so the product is computed in the wide type.
  return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

bool SmallDisk::Fill(unsigned long long bytes)
{
  const std::string filler = m_point + "/.filler";
  // The old filler goes before Free() is asked, so its pages count as free again.
  unlink(filler.c_str());
  const unsigned long long free = Free();
  if (free <= bytes)
    return true;
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << "cannot make " << filler << ": " << strerror(errno);
    return false;
  }
  // Written, not allocated with a hole: a tmpfs counts only the pages that
  // hold data.
  std::string block(1 << 16, 'f');
  // With 1048576 bytes free, Fill(100000) has 948576 to write: 14 full blocks of 65536 and a last
  // one of 31072.
  for (unsigned long long left = free - bytes; left > 0;) {
    const size_t size = static_cast<size_t>(std::min<unsigned long long>(left, block.size()));
    const ssize_t wrote = write(fd, block.data(), size);
    if (wrote <= 0)
      break; // the last partial page does not fit: full enough
    left -= static_cast<unsigned long long>(wrote);
  }
  close(fd);
  return true;
}

} // namespace kivora::test

namespace kivora::test {

PipeWithLateWriter::PipeWithLateWriter(const std::string &path) : m_path(path)
{
  // mkfifo fails on a name that exists.
  unlink(path.c_str());
  m_made = mkfifo(path.c_str(), 0644) == 0;
  m_writer = std::thread([this] {
    // 40 naps of 50 ms make the two seconds; the flag is looked at between naps, so an ending
    // object waits for one nap at most.
    for (int i = 0; i < 40 && !m_done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // With O_NONBLOCK the open fails at once when no reader has the pipe open, instead of blocking
    // the thread and the join. If it succeeds, the close right after gives the reader its end of
    // file.
    const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
      close(fd);
  });
}

PipeWithLateWriter::~PipeWithLateWriter()
{
  m_done = true;
  m_writer.join();
}

} // namespace kivora::test
