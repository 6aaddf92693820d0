// The photo lists' order as bytes (photokey.h).
#include "catalogue/photokey.h"

#include <cstring>
#include <cwctype>
#include <vector>

namespace {

// The longest code of one character.
constexpr size_t kMaxCodeBytes = 7;

// Appends the code of the folded character value `folded` (any 32-bit value,
// as towlower gives it) at `out`: value + 1 in the layout of UTF-8 extended
// to seven bytes.  Longer codes have larger first bytes and each length
// keeps the order of its values in its bytes, so the codes compare as the
// values do; + 1 keeps the zero byte for the separator.  Returns the end.
unsigned char *AppendCode(unsigned char *out, uint32_t folded)
{
  const uint64_t v = uint64_t{folded} + 1;
  if (v < 0x80) {
    *out++ = static_cast<unsigned char>(v);
    return out;
  }
  // Bytes after the first and the marker of the first, by length.
  int more;
  unsigned char lead;
  if (v < 0x800) {
    more = 1;
    lead = 0xC0;
  } else if (v < 0x10000) {
    more = 2;
    lead = 0xE0;
  } else if (v < 0x200000) {
    more = 3;
    lead = 0xF0;
  } else if (v < 0x4000000) {
    more = 4;
    lead = 0xF8;
  } else if (v < 0x80000000) {
    more = 5;
    lead = 0xFC;
  } else {
    more = 6;
    lead = 0xFE; // up to 2^32 fits in the 36 bits of six more bytes
  }
  *out++ = static_cast<unsigned char>(lead | (more < 6 ? v >> (6 * more) : 0));
  for (int k = more - 1; k >= 0; --k)
    *out++ = static_cast<unsigned char>(0x80 | ((v >> (6 * k)) & 0x3F));
  return out;
}

unsigned char *AppendFolded(unsigned char *out, const wxString &text)
{
  // A text of the toolkit is a run of wchar_t here (as CompareNoCase reads it).
  static_assert(sizeof(wxStringCharType) == sizeof(wchar_t), "wxString holds wchar_t");
  const wchar_t *chars = text.wx_str();
  for (size_t i = 0, n = text.length(); i < n; ++i)
    out = AppendCode(out, static_cast<uint32_t>(towlower(static_cast<wint_t>(chars[i]))));
  return out;
}

} // namespace

void PhotoSortKey::Assign(const wxString &name, const wxString &folder)
{
  // Written at once into room for the longest codes, then kept as long as
  // it came out.
  unsigned char local[512];
  const size_t room = (name.length() + folder.length()) * kMaxCodeBytes + 1;
  std::vector<unsigned char> large;
  unsigned char *bytes = local;
  if (room > sizeof local) {
    large.resize(room);
    bytes = large.data();
  }
  unsigned char *end = AppendFolded(bytes, name);
  *end++ = 0;
  end = AppendFolded(end, folder);
  m_size = static_cast<uint32_t>(end - bytes);
  if (m_size <= kInlineBytes) {
    m_heap.reset();
    std::memcpy(m_inline, bytes, m_size);
  } else {
    m_heap.reset(new unsigned char[m_size]);
    std::memcpy(m_heap.get(), bytes, m_size);
  }
}

int PhotoSortKey::Compare(const PhotoSortKey &a, const PhotoSortKey &b)
{
  const size_t common = a.m_size < b.m_size ? a.m_size : b.m_size;
  const int order = std::memcmp(a.Data(), b.Data(), common);
  if (order != 0)
    return order < 0 ? -1 : 1;
  return a.m_size == b.m_size ? 0 : a.m_size < b.m_size ? -1 : 1;
}
