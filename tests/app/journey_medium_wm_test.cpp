// A removable medium: its photo folder added by the tree's "Add folder", the
// question whether to make its CD database answered Yes; the database and
// the thumbnails go into the CD database folder below the program folder,
// named by the medium's volume id, and nothing is written onto the medium.
// A photo gets a category, the close saves; the medium is unmounted and the
// program started (the medium's photos are still catalogued, their
// thumbnails come from the CD database); the medium is mounted again and
// the next start shows the photo with its category and the thumbnails.
//
// The medium.  The program knows a removable medium by the mount table, the
// kernel's "removable" flag of the block device and udev's label and uuid
// links (files/volume.h).  A loop device is never removable and this machine
// has no udev, so the journey makes the medium in a mount namespace of its
// own, in which the program runs too: an image (FAT when the kernel has
// vfat, else ext2) mounted from a loop device, the device's sysfs
// "removable" file covered by a file that says 1, and (for ext2, whose
// label the program does not read itself) a /dev of its own with the
// by-label and by-uuid links to the device.  Outside the namespace nothing
// changes.  Without root, a loop device or these tools the test is skipped.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/filename.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "catalogue/records.h"
#include "files/volume_detail.h"
#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::ExifTags;
using kivora::test::HoldsText;
using kivora::test::Journey;
using kivora::test::MainLayout;
using kivora::test::MeanBlue;
using kivora::test::OnScreen;
using kivora::test::PicturesShown;
using kivora::test::ScreenWindow;
using kivora::test::ShowsManyColours;
using std::chrono::milliseconds;

std::string Narrow(const wxString &text) { return std::string(text.utf8_str()); }
std::string Quoted(const wxString &text) { return "'" + Narrow(text) + "'"; }

// Whether the kernel offers the file system `type` (/proc/filesystems).
bool KernelHas(const std::string &type)
{
  std::ifstream table("/proc/filesystems");
  for (std::string line; std::getline(table, line);)
    if (line.size() > type.size() && line.compare(line.size() - type.size(), type.size(), type) == 0 &&
        (line[line.size() - type.size() - 1] == '\t' || line[line.size() - type.size() - 1] == ' '))
      return true;
  return false;
}

// The medium, in a mount namespace held open by a sleeping process.
class NamespaceMedium {
 public:
  NamespaceMedium() = default;
  NamespaceMedium(const NamespaceMedium &) = delete;
  NamespaceMedium &operator=(const NamespaceMedium &) = delete;
  ~NamespaceMedium()
  {
    if (m_holder > 0) {
      kill(m_holder, SIGKILL);
      waitpid(m_holder, nullptr, 0);
    }
    // The namespace's mounts went with its last process.
    if (!m_device.empty())
      std::system(("losetup -d '" + m_device + "' >/dev/null 2>&1").c_str());
  }

