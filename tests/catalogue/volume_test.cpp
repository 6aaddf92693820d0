// Volume identifiers over fake mount tables, sysfs and udev trees, the
// boot-record readers on real and hand-made images, and the month names.
#include "support.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/monthname.h"
#include "files/volume.h"
#include "files/volume_detail.h"
#include "files/volume_probe.h"

namespace {

using kivora::test::NativePath;
using kivora::test::TempDir;

void MakePath(const std::string &path)
{
  for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

void PutFile(const std::string &path, const std::string &bytes)
{
  ASSERT_TRUE(kivora::test::AppendBytes(path, bytes));
}

// A fake system below a temporary folder: /proc/self/mountinfo, the block
// devices of /sys/dev/block and udev's /dev/disk links.
class FakeSystem {
 public:
  FakeSystem() : m_root(NativePath(m_dir.Path())) { PutFile(m_root + "/proc/self/mountinfo", ""); }

  const std::string &Root() const { return m_root; }

  // One mount; `mountPoint` and `root` as the kernel writes them (octal
  // escapes).  It is attached, as the kernel attaches it, to the mount that
  // holds its mount point (the one made last of the deepest), unless
  // `parent` names another; its id is returned.
  int Mount(const std::string &devno, const std::string &mountPoint, const std::string &fsType,
            const std::string &source, const std::string &root = "/", int parent = 0)
  {
    ++m_mountId;
    const std::vector<std::string> at =
        volume_detail::PathComponents(volume_detail::UnescapeOctal(mountPoint));
    if (parent == 0) {
      parent = 1; // the namespace's root mount hangs on a mount not listed
      size_t depth = 0;
      for (const auto &mount : m_mounts)
        if (mount.second.size() <= at.size() && mount.second.size() >= depth &&
            std::equal(mount.second.begin(), mount.second.end(), at.begin())) {
          parent = mount.first;
          depth = mount.second.size();
        }
    }
    m_mounts.emplace_back(m_mountId, at);
    PutFile(m_root + "/proc/self/mountinfo",
            std::to_string(m_mountId) + " " + std::to_string(parent) + " " + devno + " " + root +
                " " + mountPoint + " rw,nosuid,relatime shared:" + std::to_string(m_mountId) +
                " - " + fsType + " " + source + " rw\n");
    return m_mountId;
  }

  // A block device: the whole disk `disk` with its removable flag, and, when
  // `partition` is given, that partition of it as the device `devno`.
  void Block(const std::string &devno, const std::string &disk, const std::string &partition,
             bool removable)
  {
    const std::string diskDir = m_root + "/sys/devices/pci0000:00/block/" + disk;
    MakePath(diskDir);
    PutFile(diskDir + "/removable", removable ? "1\n" : "0\n");
    std::string target = "../../devices/pci0000:00/block/" + disk;
    if (!partition.empty()) {
      PutFile(diskDir + "/" + partition + "/partition", "1\n");
      target += "/" + partition;
    }
    MakePath(m_root + "/sys/dev/block");
    symlink(target.c_str(), (m_root + "/sys/dev/block/" + devno).c_str());
    MakePath(m_root + "/sys/class/block");
    symlink(target.c_str(),
            (m_root + "/sys/class/block/" + (partition.empty() ? disk : partition)).c_str());
  }

  // A udev link /dev/disk/by-<kind>/<name> -> ../../<device>.
  void Link(const std::string &kind, const std::string &name, const std::string &device)
  {
    const std::string folder = m_root + "/dev/disk/by-" + kind;
    MakePath(folder);
    symlink(("../../" + device).c_str(), (folder + "/" + name).c_str());
  }

  int LastMountId() const { return m_mountId; }

  wxString Id(const std::string &path, wxString *drive = nullptr) const
  {
    return GetVolumeIdUnder(wxString(m_root), wxString::FromUTF8(path.c_str()), drive);
  }

 private:
  TempDir m_dir;
  std::string m_root;
  int m_mountId = 20;
  std::vector<std::pair<int, std::vector<std::string>>> m_mounts;
};

// One fake system with every kind of mount the cases below ask about.
class VolumeIdTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    FakeSystem &s = m_system;
    s.Block("8:1", "sda", "sda1", false);
    s.Mount("8:1", "/", "ext4", "/dev/sda1");
    s.Block("8:2", "sda", "sda2", false);
    s.Mount("8:2", "/home", "ext4", "/dev/sda2");
    // A CD in a drive that does not call itself removable: its file system
    // says what it is.
    s.Block("11:0", "sr0", "", false);
    s.Mount("11:0", "/media/u/CD", "iso9660", "/dev/sr0");
    s.Link("label", "HOLIDAY", "sr0");
    s.Link("uuid", "2023-01-01-12-00-00-00", "sr0");
    // A stick whose flag is on the whole disk; its name begins like the CD's.
    s.Block("8:17", "sdb", "sdb1", true);
    s.Mount("8:17", "/media/u/CD2", "vfat", "/dev/sdb1");
    s.Link("label", "STICK", "sdb1");
    s.Link("uuid", "00AB-0C0D", "sdb1");
    s.Block("8:33", "sdc", "sdc1", true);
    s.Mount("8:33", "/media/u/MY\\040DISK", "vfat", "/dev/sdc1");
    s.Link("label", "MY\\x20DISK", "sdc1");
    s.Link("uuid", "1a2b-3c4d", "sdc1");
    s.Block("8:49", "sdd", "sdd1", true);
    s.Mount("8:49", "/media/u/slash", "vfat", "/dev/sdd1");
    s.Link("label", "A\\x2fB", "sdd1");
    s.Link("uuid", "0000-0001", "sdd1");
    s.Block("8:65", "sde", "sde1", true);
    s.Mount("8:65", "/media/u/dots", "vfat", "/dev/sde1");
    s.Link("label", ".hidden", "sde1");
    s.Link("uuid", "0000-0002", "sde1");
    s.Block("8:81", "sdf", "sdf1", true);
    s.Mount("8:81", "/media/u/nolabel", "vfat", "/dev/sdf1");
    s.Link("uuid", "FFFF-0000", "sdf1");
    // Removable, but neither udev nor the device can tell label or UUID.
    s.Block("8:97", "sdg", "sdg1", true);
    s.Mount("8:97", "/media/u/bare", "vfat", "/dev/sdg1");
    s.Block("8:113", "sdh", "sdh1", true);
    s.Mount("8:113", "/media/u/ntfs", "ntfs3", "/dev/sdh1");
    s.Link("label", "Backup", "sdh1");
    s.Link("uuid", "0123456789ABCDEF", "sdh1");
    // An optical drive known only by its name.
    s.Block("11:1", "sr1", "", false);
    s.Mount("11:1", "/media/u/hfs", "hfsplus", "/dev/sr1");
    s.Link("label", "Mac", "sr1");
    // A stick mounted over by a fixed disk: the last mount is the one seen.
    s.Block("8:129", "sdi", "sdi1", true);
    s.Mount("8:129", "/media/u/over", "vfat", "/dev/sdi1");
    s.Link("label", "FIRST", "sdi1");
    s.Link("uuid", "1111-1111", "sdi1");
    s.Block("8:3", "sda", "sda3", false);
    s.Mount("8:3", "/media/u/over", "ext4", "/dev/sda3");
    s.Block("8:145", "sdj", "sdj1", true);
    s.Mount("8:145", "/media/u/ext", "ext4", "/dev/sdj1");
    s.Link("label", "Data", "sdj1");
    s.Link("uuid", "0f3c1a4e-1111-2222-3333-444455556666", "sdj1");
    s.Block("8:161", "sdk", "sdk1", true);
    s.Mount("8:161", "/media/u/long", "vfat", "/dev/sdk1");
    s.Link("label", std::string(100, 'L'), "sdk1");
    s.Link("uuid", "ABCD-0001", "sdk1");
    s.Block("8:177", "sdl", "sdl1", true);
    s.Mount("8:177", "/media/u/tab", "vfat", "/dev/sdl1");
    s.Link("label", "Tab\\x09X", "sdl1");
    s.Link("uuid", "ABCD-0002", "sdl1");
    // A card without partitions: the whole disk is the device.
    s.Block("179:0", "mmcblk0", "", true);
    s.Mount("179:0", "/media/u/card", "exfat", "/dev/mmcblk0");
    s.Link("label", "CARD", "mmcblk0");
    s.Link("uuid", "64D2-1A0F", "mmcblk0");
    // A network file system.
    s.Mount("0:55", "/mnt/share", "nfs4", "server:/export");

    // Bind mounts: a folder of the CD shown at a folder of the home, the
    // stick shown whole at a second place, a folder with a blank in its
    // name of another stick.
    s.Mount("11:0", "/home/u/cdphotos", "iso9660", "/dev/sr0", "/photos/2010");
    s.Mount("8:17", "/mnt/stick", "vfat", "/dev/sdb1");
    s.Mount("8:33", "/mnt/my", "vfat", "/dev/sdc1", "/My\\040Photos");
    // A stick hidden by a disk mounted later on a folder above it.
    s.Block("8:193", "sdm", "sdm1", true);
    s.Mount("8:193", "/media/u/hid/STICK", "vfat", "/dev/sdm1");
    s.Link("label", "HID", "sdm1");
    s.Link("uuid", "5555-0000", "sdm1");
    s.Block("8:4", "sda", "sda4", false);
    s.Mount("8:4", "/media/u/hid", "ext4", "/dev/sda4");
    // A disk hidden by a stick mounted later above it.
    s.Block("8:5", "sda", "sda5", false);
    s.Mount("8:5", "/srv/a/b", "ext4", "/dev/sda5");
    s.Block("8:209", "sdn", "sdn1", true);
    s.Mount("8:209", "/srv/a", "vfat", "/dev/sdn1");
    s.Link("label", "SRV", "sdn1");
    s.Link("uuid", "5555-0001", "sdn1");
    // A stick moved (mount --move) below a disk mounted after it: listed
    // first, yet attached to the disk and seen.
    s.Block("8:225", "sdo", "sdo1", true);
    s.Mount("8:225", "/media/u/moved/in", "vfat", "/dev/sdo1", "/", s.LastMountId() + 2);
    s.Block("8:6", "sda", "sda6", false);
    s.Mount("8:6", "/media/u/moved", "ext4", "/dev/sda6");
    s.Link("label", "MOVED", "sdo1");
    s.Link("uuid", "5555-0002", "sdo1");
    // Mount points with the characters the kernel escapes (tab, line break,
    // backslash) and those it leaves as they are (carriage return, vertical
    // tab, form feed).
    s.Block("8:241", "sdp", "sdp1", true);
    s.Mount("8:241", "/media/u/cr\rx\v\f", "vfat", "/dev/sdp1");
    s.Link("label", "CR", "sdp1");
    s.Link("uuid", "5555-0003", "sdp1");
    // Btrfs on a stick and on a fixed disk: their mounts have device
    // numbers of their own, not the block device's.
    s.Block("65:17", "sdr", "sdr1", true);
    s.Mount("0:48", "/media/u/btrfs", "btrfs", "/dev/sdr1", "/@photos");
    s.Link("label", "BT", "sdr1");
    s.Link("uuid", "0f3c1a4e-1111-2222-3333-444455556666", "sdr1");
    s.Block("8:7", "sda", "sda7", false);
    s.Mount("0:49", "/data", "btrfs", "/dev/sda7");
    s.Link("label", "DATA", "sda7");
    s.Mount("0:50", "/media/u/tmp", "tmpfs", "tmpfs");
    s.Block("65:1", "sdq", "sdq1", true);
    s.Mount("65:1", "/media/u/t\\011n\\012\\134", "vfat", "/dev/sdq1");
    s.Link("label", "WS", "sdq1");
    s.Link("uuid", "5555-0004", "sdq1");
  }

