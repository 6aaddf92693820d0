/* EStoreCopy: copies, inserts and removes items between memory storages,
 * file storages and plain buffers. */
#define _POSIX_C_SOURCE 200809L /* stat, fseeko, off_t */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include "core/store.h"
#include "core/storeinternal.h"

/* Fixed line numbers of the copy's messages (part of the message text). */
enum {
  LINE_COPY_SOURCE_DYNAMIC = 315,
  LINE_COPY_INFINITE = 350,
  LINE_COPY_DEST_DYNAMIC = 355,
  LINE_COPY_BYTES = 366,
  LINE_COPY_ALLOC = 414
};

static int IsFile(const EStoreHeader *head)
{
  return head->room == E_NPOS;
}

static FILE *StreamOf(const EStoreHeader *head)
{
  return (FILE *)head->spare;
}

/* Opens a file storage for reading unless its stream is already open (in
 * whatever mode: a stream opened for writing can also be read). */
static int OpenForReading(const char *path, EStoreHeader *head)
{
  if (head->spare != 0)
    return 0;
  FILE *stream = fopen(path, "rb");
  if (stream == NULL)
    return ESetError(E_ARG, E_MSG_OPEN, path);
  head->spare = (uintptr_t)stream;
  return 0;
}

/* Opens a file storage for writing unless its stream is already open.  Update
 * mode, so that a write at an index never truncates the items behind it; a
 * file that is not there yet is created. */
static int OpenForWriting(const char *path, EStoreHeader *head)
{
  if (head->spare != 0)
    return 0;
  FILE *stream = fopen(path, "r+b");
  if (stream == NULL && errno == ENOENT)
    stream = fopen(path, "w+b");
  if (stream == NULL)
    return ESetError(E_ARG, E_MSG_OPEN, path);
  /* Unbuffered: each copy reaches the file at once and fwrite counts the items
   * that really arrived, so the amount never runs ahead of the file. */
  setvbuf(stream, NULL, _IONBF, 0);
  head->spare = (uintptr_t)stream;
  return 0;
}

/* Every read and write is positioned first: it puts each transfer at its
 * index, and C requires a seek between reading and writing one stream. */
static int SeekTo(FILE *stream, size_t position)
{
  if (position > (size_t)INT64_MAX)
    return -1;
  clearerr(stream); /* a refused transfer must not fail every later one */
  return fseeko(stream, (off_t)position, SEEK_SET);
}

/* Removes `count` items at `index` (index + count <= amount).  When more items
 * stand behind the hole than it holds, either the whole tail moves down
 * (keepOrder) or only the last `count` items move into the hole. */
static void RemoveItems(char *items, EStoreHeader *head, size_t index, size_t count,
                        int keepOrder)
{
  size_t size = head->itemSize;
  if (index + count >= head->amount) {
    head->amount = index;
    return;
  }
  size_t tail = head->amount - index - count;
  if (tail > count && !keepOrder)
    memcpy(items + index * size, items + (head->amount - count) * size, count * size);
  else
    memmove(items + index * size, items + (index + count) * size, tail * size);
  head->amount -= count;
}

/* Opens a gap of `count` items at `index` (index <= amount; the room already
 * holds amount + count).  When the run behind the index is longer than the
 * gap, either the whole run moves up (keepOrder) or only its first `count`
 * items move to the end.  The gap's bytes are left as they were. */
static void OpenGap(char *items, EStoreHeader *head, size_t index, size_t count, int keepOrder)
{
  size_t size = head->itemSize;
  if (index < head->amount) {
    size_t run = head->amount - index;
    if (run > count && !keepOrder)
      memcpy(items + head->amount * size, items + index * size, count * size);
    else
      memmove(items + (index + count) * size, items + index * size, run * size);
  }
  head->amount += count;
}

/* Copies `bytes` from one file storage's stream to another's through a small
 * buffer; `*moved` receives the bytes written. */
static int CopyFileToFile(FILE *in, size_t inPos, const char *inPath, FILE *out, size_t outPos,
                          const char *outPath, size_t bytes, size_t *moved)
{
  char buffer[8192];
  size_t done = 0;
  int result = 0;
  while (done < bytes) {
    size_t chunk = bytes - done < sizeof buffer ? bytes - done : sizeof buffer;
    size_t got = 0;
    if (SeekTo(in, inPos + done) == 0)
      got = fread(buffer, 1, chunk, in);
    size_t put = 0;
    if (got > 0 && SeekTo(out, outPos + done) == 0)
      put = fwrite(buffer, 1, got, out);
    done += put;
    if (put < got) {
      result = ESetError(E_ARG, E_MSG_WRITE, outPath);
      break;
    }
    if (got < chunk) {
      result = ESetError(E_ARG, E_MSG_READ, inPath);
      break;
    }
  }
  *moved = done;
  if (fflush(out) != 0 && result == 0)
    result = ESetError(E_ARG, E_MSG_WRITE, outPath);
  return result;
}

