/* Kivora core library: walking and searching a patricia trie (core/patrie.h)
 * without changing it: cursors, and points of several dimensions kept as
 * Morton keys with range and nearest-neighbour searches.
 *
 * Cursor (EPatriePtr).  A storage (core/store.h) of 32-bit entries, made with
 * room for E_PATRIE_PTR_ROOM entries.  Each entry is a node number times 2
 * plus a direction (0 or 1):
 * - entry 0 is always the root, node 0, direction 0;
 * - the following entries are the downward path, each node with the side the
 *   path takes from it;
 * - the last entry is the node reached by the upward link that ends the path,
 *   the node of the current key (its direction bit means nothing).
 * The current item is (last entry / 2) - 1 (EPatriePtrItem); a cursor holding
 * only entry 0 is at the end (item E_NPOS).  Keeping the whole path lets a step
 * cost only the climb to the turning node and the descent to the next leaf,
 * with no key comparison.  A cursor is meaningful only while its trie is not
 * changed; the caller frees it with EStoreFree.
 *
 * Points.  A point has d coordinates (1 <= d <= E_PATRIE_MAX_DIMS for the
 * searches), each an unsigned integer of w bytes stored least significant byte
 * first: a coordinate array is d * w bytes, coordinate i at bytes i * w ..
 * i * w + w - 1.  Its key (EInterleaveBits) is d * w bytes: key bit b (numbered
 * as in core/bits.h) is bit 8w - 1 - floor(b / d) of coordinate b mod d, so
 * the key holds the top bits of all coordinates, then their next bits, down to
 * their lowest bits, and byte-wise order of keys is Morton (Z) order.  Signed
 * coordinates keep their order when the top bit of each is inverted
 * (E_INTERLEAVE_SIGNED).  Every key of a trie searched by range or nearest
 * neighbour must have exactly d * w bytes; other keys give meaningless (but
 * memory-safe) results.
 *
 * Result storages, made and freed by the caller; the searches append and never
 * clear: the item storage holds 32-bit item numbers (item size 4), the
 * distance storage one long double per item (item size E_KNN_DISTANCE_SIZE).
 * Storages of another item size, file storages and storages with deleted items
 * are refused (-6).
 *
 * Errors follow core/error.h.  Every operation here that cannot get memory
 * records -4 and returns it with nothing changed: a cursor keeps its position,
 * result storages keep their amounts (their room and handle may have grown).
 * One thread at a time per trie and per cursor.
 */
#ifndef KIVORA_CORE_PATRIEPTR_H
#define KIVORA_CORE_PATRIEPTR_H

#include <stddef.h>
#include <stdint.h>

#include "core/patrie.h"
#include "core/store.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One cursor entry: node * 2 + direction. */
typedef uint32_t EPatriePtr;

/* The room a new cursor is made with: covers the paths of ordinary tries. */
#define E_PATRIE_PTR_ROOM ((size_t)35)
/* Most dimensions of a range or nearest-neighbour search (32-bit masks). */
#define E_PATRIE_MAX_DIMS ((size_t)32)
/* Widest coordinate of the nearest-neighbour searches and the distance
 * functions, in bytes: their weights are 32-bit words. */
#define E_PATRIE_MAX_WIDTH ((size_t)4)
/* Item size of a distance storage: one long double (the 80-bit x87 type,
 * padded to 16 bytes here). */
#define E_KNN_DISTANCE_SIZE (sizeof(long double))

/* EInterleaveBits flags. */
#define E_INTERLEAVE_SPLIT 1  /* source is a key, destination coordinates */
#define E_INTERLEAVE_SIGNED 2 /* coordinates are signed (top bit inverted) */

/* The current item of a cursor, or E_NPOS at the end (also for null). */
static inline size_t EPatriePtrItem(const EPatriePtr *cursor)
{
  if (cursor == NULL)
    return E_NPOS;
  EPatriePtr last = cursor[EStoreHead(cursor)->amount - 1];
  return last < 2 ? E_NPOS : (size_t)(last / 2) - 1;
}

/* Makes a cursor on `trie`: at its first key for a negative direction, at its
 * last key for a positive one, at the end for 0 (also when the trie is
 * empty).  Returns the new cursor, owned by the caller (EStoreFree), or null:
 * -3 without a trie, -4 without memory (nothing is left allocated). */
EPatriePtr *EPatriePtrInit(const EPatrie *trie, int direction);

