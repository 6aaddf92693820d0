/* ETestTree: the balanced tree's self-test.  It thins and refills a tree over
 * a storage with deleted items, so additions reuse freed indexes, and checks
 * the order and the count with cursors in both directions. */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include "core/random.h"
#include "core/scan.h"
#include "core/sort.h"
#include "core/timer.h"
#include "core/tree.h"

#include "core/selftest.h"


/* Takes out of the tree and the storage the first item not below a random
 * value (the first item when every value is below it). */
static int RemoveRandom(uint32_t **tree, uint32_t **data, uint32_t limit)
{
  uint32_t key = ERandom(limit);
  size_t item = ETreeFind(*tree, *data, &key, 1);
  if (item == E_NPOS) {
    key = 0;
    item = ETreeFind(*tree, *data, &key, 1);
  }
  if (item == E_NPOS)
    return ESetError(E_INVALID, "No item found in a tree of %zu items.", EStoreHead(*data)->amount);
  int code = ETreeRemove(tree, *data, item);
  return code != 0 ? code : EStoreDelete(data, item);
}

static int AddRandom(uint32_t **tree, uint32_t **data, uint32_t limit)
{
  size_t item = EStoreNew(data);
  if (item == E_NPOS)
    return EGetError(NULL);
  (*data)[item] = ERandom(limit);
  return ETreeAdd(tree, *data, item);
}

/* Walks the whole tree with the cursor from one end (direction -1: forwards
 * from the first item; 1: backwards from the last; 0: forwards, removing each
 * item), checking the order and the count. */
static int Walk(uint32_t **cursor, uint32_t **tree, const uint32_t *data, size_t n, int direction)
{
  int code = ETreePtrReset(cursor, *tree, direction != 0 ? direction : -1);
  size_t count = 0;
  uint32_t previous = 0;
  for (size_t item = ETreePtrItem(*cursor); code == 0 && item != E_NPOS && count <= n;
       item = ETreePtrItem(*cursor)) {
    uint32_t value = data[item];
    if (count > 0 && (direction > 0 ? value > previous : value < previous))
      return ESetError(E_INVALID, "Found item %zu instead of %zu.", (size_t)value, (size_t)previous);
    previous = value;
    ++count;
    if (direction < 0)
      code = ETreePtrNext(cursor, *tree);
    else if (direction > 0)
      code = ETreePtrPrev(cursor, *tree);
    else
      code = ETreePtrRemove(cursor, tree, data);
  }
  if (code != 0)
    return code;
  if (count != n)
    return ESetError(E_INVALID,
                     direction > 0 ? "Wrong amount of items %zu instead of %zu in prev iterator."
                                   : "Wrong amount of items %zu instead of %zu in next iterator.",
                     count, n);
  return 0;
}

static int Run(size_t n, uint32_t **data, uint32_t **tree, uint32_t **cursor)
{
  uint32_t limit = (uint32_t)(5 * n);
  uint32_t maxBatch = (uint32_t)floor(sqrt((double)n + 1.5));
  int code = 0;

  *data = EStoreInit(sizeof(uint32_t), n, n);
  if (*data == NULL)
    return EGetError(NULL);
  for (size_t i = 0; i < n; ++i)
    (*data)[i] = (uint32_t)(5 * i);
  for (size_t i = n; i > 1; --i) {
    size_t j = ERandom((uint32_t)i);
    uint32_t swap = (*data)[i - 1];
    (*data)[i - 1] = (*data)[j];
    (*data)[j] = swap;
  }

  long double start = ESelfTestPhaseStart("create ");
  *tree = ETreeInit(*data, ECmpNat);
  if (*tree == NULL)
    return EGetError(NULL);
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("delete+add/2 ");
  while (code == 0 && EStoreHead(*data)->amount > 0) {
    uint32_t batch = 1 + ERandom(maxBatch);
    for (uint32_t k = 0; code == 0 && k < batch && EStoreHead(*data)->amount > 0; ++k)
      code = RemoveRandom(tree, data, limit);
    for (uint32_t k = ERandom(batch); code == 0 && k > 0; --k)
      code = AddRandom(tree, data, limit);
  }
  if (code != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("add+delete/2 ");
  while (code == 0 && EStoreHead(*data)->amount < n) {
    size_t missing = n - EStoreHead(*data)->amount;
    uint32_t batch = 1 + ERandom(maxBatch);
    if (batch > missing)
      batch = (uint32_t)missing;
    for (uint32_t k = 0; code == 0 && k < batch; ++k)
      code = AddRandom(tree, data, limit);
    for (uint32_t k = ERandom(batch); code == 0 && k > 0; --k)
      code = RemoveRandom(tree, data, limit);
  }
  if (code != 0)
    return code;
  ESelfTestPhaseEnd(start);

  *cursor = ETreePtrInit(*tree, 0);
  if (*cursor == NULL)
    return EGetError(NULL);
  start = ESelfTestPhaseStart("read forw. ");
  if ((code = Walk(cursor, tree, *data, n, -1)) != 0)
    return code;
  ESelfTestPhaseEnd(start);
  start = ESelfTestPhaseStart("backw. ");
  if ((code = Walk(cursor, tree, *data, n, 1)) != 0)
    return code;
  ESelfTestPhaseEnd(start);
  start = ESelfTestPhaseStart("remove ");
  if ((code = Walk(cursor, tree, *data, n, 0)) != 0)
    return code;
  ESelfTestPhaseEnd(start);
  return 0;
}

ptrdiff_t ETestTree(size_t n)
{
  /* The values 0, 5, ..., 5(n - 1) and the random values below 5n are 32 bits. */
  if (n > UINT32_MAX / 5)
    return ESetError(E_INVALID, "Too many items %zu for the tree test.", n);
  uint32_t *data = NULL, *tree = NULL, *cursor = NULL;
  int code = Run(n, &data, &tree, &cursor);
  ESelfTestPrint("\n");
  EStoreFree(cursor);
  EStoreFree(tree);
  EStoreFree(data);
  return code != 0 ? code : (ptrdiff_t)n;
}
