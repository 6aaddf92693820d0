// Reading and writing the settings file kivora.cfg.
#include "settings/settings.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include "files/atomicfile.h"
#include "files/paths.h"
#include "files/wholefile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace settings {

namespace {

// Writes the file in place (truncating it, then flushing it), for a folder in
// which no temporary file can be made while the file itself may be written.
bool WriteInPlace(const std::string &name, const char *data, size_t size)
{
  const int fd = open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  const bool written = WriteAll(fd, data, size) && fsync(fd) == 0;
  return close(fd) == 0 && written;
}

} // namespace

std::unique_ptr<wxFileConfig> LoadSettingsFile(const wxString &path)
{
  // The toolkit reports lines it cannot parse through its log; the settings
  // never show a message, and such lines are simply kept or dropped by it.
  wxLogNull quiet;
  std::string bytes;
  // Made when missing: the save at the end writes only a file that exists.
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the start.
  const std::string name = NativePath(path);
  const int fd = name.empty() ? -1 : open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0 || !ReadOpenFile(fd, bytes))
    bytes.clear();
  if (fd >= 0)
    close(fd);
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
  // Only a file that still exists (through a link: its final target) and may
  // be written.
  const std::string name = NativePath(path);
  struct stat st;
  if (name.empty() || stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(name.c_str(), W_OK) != 0)
    return false;

  wxMemoryOutputStream stream;
  if (!config.Save(stream, wxConvUTF8))
    return false;
  std::string text((size_t)stream.GetLength(), '\0');
  if (stream.CopyTo(&text[0], text.size()) != text.size())
    return false;

  // Most runs change no setting (the window's place and size and the
  // sliders are written back at every close, mostly as they were read): a
  // file that already holds these bytes is left as it is, not replaced and
  // flushed to the disk again.
  if (FileHoldsBytes(path, text.data(), text.size()))
    return true;

  // Replaced beside the file, at the final target of a link: a full disk or
  // a crash leaves either the old or the new settings, never half of them.
  // The old file's owner is kept where allowed (someone else's file saved by
  // an administrator).
  FileReplacement file;
  if (file.Open(path, FileReplacement::kDurable | FileReplacement::kKeepOwner))
    return file.Write(text.data(), text.size()) && file.Commit();
  if (errno != EACCES && errno != EPERM)
    return false;
  return WriteInPlace(file.TargetPath().empty() ? name : file.TargetPath(), text.data(), text.size());
}

wxConfigBase *InstallSettings(wxConfigBase *config)
{
  wxConfigBase::DontCreateOnDemand();
  NoteSettingsWritten();
  return wxConfigBase::Set(config);
}

} // namespace settings
