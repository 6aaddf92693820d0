#include "imaging/jpegio.h"

#include <wx/log.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string Narrow(const wxString &path)
{
  const wxCharBuffer buffer = path.fn_str();
  return buffer.data() ? std::string(buffer.data()) : std::string();
}

// The folder part of `path` as a prefix ending in '/': "" for a bare name.
std::string FolderPrefix(const std::string &path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool OpenJpegSource(const wxString &path, wxFFile &file)
{
  // Only regular files: a folder would open and fail later, a named pipe
  // would block the GUI thread in the open itself.
  struct stat status;
  if (stat(Narrow(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  // wxFFile reports a failed open through wxLogSysError, which would reach
  // the user as a dialog; the caller reports instead.
  wxLogNull quiet;
  if (!file.Open(path, "rb"))
    return false;
  if (fstat(fileno(file.fp()), &status) != 0 || !S_ISREG(status.st_mode)) {
    file.Close();
    return false;
  }
  return true;
}

JpegTarget::~JpegTarget() { Discard(); }

bool JpegTarget::Open(const wxString &target, FILE *source)
{
  m_target = Narrow(target);
  if (m_target.empty() || m_target.back() == '/' || source == nullptr)
    return false;

  mode_t mode = 0666;
  bool keepMode = false;
  struct stat existing;
  if (lstat(m_target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode))
      return false;
    // Opening with "wb" would refuse a read-only file; the rename would not,
    // so ask first.
    if (faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
      return false;
    struct stat read;
    if (fstat(fileno(source), &read) == 0 && read.st_dev == existing.st_dev &&
        read.st_ino == existing.st_ino)
      return false;
    mode = existing.st_mode & 0777;
    keepMode = true;
  } else if (errno != ENOENT) {
    return false;
  }

  // A short hidden name of its own, so that neither a long target name nor a
  // picture extension (which the folder watcher would take for a new photo)
  // gets in the way.  O_EXCL makes a name already taken simply the next try.
  static unsigned counter = 0;
  const std::string folder = FolderPrefix(m_target);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
    const unsigned long stamp = static_cast<unsigned long>(time(nullptr)) ^
                                (static_cast<unsigned long>(getpid()) << 16) ^ (++counter * 2654435761u);
    char name[40];
    snprintf(name, sizeof name, ".kivora-%08lx.tmp", stamp & 0xffffffffUL);
    const std::string candidate = folder + name;
    fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      m_temp = candidate;
    else if (errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;
  if (keepMode)
    (void)fchmod(fd, mode);

  FILE *stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    close(fd);
    Discard();
    return false;
  }
  m_file.Attach(stream, wxString(m_temp.c_str(), wxConvFile));
  return true;
}

bool JpegTarget::Write(const void *bytes, size_t count)
{
  wxLogNull quiet;
  return m_file.IsOpened() && m_file.Write(bytes, count) == count;
}

bool JpegTarget::Commit(long maxLength, long *length)
{
  if (!m_file.IsOpened() || m_temp.empty())
    return false;
  wxLogNull quiet;
  FILE *stream = m_file.fp();
  const bool written = fflush(stream) == 0 && !ferror(stream);
  const wxFileOffset end = m_file.Tell();
  // Close checks the result of fclose, which reports a delayed write error.
  const bool closed = m_file.Close();
  if (!written || !closed || end < 0 || end > maxLength ||
      rename(m_temp.c_str(), m_target.c_str()) != 0) {
    Discard();
    return false;
  }
  m_temp.clear();
  *length = static_cast<long>(end);
  return true;
}

void JpegTarget::Discard()
{
  wxLogNull quiet;
  if (m_file.IsOpened())
    m_file.Close();
  if (!m_temp.empty())
    unlink(m_temp.c_str());
  m_temp.clear();
}
