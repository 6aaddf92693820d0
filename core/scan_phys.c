/* Physical quantities: parsing a value with an SI prefix and a unit, and
 * formatting a value with the SI prefix that suits it. */
#define _POSIX_C_SOURCE 200809L /* strnlen */

#include "core/scan.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

/* An SI prefix with its factor, and the factor's inverse, to the powers 1, 2
 * and 3, kept in extended precision as the nearest values to the powers of
 * ten (computing them by multiplication would round at every step). */
typedef struct SiPrefix {
  const char *name;
  long double factor[3];
  long double inverse[3];
} SiPrefix;

static const SiPrefix kPrefixes[] = {
    {"y", {1e-24L, 1e-48L, 1e-72L}, {1e24L, 1e48L, 1e72L}},
    {"z", {1e-21L, 1e-42L, 1e-63L}, {1e21L, 1e42L, 1e63L}},
    {"a", {1e-18L, 1e-36L, 1e-54L}, {1e18L, 1e36L, 1e54L}},
    {"f", {1e-15L, 1e-30L, 1e-45L}, {1e15L, 1e30L, 1e45L}},
    {"p", {1e-12L, 1e-24L, 1e-36L}, {1e12L, 1e24L, 1e36L}},
    {"n", {1e-9L, 1e-18L, 1e-27L}, {1e9L, 1e18L, 1e27L}},
    {"u", {1e-6L, 1e-12L, 1e-18L}, {1e6L, 1e12L, 1e18L}},
    {"m", {1e-3L, 1e-6L, 1e-9L}, {1e3L, 1e6L, 1e9L}},
    {"c", {1e-2L, 1e-4L, 1e-6L}, {1e2L, 1e4L, 1e6L}},
    {"d", {1e-1L, 1e-2L, 1e-3L}, {1e1L, 1e2L, 1e3L}},
    {"da", {1e1L, 1e2L, 1e3L}, {1e-1L, 1e-2L, 1e-3L}},
    {"h", {1e2L, 1e4L, 1e6L}, {1e-2L, 1e-4L, 1e-6L}},
    {"k", {1e3L, 1e6L, 1e9L}, {1e-3L, 1e-6L, 1e-9L}},
    {"M", {1e6L, 1e12L, 1e18L}, {1e-6L, 1e-12L, 1e-18L}},
    {"G", {1e9L, 1e18L, 1e27L}, {1e-9L, 1e-18L, 1e-27L}},
    {"T", {1e12L, 1e24L, 1e36L}, {1e-12L, 1e-24L, 1e-36L}},
    {"P", {1e15L, 1e30L, 1e45L}, {1e-15L, 1e-30L, 1e-45L}},
    {"E", {1e18L, 1e36L, 1e54L}, {1e-18L, 1e-36L, 1e-54L}},
    {"Z", {1e21L, 1e42L, 1e63L}, {1e-21L, 1e-42L, 1e-63L}},
    {"Y", {1e24L, 1e48L, 1e72L}, {1e-24L, 1e-48L, 1e-72L}},
};

enum { kMicro = 6, kDeca = 10 };

/* The prefix written with the single byte c, or null. */
static const SiPrefix *OneBytePrefix(char c)
{
  for (size_t i = 0; i < sizeof kPrefixes / sizeof kPrefixes[0]; ++i)
    if (kPrefixes[i].name[0] == c && kPrefixes[i].name[1] == '\0')
      return &kPrefixes[i];
  return NULL;
}

/* The prefix written with the two bytes at q: micro as "µ" (UTF-8 C2 B5) or
 * "mk", deca as "da"; or null. */
static const SiPrefix *TwoBytePrefix(const char *q)
{
  if ((q[0] == '\xC2' && q[1] == '\xB5') || (q[0] == 'm' && q[1] == 'k'))
    return &kPrefixes[kMicro];
  if (q[0] == 'd' && q[1] == 'a')
    return &kPrefixes[kDeca];
  return NULL;
}