/* Moves the cursor to the next (EPatriePtrNext) or previous (EPatriePtrPrev)
 * key in the trie's order; from the last (first) key it goes to the end, and
 * at the end it stays there.  The root's empty key is never a position.
 * The cursor may grow: the old handle is invalid after the call; use the one
 * written back.  Returns 0; -3 for a null address, cursor or trie; -6 for a
 * cursor that does not fit the trie (entry 0 not the root, a node outside the
 * node storage, item size not 4); -4 without memory.  Nothing changes on a
 * failure. */
int EPatriePtrNext(void *cursorAddr, const EPatrie *trie);
int EPatriePtrPrev(void *cursorAddr, const EPatrie *trie);

/* Places the cursor by `key` (`length` bytes; E_NPOS: up to its zero byte)
 * and `mode`:
 *   mode  key present        key absent
 *   -2    the key before it  the greatest key below it
 *   -1    the key            the greatest key below it
 *    0    the key            at the end
 *    1    the key            the smallest key above it
 *    2    the key after it   the smallest key above it
 * Other negative modes act as -1, other positive ones as 1.  When no such key
 * exists, or the key is empty, the cursor is at the end.  The cursor may grow:
 * the old handle is invalid after the call; use the one written back.
 * Returns 0 (the position is the answer); -3 for a null address, cursor, trie,
 * or a null key with a length other than 0; -6 for a cursor of the wrong item
 * size; -4 without memory, the cursor unchanged. */
int EPatriePtrFind(void *cursorAddr, const EPatrie *trie, const char *key, size_t length,
                   int mode);

/* Range search: appends to the item storage every item whose point lies
 * within the box from `lower` to `upper` (keys of d * w bytes; a null limit
 * is no limit) in every coordinate, each once, in descending key order.
 *   workAddr  address of a storage of 32-bit entries with at least one entry
 *             (a cursor serves): it is used as a stack of four-word frames and
 *             left holding its first entry only
 *   itemsAddr address of the item storage handle
 * Both storages may grow: the old handles are invalid after the call; use the
 * ones written back.  Returns 0 (also for an empty trie); -3 with "No limits
 * specified." without limits, "Dimension %zu higher than supported %zu." for
 * d above 32, "Dimension %zu lower than supported %zu." for d = 0, "Coordinate
 * width %zu outside supported 1 to %zu." for w = 0 or keys too long for a
 * trie; -3 for a null trie or storage; -6 for storages of the wrong kind or
 * one storage given twice; -4 without memory, with the item storage's amount
 * as before.  The storages are untouched by a refusal. */
int EPatriePtrRange(void *workAddr, const EPatrie *trie, void *itemsAddr, const void *lower,
                    const void *upper, size_t d, size_t w);

/* Nearest-neighbour searches: append the items of the k points nearest to
 * `query` (a key of d * w bytes) by Manhattan or by Euclidean distance,
 * nearest first (non-decreasing distance); fewer when the trie holds fewer.
 * When `distancesAddr` is not null, each item's distance is appended to that
 * storage (the Manhattan sum, or the Euclidean length).  k = 0 appends
 * nothing.  A best-first branch and bound over the trie: search records
 * (EkNNCandidate) wait in a heap (core/heap.h) ordered by the comparison of
 * the same name; the Manhattan search compares with the heap's top after each
 * full pass over the coordinates, the Euclidean one after every bit.
 * The result storages may grow: the old handles are invalid after the call;
 * use the ones written back.  Returns 0 (also for an empty trie); -3 with
 * "Dimension %zu higher than supported %zu." for d above 32, "Dimension %zu
 * lower than supported %zu." for d = 0, "Coordinate width %zu outside
 * supported 1 to %zu." for w = 0 or above 4, all before anything is
 * allocated; -3 for a null trie, item storage or query; -6 for result
 * storages of the wrong kind; -4 without memory, with the result storages'
 * amounts as before. */
int EPatriekNNManhattan(const EPatrie *trie, size_t k, void *itemsAddr, void *distancesAddr,
                        const void *query, size_t d, size_t w);
int EPatriekNNEuclid(const EPatrie *trie, size_t k, void *itemsAddr, void *distancesAddr,
                     const void *query, size_t d, size_t w);

