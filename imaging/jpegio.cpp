#include "imaging/jpegio.h"

#include <sys/stat.h>
#include <unistd.h>

#include "files/paths.h"
#include "files/wholefile.h"

bool OpenJpegSource(const wxString &path, wxFFile &file)
{
  // Only regular files: a folder would open and fail later, a named pipe
  // would block the GUI thread in the open itself.
  FILE *stream = OpenRegularStream(path);
  if (!stream)
    return false;
  file.Attach(stream, path);
  return true;
}

bool JpegTarget::Open(const wxString &target, FILE *source, unsigned flags, int folder)
{
  if (!(folder >= 0 ? m_file.OpenAt(folder, target, flags) : m_file.Open(target, flags)))
    return false;
  if (const struct stat *existing = m_file.Replaced()) {
    // Opening with "wb" would refuse a read-only file; the rename would not,
    // so ask first.
    struct stat read;
    if (faccessat(m_file.FolderDescriptor(), m_file.Name().c_str(), W_OK, AT_EACCESS) != 0 ||
        (source && fstat(fileno(source), &read) == 0 && read.st_dev == existing->st_dev &&
         read.st_ino == existing->st_ino)) {
      m_file.Discard();
      return false;
    }
  }
  return true;
}

bool JpegTarget::Commit(long maxLength, long *length)
{
  const uint64_t written = m_file.Length();
  if (maxLength < 0 || written > static_cast<uint64_t>(maxLength) || !m_file.Commit()) {
    m_file.Discard();
    return false;
  }
  *length = static_cast<long>(written);
  return true;
}
