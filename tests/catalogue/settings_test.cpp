// The settings keys and their defaults, the stored forms of each kind of
// value, the file's loading and saving, and the interface-language numbering.
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/mstream.h>

#include "run_as_nobody.h"
#include "settings/settings.h"

namespace {

using kivora::test::TempDir;
using kivora::test::ReadBytes;
using kivora::test::WriteBytes;

// An empty configuration read from a settings file that did not exist.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    m_path = m_dir.File("kivora.cfg");
    m_config = settings::LoadSettingsFile(m_path);
  }

  // Saves the configuration and reads the file back into a new one.
  void Reload()
  {
    ASSERT_TRUE(settings::SaveSettingsFile(*m_config, m_path));
    m_config = settings::LoadSettingsFile(m_path);
  }

  TempDir m_dir;
  wxString m_path;
  std::unique_ptr<wxFileConfig> m_config;
};

struct LongCase {
  settings::LongKey key;
  const char *path;
  long def;
};

// The defaults as the settings table gives them, written out here rather than
// taken from the header so that a wrong constant shows.
TEST_F(SettingsTest, EveryLongKeyGivesItsDefaultFromAnEmptyFile)
{
  const LongCase cases[] = {
      {settings::kFrameShowState, "Frame/ShowState", 0},
      {settings::kFirstStartShowState, "Frame/ShowState", -1},
      {settings::kFrameX, "Frame/X", -1},
      {settings::kFrameY, "Frame/Y", -1},
      {settings::kFrameWidth, "Frame/Width", 800},
      {settings::kFrameHeight, "Frame/Height", 600},
      {settings::kFrameSashVert, "Frame/Sash/Vert", 210},
      {settings::kFrameSashHorz, "Frame/Sash/Horz", 310},
      {settings::kFrameSliderDelay, "Frame/Slider/Delay", 4},
      {settings::kFrameSliderThumb, "Frame/Slider/Thumb", 7},
      {settings::kDefaultLanguage, "Default/Language", 57},
      {settings::kExportWhat, "DlgExport/What", 1},
      {settings::kExportHtmlTemplate, "DlgExport/HtmlTemplate", 0},
  };
  EXPECT_TRUE(wxFileExists(m_path)) << "a missing settings file is created empty";
  for (const LongCase &c : cases) {
    EXPECT_STREQ(c.key.path, c.path);
    EXPECT_EQ(settings::Read(*m_config, c.key), c.def) << c.path;
  }
  for (long state : {1L, 2L}) {
    EXPECT_EQ(settings::ReadSash(*m_config, settings::kFrameSashVert, state), 210);
    EXPECT_EQ(settings::ReadSash(*m_config, settings::kFrameSashHorz, state), 310);
  }
  EXPECT_EQ(settings::SashKeyPath(settings::kFrameSashVert, 0), "Frame/Sash/Vert");
  EXPECT_EQ(settings::SashKeyPath(settings::kFrameSashHorz, 2), "Frame/Sash/Horz2");
}

TEST_F(SettingsTest, EveryBooleanKeyGivesItsDefaultFromAnEmptyFile)
{
  const struct {
    settings::BoolKey key;
    const char *path;
    bool def;
  } cases[] = {
      {settings::kAutoDate, "Auto/Date", true},
      {settings::kAutoFileType, "Auto/File/Type", false},
      {settings::kAutoFileDate, "Auto/File/Date", false},
      {settings::kAutoFileSize, "Auto/File/Size", false},
      {settings::kAutoExif, "Auto/EXIF", false},
      {settings::kExportWithDB, "DlgExport/WithDB", false},
      {settings::kExportResample, "DlgExport/Resample", false},
      {settings::kExportStrip, "DlgExport/Strip", false},
      {settings::kExportSplit, "DlgExport/Split", false},
      {settings::kExportAddKivora, "DlgExport/AddKivora", false},
      {settings::kExportAddAutorun, "DlgExport/AddAutorun", false},
      {settings::kExportAddHtml, "DlgExport/AddHtml", false},
  };
  for (const auto &c : cases) {
    EXPECT_STREQ(c.key.path, c.path);
    EXPECT_EQ(settings::Read(*m_config, c.key), c.def) << c.path;
  }
}