  FakeSystem m_system;
};

struct IdCase {
  const char *path;
  const char *id;
  const char *drive;
};

const IdCase kIdCases[] = {
    {"/media/u/CD", "HOLIDAY#0D9F974D", "/media/u/CD"},
    {"/media/u/CD/", "HOLIDAY#0D9F974D", "/media/u/CD"},
    {"/media/u/CD/a/b", "HOLIDAY#0D9F974D/a/b", "/media/u/CD"},
    {"/media/u/CD//a/./c/../b", "HOLIDAY#0D9F974D/a/b", "/media/u/CD"},
    {"/media/u/CD2/p", "STICK#00AB0C0D/p", "/media/u/CD2"},
    {"/media/u/CDX/p", "", "/"},
    {"/media/u/MY DISK/x", "MY DISK#1A2B3C4D/x", "/media/u/MY DISK"},
    {"/media/u/slash", "A_B#00000001", "/media/u/slash"},
    {"/media/u/dots", ".hidden#00000002", "/media/u/dots"},
    {"/media/u/nolabel/f", "#FFFF0000/f", "/media/u/nolabel"},
    {"/media/u/bare/f", "", "/media/u/bare"},
    {"/media/u/ntfs", "Backup#89ABCDEF", "/media/u/ntfs"},
    {"/media/u/hfs/x", "Mac#D0192C90/x", "/media/u/hfs"},
    {"/media/u/over/x", "", "/media/u/over"},
    {"/media/u/ext", "Data#5342FA09", "/media/u/ext"},
    {"/media/u/tab", "Tab_X#ABCD0002", "/media/u/tab"},
    {"/media/u/card/DCIM/100", "CARD#64D21A0F/DCIM/100", "/media/u/card"},
    {"/home/u/photos", "", "/home"},
    {"/homework", "", "/"},
    {"/", "", "/"},
    {"/mnt/share/p", "", "/mnt/share"},
    // A bind mount names the folder of the medium it shows, not its root.
    {"/home/u/cdphotos", "HOLIDAY#0D9F974D/photos/2010", "/home/u/cdphotos"},
    {"/home/u/cdphotos/a", "HOLIDAY#0D9F974D/photos/2010/a", "/home/u/cdphotos"},
    {"/home/u/other", "", "/home"},
    {"/mnt/stick/p", "STICK#00AB0C0D/p", "/mnt/stick"},
    {"/mnt/my/x", "MY DISK#1A2B3C4D/My Photos/x", "/mnt/my"},
    // Hidden mounts are not the ones that hold a path.
    {"/media/u/hid/STICK/x", "", "/media/u/hid"},
    {"/srv/a/b/x", "SRV#55550001/b/x", "/srv/a"},
    {"/srv/a", "SRV#55550001", "/srv/a"},
    {"/media/u/moved/in/x", "MOVED#55550002/x", "/media/u/moved/in"},
    {"/media/u/moved/x", "", "/media/u/moved"},
    {"/media/u/cr\rx\v\f/p", "CR#55550003/p", "/media/u/cr\rx\v\f"},
    {"/media/u/cr/p", "", "/"},
    {"/media/u/t\tn\n\\/p", "WS#55550004/p", "/media/u/t\tn\n\\"},
    {"/media/u/t\tn\n/p", "", "/"},
    {"/media/u/btrfs/x", "BT#E4C71ECC/@photos/x", "/media/u/btrfs"},
    {"/data/x", "", "/data"},
    {"/media/u/tmp/x", "", "/media/u/tmp"},
};

