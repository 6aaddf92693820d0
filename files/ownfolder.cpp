#include "files/ownfolder.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "files/paths.h"

OwnFolderState CatalogueFolderState(const wxString &folder)
{
  const std::string path = NativePath(folder);
  struct stat st;
  if (path.empty() || lstat((path + "/" + kCatalogueFolderName).c_str(), &st) != 0)
    return OwnFolderState::Missing;
  return S_ISDIR(st.st_mode) ? OwnFolderState::Real : OwnFolderState::Other;
}

CatalogueFolder::~CatalogueFolder()
{
  if (m_fd >= 0)
    close(m_fd);
}

bool CatalogueFolder::Open(const wxString &folder, bool make)
{
  if (m_fd >= 0) {
    close(m_fd);
    m_fd = -1;
  }
  const std::string path = NativePath(folder);
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  if (!make) {
    // Without making, one open of the whole path does what opening `folder`
    // and then "_kivora_" inside it does (`folder` followed, "_kivora_" not,
    // the same errors) in one call instead of three; the catalogue opens it
    // twice for every photo of a settle.  The one difference: a `folder`
    // that may be searched but not read is no obstacle here.
    m_fd = open((path + "/" + kCatalogueFolderName).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return m_fd >= 0;
  }
  const int parent = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0)
    return false;
  if (make && mkdirat(parent, kCatalogueFolderName, 0777) != 0 && errno != EEXIST) {
    const int error = errno;
    close(parent);
    errno = error;
    return false;
  }
  m_fd = openat(parent, kCatalogueFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int error = errno;
  close(parent);
  errno = error;
  return m_fd >= 0;
}

OwnFolderState CatalogueFolder::OpenExisting(const wxString &folder)
{
  if (Open(folder, false))
    return OwnFolderState::Real;
  const int error = errno;
  const OwnFolderState state = CatalogueFolderState(folder);
  errno = error;
  return state;
}

bool CatalogueFolder::Status(const wxString &name, struct stat &status) const
{
  const std::string entry = NativePath(name);
  return m_fd >= 0 && IsPlainFileName(name) && !entry.empty() &&
         fstatat(m_fd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

int CatalogueFolder::OpenFile(const wxString &name) const
{
  const std::string entry = NativePath(name);
  if (m_fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (!IsPlainFileName(name) || entry.empty()) {
    errno = EINVAL;
    return -1;
  }
  return openat(m_fd, entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

bool CatalogueFolder::RemoveFile(const wxString &name) const
{
  const std::string entry = NativePath(name);
  if (m_fd < 0 || !IsPlainFileName(name) || entry.empty()) {
    errno = EINVAL;
    return false;
  }
  return unlinkat(m_fd, entry.c_str(), 0) == 0 || errno == ENOENT;
}

bool CatalogueFolder::Rename(const wxString &from, const wxString &to) const
{
  const std::string source = NativePath(from), target = NativePath(to);
  if (m_fd < 0 || !IsPlainFileName(from) || !IsPlainFileName(to) || source.empty() || target.empty()) {
    errno = EINVAL;
    return false;
  }
  return renameat(m_fd, source.c_str(), m_fd, target.c_str()) == 0;
}

bool CatalogueFolder::SetTimes(const wxString &name, const struct timespec times[2]) const
{
  const std::string entry = NativePath(name);
  struct stat st;
  if (m_fd < 0 || !IsPlainFileName(name) || entry.empty()) {
    errno = EINVAL;
    return false;
  }
  if (fstatat(m_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // A link swapped in since the look above gets the times itself: what it
  // names is never reached.
  return utimensat(m_fd, entry.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
