#include "export/albumpage.h"

#include <cstdlib>

#include "files/htmltext.h"
#include "files/textlines.h"

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kCrLf[] = "\r\n";

// The page's lines with the bytes that end each one; a last line without a
// line end counts, an empty file gives none.
std::vector<AlbumPage::Line> SplitLines(const std::string &bytes)
{
  std::vector<AlbumPage::Line> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    std::string eol;
    size_t next;
    if (end == std::string::npos) {
      end = bytes.size();
      next = end;
    } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
      eol = kCrLf;
      next = end + 2;
    } else {
      eol = std::string(1, bytes[end]);
      next = end + 1;
    }
    lines.push_back({wxString::FromUTF8(bytes.data() + start, end - start), eol});
    start = next;
  }
  return lines;
}

// The directive text of a line that starts with "<$": what lies between its
// first '$' and its last '>', without leading white space.
wxString DirectiveText(const wxString &line)
{
  const size_t dollar = line.find('$');
  const size_t close = line.rfind('>');
  if (dollar == wxString::npos || close == wxString::npos || close <= dollar)
    return wxString();
  wxString text = line.substr(dollar + 1, close - dollar - 1);
  text.Trim(false);
  return text;
}

// The column count of a thumbnails directive's attributes, or `current` when
// none gives a decimal one.  An attribute counts when it starts with
// "columns" and holds a '=' followed somewhere by two double quotes; the
// value lies between its first two double quotes.
int ReadColumns(const wxString &directive, int current)
{
  const size_t blank = directive.find_first_of(wxS(" \t"));
  if (blank == wxString::npos)
    return current;
  const wxString attributes = directive.substr(blank + 1);
  size_t start = 0;
  while (start <= attributes.length()) {
    size_t end = attributes.find(';', start);
    if (end == wxString::npos)
      end = attributes.length();
    const wxString attribute = attributes.substr(start, end - start);
    start = end + 1;
    if (!attribute.StartsWith(wxS("columns")))
      continue;
    const size_t equals = attribute.find('=');
    if (equals == wxString::npos)
      continue;
    const size_t open = attribute.find('"', equals);
    const size_t closing = open == wxString::npos ? wxString::npos : attribute.find('"', open + 1);
    if (closing == wxString::npos)
      continue;
    const wxString value = attribute.substr(open + 1, closing - open - 1);
    long number = 0;
    // A decimal integer as a whole, within the range of an int.
    if (!value.empty() && value.ToLong(&number, 10) && number >= -100000 && number <= 100000 &&
        value.find_first_not_of(wxS("+-0123456789")) == wxString::npos)
      current = static_cast<int>(number);
  }
  return current;
}

// Feeds `context` the line `text` and its line end `end`.
void FeedLine(MarkupContext &context, const wxString &text, const std::string &end)
{
  for (wxUniChar c : text)
    context.Feed(c);
  for (char c : end)
    context.Feed(wxUniChar(c));
}

// `escaped` (an HTML-escaped or percent-encoded value) made safe inside an
// unquoted attribute value, which ends at the first blank: the rest of a
// name such as "a onerror=alert(1).jpg" would become attributes of its own.
// Blanks, '=' and '`' become character references.
wxString EscapeUnquoted(const wxString &escaped)
{
  wxString result;
  result.reserve(escaped.length());
  for (wxUniChar c : escaped) {
    switch (c.GetValue()) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\f':
    case '=':
    case '`':
      result += wxString::Format(wxS("&#%u;"), static_cast<unsigned>(c.GetValue()));
      break;
    default:
      result += c;
    }
  }
  return result;
}

} // namespace

wxString FillAlbumCell(const wxString &pattern, const AlbumPage::Cell &cell)
{
  MarkupContext context;
  return FillAlbumCell(pattern, cell, context);
}

