/* Kivora core library: what the trie's walking units share (patrieptr.c,
 * patrierange.c, patrienear.c, patriepoint.c, patrierangetest.c).  Internal:
 * nothing here is exported from the program. */
#ifndef KIVORA_CORE_PATRIEWALK_H
#define KIVORA_CORE_PATRIEWALK_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/alloc.h"
#include "core/patrie.h"
#include "core/patrieptr.h"
#include "core/store.h"

/* Messages of the searches' argument checks. */
#define E_MSG_DIM_HIGH "Dimension %zu higher than supported %zu."
#define E_MSG_DIM_LOW "Dimension %zu lower than supported %zu."
#define E_MSG_WIDTH "Coordinate width %zu outside supported 1 to %zu."

/* Node positions of the node storage, deleted ones included: every node
 * number a link or a cursor holds must lie below this. */
static inline size_t EPatrieSlots(const EPatrieNode *nodes)
{
  const EStoreHeader *head = EStoreHead(nodes);
  return head->freeHead != E_NPOS ? (size_t)head->spare : head->amount;
}

/* Bit `bit` of a key of `length` bytes, extended as in core/bits.h: 0 for a
 * negative bit and in the terminator byte, 1 beyond it. */
static inline unsigned EPatrieBit(const unsigned char *key, size_t length, int64_t bit)
{
  if (bit < 0)
    return 0;
  uint64_t byte = (uint64_t)bit >> 3;
  if (byte < length)
    return (key[byte] >> (7 - (bit & 7))) & 1u;
  return byte != length;
}

/* The handle at an untyped handle address, and back. */
static inline void *EPatrieLoad(const void *addr)
{
  void *handle;
  memcpy(&handle, addr, sizeof handle);
  return handle;
}

static inline void EPatrieSave(void *addr, void *handle)
{
  memcpy(addr, &handle, sizeof handle);
}

/* Whether `handle` is a memory storage without deleted items whose items are
 * `itemSize` bytes: the only kind the searches write into directly. */
static inline int EPatriePlainStore(const void *handle, size_t itemSize)
{
  const EStoreHeader *head = EStoreHead(handle);
  return head->itemSize == itemSize && head->room != E_NPOS && head->freeHead == E_NPOS;
}

/* Makes room for `needed` items in the plain storage at `addr` without
 * changing its amount, by the storages' rule: 1.4 times the larger of the
 * need and 32 items.  The storage may move: the old handle is invalid after
 * the call; use the one written back.  Returns 0, or -4 (recorded, nothing
 * changed). */
static inline int EPatrieReserve(void *addr, size_t needed)
{
  const EStoreHeader *head = EStoreHead(EPatrieLoad(addr));
  if (needed <= head->room)
    return 0;
  size_t room = (needed < 32 ? 32 : needed);
  room = room <= E_NPOS / 14 ? room * 14 / 10 : needed;
  if (room < needed)
    room = needed;
  return EStoreNewRoom(addr, room) == 0 ? 0 : E_NOMEM;
}

#endif
