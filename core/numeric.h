/* Kivora core library: small numeric helpers: a tolerant orientation test of
 * three points, permutation and combination counts, the binary greatest common
 * divisor and a multiplicative string hash.
 *
 * All are pure functions: no state, no allocation, no error record. */
#ifndef KIVORA_CORE_NUMERIC_H
#define KIVORA_CORE_NUMERIC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Orientation of the triangle of points i, j, k of a point set: `points[0]`
 * is the array of x coordinates, `points[1]` that of y coordinates (long
 * double), a point is named by its index into both.  Returns 1 when the turn
 * i -> j -> k is counter-clockwise (y axis pointing up), -1 when clockwise, 0
 * when the points are collinear within the tolerance, a point is repeated or a
 * coordinate is NaN.
 *
 * The two products of the cross product are compared relative to each vertex
 * in turn (i, j, then k), the first clear answer winning; "clear" means they
 * differ by more than 2^-62 of the larger magnitude, which absorbs the
 * rounding of extended-precision arithmetic.  `points`, both arrays and the
 * three indexes must be valid; nothing is checked. */
int ECCW(const long double *const points[2], size_t i, size_t j, size_t k);

/* n! / (n - k)!, the number of ordered selections of k of n, modulo 2^32; 1
 * when k is 0, 0 when k > n. */
uint32_t EPermutations(uint32_t n, uint32_t k);

/* n! / (k! (n - k)!), the number of k-subsets of n; 1 when k is 0 or n, 0 when
 * k > n.  Exact whenever the result fits in 32 bits (the running product is
 * kept in 64 bits); a result that does not fit gives 0xFFFFFFFF, found
 * without running the whole product. */
uint32_t ECombinations(uint32_t n, uint32_t k);

/* Greatest common divisor of a and b by the binary (Stein) algorithm; with
 * one argument 0 the other, so EGCD(0, 0) is 0. */
uint32_t EGCD(uint32_t a, uint32_t b);

/* A multiplicative hash of the zero-terminated `text`: h = 0, then for each
 * byte c, h = (h XOR c) * 435 modulo 2^32.  The multiplier (0x1B3) and the
 * start value (0) are the library's own, not the published 32-bit FNV-1a's
 * (16777619 and 2166136261), and are kept so that stored hashes stay valid.
 * The empty text (or a null pointer) hashes to 0. */
uint32_t EStringHashFLV1a(const char *text);

#ifdef __cplusplus
}
#endif

#endif
