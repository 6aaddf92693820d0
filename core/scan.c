/* Character sets: sorting a set, skipping and finding its bytes in a text.
 *
 * The catalogue walks every folder database and "descript.ion" file with
 * EScanSkip and EScanFind, so these two are built for speed.  Membership is
 * decided once per call for the whole set, which gives the same answers as a
 * binary search over a sorted set per text byte, in any order of the set:
 * - sets of up to SCAN_SIMD_MEMBERS bytes (every set the program uses): 16
 *   text bytes at a time are compared with each member (SSE2, part of every
 *   x86-64 processor);
 * - larger sets: a 256-bit set built once per call, looked up for 16 text
 *   bytes at a time with SSSE3 shuffles where the processor has them, else a
 *   256-entry table, one byte per step.
 */
#include "core/scan.h"

#include <string.h>

/* Under AddressSanitizer the walks read exactly the bytes up to the stopping
 * one, so that a caller's text without its terminating zero is reported; the
 * fast walks read whole aligned groups around the text, which it would report
 * as well.  The tests check the fast walks against the page bounds. */
#if defined(__SANITIZE_ADDRESS__)
#define SCAN_EXACT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCAN_EXACT 1
#endif
#endif

#if defined(__SSE2__) && !defined(SCAN_EXACT)
#include <emmintrin.h>
#define SCAN_SIMD 1
#define SCAN_SIMD_MEMBERS 16
#endif

#define SCAN_INLINE __attribute__((always_inline)) static inline

/* The smallest page size of the platforms we run on: a read that stays
 * inside an aligned block of this size cannot fault when one byte of it is
 * readable. */
#define SCAN_PAGE 4096

/* The length of a set, counted no further than limit + 1. */
static size_t SetLength(const char *set, size_t limit)
{
  size_t length = 0;
  if (set != NULL)
    while (length <= limit && set[length] != '\0')
      ++length;
  return length;
}

/* Walks the text with a table in which go[c] is 1 for every byte the walk
 * passes over: the members for a skip, the other bytes for a find; go[0] is
 * always 0.  The walk for processors without the vector instructions and for
 * AddressSanitizer builds; it reads exactly the bytes up to the stopping one. */
static char *ScanTable(const char *text, const char *set, int find)
{
  unsigned char go[256];
  memset(go, find, sizeof go);
  for (const unsigned char *s = (const unsigned char *)set; *s != 0; ++s)
    go[*s] = (unsigned char)!find;
  go[0] = 0;
  const unsigned char *p = (const unsigned char *)text;
  while (go[*p])
    ++p;
  return (char *)p;
}

#ifdef SCAN_SIMD
/* The vector scan reads whole aligned 16-byte chunks, starting at the chunk
 * that holds the text's first byte and ending at the chunk that holds the
 * stopping byte.  An aligned chunk never crosses a page, so nothing outside
 * the pages of the text is read; the bytes of the chunks in front of the text
 * and behind the stopping byte are masked out of the result. */
SCAN_INLINE __m128i LoadChunk(const char *p)
{
  return _mm_load_si128((const __m128i *)(const void *)p);
}

/* 0xFF in every lane of `chunk` that holds one of the k members. */
SCAN_INLINE __m128i Members(__m128i chunk, const __m128i *member, size_t k)
{
  __m128i hit = _mm_cmpeq_epi8(chunk, member[0]);
#pragma GCC unroll 16
  for (size_t i = 1; i < k; ++i)
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, member[i]));
  return hit;
}

/* 0xFF in every lane that ends the walk: for a find, a member or the zero;
 * for a skip, a byte that is no member (the zero is never one). */
SCAN_INLINE __m128i Stops(__m128i chunk, const __m128i *member, size_t k, int find)
{
  __m128i hit = Members(chunk, member, k);
  if (find)
    return _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, _mm_setzero_si128()));
  return _mm_xor_si128(hit, _mm_set1_epi8(-1));
}

