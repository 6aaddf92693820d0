// Reading and writing the settings file kivora.cfg.
#include "settings/settings.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace settings {

namespace {

// Reads a whole regular file; false when it cannot be opened or read.
bool ReadWholeFile(const char *name, std::string &bytes)
{
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the start.
  const int fd = open(name, O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0)
    return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[16384];
  while (ok) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    bytes.append(buffer, (size_t)got);
  }
  close(fd);
  return ok;
}

bool WriteAll(int fd, const char *data, size_t size)
{
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return false;
    data += put;
    size -= (size_t)put;
  }
  return true;
}

// Writes the file in place (truncating it), for a symbolic link or a folder in
// which no temporary file can be made.
bool WriteInPlace(const char *name, const char *data, size_t size)
{
  const int fd = open(name, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool written = WriteAll(fd, data, size);
  return close(fd) == 0 && written;
}

} // namespace

std::unique_ptr<wxFileConfig> LoadSettingsFile(const wxString &path)
{
  // The toolkit reports lines it cannot parse through its log; the settings
  // never show a message, and such lines are simply kept or dropped by it.
  wxLogNull quiet;
  std::string bytes;
  if (!ReadWholeFile(path.fn_str(), bytes))
    bytes.clear();
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  std::unique_ptr<wxFileConfig> config(new wxFileConfig(stream, wxConvAuto()));
  // The toolkit would otherwise replace "$NAME" and "${NAME}" in every value
  // read with the environment's variables.
  config->SetExpandEnvVars(false);
  return config;
}

bool SaveSettingsFile(wxFileConfig &config, const wxString &path)
{
  wxLogNull quiet;
  const wxCharBuffer nameBuffer = path.fn_str();
  const char *name = nameBuffer;
  struct stat st;
  if (!name || !*name || lstat(name, &st) != 0 || access(name, W_OK) != 0)
    return false;

  wxMemoryOutputStream stream;
  if (!config.Save(stream, wxConvUTF8))
    return false;
  std::string text((size_t)stream.GetLength(), '\0');
  if (stream.CopyTo(&text[0], text.size()) != text.size())
    return false;
  const char *data = text.data();
  const size_t length = text.size();

  if (S_ISLNK(st.st_mode))
    return WriteInPlace(name, data, length);
  if (!S_ISREG(st.st_mode))
    return false;

  // Write beside the file and rename over it: a full disk or a crash leaves
  // either the old or the new settings, never half of them.
  std::string temp = std::string(name) + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0)
    return WriteInPlace(name, data, length);
  bool ok = WriteAll(fd, data, length);
  // Keep the old file's permissions and, where allowed, its owner (someone
  // else's file saved by an administrator); a refused owner change is no
  // failure, the file then belongs to whoever saved it.
  ok = ok && fchmod(fd, st.st_mode & 07777) == 0;
  if (ok && (st.st_uid != geteuid() || st.st_gid != getegid()))
    (void)!fchown(fd, st.st_uid, st.st_gid);
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), name) == 0;
  if (!ok)
    unlink(temp.c_str());
  return ok;
}

wxConfigBase *InstallSettings(wxConfigBase *config)
{
  wxConfigBase::DontCreateOnDemand();
  return wxConfigBase::Set(config);
}

} // namespace settings
