// The export dialog's rules that need no window: reading the resample and
// volume sizes from their combo-box texts, the size texts of the summary and
// the progress lines, the enabling rules of the options, the status of the
// target folder, and where a target may not lie.  All texts are translated
// through the message catalogue; nothing here shows a message.
#pragma once

#include <vector>

#include <wx/string.h>

// Bytes per MB, the unit of every size the dialog shows.
constexpr double kBytesPerMB = 1048576.0;

// A resample size read from a text such as "120 pixel": lower case, cut at
// the first translated "p", trailing blanks removed; the rest must be a
// decimal integer as a whole.  `value` is the number read (0 when there is
// none), `valid` whether it lies in 16..32767.
struct ResampleSize {
  long value = 0;
  bool valid = false;
};
ResampleSize ParseResampleSize(const wxString &text);

// A volume size read from a text such as "700 MB CD", "10GB" or "4.7 GB DVD":
// upper case, the number is what stands before the first translated "MB"
// (else "GB"), with or without a blank in between; it is read in the C form
// ("4.7") or in that of the current numeric locale.  An MB is 2^20 bytes (a
// 700 MB CD holds a little more); a GB is the decimal 10^9 bytes of the DVD
// makers, less 2 per cent for the file system of the medium, so "4.7 GB"
// gives 4392.6 MB.  `megabytes` is the size in MB (0 when no unit or no
// number was found), `valid` whether it is at least 4 MB.
struct VolumeSize {
  double megabytes = 0;
  bool valid = false;
};
VolumeSize ParseVolumeSize(const wxString &text);

// The entries of the split combo box: "600 MB CD", "700 MB CD", "4.7 GB DVD"
// (one side of a DVD per volume: a two-sided disc is two volumes).
std::vector<wxString> VolumeSizeEntries();
// The entries of the resample combo box, "120 pixel" to "1024 pixel".
std::vector<wxString> ResampleSizeEntries();

// A size in MB in the unit the dialog shows it in: MB, or from 700 MB up GB
// (the size divided by 1024); the unit translated.
void SizeInUnit(double megabytes, double &value, wxString &unit);
// A size in MB as the dialog shows it: "%.3g MB", or from 700 MB up the size
// divided by 1024 as "%.3g GB" (units translated).
wxString FormatSize(double megabytes);
// The selection summary: "Selected: %d pics/%.3g %s".
wxString SelectionSummary(int count, double megabytes);

// The check boxes of the options, and what the rules make of them.
struct ExportChecks {
  bool withDatabase = false;
  bool resample = false;
  bool strip = false;
  bool split = false;
  bool addProgram = false;
  bool addAutorun = false;
  bool addHtml = false;
};
struct ExportEnables {
  bool withDatabase = true;
  bool resampleSize = false;
  bool strip = false;
  bool splitSize = false;
  bool addAutorun = false;
  bool htmlTemplate = false;
};
// The enabling rules: the program copy checks "With Kivora database" and
// disables it; the autorun option is enabled with the program copy or the
// album; the resample size and the strip box with resampling, the volume
// size with splitting, the template choice with the album.  Only
// "With Kivora database" is ever checked by a rule; nothing is unchecked.
ExportEnables ApplyExportRules(ExportChecks &checks);

// What the target-folder field names.
enum class TargetStatus {
  WillBeCreated, // nothing of that name (an empty field too)
  Empty,         // an empty folder, or one that cannot be listed
  NotEmpty,      // a folder holding a file or a subfolder (hidden ones count)
  IsFile         // something that is no folder: the export cannot make it
};
TargetStatus GetTargetStatus(const wxString &path);
// The status line of each status: "Folder will be created", "", "Warning:
// folder exists and it is not empty", "A file of that name exists".
wxString TargetStatusText(TargetStatus status);
// Whether the status line is shown in red (not empty, a file).
bool TargetStatusIsWarning(TargetStatus status);

// `path` made absolute and canonical, naming the folder that the system
// reaches through it: links resolved where they stand, so that a ".." after
// a link leaves the folder the link leads to; components that do not exist
// yet are kept as they stand ("." dropped, ".." going up to the folder that
// holds them).  Empty for an empty path.
wxString CanonicalPath(const wxString &path);
// Whether the canonical `path` is `folder` or lies inside it (both canonical).
bool IsSameOrInside(const wxString &path, const wxString &folder);