  // Makes the image `image` labelled `label` (16 MB), its loop device and
  // the namespace, and mounts the medium at `point` there.  Empty on
  // success, else why the medium cannot be made (for the skip).
  std::string Make(const wxString &image, const wxString &point, const std::string &label)
  {
    m_point = point;
    if (access("/dev/loop-control", F_OK) != 0)
      return "no loop devices (/dev/loop-control)";
    m_fat = KernelHas("vfat");
    const std::string make =
        m_fat ? "mkfs.vfat -n " + label + " -i " + kFatSerial + " " + Quoted(image)
              : "mkfs.ext2 -q -F -L " + label + " -U " + kExtUuid + " " + Quoted(image);
    if (std::system(("truncate -s 16M " + Quoted(image) + " && " + make + " >/dev/null 2>&1").c_str()) != 0)
      return m_fat ? "mkfs.vfat failed" : "mkfs.ext2 failed";
    FILE *loop = popen(("losetup -f --show " + Quoted(image) + " 2>/dev/null").c_str(), "r");
    char line[256] = {};
    if (!loop)
      return "losetup cannot be run";
    const bool read = fgets(line, sizeof line, loop) != nullptr;
    pclose(loop);
    m_device = read ? std::string(line) : std::string();
    while (!m_device.empty() && (m_device.back() == '\n' || m_device.back() == ' '))
      m_device.pop_back();
    if (m_device.compare(0, 9, "/dev/loop") != 0)
      return "losetup found no free loop device";
    const std::string name = m_device.substr(5);

    m_holder = fork();
    if (m_holder == 0) {
      execlp("unshare", "unshare", "-m", "--propagation", "private", "sleep", "3600", static_cast<char *>(nullptr));
      _exit(127);
    }
    if (m_holder < 0)
      return "fork failed";
    // Until the sleeping process has its own namespace.
    bool own = false;
    for (int i = 0; i < 100 && !own; ++i) {
      own = NamespaceOf(std::to_string(m_holder)) != NamespaceOf("self");
      if (!own)
        std::this_thread::sleep_for(milliseconds(20));
    }
    if (!own)
      return "unshare -m made no mount namespace";

    // The "removable" flag, and for ext2 a /dev whose entries lead to the
    // real ones (a tmpfs over /dev, since /dev/disk does not exist to mount
    // on) with the udev links beside them.
    const std::string work = Narrow(image) + ".ns";
    std::string setup = "set -e; mkdir -p '" + work + "'; printf '1\\n' > '" + work + "/removable'; mount --bind '" +
                        work + "/removable' /sys/dev/block/$(cat /sys/class/block/" + name +
                        "/dev)/removable; ";
    if (!m_fat)
      setup += "mkdir '" + work + "/dev'; mount --rbind /dev '" + work + "/dev'; mount -t tmpfs -o mode=755 tmpfs /dev; "
               "for e in '" + work + "'/dev/*; do ln -s \"$e\" /dev/; done; "
               "mkdir -p /dev/disk/by-label /dev/disk/by-uuid; "
               "ln -s ../../" + name + " /dev/disk/by-label/" + label + "; "
               "ln -s ../../" + name + " /dev/disk/by-uuid/" + kExtUuid + "; ";
    if (!Run(setup))
      return "the namespace's removable flag or udev links could not be made";
    if (!Mount())
      return "the medium cannot be mounted (mount " + m_device + ")";
    // The volume id that the program is to find.
    m_id = wxString::FromUTF8(label.c_str()) +
           wxString::Format("#%08X", static_cast<unsigned>(m_fat ? volume_detail::VolumeSerial("vfat", kFatUuid)
                                                                 : volume_detail::VolumeSerial("ext2", kExtUuid)));
    return std::string();
  }

  bool Mount() { return Run("mount " + m_device + " " + Quoted(m_point)); }
  bool Unmount() { return Run("umount " + Quoted(m_point)); }
  // Runs `script` with sh inside the namespace; whether it succeeded.
  bool Run(const std::string &script) const
  {
    return std::system(("nsenter -t " + std::to_string(m_holder) + " -m sh -c \"" + Escaped(script) + "\"").c_str()) == 0;
  }
  // What runs the program inside the namespace, in `folder`.
  std::vector<std::string> Launcher(const wxString &folder) const
  {
    return {"nsenter", "-t", std::to_string(m_holder), "-m", "--wd=" + Narrow(folder), "--"};
  }
  // `path` as the namespace sees it, reachable from outside.
  wxString Seen(const wxString &path) const { return wxString::Format("/proc/%d/root", m_holder) + path; }
  const wxString &VolumeId() const { return m_id; }
  bool IsFat() const { return m_fat; }

 private:
  static constexpr const char *kExtUuid = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
  static constexpr const char *kFatSerial = "1A2B3C4D";
  static constexpr const char *kFatUuid = "1A2B-3C4D";

  static std::string NamespaceOf(const std::string &process)
  {
    char target[128] = {};
    const ssize_t size = readlink(("/proc/" + process + "/ns/mnt").c_str(), target, sizeof target - 1);
    return size > 0 ? std::string(target, static_cast<size_t>(size)) : std::string();
  }
  static std::string Escaped(const std::string &script)
  {
    std::string out;
    for (char c : script) {
      if (c == '"' || c == '\\' || c == '$' || c == '`')
        out += '\\';
      out += c;
    }
    return out;
  }

  wxString m_point, m_id;
  std::string m_device;
  pid_t m_holder = -1;
  bool m_fat = false;
};

