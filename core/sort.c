/* Kivora core library: ESwap, the pieces the quicksort family shares, and its
 * reference member EQSort (Bentley-McIlroy three-way partition). */
#include "core/sort_kernel.h"

#include <stddef.h>

void ESwap(void *a, void *b, size_t size)
{
  if (a == b)
    return;
  /* A fixed buffer, so that items of any size swap without an allocation. */
  unsigned char buffer[256];
  unsigned char *pa = a;
  unsigned char *pb = b;
  while (size >= sizeof buffer) {
    memcpy(buffer, pa, sizeof buffer);
    memcpy(pa, pb, sizeof buffer);
    memcpy(pb, buffer, sizeof buffer);
    pa += sizeof buffer;
    pb += sizeof buffer;
    size -= sizeof buffer;
  }
  if (size > 0) {
    memcpy(buffer, pa, size);
    memcpy(pa, pb, size);
    memcpy(pb, buffer, size);
  }
}

void ESortExchange(char *base, size_t n, const ESortJob *job)
{
  for (size_t i = 0; i + 1 < n; i++) {
    char *at = ESortItem(base, i, job);
    for (size_t k = i + 1; k < n; k++) {
      char *later = ESortItem(base, k, job);
      if (ESortCompare(job, at, later) > 0)
        ESortSwap(at, later, job->size);
    }
  }
}

/* The median of the three items at indexes i, j and k, by at most three
 * comparisons. */
static size_t Median3At(char *base, size_t i, size_t j, size_t k, const ESortJob *job)
{
  char *a = ESortItem(base, i, job);
  char *b = ESortItem(base, j, job);
  char *c = ESortItem(base, k, job);
  if (ESortCompare(job, a, b) < 0) {
    if (ESortCompare(job, b, c) < 0)
      return j;                                  /* a < b < c */
    return ESortCompare(job, a, c) < 0 ? k : i;  /* a < b, c <= b: the larger of a, c */
  }
  if (ESortCompare(job, b, c) > 0)
    return j;                                    /* a >= b > c */
  return ESortCompare(job, a, c) < 0 ? i : k;    /* b <= a, b <= c: the smaller of a, c */
}

size_t ESortMedian3(char *base, size_t n, const ESortJob *job)
{
  size_t middle = n / 2, last = n - 1;
  if (n > 40) {
    /* Median of the three medians of the first, middle and last three
     * samples: a plain median of three meets the same bad pivot in every round
     * on ranges sorted but for one small item at an end, a shape that moving
     * the pivot to the last position recreates from every sorted or reversed
     * range. */
    size_t step = n / 8;
    size_t low = Median3At(base, 0, step, 2 * step, job);
    size_t mid = Median3At(base, middle - step, middle, middle + step, job);
    size_t high = Median3At(base, last - 2 * step, last - step, last, job);
    return Median3At(base, low, mid, high, job);
  }
  return Median3At(base, 0, middle, last, job);
}

void ESortReference(char *base, size_t n, const ESortJob *job)
{
  const size_t size = job->size;
  while (n > 1) {
    if (n <= 8) {
      ESortExchange(base, n, job);
      return;
    }
    char *pivot = ESortPivotToEnd(base, n, job);

    /* Layout while scanning, with [pb, pc] still unseen:
     *   [0, pa) equal | [pa, pb) below | [pb, pc] | (pc, pd] above | (pd, n-2] equal | pivot */
    ptrdiff_t pa = 0, pb = 0, pc = (ptrdiff_t)n - 2, pd = (ptrdiff_t)n - 2;
    for (;;) {
      int r;
      while (pb <= pc && (r = ESortCompare(job, ESortItem(base, pb, job), pivot)) <= 0) {
        if (r == 0) {
          ESortSwap(ESortItem(base, pa, job), ESortItem(base, pb, job), size);
          pa++;
        }
        pb++;
      }
      while (pb <= pc && (r = ESortCompare(job, ESortItem(base, pc, job), pivot)) >= 0) {
        if (r == 0) {
          ESortSwap(ESortItem(base, pc, job), ESortItem(base, pd, job), size);
          pd--;
        }
        pc--;
      }
      if (pb >= pc) {
        /* pb == pc only when a comparator contradicted itself about one item;
         * count it with the items above, so the runs stay disjoint. */
        pc = pb - 1;
        break;
      }
      ESortSwap(ESortItem(base, pb, job), ESortItem(base, pc, job), size);
      pb++;
      pc--;
    }

    size_t below;
    size_t above = ESortCentreEqualRuns(base, n, pa, pb, pc, pd, &below, job);
    /* Recurse into the smaller part, loop over the larger: logarithmic depth. */
    ESortHandOn(&base, &n, below, n - above, 1, job);
  }
}

void EQSort(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare)
{
  ESortRun(base, count, itemSize, context, compare, ESortReference);
}
