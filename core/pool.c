/* Block pool: carving blocks out of free spans, growing, and merging on free.
 *
 * Failure discipline: the only steps that can fail are the pool block's
 * reallocation, a new span record (EStoreNew), the first addition of a span
 * index to a tree (a tree grows only for an index it has never held), the
 * growth of the heap places (binAt) for a new record, and the growth of a
 * bin's heap.  Every such step comes before the change it would serve, and is
 * undone when a later one fails, so a failed call leaves every block as it
 * was.  A new record is covered at once by both trees' rooms and by binAt;
 * the one span a call puts into the size index has room made in its bin
 * first (BinReserve).  That is what lets the carving and merging steps run
 * without failure paths. */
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

/* The offset index (core/pool.h): two hash tables from span edges to span
 * records, so that a freed block finds the span ending where it starts and
 * the one starting where it ends with one probe each, where a tree over a
 * quarter of a million spans took twenty dependent levels. */

/* The slot an edge's probe starts at: the high half of a multiplicative hash,
 * which spreads the nearby offsets of neighbouring blocks. */
static inline size_t EdgeHome(const EStockEdges *edges, size_t edge)
{
  return (size_t)(((uint32_t)edge * UINT64_C(0x9E3779B97F4A7C15)) >> 32) & edges->mask;
}

/* The slot holding `edge`, or E_NPOS. */
static size_t EdgeSlot(const EStockEdges *edges, size_t edge)
{
  if (edges->slots == NULL)
    return E_NPOS;
  for (size_t i = EdgeHome(edges, edge);; i = (i + 1) & edges->mask) {
    uint64_t slot = edges->slots[i];
    if ((uint32_t)slot == 0)
      return E_NPOS;
    if (slot >> 32 == edge)
      return i;
  }
}

/* The record of the span with edge `edge`, or E_NPOS. */
static size_t EdgeFind(const EStockEdges *edges, size_t edge)
{
  size_t i = EdgeSlot(edges, edge);
  return i == E_NPOS ? E_NPOS : (size_t)(uint32_t)edges->slots[i] - 1;
}

/* Enters `edge` for record r; the table has room (EdgeReserve) and does not
 * hold the edge. */
static void EdgePut(EStockEdges *edges, size_t edge, size_t r)
{
  size_t i = EdgeHome(edges, edge);
  while ((uint32_t)edges->slots[i] != 0)
    i = (i + 1) & edges->mask;
  edges->slots[i] = (uint64_t)edge << 32 | (uint32_t)(r + 1);
  ++edges->used;
}

/* Takes `edge`, which the table holds, out of it, shifting the slots after it
 * back so that every edge stays reachable from its home. */
static void EdgeDrop(EStockEdges *edges, size_t edge)
{
  size_t i = EdgeSlot(edges, edge);
  if (i == E_NPOS)
    return;
  for (size_t j = (i + 1) & edges->mask; (uint32_t)edges->slots[j] != 0; j = (j + 1) & edges->mask) {
    size_t home = EdgeHome(edges, edges->slots[j] >> 32);
    if (((j - home) & edges->mask) >= ((j - i) & edges->mask)) {
      edges->slots[i] = edges->slots[j];
      i = j;
    }
  }
  edges->slots[i] = 0;
  --edges->used;
}

/* Moves record r's entry from edge `from` to edge `to` (not in the table). */
static void EdgeMove(EStockEdges *edges, size_t from, size_t to, size_t r)
{
  EdgeDrop(edges, from);
  EdgePut(edges, to, r);
}

/* Makes sure the table can take one more edge below three quarters full,
 * doubling it (or making it, 16 slots) when not.  Returns 0, or -4 (recorded)
 * with the table as it was. */
static int EdgeReserve(EStockEdges *edges)
{
  size_t slots = edges->slots != NULL ? edges->mask + 1 : 0;
  if (edges->slots != NULL && (edges->used + 1) * 4 <= slots * 3)
    return 0;
  size_t grown = slots != 0 ? slots * 2 : 16;
  uint64_t *made = grown <= ((size_t)1 << 33) ? ECoreCalloc(grown, sizeof *made) : NULL;
  if (made == NULL)
    return ESetError(E_NOMEM, "Out of memory for %zu bytes of a block pool's offset index.", grown * sizeof *made);
  EStockEdges bigger = {made, grown - 1, 0};
  for (size_t i = 0; i < slots; ++i)
    if ((uint32_t)edges->slots[i] != 0)
      EdgePut(&bigger, edges->slots[i] >> 32, (uint32_t)edges->slots[i] - 1);
  ECoreFree(edges->slots);
  *edges = bigger;
  return 0;
}

