// Boot-record readers for FAT12/16/32, exFAT and ISO 9660.  Every field read
// is checked against the bytes actually read, so a short or crafted image
// gives false, never a read past a buffer.
#include "files/volume_probe.h"

#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace volume_probe {

namespace {

// The largest cluster read when looking for a label in a root folder.
constexpr size_t kMaxClusterRead = 256 * 1024;

bool ReadAt(int fd, uint64_t offset, size_t size, std::vector<unsigned char> &bytes)
{
  bytes.assign(size, 0);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, bytes.data() + done, size - done, (off_t)(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    done += (size_t)got;
  }
  return true;
}

unsigned Le16(const unsigned char *p) { return (unsigned)p[0] | (unsigned)p[1] << 8; }
uint32_t Le32(const unsigned char *p)
{
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// A space-padded 8-bit label without its padding, as UTF-8 (the bytes above
// 127 are taken as Latin-1, the nearest to the medium's DOS code page).
std::string PaddedLabel(const unsigned char *p, size_t size)
{
  while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == 0))
    --size;
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    unsigned c = p[i];
    if (i == 0 && c == 0x05) // a leading 0xE5 is stored as 0x05
      c = 0xE5;
    if (c < 0x80) {
      out += (char)c;
    } else {
      out += (char)(0xC0 | c >> 6);
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string SerialUuid(uint32_t serial)
{
  char text[10];
  snprintf(text, sizeof text, "%04X-%04X", (unsigned)(serial >> 16), (unsigned)(serial & 0xFFFF));
  return text;
}

// The label entry of a FAT folder region, or empty.
std::string FatFolderLabel(const std::vector<unsigned char> &folder)
{
  for (size_t at = 0; at + 32 <= folder.size(); at += 32) {
    const unsigned char *e = &folder[at];
    if (e[0] == 0)
      break;
    const unsigned attr = e[11];
    if (e[0] == 0xE5 || attr == 0x0F)
      continue;
    if ((attr & 0x18) == 0x08)
      return PaddedLabel(e, 11);
  }
  return std::string();
}

bool ProbeFat(int fd, const std::vector<unsigned char> &boot, std::string *label, std::string *uuid)
{
  if (boot[510] != 0x55 || boot[511] != 0xAA)
    return false;
  const unsigned sectorSize = Le16(&boot[11]);
  const unsigned clusterSectors = boot[13];
  const unsigned reserved = Le16(&boot[14]);
  const unsigned fats = boot[16];
  const unsigned rootEntries = Le16(&boot[17]);
  const unsigned fatSize16 = Le16(&boot[22]);
  if ((sectorSize != 512 && sectorSize != 1024 && sectorSize != 2048 && sectorSize != 4096) ||
      clusterSectors == 0 || (clusterSectors & (clusterSectors - 1)) != 0 || reserved == 0 ||
      fats == 0)
    return false;
  const bool fat32 = fatSize16 == 0;
  const unsigned char *ext = fat32 ? &boot[64] : &boot[36]; // drive number onwards
  if (ext[2] != 0x29 && ext[2] != 0x28)
    return false;
  const uint32_t serial = Le32(&ext[3]);
  std::string bootLabel;
  if (ext[2] == 0x29) {
    bootLabel = PaddedLabel(&ext[7], 11);
    if (bootLabel == "NO NAME")
      bootLabel.clear();
  }
  // The label in the root folder is the one the system shows and changes;
  // the boot record's copy is often stale.
  std::vector<unsigned char> folder;
  std::string rootLabel;
  bool rootRead = false;
  if (!fat32) {
    const uint64_t start = (uint64_t)(reserved + (uint64_t)fats * fatSize16) * sectorSize;
    rootRead = ReadAt(fd, start, (size_t)rootEntries * 32, folder);
  } else {
    const uint32_t fatSize32 = Le32(&boot[36]);
    const uint32_t rootCluster = Le32(&boot[44]);
    const size_t clusterBytes = (size_t)clusterSectors * sectorSize;
    if (rootCluster >= 2 && clusterBytes <= kMaxClusterRead) {
      const uint64_t firstData = (uint64_t)reserved + (uint64_t)fats * fatSize32;
      const uint64_t start = (firstData + (uint64_t)(rootCluster - 2) * clusterSectors) * sectorSize;
      rootRead = ReadAt(fd, start, clusterBytes, folder);
    }
  }
  if (rootRead)
    rootLabel = FatFolderLabel(folder);
  *label = !rootLabel.empty() ? rootLabel : bootLabel;
  *uuid = SerialUuid(serial);
  return true;
}

// UTF-16LE code units to UTF-8 (surrogate pairs joined, lone ones dropped).
std::string Utf16ToUtf8(const unsigned char *p, size_t units)
{
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = Le16(p + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      const uint32_t low = Le16(p + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c < 0xE000)
      continue;
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | c >> 6);
      out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += (char)(0xE0 | c >> 12);
      out += (char)(0x80 | (c >> 6 & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xF0 | c >> 18);
      out += (char)(0x80 | (c >> 12 & 0x3F));
      out += (char)(0x80 | (c >> 6 & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool ProbeExfat(int fd, const std::vector<unsigned char> &boot, std::string *label,
                std::string *uuid)
{
  const unsigned sectorShift = boot[108];
  const unsigned clusterShift = boot[109];
  if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift)
    return false;
  const uint32_t heapOffset = Le32(&boot[88]);
  const uint32_t rootCluster = Le32(&boot[96]);
  const uint32_t serial = Le32(&boot[100]);
  std::string found;
  const uint64_t clusterBytes = (uint64_t)1 << (sectorShift + clusterShift);
  std::vector<unsigned char> folder;
  if (rootCluster >= 2 &&
      ReadAt(fd,
             ((uint64_t)heapOffset << sectorShift) + (uint64_t)(rootCluster - 2) * clusterBytes,
             (size_t)std::min<uint64_t>(clusterBytes, kMaxClusterRead), folder)) {
    for (size_t at = 0; at + 32 <= folder.size(); at += 32) {
      const unsigned char *e = &folder[at];
      if (e[0] == 0)
        break;
      if (e[0] == 0x83) { // volume label entry
        found = Utf16ToUtf8(&e[2], std::min<unsigned>(e[1], 11));
        break;
      }
    }
  }
  *label = found;
  *uuid = SerialUuid(serial);
  return true;
}

// "YYYY-MM-DD-HH-MM-SS-cc" of an ISO 9660 date, empty when it is not set.
std::string IsoDateUuid(const unsigned char *date)
{
  bool zero = true;
  for (int i = 0; i < 16; ++i) {
    if (date[i] < '0' || date[i] > '9')
      return std::string();
    zero = zero && date[i] == '0';
  }
  if (zero)
    return std::string();
  const char *d = (const char *)date;
  return std::string(d, 4) + "-" + std::string(d + 4, 2) + "-" + std::string(d + 6, 2) + "-" +
         std::string(d + 8, 2) + "-" + std::string(d + 10, 2) + "-" + std::string(d + 12, 2) +
         "-" + std::string(d + 14, 2);
}

bool ProbeIso9660(int fd, std::string *label, std::string *uuid)
{
  std::vector<unsigned char> pvd;
  if (!ReadAt(fd, 16 * 2048, 2048, pvd) || pvd[0] != 1 || memcmp(&pvd[1], "CD001", 5) != 0)
    return false;
  *label = PaddedLabel(&pvd[40], 32);
  // The modification date, else the creation date, as udev's UUID does.
  std::string date = IsoDateUuid(&pvd[830]);
  if (date.empty())
    date = IsoDateUuid(&pvd[813]);
  *uuid = date;
  return true;
}

} // namespace

bool ProbeLabelAndUuid(const std::string &device, std::string *label, std::string *uuid)
{
  // O_NONBLOCK: an optical drive without a medium must not make us wait.
  const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  bool ok = false;
  std::vector<unsigned char> boot;
  std::string foundLabel, foundUuid;
  if (fstat(fd, &st) == 0 && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)) &&
      ReadAt(fd, 0, 512, boot)) {
    if (memcmp(&boot[3], "EXFAT   ", 8) == 0)
      ok = ProbeExfat(fd, boot, &foundLabel, &foundUuid);
    else if (memcmp(&boot[3], "NTFS    ", 8) != 0)
      ok = ProbeFat(fd, boot, &foundLabel, &foundUuid);
    if (!ok)
      ok = ProbeIso9660(fd, &foundLabel, &foundUuid);
  }
  close(fd);
  if (ok) {
    *label = foundLabel;
    *uuid = foundUuid;
  }
  return ok;
}

} // namespace volume_probe
