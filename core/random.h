/* Kivora core library: pseudo-random generators.
 *
 * Three generators behind one selectable entry point, ERandom: Marsaglia's
 * SUPER KISS (2009, 32-bit form: lag table of 41265 words, multiplier 640),
 * which is selected at start and also seeds the others; the Mersenne twister
 * MT19937; and the C runtime's rand.  ERandomInit seeds them from the MD5
 * digest of a seed text (or of the clock) and selects one.
 *
 * The generator state is process-wide and unlocked, like the error record: one
 * thread at a time.  Without ERandomInit the generators start from fixed
 * values, so a program's sequence is the same at every run: SUPER KISS from
 * its published start values (xorshift 521288629, congruential 1236789, carry
 * 362), its lag table built inside the first draw; the twister, when called
 * directly, from 5489 by the library's own seeding rule (not the one of the
 * MT19937 reference).
 *
 * None of these functions allocates; only ETestRandom records an error.
 */
#ifndef KIVORA_CORE_RANDOM_H
#define KIVORA_CORE_RANDOM_H

#include <stdint.h>

#include "core/error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next number of the Mersenne twister: in [0, n), the raw tempered 32-bit
 * word taken modulo n, or the whole word when n is 0.  Seeds itself from 5489
 * at the first call when ERandomInit never seeded it. */
uint32_t ERandomMT(uint32_t n);

/* The next number of the C runtime's rand (0 .. RAND_MAX): with n = 0 that
 * value, else r * n / (RAND_MAX + 1) truncated, which is in [0, n).  Seeded by
 * ERandomInit with the kind "std" (or by whoever calls srand). */
uint32_t ERandomStd(uint32_t n);

/* The next SUPER KISS number: in [0, n), the 32-bit draw modulo n, or the whole
 * draw when n is 0. */
uint32_t ERandomKISS(uint32_t n);

/* The selected generator's next number for n (see ERandomInit). */
uint32_t ERandom(uint32_t n);

/* Reseeds every generator and selects one.
 * `seed` (null: a text made from the local time, as ctime writes it, and ETime)
 * is hashed with MD5; the digest gives SUPER KISS its congruential word (bytes
 * 0-3, little-endian), xorshift word (bytes 12-15) and carry (bytes 6-9, modulo
 * 640), and its lag table is built anew at the next draw.
 * `kind`, compared without regard to ASCII case: "mt" fills the twister with
 * 624 SUPER KISS draws (it twists at its next call) and selects it; "std"
 * seeds rand (srand) with one SUPER KISS draw and selects it; anything else,
 * or null, selects SUPER KISS.  Returns 0. */
int ERandomInit(const char *kind, const char *seed);

/* Known-answer self-test of the three generators: the twister against the
 * value the MT19937 reference gives at its 10000th draw from 5489, and against
 * the library's own seeding; SUPER KISS from its start values (across a
 * refill of its table) and from a seed text; and the scaling of rand's values.
 * It runs on a private copy of the state: the caller's sequences, the
 * selection and rand's state are left as they were.
 * Returns 0 when every answer matches, else -6 with the message
 * "Random generator %s gives %u instead of %u." (generator, got, expected). */
int ETestRandom(void);

/* For tests: puts every generator back to its start state, SUPER KISS
 * selected.  Not exported from the program. */
__attribute__((visibility("hidden"))) void ERandomReset(void);

#ifdef __cplusplus
}
#endif

#endif
