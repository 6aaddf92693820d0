/* Kivora core library: the balanced index tree (AVL) and its cursors.
 *
 * An ETree is an ordered index over the items of a data storage (core/store.h).
 * It does not hold the data: it holds two child links per indexed item, and
 * every operation is given the data storage so that it can compare items with
 * the compare function kept in the tree's header.  One data storage may carry
 * several trees with different orders (the block pool indexes its free blocks
 * by offset and by size).
 *
 * Layout.  The tree is a storage of item size 8 (two uint32_t link words per
 * slot) whose amount stays 0; only its room counts.  The header's `spare` word
 * holds the compare function.  Slot 0 is the tree's own header; slot i + 1
 * holds the links of data item i, so the room is at least the highest indexed
 * item + 2.  The handle is the address of slot 0, read as uint32_t words.
 *
 * Link words:
 * - bits 0..30: the item index of the child; E_TREE_NONE (all 31 bits set,
 *   read as a signed 31-bit number -1) means no child;
 * - bit 31 (E_TREE_FLAG): the balance flag of that side.
 * Links are numbered from slot 1: link 2i is the left link (side 0) of item i,
 * link 2i + 1 its right link (side 1); link L is the word tree[L + 2].  The two
 * words of slot 0 are links -2 and -1: link -2 (E_TREE_ROOT) is the root link,
 * link -1 a second link that is always empty and unflagged.
 *
 * Balance: the flag on side d of item P is set when P's subtree on side d is one
 * level taller than the other; both clear means equal heights.  The flags
 * belong to the link words, not to the items: a rotation moves item indexes
 * between words and leaves every word's flag where it was.  The root link's
 * flag is clear between operations.
 *
 * Order: item A comes before item B when compare(A's data, B's data) < 0; when
 * it is 0, the lower item index comes first.  The order is total, equal keys
 * may coexist, and an item index is in a tree at most once.  Item indexes run
 * from 0 to E_TREE_MAX_INDEX.  An item must be removed from its trees before
 * its data changes.
 *
 * Cursors (ETreePtr) are storages of uint32_t path entries.  Entry 0 is
 * E_TREE_ROOT_ENTRY (0xFFFFFFFE, the root link: item "-1", side 0); every
 * further entry is item * 2 + the side the path takes from that item.  The last
 * entry's item is the current item (ETreePtrItem); a cursor holding only entry
 * 0 stands at the end, which sits after the last item.  A cursor is valid only
 * while its tree is not changed other than by ETreePtrRemove on that cursor.
 *
 * The cursor functions take the cursor's address like every function that may
 * move a block; a cursor made by ETreePtrInit has room for the deepest path
 * and never moves.
 *
 * Trees and cursors are freed with EStoreFree.  Errors follow core/error.h;
 * the tree records no messages of its own except for indexes outside the
 * data storage (-6).  A tree is used by one thread at a time, together with its
 * data storage.
 */
#ifndef KIVORA_CORE_TREE_H
#define KIVORA_CORE_TREE_H

#include <stddef.h>
#include <stdint.h>

#include "core/store.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Compares two records of the data storage (the first may be a caller's key
 * record): negative, zero or positive.  The library's comparators
 * (ECmpNat, ECmpWhole, ... of core/sort.h) fit. */
typedef int (*ETreeCompare)(const void *a, const void *b);

#define E_TREE_NONE 0x7FFFFFFFu       /* link word bits 0..30: no child */
#define E_TREE_FLAG 0x80000000u       /* link word bit 31: balance flag */
#define E_TREE_MAX_INDEX 0x7FFFFFFEu  /* highest item index a tree can hold */
#define E_TREE_ROOT (-2)              /* link number of the root link */
#define E_TREE_ROOT_ENTRY 0xFFFFFFFEu /* cursor entry 0: the root link */

/* The item a link word leads to, E_TREE_NONE when empty. */
static inline uint32_t ETreeLinkItem(uint32_t word) { return word & E_TREE_NONE; }

/* The cursor's current item, or E_NPOS at the end. */
static inline size_t ETreePtrItem(const uint32_t *cursor)
{
  uint32_t last = cursor[EStoreHead(cursor)->amount - 1];
  return last == E_TREE_ROOT_ENTRY ? E_NPOS : (size_t)(last >> 1);
}

