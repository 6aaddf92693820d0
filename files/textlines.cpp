#include "files/textlines.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "files/wholefile.h"

namespace {

// The characters of the bytes 0x80..0xBF of code page 1251 (0xC0..0xFF are
// U+0410..U+044F, in order); 0x98 is undefined and gives U+0098.
const char16_t k1251[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

// The characters of the bytes 0x80..0x9F of code page 1252 (0xA0..0xFF are
// the same numbers, as in ISO 8859-1); the undefined 0x81, 0x8D, 0x8F, 0x90
// and 0x9D give the control characters of their numbers.
const char16_t k1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// The character of one byte of the code page (not zero, not ASCII).
char16_t CodePageCharacter(unsigned char byte, CodePage page)
{
  if (page == CodePage::Windows1251)
    return byte >= 0xC0 ? static_cast<char16_t>(0x0410 + (byte - 0xC0)) : k1251[byte - 0x80];
  return byte >= 0xA0 ? byte : k1252[byte - 0x80];
}

// Appends a character of the Basic Multilingual Plane (no surrogate) as UTF-8.
void AppendUtf8(char16_t c, std::string &utf8)
{
  if (c < 0x80) {
    utf8 += static_cast<char>(c);
  } else if (c < 0x800) {
    utf8 += static_cast<char>(0xC0 | (c >> 6));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8 += static_cast<char>(0xE0 | (c >> 12));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads in pieces of this size: large enough that the system calls cost
// nothing next to the parsing, small enough to cost nothing to hold.
constexpr size_t kPieceBytes = size_t{1} << 16;

bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
  return c == '\n' || c == '\r';
}

} // namespace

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

void AppendCodePageAsUtf8(const char *bytes, size_t length, CodePage page, std::string &utf8)
{
  utf8.reserve(utf8.size() + length);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0)
      utf8 += kReplacement;
    else if (byte < 0x80)
      utf8 += static_cast<char>(byte);
    else
      AppendUtf8(CodePageCharacter(byte, page), utf8);
  }
}

wxString DecodeLine(const char *bytes, size_t length, CodePage fallback)
{
  if (length == 0)
    return wxString();
  const bool utf8 = IsUtf8Text(bytes, length);
  if (utf8 && std::find(bytes, bytes + length, '\0') == bytes + length)
    return wxString::FromUTF8(bytes, length);
  std::string text;
  if (utf8) {
    text.reserve(length + 2);
    for (size_t i = 0; i < length; ++i) {
      if (bytes[i] == '\0')
        text += kReplacement;
      else
        text += bytes[i];
    }
  } else {
    AppendCodePageAsUtf8(bytes, length, fallback, text);
  }
  return wxString::FromUTF8(text.data(), text.size());
}

TextLineReader::TextLineReader(int fd, uint64_t maxBytes) : m_fd(fd), m_maxBytes(maxBytes) {}

TextLineReader::TextLineReader(const char *bytes, size_t length)
    : m_fd(-1), m_maxBytes(kNoReadLimit), m_piece(bytes), m_end(length), m_inMemory(true)
{
}

bool TextLineReader::Fill()
{
  if (m_ended || m_failed)
    return false;
  if (m_inMemory) {
    m_ended = true; // the one piece is the whole text
    return false;
  }
  if (!m_room) {
    m_room.reset(new char[kPieceBytes]);
    m_piece = m_room.get();
  }
  for (;;) {
    const ssize_t got = read(m_fd, m_room.get(), kPieceBytes);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      m_failed = true;
      return false;
    }
    if (got == 0) {
      m_ended = true;
      return false;
    }
    m_total += static_cast<uint64_t>(got);
    if (m_total > m_maxBytes) {
      m_failed = true;
      errno = EFBIG;
      return false;
    }
    m_at = 0;
    m_end = static_cast<size_t>(got);
    return true;
  }
}

void TextLineReader::Take(const char *begin, const char *end, size_t keep)
{
  if (m_cut)
    return;
  const size_t length = static_cast<size_t>(end - begin);
  if (m_line.size() <= keep && length <= keep - m_line.size()) {
    m_line.append(begin, length);
    return;
  }
  // Past what is kept, only blanks may follow (they are trimmed at the end
  // of the line): a line of `keep` bytes and trailing blanks is not cut.
  const size_t room = m_line.size() < keep ? keep - m_line.size() : 0;
  m_line.append(begin, room);
  // Blanks kept at the end would be trimmed: the bytes that count are
  // those up to the last one that is no blank.
  for (const char *p = begin + room; p < end; ++p) {
    if (!IsBlank(*p)) {
      m_cut = true;
      return;
    }
  }
}

bool TextLineReader::Next(TextLine &line, size_t keep)
{
  for (;;) {
    // Line ends, blanks and tabs up to the line.
    for (;;) {
      if (m_at == m_end && !Fill())
        return false;
      const char c = m_piece[m_at];
      if (!IsBlank(c) && !IsLineEnd(c))
        break;
      ++m_at;
    }
    m_line.clear();
    m_cut = false;
    // The first line may carry the byte-order mark in front of what is kept.
    const size_t kept = m_first && keep <= SIZE_MAX - 3 ? keep + 3 : keep;
    for (;;) {
      const char *begin = m_piece + m_at;
      const char *stop = m_piece + m_end;
      const char *p = begin;
      while (p < stop && !IsLineEnd(*p))
        ++p;
      Take(begin, p, kept);
      m_at = static_cast<size_t>(p - m_piece);
      if (p < stop)
        break; // at the line's end
      if (!Fill()) {
        if (m_failed)
          return false;
        break; // the last line, without a line end
      }
    }
    size_t first = 0;
    size_t last = m_line.size();
    if (!m_cut)
      while (last > first && IsBlank(m_line[last - 1]))
        --last;
    if (m_first) {
      m_first = false;
      if (m_line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        first = 3;
        while (first < last && IsBlank(m_line[first]))
          ++first;
      }
      if (last - first > keep) {
        last = first + keep;
        m_cut = true;
      }
    }
    if (last == first && !m_cut)
      continue; // a byte-order mark alone
    line = TextLine{m_line.data() + first, last - first, m_cut};
    return true;
  }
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
