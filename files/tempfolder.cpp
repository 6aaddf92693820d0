#include "files/tempfolder.h"

#include "files/fileutil.h"
#include "files/paths.h"

#include <wx/filename.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// XDG_RUNTIME_DIR when it is an absolute path to a folder of this user that
// nobody else may enter; empty otherwise (the variable is only a hint, and a
// stale or foreign value must not lead the thumbnails elsewhere).
wxString RuntimeDir()
{
  const char *value = getenv("XDG_RUNTIME_DIR");
  if (!value || value[0] != '/')
    return wxString();
  struct stat st;
  if (stat(value, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0)
    return wxString();
  wxString dir(value, *wxConvFileName);
  while (dir.length() > 1 && dir.EndsWith("/"))
    dir.RemoveLast();
  return dir;
}

} // namespace

wxString PrivateTempDirPath()
{
  const wxString runtime = RuntimeDir();
  if (!runtime.empty())
    return (runtime == "/" ? wxString() : runtime) + "/" + kCatalogueFolderName;
  wxString temp = wxFileName::GetTempDir();
  if (temp.empty())
    return wxString();
  while (temp.length() > 1 && temp.EndsWith("/"))
    temp.RemoveLast();
  if (temp == "/")
    temp.clear();
  // The user id in the name: each user has a folder of their own in the
  // shared temporary folder.
  return temp + "/" + kCatalogueFolderName + wxString::Format("%lu", static_cast<unsigned long>(geteuid()));
}

wxString GetPrivateTempDir()
{
  const wxString path = PrivateTempDirPath();
  const std::string name = NativePath(path);
  if (name.empty())
    return wxString();
  if (mkdir(name.c_str(), 0700) != 0 && errno != EEXIST)
    return wxString();
  // Check what is there through a descriptor opened without following a
  // link, so the folder checked is the folder whose mode is narrowed.
  const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return wxString();
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  if (ok && (st.st_mode & 077) != 0)
    ok = fchmod(fd, 0700) == 0;
  close(fd);
  return ok ? path : wxString();
}

bool RemovePrivateTempDir()
{
  const wxString path = PrivateTempDirPath();
  const std::string name = NativePath(path);
  if (name.empty())
    return true;
  struct stat st;
  if (lstat(name.c_str(), &st) != 0)
    return errno == ENOENT;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return false;
  return DeleteDirTree(path);
}
