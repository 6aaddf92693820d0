/* Kivora core library: the pieces every member of the quicksort family shares
 * (item swap, exchange sort of short ranges, median of three, block swap,
 * pivot placement, the closing step of the three-way partition, and handing
 * one part on to EQSort while the loop goes on with the other).
 * Internal to the sort sources; nothing here is exported. */
#ifndef KIVORA_CORE_SORT_KERNEL_H
#define KIVORA_CORE_SORT_KERNEL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/alloc.h"
#include "core/sort.h"

/* ESwap, with the common word sizes done in registers: the partition loops
 * swap constantly, and a call plus a buffer round trip per 4-byte item would
 * cost more than the comparison.  The result is the same as ESwap's. */
static inline void ESortSwap(char *a, char *b, size_t size)
{
  switch (size) {
  case 4: {
    uint32_t x, y;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    memcpy(a, &y, 4);
    memcpy(b, &x, 4);
    return;
  }
  case 8: {
    uint64_t x, y;
    memcpy(&x, a, 8);
    memcpy(&y, b, 8);
    memcpy(a, &y, 8);
    memcpy(b, &x, 8);
    return;
  }
  default:
    ESwap(a, b, size);
  }
}

/* The arguments of one sort call, passed down as one pointer. */
typedef struct ESortJob {
  size_t size;          /* bytes per item */
  void *context;        /* the caller's, handed to every comparison */
  ESortCmpFunc compare; /* the caller's comparator */
} ESortJob;

static inline int ESortCompare(const ESortJob *job, const char *a, const char *b)
{
  return job->compare(job->context, a, b);
}

static inline char *ESortItem(char *base, size_t index, const ESortJob *job)
{
  return base + index * job->size;
}

/* The body of a member: sorts the n >= 2 items at `base`. */
typedef void (*ESortBody)(char *base, size_t n, const ESortJob *job);

/* The entry of every member: checks the arguments they share and runs
 * `body` on them.  Fewer than 2 items, item size 0, a missing base or
 * comparator, or a total size beyond size_t leave the array untouched. */
static inline void ESortRun(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare,
                            ESortBody body)
{
  size_t bytes;
  if (count < 2 || itemSize == 0 || base == NULL || compare == NULL ||
      ECoreSizeMulAdd(count, itemSize, 0, &bytes) != 0)
    return;
  ESortJob job = {itemSize, context, compare};
  body(base, count, &job);
}

/* Exchange sort of a short range: for each position but the last, every later
 * item is compared with the item there and swapped in when that one is
 * greater. */
E_INTERNAL void ESortExchange(char *base, size_t n, const ESortJob *job);

/* Index of the pivot of a range of n >= 3 items: the median of its first,
 * middle (n / 2) and last items (at most three comparisons), or above 40
 * items the median of three such medians (at most twelve). */
E_INTERNAL size_t ESortMedian3(char *base, size_t n, const ESortJob *job);

/* Exchanges `items` consecutive items at `a` with those at `b` (the two runs
 * do not overlap). */
static inline void ESortSwapRun(char *a, char *b, size_t items, const ESortJob *job)
{
  if (items > 0)
    ESwap(a, b, items * job->size);
}

/* EQSort on a range, for the members that hand a part on to it. */
E_INTERNAL void ESortReference(char *base, size_t n, const ESortJob *job);

/* Moves the pivot of a range of n >= 3 items (ESortMedian3's choice) to the
 * last position, where the members that scan against a fixed item keep it,
 * and returns a pointer to it there. */
static inline char *ESortPivotToEnd(char *base, size_t n, const ESortJob *job)
{
  size_t median = ESortMedian3(base, n, job);
  char *pivot = ESortItem(base, n - 1, job);
  if (median != n - 1)
    ESortSwap(ESortItem(base, median, job), pivot, job->size);
  return pivot;
}

/* The closing step of a Bentley-McIlroy partition of the n items at `base`,
 * which leaves them as
 *   [0, pa) equal | [pa, pb) below | (pc, pd] above | (pd, n-1] equal
 * with pc == pb - 1 (the pivot at n - 1 counts in the back equal run).
 * Swaps both equal runs into the middle, each block swap moving only the
 * shorter of the two runs it exchanges.  Writes the length of the part below
 * (now at the front) to *below and returns the length of the part above (now
 * at the back). */
static inline size_t ESortCentreEqualRuns(char *base, size_t n, ptrdiff_t pa, ptrdiff_t pb, ptrdiff_t pc,
                                          ptrdiff_t pd, size_t *below, const ESortJob *job)
{
  size_t lower = (size_t)(pb - pa), above = (size_t)(pd - pc);
  size_t frontRun = (size_t)pa, backRun = n - 1 - (size_t)pd;
  size_t s = frontRun < lower ? frontRun : lower;
  ESortSwapRun(base, ESortItem(base, (size_t)pb - s, job), s, job);
  s = above < backRun ? above : backRun;
  ESortSwapRun(ESortItem(base, (size_t)pb, job), ESortItem(base, n - s, job), s, job);
  *below = lower;
  return above;
}

/* After a partition of the *n items at *base into a lower part [0, below) and
 * an upper part [highStart, *n), with what lies between in its final place:
 * sorts one part by EQSort and sets *base and *n to the other, which the
 * caller's loop goes on with.  With `loopOnLarger` the smaller part goes to
 * EQSort (on a tie the upper one), so the caller's loop bounds the depth;
 * without it the larger part goes to EQSort (on a tie the lower one), which
 * bounds its own depth.  A part of fewer than 2 items is not handed on. */
static inline void ESortHandOn(char **base, size_t *n, size_t below, size_t highStart, int loopOnLarger,
                               const ESortJob *job)
{
  char *lower = *base;
  char *upper = ESortItem(lower, highStart, job);
  size_t above = *n - highStart;
  if ((below < above) == (loopOnLarger != 0)) {
    if (below >= 2)
      ESortReference(lower, below, job);
    *base = upper;
    *n = above;
  } else {
    if (above >= 2)
      ESortReference(upper, above, job);
    *n = below;
  }
}

#endif
