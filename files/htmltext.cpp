#include "files/htmltext.h"

#include <string>

#include "files/paths.h"

namespace {

constexpr wxUint32 kReplacementCharacter = 0xFFFD;

// Whether a page may hold the character `c` as it is.  A control character
// other than the blanks (a NUL, an escape, DEL, the C1 range), a surrogate
// (which UTF-8 cannot hold: the page would not be UTF-8 where it stands)
// and a noncharacter are errors in HTML, also as character references.  A
// file name or an EXIF value may hold any of them.
bool IsHtmlText(wxUint32 c)
{
  if (c < 0x20)
    return c == '\t' || c == '\n' || c == '\r' || c == '\f';
  if (c >= 0x7F && c <= 0x9F)
    return false;
  if (c >= 0xD800 && c <= 0xDFFF)
    return false;
  if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
    return false;
  return c <= 0x10FFFF;
}

} // namespace

wxString HtmlEscape(const wxString &text)
{
  wxString result;
  result.reserve(text.length());
  for (wxUniChar c : text) {
    switch (c.GetValue()) {
    case '&':
      result += wxS("&amp;");
      break;
    case '<':
      result += wxS("&lt;");
      break;
    case '>':
      result += wxS("&gt;");
      break;
    case '"':
      result += wxS("&quot;");
      break;
    case '\'':
      result += wxS("&#39;");
      break;
    default:
      result += IsHtmlText(c.GetValue()) ? c : wxUniChar(kReplacementCharacter);
    }
  }
  return result;
}

namespace {

// `bytes` with every byte other than the unreserved characters of RFC 3986
// written as '%' and two upper-case hexadecimal digits.
wxString PercentEncodeBytes(const char *bytes, size_t length)
{
  static const char kHex[] = "0123456789ABCDEF";
  wxString result;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      result += static_cast<char>(byte);
    } else {
      result += '%';
      result += kHex[byte >> 4];
      result += kHex[byte & 15];
    }
  }
  return result;
}

} // namespace

wxString PercentEncode(const wxString &text)
{
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return PercentEncodeBytes(utf8.data(), utf8.length());
}

wxString PercentEncodeFileName(const wxString &name)
{
  std::string native;
  // The native bytes end at a zero character; such a name names no file.
  if (name.find(wxUniChar(0)) != wxString::npos || !NativeBytes(name, native) || native.empty())
    return PercentEncode(name);
  return PercentEncodeBytes(native.data(), native.size());
}