TEST_F(VolumeIdTest, IdsAndDrivesOverAFakeSystem)
{
  for (const IdCase &c : kIdCases) {
    wxString drive = "untouched";
    EXPECT_EQ(m_system.Id(c.path, &drive), wxString::FromUTF8(c.id)) << c.path;
    EXPECT_EQ(drive, wxString::FromUTF8(c.drive)) << c.path;
    EXPECT_EQ(m_system.Id(c.path), wxString::FromUTF8(c.id)) << "without a drive: " << c.path;
  }
}

TEST_F(VolumeIdTest, LongLabelsAreCut)
{
  EXPECT_EQ(m_system.Id("/media/u/long"), wxString(79, 'L') + "#ABCD0001");
}

TEST_F(VolumeIdTest, RelativePathsGiveNothingAndLeaveTheDrive)
{
  for (const char *path : {"", "media/u/CD", "./x"}) {
    wxString drive = "untouched";
    EXPECT_EQ(m_system.Id(path, &drive), "") << path;
    EXPECT_EQ(drive, "untouched") << path;
  }
}

TEST(VolumeId, NoMountTableGivesNothing)
{
  TempDir empty;
  wxString drive = "untouched";
  EXPECT_EQ(GetVolumeIdUnder(empty.Path(), "/media/u/CD", &drive), "");
  EXPECT_EQ(drive, "untouched");
}