/* Makes a tree ordered by `compare` and adds the items of `data` (may be null)
 * to it.  The room covers every item of `data`, so the filling never grows the
 * tree.  A data storage with deleted items gets its live items indexed only.
 * A null compare function is -3; a file storage, a broken free list or more
 * items than E_TREE_MAX_INDEX + 1 are -6.  Returns the tree handle, or null
 * (the code recorded; -4 when the block could not be had). */
uint32_t *ETreeInit(const void *data, ETreeCompare compare);

/* Searches `key` (a record compared like an item) in the tree.  Only the sign
 * of a non-zero mode counts:
 *   0   an item comparing equal to the key, of several the lowest index;
 *   > 0 the first item in tree order whose key is not below the key (of several
 *       equal ones the lowest index);
 *   < 0 the last item whose key is below the key when none compares equal;
 *       when some do, one of the equal items (which one depends on the tree's
 *       shape).
 * Returns the item index, or E_NPOS when none qualifies (nothing recorded). */
size_t ETreeFind(const uint32_t *tree, const void *data, const void *key, int mode);

/* Adds item `index` of `data` at its place in the order.  An index already in
 * the tree changes nothing.  The tree grows when index + 1 is not below its
 * room, to a room of (index + 1) * 14 / 10 + 1 slots; the block may then move:
 * the old handle is invalid after the call; use the one written back.
 * Returns 0; -3 without a tree or data; -6 for an index outside the data
 * storage or above E_TREE_MAX_INDEX; -4 when the growth fails (the tree is
 * unchanged). */
int ETreeAdd(void *treeAddr, const void *data, size_t index);

/* Takes item `index` out of the tree (found by its key and index); an item
 * that is not in the tree changes nothing.  Never moves the block.  Returns 0;
 * -3 without a tree, -6 for an index outside the data storage. */
int ETreeRemove(void *treeAddr, const void *data, size_t index);

/* Rotates the subtree hanging from link `link` (E_TREE_ROOT, or 2i + side):
 * X is the item at the link, Y X's child on side 1 - dir.  The link gets Y,
 * X's link 1 - dir gets Y's link dir, Y's link dir gets X; every word keeps its
 * flag.  dir 0 lifts the right child (a left rotation), 1 the left child.
 * Nothing happens when Y is missing.  Returns 0; -6 for a link outside the
 * tree or dir other than 0 and 1. */
int ETreeRotate(uint32_t *tree, ptrdiff_t link, int dir);

/* Makes a cursor on `tree`: direction < 0 on the first item, > 0 on the last,
 * 0 at the end.  The cursor has room for the deepest path a tree of 31-bit
 * indexes can have, so moving it never allocates.  Returns the cursor handle,
 * or null (-4). */
uint32_t *ETreePtrInit(const uint32_t *tree, int direction);

/* Cuts the cursor back to the end and, for a non-zero direction, places it as
 * ETreePtrInit does.  The block may move: the old handle is invalid after the
 * call; use the one written back.  Returns 0 (-3 without a cursor). */
int ETreePtrReset(void *cursorAddr, const uint32_t *tree, int direction);

/* Steps to the next item in order; from the last item to the end; the end
 * stays at the end.  Returns 0. */
int ETreePtrNext(void *cursorAddr, const uint32_t *tree);

/* Steps to the previous item; from the end to the last item; from the first
 * item to the end.  Returns 0. */
int ETreePtrPrev(void *cursorAddr, const uint32_t *tree);

/* Places the cursor on item `index` (searched by its key and index).  Returns
 * 0 when the item is in the tree; else -1, the path ending at the last item
 * looked at (at the end for an empty tree).  -6 (recorded) for an index outside
 * the data storage. */
int ETreePtrMove(void *cursorAddr, const uint32_t *tree, const void *data, size_t index);

/* Places the cursor where ETreeFind with the same key and mode answers, or at
 * the end when that answer is E_NPOS.  Returns 0. */
int ETreePtrFind(void *cursorAddr, const uint32_t *tree, const void *data, const void *key,
                 int mode);

/* Removes the cursor's current item from the tree and leaves the cursor on the
 * item that followed it (or at the end).  A cursor at the end removes nothing.
 * Returns 0. */
int ETreePtrRemove(void *cursorAddr, void *treeAddr, const void *data);

/* Self-test on n items: builds, thins, refills and walks a tree over the values
 * 0, 5, 10, ... shuffled with ERandom, printing its phases and their times with
 * vprintf.  Returns n on success, else the recorded (negative) code. */
ptrdiff_t ETestTree(size_t n);

#ifdef __cplusplus
}
#endif

#endif
