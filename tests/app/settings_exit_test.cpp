// The settings file's save at exit (SaveSettingsReporting, which MyApp::OnExit
// calls after the main window is gone): a file that may be written but could
// not be (a full disk) is told in an "Error" box naming the file and the
// reason, with the old settings whole beside nothing left behind; a file that
// is missing or on a read-only disk is left alone without a word, as is one
// that already holds the settings.  Before, the full disk's failure was as
// silent as the read-only file, and the changes of the session (the Options
// dialog's captions, templates, styles and icons) were missing at the next
// start without a hint.
#include "support/gui.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include <wx/fileconf.h>
#include <wx/msgdlg.h>
#include <wx/sstream.h>
#include <wx/testing.h>

#include "app/app.h"
#include "settings/settings.h"
#include "support/messagebox.h"

namespace {

using kivora::test::FolderEntries;
using kivora::test::ReadBytes;
using kivora::test::SmallDisk;
using kivora::test::TempDir;
using kivora::test::WriteBytes;

const char kOldSettings[] = "[Frame]\nShowState=0\nWidth=800\n";

enum class Disk { Room, Full, ReadOnly };

struct ExitCase {
  const char *what;
  Disk disk;
  bool fileThere;
  bool changed;    // the settings differ from the file's
  bool saved;      // the result
  bool told;       // an "Error" box came
};

const ExitCase kExitCases[] = {
    {"room on the disk: saved, nothing said", Disk::Room, true, true, true, false},
    {"a full disk: told, the old settings whole", Disk::Full, true, true, false, true},
    {"a full disk, nothing changed: nothing to write, nothing said", Disk::Full, true, false, true, false},
    {"a read-only disk: left alone without a word", Disk::ReadOnly, true, true, false, false},
    {"the file gone: nothing made, nothing said", Disk::Room, false, true, false, false},
};

class SettingsExitTable : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SettingsExitTable, AFailedWriteIsToldAndTheOldSettingsStay)
{
  const ExitCase &c = GetParam();
  TempDir dir;
  const std::string point = std::string(dir.Path().fn_str()) + "/disk";
  ASSERT_EQ(mkdir(point.c_str(), 0755), 0);
  SmallDisk disk(point, 1 << 20);
  if (!disk.Mounted())
    GTEST_SKIP() << "a tmpfs cannot be mounted here; the test needs that right";
  const std::string file = point + "/kivora.cfg";
  const wxString path = wxString::FromUTF8(file);
  if (c.fileThere)
    WriteBytes(file, kOldSettings);

  wxStringInputStream text(kOldSettings);
  wxFileConfig config(text);
  if (c.changed)
    settings::Write(config, settings::kAutoExifCategories, "Camera/%Model%\nLens/%Lens Model%");
  // The file that holds the old settings exactly, as the save would write
  // them, for the case without changes.
  if (!c.changed) {
    ASSERT_TRUE(settings::SaveSettingsFile(config, path));
  }
  const std::string before = c.fileThere ? ReadBytes(file) : std::string();

  if (c.disk == Disk::Full) {
    ASSERT_TRUE(disk.Fill(0));
  }
  if (c.disk == Disk::ReadOnly) {
    ASSERT_EQ(mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  }
  const std::set<std::string> entries = FolderEntries(point);

  wxString told;
  bool saved = false;
  if (c.told) {
    wxTEST_DIALOG(saved = SaveSettingsReporting(config, path), kivora::test::ToldBox(&told));
    EXPECT_TRUE(told.StartsWith("Error: Cannot write the settings file \"" + path + "\"")) << told.utf8_str();
    EXPECT_TRUE(told.Contains("No space left on device")) << told.utf8_str();
  } else {
    saved = SaveSettingsReporting(config, path); // a box here fails the test
  }
  EXPECT_EQ(saved, c.saved) << c.what;

  if (c.saved && c.changed) {
    wxStringInputStream again(wxString::FromUTF8(ReadBytes(file)));
    wxFileConfig read(again);
    EXPECT_EQ(settings::Read(read, settings::kAutoExifCategories), "Camera/%Model%\nLens/%Lens Model%")
        << c.what;
  } else if (c.fileThere) {
    EXPECT_EQ(ReadBytes(file), before) << c.what;
  }
  if (!c.saved || !c.changed) {
    EXPECT_EQ(FolderEntries(point), entries) << c.what << ": a file was made or left beside the settings";
  }
  if (c.disk == Disk::ReadOnly)
    mount(nullptr, point.c_str(), nullptr, MS_REMOUNT, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsExitTable, ::testing::ValuesIn(kExitCases));

} // namespace
