/* Storages: making, freeing, resizing, adding and deleting items, and formatted
 * text.  The transfer operation EStoreCopy lives in storecopy.c. */
#define _POSIX_C_SOURCE 200809L /* stat, fseeko, off_t */
#include "core/store.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "core/alloc.h"
#include "core/storeinternal.h"

/* Fixed line numbers of this unit's messages.  They identify the check that
 * failed and are part of the message text, so they never follow __LINE__. */
enum {
  LINE_INIT_ITEM_SIZE = 51,
  LINE_INIT_ALLOC = 62,
  LINE_FILE_LENGTH = 255,
  LINE_ROOM_NULL = 533,
  LINE_ROOM_FILE = 537,   /* EStoreNewRoom on a file storage */
  LINE_ROOM_BELOW = 539,  /* EStoreNewRoom below the items in use */
  LINE_ROOM_ALLOC = 546,
  LINE_NEW_FILE = 576,
  LINE_NEW_ALLOC = 588,
  LINE_DELETE_FILE = 632,
  LINE_DELETE_INDEX = 639,
  LINE_DELETE_SIZE = 642,
  LINE_PRINTF_ITEM_SIZE = 701, /* EStringVPrintf on a storage that is not a text */
  LINE_PRINTF_FILE = 703,      /* EStringVPrintf on a file storage */
  LINE_PRINTF_OFFSET = 705     /* EStringVPrintf offset past the text */
};

void *EStoreInit(size_t itemSize, size_t amount, size_t room)
{
  if (itemSize == 0)
    return ESetError(E_INVALID, E_MSG_ITEM_SIZE, (size_t)0, E_STORE_UNIT, LINE_INIT_ITEM_SIZE),
           NULL;
  if (room < amount)
    room = amount;
  /* A room of E_NPOS flags a file storage; its block holds `amount` items. */
  size_t items = room == E_NPOS ? amount : room;
  size_t bytes;
  if (ECoreSizeMulAdd(items, itemSize, sizeof(EStoreHeader), &bytes) != 0)
    return ESetError(E_NOMEM, E_MSG_ALLOC, E_NPOS, E_STORE_UNIT, LINE_INIT_ALLOC), NULL;
  EStoreHeader *head = ECoreMalloc(bytes);
  if (head == NULL)
    return ESetError(E_NOMEM, E_MSG_ALLOC, bytes, E_STORE_UNIT, LINE_INIT_ALLOC), NULL;
  head->pad = 0;
  head->itemSize = itemSize;
  head->amount = amount;
  head->room = room;
  head->freeHead = E_NPOS;
  head->spare = 0;
  return head + 1;
}

int EStoreFree(void *handle)
{
  if (handle == NULL)
    return 0;
  EStoreHeader *head = EStoreHead(handle);
  if (head->room == E_NPOS && head->spare != 0)
    fclose((FILE *)head->spare);
  ECoreFree(head);
  return 0;
}

char *EString(const char *text)
{
  if (text == NULL)
    return ESetError(E_ARG, NULL), NULL;
  size_t length = strlen(text);
  if (length == E_NPOS) /* length + 1 below must not wrap */
    return ESetError(E_NOMEM, E_MSG_ALLOC, E_NPOS, E_STORE_UNIT, LINE_INIT_ALLOC), NULL;
  char *copy = EStoreInit(1, length + 1, length + 1);
  if (copy != NULL)
    memcpy(copy, text, length + 1);
  return copy;
}

void *EFile(const char *path, size_t itemSize)
{
  if (path == NULL)
    return ESetError(E_ARG, NULL), NULL;
  if (itemSize == 0)
    return ESetError(E_INVALID, E_MSG_ITEM_SIZE, (size_t)0, E_STORE_UNIT, LINE_INIT_ITEM_SIZE),
           NULL;
  size_t length = 0;
  struct stat status;
  if (stat(path, &status) != 0) {
    /* Only a file that is not there yet is a valid, empty file storage; a file
     * that exists but cannot be looked at must not pass for an empty one. */
    if (errno != ENOENT && errno != ENOTDIR)
      return ESetError(E_ARG, E_MSG_OPEN, path), NULL;
  } else {
    length = (size_t)status.st_size;
    if (length % itemSize != 0)
      return ESetError(E_INVALID, E_MSG_FILE_LENGTH, itemSize, path, length, E_STORE_UNIT,
                       LINE_FILE_LENGTH),
             NULL;
  }
  char *store = EString(path);
  if (store == NULL)
    return NULL;
  EStoreHeader *head = EStoreHead(store);
  head->room = E_NPOS;
  head->amount = length / itemSize;
  head->itemSize = itemSize;
  return store;
}

