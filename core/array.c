/* Multi-dimensional arrays in one block, and arrays of storages. */
#include "core/array.h"

#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include "core/alloc.h"
#include "core/store.h"
#include "core/storeinternal.h"

/* Fixed line numbers of this unit's messages (part of the message text). */
enum {
  LINE_INIT_ALLOC = 69,
  LINE_ARRAY_ARRAY_ALLOC = 152,
  LINE_REMOVE_EMPTY = 231, /* EArrayStoreRemove on an array without rows */
  LINE_CUT_EMPTY = 262     /* EArrayStoreCut on an array without rows */
};

/* Reads a word list w0, w1, ... ended by the first 0 after w0 (w0 is always
 * taken) into `words` when it is not null; returns the count. */
static size_t ReadWords(va_list args, size_t *words)
{
  size_t n = 0;
  for (size_t w = va_arg(args, size_t); n == 0 || w != 0; w = va_arg(args, size_t)) {
    if (words != NULL)
      words[n] = w;
    ++n;
  }
  return n;
}

/* Reads the dimension list once to find n and the block size: n + 1 words,
 * one pointer per entry of every table (level k has d0 * ... * d(k-1)
 * entries), and the items.  Returns -1 when the size does not fit. */
static int MeasureArray(va_list args, size_t itemSize, size_t *n, size_t *bytes)
{
  size_t count = 0, pointers = 0, rows = 1, previous = 0;
  for (size_t d = va_arg(args, size_t); count == 0 || d != 0; d = va_arg(args, size_t)) {
    /* A further dimension turns the previous one into a table level. */
    if (count > 0 && (__builtin_mul_overflow(rows, previous, &rows) ||
                      __builtin_add_overflow(pointers, rows, &pointers)))
      return -1;
    previous = d;
    ++count;
  }
  size_t items, total;
  *n = count;
  if (__builtin_mul_overflow(rows, previous, &items) ||
      __builtin_mul_overflow(items, itemSize, &total) ||
      ECoreSizeMulAdd(pointers, sizeof(void *), total, &total) != 0 ||
      ECoreSizeMulAdd(count + 1, sizeof(size_t), total, bytes) != 0)
    return -1;
  return 0;
}

void *EArrayInit(size_t itemSize, ...)
{
  va_list args, copy;
  va_start(args, itemSize);
  va_copy(copy, args);
  size_t n, bytes;
  int fits = MeasureArray(copy, itemSize, &n, &bytes) == 0;
  va_end(copy);
  size_t *block = fits ? ECoreCalloc(1, bytes) : NULL;
  if (block == NULL) {
    va_end(args);
    return ESetError(E_NOMEM, E_MSG_ALLOC, fits ? bytes : E_NPOS, E_ARRAY_UNIT, LINE_INIT_ALLOC),
           NULL;
  }
  ReadWords(args, block);
  va_end(args);
  block[n] = n;
  const size_t *dims = block;
  void **level = (void **)(block + n + 1);
  /* Entry j of level k points at row j of level k + 1: a stride of d(k)
   * pointers, or of d(n-1) items below the last level. */
  size_t entries = 1;
  for (size_t k = 0; k + 1 < n; ++k) {
    entries *= dims[k];
    void **next = level + entries;
    size_t stride = k + 2 == n ? dims[n - 1] * itemSize : dims[k + 1] * sizeof(void *);
    for (size_t j = 0; j < entries; ++j)
      level[j] = (char *)next + j * stride;
    level = next;
  }
  return block + n + 1;
}

void *EArrayArrayInit(size_t n, const size_t *dims, ...)
{
  size_t single = n;
  if (dims == NULL) {
    dims = &single;
    n = 1;
  }
  va_list args, copy;
  va_start(args, dims);
  va_copy(copy, args);
  size_t m = ReadWords(copy, NULL);
  va_end(copy);

  /* m, the n dimensions, the word n + 1, then the m listed words. */
  size_t words, bytes;
  if (__builtin_add_overflow(n, m, &words) || __builtin_add_overflow(words, 2, &words) ||
      __builtin_mul_overflow(words, sizeof(size_t), &bytes)) {
    va_end(args);
    return ESetError(E_NOMEM, E_MSG_ALLOC, E_NPOS, E_ARRAY_UNIT, LINE_ARRAY_ARRAY_ALLOC), NULL;
  }
  size_t *block = ECoreCalloc(1, bytes);
  if (block == NULL) {
    va_end(args);
    return ESetError(E_NOMEM, E_MSG_ALLOC, bytes, E_ARRAY_UNIT, LINE_ARRAY_ARRAY_ALLOC), NULL;
  }
  block[0] = m;
  memcpy(block + 1, dims, n * sizeof(size_t));
  block[n + 1] = n + 1;
  ReadWords(args, block + n + 2);
  va_end(args);
  return block + n + 2;
}