TEST_F(SettingsTest, EveryStringKeyGivesItsDefaultFromAnEmptyFile)
{
  const struct {
    settings::StringKey key;
    const char *path;
    const char *def;
  } cases[] = {
      {settings::kDefaultNumber, "Default/Number", "C"},
      {settings::kDefaultTime, "Default/Time", "C"},
      {settings::kDefaultCurrency, "Default/Currency", ""},
      {settings::kDefaultImageExt, "Default/ImageExt", "jpg;jpeg"},
      {settings::kThumbViewUpLeft, "ThumbView/UpLeft", "%Places/% %Films%"},
      {settings::kThumbViewLowRight, "ThumbView/LowRight", "%%"},
      {settings::kPhotoViewUpLeft, "PhotoView/UpLeft", "%Places/% %Films%"},
      {settings::kPhotoViewUpRight, "PhotoView/UpRight", ""},
      {settings::kPhotoViewLowLeft, "PhotoView/LowLeft", "%People/%"},
      {settings::kPhotoViewLowRight, "PhotoView/LowRight", "%%"},
      {settings::kAutoExifCategories, "Auto/EXIFCategories",
       "Camera/%Manufacturer%/%Model%\nExposure/%Exposure Time%\nISO/%ISO Speed Ratings%"},
      {settings::kExportFolder, "DlgExport/Folder", ""},
      {settings::kExportResampleSize, "DlgExport/ResampleSize", "120 pixel"},
      {settings::kExportSplitSize, "DlgExport/SplitSize", "600 MB CD"},
  };
  for (const auto &c : cases) {
    EXPECT_STREQ(c.key.path, c.path);
    EXPECT_EQ(settings::Read(*m_config, c.key), wxString::FromUTF8(c.def)) << c.path;
  }
  // Only the texts of the interface are translated.
  EXPECT_TRUE(settings::kThumbViewUpLeft.translated);
  EXPECT_TRUE(settings::kAutoExifCategories.translated);
  EXPECT_TRUE(settings::kExportSplitSize.translated);
  EXPECT_FALSE(settings::kThumbViewLowRight.translated);
  EXPECT_FALSE(settings::kDefaultImageExt.translated);
}

TEST_F(SettingsTest, EveryStyleKeyGivesItsDefaultFromAnEmptyFile)
{
  const struct {
    const char *kind;
    bool bold;
    unsigned long foreground, background;
  } cases[] = {
      {"Location", false, 0xA0A0A0, 0xFFFFFF}, {"Filter", true, 0xFFFF00, 0x00A080},
      {"Normal", false, 0x000000, 0xFFFFFF},   {"Exclude", true, 0xFFFFFF, 0xE00080},
      {"Auto", false, 0x80A0E0, 0xFFFFFF},     {"Lost", false, 0xFF4040, 0xFFFFFF},
  };
  ASSERT_EQ(settings::kStyleKindCount, 6);
  for (int i = 0; i < settings::kStyleKindCount; ++i) {
    const settings::StyleKeys &keys = settings::kStyleKeys[i];
    const wxString group = wxString("Styles/") + cases[i].kind + "/";
    EXPECT_STREQ(keys.kind, cases[i].kind);
    EXPECT_EQ(wxString(keys.bold.path), group + "Bold");
    EXPECT_EQ(wxString(keys.foreground.path), group + "Foreground");
    EXPECT_EQ(wxString(keys.background.path), group + "Background");
    EXPECT_EQ(settings::Read(*m_config, keys.bold), cases[i].bold) << cases[i].kind;
    const wxColour fg = settings::Read(*m_config, keys.foreground);
    const wxColour bg = settings::Read(*m_config, keys.background);
    EXPECT_EQ(fg, wxColour(cases[i].foreground >> 16, cases[i].foreground >> 8 & 0xFF,
                           cases[i].foreground & 0xFF))
        << cases[i].kind;
    EXPECT_EQ(bg, wxColour(cases[i].background >> 16, cases[i].background >> 8 & 0xFF,
                           cases[i].background & 0xFF))
        << cases[i].kind;
  }
}

TEST_F(SettingsTest, ValuesSurviveASaveAndANewStart)
{
  const wxString multiLine = "Camera/%Model%\nISO/%ISO Speed Ratings%\n\tTabbed";
  const wxString awkward = "  \"quoted\" C:\\Photos\\ and $HOME/${USER} %Films%  ";
  settings::Write(*m_config, settings::kFrameX, -37L);
  settings::Write(*m_config, settings::kAutoExif, true);
  settings::Write(*m_config, settings::kAutoDate, false);
  settings::Write(*m_config, settings::kAutoExifCategories, multiLine);
  settings::Write(*m_config, settings::kExportFolder, awkward);
  settings::Write(*m_config, settings::kStyleKeys[1].foreground, wxColour(0x12, 0xAB, 0x0F));
  settings::WriteSash(*m_config, settings::kFrameSashVert, 2, 444);
  Reload();

  const std::string text = ReadBytes(m_path);
  EXPECT_NE(text.find("X=-37"), std::string::npos) << text;
  EXPECT_NE(text.find("EXIF=1"), std::string::npos) << "booleans are stored as 1 and 0";
  EXPECT_NE(text.find("Date=0"), std::string::npos);
  EXPECT_NE(text.find("Foreground=#12AB0F"), std::string::npos) << text;
  EXPECT_NE(text.find("Vert2=444"), std::string::npos);
  EXPECT_EQ(text.find("Camera/%Model%\n"), std::string::npos)
      << "a multi-line value takes one line of the file";

  EXPECT_EQ(settings::Read(*m_config, settings::kFrameX), -37);
  EXPECT_TRUE(settings::Read(*m_config, settings::kAutoExif));
  EXPECT_FALSE(settings::Read(*m_config, settings::kAutoDate));
  EXPECT_EQ(settings::Read(*m_config, settings::kAutoExifCategories), multiLine);
  EXPECT_EQ(settings::Read(*m_config, settings::kExportFolder), awkward)
      << "no environment variable is expanded and no blank lost";
  EXPECT_EQ(settings::Read(*m_config, settings::kStyleKeys[1].foreground),
            wxColour(0x12, 0xAB, 0x0F));
  EXPECT_EQ(settings::ReadSash(*m_config, settings::kFrameSashVert, 2), 444);
  EXPECT_EQ(settings::ReadSash(*m_config, settings::kFrameSashVert, 1), 210);
}

