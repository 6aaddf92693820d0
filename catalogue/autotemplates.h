// The settings of the automatic categories as the catalogue uses them: the
// switches of the group "Auto" and the EXIF category templates of
// "Auto/EXIFCategories", with the reading of a template text into its lines
// and fields and the expansion of a line for one photo's values.
//
// A template text holds one template per line; the templates end at the
// first empty line.  A template is a category path with fields between
// percent signs, each field the title of an EXIF tag as libexif gives it
// ("Camera/%Manufacturer%/%Model%").  Nothing here shows a message.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

// The settings of automatic filing as last read from the installed
// configuration: they are read again only when the settings were written
// since (settings::WriteCount moved) or another configuration is installed,
// so the idle step that consults them at every call reads nothing.
struct AutoFilingSettings {
  bool on[5] = {};              // the switches of slots SPECIAL_DATE to SPECIAL_EXIF
  wxString templates;           // "Auto/EXIFCategories"
  std::vector<wxString> lines;  // ExifTemplateLines(templates)
  std::vector<wxString> fields; // the titles of every line's fields, each once
  std::vector<std::string> fieldsUtf8; // the same in UTF-8
};
// The settings in force; the reference stays valid until the next call.
const AutoFilingSettings &CurrentAutoFilingSettings();

// The switch of the automatic slot `slot` (SPECIAL_DATE to SPECIAL_EXIF):
// "Auto/" and the slot's untranslated name, read as a whole number (non-zero
// is on) from the installed configuration; without one, or for a slot out of
// range, its default ("Auto/Date" on, the others off; false out of range).
// Kept between writes (CurrentAutoFilingSettings).
bool ReadAutoSwitch(int slot);

// "Auto/EXIFCategories" from the installed configuration, by default (and
// without a configuration) the translation of the default templates.  Kept
// between writes (CurrentAutoFilingSettings).
wxString ReadExifTemplates();

// The template lines in use, each trimmed of white space at both ends: the
// lines before the first one that is empty after trimming (so a line of
// blanks, or the CR of a CR LF line end, ends the templates like an empty
// line).  Lines end at a line feed.
std::vector<wxString> ExifTemplateLines(const wxString &templates);

// The titles of the fields of one line, in order, duplicates kept: the texts
// between the first and second '%', the third and fourth, and so on.  Empty
// titles ("%%") and an unclosed last field are left out.
std::vector<wxString> ExifTemplateFields(const wxString &line);

// Expands one line for a photo: every field replaced by the value of its
// title in `values`, in one pass over the line, so a '%' inside a value is
// text and never read as a field.  False, leaving `out` unspecified, when a
// field's title has no value (missing or empty) or the last field is not
// closed: the photo gets nothing from that line.
bool ExpandExifTemplate(const wxString &line, const std::map<wxString, wxString> &values, wxString *out);