SCAN_INLINE unsigned StopMask(const char *p, const __m128i *member, size_t k, int find)
{
  return (unsigned)_mm_movemask_epi8(Stops(LoadChunk(p), member, k, find));
}

/* Inlined with constant k and find, so that each case below gets its own
 * unrolled comparisons with the members held in registers.  A byte given
 * twice in the set costs one more comparison and changes nothing. */
SCAN_INLINE char *ScanVector(const char *text, const char *set, size_t k, int find)
{
  __m128i member[SCAN_SIMD_MEMBERS];
#pragma GCC unroll 16
  for (size_t i = 0; i < k; ++i)
    member[i] = _mm_set1_epi32((int)((unsigned char)set[i] * 0x01010101u));
  const char *p;
  unsigned stop;
  if (((uintptr_t)text & (SCAN_PAGE - 1)) <= SCAN_PAGE - 16) {
    /* The 16 bytes from the text's start lie in its page: most short walks
     * end inside them.  The aligned chunks then start behind the first that
     * overlaps them (the bytes seen twice are known not to stop). */
    stop = (unsigned)_mm_movemask_epi8(Stops(_mm_loadu_si128((const __m128i *)(const void *)text),
                                             member, k, find));
    if (stop != 0)
      return (char *)text + __builtin_ctz(stop);
    p = (const char *)((uintptr_t)text & ~(uintptr_t)15);
    stop = 0;
  } else {
    /* Near a page end: the aligned chunk that holds the first byte, without
     * the lanes in front of the text. */
    uintptr_t misalign = (uintptr_t)text & 15;
    p = text - misalign;
    stop = StopMask(p, member, k, find) & (0xFFFFu << misalign);
  }
  /* Single chunks up to a 64-byte boundary, so that the four chunks of each
   * step below lie in one 64-byte line and so in one page. */
  for (;;) {
    if (stop != 0)
      return (char *)p + __builtin_ctz(stop);
    p += 16;
    if (((uintptr_t)p & 63) == 0)
      break;
    stop = StopMask(p, member, k, find);
  }
  for (;; p += 64) {
    __m128i s0 = Stops(LoadChunk(p), member, k, find);
    __m128i s1 = Stops(LoadChunk(p + 16), member, k, find);
    __m128i s2 = Stops(LoadChunk(p + 32), member, k, find);
    __m128i s3 = Stops(LoadChunk(p + 48), member, k, find);
    __m128i any = _mm_or_si128(_mm_or_si128(s0, s1), _mm_or_si128(s2, s3));
    if (_mm_movemask_epi8(any) != 0)
      break;
  }
  for (;; p += 16) {
    stop = StopMask(p, member, k, find);
    if (stop != 0)
      return (char *)p + __builtin_ctz(stop);
  }
}

/* A set of 1 to SCAN_SIMD_MEMBERS bytes. */
SCAN_INLINE char *ScanSmallSet(const char *text, const char *set, size_t k, int find)
{
#define SCAN_CASE(n) \
  case n:            \
    return ScanVector(text, set, n, find);
  switch (k) {
    SCAN_CASE(1)
    SCAN_CASE(2)
    SCAN_CASE(3)
    SCAN_CASE(4)
    default: {
      /* Larger sets are padded with their first byte to the full width, so
       * that one unrolled body serves them all. */
      char padded[SCAN_SIMD_MEMBERS];
      memset(padded, set[0], sizeof padded);
      memcpy(padded, set, k);
      return ScanVector(text, padded, SCAN_SIMD_MEMBERS, find);
    }
  }
#undef SCAN_CASE
}
#endif

#if defined(SCAN_SIMD) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#define SCAN_NIBBLES 1

/* Sets of more than SCAN_SIMD_MEMBERS bytes on processors with SSSE3 (all but
 * the first x86-64 generations): the 256-bit set is looked up for 16 text
 * bytes at a time by byte shuffles.  The low nibble of a byte selects one of
 * 16 rows, its high nibble the bit within the row; rows for bytes below 128
 * and from 128 on are separate tables, since a shuffle gives 0 for an index
 * with the top bit set.  Same chunk discipline as ScanVector. */
