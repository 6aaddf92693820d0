/* Kivora core library: the members of the quicksort family built on Hoare's
 * two scans: EQSort0 (pivot set aside at the end, equal items gathered when
 * they are frequent) and EQSort4 (pivot carried along, equal items shared
 * between the sides). */
#include "core/sort_kernel.h"

#include <stddef.h>

static void Sort0(char *base, size_t n, const ESortJob *job)
{
  const size_t size = job->size;
  while (n > 1) {
    if (n <= 8) {
      ESortExchange(base, n, job);
      return;
    }
    char *pivot = ESortPivotToEnd(base, n, job);

    /* [0, i) not above the pivot | [i, j] unseen | (j, n-2] not below it.
     * Both scans stop on equal items, so equal keys split evenly; equalLeft
     * and equalRight count the equal items each side receives. */
    ptrdiff_t i = 0, j = (ptrdiff_t)n - 2;
    size_t equalLeft = 0, equalRight = 0;
    for (;;) {
      int left = 0, right = 0;
      while (i <= j && (left = ESortCompare(job, ESortItem(base, i, job), pivot)) < 0)
        i++;
      if (i > j)
        break;
      while (j > i && (right = ESortCompare(job, ESortItem(base, j, job), pivot)) > 0)
        j--;
      if (j == i) {
        /* The last unseen item is not below the pivot; it takes the pivot's
         * place at the end, on the upper side. */
        if (left == 0)
          equalRight++;
        break;
      }
      ESortSwap(ESortItem(base, i, job), ESortItem(base, j, job), size);
      equalLeft += right == 0;
      equalRight += left == 0;
      i++;
      j--;
    }

    size_t split = (size_t)i;
    if (split != n - 1)
      ESortSwap(ESortItem(base, split, job), pivot, size);
    pivot = ESortItem(base, split, job);

    /* Equal items are worth gathering next to the pivot only when they are
     * frequent on a side; otherwise they stay and sort with the rest.  The
     * counts are known, so each gathering scan stops at the last one. */
    size_t lowEnd = split; /* the lower part is [0, lowEnd) */
    if (equalLeft > split / 32) {
      for (size_t k = split, found = 0; k > 0 && found < equalLeft; k--) {
        char *item = ESortItem(base, k - 1, job);
        if (ESortCompare(job, item, pivot) == 0) {
          lowEnd--;
          ESortSwap(item, ESortItem(base, lowEnd, job), size);
          found++;
        }
      }
    }
    size_t highStart = split + 1; /* the upper part is [highStart, n) */
    if (equalRight > (n - highStart) / 32) {
      for (size_t k = highStart, found = 0; k < n && found < equalRight; k++) {
        char *item = ESortItem(base, k, job);
        if (ESortCompare(job, item, pivot) == 0) {
          ESortSwap(item, ESortItem(base, highStart, job), size);
          highStart++;
          found++;
        }
      }
    }

    /* The smaller part goes to EQSort, the loop goes on with the larger:
     * logarithmic depth. */
    ESortHandOn(&base, &n, lowEnd, highStart, 1, job);
  }
}

void EQSort0(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare)
{
  ESortRun(base, count, itemSize, context, compare, Sort0);
}

static void Sort4(char *base, size_t n, const ESortJob *job)
{
  const size_t size = job->size;
  while (n > 1) {
    if (n <= 9) {
      ESortExchange(base, n, job);
      return;
    }
    /* The pivot takes part in the scans like any item; m follows it. */
    size_t m = ESortMedian3(base, n, job);
    const ptrdiff_t last = (ptrdiff_t)n - 1;

    /* [0, i) not above the pivot | [i, j] unseen | (j, n-1] not below it.
     * An equal item stays on the side of the scan that meets it while that
     * side is the shorter so far (i items on the left, last - j on the right),
     * so equal keys split evenly. */
    ptrdiff_t i = 0, j = last;
    for (;;) {
      while (i <= j) {
        int r = ESortCompare(job, ESortItem(base, (size_t)i, job), ESortItem(base, m, job));
        if (r < 0 || (r == 0 && i < last - j))
          i++;
        else
          break;
      }
      if (i > j)
        break;
      while (j > i) {
        int r = ESortCompare(job, ESortItem(base, (size_t)j, job), ESortItem(base, m, job));
        if (r > 0 || (r == 0 && last - j < i))
          j--;
        else
          break;
      }
      if (j == i)
        break; /* the last unseen item is not below the pivot: upper side */
      ESortSwap(ESortItem(base, (size_t)i, job), ESortItem(base, (size_t)j, job), size);
      if (m == (size_t)i)
        m = (size_t)j;
      else if (m == (size_t)j)
        m = (size_t)i;
      i++;
      j--;
    }

    /* Parts [0, i) and [i, n).  Set the pivot between them so that both
     * shrink: swap it to the edge of the side it is on. */
    size_t split = (size_t)i;
    size_t below, highStart;
    if (m < split) {
      ESortSwap(ESortItem(base, m, job), ESortItem(base, split - 1, job), size);
      below = split - 1;
      highStart = split;
    } else {
      ESortSwap(ESortItem(base, m, job), ESortItem(base, split, job), size);
      below = split;
      highStart = split + 1;
    }

    ESortHandOn(&base, &n, below, highStart, 1, job);
  }
}

void EQSort4(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare)
{
  ESortRun(base, count, itemSize, context, compare, Sort4);
}
