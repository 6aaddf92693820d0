/* Boyer-Moore substring search: the tables (bad character, strong good
 * suffix) and the search.  The block layout is documented in core/scan.h. */
#include "core/scan.h"

#include <string.h>

#include "core/alloc.h"
#include "core/error.h"

#define WORD sizeof(size_t)

/* The good-suffix table lies behind the pattern copy and so is not aligned. */
static size_t LoadWord(const char *p)
{
  size_t word;
  memcpy(&word, p, WORD);
  return word;
}

static void StoreWord(char *p, size_t word)
{
  memcpy(p, &word, WORD);
}

/* suff[i] = the length of the longest common suffix of x[0..i] and x (so
 * suff[m-1] = m), in linear time: a suffix already measured inside the
 * current match window [g+1, f] gives the answer directly unless it reaches
 * the window's start. */
static void Suffixes(const unsigned char *x, ptrdiff_t m, size_t *suff)
{
  suff[m - 1] = (size_t)m;
  ptrdiff_t g = m - 1;
  ptrdiff_t f = m - 1;
  for (ptrdiff_t i = m - 2; i >= 0; --i) {
    if (i > g && (ptrdiff_t)suff[i + m - 1 - f] < i - g) {
      suff[i] = suff[i + m - 1 - f];
    } else {
      if (i < g)
        g = i;
      f = i;
      while (g >= 0 && x[g] == x[g + m - 1 - f])
        --g;
      suff[i] = (size_t)(f - g);
    }
  }
}

/* Fills the good-suffix table: entry j is how far the text position may move
 * from a mismatch at pattern index j.  The two passes are the classic ones
 * (the nearest prefix that is also a suffix; then the nearest re-occurrence
 * of each matched suffix preceded by a different byte), both read off the
 * suffix lengths, so long or repetitive patterns cost linear time. */
static void GoodSuffixes(size_t m, const size_t *suff, char *good)
{
  size_t lastPrefix = m - 1;
  for (size_t k = m; k >= 1; --k) {
    /* The last m - k bytes equal the first m - k bytes. */
    if (k == m || suff[m - k - 1] == m - k)
      lastPrefix = k;
    StoreWord(good + (k - 1) * WORD, lastPrefix + (m - k));
  }
  for (size_t i = 0; i + 1 < m; ++i) {
    /* The suffix of pattern[0..i] that matches the pattern's end is preceded
     * by a different byte, unless it covers all of pattern[0..i]. */
    size_t s = suff[i];
    if (s <= i)
      StoreWord(good + (m - 1 - s) * WORD, m - 1 - i + s);
  }
}

/* Patterns up to this length find their suffix lengths on the stack. */
#define SEARCH_STACK_PATTERN 256

char *EScanSearchInit(const char *pattern, size_t length)
{
  if (pattern == NULL)
    return NULL;
  size_t m = length == E_NPOS ? strlen(pattern) : length;
  size_t tableWords = m >= 3 ? m : 0;
  size_t bytes;
  if (ECoreSizeMulAdd(tableWords, WORD, m, &bytes) != 0 ||
      ECoreSizeMulAdd(E_SCAN_SEARCH_HEAD_WORDS, WORD, bytes, &bytes) != 0)
    return NULL;
  char *block = ECoreMalloc(bytes);
  if (block == NULL)
    return NULL;
  char *handle = block + E_SCAN_SEARCH_HEAD_WORDS * WORD;
  StoreWord(handle - WORD, m);
  if (m == 0)
    return handle;
  memcpy(handle, pattern, m);
  if (m < 3)
    return handle;

  size_t stackSuff[SEARCH_STACK_PATTERN];
  size_t *suff = stackSuff;
  if (m > SEARCH_STACK_PATTERN) {
    suff = ECoreMalloc(m * WORD); /* m * WORD fits: the block holds as much */
    if (suff == NULL) {
      ECoreFree(block);
      return NULL;
    }
  }
  const unsigned char *p = (const unsigned char *)handle;
  size_t *bad = (size_t *)(void *)block; /* the block's start is aligned */
  for (unsigned c = 0; c < 256; ++c)
    bad[c] = m;
  for (size_t i = 0; i + 1 < m; ++i)
    bad[p[i]] = m - 1 - i; /* later positions win */
  Suffixes(p, (ptrdiff_t)m, suff);
  GoodSuffixes(m, suff, handle + m);
  if (suff != stackSuff)
    ECoreFree(suff);
  return handle;
}

/* Two-byte pattern: candidates for the first byte by memchr, then the second. */
static char *SearchPair(const unsigned char *text, size_t n, const unsigned char *pattern)
{
  const unsigned char *p = text;
  const unsigned char *lastStart = text + n - 2;
  while (p <= lastStart) {
    p = memchr(p, pattern[0], (size_t)(lastStart - p) + 1);
    if (p == NULL)
      return NULL;
    if (p[1] == pattern[1])
      return (char *)p;
    ++p;
  }
  return NULL;
}

char *EScanSearch(const char *handle, const char *text, size_t n)
{
  if (handle == NULL || text == NULL || n == E_NPOS)
    return NULL;
  size_t m = LoadWord(handle - WORD);
  if (m > n)
    return NULL;
  if (m == 0)
    return (char *)text;
  const unsigned char *t = (const unsigned char *)text;
  const unsigned char *pat = (const unsigned char *)handle;
  if (m == 1)
    return memchr(text, pat[0], n);
  if (m == 2)
    return SearchPair(t, n, pat);

  const size_t *bad = (const size_t *)(const void *)EScanSearchBlock(handle);
  const char *good = handle + m;
  const unsigned char last = pat[m - 1];
  const size_t lastShift = LoadWord(good + (m - 1) * WORD);
  size_t i = m - 1;
  for (;;) {
    /* A mismatch at the pattern's last byte is by far the most common case:
     * the same shift as below, without entering the comparison loop. */
    while (t[i] != last) {
      size_t shift = bad[t[i]] > lastShift ? bad[t[i]] : lastShift;
      if (shift >= n - i)
        return NULL;
      i += shift;
    }
    size_t j = m - 1;
    while (t[i] == pat[j]) {
      if (j == 0)
        return (char *)t + i;
      --i;
      --j;
    }
    size_t goodShift = LoadWord(good + j * WORD);
    size_t shift = bad[t[i]] > goodShift ? bad[t[i]] : goodShift;
    if (shift >= n - i)
      return NULL;
    i += shift;
  }
}
