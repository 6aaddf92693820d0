/* Kivora core library: the binary heap.
 *
 * An EHeap is a priority queue of fixed-size items with the smallest item, by
 * its compare function, on top.  It is a storage (core/store.h) laid out as an
 * implicit binary tree with the first item at slot 1: slot 0 is scratch space
 * that the sift operations use to hold the moving item, the items occupy slots
 * 1 .. amount - 1, so the heap holds amount - 1 items and is empty at amount 1.
 * It never has deleted items: additions append, removals take the last slot.
 * The header's `spare` word holds the compare function.
 *
 * Heap order: for every slot i >= 2 the compare function does not rank the item
 * at i before the item at its parent i / 2; the children of slot i are 2i and
 * 2i + 1.  Ties: an item moves up only past a parent it compares strictly below
 * and down only below a child that compares strictly below it; of two children
 * the right one is taken only when it compares strictly below the left one.
 * Every move copies whole items; the moving item is written once, at its final
 * slot.
 *
 * The heap is freed with EStoreFree.  Addition and removal may move the block
 * and take the address of the handle; the sift operations never move it.
 * Growth follows the storage's rule (1.4 times, at least 32 items), so a heap
 * that is filled and emptied repeatedly does not allocate again.  Errors follow
 * core/error.h.  One thread at a time per heap.
 */
#ifndef KIVORA_CORE_HEAP_H
#define KIVORA_CORE_HEAP_H

#include <stddef.h>

#include "core/store.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Compares two items: negative when a must come out before b, positive when
 * after, 0 when either may.  The library's comparators (core/sort.h) fit. */
typedef int (*EHeapCompare)(const void *a, const void *b);

/* Makes an empty heap of items of `itemSize` bytes (amount 1, room 1: the
 * scratch slot).  Returns the handle, or null: -6 for item size 0, -3 for a
 * null compare function, -4 when the block could not be had. */
void *EHeapInit(size_t itemSize, EHeapCompare compare);

/* Copies the item at `item` into a new last slot and sifts it up.  The item
 * may be one of the heap's own (its top, added again): it is copied as it was
 * before the heap grew.  The block may move: the old handle is invalid after
 * the call; use the one written back.
 * Returns 0, or -1 when no slot could be had (-4 recorded by the storage; the
 * heap keeps its items) or without a heap or item. */
int EHeapAdd(void *heapAddr, const void *item);

/* Removes the top item, copying it to `out` when that is not null.  The last
 * item takes slot 1 and is sifted down; the amount drops by one.  The old
 * handle is invalid after the call; use the one written back.  Returns 0, or
 * -1 (nothing recorded, `out` untouched) when the heap is empty. */
int EHeapRemove(void *heapAddr, void *out);

/* Restores the order after the item in `slot` became smaller (EHeapUp) or
 * larger (EHeapDown) in place.  Returns the slot where it came to rest; E_NPOS
 * (-6 recorded) for slot 0 or a slot without an item. */
size_t EHeapUp(void *heap, size_t slot);
size_t EHeapDown(void *heap, size_t slot);

/* Self-test on n 32-bit values compared with ECmpNat, drawn from ERandom:
 * fills, thins, refills and empties a heap, printing its phases and their
 * times with vprintf.  Returns n on success, else the recorded (negative)
 * code. */
ptrdiff_t ETestHeap(size_t n);

#ifdef __cplusplus
}
#endif

#endif
