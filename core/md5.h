/* Kivora core library: the MD5 digest (RFC 1321).
 *
 * Used to turn seed texts into generator state (core/random.h) and exported for
 * other callers.  Allocates nothing and records no error.
 */
#ifndef KIVORA_CORE_MD5_H
#define KIVORA_CORE_MD5_H

#include <stddef.h>
#include <stdint.h>

#include "core/error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The MD5 compression function: folds one 64-byte block into `state` (the four
 * chaining words A, B, C, D).  `block` holds the block's sixteen message words
 * M[0..15], each the little-endian reading of four bytes; on this little-endian
 * platform that is the 64 bytes as they lie in memory. */
void EMD5Transform(uint32_t state[4], const uint32_t block[16]);

/* Computes the MD5 digest of `length` bytes at `data` (E_NPOS: up to the data's
 * terminating zero) into `digest` (16 bytes, the state words little-endian).
 * When `text` is not null it also receives the digest as 32 upper-case
 * hexadecimal digits, each byte high nibble first, and a terminating zero
 * (33 bytes).  A null `data` is taken as empty. */
void EMD5Hash(unsigned char digest[16], char *text, const void *data, size_t length);

#ifdef __cplusplus
}
#endif

#endif
