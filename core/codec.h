/* Kivora core library: text codecs.
 *
 * UTF-8 <-> UTF-16 conversion and its one-character building blocks, and the
 * Base64 (RFC 4648 standard alphabet, '=' padding, no line breaks) and
 * hexadecimal encodings of byte strings.
 *
 * "Wide" text here is UTF-16 in 16-bit units (char16_t: uint_least16_t in C,
 * the built-in char16_t in C++), never wchar_t, which is 32 bits on this
 * platform.  UTF-16 texts end with a 0 unit, UTF-8 texts with a 0 byte.
 *
 * Error policy: these functions work on caller buffers only, allocate nothing
 * and never touch the error record.  Invalid input gives E_NPOS (the word with
 * all bits set, "-1"); output written before the failure stays in the buffer.
 * A null output buffer means "measure only": the result is the size the
 * output would need, and an output limit is then not applied.
 */
#ifndef KIVORA_CORE_CODEC_H
#define KIVORA_CORE_CODEC_H

#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#include <uchar.h>
#endif

#include "core/error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes the code point `c` as UTF-16 into `out` (room for two units, or
 * null to measure).  Below 0x10000 one unit of the same value (surrogate
 * values 0xD800..0xDFFF included, passed through unchanged); 0x10000..0x10FFFF
 * a surrogate pair, high unit first.  Returns the units, 1 or 2, or E_NPOS
 * above 0x10FFFF with nothing written. */
size_t UTF16Encode(char16_t *out, uint32_t c);

/* Decodes one character from the UTF-16 units at `in` into *c.  A unit that is
 * not a surrogate is the character (result 1); a high surrogate followed by a
 * low one is the pair's code point (result 2).  Any other surrogate (a low one
 * first, or a high one not followed by a low one) stands for itself: *c is
 * that unit and the result is E_NPOS, meaning one unit was consumed.
 * in[1] is read only when in[0] is a high surrogate; in a 0-terminated text
 * that unit always exists. */
size_t UTF16Decode(uint32_t *c, const char16_t *in);

/* Converts the 0-terminated UTF-8 `text` to UTF-16.
 * `out` receives at most `limit` units (E_NPOS: no limit in practice); null
 * only measures, without a limit.  A character is written only when all its
 * units fit; at the limit the conversion stops and gives the units written,
 * with no terminator (kept this way on purpose: callers see a full buffer by
 * result == limit).  At the end of the text a 0 unit is written behind the
 * units when one more unit fits.
 * Accepted: the 1- to 4-byte forms, shortest form only, up to 0x10FFFF; a
 * 3-byte form of 0xD800..0xDFFF gives one unit of that value.
 * Returns the units written or needed, without the terminator, or E_NPOS for
 * invalid input (stray continuation byte, missing continuation, overlong form,
 * value above 0x10FFFF, any form of 5 or more bytes, or a null text); on
 * E_NPOS the units written so far stay, without a terminator. */
size_t UTF8ToWide(char16_t *out, const char *text, size_t limit);

/* Converts the 0-terminated UTF-16 `text` to UTF-8 (shortest forms, 1 to 4
 * bytes).  A lone surrogate is carried through as its own value (3 bytes).
 * `out` receives at most `limit` bytes (E_NPOS: no limit in practice); null
 * only measures.  A character is written only when all its bytes fit; at the
 * limit the conversion stops.  At the end a terminating zero is written when
 * one more byte fits.  A null text is treated as the empty text.
 * Returns the bytes written or needed, without the terminator. */
size_t WideToUTF8(char *out, const char16_t *text, size_t limit);

/* Encodes `length` bytes at `in` as Base64 into `text`, followed by a
 * terminating zero: the output needs Base64Encode(NULL, in, length) + 1 bytes.
 * Returns the text length n = 4 * ceil(length / 3).  A null `in` only measures
 * and gives n + 1 (the size with the terminator); a null `text` only measures
 * and gives n.  Gives E_NPOS, writing nothing, when n would not fit in a
 * size_t. */
size_t Base64Encode(char *text, const void *in, size_t length);

/* Decodes the Base64 `text` of `length` characters (E_NPOS: up to its zero)
 * into `out` (null: measure only).  The length must be a multiple of 4; the
 * padding (one or two '=') is taken from the last group of four only.
 * Returns the decoded length, 3 * groups - padding, or E_NPOS for a length
 * that is not a multiple of 4, a null text, or (when decoding) a character
 * outside the alphabet, white space and misplaced '=' included.  The measuring
 * call does not look at the characters.  On E_NPOS the bytes of the groups
 * before the bad one stay written.  A length of 0 gives 0. */
size_t Base64Decode(void *out, const char *text, size_t length);

/* Writes `length` bytes at `in` as upper-case hexadecimal digits, high nibble
 * first, and a terminating zero into `text` (2 * length + 1 bytes).  With a
 * null `text` or a null `in` nothing is written.  Returns 2 * length, or
 * E_NPOS, writing nothing, when that would not fit in a size_t. */
size_t HexEncode(char *text, const void *in, size_t length);

/* Decodes the hexadecimal `text` of `length` digits (E_NPOS: up to its zero)
 * into `out` (null: measure only); a last odd digit is ignored.  Digits 0-9,
 * A-F and a-f are accepted, the first of each pair the high nibble.  Returns
 * length / 2, or E_NPOS for any other character (the bytes of earlier pairs
 * stay written) or a null text. */
size_t HexDecode(void *out, const char *text, size_t length);

#ifdef __cplusplus
}
#endif

#endif