/* The size index: bins by exact size below E_STOCK_BINS bytes, the size tree
 * from there on (core/pool.h).  A span's place follows from its size, so a
 * span leaves the index before its size changes and comes back after. */

/* Puts record r at place `at` of the bin's heap. */
static inline void BinPut(EStockIndex *index, EStockBin *bin, uint32_t at, uint32_t r)
{
  bin->heap[at] = r;
  index->binAt[r] = at;
}

/* Moves record r from place `at` towards the top while it is below its
 * parent.  Record indexes are distinct, so no two entries compare equal. */
static void BinUp(EStockIndex *index, EStockBin *bin, uint32_t at, uint32_t r)
{
  while (at > 0) {
    uint32_t up = (at - 1) / 2;
    if (bin->heap[up] < r)
      break;
    BinPut(index, bin, at, bin->heap[up]);
    at = up;
  }
  BinPut(index, bin, at, r);
}

/* Moves record r from place `at` towards the leaves while a child is below
 * it. */
static void BinDown(EStockIndex *index, EStockBin *bin, uint32_t at, uint32_t r)
{
  uint32_t count = bin->count;
  for (;;) {
    uint32_t c = 2 * at + 1;
    if (c >= count)
      break;
    if (c + 1 < count && bin->heap[c + 1] < bin->heap[c])
      ++c;
    if (bin->heap[c] > r)
      break;
    BinPut(index, bin, at, bin->heap[c]);
    at = c;
  }
  BinPut(index, bin, at, r);
}

/* Makes sure that one more span of `size` bytes can enter the size index
 * without allocating: its bin has a free place (the size tree's room is made
 * per record, by CoverRecord).  Returns 0, or -4 (recorded) with the bin as
 * it was. */
static int BinReserve(EStockIndex *index, size_t size)
{
  if (size >= E_STOCK_BINS)
    return 0;
  EStockBin *bin = &index->bins[size];
  if (bin->count < bin->room)
    return 0;
  /* A bin holds at most one entry per record, and records are 32-bit. */
  size_t room = bin->room != 0 ? (size_t)bin->room * 2 : 4;
  if (room > UINT32_MAX)
    room = UINT32_MAX;
  if (room <= bin->count)
    return ESetError(E_NOMEM, "A size bin of the block pool is full.");
  uint32_t *heap = ECoreRealloc(bin->heap, room * sizeof *heap);
  if (heap == NULL)
    return ESetError(E_NOMEM, "Out of memory for %zu bytes of a block pool's size bin.", room * sizeof *heap);
  bin->heap = heap;
  bin->room = (uint32_t)room;
  return 0;
}

/* Puts span record r into the size index at the place of its size.  Its bin
 * has room (BinReserve) or, for a large span, the size tree covers r. */
static void SizeAdd(EStockIndex *index, uint32_t r)
{
  uint32_t size = index->spans[r].size;
  if (size >= E_STOCK_BINS) {
    ETreeAdd(&index->bySize, index->spans, r); /* covered: cannot fail */
    return;
  }
  EStockBin *bin = &index->bins[size];
  uint32_t at = bin->count++;
  BinUp(index, bin, at, r);
  index->binMap[size / 64] |= (uint64_t)1 << (size % 64);
  index->binWords |= (uint32_t)1 << (size / 64);
}

/* Takes span record r, which is in the size index, out of it. */
static void SizeRemove(EStockIndex *index, uint32_t r)
{
  uint32_t size = index->spans[r].size;
  if (size >= E_STOCK_BINS) {
    ETreeRemove(&index->bySize, index->spans, r);
    return;
  }
  EStockBin *bin = &index->bins[size];
  uint32_t at = index->binAt[r];
  uint32_t last = bin->heap[--bin->count];
  if (at < bin->count) {
    /* The last entry fills the hole; it may belong above or below it. */
    if (at > 0 && bin->heap[(at - 1) / 2] > last)
      BinUp(index, bin, at, last);
    else
      BinDown(index, bin, at, last);
  }
  if (bin->count == 0) {
    index->binMap[size / 64] &= ~((uint64_t)1 << (size % 64));
    if (index->binMap[size / 64] == 0)
      index->binWords &= ~((uint32_t)1 << (size / 64));
  }
}

/* The best fit for `need` bytes: the span of the smallest size not below
 * `need`, of equal ones the lowest record; E_NPOS for none.  Every binned
 * size is below every size in the tree, so the tree is asked only when no
 * bin from `need` on holds a span. */