TEST(VolumeId, TheRealSystemAnswersWithoutHarm)
{
  // Whatever the machine, the program's own folder is found on some mount.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  wxString drive;
  GetVolumeId(wxString(cwd, *wxConvFileName), &drive);
  EXPECT_TRUE(drive.StartsWith("/")) << drive.utf8_str();
}

// The kernel's own mount table, in a mount namespace of a child process:
// mounts hidden by one made later above them, a mount moved below a later
// one, a bind mount of a folder and mount points with white space of every
// kind.  Only tmpfs is mounted, so no id comes out; the drive tells which
// mount was found.
TEST(VolumeId, TheKernelsMountTableInANamespaceOfItsOwn)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting needs root";
  TempDir tmp;
  const std::string base = NativePath(tmp.Path());
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(77);
    const auto tmpfs = [](const std::string &point) {
      MakePath(point);
      EXPECT_EQ(mount("kivora-test", point.c_str(), "tmpfs", 0, "size=64k"), 0) << point;
    };
    const auto driveOf = [](const std::string &path) {
      wxString drive = "untouched";
      EXPECT_EQ(GetVolumeId(wxString(path.c_str(), *wxConvFileName), &drive), "") << path;
      return NativePath(drive);
    };
    // A mount made later on a folder above another hides it.
    tmpfs(base + "/a/b");
    tmpfs(base + "/a");
    EXPECT_EQ(driveOf(base + "/a/b/x"), base + "/a");
    // One made later below another is seen.
    tmpfs(base + "/c");
    tmpfs(base + "/c/d");
    EXPECT_EQ(driveOf(base + "/c/d/x"), base + "/c/d");
    // One moved below a later one is seen too, though listed first.
    tmpfs(base + "/m1");
    tmpfs(base + "/e");
    MakePath(base + "/e/f");
    EXPECT_EQ(mount((base + "/m1").c_str(), (base + "/e/f").c_str(), nullptr, MS_MOVE, nullptr), 0);
    EXPECT_EQ(driveOf(base + "/e/f/x"), base + "/e/f");
    // White space in a mount point, escaped by the kernel or not.
    const std::string odd = base + "/r \r\v\f\t\n\\x";
    tmpfs(odd);
    EXPECT_EQ(driveOf(odd + "/p"), odd);
    EXPECT_EQ(driveOf(base + "/r /p"), driveOf(base));
    // A bind mount of a folder gives that folder as the mount's root.
    tmpfs(base + "/s");
    const std::string folder = "/My Photos\t\r1";
    MakePath(base + "/s" + folder);
    MakePath(base + "/bb");
    EXPECT_EQ(
        mount((base + "/s" + folder).c_str(), (base + "/bb").c_str(), nullptr, MS_BIND, nullptr),
        0);
    EXPECT_EQ(driveOf(base + "/bb/x"), base + "/bb");
    std::ifstream table("/proc/self/mountinfo");
    int seen = 0;
    for (std::string line; std::getline(table, line);) {
      volume_detail::MountEntry e;
      ASSERT_TRUE(volume_detail::ParseMountInfoLine(line, e)) << line;
      if (e.mountPoint == base + "/bb") {
        ++seen;
        EXPECT_EQ(e.root, folder);
        EXPECT_EQ(e.fsType, "tmpfs");
        EXPECT_EQ(e.source, "kivora-test");
      }
    }
    EXPECT_EQ(seen, 1);
    fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "no mount namespace of its own";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are above";
}