TEST_F(SettingsTest, StoredTextsThatDoNotFitTheirKindGiveTheDefault)
{
  WriteBytes(m_path, "[Frame]\nX=12abc\nY= 33 \nWidth=\n[Auto]\nDate=7\nEXIF=yes\n"
                    "[Styles/Normal]\nForeground=#12345\nBackground=#a0b0c0\n"
                    "[Styles/Lost]\nForeground=red\nBackground=#GGGGGG\n");
  m_config = settings::LoadSettingsFile(m_path);
  EXPECT_EQ(settings::Read(*m_config, settings::kFrameX), -1);
  EXPECT_EQ(settings::Read(*m_config, settings::kFrameY), 33);
  EXPECT_EQ(settings::Read(*m_config, settings::kFrameWidth), 800);
  EXPECT_TRUE(settings::Read(*m_config, settings::kAutoDate)) << "any non-zero number is true";
  settings::Write(*m_config, settings::kAutoDate, false);
  EXPECT_FALSE(settings::Read(*m_config, settings::kAutoDate));
  EXPECT_FALSE(settings::Read(*m_config, settings::kAutoExif)) << "a word gives the default";
  EXPECT_EQ(settings::Read(*m_config, settings::kStyleKeys[2].foreground), wxColour(0, 0, 0));
  EXPECT_EQ(settings::Read(*m_config, settings::kStyleKeys[2].background),
            wxColour(0xA0, 0xB0, 0xC0));
  EXPECT_EQ(settings::Read(*m_config, settings::kStyleKeys[5].foreground),
            wxColour(0xFF, 0x40, 0x40));
  EXPECT_EQ(settings::Read(*m_config, settings::kStyleKeys[5].background), wxColour(255, 255, 255));
  EXPECT_FALSE(settings::Write(*m_config, settings::kStyleKeys[5].background, wxColour()));
}

TEST_F(SettingsTest, UnknownGroupsAndKeysSurviveUnchanged)
{
  WriteBytes(m_path, "; written by hand\n[Frame]\nX=5\nMine=keep me\n[Plugins/Extra]\n"
                    "Path=C:\\\\Tools\\\\x.exe\nSpaced= a b \n");
  m_config = settings::LoadSettingsFile(m_path);
  settings::Write(*m_config, settings::kFrameX, 6L);
  Reload();
  EXPECT_EQ(settings::ReadString(*m_config, "Frame/Mine", ""), "keep me");
  EXPECT_EQ(settings::ReadString(*m_config, "Plugins/Extra/Path", ""), "C:\\Tools\\x.exe");
  EXPECT_EQ(settings::Read(*m_config, settings::kFrameX), 6);
  const std::string text = ReadBytes(m_path);
  EXPECT_NE(text.find("; written by hand"), std::string::npos) << text;
  EXPECT_NE(text.find("Spaced= a b \n"), std::string::npos) << "an untouched line is kept as it was";
}