/* Search record of the Manhattan search, one per partly explored subtree. */
typedef struct EkNNCandidate {
  long double bound;   /* lower bound of the Manhattan distance from the query
                          to every point below `node` */
  int32_t bit;         /* last key bit accounted for; -1 at the start */
  uint32_t node;       /* the trie node whose subtree this record stands for */
  uint32_t queryAbove; /* bit i: in coordinate i the query is known to be
                          greater than every point below */
  uint32_t keyAbove;   /* bit i: in coordinate i every point below is known
                          to be greater than the query */
} EkNNCandidate;

/* Search record of the Euclidean search.  Its heap items are
 * E_KNN_EUCLID_SIZE(d) bytes: the fields up to difference[d - 1]. */
typedef struct EkNNCandidateEuclid {
  long double bound; /* lower bound of the sum of squares */
  int32_t bit;       /* as in EkNNCandidate */
  uint32_t keyAbove; /* as in EkNNCandidate; a coordinate with a non-zero
                        difference and a clear bit has the query greater */
  uint32_t node;     /* as in EkNNCandidate */
  uint32_t difference[E_PATRIE_MAX_DIMS]; /* per coordinate, the lower bound of
                        the absolute difference; 0 while no differing bit */
} EkNNCandidateEuclid;

#define E_KNN_EUCLID_SIZE(d) (offsetof(EkNNCandidateEuclid, difference) + 4 * (size_t)(d))

/* Orders two search records of either form (one and the same function):
 * 1 when a's bound is greater, -1 when smaller; with equal (or unordered)
 * bounds 1 when a's bit is smaller, -1 when greater, else 0.  So a heap's top
 * is the record with the least bound and, among equal bounds, the one that
 * has accounted for the most bits.  Reads only bound and bit, unaligned. */
int ECmpkNNManhattan(const void *a, const void *b);
int ECmpkNNEuclid(const void *a, const void *b);

/* Interleaves a coordinate array into a key (flags without
 * E_INTERLEAVE_SPLIT) or splits a key into a coordinate array (with it); the
 * destination's d * w bytes are cleared first.  With E_INTERLEAVE_SIGNED the
 * coordinates are signed: interleaving inverts key bits 0 .. d - 1 at the end,
 * splitting adds 128 (modulo 256) to each coordinate's top byte at the end.
 * Source and destination must not overlap.  Returns 0 (nothing done when d or
 * w is 0); -3 for a null buffer or d * w beyond a size_t. */
int EInterleaveBits(void *dest, const void *src, size_t d, size_t w, int flags);

/* The Manhattan distance (sum of |a_i - b_i|) and the Euclidean distance
 * (square root of the sum of (a_i - b_i)^2) of two coordinate arrays of d
 * coordinates of w bytes each, summed in extended precision.  Returns the
 * distance, or -3 (recorded, with the messages of the searches) for d = 0,
 * d above 32, w = 0, w above 4 or a null array. */
long double EDistanceManhattan(const void *a, const void *b, size_t d, size_t w);
long double EDistanceEuclid(const void *a, const void *b, size_t d, size_t w);

/* The greatest |a_i - b_i| over the items that both storages hold (the
 * smaller amount), each item read as an unsigned integer of its own storage's
 * item size, least significant byte first.  0 for an empty or null storage;
 * 0 with -6 recorded for a file storage or an item size above 4. */
uint32_t EMaxDiff(const void *a, const void *b);

/* Self-test over `count` random points of d coordinates of w bytes (1 to 4),
 * drawn from SUPER KISS seeded with "PatrieTest", so its data are the same at
 * every run: "create " fills a trie; when d is below 9, "kNN=<k> " runs
 * `queries` k-nearest-neighbour searches (Manhattan when `manhattan` is not
 * 0, else Euclidean) centred on random stored points and "check " proves each
 * answer by a range search over the box its k-th distance spans, printing the
 * least and greatest points found; "range " runs `queries` range searches
 * around random stored points, printing the least and greatest counts.  Each
 * phase's time is printed as "(%s) " with vprintf.  Returns `count` on
 * success, else the recorded negative code ("%zu items instead of %zu
 * found.", "Wrong distance.", "Range min error.", "Range max error.", "kNN not
 * found.", "Item not found.": -6; -3 for d or w out of range); everything
 * made is freed. */
ptrdiff_t ETestPatrieRange(size_t count, size_t queries, size_t k, size_t d, size_t w,
                           int manhattan);

#ifdef __cplusplus
}
#endif

#endif
