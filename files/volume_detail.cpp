// The mount-table parser, the escapes, the label cleaner and the serial rules
// of the volume identifiers.
#include "files/volume_detail.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace volume_detail {

namespace {

int OctalDigit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

std::string UnescapeOctal(const std::string &field)
{
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const int a = OctalDigit(field[i + 1]);
      const int b = OctalDigit(field[i + 2]);
      const int c = OctalDigit(field[i + 3]);
      if (a >= 0 && b >= 0 && c >= 0 && a <= 3) {
        out += (char)(a * 64 + b * 8 + c);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::string UnescapeUdev(const std::string &name)
{
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const int hi = HexDigit(name[i + 2]);
      const int lo = HexDigit(name[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out += (char)(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

bool ParseMountInfoLine(const std::string &line, MountEntry &entry)
{
  std::istringstream in(line);
  std::string id, parent, devno, root, mountPoint, options, field;
  if (!(in >> id >> parent >> devno >> root >> mountPoint >> options))
    return false;
  // Optional fields ("shared:1", "master:2") up to the lone "-".
  bool separator = false;
  while (in >> field)
    if (field == "-") {
      separator = true;
      break;
    }
  std::string fsType, source;
  if (!separator || !(in >> fsType))
    return false;
  if (!(in >> source))
    source.clear();
  unsigned major = 0, minor = 0;
  char colon = 0;
  std::istringstream dev(devno);
  if (!(dev >> major >> colon >> minor) || colon != ':')
    return false;
  entry.major = major;
  entry.minor = minor;
  entry.mountPoint = UnescapeOctal(mountPoint);
  entry.fsType = UnescapeOctal(fsType);
  entry.source = UnescapeOctal(source);
  return !entry.mountPoint.empty() && entry.mountPoint[0] == '/';
}

wxString CleanVolumeLabel(const wxString &label)
{
  // The id names a folder: no separator, no control characters, no "." or
  // "..", and the 79 characters that fitted the system's label buffer.  It
  // also stands in category keys, whose kind ends at a '|', and in the
  // line-based files, which cannot hold '<' or '>' (IsCatalogueSafeName):
  // a label "A|B" would otherwise name the locations root itself.  A label
  // of characters of four bytes could outgrow a folder name of 255 bytes
  // with the "#" and serial behind it, so its UTF-8 stops at 246 bytes.
  constexpr size_t kMaxLabelBytes = 255 - 9;
  wxString clean;
  size_t bytes = 0;
  for (wxUniChar c : label) {
    if (clean.length() >= 79)
      break;
    const wxUint32 v = c.GetValue();
    const bool unsafe = v == '/' || v == '|' || v == '<' || v == '>' || v < 0x20 || v == 0x7F;
    const size_t size = unsafe || v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
    if (bytes + size > kMaxLabelBytes)
      break;
    bytes += size;
    clean += unsafe ? wxUniChar('_') : c;
  }
  if (clean == ".")
    return "_";
  if (clean == "..")
    return "__";
  return clean;
}

namespace {

std::string Lower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return (char)std::tolower(c); });
  return text;
}

// The value of `digits` hexadecimal digits starting at `text[from]`, or false.
bool ParseHex(const std::string &text, size_t from, size_t digits, uint64_t *value)
{
  uint64_t v = 0;
  for (size_t i = from; i < from + digits; ++i) {
    const int d = i < text.size() ? HexDigit(text[i]) : -1;
    if (d < 0)
      return false;
    v = v * 16 + (uint64_t)d;
  }
  *value = v;
  return true;
}

// FNV-1a over the type, a zero byte and the UUID in lower case.
uint32_t Digest(const std::string &fsType, const std::string &uuid)
{
  uint32_t hash = 2166136261u;
  const std::string text = fsType + std::string(1, '\0') + Lower(uuid);
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

} // namespace

uint32_t VolumeSerial(const std::string &fsType, const std::string &uuid)
{
  const std::string type = Lower(fsType);
  // A FUSE mount ("fuseblk") does not name its file system; the UUID's form
  // tells a FAT or exFAT serial from an NTFS one.
  const bool fatType = type == "vfat" || type == "msdos" || type == "fat" || type == "exfat" ||
                       type == "umsdos" || type == "fuseblk";
  const bool ntfsType = type == "ntfs" || type == "ntfs3" || type == "fuseblk";
  uint64_t hi = 0, lo = 0;
  if (fatType && uuid.size() == 9 && uuid[4] == '-' && ParseHex(uuid, 0, 4, &hi) &&
      ParseHex(uuid, 5, 4, &lo))
    return (uint32_t)(hi << 16 | lo);
  if (ntfsType && uuid.size() == 16 && ParseHex(uuid, 0, 16, &lo))
    return (uint32_t)lo;
  return Digest(type, uuid);
}

} // namespace volume_detail
