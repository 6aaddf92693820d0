/* Number parsers: natural, hexadecimal, whole and real numbers. */
#include "core/scan.h"

#include <float.h>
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

/* The sign in front of an integer's digits, as EScanInt reads it: a '-' or
 * '+' (tabs and blanks may follow it), or none.  Sets `*negative` and returns
 * the pointer to what follows the sign and its blanks (`p` itself without a
 * sign). */
static const char *IntegerSign(const char *p, int *negative)
{
  *negative = *p == '-';
  return *p == '-' || *p == '+' ? SkipBlanks(p + 1) : p;
}

char *EScanInt(const char *text, int32_t *result)
{
  if (text == NULL || result == NULL)
    return NULL;
  int negative;
  const char *p = IntegerSign(text, &negative);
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

/* An exponent of a real number beyond this magnitude scales any mantissa of
 * fewer than about 80,000 digits past the extended range (10^4932 above,
 * 10^-4951 below) all the same: larger ones are held at it, so that an
 * exponent past 32 bits gives infinity or zero instead of wrapping round to a
 * small power. */
#define REAL_EXPONENT_LIMIT 100000

/* Reads the exponent of a real number as EScanInt does (a sign, tabs and
 * blanks behind it, then digits), its value held within the limit.  Returns
 * the pointer behind its digits, or null when no digit follows. */
static const char *RealExponent(const char *p, long *exponent)
{
  int negative;
  p = IntegerSign(p, &negative);
  if (!IsDigit((unsigned char)*p))
    return NULL;
  long value = 0;
  for (; IsDigit((unsigned char)*p); ++p)
    if (value < REAL_EXPONENT_LIMIT)
      value = value * 10 + (*p - '0');
  if (value > REAL_EXPONENT_LIMIT)
    value = REAL_EXPONENT_LIMIT;
  *exponent = negative ? -value : value;
  return p;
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
  /* Integer digits that no longer fit the extended range are counted as
   * powers of ten instead (they are far below its precision anyway), so that
   * a long mantissa with a negative exponent is not infinity times zero. */
  long dropped = 0;
  for (; IsDigit((unsigned char)*p); ++p) {
    if (value < LDBL_MAX / 100)
      value = value * 10.0L + (long double)(*p - '0');
    else if (dropped < REAL_EXPONENT_LIMIT)
      ++dropped;
  }
  if (*p == '.') {
    ++p;
    long double scale = 1.0L;
    for (; IsDigit((unsigned char)*p); ++p) {
      scale *= 0.1; /* the double nearest to 0.1, as the format is defined */
      value += (long double)(*p - '0') * scale;
    }
  }
  long exponent = 0;
  if (*p == 'e' || *p == 'E') {
    p = RealExponent(p + 1, &exponent);
    if (p == NULL)
      return NULL;
  }
  exponent += dropped;
  /* A zero mantissa stays zero: 10^exponent may overflow to infinity, and
   * 0 * infinity would be a NaN for a plain "0e5000". */
  if (value != 0.0L && exponent != 0) {
    long double scaled = value * powl(10.0L, (long double)exponent);
    /* The power alone may leave the range where the product does not
     * ("0.1e4933", "1000e-4953"): then it is applied in two halves. */
    if (isinf(scaled) || scaled == 0.0L) {
      long half = exponent / 2;
      scaled = value * powl(10.0L, (long double)half) * powl(10.0L, (long double)(exponent - half));
    }
    value = scaled;
  }
  *result = value * sign;
  return (char *)p;
}