wxString FillAlbumCell(const wxString &pattern, const AlbumPage::Cell &cell, MarkupContext &context)
{
  const struct {
    const wxString placeholder;
    const wxString &value;
    bool fileName; // linked as the file's own bytes
  } placeholders[] = {
      {wxS("<$name>"), cell.name, true},
      {wxS("<$topleft>"), cell.topLeft, false},
      {wxS("<$botright>"), cell.bottomRight, false},
  };
  wxString result;
  size_t i = 0;
  while (i < pattern.length()) {
    bool replaced = false;
    if (pattern[i] == '<') {
      for (const auto &p : placeholders) {
        if (pattern.compare(i, p.placeholder.length(), p.placeholder) == 0) {
          // Percent-encoded, a value holds nothing that a URL, a script or
          // a style sheet gives a meaning: no quote, bracket, backslash,
          // blank or '<'.
          const bool encoded = context.InUrl() || context.InScriptOrStyle() || context.InScriptUrl();
          wxString value = !encoded      ? HtmlEscape(p.value)
                           : p.fileName  ? PercentEncodeFileName(p.value)
                                         : PercentEncode(p.value);
          // Encoded twice in a "javascript:" URL: the browser decodes it once
          // before the script runs, and the script's string then holds the
          // value as it would stand in any other URL.
          if (context.InScriptUrl())
            value = PercentEncode(value);
          if (context.InUnquotedValue()) {
            value = EscapeUnquoted(value);
            // Nothing at all would make the next attribute this one's value.
            if (value.empty() && context.StartsValue())
              value = wxS("\"\"");
          }
          // The scanner reads the value as the browser will, so that it
          // knows where the template's next placeholder stands; being
          // escaped, the value opens and closes nothing.
          for (wxUniChar c : value)
            context.Feed(c);
          result += value;
          i += p.placeholder.length();
          replaced = true;
          break;
        }
      }
    }
    if (replaced)
      continue;
    context.Feed(pattern[i]);
    result += pattern[i];
    ++i;
  }
  return result;
}

bool AlbumPage::Parse(const std::string &bytes)
{
  Clear();
  if (!IsUtf8Text(bytes.data(), bytes.size()))
    return false;
  std::vector<Line> lines = SplitLines(bytes);
  if (!lines.empty() && !lines[0].text.empty() && lines[0].text[0] == wxUniChar(0xFEFF)) {
    m_byteOrderMark = true;
    lines[0].text.erase(0, 1);
  }
  enum { Outside, Block, InCell, InSeparator } state = Outside;
  bool blockSeen = false;
  for (Line &line : lines) {
    line.text.Trim(false);
    const bool directive = line.text.StartsWith(wxS("<$"));
    const wxString text = directive ? DirectiveText(line.text) : wxString();
    switch (state) {
    case Outside:
      if (!directive) {
        m_lines.push_back(line);
      } else if (text.StartsWith(wxS("thumbnails"))) {
        m_insertLine = m_lines.size();
        blockSeen = true;
        m_columns = ReadColumns(text, m_columns);
        state = Block;
      }
      break;
    case Block:
      if (text.StartsWith(wxS("/thumbnails"))) {
        state = Outside;
      } else if (text.StartsWith(wxS("cell"))) {
        m_cellTemplate.clear();
        state = InCell;
      } else if (text.StartsWith(wxS("rowsep"))) {
        m_rowSepTemplate.clear();
        state = InSeparator;
      }
      break;
    case InCell:
      if (text.StartsWith(wxS("/cell")))
        state = Block;
      else
        m_cellTemplate += line.text + wxS("\n");
      break;
    case InSeparator:
      if (text.StartsWith(wxS("/rowsep")))
        state = Block;
      else
        m_rowSepTemplate += line.text + wxS("\n");
      break;
    }
  }
  if (!blockSeen)
    m_insertLine = m_lines.size();
  for (size_t i = 0; i < m_insertLine; ++i)
    FeedLine(m_context, m_lines[i].text, m_lines[i].end);
  return true;
}

void AlbumPage::AddCell(const Cell &cell)
{
  m_lines.insert(m_lines.begin() + m_insertLine++, Line{FillAlbumCell(m_cellTemplate, cell, m_context), kCrLf});
  FeedLine(m_context, wxString(), kCrLf);
  ++m_cellCount;
  // A column count of 0 would divide by zero: such a page gets no separators.
  const int columns = std::abs(m_columns);
  if (columns != 0 && m_cellCount % columns == 0) {
    m_lines.insert(m_lines.begin() + m_insertLine++, Line{m_rowSepTemplate, kCrLf});
    FeedLine(m_context, m_rowSepTemplate, kCrLf);
  }
}

std::string AlbumPage::Bytes() const
{
  std::string bytes = m_byteOrderMark ? kByteOrderMark : "";
  for (const Line &line : m_lines) {
    const wxScopedCharBuffer utf8 = line.text.utf8_str();
    bytes.append(utf8.data(), utf8.length());
    bytes += line.end;
  }
  return bytes;
}

void AlbumPage::Clear()
{
  m_lines.clear();
  m_byteOrderMark = false;
  m_cellCount = 0;
  m_insertLine = 0;
  m_columns = 9;
  m_cellTemplate.clear();
  m_rowSepTemplate.clear();
  m_context = MarkupContext();
}