// Every file and folder below `folder`, relative to it.
std::set<std::string> Listing(const wxString &folder)
{
  std::set<std::string> names;
  wxArrayString files;
  wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
  for (const wxString &file : files)
    names.insert(Narrow(file.substr(folder.length())));
  return names;
}

std::string Names(const std::set<std::string> &names)
{
  std::string text;
  for (const std::string &name : names)
    text += " " + name;
  return text;
}

TEST(MediumJourney, AMediumGetsItsCdDatabaseAndKeepsItsCategoriesWhenItComesBack)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "making a medium (a loop device, a mount namespace) needs root";
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  // The medium goes before the journey's folders (the journey ends the
  // program first).
  kivora::test::TempDir media;
  NamespaceMedium medium;
  const wxString point = media.File("KIVMEDIUM");
  ASSERT_TRUE(wxFileName::Mkdir(point));
  const std::string why = medium.Make(media.File("medium.img"), point, "KIVMEDIUM");
  if (!why.empty())
    GTEST_SKIP() << why;
  Journey journey("medium");
  journey.SetLauncher(medium.Launcher(journey.ProgramDir()));

  const wxString folder = point + "/DCIM";
  ASSERT_TRUE(wxFileName::Mkdir(medium.Seen(folder)));
  const struct {
    const char *name;
    const char *date;
    unsigned char blue;
  } fixtures[] = {{"a.jpg", "2020:06:01 10:00:00", 40}, {"b.jpg", "2020:06:02 11:00:00", 130},
                  {"c.jpg", "2020:06:03 12:00:00", 220}};
  for (const auto &f : fixtures) {
    ASSERT_TRUE(kivora::test::WritePhoto(medium.Seen(folder + "/" + f.name), wxSize(640, 480), f.blue,
                                         ExifTags{"Canon", "IXUS", f.date}));
  }
  const std::set<std::string> onMedium = Listing(medium.Seen(point));
  ASSERT_TRUE(journey.Prepare({}));
  ASSERT_TRUE(wxRemoveFile(journey.ProgramFile("kivora.ini")));

  ASSERT_TRUE(journey.Start());
  ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();
  journey.Shot("empty");
  journey.RightClick(frame.At(MainLayout::TreeRow(4).x, MainLayout::TreeRow(4).y));
  journey.Wait(milliseconds(500));
  journey.Key('A');
  ASSERT_TRUE(journey.ChooseInFolderDialog("Choose folder", folder, true));

  // The question names the medium; Yes (its default button).
  const ScreenWindow query = journey.WaitForWindow("Query", wxSize(100, 50));
  ASSERT_TRUE(query.IsOk()) << "no question whether to make the CD database";
  journey.Shot("database-question");
  journey.Key(WXK_RETURN);
  ASSERT_TRUE(journey.WaitForNoWindow("Query"));

  wxImage screen = journey.ShotWhen("catalogued", [&](const wxImage &shot) { return PicturesShown(shot, frame, 3) == 3; });
  ASSERT_EQ(PicturesShown(screen, frame, 4), 3) << "the grid does not show the medium's three photos";
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(MeanBlue(screen, OnScreen(frame, MainLayout::CellPictureBelowMarks(i))), fixtures[i].blue, 25)
        << "cell " << i << " does not show " << fixtures[i].name;

  // The first photo selected, "Favourites" (the first row) given to it by
  // the tree's "Add selected &photos".
  journey.Click(frame.At(MainLayout::Cell(0).x, MainLayout::Cell(0).y));
  journey.RightClick(frame.At(MainLayout::TreeRow(0).x, MainLayout::TreeRow(0).y));
  journey.Wait(milliseconds(500));
  journey.Shot("assign-menu");
  journey.Key('P');
  journey.Wait(milliseconds(400));
  journey.Shot("assigned");

  bool asked = false;
  ASSERT_TRUE(journey.CloseSaying(frame, "save-question", &asked)) << journey.Log();
  EXPECT_TRUE(asked);
  EXPECT_EQ(journey.ExitStatus(), 0);

  // The medium's CD database below the program folder, named by its id:
  // the folder's database with the category, and the thumbnails.
  const wxString cds = journey.ProgramFile("CDs/" + medium.VolumeId());
  const std::set<std::string> kept = Listing(cds);
  const std::string database = kivora::test::ReadBytes(cds + "/DCIM/_kivora_/_kivora_.ini");
  EXPECT_NE(database.find("||Favourites"), std::string::npos) << "CD database:" << Names(kept) << "\n" << database;
  for (const auto &f : fixtures)
    EXPECT_TRUE(kept.count("/DCIM/_kivora_/" + std::string(f.name))) << "no thumbnail of " << f.name << ":"
                                                                      << Names(kept);
  // Nothing was written onto the medium.
  EXPECT_EQ(Listing(medium.Seen(point)), onMedium) << "the medium now holds" << Names(Listing(medium.Seen(point)));
  const std::string tree = kivora::test::ReadBytes(journey.ProgramFile("kivora.ini"));

  // The medium taken out: the program starts with its photos still
  // catalogued, their thumbnails from the CD database.
  ASSERT_TRUE(medium.Unmount());
  ASSERT_TRUE(journey.Start());
  frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();
  screen = journey.ShotWhen("medium-out", [&](const wxImage &shot) { return PicturesShown(shot, frame, 3) == 3; });
  EXPECT_EQ(PicturesShown(screen, frame, 4), 3) << "the medium's photos or their thumbnails are gone";
  // "Locations" opened to the end: "CDs", the medium's database and its
  // folder (the location on the medium itself is not kept in kivora.ini).
  journey.Click(frame.At(MainLayout::TreeRow(4).x, MainLayout::TreeRow(4).y));
  journey.Key(WXK_NUMPAD_MULTIPLY);
  journey.Wait(milliseconds(600));
  screen = journey.Shot("medium-out-tree");
  for (int level = 1; level <= 3; ++level)
    EXPECT_TRUE(HoldsText(screen, OnScreen(frame, MainLayout::TreeLabel(4 + level, level))))
        << "no row " << level << " of the CD database below Locations";
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(MeanBlue(screen, OnScreen(frame, MainLayout::CellPictureBelowMarks(i))), fixtures[i].blue, 25)
        << "cell " << i << " does not show " << fixtures[i].name;
  ASSERT_TRUE(journey.CloseSaying(frame, "medium-out-close", &asked)) << journey.Log();
  EXPECT_TRUE(wxFileName::FileExists(cds + "/DCIM/_kivora_/_kivora_.ini")) << "the CD database went";
  EXPECT_EQ(kivora::test::ReadBytes(journey.ProgramFile("kivora.ini")), tree) << "the tree changed";
  EXPECT_EQ(kivora::test::ReadBytes(cds + "/DCIM/_kivora_/_kivora_.ini"), database) << "the CD database changed";
  // Nothing was written into the bare mount point.
  EXPECT_TRUE(Listing(medium.Seen(point)).empty()) << "written while the medium was out:"
                                                   << Names(Listing(medium.Seen(point)));

  // The medium back: the photo still has its category, the thumbnails show.
  ASSERT_TRUE(medium.Mount());
  ASSERT_TRUE(journey.Start());
  frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();
  screen = journey.ShotWhen("medium-back", [&](const wxImage &shot) { return PicturesShown(shot, frame, 3) == 3; });
  EXPECT_EQ(PicturesShown(screen, frame, 4), 3) << "the thumbnails do not show";
  journey.DoubleClick(frame.At(MainLayout::TreeRow(0).x, MainLayout::TreeRow(0).y));
  const auto oneShown = [&](const wxImage &shot) { return PicturesShown(shot, frame, 4) == 1; };
  screen = journey.ShotWhen("favourites", oneShown);
  ASSERT_TRUE(oneShown(screen)) << "Favourites does not show exactly its one photo";
  EXPECT_NEAR(MeanBlue(screen, OnScreen(frame, MainLayout::CellPictureBelowMarks(0))), fixtures[0].blue, 25);
  ASSERT_TRUE(journey.CloseSaying(frame, "last-close"));
  EXPECT_EQ(Listing(medium.Seen(point)), onMedium) << "the medium now holds" << Names(Listing(medium.Seen(point)));
}

} // namespace
