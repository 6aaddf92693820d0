/*
 * Computes MD5 digests of byte strings held whole in memory. EMD5Hash folds the full 64-byte
 * blocks straight from the caller's data, then builds the padded ending in a local buffer and
 * folds that through the same routine, Md5Blocks. The four state words carry the result from block
 * to block, and nothing survives between calls. EMD5Transform exposes a single fold for callers
 * that keep their own state; it adds no padding or length.
 */
#include "core/md5.h"

#include <string.h>

static const char kHexDigits[] = "0123456789ABCDEF";

/* s must be 1 to 31: a shift by 32 is undefined in C. The steps below use 4 to 23. */
static inline uint32_t Rotl(uint32_t x, unsigned s) { return x << s | x >> (32 - s); }

/* Little-endian 32-bit words at any alignment. */
static inline uint32_t Load32(const unsigned char *p)
{
  /* Copying through memcpy avoids the misaligned access and aliasing trouble of reading through a
     cast pointer. */
  uint32_t v;
  memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

static inline void Store32(unsigned char *p, uint32_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  memcpy(p, &v, 4);
}

/* The four round functions, written so that as much as possible can be
 * computed before `b`, the result of the step just before, is known: MD5 is a
 * chain of dependent steps and its speed is the length of that chain.  G's
 * two terms share no bits, so their sum equals their union and the term without
 * b can be added early. */
#define F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define H(b, c, d) ((b) ^ (c) ^ (d))
#define I(b, c, d) ((c) ^ ((b) | ~(d)))

/* Only `a` changes, and it is assigned twice, so it must be a plain variable. The sum groups from
   the left, which leaves the term with b for last. Sums wrap modulo 2^32, as MD5 requires. */
#define STEP(f, a, b, c, d, x, t, s)         \
  do {                                       \
    (a) = (a) + (x) + (t) + f((b), (c), (d)); \
    (a) = Rotl((a), (s)) + (b);              \
  } while (0)

/* Takes the bits of b where d is 1 and those of c where d is 0. */
#define STEP_G(a, b, c, d, x, t, s)                      \
  do {                                                   \
    (a) = (a) + (x) + (t) + ((c) & ~(d)) + ((b) & (d));  \
    (a) = Rotl((a), (s)) + (b);                          \
  } while (0)

/* Folds `blocks` consecutive 64-byte blocks at `p` into `state`. */
static void Md5Blocks(uint32_t state[4], const unsigned char *p, size_t blocks)
{
  /* With zero blocks the state is written back unchanged and `p` is never read, which lets
     EMD5Hash pass a null pointer for missing data. */
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, p += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
      x[i] = Load32(p + 4 * i);
    uint32_t aa = a, bb = b, cc = c, dd = d;

    /* The variables shift roles at each step, so the word just computed is the next step's b;
       after four steps the roles repeat. This round takes the message words in order. */
    STEP(F, a, b, c, d, x[0], 0xd76aa478, 7);
    STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12);
    STEP(F, c, d, a, b, x[2], 0x242070db, 17);
    STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22);
    STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7);
    STEP(F, d, a, b, c, x[5], 0x4787c62a, 12);
    STEP(F, c, d, a, b, x[6], 0xa8304613, 17);
    STEP(F, b, c, d, a, x[7], 0xfd469501, 22);
    STEP(F, a, b, c, d, x[8], 0x698098d8, 7);
    STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12);
    STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17);
    STEP(F, b, c, d, a, x[11], 0x895cd7be, 22);
    STEP(F, a, b, c, d, x[12], 0x6b901122, 7);
    STEP(F, d, a, b, c, x[13], 0xfd987193, 12);
    STEP(F, c, d, a, b, x[14], 0xa679438e, 17);
    STEP(F, b, c, d, a, x[15], 0x49b40821, 22);

    /* Word indexes advance by 5 modulo 16 from 1: 1, 6, 11, 0 and so on. */
    STEP_G(a, b, c, d, x[1], 0xf61e2562, 5);
    STEP_G(d, a, b, c, x[6], 0xc040b340, 9);
    STEP_G(c, d, a, b, x[11], 0x265e5a51, 14);
    STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    STEP_G(a, b, c, d, x[5], 0xd62f105d, 5);
    STEP_G(d, a, b, c, x[10], 0x02441453, 9);
    STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14);
    STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5);
    STEP_G(d, a, b, c, x[14], 0xc33707d6, 9);
    STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14);
    STEP_G(b, c, d, a, x[8], 0x455a14ed, 20);
    STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5);
    STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9);
    STEP_G(c, d, a, b, x[7], 0x676f02d9, 14);
    STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    /* Word indexes advance by 3 modulo 16 from 5. */
    STEP(H, a, b, c, d, x[5], 0xfffa3942, 4);
    STEP(H, d, a, b, c, x[8], 0x8771f681, 11);
    STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16);
    STEP(H, b, c, d, a, x[14], 0xfde5380c, 23);
    STEP(H, a, b, c, d, x[1], 0xa4beea44, 4);
    STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23);
    STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4);
    STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11);
    STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16);
    STEP(H, b, c, d, a, x[6], 0x04881d05, 23);
    STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4);
    STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11);
    STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23);

    /* Word indexes advance by 7 modulo 16 from 0. */
    STEP(I, a, b, c, d, x[0], 0xf4292244, 6);
    STEP(I, d, a, b, c, x[7], 0x432aff97, 10);
    STEP(I, c, d, a, b, x[14], 0xab9423a7, 15);
    STEP(I, b, c, d, a, x[5], 0xfc93a039, 21);
    STEP(I, a, b, c, d, x[12], 0x655b59c3, 6);
    STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    STEP(I, c, d, a, b, x[10], 0xffeff47d, 15);
    STEP(I, b, c, d, a, x[1], 0x85845dd1, 21);
    STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    STEP(I, c, d, a, b, x[6], 0xa3014314, 15);
    STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21);
    STEP(I, a, b, c, d, x[4], 0xf7537e82, 6);
    STEP(I, d, a, b, c, x[11], 0xbd3af235, 10);
    STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    STEP(I, b, c, d, a, x[9], 0xeb86d391, 21);

    /* Adding the values from before the block keeps the fold from being run backwards step by
       step. The sums also serve as the starting values of the next block. */
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

