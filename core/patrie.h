/* Kivora core library: the patricia trie (EPatrie), a set of byte-string keys
 * with stable item numbers and reference counts.
 *
 * Adding a key that is present raises its count; removing lowers it, and the
 * key goes at zero.  A search for a place follows one tested bit per
 * branching node and compares bytes once at the end, so its cost depends on
 * the key's length, not on the number of keys; an exact look-up goes through
 * the trie's hash table instead (below), one probe and one key comparison in
 * the usual case.  Keys are byte strings of 1 to E_PATRIE_MAX_KEY bytes and may
 * contain zero bytes; the trie's order is that of core/bits.h.
 *
 * Layout.  The trie handle is the handle of a block pool (core/pool.h):
 * - the first 32-bit word of the payload (offset E_PATRIE_NODES) is reserved
 *   (zero): it is taken from the pool's first free block so that no key block
 *   covers it.  The node storage's handle, which does not fit in 32 bits, is
 *   kept in the pool's side record instead (the `user` word of its
 *   EStockIndex; EPatrieNodes reads it), so the offsets in front of the keys
 *   stay small and fixed: for an initial key room of n the pool has n + 9
 *   payload bytes (total n + 25), the root's key data lie at offset 24 and the
 *   free block is {25, n}.  Every operation that moves the node storage writes
 *   its new handle back to the side record.
 * - each key is one pool block of its length + 1 bytes: the key's bytes and a
 *   zero byte, so its size word holds length + 5 (EPatrieKeyLength) and a key
 *   without zero bytes of its own reads as a C string.
 * - the node storage (core/store.h) holds EPatrieNode items.  Node 0 is the
 *   root: bit -1, child 0 leading into the trie (to itself when the trie is
 *   empty), child 1 always 0 and never followed, the empty key (one zero byte
 *   in the pool), count 0; it is never an item.  Node n >= 1 holds the key of
 *   item n - 1.  A removed key's node is deleted from the storage (its count
 *   set to 0 first) and the next addition reuses the most recently freed one.
 *   Each node but the root records its parent, the node whose downward link
 *   leads to it (the root for the node its child 0 leads to), so that a
 *   removal walks only from the key's own node down to the upward link that
 *   reaches it, not from the root.
 * - the hash table (the pool side record's `user2` word; null until the first
 *   addition) finds a key's node without walking the trie, where a walk over
 *   a million keys misses the caches at nearly every one of its 20 to 30
 *   levels.  It is an open-addressed table of 12-byte slots (the low 32
 *   bits of the key's hash, the node and the key's pool offset, so that a
 *   look-up compares the key without loading the node; node 0
 *   marks an empty slot, the root is never in it), linear probing over a
 *   power-of-two number of them, at most three quarters full; the slot a key
 *   starts at is taken from the hash bits again when the table doubles.
 *   Each node keeps the same hash bits, so that a removal finds the key's
 *   slot without hashing the key again and starts loading it before the
 *   key's bytes.  Removal shifts the following slots back, so no slot is
 *   ever marked deleted.  The
 *   table belongs to the trie and is freed with it; it never shrinks.
 *
 * Invariants: every node holds one key and tests one bit; along any downward
 * path the tested bits strictly increase.  A link to a node whose bit is not
 * greater than its own is an upward link: a search ends when it follows one,
 * and the key of the node reached is the only one that can equal the searched
 * key.  Each key's node is reached by exactly one upward link.  All keys below
 * a node agree on every bit before the node's bit, and the node's own key is
 * one of them.  Cursors and the range and nearest-neighbour searches walk this
 * layout directly.
 *
 * Errors follow core/error.h.  Look-ups record nothing.  A trie is used by one
 * thread at a time.
 */
#ifndef KIVORA_CORE_PATRIE_H
#define KIVORA_CORE_PATRIE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/bits.h"
#include "core/error.h"
#include "core/pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The trie handle: the trie's block pool. */
typedef EStock EPatrie;

/* One node of the node storage: seven 32-bit fields, 28 bytes. */
typedef struct EPatrieNode {
  int32_t bit;       /* key bit tested here; -1 for the root */
  uint32_t child[2]; /* nodes followed when the tested bit is 0 and 1 */
  uint32_t key;      /* pool offset of the data of this node's key block */
  uint32_t refs;     /* the key's reference count; 0 for the root and for a
                        deleted node */
  uint32_t parent;   /* the node whose downward link leads here; 0 for the
                        root and for a deleted node */
  uint32_t hash;     /* the low 32 bits of the key's hash (its slot in the
                        hash table); 0 for the root */
} EPatrieNode;

/* A slot of the hash table (see Layout); node 0 marks it empty. */
typedef struct EPatrieSlot {
  uint32_t hash;   /* the low 32 bits of the key's hash */
  uint32_t node;   /* the key's node */
  uint32_t key;    /* the node's key offset, so that a look-up need not load
                      the node (the key's length is its size word, in front
                      of its bytes) */
} EPatrieSlot;