// ---------------------------------------------------------------------------
// The pieces.

TEST(MountInfo, LinesAreParsedWithTheirEscapes)
{
  volume_detail::MountEntry e;
  ASSERT_TRUE(volume_detail::ParseMountInfoLine(
      "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue", e));
  EXPECT_EQ(e.major, 98u);
  EXPECT_EQ(e.minor, 0u);
  EXPECT_EQ(e.mountPoint, "/mnt2");
  EXPECT_EQ(e.fsType, "ext3");
  EXPECT_EQ(e.source, "/dev/root");

  ASSERT_TRUE(volume_detail::ParseMountInfoLine(
      "40 1 8:17 / /media/u/My\\040Photos\\011\\134x rw - vfat /dev/sdb1 rw", e));
  EXPECT_EQ(e.mountPoint, "/media/u/My Photos\t\\x");
  EXPECT_EQ(e.major, 8u);
  EXPECT_EQ(e.minor, 17u);

  ASSERT_TRUE(volume_detail::ParseMountInfoLine(
      "41 1 0:40 / /run/a rw shared:5 master:7 propagate_from:2 - tmpfs tmpfs rw", e));
  EXPECT_EQ(e.fsType, "tmpfs");

  for (const char *bad :
       {"", "36 35 98:0 /mnt1 /mnt2 rw ext3 /dev/root rw", "36 35 98-0 / /x rw - ext3 /dev/root rw",
        "36 35 98:0 / x rw - ext3 a b", "36 35 98:0 / /x rw -", "x 35 98:0 / /x rw - ext3 a b",
        "36 -1 98:0 / /x rw - ext3 a b", "36 35 98:0x / /x rw - ext3 a b",
        "36 35 98: / /x rw - ext3 a b", "36 35 98:0 / /x rw -  /dev/a rw",
        "36  35 98:0 / /x rw - ext3 a b"})
    EXPECT_FALSE(volume_detail::ParseMountInfoLine(bad, e)) << "'" << bad << "'";
}

