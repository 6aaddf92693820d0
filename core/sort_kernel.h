/* Kivora core library: the pieces every member of the quicksort family shares
 * (item swap, exchange sort of short ranges, median of three, block swap).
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

/* Checks the arguments common to every member: fewer than 2 items, item size
 * 0, a missing base or comparator, or a total size beyond size_t leave the
 * array untouched (returns 0); otherwise fills `job` and returns 1. */
static inline int ESortStart(ESortJob *job, const void *base, size_t count, size_t itemSize,
                             void *context, ESortCmpFunc compare)
{
  size_t bytes;
  if (count < 2 || itemSize == 0 || base == NULL || compare == NULL ||
      ECoreSizeMulAdd(count, itemSize, 0, &bytes) != 0)
    return 0;
  job->size = itemSize;
  job->context = context;
  job->compare = compare;
  return 1;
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

#endif