// What other programs and damaged disks leave in the file: every setting is
// read, however odd the bytes around it, and the save writes them back as
// UTF-8 (the values as they were read, none lost, none encoded twice).
TEST_F(SettingsTest, OddBytesCostNeitherTheSettingsAfterThemNorTheOtherLines)
{
  using namespace std::string_literals;
  const auto utf16 = [](const std::u16string &text, bool bigEndian) {
    std::string bytes;
    for (char16_t c : u"\uFEFF" + text) {
      const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
      bytes += bigEndian ? high : low;
      bytes += bigEndian ? low : high;
    }
    return bytes;
  };
  const wxString cafe = wxString::FromUTF8("caf\xC3\xA9"), eteEuro = wxString::FromUTF8("\xC3\xA9t\xC3\xA9\xE2\x82\xAC");
  const wxString replacement = wxString::FromUTF8("\xEF\xBF\xBD");
  struct Case {
    const char *what;
    std::string bytes;
    wxString ext, folder; // Default/ImageExt, DlgExport/Folder
  };
  const Case cases[] = {
      {"a zero byte inside a value",
       "[Default]\nImageExt=jpg\0x\n[Frame]\nX=5\n[DlgExport]\nFolder=caf\xC3\xA9\n"s,
       "jpg" + replacement + "x", cafe},
      {"a zero byte alone on a line",
       "[Frame]\nX=5\n\0\n[Default]\nImageExt=png\n[DlgExport]\nFolder=caf\xC3\xA9\n"s, "png", cafe},
      // What a crash can leave: the file's blocks reserved, never written.
      {"a megabyte of zero bytes",
       "[Frame]\nX=5\n"s + std::string(1 << 20, '\0') + "\n[Default]\nImageExt=png\n[DlgExport]\nFolder=caf\xC3\xA9\n",
       "png", cafe},
      {"zero bytes inside a line in Windows-1252",
       "[Frame]\nX=5\n[Default]\nImageExt=\xE9\0\0t\xE9\n[DlgExport]\nFolder=caf\xC3\xA9\n"s,
       wxString::FromUTF8("\xC3\xA9") + replacement + wxString::FromUTF8("t\xC3\xA9"), cafe},
      {"a line in Windows-1252 among lines in UTF-8",
       "[Frame]\nX=5\n[Default]\nImageExt=\xE9t\xE9\x80\n[DlgExport]\nFolder=caf\xC3\xA9\n", eteEuro, cafe},
      {"carriage returns and a line in Windows-1252",
       "[Frame]\r\nX=5\r\n[Default]\r\nImageExt=\xE9t\xE9\x80\r\n[DlgExport]\r\nFolder=caf\xC3\xA9\r\n", eteEuro,
       cafe},
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBF[Frame]\nX=5\n[Default]\nImageExt=gif\n[DlgExport]\nFolder=caf\xC3\xA9\n", "gif", cafe},
      {"UTF-16, little-endian", utf16(u"[Frame]\nX=5\n[Default]\nImageExt=tif\n[DlgExport]\nFolder=caf\u00E9\n", false),
       "tif", cafe},
      {"UTF-16, big-endian", utf16(u"[Frame]\nX=5\n[Default]\nImageExt=tif\n[DlgExport]\nFolder=caf\u00E9\n", true),
       "tif", cafe},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(m_path, c.bytes));
    m_config = settings::LoadSettingsFile(m_path);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "as read" : "after a save");
      EXPECT_EQ(settings::Read(*m_config, settings::kFrameX), 5);
      EXPECT_EQ(settings::Read(*m_config, settings::kDefaultImageExt), c.ext);
      EXPECT_EQ(settings::Read(*m_config, settings::kExportFolder), c.folder);
      if (round == 0) {
        // Something to write, so that the save writes.
        settings::Write(*m_config, settings::kFrameY, 7L);
        Reload();
      }
    }
    const std::string saved = ReadBytes(m_path);
    EXPECT_EQ(saved.find('\0'), std::string::npos);
    EXPECT_LT(saved.size(), 200u);
    EXPECT_NE(saved.find("Folder=caf\xC3\xA9\n"), std::string::npos) << saved;
  }
}

TEST_F(SettingsTest, IconPathsAreReadWithEitherSeparator)
{
  // As a settings file written where the separator is the backslash holds
  // them (the toolkit doubles the backslash), and as written here.
  WriteBytes(m_path, "[Icons]\nPlaces=icons\\\\Places.ico\nFrance=icons\\\\flags\\\\France.ico\n"
                    "People=icons/People.ico\n");
  m_config = settings::LoadSettingsFile(m_path);
  EXPECT_EQ(settings::ReadIconPath(*m_config, "Places"), "icons/Places.ico");
  EXPECT_EQ(settings::ReadIconPath(*m_config, "France"), "icons/flags/France.ico");
  EXPECT_EQ(settings::ReadIconPath(*m_config, "People"), "icons/People.ico");
  EXPECT_EQ(settings::ReadIconPath(*m_config, "Films"), "");
  EXPECT_EQ(settings::IconKeyPath("Places"), "Icons/Places");
}

// A category's icon is stored under its name as a key of "Icons".  The
// toolkit's reader drops the white space at the end of every key it reads,
// so "Places " written as itself came back as "Places" at the next start:
// the category lost its icon, and "Places" took it.  A line break in a key
// split the file's line, the rest read as an entry of its own.  The key is
// the name as the reader gives it back; a name no key can hold has none.
TEST_F(SettingsTest, IconKeysAreTheNamesTheFileGivesBack)
{
  const struct {
    const char *name;
    const char *key; // "" for none
  } cases[] = {
      {"Places", "Places"},
      {"Places ", "Places"},
      {"Places \t ", "Places"},
      {" Lead", " Lead"},
      {"New York", "New York"},
      {"a=b", "a=b"},
      {"x[y]", "x[y]"},
      {"semi;colon #hash", "semi;colon #hash"},
      {"tab\tinside", "tab\tinside"},
      {"quote\"d", "quote\"d"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"", ""},
      {"   ", ""},
      {"A/B", ""},
      {".", ""},
      {"..", ""},
      {"Two\nLines", ""},
      {"Two\rLines", ""},
      {"bell\x07", ""},
  };
  for (const auto &c : cases) {
    const wxString name = wxString::FromUTF8(c.name);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(settings::IconKeyName(name), wxString::FromUTF8(c.key));
    EXPECT_EQ(settings::IconKeyPath(name), *c.key ? "Icons/" + wxString::FromUTF8(c.key) : wxString());
    const wxString path = settings::IconKeyPath(name);
    if (!path.empty())
      settings::WriteString(*m_config, path, "key " + settings::IconKeyName(name));
  }
  settings::Write(*m_config, settings::kFrameX, 5L);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "as written" : "after a save and a new start");
    for (const auto &c : cases) {
      const wxString name = wxString::FromUTF8(c.name);
      SCOPED_TRACE(c.name);
      EXPECT_EQ(settings::ReadIconPath(*m_config, name), *c.key ? "key " + wxString::FromUTF8(c.key) : wxString());
    }
    // Nothing of the names spilled into entries of their own.
    m_config->SetPath("/Icons");
    EXPECT_EQ(m_config->GetNumberOfEntries(), 9u);
    EXPECT_EQ(m_config->GetNumberOfGroups(), 0u);
    m_config->SetPath("/");
    EXPECT_EQ(settings::Read(*m_config, settings::kFrameX), 5);
    if (round == 0)
      Reload();
  }

  // A file an earlier version wrote with the blank in the key (the toolkit
  // escapes it): its entry serves the name with and without the blank.
  WriteBytes(m_path, "[Icons]\nPlaces\\ =icons/Places.ico\n");
  m_config = settings::LoadSettingsFile(m_path);
  EXPECT_EQ(settings::ReadIconPath(*m_config, "Places "), "icons/Places.ico");
  EXPECT_EQ(settings::ReadIconPath(*m_config, "Places"), "icons/Places.ico");
}

TEST_F(SettingsTest, GuardReturnsTheCurrentGroupToTheRoot)
{
  {
    settings::RootPathGuard guard(*m_config);
    m_config->SetPath("/Styles/Location");
    EXPECT_EQ(m_config->GetPath(), "/Styles/Location");
  }
  EXPECT_EQ(m_config->GetPath(), "");
  settings::Write(*m_config, settings::kFrameX, 9L);
  EXPECT_TRUE(m_config->Exists("/Frame/X"));
}

