/* Kivora core library: storages and file storages.
 *
 * A storage is a growable vector of fixed-size items in one heap block, with an
 * EStoreHeader in front of the items.  The handle is the address of item 0; the
 * header lies immediately before it (EStoreHead finds it).  Variants:
 * - memory storage: items 0 .. amount-1 in use, contiguous;
 * - char storage: a memory storage of item size 1 holding a text whose
 *   terminating zero is counted in `amount`;
 * - storage with deleted items ("dynamic" in the messages): a free list threads
 *   through the deleted items, the first word of each holding the next index;
 * - file storage (`room` == E_NPOS): the items live in a file; the block holds
 *   only the file's UTF-8 path, and the file's stream once a copy opened it.
 *
 * Errors follow core/error.h.  A failed growth never loses the old block and
 * leaves the caller's handle unchanged.
 */
#ifndef KIVORA_CORE_STORE_H
#define KIVORA_CORE_STORE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "core/error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The header in front of a storage's items: five words, plus one leading pad
 * word so that items stay 16-byte aligned (long double, SIMD loads). */
typedef struct EStoreHeader {
  size_t pad;      /* unused; keeps sizeof(EStoreHeader) a multiple of 16 */
  size_t itemSize; /* bytes per item, at least 1 */
  size_t amount;   /* items in use: a char storage counts its terminating zero;
                      a file storage, the file length / itemSize; a storage with
                      deleted items, its live items only */
  size_t room;     /* items the block can hold; E_NPOS flags a file storage */
  size_t freeHead; /* most recently deleted item, E_NPOS when none is deleted */
  uintptr_t spare; /* file storage: its FILE*, null until a copy opens it;
                      storage with deleted items: the slot count (item positions
                      in use, deleted ones included); trees and heaps keep their
                      compare function here; otherwise 0 */
} EStoreHeader;

/* The link in the first four bytes of a deleted item (and the type of the
 * free-list links): the index of the next deleted item, or E_STORE_LINK_END
 * after the last one.  Links are 32 bits wide, stored unaligned. */
#define E_STORE_LINK_END UINT32_MAX

/* The header of the storage whose handle is `handle` (not null). */
static inline EStoreHeader *EStoreHead(const void *handle)
{
  return (EStoreHeader *)((char *)(uintptr_t)handle - sizeof(EStoreHeader));
}

/* Makes a memory storage of `amount` items (not cleared) with room for
 * max(room, amount) items; a room of E_NPOS makes the block of a file storage
 * (`amount` items, the flag kept).  Returns the handle, owned by the caller
 * and freed with EStoreFree; null with -6 for item size 0, -4 when the block
 * (sizeof(EStoreHeader) + room * itemSize bytes) could not be had or its size
 * does not fit in a size_t. */
void *EStoreInit(size_t itemSize, size_t amount, size_t room);

/* Frees a storage of any kind, closing a file storage's stream.  Null does
 * nothing.  Returns 0. */
int EStoreFree(void *handle);

/* A new char storage holding a copy of `text` with its zero (amount and room
 * strlen + 1).  Returns null with -3 for a null text, -4 without memory. */
char *EString(const char *text);

/* A file storage for the file at the UTF-8 `path`: the block holds a copy of
 * the path, the amount is the file's length / itemSize.  A missing file (or a
 * missing folder on its path) is an empty file storage and no error.  Returns
 * null with -3 for a null path or any other failure to read the file's status
 * ("Can't open file %s."), -6 for item size 0 or a length that is not a whole
 * number of items, -4 without memory.  The file is not opened here; the first
 * EStoreCopy that touches it opens it and EStoreFree closes it. */
void *EFile(const char *path, size_t itemSize);