int EStoreCopy(void *destAddr, size_t destIndex, const void *source, size_t srcIndex,
               size_t count)
{
  if (count == 0)
    return 0;
  if (destAddr == NULL && (source == NULL || srcIndex == E_NPOS))
    return 0;
  void *dest = NULL;
  if (destAddr != NULL) {
    dest = EStoreLoadHandle(destAddr);
    if (dest == NULL)
      return ESetError(E_ARG, NULL);
  }

  /* A source storage bounds the count and gives the item size. */
  int fromStore = source != NULL && srcIndex != E_NPOS;
  EStoreHeader *srcHead = NULL;
  size_t srcSize = 0;
  if (fromStore) {
    srcHead = EStoreHead(source);
    if (srcHead->freeHead != E_NPOS)
      return ESetError(E_INVALID, E_MSG_DYNAMIC, E_STORE_UNIT, LINE_COPY_SOURCE_DYNAMIC);
    if (srcIndex > srcHead->amount)
      srcIndex = srcHead->amount;
    if (count == E_NPOS || count > srcHead->amount - srcIndex)
      count = srcHead->amount - srcIndex;
    if (count == 0)
      return 0;
    srcSize = srcHead->itemSize;
  }

  if (dest == NULL) {
    /* Removal; the destination index 0 allows filling the hole out of order. */
    if (IsFile(srcHead))
      return ESetError(E_INVALID, E_MSG_REMOVE_FILE, (const char *)source);
    RemoveItems((char *)(uintptr_t)source, srcHead, srcIndex, count, destIndex != 0);
    return 0;
  }

  EStoreHeader *destHead = EStoreHead(dest);
  if (count == E_NPOS)
    return ESetError(E_INVALID, E_MSG_INFINITE, E_STORE_UNIT, LINE_COPY_INFINITE);
  if (destHead->freeHead != E_NPOS)
    return ESetError(E_INVALID, E_MSG_DYNAMIC, E_STORE_UNIT, LINE_COPY_DEST_DYNAMIC);
  if (destIndex > destHead->amount) /* also turns E_NPOS into an append */
    destIndex = destHead->amount;
  if (!fromStore)
    srcSize = destHead->itemSize;
  size_t destSize = destHead->itemSize;
  size_t bytes;
  if (__builtin_mul_overflow(srcSize, count, &bytes))
    return ESetError(E_NOMEM, E_MSG_ALLOC, E_NPOS, E_STORE_UNIT, LINE_COPY_ALLOC);
  if (bytes % destSize != 0)
    return ESetError(E_INVALID, E_MSG_BYTES, bytes, destSize, E_STORE_UNIT, LINE_COPY_BYTES);
  size_t newItems = bytes / destSize;
  int gap = source == NULL;
  if (gap && IsFile(destHead))
    return ESetError(E_INVALID, E_MSG_ADD_FILE, (const char *)dest);

  /* The source is opened before the destination grows, so a source that
   * cannot be read leaves the destination as it was. */
  if (fromStore && IsFile(srcHead) && OpenForReading(source, srcHead) != 0)
    return E_ARG;
  if (!IsFile(destHead)) {
    /* Grow to exactly what the copy needs: the final size is known. */
    size_t need;
    if (__builtin_add_overflow(gap ? destHead->amount : destIndex, newItems, &need))
      return ESetError(E_NOMEM, E_MSG_ALLOC, E_NPOS, E_STORE_UNIT, LINE_COPY_ALLOC);
    if (destHead->room < need) {
      const void *old = dest;
      if (EStoreResize(destAddr, need, LINE_COPY_ALLOC) != 0)
        return E_NOMEM;
      dest = EStoreLoadHandle(destAddr);
      destHead = EStoreHead(dest);
      if (source == old) { /* a copy within one storage follows its block */
        source = dest;
        srcHead = destHead;
      }
    }
  } else if (OpenForWriting(dest, destHead) != 0) {
    return E_ARG;
  }

  if (gap) {
    OpenGap(dest, destHead, destIndex, count, srcIndex != 0);
    return 0;
  }

  const char *from = fromStore ? (const char *)source + srcIndex * srcSize : source;
  int srcIsFile = fromStore && IsFile(srcHead);
  size_t moved = 0; /* bytes that reached the destination */
  int result = 0;
  if (!IsFile(destHead)) {
    char *to = (char *)dest + destIndex * destSize;
    if (!srcIsFile) {
      memmove(to, from, bytes);
      moved = bytes;
    } else {
      FILE *in = StreamOf(srcHead);
      size_t got = 0;
      if (SeekTo(in, srcIndex * srcSize) == 0)
        got = fread(to, srcSize, count, in);
      moved = got * srcSize;
      if (got < count)
        result = ESetError(E_ARG, E_MSG_READ, (const char *)source);
    }
  } else {
    FILE *out = StreamOf(destHead);
    if (!srcIsFile) {
      size_t put = 0;
      if (SeekTo(out, destIndex * destSize) == 0)
        put = fwrite(from, srcSize, count, out);
      moved = put * srcSize;
      if (put < count || fflush(out) != 0)
        result = ESetError(E_ARG, E_MSG_WRITE, (const char *)dest);
    } else {
      result = CopyFileToFile(StreamOf(srcHead), srcIndex * srcSize, source, out,
                              destIndex * destSize, dest, bytes, &moved);
    }
  }
  /* A short transfer raises the amount only by the items that arrived. */
  size_t end = destIndex + moved / destSize;
  if (end > destHead->amount)
    destHead->amount = end;
  return result;
}
