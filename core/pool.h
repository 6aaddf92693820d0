/* Kivora core library: the block pool (EStock).
 *
 * A block pool hands out variable-length blocks inside one relocatable heap
 * block and addresses them by byte offsets from the start of that block, so the
 * whole pool can grow by reallocation without invalidating what the caller
 * keeps.  The patricia trie (core/patrie.h) keeps all its keys in one pool.
 *
 * Layout.  The handle is the address of the pool block itself, an EStock
 * header of 16 bytes followed by the payload; the first payload byte has
 * offset E_STOCK_FIRST (16).  Offsets, block sizes and the pool's total are
 * 32-bit quantities, so a pool is capped at E_STOCK_MAX_TOTAL bytes (just
 * under 4 GiB).
 *
 * A used block starting at offset s: the uint32_t at s (unaligned) holds the
 * block's size in bytes, that is the data length + 4; the data follow at s + 4,
 * which is the offset the caller receives.  Data are not aligned beyond what
 * the sizes give.
 *
 * Free space is a set of free blocks {offset, size} (EStockSpan records in a
 * storage, core/store.h) indexed twice: by offset, for merging a freed block
 * with its free neighbours, and by size, for the best fit.  The offset index
 * is two hash tables (EStockEdges), one from each span's first offset and one
 * from the offset just past it, so that a freed block finds the span that
 * ends where it starts and the one that starts where it ends with one probe
 * each: a freed block needs no other neighbour, and a tree ordered by offset
 * cost some twenty dependent levels over a quarter of a million spans, most
 * of them cache misses.  The size index has two parts: spans below
 * E_STOCK_BINS bytes sit in a bin of their exact size, a binary heap of record
 * indexes whose top is the bin's lowest record, with a bitmap of the bins that
 * are not empty; larger spans sit in a balanced tree ordered by size
 * (ECmpNat1, equal sizes by record index).  A freed key block of a trie
 * usually joins a small span, so most frees move a span from one bin to
 * another, a few steps near the bottom of two heaps, where a tree of a few
 * hundred thousand spans costs a removal and an addition of twenty levels each.
 * The storage, the tables, the size tree and the bins hang from the header's
 * `index` record.  Free-space records live outside the payload: the payload
 * holds nothing but the callers' blocks (and, in free space, the cleared size
 * words of freed blocks).  Payload bytes never handed out are zero (the pool
 * clears what it is made with and what it grows by), so every byte a free
 * reads as a size word is one the pool or a caller wrote: a free of an
 * offset into free space never handed out reads a size of 0 and is refused,
 * where uninitialised heap memory could read as a plausible size and have the
 * free accepted over free space.
 *
 * Invariants between calls: every byte from E_STOCK_FIRST to total - 1 lies in
 * exactly one used block or exactly one free block (a user of the pool may
 * reserve bytes at the front with EStockReserveFront; those then lie in
 * neither); every free block is in both offset tables and in exactly one place of
 * the size index (the bin of its size, or the size tree from E_STOCK_BINS
 * bytes on); no free block ends where another begins.  Free blocks may have
 * size 0 (a pool made with size 0).
 *
 * Errors follow core/error.h.  The pool's own blocks (the pool block and its
 * index record) record nothing when they cannot be had: EStockInit gives null
 * and EStockNew -1.  The storage, tree and bin operations inside record -4
 * with their own messages.  Every failure leaves the pool consistent and
 * usable and its blocks as they were.  A pool is used by one thread at a time.
 */
#ifndef KIVORA_CORE_POOL_H
#define KIVORA_CORE_POOL_H

#include <stddef.h>
#include <stdint.h>

#include "core/error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One free block of a pool: an item of the index storage. */
typedef struct EStockSpan {
  uint32_t offset; /* pool offset of the first free byte */
  uint32_t size;   /* free bytes, 0 allowed */
} EStockSpan;

/* Spans of fewer bytes than this are kept in bins by exact size. */
#define E_STOCK_BINS 2048u

/* One bin of the size index: the records of the spans of one size, as a
 * binary min-heap of record indexes (heap[0] is the lowest). */
typedef struct EStockBin {
  uint32_t *heap;  /* `room` entries, the first `count` used; null at first */
  uint32_t count;
  uint32_t room;
} EStockBin;

/* One half of the offset index: an open-addressed hash table from an edge of
 * each free span (its first offset, or the offset just past it) to the span's
 * record.  A slot holds the edge in its high 32 bits and the record + 1 in its
 * low ones (0: empty); linear probing over a power-of-two number of slots, at
 * most three quarters full, and a removal shifts the following slots back, so
 * no slot is ever marked deleted.  Edges of free spans are distinct (spans
 * never touch, and a span of size 0 has nothing next to it), so each edge is
 * in a table at most once. */
typedef struct EStockEdges {
  uint64_t *slots; /* mask + 1 slots; null before the first span */
  size_t mask;
  size_t used;
} EStockEdges;

/* The free-space index of a pool, kept in a small heap record of its own so
 * that the header stays 16 bytes and offsets start where callers expect. */
