/* Kivora core library: what the tree's own files share (tree.c, treeptr.c,
 * treetest.c).  Internal: nothing here is exported from the program. */
#ifndef KIVORA_CORE_TREEINT_H
#define KIVORA_CORE_TREEINT_H

#include <stddef.h>
#include <stdint.h>

#include "core/alloc.h"
#include "core/tree.h"

/* The word of link number `link` (-2 .. 2 * room - 3). */
#define E_TREE_WORD(tree, link) ((tree)[(link) + 2])
/* Stores item `item` in the link word, keeping the word's flag. */
#define E_TREE_SET(tree, link, item)                                                         \
  (E_TREE_WORD(tree, link) = (E_TREE_WORD(tree, link) & E_TREE_FLAG) | (uint32_t)(item))

/* Longest path any search records.  An AVL tree of at most 2^31 - 1 items is at
 * most 44 levels high (the smallest tree of height 45 has F(47) - 1 > 2^31
 * items), so the root link and 44 items always fit; a walk that would pass the
 * limit reports a broken tree instead of writing past it. */
#define E_TREE_PATH_MAX 64

/* What a search needs of the data storage. */
typedef struct ETreeData {
  const char *items;
  size_t itemSize;
  ETreeCompare compare;
} ETreeData;

E_INTERNAL ETreeCompare ETreeCompareOf(const uint32_t *tree);

static inline void ETreeDataOf(ETreeData *d, const uint32_t *tree, const void *data)
{
  d->items = (const char *)data;
  d->itemSize = EStoreHead(data)->itemSize;
  d->compare = ETreeCompareOf(tree);
}

static inline const void *ETreeItemData(const ETreeData *d, uint32_t item)
{
  return d->items + (size_t)item * d->itemSize;
}

/* Item positions of `data` that may be indexed: the slot count of a storage
 * with deleted items, else its amount; 0 for a file storage. */
E_INTERNAL size_t ETreeDataExtent(const void *data);

/* 0 when `index` names an item position of `data`, else -6 recorded. */
E_INTERNAL int ETreeCheckIndex(const void *data, size_t index);

/* Searches item `index` by its data and index, recording the links passed in
 * `path` (E_TREE_ROOT first) and their number in *depth.  Returns `index` when
 * found (the last link leads to it), else E_TREE_NONE (the last link is the
 * empty one where it belongs), or another item when the path limit was hit. */
E_INTERNAL uint32_t ETreeSearchPath(const uint32_t *tree, const ETreeData *d, uint32_t index,
                                    ptrdiff_t *path, int *depth);

/* ETreeAdd and ETreeRemove after their argument checks. */
E_INTERNAL int ETreeAddChecked(void *treeAddr, const ETreeData *d, uint32_t index);
E_INTERNAL void ETreeRemoveChecked(uint32_t *tree, const ETreeData *d, uint32_t index);

/* The walk of ETreeFind.  When `path` is not null it receives the cursor entry
 * (item * 2 + side) of every item passed, and *depth their number.  Returns
 * the answer, or E_TREE_NONE. */
E_INTERNAL uint32_t ETreeFindWalk(const uint32_t *tree, const ETreeData *d, const void *key,
                                  int mode, uint32_t *path, size_t *depth);

#endif