// The kernel separates the fields by one blank each and escapes blank, tab,
// line break and backslash only: other white space stands as it is inside a
// mount point, and a mount without a source leaves two blanks in a row.
TEST(MountInfo, FieldsAreSplitAtSingleBlanksOnly)
{
  const struct {
    const char *line, *root, *mountPoint, *fsType, *source;
    unsigned id, parent;
  } cases[] = {
      {"40 1 8:17 / /media/u/a\rb rw - vfat /dev/sdb1 rw", "/", "/media/u/a\rb", "vfat",
       "/dev/sdb1", 40, 1},
      {"40 1 8:17 / /media/u/\v\f rw shared:3 - vfat /dev/sdb1 rw", "/", "/media/u/\v\f", "vfat",
       "/dev/sdb1", 40, 1},
      {"41 22 0:40 / /run/x rw - tmpfs  rw,size=10k", "/", "/run/x", "tmpfs", "", 41, 22},
      {"42 22 0:40 / /run/y rw - tmpfs", "/", "/run/y", "tmpfs", "", 42, 22},
      {"50 40 8:17 /photos/My\\040Trip /mnt/b rw,relatime master:4 - vfat /dev/sdb1 rw",
       "/photos/My Trip", "/mnt/b", "vfat", "/dev/sdb1", 50, 40},
      {"51 40 8:17 / /mnt/c\\134\\0\\ rw - vfat /dev/sd\\040b rw", "/", "/mnt/c\\\\0\\", "vfat",
       "/dev/sd b", 51, 40},
  };
  for (const auto &c : cases) {
    volume_detail::MountEntry e;
    ASSERT_TRUE(volume_detail::ParseMountInfoLine(c.line, e)) << c.line;
    EXPECT_EQ(e.root, c.root) << c.line;
    EXPECT_EQ(e.mountPoint, c.mountPoint) << c.line;
    EXPECT_EQ(e.fsType, c.fsType) << c.line;
    EXPECT_EQ(e.source, c.source) << c.line;
    EXPECT_EQ(e.id, c.id) << c.line;
    EXPECT_EQ(e.parent, c.parent) << c.line;
  }
}

