/* Number parsers: natural, hexadecimal, whole and real numbers. */
#include "core/scan.h"

#include <math.h>
#include <strings.h>

static int IsDigit(unsigned char c)
{
  return c >= '0' && c <= '9';
}

/* The value of a hexadecimal digit, or -1. */
static int HexValue(unsigned char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

static const char *SkipBlanks(const char *p)
{
  while (*p == ' ' || *p == '\t')
    ++p;
  return p;
}

/* Decimal digits from p on (the first one checked by the caller), modulo 2^32:
 * unsigned arithmetic wraps by definition. */
static const char *Digits(const char *p, uint32_t *value)
{
  uint32_t v = 0;
  for (; IsDigit((unsigned char)*p); ++p)
    v = v * 10u + (uint32_t)(*p - '0');
  *value = v;
  return p;
}

char *EScanNat(const char *text, uint32_t *result)
{
  if (text == NULL || result == NULL || !IsDigit((unsigned char)*text))
    return NULL;
  return (char *)Digits(text, result);
}

char *EScanHex(const char *text, uint32_t *result)
{
  if (text == NULL || result == NULL || HexValue((unsigned char)*text) < 0)
    return NULL;
  uint32_t v = 0;
  int digit;
  for (; (digit = HexValue((unsigned char)*text)) >= 0; ++text)
    v = v * 16u + (uint32_t)digit;
  *result = v;
  return (char *)text;
}

char *EScanInt(const char *text, int32_t *result)
{
  if (text == NULL || result == NULL)
    return NULL;
  const char *p = text;
  int negative = 0;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    p = SkipBlanks(p + 1);
  }
  if (!IsDigit((unsigned char)*p))
    return NULL;
  uint32_t v;
  p = Digits(p, &v);
  if (negative)
    v = 0u - v;
  /* The two's complement reading of the 32 bits (GCC and Clang define the
   * conversion of an out-of-range unsigned value as modulo 2^32). */
  *result = (int32_t)v;
  return (char *)p;
}

char *EScanWhole(const char *text, int32_t *result)
{
  return EScanInt(text, result);
}

char *EScanReal(const char *text, long double *result)
{
  if (text == NULL || result == NULL)
    return NULL;
  const char *p = SkipBlanks(text);
  long double sign = 1.0L;
  if (*p == '-' || *p == '+') {
    if (*p == '-')
      sign = -1.0L;
    p = SkipBlanks(p + 1);
  }
  if (*p != '.' && !IsDigit((unsigned char)*p)) {
    if (strncasecmp(p, "nan", 3) == 0) {
      *result = NAN;
      return (char *)p + 3;
    }
    if (strncasecmp(p, "inf", 3) == 0) {
      *result = sign * INFINITY;
      return (char *)p + 3;
    }
    return NULL;
  }
  long double value = 0.0L;
  for (; IsDigit((unsigned char)*p); ++p)
    value = value * 10.0L + (long double)(*p - '0');
  if (*p == '.') {
    ++p;
    long double scale = 1.0L;
    for (; IsDigit((unsigned char)*p); ++p) {
      scale *= 0.1; /* the double nearest to 0.1, as the format is defined */
      value += (long double)(*p - '0') * scale;
    }
  }
  if (*p == 'e' || *p == 'E') {
    int32_t exponent;
    p = EScanInt(p + 1, &exponent);
    if (p == NULL)
      return NULL;
    /* A zero mantissa stays zero: 10^exponent may overflow to infinity, and
     * 0 * infinity would be a NaN for a plain "0e5000". */
    if (value != 0.0L)
      value *= powl(10.0L, (long double)exponent);
  }
  *result = value * sign;
  return (char *)p;
}