static size_t SizeFind(const EStockIndex *index, size_t need)
{
  if (need < E_STOCK_BINS) {
    size_t w = need / 64;
    uint64_t bits = index->binMap[w] & (~(uint64_t)0 << (need % 64));
    if (bits == 0) {
      uint32_t words = w + 1 < E_STOCK_BINS / 64 ? index->binWords & (~(uint32_t)0 << (w + 1)) : 0;
      if (words != 0) {
        w = (size_t)__builtin_ctz(words);
        bits = index->binMap[w];
      }
    }
    if (bits != 0)
      return index->bins[w * 64 + (size_t)__builtin_ctzll(bits)].heap[0];
  }
  EStockSpan key = {0, (uint32_t)need};
  return ETreeFind(index->bySize, index->spans, &key, 1);
}

/* Makes the structures indexed by record cover record r, just made and in no
 * index yet: binAt and the size tree's room, so that r can later enter and
 * leave them without allocating.  Returns 0, or -4 (recorded) with the
 * indexes as they were. */
static int CoverRecord(EStockIndex *index, size_t r)
{
  if (r >= index->binAtRoom) {
    size_t room = r + 1 + (r + 1) / 2 + 4;
    uint32_t *at = ECoreRealloc(index->binAt, room * sizeof *at);
    if (at == NULL)
      return ESetError(E_NOMEM, "Out of memory for %zu bytes of a block pool's size bins.", room * sizeof *at);
    index->binAt = at;
    index->binAtRoom = room;
  }
  /* A tree grows when it first meets an index past its room; adding and
   * taking out the record again makes that happen now. */
  if (r + 1 >= EStoreHead(index->bySize)->room) {
    int code = ETreeAdd(&index->bySize, index->spans, r);
    if (code != 0)
      return code;
    ETreeRemove(&index->bySize, index->spans, r);
  }
  return 0;
}

/* Makes a new span record {offset, size} in the offset index and the size
 * index.  Returns its index, or E_NPOS with everything undone (the failing
 * operation has recorded -4). */
static size_t NewSpan(EStockIndex *index, uint32_t offset, uint32_t size)
{
  size_t r = EStoreNew(&index->spans);
  if (r == E_NPOS)
    return E_NPOS;
  index->spans[r].offset = offset;
  index->spans[r].size = size;
  if (CoverRecord(index, r) != 0 || BinReserve(index, size) != 0 || EdgeReserve(&index->starts) != 0 ||
      EdgeReserve(&index->ends) != 0) {
    EStoreDelete(&index->spans, r);
    return E_NPOS;
  }
  EdgePut(&index->starts, offset, r);
  EdgePut(&index->ends, (size_t)offset + size, r);
  SizeAdd(index, (uint32_t)r);
  return r;
}

/* Drops span record r, which is in the offset index only. */
static void DropSpan(EStockIndex *index, size_t r)
{
  EdgeDrop(&index->starts, index->spans[r].offset);
  EdgeDrop(&index->ends, (size_t)index->spans[r].offset + index->spans[r].size);
  EStoreDelete(&index->spans, r);
}

