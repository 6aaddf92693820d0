// The mount-table parser, the escapes, the label cleaner and the serial rules
// of the volume identifiers.
#include "files/volume_detail.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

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

namespace {

// A whole decimal number of at most nine digits (the kernel's ids and
// device numbers are far smaller), or false.
bool ParseNumber(const std::string &text, unsigned *value)
{
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = (unsigned)std::stoul(text);
  return true;
}

} // namespace

std::vector<std::string> PathComponents(const std::string &path)
{
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

const MountEntry *MountHolding(const std::vector<MountEntry> &mounts,
                               const std::vector<std::string> &parts)
{
  // Whether the mount `id` is on the chain of parents of `mount`.  A chain
  // is never longer than the table; the bound keeps a table whose ids loop
  // (which the kernel never writes) from looping here.
  const auto onChain = [&mounts](unsigned id, const MountEntry &mount) {
    unsigned at = mount.parent;
    for (size_t step = 0; step <= mounts.size(); ++step) {
      if (at == id)
        return true;
      const auto parent = std::find_if(mounts.rbegin(), mounts.rend(),
                                       [at](const MountEntry &m) { return m.id == at; });
      if (parent == mounts.rend() || parent->parent == at)
        return false;
      at = parent->parent;
    }
    return false;
  };

  struct Candidate {
    const MountEntry *mount;
    size_t depth;
  };
  std::vector<Candidate> candidates;
  for (const MountEntry &mount : mounts) {
    const std::vector<std::string> mountParts = PathComponents(mount.mountPoint);
    if (mountParts.size() <= parts.size() &&
        std::equal(mountParts.begin(), mountParts.end(), parts.begin()))
      candidates.push_back({&mount, mountParts.size()});
  }
  const MountEntry *best = nullptr;
  size_t bestDepth = 0;
  for (const Candidate &b : candidates) {
    if (best && b.depth < bestDepth)
      continue;
    bool hidden = false;
    for (const Candidate &c : candidates)
      if (c.depth < b.depth && onChain(c.mount->parent, *b.mount) &&
          !onChain(c.mount->id, *b.mount)) {
        hidden = true;
        break;
      }
    if (!hidden) {
      best = b.mount;
      bestDepth = b.depth;
    }
  }
  return best;
}

bool ParseMountInfoLine(const std::string &line, MountEntry &entry)
{
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t end = line.find(' ', start);
    fields.push_back(
        line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  // Six fixed fields, the optional ones ("shared:1", "master:2") up to the
  // lone "-", then the type and the source (empty for a mount without one,
  // which leaves two blanks in a row).
  if (fields.size() < 8)
    return false;
  size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-")
    ++separator;
  if (separator + 1 >= fields.size() || fields[separator + 1].empty())
    return false;
  MountEntry parsed;
  const std::string &devno = fields[2];
  const size_t colon = devno.find(':');
  if (colon == std::string::npos || !ParseNumber(fields[0], &parsed.id) ||
      !ParseNumber(fields[1], &parsed.parent) ||
      !ParseNumber(devno.substr(0, colon), &parsed.major) ||
      !ParseNumber(devno.substr(colon + 1), &parsed.minor))
    return false;
  parsed.root = UnescapeOctal(fields[3]);
  parsed.mountPoint = UnescapeOctal(fields[4]);
  parsed.fsType = UnescapeOctal(fields[separator + 1]);
  if (separator + 2 < fields.size())
    parsed.source = UnescapeOctal(fields[separator + 2]);
  if (parsed.mountPoint.empty() || parsed.mountPoint[0] != '/')
    return false;
  entry = parsed;
  return true;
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
