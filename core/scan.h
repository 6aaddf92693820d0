/* Kivora core library: text scanning and number parsing.
 *
 * Small scanners over zero-terminated byte texts (UTF-8 or any 8-bit text):
 * skipping and finding bytes of a set, a Boyer-Moore substring search, parsers
 * of natural, whole, hexadecimal and real numbers, a parser of physical
 * quantities with SI prefixes and units, and the formatter that picks an SI
 * prefix for a value.  Every scanner reads the text in place and returns a
 * pointer into it; only EScanSearchInit allocates.
 *
 * Error policy: the scanners record nothing in the error record.  A parser
 * signals failure by a null result and then leaves its result untouched; the
 * search signals "not found" by null.  Integer parsers wrap modulo 2^32
 * without notice (intended: they read counters and ids that callers know to
 * fit); real numbers follow extended-precision arithmetic, so an overflow
 * gives infinity.  No parser skips blanks in front of its number except
 * EScanReal and those built on it.
 *
 * Character sets: a zero-terminated text of bytes.  Its terminating zero is
 * never a member, so EScanSkip always stops at the text's terminating zero and
 * EScanFind stops there when no member occurs.  Callers keep their sets in
 * ascending unsigned byte order (as EScanSort leaves them) and the scanners
 * accept any order.
 *
 * Like strchr, the scanners take a const text and return a plain pointer into
 * it, so that a caller holding a writable text can write through the result.
 */
#ifndef KIVORA_CORE_SCAN_H
#define KIVORA_CORE_SCAN_H

#include <stddef.h>
#include <stdint.h>

#include "core/error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sorts the bytes of `set` in place in ascending unsigned order (duplicates
 * kept).  Returns `set`; null gives null. */
char *EScanSort(char *set);

/* Returns a pointer to the first byte of `text` that is not in `set`: the
 * terminating zero when every byte is.  An empty text gives the text itself,
 * a null or empty set the text itself; a null text gives null. */
char *EScanSkip(const char *text, const char *set);

/* Returns a pointer to the first byte of `text` that is in `set`: the
 * terminating zero when none is.  A null or empty set gives the terminating
 * zero; a null text gives null. */
char *EScanFind(const char *text, const char *set);

/* Search tables of a pattern of m bytes, one heap block laid out as
 *   1. the bad-character table: 256 size_t words, one per byte value;
 *   2. one size_t word: m;
 *   3. a copy of the m pattern bytes: the handle points here;
 *   4. the good-suffix table: m size_t words directly behind the copy, not
 *      aligned (read through memcpy).
 * The 257 words in front of the handle are always there, but both tables are
 * filled only for m >= 3 (shorter patterns are searched without them); for m
 * of 1 or 2 the block ends with the copy, for m = 0 with the length word.  There is no freeing operation:
 * free the block with the C runtime's free() at EScanSearchBlock(handle),
 * E_SCAN_SEARCH_HEAD_WORDS words before the handle. */
#define E_SCAN_SEARCH_HEAD_WORDS 257

/* The start of the block of the search tables whose handle is `handle` (not
 * null): the address to give to free(). */
static inline void *EScanSearchBlock(const void *handle)
{
  return (char *)(uintptr_t)handle - E_SCAN_SEARCH_HEAD_WORDS * sizeof(size_t);
}

/* Makes the search tables for the `length` bytes at `pattern` (E_NPOS: up to
 * its terminating zero).  Returns the handle, owned by the caller (see
 * EScanSearchBlock), or null when the pattern is null or memory could not be
 * had (nothing recorded). */
char *EScanSearchInit(const char *pattern, size_t length);

/* Returns a pointer to the first occurrence of the pattern of `handle` in the
 * `length` bytes at `text` (which may contain zero bytes), or null.  An empty
 * pattern gives `text`; a pattern longer than the text, a null handle or text,
 * and the length E_NPOS (the length must be given) give null. */
char *EScanSearch(const char *handle, const char *text, size_t length);

/* Reads a natural number: decimal digits from the first byte on, accumulated
 * modulo 2^32.  Returns the pointer behind the last digit and writes *result;
 * null (result untouched) when the first byte is not a digit or an argument is
 * null. */
char *EScanNat(const char *text, uint32_t *result);

/* Reads a hexadecimal number (0-9, A-F, a-f; no "0x" prefix) modulo 2^32, like
 * EScanNat.  Over "0x1f" it reads 0 and points at the x. */
char *EScanHex(const char *text, uint32_t *result);

/* Reads a whole number: an optional '-' or '+' at the first byte, tabs and
 * blanks behind the sign only, then decimal digits; the value times the sign
 * modulo 2^32.  Returns the pointer behind the last digit, or null (result
 * untouched) when no digit follows or an argument is null.  A text that starts
 * with a blank is refused. */
char *EScanInt(const char *text, int32_t *result);

/* Exactly EScanInt. */
char *EScanWhole(const char *text, int32_t *result);

/* Reads a real number in extended precision: tabs and blanks, an optional sign
 * with tabs and blanks behind it, then digits with one optional '.' (passed
 * over even when no fraction digits follow; a leading '.' means an integer
 * part 0) and an optional exponent 'e' or 'E' written as for EScanInt; or
 * "nan" (a quiet NaN, sign ignored) or "inf" (signed infinity), in any case.
 * The fraction is accumulated digit by digit with a scale that is multiplied
 * by the double nearest to 0.1, so the last bits may differ from strtold's.
 * Unlike EScanInt's, the exponent does not wrap: one past 32 bits gives
 * infinity or zero ("1e3000000000" is infinity).  A value in the extended
 * range is found even when its mantissa or its power of ten alone is not
 * ("0.1e4933", a mantissa of 5000 digits with the exponent -4990).
 * Returns the pointer behind the last byte used, or null (result untouched)
 * when no number starts there, the exponent has no digits ("1e", "1e+"), or an
 * argument is null. */
char *EScanReal(const char *text, long double *result);

/* Reads a physical quantity: a real number (EScanReal), then, when `unit` is
 * neither null nor empty, tabs and blanks and the unit with an optional SI
 * prefix (Y Z E P T G M k h da d c m u n p f a z y, micro also as "µ" or
 * "mk"; case matters).  The value is scaled by the prefix's factor to the
 * unit's power: 3 for a unit whose first part (up to '*' or '/') ends in "³",
 * 2 for one ending in "²", else 1 ("m²/s" has power 2, "m/s²" power 1).
 * Returns the pointer behind the unit; when the unit is missing the value is
 * unscaled and the pointer is where the unit should have started, so the
 * caller can tell.  Null (result untouched) when the text or the result
 * address is null or the text holds no number. */
char *EScanPhys(const char *text, const char *unit, long double *result);

/* Formats `value` with `precision` significant digits ("%.*g") followed by
 * the SI prefix that brings it to the range [1, 1000) (c, d, da and h are
 * never chosen; micro is written u) and `unit`, e.g. "1.5ms", "2km²", "0s".
 * Without a unit (null or empty) only the number is written.  A NaN is written
 * without a prefix ("nans").  Writes at most `size` bytes with the C99
 * snprintf rules (a null buffer is taken as size 0) and returns the length of
 * the full text. */
int EConvPhysPrec(char *buffer, size_t size, const char *unit, long double value, int precision);

#ifdef __cplusplus
}
#endif

#endif
