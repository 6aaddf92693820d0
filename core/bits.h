/* Kivora core library: bit-string helpers of the patricia trie and its
 * searches.
 *
 * Bits are numbered from the most significant bit of byte 0: bit b is bit
 * 7 - (b mod 8) of byte b / 8.  A key of `length` bytes reads as an infinite
 * bit string: its bytes, then one zero byte (the terminator position), then
 * ones for ever.  In that order a key sorts before every longer key it starts
 * unless the longer key continues with a zero byte (61 00 62 sorts before 61),
 * and two keys are equal only when they have the same length and bytes.
 *
 * Pure functions: no state, nothing recorded.
 */
#ifndef KIVORA_CORE_BITS_H
#define KIVORA_CORE_BITS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bit `bit` of the key `bytes` of `length` bytes, extended as above: 0 for a
 * negative bit, the key's bit inside it, 0 in the byte at `length`, 1 beyond.
 * `bytes` may be null when length is 0. */
int EGetBit(const void *bytes, size_t length, int bit);

/* The number of equal leading bytes of `a` and `b`, looking at `count` bytes at
 * most (0 gives 0). */
size_t EDiffByte(const void *a, const void *b, size_t count);

/* Copies `count` bits from `src` starting at bit `srcBit` to `dest` starting at
 * bit `destBit`; destination bits outside the range keep their values.  When
 * both offsets lie at the same position within their bytes, whole bytes in the
 * middle are copied at once.  Source and destination must not overlap.
 * Returns the bit count (capped at INT32_MAX) in that aligned case, else 0;
 * nothing in the library reads the result. */
int ECopyBits(void *dest, size_t destBit, const void *src, size_t srcBit, size_t count);

/* For the trie and its searches (not exported): the first bit at which the
 * extended bit strings of the keys a (la bytes) and b (lb bytes) differ, or -1
 * when the keys are equal.  The result is at most 8 * max(la, lb) + 7. */
__attribute__((visibility("hidden"))) int64_t EFirstDiffBit(const void *a, size_t la, const void *b, size_t lb);

#ifdef __cplusplus
}
#endif

#endif
