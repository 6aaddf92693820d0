/* Block pool: carving blocks out of free spans, growing, and merging on free.
 *
 * Failure discipline: the only steps that can fail are the pool block's
 * reallocation, a new span record (EStoreNew) and the first addition of a span
 * index to a tree (a tree grows only for an index it has never held).  Every
 * such step comes before the change it would serve, and is undone when a later
 * one fails, so a failed call leaves every block as it was.  Re-adding an index
 * that a tree held before never allocates, which is what lets the carving and
 * merging steps run without failure paths. */
#include "core/pool.h"

#include <string.h>

#include "core/alloc.h"
#include "core/sort.h"
#include "core/store.h"
#include "core/tree.h"

static size_t s_limit = E_STOCK_MAX_TOTAL;

void EStockSetLimit(size_t total)
{
  s_limit = total == 0 || total > E_STOCK_MAX_TOTAL ? E_STOCK_MAX_TOTAL : total;
}

static uint32_t LoadWord(const EStock *pool, size_t offset)
{
  uint32_t word;
  memcpy(&word, EStockAt(pool, offset), sizeof word);
  return word;
}

static void StoreWord(EStock *pool, size_t offset, uint32_t word)
{
  memcpy(EStockAt(pool, offset), &word, sizeof word);
}

/* The span record with the tree order `mode` (core/tree.h) around `offset`. */
static size_t FindByOffset(const EStockIndex *index, size_t offset, int mode)
{
  EStockSpan key = {(uint32_t)offset, 0};
  return ETreeFind(index->byOffset, index->spans, &key, mode);
}

/* The free spans around the block [start, ...): *right the first at or after
 * `start`, *left the last before it (E_NPOS for none), found in one walk down
 * the offset tree.  Offsets of free spans are distinct (spans never touch), so
 * the walk needs no tie on the record index. */
static void SpansAround(const EStockIndex *index, size_t start, size_t *left, size_t *right)
{
  const uint32_t *tree = index->byOffset;
  *left = *right = E_NPOS;
  uint32_t node = ETreeLinkItem(tree[0]); /* the root link (core/tree.h) */
  while (node != E_TREE_NONE) {
    int after = index->spans[node].offset >= start;
    if (after)
      *right = node;
    else
      *left = node;
    /* Link 2i + side of item i is word 2i + side + 2. */
    node = ETreeLinkItem(tree[(size_t)node * 2 + 2 + (after ? 0 : 1)]);
  }
}

/* Makes a new span record {offset, size} in both trees.  Returns its index, or
 * E_NPOS with everything undone (the failing operation has recorded -4). */
static size_t NewSpan(EStockIndex *index, uint32_t offset, uint32_t size)
{
  size_t r = EStoreNew(&index->spans);
  if (r == E_NPOS)
    return E_NPOS;
  index->spans[r].offset = offset;
  index->spans[r].size = size;
  if (ETreeAdd(&index->byOffset, index->spans, r) != 0) {
    EStoreDelete(&index->spans, r);
    return E_NPOS;
  }
  if (ETreeAdd(&index->bySize, index->spans, r) != 0) {
    ETreeRemove(&index->byOffset, index->spans, r);
    EStoreDelete(&index->spans, r);
    return E_NPOS;
  }
  return r;
}

/* Drops span record r, which is in byOffset only. */
static void DropSpan(EStockIndex *index, size_t r)
{
  ETreeRemove(&index->byOffset, index->spans, r);
  EStoreDelete(&index->spans, r);
}

EStock *EStockInit(size_t size)
{
  if (size > s_limit - E_STOCK_FIRST)
    return NULL;
  EStock *pool = ECoreMalloc(E_STOCK_FIRST + size);
  EStockIndex *index = ECoreMalloc(sizeof *index);
  if (pool == NULL || index == NULL) {
    ECoreFree(pool);
    ECoreFree(index);
    return NULL;
  }
  pool->total = E_STOCK_FIRST + size;
  pool->index = index;
  index->bySize = index->byOffset = NULL;
  index->user = index->user2 = NULL;
  index->spans = EStoreInit(sizeof(EStockSpan), 1, 1);
  if (index->spans != NULL) {
    index->spans[0].offset = (uint32_t)E_STOCK_FIRST;
    index->spans[0].size = (uint32_t)size;
    index->byOffset = ETreeInit(index->spans, ECmpNat);
    if (index->byOffset != NULL)
      index->bySize = ETreeInit(index->spans, ECmpNat1);
  }
  if (index->bySize == NULL) {
    EStockFree(pool);
    return NULL;
  }
  return pool;
}

int EStockFree(EStock *pool)
{
  if (pool == NULL)
    return 0;
  EStockIndex *index = pool->index;
  EStoreFree(index->byOffset);
  EStoreFree(index->bySize);
  EStoreFree(index->spans);
  ECoreFree(index);
  ECoreFree(pool);
  return 0;
}

/* Grows the pool so that a free block of at least `need` bytes exists at its
 * end.  Returns the index of that span record, which is then in byOffset but
 * not in bySize, or E_NPOS with the blocks unchanged.  *poolAddr may have
 * moved even on failure (the spare bytes then lie past `total`, unused). */
