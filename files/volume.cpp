// Volume identifiers on Linux: the mount table, the kernel's block devices in
// sysfs and udev's links, all read below a root folder so that tests can give
// a fake system.
#include "files/volume.h"

#include "files/paths.h"
#include "files/volume_detail.h"
#include "files/volume_probe.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

using volume_detail::MountEntry;
using volume_detail::PathComponents;

wxString WideFileName(const std::string &bytes)
{
  wxString wide(bytes.c_str(), *wxConvFileName);
  if (wide.empty() && !bytes.empty())
    wide = wxString::From8BitData(bytes.c_str());
  return wide;
}

bool ReadFirstLine(const std::string &file, std::string *line)
{
  std::ifstream in(file);
  return in && std::getline(in, *line);
}

// The kernel's name of a block device ("sdb1", "sr0"): the last part of the
// sysfs link /sys/dev/block/MAJ:MIN, else of the mount's source in /dev.
std::string KernelName(const std::string &sysBlock, const MountEntry &mount)
{
  char target[PATH_MAX];
  const ssize_t size = readlink(sysBlock.c_str(), target, sizeof target - 1);
  if (size > 0) {
    const std::string link(target, (size_t)size);
    return link.substr(link.rfind('/') + 1);
  }
  if (mount.source.compare(0, 5, "/dev/") == 0)
    return mount.source.substr(mount.source.rfind('/') + 1);
  return std::string();
}

bool IsRemovable(const std::string &sysBlock)
{
  std::string flag;
  if (ReadFirstLine(sysBlock + "/removable", &flag))
    return flag == "1";
  // A partition keeps the flag in its whole disk, the folder above it.
  struct stat st;
  if (stat((sysBlock + "/partition").c_str(), &st) == 0 &&
      ReadFirstLine(sysBlock + "/../removable", &flag))
    return flag == "1";
  return false;
}

bool IsOpticalName(const std::string &name)
{
  return name.size() > 2 && name.compare(0, 2, "sr") == 0 &&
         name.find_first_not_of("0123456789", 2) == std::string::npos;
}

// The unescaped name of the first link (in name order) in `folder` that
// points at the device `deviceName`; empty when there is none.
std::string LinkNameFor(const std::string &folder, const std::string &deviceName)
{
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (struct dirent *entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    char target[PATH_MAX];
    const ssize_t size = readlink((folder + "/" + name).c_str(), target, sizeof target - 1);
    if (size <= 0)
      continue;
    const std::string link(target, (size_t)size);
    if (link.substr(link.rfind('/') + 1) == deviceName)
      return volume_detail::UnescapeUdev(name);
  }
  return std::string();
}

wxString FromUtf8OrBytes(const std::string &bytes)
{
  wxString text = wxString::FromUTF8(bytes.c_str());
  if (text.empty() && !bytes.empty())
    text = wxString::From8BitData(bytes.c_str());
  return text;
}

} // namespace

wxString GetVolumeIdUnder(const wxString &systemRoot, const wxString &path, wxString *drive)
{
  const std::string narrowPath = NativePath(path);
  if (narrowPath.empty() || narrowPath[0] != '/')
    return wxString();
  const std::vector<std::string> parts = PathComponents(narrowPath);
  std::string root = NativePath(systemRoot);
  while (!root.empty() && root.back() == '/')
    root.pop_back();

  std::ifstream table(root + "/proc/self/mountinfo");
  std::vector<MountEntry> mounts;
  MountEntry entry;
  for (std::string line; std::getline(table, line);)
    if (volume_detail::ParseMountInfoLine(line, entry))
      mounts.push_back(entry);
  const MountEntry *held = volume_detail::MountHolding(mounts, parts);
  if (!held)
    return wxString();
  const MountEntry best = *held;
  const size_t bestDepth = PathComponents(best.mountPoint).size();
  if (drive)
    *drive = WideFileName(best.mountPoint);

  std::string sysBlock =
      root + "/sys/dev/block/" + std::to_string(best.major) + ":" + std::to_string(best.minor);
  const std::string device = KernelName(sysBlock, best);
  // Btrfs gives each of its mounts a device number of its own that is no
  // block device (0:NN): the device that holds it is the mount's source.
  struct stat linkStatus;
  if (!device.empty() && lstat(sysBlock.c_str(), &linkStatus) != 0)
    sysBlock = root + "/sys/class/block/" + device;
  const bool optical =
      best.fsType == "iso9660" || best.fsType == "udf" || IsOpticalName(device);
  if (!optical && !IsRemovable(sysBlock))
    return wxString();

  std::string label, uuid;
  if (!device.empty()) {
    label = LinkNameFor(root + "/dev/disk/by-label", device);
    uuid = LinkNameFor(root + "/dev/disk/by-uuid", device);
  }
  if (label.empty() && uuid.empty()) {
    // No udev links (a system without udev): read the medium itself.
    if (best.source.compare(0, 1, "/") != 0 ||
        !volume_probe::ProbeLabelAndUuid(root + best.source, &label, &uuid)) {
      if (!device.empty())
        volume_probe::ProbeLabelAndUuid(root + "/dev/" + device, &label, &uuid);
    }
  }
  if (label.empty() && uuid.empty())
    return wxString();

  wxString id = volume_detail::CleanVolumeLabel(FromUtf8OrBytes(label));
  id += wxString::Format("#%08X", (unsigned)volume_detail::VolumeSerial(best.fsType, uuid));
  // The path below the medium's root: a bind mount of one of its folders
  // shows that folder at its mount point, so its id must name the folder,
  // not the medium's root (whose database it would otherwise share).
  std::string rest;
  for (const std::string &part : PathComponents(best.root))
    rest += "/" + part;
  for (size_t i = bestDepth; i < parts.size(); ++i)
    rest += "/" + parts[i];
  if (!rest.empty())
    id += WideFileName(rest);
  return id;
}

wxString GetVolumeId(const wxString &path, wxString *drive)
{
  return GetVolumeIdUnder(wxString(), path, drive);
}
