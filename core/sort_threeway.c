/* Kivora core library: the three-way members of the quicksort family besides
 * EQSort: EQSort00 (Bentley-McIlroy with both scans stopping on equal items)
 * and EQSort3 (one-pass "Dutch flag" partition). */
#include "core/sort_kernel.h"

#include <stddef.h>

static void Sort00(char *base, size_t n, const ESortJob *job)
{
  const size_t size = job->size;
  while (n > 1) {
    if (n <= 8) {
      ESortExchange(base, n, job);
      return;
    }
    char *pivot = ESortPivotToEnd(base, n, job);

    /* Layout as in EQSort:
     *   [0, pa) equal | [pa, pb) below | [pb, pc] unseen | (pc, pd] above | (pd, n-2] equal | pivot
     * Here each scan stops on an equal item too; the items the scans stopped
     * on are exchanged and only then sent to their end runs. */
    ptrdiff_t pa = 0, pb = 0, pc = (ptrdiff_t)n - 2, pd = (ptrdiff_t)n - 2;
    for (;;) {
      int left = 0, right = 0;
      while (pb <= pc && (left = ESortCompare(job, ESortItem(base, pb, job), pivot)) < 0)
        pb++;
      if (pb > pc)
        break;
      while (pc > pb && (right = ESortCompare(job, ESortItem(base, pc, job), pivot)) > 0)
        pc--;
      if (pc == pb) {
        /* One unseen item left, not below the pivot: it joins the items above,
         * or the back run when equal. */
        if (left == 0) {
          ESortSwap(ESortItem(base, pc, job), ESortItem(base, pd, job), size);
          pd--;
        }
        pc--;
        break;
      }
      /* a[pb] is not below the pivot, a[pc] not above it. */
      if (left != 0 || right != 0)
        ESortSwap(ESortItem(base, pb, job), ESortItem(base, pc, job), size);
      if (right == 0) {
        ESortSwap(ESortItem(base, pa, job), ESortItem(base, pb, job), size);
        pa++;
      }
      if (left == 0) {
        ESortSwap(ESortItem(base, pc, job), ESortItem(base, pd, job), size);
        pd--;
      }
      pb++;
      pc--;
    }

    size_t below;
    size_t above = ESortCentreEqualRuns(base, n, pa, pb, pc, pd, &below, job);
    ESortHandOn(&base, &n, below, n - above, 1, job);
  }
}

void EQSort00(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare)
{
  ESortRun(base, count, itemSize, context, compare, Sort00);
}

static void Sort3(char *base, size_t n, const ESortJob *job)
{
  const size_t size = job->size;
  while (n > 1) {
    if (n <= 9) {
      ESortExchange(base, n, job);
      return;
    }
    /* The pivot stays where the median of three is; m follows it through the
     * swaps so that it is always compared in place, whatever the item size. */
    size_t m = ESortMedian3(base, n, job);

    /* [0, lt) below | [lt, i) equal | [i, gt) unseen | [gt, n) above */
    size_t lt = 0, i = 0, gt = n;
    while (i < gt) {
      if (i == m) {
        i++;
        continue;
      }
      int r = ESortCompare(job, ESortItem(base, i, job), ESortItem(base, m, job));
      if (r < 0) {
        if (lt != i) {
          ESortSwap(ESortItem(base, lt, job), ESortItem(base, i, job), size);
          if (lt == m)
            m = i;
        }
        lt++;
        i++;
      } else if (r > 0) {
        gt--;
        if (gt != i) {
          ESortSwap(ESortItem(base, i, job), ESortItem(base, gt, job), size);
          if (gt == m)
            m = i;
        }
      } else {
        i++;
      }
    }

    /* Unlike the other members, the larger part goes to EQSort and this loop
     * goes on with the smaller; EQSort bounds its own depth. */
    ESortHandOn(&base, &n, lt, gt, 0, job);
  }
}

void EQSort3(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare)
{
  ESortRun(base, count, itemSize, context, compare, Sort3);
}
