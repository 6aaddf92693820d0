/* Cursors over the balanced index tree (ETreePtr).  A cursor keeps the whole
 * path from the root, so stepping needs no comparisons; core/tree.h documents
 * the entries. */
#include <string.h>

#include "core/tree.h"
#include "core/treeint.h"

/* Room for entry 0 and the deepest path of any tree, so cursors never grow. */
#define CURSOR_ROOM (E_TREE_PATH_MAX + 1)

/* Appends one entry.  Only a cursor made elsewhere with less room can need to
 * grow; then the block may move and the handle at cursorAddr is updated. */
static int Push(uint32_t **cursorAddr, uint32_t entry)
{
  EStoreHeader *h = EStoreHead(*cursorAddr);
  if (h->amount >= h->room) {
    int code = EStoreNewRoom(cursorAddr, h->amount + CURSOR_ROOM);
    if (code != 0)
      return code;
    h = EStoreHead(*cursorAddr);
  }
  (*cursorAddr)[h->amount++] = entry;
  return 0;
}

static inline uint32_t Child(const uint32_t *tree, uint32_t item, int side)
{
  return ETreeLinkItem(E_TREE_WORD(tree, (ptrdiff_t)item * 2 + side));
}

/* Pushes `item` and then its descendants along `side` until the link is
 * empty, each with that side: the outermost item of the subtree. */
static int Descend(uint32_t **cursorAddr, const uint32_t *tree, uint32_t item, int side)
{
  while (item != E_TREE_NONE) {
    int code = Push(cursorAddr, item * 2 + (uint32_t)side);
    if (code != 0)
      return code;
    item = Child(tree, item, side);
  }
  return 0;
}

static void Cut(uint32_t *cursor)
{
  cursor[0] = E_TREE_ROOT_ENTRY;
  EStoreHead(cursor)->amount = 1;
}

static int Place(uint32_t **cursorAddr, const uint32_t *tree, int direction)
{
  Cut(*cursorAddr);
  if (direction == 0)
    return 0;
  return Descend(cursorAddr, tree, ETreeLinkItem(E_TREE_WORD(tree, E_TREE_ROOT)), direction > 0);
}

uint32_t *ETreePtrInit(const uint32_t *tree, int direction)
{
  uint32_t *cursor = EStoreInit(sizeof(uint32_t), 1, CURSOR_ROOM);
  if (cursor == NULL)
    return NULL;
  Cut(cursor);
  if (tree != NULL && Place(&cursor, tree, direction) != 0) {
    EStoreFree(cursor);
    return NULL;
  }
  return cursor;
}

int ETreePtrReset(void *cursorAddr, const uint32_t *tree, int direction)
{
  if (cursorAddr == NULL || *(uint32_t **)cursorAddr == NULL)
    return ESetError(E_ARG, "Missing tree cursor.");
  if (tree == NULL) {
    Cut(*(uint32_t **)cursorAddr);
    return 0;
  }
  return Place((uint32_t **)cursorAddr, tree, direction);
}

/* One step in direction `side` (1 next, 0 previous); the other is its mirror. */
static int Step(uint32_t **cursorAddr, const uint32_t *tree, int side)
{
  uint32_t *c = *cursorAddr;
  EStoreHeader *h = EStoreHead(c);
  size_t n = h->amount;
  if (n == 1) {
    /* At the end: the next step stays there; the previous step takes the
     * root as the end's left child and descends to the last item. */
    if (side == 1)
      return 0;
    return Descend(cursorAddr, tree, ETreeLinkItem(E_TREE_WORD(tree, E_TREE_ROOT)), 1);
  }
  uint32_t item = c[n - 1] >> 1;
  c[n - 1] = item * 2 + (uint32_t)side;
  uint32_t child = Child(tree, item, side);
  if (child != E_TREE_NONE) {
    /* The outermost item on the near side of the subtree beyond. */
    return Descend(cursorAddr, tree, child, 1 - side);
  }
  /* Climb while the path came from the side we step towards: those items
   * are behind us.  Entry 0 (the end) is never dropped. */
  --n;
  while (n > 1 && (c[n - 1] & 1u) == (uint32_t)side)
    --n;
  h->amount = n;
  return 0;
}

