/* Kivora core library: orientation test, permutation and combination counts,
 * binary GCD and string hash (core/numeric.h). */
#include "core/numeric.h"

#include <math.h>

/* One orientation step relative to a vertex: 1 or -1 when the products P and
 * Q differ by more than the tolerance, else 0 (undecided, also for NaN). */
static int Orientation(long double p, long double q)
{
  long double magnitude = fabsl(p) > fabsl(q) ? fabsl(p) : fabsl(q);
  long double tolerance = 0x1p-62f * magnitude;
  if (p > q + tolerance)
    return 1;
  if (q > p + tolerance)
    return -1;
  return 0;
}

int ECCW(const long double *const points[2], size_t i, size_t j, size_t k)
{
  const long double *x = points[0];
  const long double *y = points[1];
  /* The same cross product taken relative to each vertex rounds differently;
   * the first step whose products differ clearly decides. */
  int turn = Orientation((x[j] - x[i]) * (y[k] - y[i]), (x[k] - x[i]) * (y[j] - y[i]));
  if (turn == 0)
    turn = Orientation((x[k] - x[j]) * (y[i] - y[j]), (x[i] - x[j]) * (y[k] - y[j]));
  if (turn == 0)
    turn = Orientation((x[i] - x[k]) * (y[j] - y[k]), (x[j] - x[k]) * (y[i] - y[k]));
  return turn;
}

uint32_t EPermutations(uint32_t n, uint32_t k)
{
  if (k > n)
    return 0;
  /* Unsigned arithmetic wraps: the product is taken modulo 2^32 as documented.
   * Any 34 consecutive factors hold at least 32 factors 2, so the product
   * soon becomes 0 modulo 2^32 and stays there: stop then. */
  uint32_t result = 1;
  for (uint32_t i = 0; i < k && result != 0; i++)
    result *= n - i;
  return result;
}

uint32_t ECombinations(uint32_t n, uint32_t k)
{
  if (k > n)
    return 0;
  if (k > n - k)
    k = n - k;
  if (k == 0)
    return 1;
  /* r runs through C(n, 1), C(n, 2), ..., C(n, k); each step's division is
   * exact.  With k <= n / 2 the sequence rises, so once r passes 32 bits the
   * result cannot fit; until then r * (n - i) < 2^64. */
  uint64_t r = n;
  for (uint32_t i = 1; i < k; i++) {
    r = r * (n - i) / (i + 1);
    if (r > UINT32_MAX)
      return UINT32_MAX;
  }
  return (uint32_t)r;
}

uint32_t EGCD(uint32_t a, uint32_t b)
{
  if (a == 0)
    return b;
  if (b == 0)
    return a;
  int shift = __builtin_ctz(a | b); /* the common factors 2 */
  a >>= __builtin_ctz(a);
  do {
    b >>= __builtin_ctz(b);
    if (a > b) {
      uint32_t t = a;
      a = b;
      b = t;
    }
    b -= a;
  } while (b != 0);
  return a << shift;
}

uint32_t EStringHashFLV1a(const char *text)
{
  uint32_t hash = 0;
  if (text == NULL)
    return 0;
  for (const unsigned char *c = (const unsigned char *)text; *c != 0; c++)
    hash = (hash ^ *c) * 435u;
  return hash;
}