/* The hash table: `mask` + 1 slots, `used` of them full; a key's probe
 * starts at slot hash & mask. */
typedef struct EPatrieTable {
  size_t mask;
  size_t used;
  EPatrieSlot slots[];
} EPatrieTable;

/* Pool offset of the reserved 32-bit word in front of the keys. */
#define E_PATRIE_NODES E_STOCK_FIRST
/* Payload bytes in front of the root's key block. */
#define E_PATRIE_RESERVED ((size_t)4)
/* Pool bytes a key costs beyond its length: the size word and the zero byte. */
#define E_PATRIE_KEY_EXTRA ((size_t)5)
/* The longest key: the highest bit at which two keys can differ, 8 * length
 * + 7 (inside the longer one's terminator byte), must fit the nodes' 32-bit
 * signed bit field. */
#define E_PATRIE_MAX_KEY ((size_t)0x0FFFFFFF)

/* The node storage of `trie` (not null). */
static inline EPatrieNode *EPatrieNodes(const EPatrie *trie)
{
  return (EPatrieNode *)trie->index->user;
}

/* The bytes of the key stored at pool offset `key` (followed by a zero byte). */
static inline const unsigned char *EPatrieKeyBytes(const EPatrie *trie, uint32_t key)
{
  return (const unsigned char *)EStockAt(trie, key);
}

/* The length of the key stored at pool offset `key`. */
static inline size_t EPatrieKeyLength(const EPatrie *trie, uint32_t key)
{
  uint32_t size;
  memcpy(&size, EStockAt(trie, key - E_STOCK_WORD), sizeof size);
  return (size_t)size - E_PATRIE_KEY_EXTRA;
}

/* Makes an empty trie whose pool has room for `keyRoom` bytes of keys
 * (each key costs its length + 5); 0 is allowed.  Returns the handle, or null
 * when memory could not be had (the node storage records -4; everything made
 * is freed). */
EPatrie *EPatrieInit(size_t keyRoom);

/* Frees the node storage and the pool.  Null does nothing.  Returns 0. */
int EPatrieFree(EPatrie *trie);

/* The item number of `key` (`length` bytes, E_NPOS: up to its zero byte), or
 * E_NPOS when it is absent, the key is empty or null, or the trie is null.
 * Looks the key up in the hash table (a trie without one, never added to, is
 * searched).  Records nothing. */
size_t EPatrieFind(const EPatrie *trie, const char *key, size_t length);

/* Adds a reference.
 * - With `key` null, `lengthOrItem` is an item number whose count rises by 1;
 *   the result is that item.  E_NPOS gives -1; an item that is not live, or
 *   whose count is at its 32-bit limit, gives -6 (recorded, nothing changed).
 * - Otherwise `lengthOrItem` is the key's length (E_NPOS: up to its zero byte)
 *   and the result is the key's item number: a new item with count 1, or the
 *   present one with its count raised.  An empty key gives -1 (nothing
 *   recorded); a key longer than E_PATRIE_MAX_KEY or a count at its limit -6
 *   (recorded).  The key may lie inside the trie's own pool.
 * When the node storage, the pool or the hash table cannot grow the result is
 * -4 (recorded) and the keys and counts stay as they were (a hash table that
 * did grow stays grown).  The trie may move: the old
 * handle is invalid after the call; use the one written back. */
ptrdiff_t EPatrieAdd(void *trieAddr, const char *key, size_t lengthOrItem);

/* Removes one reference of item `item`; at count 0 the key leaves the trie,
 * its pool block is freed and its node deleted (the number is handed out
 * again later).  Returns 0; -3 without a trie; -6 (recorded) for an item that
 * is not live, or with the message "Lost patricia trie consistency." when the
 * item's key does not lead back to its node (the node then stays with count
 * 0).  When giving the key block back needs memory that cannot be had, the
 * code recorded by that failure (-4) with the key and its count unchanged.
 * The trie may move: the old handle is invalid after the call; use the one
 * written back. */
int EPatrieRemove(void *trieAddr, size_t item);

/* Self-test over `keyCount` random keys of 1 to `maxLength` bytes (zero bytes
 * included), drawn from the runtime's generator seeded by the clock: builds,
 * thins and refills a trie, checks that the pool ends unfragmented and that
 * every kept key is found again, then walks it with cursors (core/patrieptr.h)
 * forwards, backwards, around up to 1000 kept keys and from look-ups in every
 * mode, checking the order and that the counts seen sum to the total; prints
 * each phase's name and time with vprintf.  Returns the total count of items
 * on success, else the recorded negative code (everything made is freed). */
ptrdiff_t ETestPatrie(size_t keyCount, size_t maxLength);

#ifdef __cplusplus
}
#endif

#endif
