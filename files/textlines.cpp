#include "files/textlines.h"

#include <string>

#include "files/wholefile.h"

bool IsUtf8Text(const char *bytes, size_t length)
{
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
  const unsigned char *end = p + length;
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    size_t more;
    unsigned long code;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      code = lead & 0x07;
    } else {
      return false; // a continuation byte, an overlong lead (C0, C1), or F5..FF
    }
    if (static_cast<size_t>(end - p) <= more)
      return false;
    for (size_t i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    // Shortest forms only; no surrogates; nothing past U+10FFFF.
    if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    p += more + 1;
  }
  return true;
}

bool ReadUtf8Lines(const wxString &path, wxArrayString &lines)
{
  lines.Empty();
  std::string bytes;
  if (!ReadWholeFile(path, bytes) || !IsUtf8Text(bytes.data(), bytes.size()))
    return false;
  const size_t size = bytes.size();
  size_t start = 0;
  while (start < size) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = size;
    lines.Add(wxString::FromUTF8(bytes.data() + start, end - start));
    if (end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return true;
}
