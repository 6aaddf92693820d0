#include "catalogue/autotemplates.h"

#include <wx/confbase.h>

#include "catalogue/kivora.h"
#include "settings/settings.h"

namespace {

// The pieces of a line split at '%': the even ones literal text, the odd ones
// field titles.  With an even number of pieces the last field is not closed.
std::vector<wxString> SplitAtPercent(const wxString &line)
{
  std::vector<wxString> pieces;
  size_t start = 0;
  for (;;) {
    const size_t percent = line.find('%', start);
    if (percent == wxString::npos) {
      pieces.push_back(line.substr(start));
      return pieces;
    }
    pieces.push_back(line.substr(start, percent - start));
    start = percent + 1;
  }
}

} // namespace

bool ReadAutoSwitch(int slot)
{
  static const settings::BoolKey *const switches[] = {&settings::kAutoDate, &settings::kAutoFileType,
                                                      &settings::kAutoFileDate, &settings::kAutoFileSize,
                                                      &settings::kAutoExif};
  static_assert(sizeof switches / sizeof switches[0] == SPECIAL_COUNT - SPECIAL_DATE,
                "one switch per automatic slot");
  if (slot < SPECIAL_DATE || slot >= SPECIAL_COUNT)
    return false;
  const settings::BoolKey &key = *switches[slot - SPECIAL_DATE];
  const wxConfigBase *config = wxConfigBase::Get(false);
  return config ? settings::Read(*config, key) : key.def;
}

wxString ReadExifTemplates()
{
  const wxConfigBase *config = wxConfigBase::Get(false);
  return config ? settings::Read(*config, settings::kAutoExifCategories)
                : settings::DefaultOf(settings::kAutoExifCategories);
}

std::vector<wxString> ExifTemplateLines(const wxString &templates)
{
  std::vector<wxString> lines;
  size_t start = 0;
  while (start < templates.length()) {
    size_t end = templates.find('\n', start);
    if (end == wxString::npos)
      end = templates.length();
    wxString line = templates.substr(start, end - start);
    line.Trim(true).Trim(false);
    if (line.empty())
      break;
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<wxString> ExifTemplateFields(const wxString &line)
{
  const std::vector<wxString> pieces = SplitAtPercent(line);
  std::vector<wxString> titles;
  // An odd piece is a closed field only when a piece follows it.
  for (size_t i = 1; i + 1 < pieces.size(); i += 2)
    if (!pieces[i].empty())
      titles.push_back(pieces[i]);
  return titles;
}

bool ExpandExifTemplate(const wxString &line, const std::map<wxString, wxString> &values, wxString *out)
{
  const std::vector<wxString> pieces = SplitAtPercent(line);
  if (pieces.size() % 2 == 0)
    return false;
  out->clear();
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i % 2 == 0) {
      *out += pieces[i];
      continue;
    }
    const auto value = values.find(pieces[i]);
    if (value == values.end() || value->second.empty())
      return false;
    *out += value->second;
  }
  return true;
}