static size_t Grow(EStock **poolAddr, size_t need)
{
  EStock *pool = *poolAddr;
  size_t old = pool->total;
  /* Growth rule: 1.4 times the larger of the needed size and 32 bytes, plus
   * the header, so the number of reallocations stays logarithmic.  A pool
   * near the cap takes what is left when the block still fits. */
  uint64_t want = (uint64_t)old + need; /* both below 2^32: no overflow */
  if (want > s_limit)
    return E_NPOS;
  if (want < 32)
    want = 32;
  uint64_t grownTotal = want * 14 / 10 + E_STOCK_FIRST;
  size_t total = grownTotal > s_limit ? s_limit : (size_t)grownTotal;
  pool = ECoreRealloc(pool, total);
  if (pool == NULL)
    return E_NPOS;
  *poolAddr = pool;
  EStockIndex *index = pool->index;
  uint32_t grown = (uint32_t)(total - old);
  size_t r = FindByOffset(index, old, -1);
  if (r != E_NPOS && (size_t)index->spans[r].offset + index->spans[r].size == old) {
    ETreeRemove(&index->bySize, index->spans, r);
    index->spans[r].size += grown;
  } else {
    /* The record goes into both trees first so that their rooms cover its
     * index; putting the carved rest back into bySize then cannot fail. */
    r = NewSpan(index, (uint32_t)old, grown);
    if (r == E_NPOS)
      return E_NPOS;
    ETreeRemove(&index->bySize, index->spans, r);
  }
  pool->total = total;
  return r;
}

size_t EStockNew(void *poolAddr, const void *data, size_t length)
{
  EStock **addr = poolAddr;
  if (addr == NULL || *addr == NULL)
    return E_NPOS;
  if (length == E_NPOS) {
    if (data == NULL)
      return E_NPOS;
    length = strlen(data) + 1;
  }
  if (length == 0 || length > E_STOCK_MAX_TOTAL - E_STOCK_FIRST - E_STOCK_WORD)
    return E_NPOS;
  size_t need = length + E_STOCK_WORD;
  EStock *pool = *addr;
  /* Data that lie inside the pool move with it when it grows. */
  uintptr_t from = (uintptr_t)data, base = (uintptr_t)pool;
  int inside = data != NULL && from >= base && from - base < pool->total;
  size_t dataOffset = inside ? from - base : 0;

  EStockIndex *index = pool->index;
  EStockSpan key = {0, (uint32_t)need};
  size_t r = ETreeFind(index->bySize, index->spans, &key, 1);
  if (r != E_NPOS) {
    ETreeRemove(&index->bySize, index->spans, r);
  } else {
    r = Grow(addr, need);
    if (r == E_NPOS)
      return E_NPOS;
    pool = *addr;
    index = pool->index;
  }

  /* Carve the front of span r, which is in byOffset but not in bySize.  The
   * rest keeps its place in byOffset: its offset stays below the next span. */
  EStockSpan *span = &index->spans[r];
  size_t start = span->offset;
  if (need < span->size) {
    span->offset += (uint32_t)need;
    span->size -= (uint32_t)need;
    ETreeAdd(&index->bySize, index->spans, r);
  } else {
    DropSpan(index, r);
  }
  StoreWord(pool, start, (uint32_t)need);
  if (data != NULL)
    memmove(EStockAt(pool, start + E_STOCK_WORD), inside ? EStockAt(pool, dataOffset) : data, length);
  return start + E_STOCK_WORD;
}

int EStockDelete(void *poolAddr, size_t offset)
{
  EStock **addr = poolAddr;
  if (addr == NULL || *addr == NULL)
    return ESetError(E_ARG, NULL);
  EStock *pool = *addr;
  EStockIndex *index = pool->index;
  if (offset < E_STOCK_FIRST + E_STOCK_WORD || offset >= pool->total)
    return ESetError(E_INVALID, NULL);
  size_t start = offset - E_STOCK_WORD;
  size_t size = LoadWord(pool, start);
  if (size <= E_STOCK_WORD || size > pool->total - start)
    return ESetError(E_INVALID, NULL);
  size_t end = start + size;

  /* right: the first span at or after start, a neighbour when it starts at end;
   * left: the last span before start, a neighbour when it ends at start.  A
   * span reaching into the block means the block is not in use. */
  size_t left, right;
  SpansAround(index, start, &left, &right);
  if (right != E_NPOS) {
    if (index->spans[right].offset < end)
      return ESetError(E_INVALID, NULL);
    if (index->spans[right].offset != end)
      right = E_NPOS;
  }
  if (left != E_NPOS) {
    size_t leftEnd = (size_t)index->spans[left].offset + index->spans[left].size;
    if (leftEnd > start)
      return ESetError(E_INVALID, NULL);
    if (leftEnd != start)
      left = E_NPOS;
  }

  if (left == E_NPOS && right == E_NPOS) {
    if (NewSpan(index, (uint32_t)start, (uint32_t)size) == E_NPOS)
      return EGetError(NULL);
    return 0;
  }
  size_t keep = left != E_NPOS ? left : right;
  ETreeRemove(&index->bySize, index->spans, keep);
  if (left != E_NPOS && right != E_NPOS) {
    ETreeRemove(&index->bySize, index->spans, right);
    index->spans[left].size += index->spans[right].size;
    DropSpan(index, right);
  } else if (keep == right) {
    index->spans[right].offset = (uint32_t)start; /* same place in byOffset */
  }
  index->spans[keep].size += (uint32_t)size;
  ETreeAdd(&index->bySize, index->spans, keep);
  return 0;
}

int EStockReserveFront(EStock *pool, size_t bytes)
{
  if (pool == NULL)
    return E_INVALID;
  EStockIndex *index = pool->index;
  size_t r = FindByOffset(index, E_STOCK_FIRST, 0);
  if (r == E_NPOS || index->spans[r].size < bytes)
    return E_INVALID;
  ETreeRemove(&index->bySize, index->spans, r);
  index->spans[r].offset += (uint32_t)bytes;
  index->spans[r].size -= (uint32_t)bytes;
  ETreeAdd(&index->bySize, index->spans, r);
  return 0;
}