/* The power of a unit of `length` bytes: 2 or 3 when its first part (up to
 * the first '*' or '/') is longer than 2 bytes and ends in "²" or "³" (UTF-8
 * C2 B2, C2 B3), else 1.  So m² and m²/s have power 2, m/s² power 1. */
static int UnitPower(const char *unit, size_t length)
{
  if (length <= 2)
    return 1;
  size_t first = (size_t)(EScanFind(unit, "*/") - unit);
  if (first <= 2 || unit[first - 2] != '\xC2')
    return 1;
  if (unit[first - 1] == '\xB2')
    return 2;
  if (unit[first - 1] == '\xB3')
    return 3;
  return 1;
}

/* The text at q holds at least n bytes before its terminating zero. */
static int HoldsBytes(const char *q, size_t n)
{
  return strnlen(q, n) == n;
}

char *EScanPhys(const char *text, const char *unit, long double *result)
{
  if (text == NULL || result == NULL)
    return NULL;
  long double value;
  const char *p = EScanReal(text, &value);
  if (p == NULL)
    return NULL;
  if (unit == NULL || *unit == '\0') {
    *result = value;
    return (char *)p;
  }
  const char *q = EScanSkip(p, "\t ");
  size_t length = strlen(unit);
  int power = UnitPower(unit, length);
  const SiPrefix *prefix;
  /* Two-byte prefixes first, so that "dam" is decametres, not a "d" before
   * "am". */
  if (HoldsBytes(q, length + 2) && memcmp(q + 2, unit, length) == 0 &&
      (prefix = TwoBytePrefix(q)) != NULL) {
    *result = value * prefix->factor[power - 1];
    return (char *)q + length + 2;
  }
  if (HoldsBytes(q, length + 1) && memcmp(q + 1, unit, length) == 0 &&
      (prefix = OneBytePrefix(q[0])) != NULL) {
    *result = value * prefix->factor[power - 1];
    return (char *)q + length + 1;
  }
  *result = value;
  /* Without the unit the pointer stays where it should have started. */
  return (char *)q + (strncmp(q, unit, length) == 0 ? length : 0);
}

/* The prefixes the formatter chooses from, largest first; index -1 stands for
 * "no prefix" with the bound 1.  c, d, da and h are never chosen. */
static const int kFormatOrder[] = {19, 18, 17, 16, 15, 14, 13, 12, -1, 7, 6, 5, 4, 3, 2, 1};
enum { kYocto = 0 };

int EConvPhysPrec(char *buffer, size_t size, const char *unit, long double value, int precision)
{
  if (buffer == NULL)
    size = 0;
  if (unit == NULL || *unit == '\0')
    return snprintf(buffer, size, "%.*g", precision, (double)value);
  if (value == 0.0L)
    return snprintf(buffer, size, "0%s", unit);
  long double a = fabsl(value);
  /* A NaN lies in no interval: it is written as it is, without a prefix. */
  if (isnan(a))
    return snprintf(buffer, size, "%.*g%s", precision, (double)value, unit);
  int power = UnitPower(unit, strlen(unit));
  /* The largest prefix whose factor^power is at most a (lower bounds belong
   * to their interval); below z^power, y. */
  int chosen = kYocto;
  for (size_t i = 0; i < sizeof kFormatOrder / sizeof kFormatOrder[0]; ++i) {
    int index = kFormatOrder[i];
    long double bound = index < 0 ? 1.0L : kPrefixes[index].factor[power - 1];
    if (a >= bound) {
      chosen = index;
      break;
    }
  }
  if (chosen < 0)
    return snprintf(buffer, size, "%.*g%s", precision, (double)value, unit);
  const SiPrefix *prefix = &kPrefixes[chosen];
  return snprintf(buffer, size, "%.*g%c%s", precision,
                  (double)(value * prefix->inverse[power - 1]), prefix->name[0], unit);
}
