/* Kivora core library: the comparison functions of core/sort.h.
 *
 * Items are read through memcpy: the callers' records (pool free-block pairs,
 * tree keys, bytes of a character set) need no alignment. */
#include "core/sort.h"

#include <stdint.h>
#include <string.h>

static uint32_t ReadNat(const void *item, size_t index)
{
  uint32_t value;
  memcpy(&value, (const char *)item + index * sizeof value, sizeof value);
  return value;
}

static int32_t ReadWhole(const void *item, size_t index)
{
  int32_t value;
  memcpy(&value, (const char *)item + index * sizeof value, sizeof value);
  return value;
}

static long double ReadReal(const void *item, size_t index)
{
  long double value;
  memcpy(&value, (const char *)item + index * sizeof value, sizeof value);
  return value;
}

/* The comparisons written once per type; both tests false (a NaN among the
 * reals) gives 0. */
static int OrderNat(uint32_t a, uint32_t b) { return (a > b) - (a < b); }
static int OrderWhole(int32_t a, int32_t b) { return (a > b) - (a < b); }
static int OrderReal(long double a, long double b) { return (a > b) - (a < b); }

int ECmpByte(const void *a, const void *b)
{
  return OrderNat(*(const unsigned char *)a, *(const unsigned char *)b);
}

int ECmpNat(const void *a, const void *b) { return OrderNat(ReadNat(a, 0), ReadNat(b, 0)); }

int ECmpNatPair(const void *a, const void *b)
{
  int order = OrderNat(ReadNat(a, 0), ReadNat(b, 0));
  return order != 0 ? order : OrderNat(ReadNat(a, 1), ReadNat(b, 1));
}

int ECmpNat1(const void *a, const void *b) { return OrderNat(ReadNat(a, 1), ReadNat(b, 1)); }

int ECmpWhole(const void *a, const void *b) { return OrderWhole(ReadWhole(a, 0), ReadWhole(b, 0)); }

int ECmpWholePair(const void *a, const void *b)
{
  int order = OrderWhole(ReadWhole(a, 0), ReadWhole(b, 0));
  return order != 0 ? order : OrderWhole(ReadWhole(a, 1), ReadWhole(b, 1));
}

int ECmpWhole1(const void *a, const void *b) { return OrderWhole(ReadWhole(a, 1), ReadWhole(b, 1)); }

int ECmpReal(const void *a, const void *b) { return OrderReal(ReadReal(a, 0), ReadReal(b, 0)); }

int ECmpRealPair(const void *a, const void *b)
{
  int order = OrderReal(ReadReal(a, 0), ReadReal(b, 0));
  return order != 0 ? order : OrderReal(ReadReal(a, 1), ReadReal(b, 1));
}

int ECmpReal1(const void *a, const void *b) { return OrderReal(ReadReal(a, 1), ReadReal(b, 1)); }