EStock *EStockInit(size_t size)
{
  if (size > s_limit - E_STOCK_FIRST)
    return NULL;
  /* Cleared: free space never handed out reads as zeros (core/pool.h). */
  EStock *pool = ECoreCalloc(1, E_STOCK_FIRST + size);
  EStockIndex *index = ECoreMalloc(sizeof *index);
  if (pool == NULL || index == NULL) {
    ECoreFree(pool);
    ECoreFree(index);
    return NULL;
  }
  pool->total = E_STOCK_FIRST + size;
  pool->index = index;
  memset(index, 0, sizeof *index);
  index->bins = ECoreCalloc(E_STOCK_BINS, sizeof *index->bins);
  index->spans = EStoreInit(sizeof(EStockSpan), 0, 1);
  if (index->bins != NULL && index->spans != NULL) {
    /* The size tree and the offset index start empty; the one span then
     * enters them like any other, as record 0. */
    index->bySize = ETreeInit(index->spans, ECmpNat1);
  }
  if (index->bySize == NULL || NewSpan(index, (uint32_t)E_STOCK_FIRST, (uint32_t)size) == E_NPOS) {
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
  ECoreFree(index->starts.slots);
  ECoreFree(index->ends.slots);
  EStoreFree(index->bySize);
  EStoreFree(index->spans);
  if (index->bins != NULL)
    for (size_t s = 0; s < E_STOCK_BINS; ++s)
      ECoreFree(index->bins[s].heap);
  ECoreFree(index->bins);
  ECoreFree(index->binAt);
  ECoreFree(index);
  ECoreFree(pool);
  return 0;
}

/* Grows the pool so that a free block of at least `need` bytes exists at its
 * end.  Returns the index of that span record, which is then in the offset
 * index but not in the size index, with room made in the size index for what remains of
 * it once `need` bytes are carved; or E_NPOS with the blocks unchanged.
 * *poolAddr may have moved even on failure (the spare bytes then lie past
 * `total`, unused). */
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
  EStockIndex *index = pool->index;
  uint32_t grown = (uint32_t)(total - old);
  /* The span that ends at the old total grows; without one a new span
   * follows it.  Either way the rest after carving is known now, and its bin
   * gets room before anything changes. */
  size_t r = EdgeFind(&index->ends, old);
  int extend = r != E_NPOS;
  size_t rest = (extend ? (size_t)index->spans[r].size + grown : grown) - need;
  if (rest != 0 && BinReserve(index, rest) != 0)
    return E_NPOS;
  pool = ECoreRealloc(pool, total);
  if (pool == NULL)
    return E_NPOS;
  *poolAddr = pool;
  /* The new bytes are cleared like those the pool was made with. */
  memset(EStockAt(pool, old), 0, total - old);
  if (extend) {
    SizeRemove(index, (uint32_t)r);
    EdgeMove(&index->ends, old, total, r);
    index->spans[r].size += grown;
  } else {
    /* The new record is covered by every index; taking it out of the size
     * index again leaves its bin's room for the rest. */
    r = NewSpan(index, (uint32_t)old, grown);
    if (r == E_NPOS)
      return E_NPOS;
    SizeRemove(index, (uint32_t)r);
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
  size_t r = SizeFind(index, need);
  if (r != E_NPOS) {
    if (BinReserve(index, index->spans[r].size - need) != 0)
      return E_NPOS;
    SizeRemove(index, (uint32_t)r);
  } else {
    r = Grow(addr, need);
    if (r == E_NPOS)
      return E_NPOS;
    pool = *addr;
    index = pool->index;
  }

  /* Carve the front of span r, which is in the offset index but not in the
   * size index; the rest keeps its end. */
  EStockSpan *span = &index->spans[r];
  size_t start = span->offset;
  if (need < span->size) {
    EdgeMove(&index->starts, start, start + need, r);
    span->offset += (uint32_t)need;
    span->size -= (uint32_t)need;
    SizeAdd(index, (uint32_t)r);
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

  /* The block's free neighbours: the span that starts where it ends and the
   * one that ends where it starts.  A span starting at its start means it is
   * free already. */
  size_t right = EdgeFind(&index->starts, end);
  size_t left = EdgeFind(&index->ends, start);
  if (EdgeFind(&index->starts, start) != E_NPOS)
    return ESetError(E_INVALID, NULL);

  if (left == E_NPOS && right == E_NPOS) {
    if (NewSpan(index, (uint32_t)start, (uint32_t)size) == E_NPOS)
      return EGetError(NULL);
    StoreWord(pool, start, 0);
    return 0;
  }
  size_t keep = left != E_NPOS ? left : right;
  size_t merged = size + index->spans[keep].size;
  if (left != E_NPOS && right != E_NPOS)
    merged += index->spans[right].size;
  int code = BinReserve(index, merged);
  if (code != 0)
    return code;
  SizeRemove(index, (uint32_t)keep);
  if (left != E_NPOS && right != E_NPOS) {
    /* left reaches over the block and right: right's end becomes left's. */
    SizeRemove(index, (uint32_t)right);
    size_t rightEnd = end + index->spans[right].size;
    DropSpan(index, right);
    EdgeMove(&index->ends, start, rightEnd, left);
  } else if (keep == right) {
    EdgeMove(&index->starts, end, start, right);
    index->spans[right].offset = (uint32_t)start;
  } else {
    EdgeMove(&index->ends, start, end, left);
  }
  index->spans[keep].size = (uint32_t)merged;
  SizeAdd(index, (uint32_t)keep);
  /* A freed block's size word is cleared, so that freeing it again is
   * refused for its size (until the space is handed out again). */
  StoreWord(pool, start, 0);
  return 0;
}

int EStockReserveFront(EStock *pool, size_t bytes)
{
  if (pool == NULL)
    return E_INVALID;
  EStockIndex *index = pool->index;
  size_t r = EdgeFind(&index->starts, E_STOCK_FIRST);
  if (r == E_NPOS || index->spans[r].size < bytes)
    return E_INVALID;
  int code = BinReserve(index, index->spans[r].size - bytes);
  if (code != 0)
    return code;
  SizeRemove(index, (uint32_t)r);
  EdgeMove(&index->starts, E_STOCK_FIRST, E_STOCK_FIRST + bytes, r);
  index->spans[r].offset += (uint32_t)bytes;
  index->spans[r].size -= (uint32_t)bytes;
  SizeAdd(index, (uint32_t)r);
  return 0;
}
