#include "files/htmltext.h"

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
      result += c;
    }
  }
  return result;
}

wxString PercentEncode(const wxString &text)
{
  static const char kHex[] = "0123456789ABCDEF";
  const wxScopedCharBuffer utf8 = text.utf8_str();
  wxString result;
  for (size_t i = 0; i < utf8.length(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(utf8.data()[i]);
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
