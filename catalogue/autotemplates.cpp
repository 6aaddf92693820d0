/*
 * Reads the automatic filing settings into one static record and serves every later call from it
 * until the settings change. A refresh passes the template text through the line splitter and then
 * the field splitter, so the kept lines and titles stem from the same text. Field collection and
 * expansion cut a line with the same helper and so agree on where a field begins and ends.
 */
#include "catalogue/autotemplates.h"

#include <algorithm>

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
      // The rest is pushed even when empty, so n percent signs give n + 1 pieces: "a%b%" gives
      // "a", "b" and "", an odd number, hence closed.
      pieces.push_back(line.substr(start));
      return pieces;
    }
    pieces.push_back(line.substr(start, percent - start));
    start = percent + 1;
  }
}

} // namespace

const AutoFilingSettings &CurrentAutoFilingSettings()
{
  // The order must follow the slots from SPECIAL_DATE on, because ReadAutoSwitch indexes the
  // results by slot - SPECIAL_DATE.
  static const settings::BoolKey *const switches[] = {&settings::kAutoDate, &settings::kAutoFileType,
                                                      &settings::kAutoFileDate, &settings::kAutoFileSize,
                                                      &settings::kAutoExif};
  static_assert(sizeof switches / sizeof switches[0] == SPECIAL_COUNT - SPECIAL_DATE,
                "one switch per automatic slot");
  static_assert(sizeof switches / sizeof switches[0] == sizeof AutoFilingSettings().on,
                "one switch per automatic slot");
  static AutoFilingSettings kept;
  static unsigned long keptCount = 0; // never a write count
  static const wxConfigBase *keptConfig = nullptr;
  // With false, wxWidgets does not create a configuration when none is installed; null then
  // selects the defaults below.
  const wxConfigBase *config = wxConfigBase::Get(false);
  if (keptCount == settings::WriteCount() && keptConfig == config)
    return kept;
  for (size_t i = 0; i < sizeof switches / sizeof switches[0]; ++i)
    kept.on[i] = config ? settings::Read(*config, *switches[i]) : switches[i]->def;
  kept.templates = config ? settings::Read(*config, settings::kAutoExifCategories)
                          : settings::DefaultOf(settings::kAutoExifCategories);
  kept.lines = ExifTemplateLines(kept.templates);
  kept.fields.clear();
  for (const wxString &line : kept.lines)
    for (const wxString &title : ExifTemplateFields(line))
      if (std::find(kept.fields.begin(), kept.fields.end(), title) == kept.fields.end())
        kept.fields.push_back(title);
  // Built in the order of `fields`, so one index serves both lists.
  kept.fieldsUtf8.clear();
  for (const wxString &title : kept.fields)
    kept.fieldsUtf8.push_back(std::string(title.utf8_str()));
  // Stamped last, so a refresh cut short by an exception is repeated at the next call.
  keptCount = settings::WriteCount();
  keptConfig = config;
  return kept;
}

bool ReadAutoSwitch(int slot)
{
  if (slot < SPECIAL_DATE || slot >= SPECIAL_COUNT)
    return false;
  return CurrentAutoFilingSettings().on[slot - SPECIAL_DATE];
}

wxString ReadExifTemplates() { return CurrentAutoFilingSettings().templates; }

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
    // Without a final line feed this is length + 1, which also ends the loop.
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
  // "Camera/%Model" gives two pieces and fails here, before `out` is touched.
  if (pieces.size() % 2 == 0)
    return false;
  out->clear();
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i % 2 == 0) {
      *out += pieces[i];
      continue;
    }
    // An empty title ("%%") is looked up too, so without an entry for it the line fails.
    const auto value = values.find(pieces[i]);
    if (value == values.end() || value->second.empty())
      return false;
    *out += value->second;
  }
  return true;
}