int EStoreResize(void *handleAddr, size_t room, int line)
{
  EStoreHeader *head = EStoreHead(EStoreLoadHandle(handleAddr));
  size_t bytes;
  if (ECoreSizeMulAdd(room, head->itemSize, sizeof(EStoreHeader), &bytes) != 0)
    return ESetError(E_NOMEM, E_MSG_ALLOC, E_NPOS, E_STORE_UNIT, line);
  EStoreHeader *moved = ECoreRealloc(head, bytes);
  if (moved == NULL)
    return ESetError(E_NOMEM, E_MSG_ALLOC, bytes, E_STORE_UNIT, line);
  moved->room = room;
  EStoreSaveHandle(handleAddr, moved + 1);
  return 0;
}

int EStoreNewRoom(void *handleAddr, size_t room)
{
  void *handle = handleAddr != NULL ? EStoreLoadHandle(handleAddr) : NULL;
  if (handle == NULL)
    return ESetError(E_ARG, E_MSG_NULL_ARRAY, E_STORE_UNIT, LINE_ROOM_NULL);
  EStoreHeader *head = EStoreHead(handle);
  if (head->room == E_NPOS)
    return ESetError(E_INVALID, E_MSG_FILE_DYNAMIC, E_STORE_UNIT, LINE_ROOM_FILE);
  /* Item positions in use: the slot count while items are deleted. */
  size_t used = head->freeHead != E_NPOS ? (size_t)head->spare : head->amount;
  if (room == E_NPOS)
    room = used;
  if (room < used) /* shrinking would cut off live items */
    return ESetError(E_INVALID, E_MSG_INDEX, used - 1, room, E_STORE_UNIT, LINE_ROOM_BELOW);
  return EStoreResize(handleAddr, room, LINE_ROOM_ALLOC);
}

size_t EStoreNew(void *handleAddr)
{
  void *handle = handleAddr != NULL ? EStoreLoadHandle(handleAddr) : NULL;
  if (handle == NULL)
    return E_NPOS;
  EStoreHeader *head = EStoreHead(handle);
  if (head->room == E_NPOS)
    return ESetError(E_INVALID, E_MSG_FILE_DYNAMIC, E_STORE_UNIT, LINE_NEW_FILE), E_NPOS;
  if (head->room <= head->amount) {
    /* Grow by 1.4 times the larger of the amount and 32 items, so filling a
     * storage one item at a time costs amortised constant time. */
    size_t base = head->amount > 32 ? head->amount : 32;
    size_t room;
    if (base > (E_NPOS - 1) / 14)
      return ESetError(E_NOMEM, E_MSG_ALLOC, E_NPOS, E_STORE_UNIT, LINE_NEW_ALLOC), E_NPOS;
    room = base * 14 / 10;
    if (EStoreResize(handleAddr, room, LINE_NEW_ALLOC) != 0)
      return E_NPOS;
    handle = EStoreLoadHandle(handleAddr);
    head = EStoreHead(handle);
  }
  size_t index;
  if (head->freeHead != E_NPOS) {
    index = head->freeHead;
    uint32_t next;
    memcpy(&next, (char *)handle + index * head->itemSize, sizeof next);
    if (next == E_STORE_LINK_END) {
      head->freeHead = E_NPOS;
      head->spare = 0;
    } else {
      head->freeHead = next;
    }
  } else {
    index = head->amount;
  }
  ++head->amount;
  return index;
}