typedef struct EStockIndex {
  EStockSpan *spans;  /* storage of EStockSpan records, with deleted items */
  uint32_t *bySize;   /* ETree over the spans of E_STOCK_BINS bytes or more,
                         ordered by size (ECmpNat1) */
  EStockEdges starts; /* every span by its first offset */
  EStockEdges ends;   /* every span by its offset + size */
  EStockBin *bins;    /* E_STOCK_BINS bins: bin s holds the spans of s bytes */
  uint32_t *binAt;    /* for a record in a bin: its place in the bin's heap */
  size_t binAtRoom;   /* entries of binAt: more than every record index */
  uint64_t binMap[E_STOCK_BINS / 64]; /* bit s % 64 of word s / 64: bin s is
                                         not empty */
  uint32_t binWords;  /* bit w: binMap[w] is not 0 */
  void *user;         /* one word for the pool's user, null at first and never
                         looked at by the pool (the trie keeps its node storage
                         handle here) */
  void *user2;        /* a second such word (the trie keeps its look-up table
                         here) */
} EStockIndex;

/* The header at the start of a pool block. */
typedef struct EStock {
  size_t total;        /* bytes of the whole block, header included; at most
                          E_STOCK_MAX_TOTAL */
  EStockIndex *index;  /* the free-space index; owned by the pool */
} EStock;

/* Offset of the first payload byte. */
#define E_STOCK_FIRST ((size_t)sizeof(EStock))
/* Bytes in front of each block's data (its size word). */
#define E_STOCK_WORD ((size_t)4)
/* The largest pool block: offsets and sizes are 32 bits wide. */
#define E_STOCK_MAX_TOTAL ((size_t)UINT32_MAX)

/* The address of the byte at `offset` of the pool. */
static inline void *EStockAt(const EStock *pool, size_t offset)
{
  return (char *)(uintptr_t)pool + offset;
}

/* Makes a pool with `size` payload bytes, all zero, in one free block {16, size}.
 * Returns the pool, or null when memory could not be had or 16 + size passes
 * E_STOCK_MAX_TOTAL (then everything made so far is freed). */
EStock *EStockInit(size_t size);

/* Frees the pool, its free-block storage, its offset tables and size tree.  Null does nothing.
 * Every offset of the pool is meaningless afterwards.  Returns 0. */
int EStockFree(EStock *pool);

/* Hands out a block for `length` bytes of data and returns the offset of its
 * data, or E_NPOS.
 *   poolAddr  address of the caller's EStock pointer
 *   data      bytes copied into the block, or null (the block keeps what its
 *             bytes held: zeros, or what a freed block left there);
 *             may point into the pool itself
 *   length    data bytes; E_NPOS: `data` is a text, its length + 1 (the
 *             terminating zero is copied too)
 * The smallest free block that fits is carved (of equal ones, the one whose
 * record has the lowest index, whether it sits in a bin or in the size tree);
 * without one, the pool grows to
 * max(total + length + 4, 32) * 14 / 10 + 16 bytes (clipped to
 * E_STOCK_MAX_TOTAL when the block still fits), extending a free block that
 * ends at the old total or adding a new one.  The pool may move: the old
 * handle is invalid after the call; use the one written back.  Offsets stay
 * valid.  Length 0, a null text, a length that cannot fit, a failed growth or
 * a failed free-record, offset-table or bin allocation give E_NPOS with the
 * blocks unchanged (only the storage, table, tree and bin operations record
 * -4). */
size_t EStockNew(void *poolAddr, const void *data, size_t length);

/* Gives back the block whose data start at `offset`, merging it with a free
 * block that ends where it starts and one that starts where it ends.  The
 * pool never shrinks.  Does not move the pool (the address is taken for
 * symmetry with EStockNew).  Clears the block's size word, so that a second
 * free of it is refused until its space is handed out again.  Returns 0; -3
 * without a pool; -6 (recorded) for an offset that does not lead to a
 * plausible used block: outside the payload, a size word below 5 (a block
 * freed before, or free space never handed out, which is zero) or one that
 * runs past the end, or a block where a free span starts; an offset into the
 * middle of free space that once held a block, whose stale bytes read as a
 * plausible size, is not caught (the neighbours are found by their edges, not
 * by an ordered search).  When a new free record, room in an offset table or
 * in a bin is needed and cannot be had, the code recorded by that failure
 * (-4), the block staying used. */
int EStockDelete(void *poolAddr, size_t offset);

/* For the pool's users: takes `bytes` from the front of the free block that
 * starts at offset E_STOCK_FIRST, so that no block ever covers them (the trie
 * reserves its first word there, a zero word in front of its keys).  Returns 0, or -6 (nothing changed,
 * nothing recorded) when no free block starts there or it is too small, or -4
 * (recorded, nothing changed) when the bin of the shortened block cannot
 * grow. */
int EStockReserveFront(EStock *pool, size_t bytes);

/* Test hook: the largest total a pool may grow to or be made with (0 restores
 * E_STOCK_MAX_TOTAL), so that tests can reach the cap without 4 GiB. */
__attribute__((visibility("hidden"))) void EStockSetLimit(size_t total);

#ifdef __cplusplus
}
#endif

#endif