/* Copies, inserts or removes items; the one transfer operation of storages.
 *   destAddr  address of the destination handle, or null (removal from source)
 *   destIndex where to write (E_NPOS or past the amount: at the end); without
 *             a destination, 0 lets a removal fill the hole with the last
 *             items (order not kept), any other value keeps the order
 *   source    a storage handle, a plain buffer (srcIndex E_NPOS), or null (open
 *             a gap of `count` items in the destination, bytes not cleared)
 *   srcIndex  first source item (lowered to the source amount); E_NPOS marks a
 *             plain buffer, which must not lie inside the destination; with a
 *             null source, 0 lets the gap be made without keeping order
 *   count     source items to move; E_NPOS: all from srcIndex on; with a
 *             buffer or a gap, counted in destination items
 * Items of another size are converted by bytes: the bytes must be a whole
 * number of destination items.  A memory destination grows to exactly what
 * the copy needs and may move: the old handle is invalid after the call; use
 * the one written back.  A file storage is opened at its first copy ("rb" to
 * read; to write, update mode, creating a missing file) and every transfer is
 * positioned at index * item size; a write never cuts off the items behind it.
 * Returns 0, or: -6 for a storage with deleted items on either side, an
 * infinite count from a buffer, bytes that are not whole destination items,
 * a gap in or removal from a file; -4 when the destination cannot grow
 * (nothing changed); -3 for a null destination handle or a file that cannot
 * be opened, read or written.  A failed or short file transfer raises the
 * destination's amount only by the items that arrived. */
int EStoreCopy(void *destAddr, size_t destIndex, const void *source, size_t srcIndex,
               size_t count);

/* Sets the room to exactly `room` items (E_NPOS: shrink to fit, that is to the
 * amount, or to the slot count while items are deleted).  The block may move:
 * the old handle is invalid after the call; use the one written back.
 * Returns 0; -3 for a null address or handle; -6 for a file storage or a room
 * below the items in use; -4 without memory (the old block stays). */
int EStoreNewRoom(void *handleAddr, size_t room);

/* Adds one item and returns its index: the most recently deleted item when
 * there is one (its first four bytes still hold the free-list link), else the
 * amount.  The bytes are not cleared.  A full storage grows to
 * max(amount, 32) * 14 / 10 items, so filling it one item at a time costs
 * amortised constant time; the block may move: the old handle is invalid
 * after the call; use the one written back.  Returns E_NPOS for a null
 * address or handle (nothing recorded), with -6 for a file storage, with -4
 * without memory (the storage unchanged). */
size_t EStoreNew(void *handleAddr);

/* Deletes item `index`.  Without deleted items, the last item only lowers the
 * amount; any other item joins the free list (its first four bytes receive
 * the link, `freeHead` the index; the first deletion saves the slot count in
 * `spare`).  Deleting an item that is already deleted is the caller's error.
 * Returns 0 (also for a null address or handle); -6 for a file storage, an
 * index that was never live (at or beyond the amount, or the slot count while
 * items are deleted; any index of an empty storage), or an item size below 4;
 * a refused deletion changes nothing.  The block does not move. */
int EStoreDelete(void *handleAddr, size_t index);

/* Formats (printf conventions, C99 vsnprintf semantics) into a char storage
 * at `offset` (E_NPOS: append at the terminating zero), cutting off what stood
 * behind; the amount becomes offset + length + 1.  The first try gives the
 * formatter strlen(format) + 128 bytes, a longer text is formatted again with
 * its exact length; the room grows to at least 1.4 times itself, so appending
 * line by line costs amortised constant time.  No argument may point into the
 * storage itself (copy such a text out first): the formatter writes over it,
 * and the block it lies in may be freed.  The block may move: the old
 * handle is invalid after the call; use the one written back.
 * Returns the length of the text written; 0 for a null address; E_NPOS with
 * -3 for a null handle or format, -6 for a storage that is not a text (item
 * size not 1, a file, no terminating zero) or an offset past the zero, -6 for
 * an encoding error (the text then ends at the offset), -4 when the room
 * could not grow (the text is then unchanged, or, when a second try could not
 * grow, holds the new text cut off; it stays terminated either way). */
size_t EStringVPrintf(void *charStoreAddr, size_t offset, const char *format, va_list args);
size_t EStringPrintf(void *charStoreAddr, size_t offset, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif
