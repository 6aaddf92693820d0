/* Kivora core library: the members of the quicksort family built on Lomuto's
 * forward scan: EQSort1 (pivot moved to the end) and EQSort2 (pivot left where
 * the median of three found it). */
#include "core/sort_kernel.h"

#include <stddef.h>

/* After a Lomuto scan the pivot is at `pivotAt`, the items below it in front
 * and the rest behind it; `equal` counts the items equal to the pivot, the
 * pivot included.  When they are frequent, at least (the pivot and all behind
 * it) / 16 + 1, they are gathered right behind the pivot, so that a run of
 * equal keys cannot make the sort quadratic: by collecting the equal items or
 * by moving the greater ones to the back, whichever needs fewer swaps.
 * Returns the start of the part above. */
static size_t GatherEqual(char *base, size_t n, size_t pivotAt, size_t equal, const ESortJob *job)
{
  const size_t size = job->size;
  size_t upper = n - pivotAt;
  if (equal < upper / 16 + 1)
    return pivotAt + 1;
  char *pivot = ESortItem(base, pivotAt, job);
  size_t equalEnd = pivotAt + equal; /* the greater items start here afterwards */
  size_t others = equal - 1, greater = upper - equal;
  if (others <= greater) {
    size_t to = pivotAt + 1;
    for (size_t k = to; k < n && to < equalEnd; k++) {
      char *item = ESortItem(base, k, job);
      if (ESortCompare(job, item, pivot) == 0) {
        if (k != to)
          ESortSwap(item, ESortItem(base, to, job), size);
        to++;
      }
    }
  } else {
    size_t to = n; /* greater items fill [to, n) */
    for (size_t k = n; k > pivotAt + 1 && to > equalEnd; k--) {
      char *item = ESortItem(base, k - 1, job);
      if (ESortCompare(job, item, pivot) > 0) {
        to--;
        if (k - 1 != to)
          ESortSwap(item, ESortItem(base, to, job), size);
      }
    }
  }
  return equalEnd;
}

/* Lomuto's forward scan of the n items at `base` against the pivot at index
 * m, which takes no part in the scan and is followed when a swap moves it:
 * the items below the pivot go to the front, then the pivot right behind
 * them.  Writes the number of items equal to the pivot, the pivot included,
 * to *equal and returns the pivot's final index. */
static size_t Partition(char *base, size_t n, size_t m, size_t *equal, const ESortJob *job)
{
  const size_t size = job->size;
  size_t store = 0;
  *equal = 1;
  for (size_t k = 0; k < n; k++) {
    if (k == m)
      continue;
    char *item = ESortItem(base, k, job);
    int r = ESortCompare(job, item, ESortItem(base, m, job));
    if (r < 0) {
      if (k != store) {
        ESortSwap(ESortItem(base, store, job), item, size);
        if (store == m)
          m = k;
      }
      store++;
    } else if (r == 0) {
      ++*equal;
    }
  }
  /* Nothing below `store` is the pivot (it is not below itself). */
  if (m != store)
    ESortSwap(ESortItem(base, store, job), ESortItem(base, m, job), size);
  return store;
}

/* Partitions around the pivot at m, gathers the equal items when they are
 * frequent, and hands the smaller part on to EQSort while the caller's loop
 * goes on with the larger: logarithmic depth. */
static void Split(char **base, size_t *n, size_t m, const ESortJob *job)
{
  size_t equal;
  size_t store = Partition(*base, *n, m, &equal, job);
  size_t highStart = GatherEqual(*base, *n, store, equal, job);
  ESortHandOn(base, n, store, highStart, 1, job);
}

static void Sort1(char *base, size_t n, const ESortJob *job)
{
  while (n > 1) {
    if (n <= 9) {
      ESortExchange(base, n, job);
      return;
    }
    /* With the pivot at the end the scan never meets it. */
    ESortPivotToEnd(base, n, job);
    Split(&base, &n, n - 1, job);
  }
}

void EQSort1(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare)
{
  ESortRun(base, count, itemSize, context, compare, Sort1);
}

static void Sort2(char *base, size_t n, const ESortJob *job)
{
  while (n > 1) {
    if (n <= 9) {
      ESortExchange(base, n, job);
      return;
    }
    /* The pivot stays where the median search found it. */
    Split(&base, &n, ESortMedian3(base, n, job), job);
  }
}

void EQSort2(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare)
{
  ESortRun(base, count, itemSize, context, compare, Sort2);
}
