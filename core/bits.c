/* Bit-string helpers: extended key bits, common prefixes and bit copies. */
#include "core/bits.h"

#include <limits.h>
#include <string.h>

int EGetBit(const void *bytes, size_t length, int bit)
{
  if (bit < 0)
    return 0;
  size_t byte = (size_t)bit >> 3;
  if (byte < length)
    return (((const unsigned char *)bytes)[byte] >> (7 - (bit & 7))) & 1;
  return byte != length; /* the terminator byte reads 0, everything after 1 */
}

size_t EDiffByte(const void *a, const void *b, size_t count)
{
  const unsigned char *p = a, *q = b;
  size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  /* Eight bytes at a time: keys such as file paths share long prefixes. */
  for (; i + 8 <= count; i += 8) {
    uint64_t x, y;
    memcpy(&x, p + i, 8);
    memcpy(&y, q + i, 8);
    if (x != y)
      return i + (size_t)(__builtin_ctzll(x ^ y) >> 3);
  }
#endif
  while (i < count && p[i] == q[i])
    ++i;
  return i;
}

/* The position of the highest set bit of a non-zero byte, counted from the most
 * significant bit (0 for 0x80 and above). */
static int FirstSetBit(unsigned x)
{
  return __builtin_clz(x) - (int)(sizeof(unsigned) * CHAR_BIT - 8);
}

/* Byte i of a key extended by its terminator and the trailing ones. */
static unsigned ExtendedByte(const unsigned char *key, size_t length, size_t i)
{
  return i < length ? key[i] : i == length ? 0u : 0xFFu;
}

int64_t EFirstDiffBit(const void *a, size_t la, const void *b, size_t lb)
{
  const unsigned char *p = a, *q = b;
  size_t common = la < lb ? la : lb;
  size_t i = EDiffByte(p, q, common);
  if (i < common)
    return (int64_t)(8 * i) + FirstSetBit(p[i] ^ q[i]);
  if (la == lb)
    return -1;
  /* One key starts the other: from the shorter one's terminator on, compare
   * the extended bytes; at the longer one's terminator at the latest they
   * differ (0 against the shorter one's ones). */
  size_t longest = la > lb ? la : lb;
  for (; i <= longest; ++i) {
    unsigned x = ExtendedByte(p, la, i) ^ ExtendedByte(q, lb, i);
    if (x != 0)
      return (int64_t)(8 * i) + FirstSetBit(x);
  }
  return -1; /* not reached */
}

/* Sets or clears bit `bit` of `bytes`. */
static void PutBit(unsigned char *bytes, size_t bit, int value)
{
  unsigned char mask = (unsigned char)(0x80u >> (bit & 7));
  if (value)
    bytes[bit >> 3] |= mask;
  else
    bytes[bit >> 3] &= (unsigned char)~mask;
}

static int TakeBit(const unsigned char *bytes, size_t bit)
{
  return (bytes[bit >> 3] >> (7 - (bit & 7))) & 1;
}

/* Merges the bits of `from` selected by `mask` into *to. */
static void MergeByte(unsigned char *to, unsigned char from, unsigned char mask)
{
  *to = (unsigned char)((*to & ~mask) | (from & mask));
}

int ECopyBits(void *dest, size_t destBit, const void *src, size_t srcBit, size_t count)
{
  unsigned char *d = dest;
  const unsigned char *s = src;
  if (count == 0)
    return 0;
  if ((destBit & 7) != (srcBit & 7)) {
    for (size_t k = 0; k < count; ++k)
      PutBit(d, destBit + k, TakeBit(s, srcBit + k));
    return 0;
  }
  int result = count > INT32_MAX ? INT32_MAX : (int)count;
  d += destBit >> 3;
  s += srcBit >> 3;
  unsigned shift = (unsigned)(destBit & 7);
  if (shift + count <= 8) { /* within one byte */
    unsigned char mask = (unsigned char)((0xFFu >> shift) & (0xFFu << (8 - shift - count)));
    MergeByte(d, *s, mask);
    return result;
  }
  if (shift != 0) { /* the partial first byte */
    MergeByte(d++, *s++, (unsigned char)(0xFFu >> shift));
    count -= 8 - shift;
  }
  memcpy(d, s, count >> 3);
  d += count >> 3;
  s += count >> 3;
  if ((count & 7) != 0) /* the partial last byte */
    MergeByte(d, *s, (unsigned char)(0xFFu << (8 - (count & 7))));
  return result;
}
