#include "core/codec.h"

#include <string.h>

/* Largest value of each UTF-8 form, indexed by its length in bytes; a value
 * must be larger than the entry of the next shorter form (else it is an
 * overlong form), and encoding picks the shortest form that holds it. */
static const uint32_t kUtf8FormMax[5] = {0, 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF};

static const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static const char kHexDigits[] = "0123456789ABCDEF";

size_t UTF16Encode(char16_t *out, uint32_t c)
{
  if (c < 0x10000) {
    if (out != NULL)
      out[0] = (char16_t)c;
    return 1;
  }
  if (c > 0x10FFFF)
    return E_NPOS;
  if (out != NULL) {
    out[0] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
    out[1] = (char16_t)(0xDC00 + (c & 0x3FF));
  }
  return 2;
}

size_t UTF16Decode(uint32_t *c, const char16_t *in)
{
  uint32_t first = in[0];
  if (first < 0xD800 || first > 0xDFFF) {
    *c = first;
    return 1;
  }
  if (first <= 0xDBFF) {
    uint32_t second = in[1];
    if (second >= 0xDC00 && second <= 0xDFFF) {
      *c = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
      return 2;
    }
  }
  *c = first;
  return E_NPOS;
}

/* Number of leading one bits of a byte. */
static unsigned LeadingOnes(unsigned char byte)
{
  unsigned n = 0;
  while (n < 8 && (byte & (0x80u >> n)) != 0)
    ++n;
  return n;
}

size_t UTF8ToWide(char16_t *out, const char *text, size_t limit)
{
  if (text == NULL)
    return E_NPOS;
  const unsigned char *p = (const unsigned char *)text;
  size_t count = 0;
  for (;;) {
    if (*p == 0) {
      if (out != NULL && count < limit)
        out[count] = 0;
      return count;
    }
    if (out != NULL && count >= limit)
      return count;
    uint32_t c = *p++;
    if (c >= 0x80) {
      unsigned n = LeadingOnes((unsigned char)c);
      /* n == 1: a continuation byte where a character should start.  Forms of
       * 5 bytes or more always fail (overlong or above 0x10FFFF), whatever
       * follows, so they are refused at once. */
      if (n == 1 || n >= 5)
        return E_NPOS;
      c &= 0x7Fu >> n;
      for (unsigned i = 1; i < n; ++i, ++p) {
        if ((*p & 0xC0) != 0x80) /* the terminating zero fails here too */
          return E_NPOS;
        c = (c << 6) | (*p & 0x3Fu);
      }
      if (c <= kUtf8FormMax[n - 1])
        return E_NPOS;
    }
    char16_t units[2];
    size_t needed = UTF16Encode(units, c);
    if (needed == E_NPOS)
      return E_NPOS;
    if (out != NULL) {
      if (limit - count < needed)
        return count; /* a surrogate pair that does not fit is not split */
      out[count] = units[0];
      if (needed == 2)
        out[count + 1] = units[1];
    }
    count += needed;
  }
}

/* Writes the UTF-8 form of `c` into `bytes` (room for 4) and gives its length. */
static size_t EncodeUtf8(unsigned char *bytes, uint32_t c)
{
  if (c <= kUtf8FormMax[1]) {
    bytes[0] = (unsigned char)c;
    return 1;
  }
  size_t n = c <= kUtf8FormMax[2] ? 2 : c <= kUtf8FormMax[3] ? 3 : 4;
  for (size_t i = n - 1; i > 0; --i) {
    bytes[i] = (unsigned char)(0x80 | (c & 0x3F));
    c >>= 6;
  }
  bytes[0] = (unsigned char)((0xFF00u >> n) | c); /* n leading ones */
  return n;
}

size_t WideToUTF8(char *out, const char16_t *text, size_t limit)
{
  size_t bytes = 0;
  if (text != NULL) {
    while (*text != 0) {
      if (out != NULL && bytes >= limit)
        break;
      uint32_t c;
      size_t used = UTF16Decode(&c, text);
      text += used == E_NPOS ? 1 : used; /* a lone surrogate stands for itself */
      unsigned char form[4];
      size_t n = EncodeUtf8(form, c);
      if (out != NULL) {
        if (limit - bytes < n)
          break;
        memcpy(out + bytes, form, n);
      }
      bytes += n;
    }
  }
  if (out != NULL && bytes < limit)
    out[bytes] = '\0';
  return bytes;
}

