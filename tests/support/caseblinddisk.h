// A disk that does not tell letter case apart, for tests: an image file
// made in a test's own folder, formatted and mounted through a loop device
// (the kernel's vfat, else exFAT through FUSE: exfat-fuse and exfatprogs,
// which scripts/install-deps installs).  Where neither can be had, Mount says
// why, for the test's skip.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "wxtest.h"

namespace kivora::test {

namespace caseblind_detail {

inline std::string Quoted(const std::string &text)
{
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline bool KernelHas(const std::string &type)
{
  std::ifstream list("/proc/filesystems");
  for (std::string line; std::getline(list, line);)
    if (line.size() > type.size() &&
        line.compare(line.size() - type.size(), type.size(), type) == 0)
      return true;
  return false;
}

inline bool Run(const std::string &command)
{
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace caseblind_detail

// A disk that does not tell case apart, mounted at a folder of the test
// until the object ends; unmounted, and its loop device detached, then.
class CaseBlindDisk {
 public:
  CaseBlindDisk() = default;
  CaseBlindDisk(const CaseBlindDisk &) = delete;
  CaseBlindDisk &operator=(const CaseBlindDisk &) = delete;
  ~CaseBlindDisk()
  {
    if (m_mounted && umount(m_point.c_str()) != 0)
      umount2(m_point.c_str(), MNT_DETACH);
    if (!m_device.empty())
      caseblind_detail::Run("losetup -d " + caseblind_detail::Quoted(m_device));
  }

  // Empty on success, else why no such disk can be had (for the skip).
  std::string Mount(const wxString &image, const wxString &point)
  {
    const std::string file = NativePath(image);
    m_point = NativePath(point);
    if (mkdir(m_point.c_str(), 0755) != 0 && errno != EEXIST)
      return "no mount point";
    if (access("/dev/loop-control", F_OK) != 0)
      return "no loop devices";
    if (caseblind_detail::KernelHas("vfat")) {
      if (!caseblind_detail::Run("truncate -s 8M " + caseblind_detail::Quoted(file) +
                                 " && mkfs.vfat " + caseblind_detail::Quoted(file)))
        return "mkfs.vfat failed";
      m_mounted = caseblind_detail::Run("mount -t vfat -o loop " + caseblind_detail::Quoted(file) +
                                        " " + caseblind_detail::Quoted(m_point));
      return m_mounted ? "" : "the vfat image does not mount";
    }
    if (access("/dev/fuse", F_OK) != 0 || !caseblind_detail::Run("command -v mount.exfat-fuse") ||
        !caseblind_detail::Run("command -v mkfs.exfat"))
      return "neither vfat in the kernel nor exFAT through FUSE (exfat-fuse, exfatprogs)";
    if (!caseblind_detail::Run("truncate -s 8M " + caseblind_detail::Quoted(file) +
                               " && mkfs.exfat " + caseblind_detail::Quoted(file)))
      return "mkfs.exfat failed";
    FILE *loop = popen(
        ("losetup -f --show " + caseblind_detail::Quoted(file) + " 2>/dev/null").c_str(), "r");
    char line[256] = {};
    const bool read = loop && fgets(line, sizeof line, loop) != nullptr;
    if (loop)
      pclose(loop);
    m_device = read ? std::string(line) : std::string();
    while (!m_device.empty() && (m_device.back() == '\n' || m_device.back() == ' '))
      m_device.pop_back();
    if (m_device.compare(0, 9, "/dev/loop") != 0) {
      m_device.clear();
      return "no free loop device";
    }
    m_mounted = caseblind_detail::Run("mount.exfat-fuse " + caseblind_detail::Quoted(m_device) +
                                      " " + caseblind_detail::Quoted(m_point));
    return m_mounted ? "" : "the exFAT image does not mount";
  }

 private:
  std::string m_point, m_device;
  bool m_mounted = false;
};

} // namespace kivora::test