int EStoreDelete(void *handleAddr, size_t index)
{
  void *handle = handleAddr != NULL ? EStoreLoadHandle(handleAddr) : NULL;
  if (handle == NULL)
    return 0;
  EStoreHeader *head = EStoreHead(handle);
  if (head->room == E_NPOS)
    return ESetError(E_INVALID, E_MSG_FILE_DYNAMIC, E_STORE_UNIT, LINE_DELETE_FILE);
  int deleted = head->freeHead != E_NPOS;
  /* Only an item position that has been live can be deleted: below the amount,
   * or below the slot count while items are deleted.  This also refuses any
   * index on an empty storage. */
  size_t slots = deleted ? (size_t)head->spare : head->amount;
  if (index >= slots)
    return ESetError(E_INVALID, E_MSG_INDEX, index, head->room, E_STORE_UNIT, LINE_DELETE_INDEX);
  if (!deleted && index == head->amount - 1) {
    --head->amount;
    return 0;
  }
  if (head->itemSize < sizeof(uint32_t))
    return ESetError(E_INVALID, E_MSG_SMALL_ITEM, head->itemSize, E_STORE_UNIT, LINE_DELETE_SIZE);
  /* The links are 32 bits wide; an index that does not fit cannot be listed. */
  if (index >= E_STORE_LINK_END)
    return ESetError(E_INVALID, E_MSG_INDEX, index, head->room, E_STORE_UNIT, LINE_DELETE_INDEX);
  if (!deleted)
    head->spare = head->amount;
  uint32_t next = deleted ? (uint32_t)head->freeHead : E_STORE_LINK_END;
  memcpy((char *)handle + index * head->itemSize, &next, sizeof next);
  head->freeHead = index;
  --head->amount;
  return 0;
}

size_t EStringVPrintf(void *charStoreAddr, size_t offset, const char *format, va_list args)
{
  if (charStoreAddr == NULL)
    return 0;
  char *text = EStoreLoadHandle(charStoreAddr);
  if (text == NULL || format == NULL)
    return ESetError(E_ARG, NULL), E_NPOS;
  EStoreHeader *head = EStoreHead(text);
  if (head->room == E_NPOS)
    return ESetError(E_INVALID, E_MSG_FILE_DYNAMIC, E_STORE_UNIT, LINE_PRINTF_FILE), E_NPOS;
  if (head->itemSize != 1 || head->freeHead != E_NPOS)
    return ESetError(E_INVALID, E_MSG_ITEM_SIZE, head->itemSize, E_STORE_UNIT,
                     LINE_PRINTF_ITEM_SIZE),
           E_NPOS;
  /* The text needs its terminating zero; the offset may be at most that zero's
   * position (E_NPOS: exactly there, an append). */
  if (head->amount == 0 || (offset != E_NPOS && offset > head->amount - 1))
    return ESetError(E_INVALID, E_MSG_INDEX, offset, head->amount, E_STORE_UNIT,
                     LINE_PRINTF_OFFSET),
           E_NPOS;
  if (offset == E_NPOS)
    offset = head->amount - 1;

  size_t give = strlen(format);
  give = give > E_NPOS - 128 ? E_NPOS : give + 128;
  for (;;) {
    size_t need;
    if (__builtin_add_overflow(offset, give, &need))
      return ESetError(E_NOMEM, E_MSG_ALLOC, E_NPOS, E_STORE_UNIT, LINE_ROOM_ALLOC), E_NPOS;
    if (head->room < need) {
      /* Grow by at least 1.4 times the room, so that appending line after
       * line costs amortised constant time even when other blocks stand
       * behind this one and every growth has to move it. */
      size_t grown = head->room > E_NPOS / 14 ? E_NPOS : head->room * 14 / 10;
      if (EStoreNewRoom(charStoreAddr, grown > need ? grown : need) != 0)
        return E_NPOS;
      text = EStoreLoadHandle(charStoreAddr);
      head = EStoreHead(text);
    }
    /* Every try needs its own copy: a va_list is used up by the formatter. */
    va_list copy;
    va_copy(copy, args);
    int written = vsnprintf(text + offset, give, format, copy);
    va_end(copy);
    if (written < 0) {
      /* An encoding error; the bytes behind the offset are unknown now, so
       * end the text there to keep the storage a valid text. */
      text[offset] = '\0';
      head->amount = offset + 1;
      return ESetError(E_INVALID, NULL), E_NPOS;
    }
    if ((size_t)written < give) {
      head->amount = offset + (size_t)written + 1;
      return (size_t)written;
    }
    /* The formatter wrote a cut-off text ending in its zero at the last byte
     * given.  Count it, so that the storage holds a valid text even when the
     * growth for the next try fails. */
    head->amount = offset + give;
    give = (size_t)written + 2;
  }
}

size_t EStringPrintf(void *charStoreAddr, size_t offset, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  size_t result = EStringVPrintf(charStoreAddr, offset, format, args);
  va_end(args);
  return result;
}
