/* Internal helpers shared by the storage and array units: the fixed message
 * texts that end with a source unit and a line, handle access through an
 * untyped handle address, and exact resizing.  Not exported. */
#ifndef KIVORA_CORE_STOREINTERNAL_H
#define KIVORA_CORE_STOREINTERNAL_H

#include <string.h>

#include "core/alloc.h"
#include "core/store.h"

/* Source unit names that the messages of these families carry. */
#define E_STORE_UNIT "store"
#define E_ARRAY_UNIT "array"

/* Message texts, exactly as callers that read EGetError see them. */
#define E_MSG_ITEM_SIZE "Invalid item size %zu\nfile %s, line %d."
#define E_MSG_ALLOC "Can't allocate %zu bytes of memory, file %s, line %d."
#define E_MSG_FILE_LENGTH "Invalid item size %zu for the file %s with length %zu\nfile %s, line %d."
#define E_MSG_DYNAMIC "Can't copy dynamic storages\nfile %s, line %d."
#define E_MSG_INFINITE "Can't add infinite items to destination storage\nfile %s, line %d."
#define E_MSG_BYTES "Can't copy %zu bytes into the storage with item size %zu\nfile %s, line %d."
#define E_MSG_NULL_ARRAY "NULL array, file %s, line %d."
#define E_MSG_FILE_DYNAMIC "File can't be used as dynamic storage\nfile %s, line %d."
#define E_MSG_INDEX "Index %zu is outside of storage room %zu\nfile %s, line %d."
#define E_MSG_SMALL_ITEM "Too small item size %zu to maintain free items list\nfile %s, line %d."
#define E_MSG_OPEN "Can't open file %s."
#define E_MSG_READ "Can't read file %s."
#define E_MSG_WRITE "Can't write file %s."
#define E_MSG_REMOVE_FILE "Can't remove items from file %s."
#define E_MSG_ADD_FILE "Can't add items to file %s."

/* The handle stored at an untyped handle address (a `char **`, `int **`, ...);
 * read and written through memcpy so the caller's pointer type does not
 * matter. */
static inline void *EStoreLoadHandle(const void *handleAddr)
{
  void *handle;
  memcpy(&handle, handleAddr, sizeof handle);
  return handle;
}

static inline void EStoreSaveHandle(void *handleAddr, void *handle)
{
  memcpy(handleAddr, &handle, sizeof handle);
}

/* Reallocates the memory storage at *handleAddr to exactly `room` items and
 * writes the new handle back; the old handle is invalid after the call; use the
 * one written back.  On failure records -4 with the bytes asked for and the
 * given line of unit "store", and leaves block and handle unchanged. */
E_INTERNAL int EStoreResize(void *handleAddr, size_t room, int line);

#endif
