// Reading and writing the settings file kivora.cfg.
#include "settings/settings.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include "files/atomicfile.h"
#include "files/paths.h"
#include "files/textlines.h"
#include "files/wholefile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <wx/convauto.h>

namespace settings {

namespace {

// Whether the bytes begin with the byte-order mark of UTF-16 or UTF-32 (in
// either byte order), the only marks by which the toolkit's automatic
// conversion takes a text for something other than UTF-8 or 8-bit text.
bool HasWideByteOrderMark(const std::string &bytes)
{
  return bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
         bytes.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0;
}

// The settings file's bytes as UTF-8, for the toolkit's reader.  Given the
// bytes as they are, the reader kept the text before the first zero byte
// only (every setting after one was gone, and the save at exit wrote the
// file without them), read the whole file as Latin-1 when one line of it was
// not UTF-8 (so every accented letter of the other lines came back doubly
// encoded from the save), and read nothing of a file in UTF-16 or UTF-32
// (the defaults then replaced every setting at exit).  Here a file with the
// byte-order mark of UTF-16 or UTF-32 is converted whole by the toolkit's
// automatic conversion, and then each line is taken as the category file's
// lines are: as UTF-8 when it is UTF-8, else as Windows-1252, a zero byte as
// U+FFFD either way.  A run of zero bytes gives one U+FFFD: a file that a
// crash left as megabytes of zeros gives a short text, not three bytes of
// text for each zero.  Line ends stay as they were.
std::string SettingsText(const std::string &bytes)
{
  const bool wideText = HasWideByteOrderMark(bytes);
  std::string wide;
  if (wideText) {
    const wxString text(bytes.data(), wxConvAuto(), bytes.size());
    const wxScopedCharBuffer utf8 = text.utf8_str();
    wide.assign(utf8.data(), utf8.length());
  }
  const std::string &source = wideText ? wide : bytes;
  std::string text;
  text.reserve(source.size());
  size_t at = 0;
  while (at < source.size()) {
    size_t end = source.find_first_of("\r\n", at);
    if (end == std::string::npos)
      end = source.size();
    const char *line = source.data() + at;
    const char *const lineEnd = source.data() + end;
    const bool utf8 = IsUtf8Text(line, end - at);
    while (line < lineEnd) {
      const char *zero = std::find(line, lineEnd, '\0');
      if (utf8)
        text.append(line, zero);
      else
        AppendCodePageAsUtf8(line, static_cast<size_t>(zero - line), CodePage::Windows1252, text);
      if (zero == lineEnd)
        break;
      text += "\xEF\xBF\xBD";
      line = std::find_if(zero, lineEnd, [](char c) { return c != '\0'; });
    }
    if (end < source.size())
      text += source[end];
    at = end + 1;
  }
  return text;
}

// Writes the file in place and flushes it, for a folder in which no
// temporary file can be made while the file itself may be written.  The
// part past the old end is written first, so a disk too full for it (or a
// file size limit) fails the save with the old settings whole, cut back to
// their length; then the old bytes are overwritten, which takes no new room,
// and the file is cut to the new length (cut first, a full disk would leave
// it empty or half written).
bool WriteInPlace(const std::string &name, const char *data, size_t size)
{
  const int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat st;
  bool written = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const size_t old = written ? static_cast<size_t>(st.st_size) : 0;
  if (written && size > old) {
    written = lseek(fd, static_cast<off_t>(old), SEEK_SET) >= 0 && WriteAll(fd, data + old, size - old);
    if (!written) {
      // The old settings are whole: the file is cut back to them (a failure
      // of the cut leaves them whole too, with what was added behind them).
      const int cut = ftruncate(fd, static_cast<off_t>(old));
      (void)cut;
    }
  }
  written = written && lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, data, std::min(size, old)) &&
            ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0;
  return close(fd) == 0 && written;
}

} // namespace

std::unique_ptr<wxFileConfig> LoadSettingsFile(const wxString &path, bool *read)
{
  // The toolkit reports lines it cannot parse through its log; the settings
  // never show a message, and such lines are simply kept or dropped by it.
  wxLogNull quiet;
  std::string bytes;
  // Made when missing: the save at the end writes only a file that exists.
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the start.
  const std::string name = NativePath(path);
  const int fd = name.empty() ? -1 : open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  bool whole = fd >= 0 && ReadOpenFile(fd, bytes, kSettingsFileLimit);
  if (!whole) {
    bytes.clear();
    // Nothing there (a folder that takes no new file) is no text to keep.
    struct stat st;
    whole = fd < 0 && !name.empty() && lstat(name.c_str(), &st) != 0 && errno == ENOENT;
  }
  if (fd >= 0)
    close(fd);
  if (read)
    *read = whole;
  const std::string text = SettingsText(bytes);
  wxMemoryInputStream stream(text.data(), text.size());
  std::unique_ptr<wxFileConfig> config(new wxFileConfig(stream, wxConvAuto()));
  // The toolkit would otherwise replace "$NAME" and "${NAME}" in every value
  // read with the environment's variables.
  config->SetExpandEnvVars(false);
  return config;
}

bool SaveSettingsFile(wxFileConfig &config, const wxString &path, int *error)
{
  wxLogNull quiet;
  if (error)
    *error = 0;
  // Only a file that still exists (through a link: its final target) and may
  // be written.
  const std::string name = NativePath(path);
  struct stat st;
  if (name.empty() || stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(name.c_str(), W_OK) != 0)
    return false;
  // From here on a false result is a save that failed.
  const auto failed = [error](int reason) {
    if (error)
      *error = reason ? reason : EIO;
    return false;
  };

  wxMemoryOutputStream stream;
  if (!config.Save(stream, wxConvUTF8))
    return failed(EIO);
  std::string text((size_t)stream.GetLength(), '\0');
  if (stream.CopyTo(&text[0], text.size()) != text.size())
    return failed(EIO);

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
    return (file.Write(text.data(), text.size()) && file.Commit()) || failed(errno);
  if (errno != EACCES && errno != EPERM)
    return failed(errno);
  return WriteInPlace(file.TargetPath().empty() ? name : file.TargetPath(), text.data(), text.size()) ||
         failed(errno);
}

wxConfigBase *InstallSettings(wxConfigBase *config)
{
  wxConfigBase::DontCreateOnDemand();
  NoteSettingsWritten();
  return wxConfigBase::Set(config);
}

} // namespace settings