int ETreePtrNext(void *cursorAddr, const uint32_t *tree)
{
  if (cursorAddr == NULL || *(uint32_t **)cursorAddr == NULL || tree == NULL)
    return ESetError(E_ARG, "Missing tree or cursor.");
  return Step((uint32_t **)cursorAddr, tree, 1);
}

int ETreePtrPrev(void *cursorAddr, const uint32_t *tree)
{
  if (cursorAddr == NULL || *(uint32_t **)cursorAddr == NULL || tree == NULL)
    return ESetError(E_ARG, "Missing tree or cursor.");
  return Step((uint32_t **)cursorAddr, tree, 0);
}

int ETreePtrMove(void *cursorAddr, const uint32_t *tree, const void *data, size_t index)
{
  if (cursorAddr == NULL || *(uint32_t **)cursorAddr == NULL || tree == NULL || data == NULL)
    return ESetError(E_ARG, "Missing tree, cursor or data storage.");
  uint32_t **cp = (uint32_t **)cursorAddr;
  Cut(*cp);
  int code = ETreeCheckIndex(data, index);
  if (code != 0)
    return code;
  ETreeData d;
  ETreeDataOf(&d, tree, data);
  ptrdiff_t path[E_TREE_PATH_MAX];
  int n;
  uint32_t found = ETreeSearchPath(tree, &d, (uint32_t)index, path, &n);
  /* path[k] is the link from item path[k] / 2 to the next item: exactly the
   * cursor entries of the items passed, the root link excepted. */
  for (int k = 1; k < n; ++k)
    if ((code = Push(cp, (uint32_t)path[k])) != 0)
      return code;
  if (found != (uint32_t)index)
    return -1;
  return Push(cp, (uint32_t)index * 2);
}

int ETreePtrFind(void *cursorAddr, const uint32_t *tree, const void *data, const void *key,
                 int mode)
{
  if (cursorAddr == NULL || *(uint32_t **)cursorAddr == NULL || tree == NULL)
    return ESetError(E_ARG, "Missing tree or cursor.");
  uint32_t **cp = (uint32_t **)cursorAddr;
  Cut(*cp);
  if (data == NULL || key == NULL)
    return 0;
  ETreeData d;
  ETreeDataOf(&d, tree, data);
  uint32_t path[E_TREE_PATH_MAX];
  size_t n;
  uint32_t answer = ETreeFindWalk(tree, &d, key, mode, path, &n);
  if (answer == E_TREE_NONE)
    return 0;
  /* Keep the path up to the answer, which the walk passed. */
  size_t keep = 0;
  while (keep < n && (path[keep] >> 1) != answer)
    ++keep;
  if (keep == n)
    return 0;
  for (size_t k = 0; k <= keep; ++k) {
    int code = Push(cp, path[k]);
    if (code != 0)
      return code;
  }
  return 0;
}

int ETreePtrRemove(void *cursorAddr, void *treeAddr, const void *data)
{
  if (cursorAddr == NULL || *(uint32_t **)cursorAddr == NULL || treeAddr == NULL ||
      *(uint32_t **)treeAddr == NULL || data == NULL)
    return ESetError(E_ARG, "Missing tree, cursor or data storage.");
  uint32_t *tree = *(uint32_t **)treeAddr;
  size_t current = ETreePtrItem(*(uint32_t **)cursorAddr);
  if (current == E_NPOS)
    return 0;
  int code = ETreePtrNext(cursorAddr, tree);
  if (code != 0)
    return code;
  size_t next = ETreePtrItem(*(uint32_t **)cursorAddr);
  if ((code = ETreeRemove(treeAddr, data, current)) != 0)
    return code;
  /* The removal may have rotated the tree under the old path. */
  if (next != E_NPOS)
    ETreePtrMove(cursorAddr, *(uint32_t **)treeAddr, data, next);
  return 0;
}