__attribute__((target("ssse3"))) static char *ScanNibbles(const char *text, const char *set,
                                                           int find)
{
  unsigned char low[16] = {0};
  unsigned char high[16] = {0};
  for (const unsigned char *s = (const unsigned char *)set; *s != 0; ++s) {
    if (*s < 128)
      low[*s & 15] |= (unsigned char)(1u << (*s >> 4));
    else
      high[*s & 15] |= (unsigned char)(1u << ((*s >> 4) & 7));
  }
  const __m128i lowRows = _mm_loadu_si128((const __m128i *)(const void *)low);
  const __m128i highRows = _mm_loadu_si128((const __m128i *)(const void *)high);
  const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i nibble = _mm_set1_epi8(15);
  const __m128i top = _mm_set1_epi8(-128);
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(-1);
#define SCAN_NIBBLE_STOPS(chunk, out)                                                     \
  do {                                                                                    \
    __m128i rows = _mm_or_si128(_mm_shuffle_epi8(lowRows, chunk),                         \
                                _mm_shuffle_epi8(highRows, _mm_xor_si128(chunk, top)));   \
    __m128i bits = _mm_shuffle_epi8(bitOf, _mm_and_si128(_mm_srli_epi16(chunk, 4), nibble)); \
    __m128i hit = _mm_cmpeq_epi8(_mm_and_si128(rows, bits), bits);                        \
    out = find ? _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, zero)) : _mm_xor_si128(hit, ones); \
  } while (0)
  uintptr_t misalign = (uintptr_t)text & 15;
  const char *p = text - misalign;
  __m128i stops;
  SCAN_NIBBLE_STOPS(_mm_load_si128((const __m128i *)(const void *)p), stops);
  unsigned stop = (unsigned)_mm_movemask_epi8(stops) & (0xFFFFu << misalign);
  while (stop == 0) {
    p += 16;
    SCAN_NIBBLE_STOPS(_mm_load_si128((const __m128i *)(const void *)p), stops);
    stop = (unsigned)_mm_movemask_epi8(stops);
  }
#undef SCAN_NIBBLE_STOPS
  return (char *)p + __builtin_ctz(stop);
}
#endif

char *EScanSort(char *set)
{
  if (set == NULL)
    return NULL;
  /* A counting sort: the same order as sorting the bytes as unsigned values,
   * in one pass whatever the length. */
  size_t counts[256] = {0};
  for (const unsigned char *p = (const unsigned char *)set; *p != 0; ++p)
    ++counts[*p];
  char *out = set;
  for (unsigned c = 1; c < 256; ++c) {
    memset(out, (int)c, counts[c]);
    out += counts[c];
  }
  return set;
}

/* Skip and find share one body, inlined into each with `find` constant. */
SCAN_INLINE char *Scan(const char *text, const char *set, int find)
{
  if (text == NULL)
    return NULL;
#ifdef SCAN_SIMD
  size_t length = SetLength(set, SCAN_SIMD_MEMBERS);
#else
  size_t length = SetLength(set, 0);
#endif
  if (length == 0) /* nothing is a member */
    return (char *)text + (find ? strlen(text) : 0);
#ifdef SCAN_SIMD
  if (length <= SCAN_SIMD_MEMBERS)
    return ScanSmallSet(text, set, length, find);
#endif
#ifdef SCAN_NIBBLES
  if (__builtin_cpu_supports("ssse3"))
    return ScanNibbles(text, set, find);
#endif
  return ScanTable(text, set, find);
}

char *EScanSkip(const char *text, const char *set)
{
  return Scan(text, set, 0);
}

char *EScanFind(const char *text, const char *set)
{
  return Scan(text, set, 1);
}
