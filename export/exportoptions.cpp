#include "export/exportoptions.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/intl.h>
#include <wx/translation.h>

#include "files/paths.h"

namespace {

// Removes the blanks at the end of `text`.
wxString TrimEnd(wxString text)
{
  text.Trim(true);
  return text;
}

// Whether `text` is a decimal integer as a whole (an optional sign, then
// digits only).
bool IsDecimal(const wxString &text, long &value)
{
  wxString digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
    digits.erase(0, 1);
  if (digits.empty() || digits.find_first_not_of(wxS("0123456789")) != wxString::npos)
    return false;
  return text.ToLong(&value, 10);
}

// The number before the unit `unit` in the upper-case `text`: true with the
// number when the unit stands after at least one character and that text,
// trimmed, reads as a number.
bool NumberBefore(const wxString &text, const wxString &unit, double &number, bool &unitFound)
{
  const size_t at = unit.empty() ? wxString::npos : text.find(unit);
  if (at == wxString::npos)
    return false;
  unitFound = true;
  wxString before = text.substr(0, at);
  before.Trim(true).Trim(false);
  if (before.empty())
    return false;
  return before.ToCDouble(&number) || before.ToDouble(&number);
}

} // namespace

ResampleSize ParseResampleSize(const wxString &text)
{
  ResampleSize size;
  wxString rest = text.Lower();
  const wxString p = wxString(_("p")).Lower();
  const size_t at = p.empty() ? wxString::npos : rest.find(p);
  if (at != wxString::npos)
    rest = rest.substr(0, at);
  rest = TrimEnd(rest);
  rest.Trim(false);
  long value = 0;
  if (!IsDecimal(rest, value))
    return size;
  size.value = value;
  size.valid = value >= 16 && value <= 32767;
  return size;
}

VolumeSize ParseVolumeSize(const wxString &text)
{
  VolumeSize size;
  const wxString upper = text.Upper();
  double number = 0;
  bool unitFound = false;
  if (NumberBefore(upper, wxString(_("MB")).Upper(), number, unitFound)) {
    size.megabytes = number;
  } else if (!unitFound && NumberBefore(upper, wxString(_("GB")).Upper(), number, unitFound)) {
    // DVDs are sold by decimal gigabytes; the file system of the medium
    // takes some of it.
    size.megabytes = number * 1e9 * 0.98 / kBytesPerMB;
  }
  size.valid = size.megabytes >= 4.0;
  return size;
}

std::vector<wxString> VolumeSizeEntries()
{
  return {_("600 MB CD"), _("700 MB CD"), _("4.7 GB DVD")};
}

std::vector<wxString> ResampleSizeEntries()
{
  return {_("120 pixel"), _("240 pixel"), _("480 pixel"), _("640 pixel"),
          _("720 pixel"), _("800 pixel"), _("1024 pixel")};
}

void SizeInUnit(double megabytes, double &value, wxString &unit)
{
  value = megabytes;
  unit = _("MB");
  if (megabytes >= 700.0) {
    value = megabytes / 1024.0;
    unit = _("GB");
  }
}

wxString FormatSize(double megabytes)
{
  double value = 0;
  wxString unit;
  SizeInUnit(megabytes, value, unit);
  return wxString::Format(wxS("%.3g %s"), value, unit);
}

wxString SelectionSummary(int count, double megabytes)
{
  double value = 0;
  wxString unit;
  SizeInUnit(megabytes, value, unit);
  // One English form for any count; translations get their plural forms.
  return wxString::Format(wxPLURAL("Selected: %d pics/%.3g %s", "Selected: %d pics/%.3g %s", count),
                          count, value, unit);
}

ExportEnables ApplyExportRules(ExportChecks &checks)
{
  ExportEnables enables;
  if (checks.addProgram)
    checks.withDatabase = true;
  enables.withDatabase = !checks.addProgram;
  enables.addAutorun = checks.addProgram || checks.addHtml;
  enables.resampleSize = checks.resample;
  enables.strip = checks.resample;
  enables.splitSize = checks.split;
  enables.htmlTemplate = checks.addHtml;
  return enables;
}

TargetStatus GetTargetStatus(const wxString &path)
{
  const std::string native = NativePath(path);
  struct stat st;
  if (path.empty() || native.empty() || stat(native.c_str(), &st) != 0)
    return TargetStatus::WillBeCreated;
  if (!S_ISDIR(st.st_mode))
    return TargetStatus::IsFile;
  DIR *dir = opendir(native.c_str());
  if (!dir)
    return TargetStatus::Empty;
  bool empty = true;
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty ? TargetStatus::Empty : TargetStatus::NotEmpty;
}

wxString TargetStatusText(TargetStatus status)
{
  switch (status) {
  case TargetStatus::WillBeCreated:
    return _("Folder will be created");
  case TargetStatus::Empty:
    return wxString();
  case TargetStatus::NotEmpty:
    return _("Warning: folder exists and it is not empty");
  case TargetStatus::IsFile:
    return _("A file of that name exists");
  }
  return wxString();
}

bool TargetStatusIsWarning(TargetStatus status)
{
  return status == TargetStatus::NotEmpty || status == TargetStatus::IsFile;
}

wxString CanonicalPath(const wxString &path)
{
  if (path.empty())
    return wxString();
  std::string native = NativePath(path);
  if (native.empty())
    return wxString();
  if (native[0] != '/') {
    char *cwd = getcwd(nullptr, 0);
    if (!cwd)
      return wxString();
    native = std::string(cwd) + "/" + native;
    free(cwd);
  }
  // Component by component, as the system walks the path that the export
  // then writes through: a link is resolved where it stands, so a ".." after
  // it leaves the folder the link leads to, not the one that holds the link
  // ("link/../x" with link -> /a/b is /a/x).  Taking ".." from the text first
  // would let a target that the system puts into a photo folder pass as a
  // folder beside it.  A component that does not exist yet is kept as it
  // stands: the export makes it as a plain folder, whose ".." is the folder
  // it was made in.
  std::string result = "/";
  size_t start = 1;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos)
      end = native.size();
    const std::string part = native.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      // `result` holds no link and no "..", so its parent is its text's.
      const size_t slash = result.rfind('/');
      result.erase(slash == 0 ? 1 : slash);
      continue;
    }
    const std::string next = (result == "/" ? "/" : result + "/") + part;
    if (char *real = realpath(next.c_str(), nullptr)) {
      result = real;
      free(real);
    } else {
      result = next;
    }
  }
  return wxString(result.c_str(), *wxConvFileName);
}

bool IsSameOrInside(const wxString &path, const wxString &folder)
{
  if (path.empty() || folder.empty())
    return false;
  if (path == folder || folder == wxS("/"))
    return true;
  return path.StartsWith(folder + wxS("/"));
}
