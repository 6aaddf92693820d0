// The EXIF page's text: the rows read with the imaging library's walker,
// escaped, in one HTML table.
#include "views/photoinfo_exif.h"

#include <cstring>

#include <wx/intl.h>

#include "catalogue/records.h"
#include "catalogue/thumbnailpath.h"
#include "files/htmltext.h"
#include "imaging/exiftags.h"

namespace {

const char kTableHead[] = "<body><div bgcolor=\"FF0000\"><font face=\"Tahoma\" size=\"1\">"
                          "<table cellspacing=\"1\" cellpadding=\"1\">\n";
const char kRowBeforeTitle[] = "<tr><td width=\"30%\"><b>";
const char kRowBetween[] = "</b></td><td width=\"70%\">";
const char kRowAfter[] = "</td></tr>\n";
// Closes all the head opened, the division included, so that nothing the
// HTML window adds later ends up inside the table.
const char kTableFoot[] = "</table></font></div></body>";

// Whether a decoded value shows anything: a character that is neither
// blank nor a control character.
bool ShowsSomething(const wxString &value)
{
  for (const wxUniChar c : value) {
    const wxUint32 code = c.GetValue();
    if (code <= 0x20 || code == 0x7F || (code >= 0x80 && code <= 0xA0))
      continue;
    if (code == 0x1680 || (code >= 0x2000 && code <= 0x200B) || code == 0x2028 ||
        code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000 || code == 0xFEFF)
      continue;
    return true;
  }
  return false;
}

// The same judgement on bytes that are not UTF-8: a printable ASCII byte.
bool HasPrintableAscii(const char *bytes, size_t length)
{
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] >= 0x21 && bytes[i] <= 0x7E)
      return true;
  return false;
}


} // namespace

bool ReadExifTable(const wxString &path, std::vector<ExifTableRow> *rows)
{
  rows->clear();
  // The titles and values in the interface's language, as the rest of the
  // pane speaks it.
  return WalkExifEntries(path, [&](const ExifRawEntry &entry) {
    const size_t length = ExifValueLengthWithoutCut(entry.value, std::strlen(entry.value));
    const wxString value = wxString::FromUTF8(entry.value, length);
    // FromUTF8 gives an empty text for bytes that are not UTF-8.
    const bool decoded = !value.empty() || length == 0;
    if (decoded ? !ShowsSomething(value) : !HasPrintableAscii(entry.value, length))
      return true;
    rows->push_back({entry.title ? wxString::FromUTF8(entry.title) : wxString(), value});
    return true;
  }, ExifTexts::Interface);
}

wxString ExifPageHtml(const MyKivoraItem *photo)
{
  if (!photo)
    return _("<body><font face=\"Tahoma\" size=\"2\">&lt;no picture&gt;</font></body>");
  std::vector<ExifTableRow> rows;
  if (!ReadExifTable(PhotoFilePath(*photo), &rows))
    return _("<body><font face=\"Tahoma\" size=\"2\">&lt;no EXIF data&gt;</font></body>");
  wxString page(kTableHead);
  for (const ExifTableRow &row : rows) {
    page += kRowBeforeTitle;
    page += HtmlEscape(row.title);
    page += kRowBetween;
    page += HtmlEscape(row.value);
    page += kRowAfter;
  }
  page += kTableFoot;
  return page;
}