void EMD5Transform(uint32_t state[4], const uint32_t block[16])
{
  /* Storing the words as little-endian bytes lets Md5Blocks load the same values back on a host of
     either byte order. */
  unsigned char bytes[64];
  for (int i = 0; i < 16; ++i)
    Store32(bytes + 4 * i, block[i]);
  Md5Blocks(state, bytes, 1);
}

void EMD5Hash(unsigned char digest[16], char *text, const void *data, size_t length)
{
  const unsigned char *p = data;
  /* The null test comes first so that strlen never receives a null pointer; missing data hashes as
     the empty message whatever length was given. */
  if (p == NULL)
    length = 0;
  else if (length == E_NPOS)
    length = strlen(data);
  uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  Md5Blocks(state, p, length / 64);

  /* The tail, the 0x80 marker, zeros and the bit length (modulo 2^64,
   * little-endian) fill one final block, or two when fewer than 9 bytes are
   * left after the tail. */
  unsigned char tail[128];
  size_t rest = length % 64;
  /* Data may be null here, and memcpy must not get a null pointer even for zero bytes. */
  if (rest > 0)
    memcpy(tail, p + (length - rest), rest);
  /* The marker and length need 9 bytes: a rest of 55 fills exactly 64, while 56 would need 65 and
     so takes two blocks. */
  size_t tailLength = rest < 56 ? 64 : 128;
  tail[rest] = 0x80;
  memset(tail + rest + 1, 0, tailLength - rest - 1);
  /* Widening before the shift keeps the top three bits where size_t has 32 bits. A length of 3
     gives 24, stored as 0x18 followed by seven zero bytes. */
  uint64_t bits = (uint64_t)length << 3;
  for (int i = 0; i < 8; ++i)
    tail[tailLength - 8 + i] = (unsigned char)(bits >> (8 * i));
  Md5Blocks(state, tail, tailLength / 64);

  for (int i = 0; i < 4; ++i)
    Store32(digest + 4 * i, state[i]);
  /* The text needs 33 bytes: two digits per digest byte, high nibble first, so 0xD4 becomes D then
     4, and the terminating zero. */
  if (text != NULL) {
    for (int i = 0; i < 16; ++i) {
      text[2 * i] = kHexDigits[digest[i] >> 4];
      text[2 * i + 1] = kHexDigits[digest[i] & 0xF];
    }
    text[32] = '\0';
  }
}
