/* ETestHeap: the binary heap's self-test on 32-bit values: thinning and
 * refilling in random batches, then emptying in order. */
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "core/heap.h"
#include "core/random.h"
#include "core/scan.h"
#include "core/sort.h"
#include "core/timer.h"

#include "core/selftest.h"


static size_t Items(const void *heap)
{
  return EStoreHead(heap)->amount - 1;
}

/* EHeapAdd reports any failure as -1 only, so the specific code is fetched from the error record,
   and the null argument skips copying the message. */
static int Add(void **heap, uint32_t value)
{
  return EHeapAdd(heap, &value) == 0 ? 0 : EGetError(NULL);
}

/* Both handles go back through the caller's variables even on an early return, so ETestHeap can
   free them whatever happened here. */
static int Run(size_t n, void **heap, uint32_t **values)
{
  uint32_t limit = (uint32_t)(5 * n);
  /* At least 1 even for n = 0 (sqrt of 1.5 rounds down to 1). For n = 100 batches have up to 10
     items. */
  uint32_t maxBatch = (uint32_t)floor(sqrt((double)n + 1.5));
  int code = 0;

  *heap = EHeapInit(sizeof(uint32_t), ECmpNat);
  *values = EStoreInit(sizeof(uint32_t), n, n);
  if (*heap == NULL || *values == NULL)
    return EGetError(NULL);
  for (size_t i = 0; i < n; ++i)
    (*values)[i] = (uint32_t)(5 * i);
  /* Shuffles from the end: slot i - 1 swaps with a random slot at or before it, so the fill meets
     the values in no particular order. */
  for (size_t i = n; i > 1; --i) {
    size_t j = ERandom((uint32_t)i);
    uint32_t swap = (*values)[i - 1];
    (*values)[i - 1] = (*values)[j];
    (*values)[j] = swap;
  }

  long double start = ESelfTestPhaseStart("fill ");
  for (size_t i = 0; code == 0 && i < n; ++i)
    code = Add(heap, (*values)[i]);
  if (code != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("delete+add/2 ");
  /* Fewer items return than the batch size, so a round with enough items shrinks the heap. A batch
     that runs the heap empty may still put some back; the loop ends once nothing is added after
     that. */
  while (code == 0 && Items(*heap) > 0) {
    uint32_t batch = 1 + ERandom(maxBatch);
    for (uint32_t k = 0; k < batch && EHeapRemove(heap, NULL) == 0; ++k)
      ;
    for (uint32_t k = ERandom(batch); code == 0 && k > 0; --k)
      code = Add(heap, ERandom(limit));
  }
  if (code != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("add+delete/2 ");
  while (code == 0 && Items(*heap) < n) {
    size_t missing = n - Items(*heap);
    uint32_t batch = 1 + ERandom(maxBatch);
    /* Capping at the missing count keeps the heap from passing n. Fewer items are then removed
       than were added, so each round gains at least one and the loop stops at exactly n. */
    if (batch > missing)
      batch = (uint32_t)missing;
    for (uint32_t k = 0; code == 0 && k < batch; ++k)
      code = Add(heap, ERandom(limit));
    for (uint32_t k = ERandom(batch); code == 0 && k > 0; --k)
      EHeapRemove(heap, NULL);
  }
  if (code != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("read ");
  size_t count = 0;
  uint32_t value, previous = 0;
  while (EHeapRemove(heap, &value) == 0) {
    /* Equal neighbours are accepted because random values may repeat; only a step downwards breaks
       the order. */
    if (count > 0 && value < previous)
      return ESetError(E_INVALID, "Found item %zu instead of %zu.", (size_t)value, (size_t)previous);
    previous = value;
    ++count;
  }
  /* Sorted output alone would not reveal lost or doubled items, so the count is checked too. */
  if (count != n)
    return ESetError(E_INVALID, "Wrong amount of items heap %zu instead of %zu.", count, n);
  ESelfTestPhaseEnd(start);
  return 0;
}

ptrdiff_t ETestHeap(size_t n)
{
  /* The values 0, 5, ..., 5(n - 1) and the random values below 5n are 32 bits. */
  if (n > UINT32_MAX / 5)
    return ESetError(E_INVALID, "Too many items %zu for the heap test.", n);
  void *heap = NULL;
  uint32_t *values = NULL;
  int code = Run(n, &heap, &values);
  ESelfTestPrint("\n");
  EStoreFree(values);
  EStoreFree(heap);
  return code != 0 ? code : (ptrdiff_t)n;
}