int EArrayFree(void *handle)
{
  if (handle == NULL)
    return 0;
  ECoreFree((size_t *)handle - (EArrayDims(handle) + 1));
  return 0;
}

/* The shared row count lives in the second dimension word. */
static void SetRows(void **array, size_t rows)
{
  ((size_t *)array)[-2] = rows;
}

void **EArrayStoreInit(size_t count, size_t itemSize, size_t rows)
{
  void **array = E_ARRAY_INIT(0, count, 1);
  if (array == NULL)
    return NULL;
  for (size_t i = 0; i < count; ++i)
    array[i] = NULL;
  for (size_t i = 0; i < count; ++i) {
    array[i] = EStoreInit(itemSize, rows, rows);
    if (array[i] == NULL) {
      EArrayStoreFree(array);
      return NULL;
    }
  }
  SetRows(array, rows);
  return array;
}

int EArrayStoreFree(void **array)
{
  if (array == NULL)
    return 0;
  for (size_t i = 0; i < EArrayStoreCount(array); ++i)
    EStoreFree(array[i]);
  return EArrayFree(array);
}

/* Whether every storage is a memory storage without deleted items that holds
 * exactly `rows` items. */
static int RowsAgree(void **array, size_t rows)
{
  for (size_t i = 0; i < EArrayStoreCount(array); ++i) {
    const EStoreHeader *head = EStoreHead(array[i]);
    if (head->amount != rows || head->freeHead != E_NPOS || head->room == E_NPOS)
      return 0;
  }
  return 1;
}

size_t EArrayStoreAdd(void **array)
{
  if (array == NULL)
    return E_NPOS;
  size_t count = EArrayStoreCount(array);
  size_t rows = count > 0 ? EStoreHead(array[0])->amount : EArrayStoreRows(array);
  if (!RowsAgree(array, rows))
    return ESetError(E_INVALID, NULL), E_NPOS;
  for (size_t i = 0; i < count; ++i) {
    if (EStoreNew(&array[i]) != rows) {
      /* EStoreNew has recorded -4; the checks above rule out any other index.
       * Undo the rows added so far: each is its storage's last item. */
      for (size_t j = 0; j < i; ++j)
        EStoreHead(array[j])->amount = rows;
      return E_NPOS;
    }
  }
  SetRows(array, rows + 1);
  return rows;
}

ptrdiff_t EArrayStoreRemove(void **array, size_t row)
{
  if (array == NULL)
    return 0;
  size_t rows = EArrayStoreRows(array);
  if (rows == 0)
    return ESetError(E_INVALID, E_MSG_INDEX, row, rows, E_ARRAY_UNIT, LINE_REMOVE_EMPTY);
  if (!RowsAgree(array, rows))
    return ESetError(E_INVALID, NULL);
  size_t last = rows - 1;
  for (size_t i = 0; i < EArrayStoreCount(array); ++i) {
    EStoreHeader *head = EStoreHead(array[i]);
    char *items = array[i];
    if (row < last)
      memcpy(items + row * head->itemSize, items + last * head->itemSize, head->itemSize);
    head->amount = last;
  }
  SetRows(array, last);
  return (ptrdiff_t)last;
}

int EArrayStoreCut(void **array)
{
  if (array == NULL)
    return 0;
  size_t rows = EArrayStoreRows(array);
  if (rows == 0)
    return ESetError(E_INVALID, E_MSG_INDEX, rows, rows, E_ARRAY_UNIT, LINE_CUT_EMPTY);
  if (!RowsAgree(array, rows))
    return ESetError(E_INVALID, NULL);
  for (size_t i = 0; i < EArrayStoreCount(array); ++i)
    EStoreHead(array[i])->amount = rows - 1;
  SetRows(array, rows - 1);
  return 0;
}
