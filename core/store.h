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

/* Makes a storage of `amount` items (not cleared) with room for
 * max(room, amount).  Item size 0 is refused (-6).  Returns the handle, or
 * null (-4 when the block could not be had). */
void *EStoreInit(size_t itemSize, size_t amount, size_t room);

/* Frees a storage of any kind, closing a file storage's stream.  Null does
 * nothing.  Returns 0. */
int EStoreFree(void *handle);

/* A new char storage holding a copy of `text`, or null. */
char *EString(const char *text);

/* A file storage for the file at the UTF-8 `path`, whose amount is the file's
 * length / itemSize.  A missing file is an empty file storage and no error; a
 * length that is not a whole number of items is -6; any other failure to read
 * the file's status is -3.  The file is not opened here.  Returns the handle or
 * null. */
void *EFile(const char *path, size_t itemSize);

/* Copies, inserts or removes items; the one transfer operation of storages.
 *   destAddr  address of the destination handle, or null (removal from source)
 *   destIndex where to write (E_NPOS: at the end); without a destination, 0
 *             lets a removal fill the hole from the end (order not kept)
 *   source    a storage handle, a plain buffer (srcIndex E_NPOS), or null (open
 *             a gap of `count` items in the destination)
 *   srcIndex  first source item; E_NPOS marks a plain buffer; with a null
 *             source, 0 lets the gap be made without keeping order
 *   count     items to move; E_NPOS: all from srcIndex on
 * The destination grows to exactly what the copy needs and may move: the old
 * handle is invalid after the call; use the one written back.  Returns 0 or a
 * negative code. */
int EStoreCopy(void *destAddr, size_t destIndex, const void *source, size_t srcIndex,
               size_t count);

/* Sets the room to exactly `room` items (E_NPOS: shrink to fit).  The block may
 * move: the old handle is invalid after the call; use the one written back.
 * Returns 0 or a negative code. */
int EStoreNewRoom(void *handleAddr, size_t room);

/* Adds one item (reusing the most recently deleted one first) and returns its
 * index, or E_NPOS.  The block may move: the old handle is invalid after the
 * call; use the one written back. */
size_t EStoreNew(void *handleAddr);

/* Deletes item `index`: the last item only lowers the amount; any other joins
 * the free list (item size at least 4).  Returns 0 or a negative code. */
int EStoreDelete(void *handleAddr, size_t index);

/* Formats (printf conventions, C99 vsnprintf semantics) into a char storage
 * at `offset` (E_NPOS: append at the terminating zero), cutting off what stood
 * behind; the amount becomes offset + length + 1.  The first try gives the
 * formatter strlen(format) + 128 bytes, a longer text is formatted again with
 * its exact length; the room grows to at least 1.4 times itself, so appending
 * line by line costs amortised constant time.  The block may move: the old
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
