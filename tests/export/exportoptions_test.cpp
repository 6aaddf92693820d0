// The export dialog's window-free rules: the resample and volume size
// parsers, the size texts of the summary, the enabling rules, the status of
// the target folder, and canonical paths for the check of where a target may
// lie.  Headless.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "export/exportoptions.h"
#include "support/wxtest.h"

namespace {

using namespace kivora::test;

// Two kinds of refusal are told apart. Text that gives no whole number comes back as 0, while a
// whole number out of range keeps its value and is only marked invalid: "15 pixel" gives 15 and
// "-200 pixel" gives -200. The range is 16 to 32767 with both ends included. "1,024 pixel" gives
// 0, not 1, so a number that is cut short by a comma or point is refused as a whole.
TEST(ResampleSize, ParsedFromTheComboText)
{
  const struct {
    const char *text;
    long value;
    bool valid;
  } cases[] = {
      {"120 pixel", 120, true}, {"1024 pixel", 1024, true}, {"640", 640, true},
      {"800px", 800, true},     {"  300   p", 300, true},   {"16 pixel", 16, true},
      {"15 pixel", 15, false},  {"32767 p", 32767, true},   {"32768 p", 32768, false},
      {"1,024 pixel", 0, false}, {"pixel", 0, false},       {"", 0, false},
      {"abc", 0, false},        {"12.5 pixel", 0, false},   {"-200 pixel", -200, false},
      {"300 PIXEL", 300, true},
  };
  for (const auto &c : cases) {
    // The trace names the row in a failure message, and the EXPECT checks let the remaining rows
    // run after one fails.
    SCOPED_TRACE(c.text);
    const ResampleSize size = ParseResampleSize(c.text);
    EXPECT_EQ(size.value, c.value);
    EXPECT_EQ(size.valid, c.valid);
  }
}

// A unit is required here, unlike for the resample size: "700" alone gives 0 and is invalid.
// Letter case and the space before the unit don't matter. The smallest volume accepted is 4 MB,
// and a smaller or negative number keeps its value but is invalid.
TEST(VolumeSize, TheNumberBeforeTheUnit)
{
  // Gigabytes count as 1e9 bytes, less 2 percent, expressed in megabytes of 1048576 bytes, so "4.7
  // GB DVD" comes to about 4392.62. A size typed in MB is taken as it stands, without the 2
  // percent.
  const double dvd = 4.7e9 * 0.98 / 1048576.0;
  const struct {
    const char *text;
    double megabytes;
    bool valid;
  } cases[] = {
      {"600 MB CD", 600, true},
      {"700 MB CD", 700, true},
      {"700MB", 700, true},
      {"700 mb", 700, true},
      {"4.7 GB DVD", dvd, true},
      {"10GB", 10e9 * 0.98 / 1048576.0, true},
      {"4 MB", 4, true},
      {"3.9 MB", 3.9, false},
      {"MB", 0, false},
      {"700", 0, false},
      {"", 0, false},
      {"big MB", 0, false},
      {"0 MB", 0, false},
      {"-700 MB", -700, false},
      {"1.5 GB", 1.5e9 * 0.98 / 1048576.0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const VolumeSize size = ParseVolumeSize(c.text);
    EXPECT_NEAR(size.megabytes, c.megabytes, 1e-9);
    EXPECT_EQ(size.valid, c.valid);
  }
  // Ties the offered lists to the parsers: a limit or unit changed in one place but not the other
  // fails here.
  for (const wxString &entry : VolumeSizeEntries())
    EXPECT_TRUE(ParseVolumeSize(entry).valid) << entry.utf8_str();
  for (const wxString &entry : ResampleSizeEntries())
    EXPECT_TRUE(ParseResampleSize(entry).valid) << entry.utf8_str();
}

// The unit is chosen from the unrounded value: 699.9 stays in megabytes although it prints as "700
// MB", while 700.0 is divided by 1024 and prints as "0.684 GB". This gigabyte is 1024 MB, not the
// decimal one that ParseVolumeSize reads. Three significant digits also mean that a large size
// turns to exponent form, as 5000000 / 1024 = 4882.8 does.
TEST(SizeTexts, ThreeSignificantDigitsAndGigabytesFrom700)
{
  const struct {
    int count;
    double megabytes;
    const char *summary;
    const char *size;
  } cases[] = {
      {0, 0, "Selected: 0 pics/0 MB", "0 MB"},
      {3, 12.3456, "Selected: 3 pics/12.3 MB", "12.3 MB"},
      {1, 699.9, "Selected: 1 pics/700 MB", "700 MB"},
      {1, 700.0, "Selected: 1 pics/0.684 GB", "0.684 GB"},
      {9, 1536, "Selected: 9 pics/1.5 GB", "1.5 GB"},
      {1000, 5000000, "Selected: 1000 pics/4.88e+03 GB", "4.88e+03 GB"},
      {1, 1000000 / 1048576.0, "Selected: 1 pics/0.954 MB", "0.954 MB"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.summary);
    EXPECT_EQ(SelectionSummary(c.count, c.megabytes), c.summary);
    EXPECT_EQ(FormatSize(c.megabytes), c.size);
  }
}

TEST(ExportRules, ChecksGiveTheEnabledStates)
{
  // Checked boxes in, then what the rules leave checked and enable.
  const struct {
    const char *what;
    // The rows fill this struct and the enables partly or wholly by position, so reordering the
    // bool members of either type would silently change what a row means.
    ExportChecks checks;
    bool withDatabaseAfter;
    ExportEnables enables;
  } cases[] = {
      {"nothing checked", {}, false, {true, false, false, false, false, false}},
      {"the program copy checks and disables the database",
       {.addProgram = true}, true, {false, false, false, false, true, false}},
      {"the database checked alone stays enabled", {.withDatabase = true}, true,
       {true, false, false, false, false, false}},
      {"the album enables the autorun box and the template", {.addHtml = true}, false,
       {true, false, false, false, true, true}},
      {"resampling enables its size and the strip box", {.resample = true}, false,
       {true, true, true, false, false, false}},
      {"a checked strip box stays checked when disabled", {.strip = true}, false,
       {true, false, false, false, false, false}},
      {"splitting enables the volume size", {.split = true}, false,
       {true, false, false, true, false, false}},
      {"a checked autorun box stays checked when disabled", {.addAutorun = true}, false,
       {true, false, false, false, false, false}},
      {"everything", {true, true, true, true, true, true, true}, true, {false, true, true, true, true, true}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // ApplyExportRules changes the checks it is given, so it gets a copy; the row keeps the
    // original state for the comparisons below.
    ExportChecks checks = c.checks;
    const ExportEnables enables = ApplyExportRules(checks);
    EXPECT_EQ(checks.withDatabase, c.withDatabaseAfter);
    // A box can be checked and disabled at once, so its check alone doesn't tell whether the
    // option can be used.
    EXPECT_EQ(checks.strip, c.checks.strip) << "no rule unchecks";
    EXPECT_EQ(checks.addAutorun, c.checks.addAutorun);
    EXPECT_EQ(enables.withDatabase, c.enables.withDatabase);
    EXPECT_EQ(enables.resampleSize, c.enables.resampleSize);
    EXPECT_EQ(enables.strip, c.enables.strip);
    EXPECT_EQ(enables.splitSize, c.enables.splitSize);
    EXPECT_EQ(enables.addAutorun, c.enables.addAutorun);
    EXPECT_EQ(enables.htmlTemplate, c.enables.htmlTemplate);
  }
}

// A folder counts as empty only if it has no entry at all: a hidden file or an empty subfolder is
// enough for the warning. An empty field gets the same status as a name that doesn't exist yet.
TEST(TargetFolder, StatusOfWhatTheFieldNames)
{
  TempDir root;
  ASSERT_EQ(mkdir(NativePath(root.File("empty")).c_str(), 0777), 0);
  // No mkdir makes "hidden", so this relies on WriteBytes to create the parent folder.
  ASSERT_TRUE(WriteBytes(root.File("hidden/.file"), "x"));
  // mkdir makes one level at a time, so the parent has to come before "inner".
  ASSERT_EQ(mkdir(NativePath(root.File("subfolder")).c_str(), 0777), 0);
  ASSERT_EQ(mkdir(NativePath(root.File("subfolder/inner")).c_str(), 0777), 0);
  ASSERT_TRUE(WriteBytes(root.File("file"), "x"));
  const struct {
    const char *what;
    wxString path;
    TargetStatus status;
    const char *text;
    bool warning;
  } cases[] = {
      {"an empty field", wxString(), TargetStatus::WillBeCreated, "Folder will be created", false},
      {"nothing of that name", root.File("new"), TargetStatus::WillBeCreated, "Folder will be created", false},
      {"an empty folder", root.File("empty"), TargetStatus::Empty, "", false},
      {"only a hidden file", root.File("hidden"), TargetStatus::NotEmpty,
       "Warning: folder exists and it is not empty", true},
      {"only an empty subfolder", root.File("subfolder"), TargetStatus::NotEmpty,
       "Warning: folder exists and it is not empty", true},
      {"a file", root.File("file"), TargetStatus::IsFile, "A file of that name exists", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const TargetStatus status = GetTargetStatus(c.path);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(TargetStatusText(status), c.text);
    EXPECT_EQ(TargetStatusIsWarning(status), c.warning);
  }
}

TEST(CanonicalPaths, LinksResolvedAndMissingPartsKept)
{
  TempDir root;
  ASSERT_EQ(mkdir(NativePath(root.File("real")).c_str(), 0777), 0);
  ASSERT_EQ(symlink(NativePath(root.File("real")).c_str(), NativePath(root.File("link")).c_str()), 0);
  ASSERT_EQ(mkdir(NativePath(root.File("real/inner")).c_str(), 0777), 0);
  // The link lies in the root but leads one level deeper, so the two readings of ".." differ:
  // "deep/.." is "real" when the link is followed first, and would be the root if the text were
  // merely shortened.
  ASSERT_EQ(symlink(NativePath(root.File("real/inner")).c_str(), NativePath(root.File("deep")).c_str()), 0);
  // The temporary folder may itself be reached through a link, so the expected paths are built on
  // its canonical form.
  const wxString base = CanonicalPath(root.Path());
  // With an empty base the expected paths would start at the file system's root, so the test stops
  // here.
  ASSERT_FALSE(base.empty());
  const struct {
    wxString path;
    wxString expected;
  } cases[] = {
      {root.File("real"), base + "/real"},
      {root.File("link"), base + "/real"},
      {root.File("link/new/deeper"), base + "/real/new/deeper"},
      {root.File("real/../real/./x/"), base + "/real/x"},
      {root.File("missing/../link"), base + "/real"},
      // ".." after a link goes up from where the link leads, as the system
      // takes it.
      {root.File("deep/.."), base + "/real"},
      {root.File("deep/../x"), base + "/real/x"},
      {root.File("deep/../inner/../../link"), base + "/real"},
      {root.File("deep/new/../../x"), base + "/real/x"},
      {wxS("/"), wxS("/")},
      {wxString(), wxString()},
  };
  // One row traced: in "deep/new/../../x", "deep" becomes real/inner, the missing "new" is
  // appended, the first ".." drops it, the second goes up to "real", and "x" gives real/x.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.utf8_str());
    EXPECT_EQ(CanonicalPath(c.path), c.expected);
  }
  EXPECT_TRUE(IsSameOrInside(base + "/real", base + "/real"));
  EXPECT_TRUE(IsSameOrInside(base + "/real/x", base + "/real"));
  // Sharing the leading text is not enough; the match has to end at a path separator.
  EXPECT_FALSE(IsSameOrInside(base + "/realm", base + "/real"));
  EXPECT_FALSE(IsSameOrInside(base, base + "/real"));
  // The root already ends in the separator, so a check that simply appended another "/" to the
  // folder would miss this case.
  EXPECT_TRUE(IsSameOrInside(base, wxS("/")));
}

} // namespace
