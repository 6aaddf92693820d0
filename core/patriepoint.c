/* Points as trie keys: interleaving coordinates into Morton keys and back,
 * and the distances that the nearest-neighbour searches measure. */
#include <math.h>

#include "core/patrieptr.h"
#include "core/patriewalk.h"

int EInterleaveBits(void *dest, const void *src, size_t d, size_t w, int flags)
{
  size_t bytes;
  if (ECoreSizeMulAdd(d, w, 0, &bytes) != 0 || bytes > E_NPOS / 8)
    return ESetError(E_ARG, NULL);
  if (bytes == 0)
    return 0;
  if (dest == NULL || src == NULL)
    return ESetError(E_ARG, NULL);
  unsigned char *out = dest;
  const unsigned char *in = src;
  /* Key bit b, counted from 0, takes the bits of the coordinates' bytes from
   * the most significant byte and bit down, coordinate 0 first: bit b is bit
   * 7 - (m mod 8) of byte w - 1 - m / 8 of coordinate b mod d, m = b / d.
   * Both directions gather eight bits in a register and store whole bytes. */
  if (flags & E_INTERLEAVE_SPLIT) {
    for (size_t i = 0; i < d; ++i)
      for (size_t j = w, b = i; j-- > 0;) {
        unsigned acc = 0;
        for (unsigned bit = 0; bit < 8; ++bit, b += d)
          acc = acc << 1 | ((in[b >> 3] >> (7 - (b & 7))) & 1u);
        out[i * w + j] = (unsigned char)acc;
      }
  } else {
    size_t b = 0;
    unsigned acc = 0;
    for (size_t j = w; j-- > 0;)
      for (unsigned bit = 8; bit-- > 0;)
        for (size_t i = 0; i < d; ++i) {
          acc = acc << 1 | ((in[i * w + j] >> bit) & 1u);
          if ((++b & 7) == 0) {
            out[(b >> 3) - 1] = (unsigned char)acc;
            acc = 0;
          }
        }
  }
  if (flags & E_INTERLEAVE_SIGNED) {
    /* Inverting each coordinate's top bit maps two's complement order onto
     * unsigned order. */
    if (flags & E_INTERLEAVE_SPLIT)
      for (size_t i = 0; i < d; ++i)
        out[i * w + w - 1] ^= 0x80u;
    else
      for (size_t i = 0; i < d; ++i)
        out[i >> 3] ^= (unsigned char)(0x80u >> (i & 7));
  }
  return 0;
}

/* Coordinate i of a coordinate array of w (1..4) bytes per coordinate. */
static inline uint32_t Coordinate(const unsigned char *p, size_t i, size_t w)
{
  uint32_t value = 0;
  p += i * w;
  for (size_t k = w; k-- > 0;)
    value = value << 8 | p[k];
  return value;
}

/* The distance functions' argument check: -3 recorded, or 0. */
static int CheckPoints(const void *a, const void *b, size_t d, size_t w)
{
  if (d > E_PATRIE_MAX_DIMS)
    return ESetError(E_ARG, E_MSG_DIM_HIGH, d, E_PATRIE_MAX_DIMS);
  if (d == 0)
    return ESetError(E_ARG, E_MSG_DIM_LOW, d, (size_t)1);
  if (w == 0 || w > E_PATRIE_MAX_WIDTH)
    return ESetError(E_ARG, E_MSG_WIDTH, w, E_PATRIE_MAX_WIDTH);
  if (a == NULL || b == NULL)
    return ESetError(E_ARG, NULL);
  return 0;
}

long double EDistanceManhattan(const void *a, const void *b, size_t d, size_t w)
{
  if (CheckPoints(a, b, d, w) != 0)
    return E_ARG;
  long double sum = 0;
  for (size_t i = 0; i < d; ++i) {
    uint32_t x = Coordinate(a, i, w), y = Coordinate(b, i, w);
    sum += (long double)(x > y ? x - y : y - x);
  }
  return sum;
}

long double EDistanceEuclid(const void *a, const void *b, size_t d, size_t w)
{
  if (CheckPoints(a, b, d, w) != 0)
    return E_ARG;
  /* Each square is below 2^64 and so exact in the 64-bit mantissa; the
   * nearest-neighbour search sums its exact differences in the same order,
   * so both give the same value. */
  long double sum = 0;
  for (size_t i = 0; i < d; ++i) {
    uint32_t x = Coordinate(a, i, w), y = Coordinate(b, i, w);
    long double diff = (long double)(x > y ? x - y : y - x);
    sum += diff * diff;
  }
  return sqrtl(sum);
}

uint32_t EMaxDiff(const void *a, const void *b)
{
  if (a == NULL || b == NULL)
    return 0;
  const EStoreHeader *ha = EStoreHead(a), *hb = EStoreHead(b);
  if (ha->room == E_NPOS || hb->room == E_NPOS || ha->itemSize > 4 || hb->itemSize > 4) {
    ESetError(E_INVALID, NULL);
    return 0;
  }
  size_t count = ha->amount < hb->amount ? ha->amount : hb->amount;
  uint32_t most = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t x = Coordinate(a, i, ha->itemSize), y = Coordinate(b, i, hb->itemSize);
    uint32_t diff = x > y ? x - y : y - x;
    if (diff > most)
      most = diff;
  }
  return most;
}
