/* The binary heap: a storage whose slot 0 is scratch space for the moving item
 * and whose slots 1 .. amount - 1 hold the items in heap order (core/heap.h). */
#include "core/heap.h"

#include <string.h>

static inline EHeapCompare CompareOf(const EStoreHeader *h)
{
  return (EHeapCompare)h->spare;
}

/* The sift loops are written once and instantiated (SiftUp, SiftDown) for the
 * common small item sizes, so that their whole-item copies become plain moves
 * instead of calls to memcpy. */

/* Sift up from slot i, which must hold an item; returns its final slot. */
static inline __attribute__((always_inline)) size_t SiftUpSized(char *heap,
                                                                const EStoreHeader *h,
                                                                size_t i, size_t size)
{
  EHeapCompare compare = CompareOf(h);
  memcpy(heap, heap + i * size, size);
  while (i >= 2) {
    size_t p = i / 2;
    if (compare(heap, heap + p * size) >= 0)
      break;
    memcpy(heap + i * size, heap + p * size, size);
    i = p;
  }
  memcpy(heap + i * size, heap, size);
  return i;
}

/* Sift down from slot i, which must hold an item; returns its final slot. */
static inline __attribute__((always_inline)) size_t SiftDownSized(char *heap,
                                                                  const EStoreHeader *h,
                                                                  size_t i, size_t size)
{
  EHeapCompare compare = CompareOf(h);
  size_t last = h->amount - 1, half = last / 2;
  memcpy(heap, heap + i * size, size);
  while (i <= half) {
    size_t c = 2 * i;
    if (c < last && compare(heap + (c + 1) * size, heap + c * size) < 0)
      ++c;
    if (compare(heap, heap + c * size) <= 0)
      break;
    memcpy(heap + i * size, heap + c * size, size);
    i = c;
  }
  memcpy(heap + i * size, heap, size);
  return i;
}

static size_t SiftUp(char *heap, const EStoreHeader *h, size_t i)
{
  switch (h->itemSize) {
  case 4: return SiftUpSized(heap, h, i, 4);
  case 8: return SiftUpSized(heap, h, i, 8);
  case 16: return SiftUpSized(heap, h, i, 16);
  default: return SiftUpSized(heap, h, i, h->itemSize);
  }
}

static size_t SiftDown(char *heap, const EStoreHeader *h, size_t i)
{
  switch (h->itemSize) {
  case 4: return SiftDownSized(heap, h, i, 4);
  case 8: return SiftDownSized(heap, h, i, 8);
  case 16: return SiftDownSized(heap, h, i, 16);
  default: return SiftDownSized(heap, h, i, h->itemSize);
  }
}

void *EHeapInit(size_t itemSize, EHeapCompare compare)
{
  if (compare == NULL) {
    ESetError(E_ARG, "Missing compare function for a heap.");
    return NULL;
  }
  void *heap = EStoreInit(itemSize, 1, 1); /* records -6 for item size 0 */
  if (heap != NULL)
    EStoreHead(heap)->spare = (uintptr_t)compare;
  return heap;
}

int EHeapAdd(void *heapAddr, const void *item)
{
  if (heapAddr == NULL || *(void **)heapAddr == NULL || item == NULL)
    return -1;
  /* An item read from the heap itself (its top, to add it again) moves with
   * the block when the heap grows: keep its offset, not its address. */
  const char *before = *(char **)heapAddr;
  const EStoreHeader *old = EStoreHead(before);
  uintptr_t offset = (uintptr_t)item - (uintptr_t)before;
  int inside = (uintptr_t)item >= (uintptr_t)before && offset < old->amount * old->itemSize;
  size_t slot = EStoreNew(heapAddr); /* grows by the storage's rule, -4 recorded */
  if (slot == E_NPOS)
    return -1;
  char *heap = *(char **)heapAddr;
  const EStoreHeader *h = EStoreHead(heap);
  if (inside)
    item = heap + offset;
  memcpy(heap + slot * h->itemSize, item, h->itemSize);
  SiftUp(heap, h, slot);
  return 0;
}

int EHeapRemove(void *heapAddr, void *out)
{
  if (heapAddr == NULL || *(void **)heapAddr == NULL)
    return -1;
  char *heap = *(char **)heapAddr;
  EStoreHeader *h = EStoreHead(heap);
  if (h->amount < 2)
    return -1;
  size_t size = h->itemSize, last = h->amount - 1;
  if (out != NULL)
    memcpy(out, heap + size, size);
  if (last > 1)
    memcpy(heap + size, heap + last * size, size);
  /* Deleting the last index of a storage without deleted items only lowers
   * its amount: it cannot fail and does not move the block. */
  EStoreDelete(heapAddr, last);
  if (last > 1)
    SiftDown(heap, h, 1);
  return 0;
}

/* Slot 0 is scratch and slots at or past the amount hold no item. */
static int CheckSlot(const void *heap, size_t slot)
{
  if (heap == NULL)
    return ESetError(E_ARG, "Missing heap.");
  size_t amount = EStoreHead(heap)->amount;
  if (slot == 0 || slot >= amount)
    return ESetError(E_INVALID, "Slot %zu holds no item of the heap of %zu items.", slot,
                     amount - 1);
  return 0;
}

size_t EHeapUp(void *heap, size_t slot)
{
  if (CheckSlot(heap, slot) != 0)
    return E_NPOS;
  return SiftUp(heap, EStoreHead(heap), slot);
}

size_t EHeapDown(void *heap, size_t slot)
{
  if (CheckSlot(heap, slot) != 0)
    return E_NPOS;
  return SiftDown(heap, EStoreHead(heap), slot);
}