TEST_F(SettingsTest, SavingNeedsAnExistingFileAndKeepsItsMode)
{
  settings::Write(*m_config, settings::kFrameX, 1L);
  ASSERT_EQ(chmod(m_path.fn_str(), 0640), 0);
  ASSERT_TRUE(settings::SaveSettingsFile(*m_config, m_path));
  struct stat st;
  ASSERT_EQ(stat(m_path.fn_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Saved through a symbolic link: the link stays and its file is written.
  const wxString real = m_dir.File("real.cfg");
  WriteBytes(real, "");
  const wxString link = m_dir.File("link.cfg");
  ASSERT_EQ(symlink(real.fn_str(), link.fn_str()), 0);
  ASSERT_TRUE(settings::SaveSettingsFile(*m_config, link));
  ASSERT_EQ(lstat(link.fn_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(ReadBytes(real).find("X=1"), std::string::npos);

  // A file deleted during the run is not made again.
  ASSERT_EQ(unlink(m_path.fn_str()), 0);
  EXPECT_FALSE(settings::SaveSettingsFile(*m_config, m_path));
  EXPECT_FALSE(wxFileExists(m_path));
  // No temporary file is left behind by any of this.
  wxArrayString left;
  wxDir::GetAllFiles(m_dir.Path(), &left, "*", wxDIR_FILES | wxDIR_HIDDEN);
  EXPECT_EQ(left.size(), 2u);
}

// A save that would write what the file already holds leaves the file as it
// is (same file, same time); any other content is replaced by the new text.
TEST_F(SettingsTest, FileThatHoldsTheSameTextIsLeftUntouched)
{
  settings::Write(*m_config, settings::kFrameX, 12L);
  settings::Write(*m_config, settings::kFrameWidth, 900L);
  // The text a save writes for this configuration.
  const wxString probe = m_dir.File("probe.cfg");
  WriteBytes(probe, "");
  ASSERT_TRUE(settings::SaveSettingsFile(*m_config, probe));
  const std::string text = ReadBytes(probe);
  ASSERT_NE(text.find("X=12"), std::string::npos);

  struct Case {
    const char *what;
    std::string before; // the file's content before the save
    long x;             // Frame/X when saved
    bool untouched;
  };
  const Case cases[] = {
      {"the same settings", text, 12, true},
      {"a setting changed", text, 13, false},
      {"the file edited since (longer)", text + "[Extra]\nY=1\n", 12, false},
      {"the file cut short", text.substr(0, text.size() - 1), 12, false},
      {"the same length, other bytes", std::string(text.size(), 'x'), 12, false},
      {"an empty file", "", 12, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(m_path, c.before);
    // An old time, so that a write shows in it even within one second.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, m_path.fn_str(), old, 0), 0);
    struct stat before;
    ASSERT_EQ(stat(m_path.fn_str(), &before), 0);
    settings::Write(*m_config, settings::kFrameX, c.x);
    ASSERT_TRUE(settings::SaveSettingsFile(*m_config, m_path));
    struct stat after;
    ASSERT_EQ(stat(m_path.fn_str(), &after), 0);
    const bool same = after.st_ino == before.st_ino && after.st_mtim.tv_sec == before.st_mtim.tv_sec;
    EXPECT_EQ(same, c.untouched);
    const std::string now = ReadBytes(m_path);
    EXPECT_NE(now.find(c.x == 12 ? "X=12" : "X=13"), std::string::npos);
    EXPECT_EQ(now.find("[Extra]"), std::string::npos);
    settings::Write(*m_config, settings::kFrameX, 12L);
  }
  // Nothing left beside the file.
  wxArrayString left;
  wxDir::GetAllFiles(m_dir.Path(), &left, "*", wxDIR_FILES | wxDIR_HIDDEN);
  EXPECT_EQ(left.size(), 2u);
}

TEST_F(SettingsTest, ReadOnlyFileIsReadButNotWritten)
{
  WriteBytes(m_path, "[Frame]\nX=3\n");
  ASSERT_EQ(chmod(m_path.fn_str(), 0444), 0);
  ASSERT_EQ(chmod(m_dir.Path().fn_str(), 0777), 0);
  const std::string path(m_path.fn_str());
  const int result = kivora::test::RunAsNobody([&] {
    std::unique_ptr<wxFileConfig> config = settings::LoadSettingsFile(path);
    if (settings::Read(*config, settings::kFrameX) != 3)
      return 1;
    settings::Write(*config, settings::kFrameX, 4L);
    if (settings::SaveSettingsFile(*config, path))
      return 2;
    // A settings file that cannot be read gives the defaults.
    const std::string own = path + ".own";
    FILE *f = fopen(own.c_str(), "w");
    if (!f)
      return 3;
    fputs("[Frame]\nX=8\n", f);
    fclose(f);
    chmod(own.c_str(), 0);
    config = settings::LoadSettingsFile(own);
    return settings::Read(*config, settings::kFrameX) == -1 ? 0 : 4;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(m_path), "[Frame]\nX=3\n");
}

// What LoadSettingsFile tells of the file: read (its settings taken, or a
// new empty file made), or there but not read, which the start-up then
// never replaces at exit.  A file over the limit is not read at all, at
// once whatever its size (a sparse file of gigabytes took seconds and
// gigabytes of memory, and the exit wrote the defaults over it).
TEST_F(SettingsTest, AFileThatCannotBeReadIsSaidSoAndGivesTheDefaults)
{
  const std::string settingsText = "[Frame]\nX=5\n";
  // Comment lines up to `size` bytes in all after the settings.
  const auto padded = [&](uint64_t size) {
    std::string text = settingsText;
    while (text.size() < size)
      text += std::string(std::min<uint64_t>(99, size - text.size() - 1), ';') + "\n";
    return text;
  };
  struct Case {
    const char *what;
    std::function<bool(const wxString &)> make; // makes the file's place
    bool read;
    long x; // Frame/X read
  };
  const Case cases[] = {
      {"missing (made empty)", [](const wxString &) { return true; }, true, -1},
      {"empty", [](const wxString &p) { return WriteBytes(p, ""); }, true, -1},
      {"settings", [&](const wxString &p) { return WriteBytes(p, settingsText); }, true, 5},
      {"as large as the limit", [&](const wxString &p) { return WriteBytes(p, padded(settings::kSettingsFileLimit)); },
       true, 5},
      {"one byte over the limit",
       [&](const wxString &p) { return WriteBytes(p, padded(settings::kSettingsFileLimit + 1)); }, false, -1},
      {"a sparse file of 64 GiB",
       [&](const wxString &p) {
         return WriteBytes(p, settingsText) && truncate(p.fn_str(), off_t(64) << 30) == 0;
       },
       false, -1},
      {"a folder", [](const wxString &p) { return wxFileName::Mkdir(p); }, false, -1},
      {"a named pipe", [](const wxString &p) { return mkfifo(p.fn_str(), 0644) == 0; }, false, -1},
      {"a link to a file with settings",
       [&](const wxString &p) {
         return WriteBytes(p + ".real", settingsText) && symlink((p + ".real").fn_str(), p.fn_str()) == 0;
       },
       true, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const wxString path = dir.File("kivora.cfg");
    ASSERT_TRUE(c.make(path));
    bool read = !c.read;
    std::unique_ptr<wxFileConfig> config = settings::LoadSettingsFile(path, &read);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(settings::Read(*config, settings::kFrameX), c.x);
  }
}

// Unreadable for the user (its mode) but writable: not read, and said so.
TEST_F(SettingsTest, AFileTheUserMayWriteButNotReadIsSaidToBeUnread)
{
  WriteBytes(m_path, "[Frame]\nX=3\n");
  ASSERT_EQ(chmod(m_path.fn_str(), 0222), 0);
  const std::string path(m_path.fn_str());
  const int result = kivora::test::RunAsNobody([&] {
    bool read = true;
    std::unique_ptr<wxFileConfig> config = settings::LoadSettingsFile(path, &read);
    return !read && settings::Read(*config, settings::kFrameX) == -1 ? 0 : 1;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(result, 0);
}

TEST_F(SettingsTest, WritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
  WriteBytes(m_path, "[Frame]\nX=3\n");
  ASSERT_EQ(chmod(m_path.fn_str(), 0666), 0);
  ASSERT_EQ(chmod(m_dir.Path().fn_str(), 0555), 0);
  const std::string path(m_path.fn_str());
  const int result = kivora::test::RunAsNobody([&] {
    std::unique_ptr<wxFileConfig> config = settings::LoadSettingsFile(path);
    settings::Write(*config, settings::kFrameX, 4L);
    return settings::SaveSettingsFile(*config, path) ? 0 : 1;
  });
  chmod(m_dir.Path().fn_str(), 0755);
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(result, 0);
  EXPECT_NE(ReadBytes(m_path).find("X=4"), std::string::npos);
  wxArrayString left;
  wxDir::GetAllFiles(m_dir.Path(), &left, "*", wxDIR_FILES | wxDIR_HIDDEN);
  EXPECT_EQ(left.size(), 1u) << "no temporary file";
}

// Written in place, the file never loses the old settings to a disk that
// has no room for the new text (a file size limit stands for the full
// disk): the save fails and the file holds what it held; with room, the
// file holds exactly the new text, longer or shorter than the old one.
TEST_F(SettingsTest, InPlaceWriteOnAFullDiskKeepsTheOldSettings)
{
  const std::string old = "[Frame]\nX=3\n[Extra]\nNote=a line of some length to shorten\n";
  const std::string path(m_path.fn_str());
  struct Case {
    const char *what;
    rlim_t limit;  // the file size limit while the save runs
    bool longer;   // the new text is longer than the old one
    bool saved;
  };
  const Case cases[] = {
      {"no room for the longer text", old.size() + 4, true, false},
      {"room for the longer text", RLIM_INFINITY, true, true},
      {"a shorter text", old.size(), false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(m_path, old));
    ASSERT_EQ(chmod(m_path.fn_str(), 0666), 0);
    ASSERT_EQ(chmod(m_dir.Path().fn_str(), 0555), 0);
    const int result = kivora::test::RunAsNobody([&] {
      std::unique_ptr<wxFileConfig> config = settings::LoadSettingsFile(path);
      if (c.longer)
        settings::Write(*config, settings::kExportFolder, wxString('x', 200));
      else
        config->DeleteGroup("Extra");
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
      const bool saved = settings::SaveSettingsFile(*config, path);
      if (saved != c.saved)
        return saved ? 1 : 2;
      wxMemoryOutputStream stream;
      config->Save(stream, wxConvUTF8);
      std::string text(static_cast<size_t>(stream.GetLength()), '\0');
      stream.CopyTo(&text[0], text.size());
      return kivora::test::ReadBytes(path) == (c.saved ? text : old) ? 0 : 4;
    });
    chmod(m_dir.Path().fn_str(), 0755);
    if (result == kivora::test::kCannotDropRoot)
      GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result, 0) << "1: saved, 2: not saved, 4: the file holds neither text";
    if (!c.saved) {
      EXPECT_EQ(ReadBytes(m_path), old);
    }
  }
}

TEST(SettingsInstall, InstalledConfigurationIsTheProcessWideOne)
{
  wxMemoryInputStream empty("", 0);
  wxFileConfig config(empty);
  wxConfigBase *before = settings::InstallSettings(&config);
  EXPECT_EQ(wxConfigBase::Get(false), &config);
  settings::InstallSettings(before);
  // With none installed, asking for it makes no default one.
  wxConfigBase *none = settings::InstallSettings(nullptr);
  EXPECT_EQ(wxConfigBase::Get(), nullptr);
  settings::InstallSettings(none);
}

// ---------------------------------------------------------------------------
// Language numbering.

struct LanguageCase {
  long stored;
  int language;
  const char *canonical; // the toolkit's code name of the language
};

const LanguageCase kLanguages[] = {
    {0, wxLANGUAGE_DEFAULT, nullptr},
    {1, wxLANGUAGE_UNKNOWN, nullptr},
    {2, wxLANGUAGE_ABKHAZIAN, "ab"},
    {27, wxLANGUAGE_ASTURIAN, "ast"},
    {28, wxLANGUAGE_AYMARA, "ay"},
    {55, wxLANGUAGE_DUTCH, "nl"},
    {57, wxLANGUAGE_ENGLISH, "en"},
    {58, wxLANGUAGE_ENGLISH_UK, "en_GB"},
    {59, wxLANGUAGE_ENGLISH_US, "en_US"},
    {79, wxLANGUAGE_FRENCH, "fr"},
    {88, wxLANGUAGE_GERMAN, "de"},
    {109, wxLANGUAGE_ITALIAN, "it"},
    {111, wxLANGUAGE_JAPANESE, "ja"},
    {150, wxLANGUAGE_POLISH, "pl"},
    {152, wxLANGUAGE_PORTUGUESE_BRAZILIAN, "pt_BR"},
    {157, wxLANGUAGE_RUSSIAN, "ru"},
    {177, wxLANGUAGE_SPANISH, "es"},
    {232, wxLANGUAGE_ZULU, "zu"},
    {233, wxLANGUAGE_KABYLE, "kab"},
};

TEST(SettingsLanguage, StoredCodesAndToolkitLanguagesTranslateBothWays)
{
  for (const LanguageCase &c : kLanguages) {
    EXPECT_EQ(settings::LanguageFromStoredCode(c.stored), c.language) << c.stored;
    EXPECT_EQ(settings::StoredCodeFromLanguage(c.language), c.stored) << c.stored;
    if (c.canonical) {
      const wxLanguageInfo *info = wxLocale::GetLanguageInfo(c.language);
      ASSERT_NE(info, nullptr) << c.stored;
      EXPECT_EQ(info->CanonicalName, c.canonical) << c.stored;
    }
  }
  // Outside the stored table.
  EXPECT_EQ(settings::LanguageFromStoredCode(-1), wxLANGUAGE_UNKNOWN);
  EXPECT_EQ(settings::LanguageFromStoredCode(234), wxLANGUAGE_UNKNOWN);
  // 57 is English in the stored numbering, not the toolkit's 57.
  EXPECT_NE(settings::LanguageFromStoredCode(57), 57);
}

TEST(SettingsLanguage, EveryStoredCodeComesBackExceptMergedNames)
{
  // Two pairs of old names became one language each; a language gives the
  // first code of its pair.
  std::set<int> seen;
  int merged = 0;
  for (long code = 0; code < 234; ++code) {
    const int language = settings::LanguageFromStoredCode(code);
    if (code != 1) {
      EXPECT_NE(language, wxLANGUAGE_UNKNOWN) << code;
    }
    const long back = settings::StoredCodeFromLanguage(language);
    if (!seen.insert(language).second) {
      ++merged;
      EXPECT_LT(back, code);
    } else {
      EXPECT_EQ(back, code);
    }
  }
  EXPECT_EQ(merged, 2);
  EXPECT_EQ(settings::StoredCodeFromLanguage(wxLANGUAGE_CHINESE_TAIWAN), 46);
  EXPECT_EQ(settings::LanguageFromStoredCode(50), wxLANGUAGE_CHINESE_TAIWAN);
  EXPECT_EQ(settings::StoredCodeFromLanguage(wxLANGUAGE_SPANISH_MODERN), 177);
}

TEST(SettingsLanguage, NewerRegionalLanguagesAreStoredAsTheirBaseLanguage)
{
  EXPECT_EQ(settings::StoredCodeFromLanguage(wxLANGUAGE_ENGLISH_INDIA), 57);
  EXPECT_EQ(settings::StoredCodeFromLanguage(wxLANGUAGE_GERMAN_GERMANY), 88);
  // A language the stored table never knew, and no language at all.
  EXPECT_EQ(settings::StoredCodeFromLanguage(wxLANGUAGE_AGHEM), -1);
  EXPECT_EQ(settings::StoredCodeFromLanguage(-5), -1);
}

TEST_F(SettingsTest, LanguageIsReadAndWrittenInTheStoredNumbering)
{
  EXPECT_EQ(settings::ReadLanguage(*m_config), wxLANGUAGE_ENGLISH);
  EXPECT_TRUE(settings::WriteLanguage(*m_config, wxLANGUAGE_GERMAN));
  EXPECT_EQ(settings::Read(*m_config, settings::kDefaultLanguage), 88);
  EXPECT_EQ(settings::ReadLanguage(*m_config), wxLANGUAGE_GERMAN);
  EXPECT_FALSE(settings::WriteLanguage(*m_config, wxLANGUAGE_AGHEM));
  EXPECT_EQ(settings::Read(*m_config, settings::kDefaultLanguage), 88);
}

} // namespace