TEST(MountInfo, OctalAndUdevEscapes)
{
  const struct {
    const char *in, *octal, *udev;
  } cases[] = {
      {"a\\040b", "a b", "a\\040b"},    {"\\134", "\\", "\\134"},    {"end\\04", "end\\04", "end\\04"},
      {"\\400", "\\400", "\\400"},      {"x\\x20y", "x\\x20y", "x y"}, {"\\x2f", "\\x2f", "/"},
      {"\\xZZ", "\\xZZ", "\\xZZ"},      {"tail\\x2", "tail\\x2", "tail\\x2"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(volume_detail::UnescapeOctal(c.in), c.octal) << c.in;
    EXPECT_EQ(volume_detail::UnescapeUdev(c.in), c.udev) << c.in;
  }
}

wxString Repeated(const wxString &text, int times)
{
  wxString result;
  for (int i = 0; i < times; ++i)
    result += text;
  return result;
}

TEST(VolumeLabel, IsCleanedForAFolderName)
{
  const struct {
    wxString in, out;
  } cases[] = {
      {"HOLIDAY", "HOLIDAY"}, {".", "_"},          {"..", "__"},       {"...", "..."},
      {"a/b", "a_b"},         {"x\ty\n", "x_y_"},   {wxString("n\0l", 3), "n_l"},
      {"", ""},               {wxString::FromUTF8("Fotos 2024 \xc3\xa9t\xc3\xa9"),
                               wxString::FromUTF8("Fotos 2024 \xc3\xa9t\xc3\xa9")},
      {wxString(80, 'x'), wxString(79, 'x')},
      // A key of the catalogue ends its kind at a '|', and the line-based
      // files and change strings cannot hold '<' or '>'.
      {"A|B", "A_B"},           {"<x>", "_x_"},       {"||", "__"},
      // The id must stay one folder name of at most 255 bytes with its
      // "#" and serial: 79 characters of four bytes each would not.
      {Repeated(wxString::FromUTF8("\xF0\x9F\x93\xB7"), 79), Repeated(wxString::FromUTF8("\xF0\x9F\x93\xB7"), 61)},
      {"a" + Repeated(wxString::FromUTF8("\xE2\x82\xAC"), 78), "a" + Repeated(wxString::FromUTF8("\xE2\x82\xAC"), 78)},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(volume_detail::CleanVolumeLabel(c.in), c.out) << c.in.utf8_str();
    EXPECT_LE(strlen(volume_detail::CleanVolumeLabel(c.in).utf8_str()) + strlen("#01234567"), 255u);
  }
}

TEST(VolumeSerial, FollowsTheFileSystemsForm)
{
  const struct {
    const char *type, *uuid;
    uint32_t serial;
  } cases[] = {
      {"vfat", "1A2B-3C4D", 0x1A2B3C4Du},
      {"vfat", "00ab-0c0d", 0x00AB0C0Du},
      {"exfat", "64D2-1A0F", 0x64D21A0Fu},
      {"fuseblk", "64D2-1A0F", 0x64D21A0Fu},
      {"ntfs", "0123456789ABCDEF", 0x89ABCDEFu},
      {"fuseblk", "0123456789abcdef", 0x89ABCDEFu},
      // Stable digests: these values name folders on users' disks and must
      // never change.
      {"iso9660", "2023-01-01-12-00-00-00", 0x0D9F974Du},
      {"ext4", "0F3C1A4E-1111-2222-3333-444455556666", 0x5342FA09u},
      {"hfsplus", "", 0xD0192C90u},
  };
  for (const auto &c : cases)
    EXPECT_EQ(volume_detail::VolumeSerial(c.type, c.uuid), c.serial) << c.type << " " << c.uuid;
  // A FAT type with a UUID of another form falls back to the digest.
  EXPECT_EQ(volume_detail::VolumeSerial("vfat", "1A2B3C4D"),
            volume_detail::VolumeSerial("vfat", "1a2b3c4d"));
  EXPECT_NE(volume_detail::VolumeSerial("vfat", "1A2B3C4D"), 0x1A2B3C4Du);
}

// ---------------------------------------------------------------------------
// Media read directly, where udev keeps no links.

// A fake system whose only removable mount is backed by the image `image`.
wxString IdOfImage(const std::string &imagePath, const std::string &fsType,
                   std::string *label = nullptr)
{
  FakeSystem s;
  s.Block("7:0", "loop0", "", true);
  s.Mount("7:0", "/media/u/img", fsType, "/images/medium.img");
  MakePath(s.Root() + "/images");
  if (rename(imagePath.c_str(), (s.Root() + "/images/medium.img").c_str()) != 0)
    return "rename failed";
  if (label) {
    std::string uuid;
    if (!volume_probe::ProbeLabelAndUuid(s.Root() + "/images/medium.img", label, &uuid))
      *label = "probe failed";
  }
  return s.Id("/media/u/img/DCIM");
}

bool HaveMkfsVfat()
{
  return access("/usr/sbin/mkfs.vfat", X_OK) == 0 || access("/sbin/mkfs.vfat", X_OK) == 0;
}

TEST(VolumeProbe, RealFatImagesMadeByMkfs)
{
  if (!HaveMkfsVfat())
    GTEST_SKIP() << "mkfs.vfat (dosfstools) is not installed";
  TempDir tmp;
  const struct {
    const char *options, *id;
  } cases[] = {
      {"-C %s 1440 -n KIVORA -i 00AB0C0D", "KIVORA#00AB0C0D/DCIM"},
      {"-F 16 -C %s 20000 -n 'TRIP 2024' -i 1A2B3C4D", "TRIP 2024#1A2B3C4D/DCIM"},
      {"-F 32 -C %s 40000 -n 'BIG DISK' -i DEADBEEF", "BIG DISK#DEADBEEF/DCIM"},
      {"-C %s 1440 -i 0000ABCD", "#0000ABCD/DCIM"},
  };
  int n = 0;
  for (const auto &c : cases) {
    const std::string image = NativePath(tmp.Path()) + "/fat" + std::to_string(n++) + ".img";
    // Quoted for the shell: the checkout's path may hold blanks.
    std::string quoted = "'";
    for (const char ch : image)
      quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    quoted += "'";
    char options[1024];
    snprintf(options, sizeof options, c.options, quoted.c_str());
    const std::string command = std::string("PATH=$PATH:/usr/sbin:/sbin mkfs.vfat ") + options +
                                " >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    EXPECT_EQ(IdOfImage(image, "vfat"), c.id) << options;
  }
}

std::vector<unsigned char> ExfatImage(const std::u16string &label, uint32_t serial)
{
  std::vector<unsigned char> image(8192, 0);
  memcpy(&image[3], "EXFAT   ", 8);
  image[88] = 8;   // cluster heap at sector 8
  image[96] = 2;   // root folder in cluster 2, the first of the heap
  for (int i = 0; i < 4; ++i)
    image[100 + i] = (unsigned char)(serial >> (8 * i));
  image[108] = 9;  // 512-byte sectors
  image[109] = 0;  // one sector per cluster
  image[510] = 0x55;
  image[511] = 0xAA;
  unsigned char *entry = &image[8 * 512];
  entry[0] = 0x81; // an allocation bitmap entry before the label
  entry += 32;
  entry[0] = 0x83;
  entry[1] = (unsigned char)label.size();
  for (size_t i = 0; i < label.size(); ++i) {
    entry[2 + 2 * i] = (unsigned char)(label[i] & 0xFF);
    entry[3 + 2 * i] = (unsigned char)(label[i] >> 8);
  }
  return image;
}

std::vector<unsigned char> IsoImage(const std::string &label, const char *created,
                                    const char *modified)
{
  std::vector<unsigned char> image(18 * 2048, 0);
  unsigned char *pvd = &image[16 * 2048];
  pvd[0] = 1;
  memcpy(pvd + 1, "CD001", 5);
  pvd[6] = 1;
  memset(pvd + 40, ' ', 32);
  memcpy(pvd + 40, label.data(), label.size());
  memcpy(pvd + 813, created, 16);
  memcpy(pvd + 830, modified, 16);
  return image;
}

std::string WriteImage(const TempDir &tmp, const std::vector<unsigned char> &bytes)
{
  const std::string path = NativePath(tmp.Path()) + "/made.img";
  EXPECT_TRUE(kivora::test::WriteBytes(path, bytes));
  return path;
}

TEST(VolumeProbe, HandMadeExfatAndIsoImages)
{
  TempDir tmp;
  std::string label;
  EXPECT_EQ(IdOfImage(WriteImage(tmp, ExfatImage(u"Reise \u00e9", 0x0012ABCD)), "exfat", &label),
            wxString::FromUTF8("Reise \xc3\xa9#0012ABCD/DCIM"));
  EXPECT_EQ(label, "Reise \xc3\xa9");
  EXPECT_EQ(IdOfImage(WriteImage(tmp, IsoImage("HOLIDAY", "2023010112000000", "0000000000000000")),
                      "iso9660"),
            wxString::Format("HOLIDAY#%08X/DCIM", (unsigned)volume_detail::VolumeSerial(
                                                      "iso9660", "2023-01-01-12-00-00-00")));
  // The modification date wins over the creation date.
  std::string uuid;
  const std::string iso =
      WriteImage(tmp, IsoImage("X", "2023010112000000", "2024020314151600"));
  ASSERT_TRUE(volume_probe::ProbeLabelAndUuid(iso, &label, &uuid));
  EXPECT_EQ(label, "X");
  EXPECT_EQ(uuid, "2024-02-03-14-15-16-00");
}

// A lone FAT12 boot record with `label` in it (its root folder is missing).
std::vector<unsigned char> FatBootRecord(const std::string &label, uint32_t serial)
{
  std::vector<unsigned char> fat(512, 0);
  fat[12] = 2;   // 512-byte sectors
  fat[13] = 1;   // one sector per cluster
  fat[14] = 1;   // one reserved sector
  fat[16] = 2;   // two FATs
  fat[17] = 224; // root entries
  fat[22] = 9;   // FAT size
  fat[38] = 0x29;
  for (int i = 0; i < 4; ++i)
    fat[39 + i] = (unsigned char)(serial >> (8 * i));
  memset(&fat[43], ' ', 11);
  memcpy(&fat[43], label.data(), std::min<size_t>(label.size(), 11));
  fat[510] = 0x55;
  fat[511] = 0xAA;
  return fat;
}

TEST(VolumeProbe, LabelsThatAreNoFolderNamesAreMapped)
{
  // udev cannot make a link named "." or "..", so these come from the medium.
  const struct {
    const char *label, *id;
  } cases[] = {
      {"..", "__#00000002/DCIM"}, {".", "_#00000002/DCIM"}, {"A/B", "A_B#00000002/DCIM"},
      {"NO NAME", "#00000002/DCIM"},
  };
  for (const auto &c : cases) {
    TempDir tmp;
    EXPECT_EQ(IdOfImage(WriteImage(tmp, FatBootRecord(c.label, 2)), "vfat"), c.id) << c.label;
  }
}

TEST(VolumeProbe, ShortAndForeignImagesGiveNothing)
{
  TempDir tmp;
  std::string label = "kept", uuid = "kept";
  const std::vector<std::vector<unsigned char>> images = {
      {},
      std::vector<unsigned char>(100, 0xFF),
      std::vector<unsigned char>(40000, 0),
  };
  for (const auto &bytes : images) {
    EXPECT_FALSE(volume_probe::ProbeLabelAndUuid(WriteImage(tmp, bytes), &label, &uuid));
    EXPECT_EQ(label, "kept");
  }
  // A FAT boot record whose root folder lies beyond the end of the image
  // still gives its serial and boot-record label.
  ASSERT_TRUE(volume_probe::ProbeLabelAndUuid(WriteImage(tmp, FatBootRecord("SHORT", 0x11223344)),
                                              &label, &uuid));
  EXPECT_EQ(label, "SHORT");
  EXPECT_EQ(uuid, "1122-3344");
  EXPECT_FALSE(volume_probe::ProbeLabelAndUuid(NativePath(tmp.Path()), &label, &uuid)) << "a folder";
  EXPECT_FALSE(volume_probe::ProbeLabelAndUuid(NativePath(tmp.Path()) + "/missing", &label, &uuid));
}

TEST(MonthName, TwelveNamesAndNothingElse)
{
  const char *const names[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
  for (int m = 0; m < 12; ++m)
    EXPECT_EQ(GetMonthName(m), names[m]);
  for (int m : {12, -1, 1000, INT32_MIN})
    EXPECT_EQ(GetMonthName(m), "") << m;
}

} // namespace