size_t Base64Encode(char *text, const void *in, size_t length)
{
  size_t groups = length / 3 + (length % 3 != 0);
  if (groups > (E_NPOS - 1) / 4)
    return E_NPOS; /* n + 1 must stay representable */
  size_t n = 4 * groups;
  if (in == NULL)
    return n + 1;
  if (text == NULL)
    return n;
  const unsigned char *p = in;
  char *t = text;
  for (; length >= 3; length -= 3, p += 3, t += 4) {
    uint32_t v = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    t[0] = kBase64Alphabet[v >> 18];
    t[1] = kBase64Alphabet[(v >> 12) & 0x3F];
    t[2] = kBase64Alphabet[(v >> 6) & 0x3F];
    t[3] = kBase64Alphabet[v & 0x3F];
  }
  if (length > 0) {
    uint32_t v = (uint32_t)p[0] << 16 | (length == 2 ? (uint32_t)p[1] << 8 : 0);
    t[0] = kBase64Alphabet[v >> 18];
    t[1] = kBase64Alphabet[(v >> 12) & 0x3F];
    t[2] = length == 2 ? kBase64Alphabet[(v >> 6) & 0x3F] : '=';
    t[3] = '=';
    t += 4;
  }
  *t = '\0';
  return n;
}

/* Value of a Base64 character, or -1 outside the alphabet. */
static int Base64Value(unsigned char ch)
{
  if (ch >= 'A' && ch <= 'Z')
    return ch - 'A';
  if (ch >= 'a' && ch <= 'z')
    return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9')
    return ch - '0' + 52;
  if (ch == '+')
    return 62;
  if (ch == '/')
    return 63;
  return -1;
}

size_t Base64Decode(void *out, const char *text, size_t length)
{
  if (text == NULL)
    return E_NPOS;
  if (length == E_NPOS)
    length = strlen(text);
  if (length == 0)
    return 0;
  /* Only whole groups are valid; taking the padding from the last group means
   * a short text such as "=" can never count padding in front of itself. */
  if (length % 4 != 0)
    return E_NPOS;
  size_t groups = length / 4;
  const char *last = text + length - 4;
  size_t pad = last[3] != '=' ? 0 : last[2] != '=' ? 1 : 2;
  size_t result = 3 * groups - pad;
  if (out == NULL)
    return result;
  unsigned char *o = out;
  const unsigned char *t = (const unsigned char *)text;
  for (size_t g = 0; g < groups; ++g, t += 4) {
    size_t chars = g + 1 < groups ? 4 : 4 - pad;
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
      int digit = i < chars ? Base64Value(t[i]) : 0;
      if (digit < 0)
        return E_NPOS;
      v = v << 6 | (uint32_t)digit;
    }
    size_t bytes = chars - 1; /* 4 characters 3 bytes, 3 two, 2 one */
    o[0] = (unsigned char)(v >> 16);
    if (bytes > 1)
      o[1] = (unsigned char)(v >> 8);
    if (bytes > 2)
      o[2] = (unsigned char)v;
    o += bytes;
  }
  return result;
}

size_t HexEncode(char *text, const void *in, size_t length)
{
  if (length > (E_NPOS - 1) / 2)
    return E_NPOS;
  if (text == NULL || in == NULL)
    return 2 * length;
  const unsigned char *p = in;
  for (size_t i = 0; i < length; ++i) {
    text[2 * i] = kHexDigits[p[i] >> 4];
    text[2 * i + 1] = kHexDigits[p[i] & 0xF];
  }
  text[2 * length] = '\0';
  return 2 * length;
}

/* Value of a hexadecimal digit, or -1. */
static int HexValue(unsigned char ch)
{
  if (ch >= '0' && ch <= '9')
    return ch - '0';
  if (ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  return -1;
}

size_t HexDecode(void *out, const char *text, size_t length)
{
  if (text == NULL)
    return E_NPOS;
  if (length == E_NPOS)
    length = strlen(text);
  size_t bytes = length / 2; /* a last odd digit is ignored */
  if (out == NULL)
    return bytes;
  unsigned char *o = out;
  for (size_t i = 0; i < bytes; ++i) {
    int high = HexValue((unsigned char)text[2 * i]);
    int low = HexValue((unsigned char)text[2 * i + 1]);
    if (high < 0 || low < 0)
      return E_NPOS;
    o[i] = (unsigned char)(high << 4 | low);
  }
  return bytes;
}
