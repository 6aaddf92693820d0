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

/* The smaller of the two parts goes to EQSort, the loop goes on with the
 * larger: logarithmic depth. */
static void HandOn(char **base, size_t *n, size_t below, size_t highStart, const ESortJob *job)
{
  char *lower = *base;
  char *upper = ESortItem(lower, highStart, job);
  size_t above = *n - highStart;
  if (below < above) {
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

static void Sort1(char *base, size_t n, const ESortJob *job)
{
  const size_t size = job->size;
  while (n > 1) {
    if (n <= 9) {
      ESortExchange(base, n, job);
      return;
    }
    size_t median = ESortMedian3(base, n, job);
    char *pivot = ESortItem(base, n - 1, job);
    if (median != n - 1)
      ESortSwap(ESortItem(base, median, job), pivot, size);

    size_t store = 0, equal = 1;
    for (size_t k = 0; k + 1 < n; k++) {
      char *item = ESortItem(base, k, job);
      int r = ESortCompare(job, item, pivot);
      if (r < 0) {
        if (k != store)
          ESortSwap(ESortItem(base, store, job), item, size);
        store++;
      } else if (r == 0) {
        equal++;
      }
    }
    if (store != n - 1)
      ESortSwap(ESortItem(base, store, job), pivot, size);

    size_t highStart = GatherEqual(base, n, store, equal, job);
    HandOn(&base, &n, store, highStart, job);
  }
}

void EQSort1(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare)
{
  ESortJob job;
  if (ESortStart(&job, base, count, itemSize, context, compare))
    Sort1(base, count, &job);
}

static void Sort2(char *base, size_t n, const ESortJob *job)
{
  const size_t size = job->size;
  while (n > 1) {
    if (n <= 9) {
      ESortExchange(base, n, job);
      return;
    }
    /* The pivot stays where it is; m follows it when a swap moves it. */
    size_t m = ESortMedian3(base, n, job);
    size_t store = 0, equal = 1;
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
        equal++;
      }
    }
    /* Nothing below `store` is the pivot (it is not below itself). */
    if (m != store)
      ESortSwap(ESortItem(base, store, job), ESortItem(base, m, job), size);

    size_t highStart = GatherEqual(base, n, store, equal, job);
    HandOn(&base, &n, store, highStart, job);
  }
}

void EQSort2(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare)
{
  ESortJob job;
  if (ESortStart(&job, base, count, itemSize, context, compare))
    Sort2(base, count, &job);
}
