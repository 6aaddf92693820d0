/* The balanced index tree: search, addition, removal and rotation.  The layout
 * of links, flags and slots is documented in core/tree.h; the cursors are in
 * treeptr.c, the self-test in treetest.c. */
#include "core/tree.h"

#include <string.h>

#include "core/sort.h"
#include "core/treeint.h"

/* The compare function kept in the header's spare word. */
ETreeCompare ETreeCompareOf(const uint32_t *tree)
{
  return (ETreeCompare)EStoreHead(tree)->spare;
}

size_t ETreeDataExtent(const void *data)
{
  const EStoreHeader *h = EStoreHead(data);
  if (h->room == E_NPOS)
    return 0; /* a file storage holds no items in memory */
  return h->freeHead != E_NPOS ? (size_t)h->spare : h->amount;
}

int ETreeCheckIndex(const void *data, size_t index)
{
  size_t extent = ETreeDataExtent(data);
  if (index >= extent || index > E_TREE_MAX_INDEX)
    return ESetError(E_INVALID, "Item %zu is outside of the data storage of %zu items.", index,
                     extent);
  return 0;
}

/* Compares item `index` (whose data lie at `key`) with item `node`: the data
 * first, then the indexes, so that the order is total. */
static inline int CompareWithIndex(const ETreeData *d, const void *key, uint32_t index,
                                   uint32_t node)
{
  int c = d->compare(key, ETreeItemData(d, node));
  if (c != 0)
    return c;
  return index > node ? 1 : index < node ? -1 : 0;
}

/* ETreeSearchPath for the orders of ECmpNat and ECmpNat1: the 32-bit
 * natural number `field` (0 or 1) of each item compared in line.  The block
 * pool's trees use these, and once a tree's links are in the caches the call
 * through the compare pointer is most of what a level costs. */
static uint32_t SearchPathNat(const uint32_t *tree, const ETreeData *d, uint32_t index, size_t field,
                              ptrdiff_t *path, int *depth)
{
  const size_t at = field * sizeof(uint32_t);
  uint32_t key;
  memcpy(&key, (const char *)ETreeItemData(d, index) + at, sizeof key);
  int n = 0;
  ptrdiff_t link = E_TREE_ROOT;
  path[n++] = link;
  for (;;) {
    uint32_t node = ETreeLinkItem(E_TREE_WORD(tree, link));
    if (node == E_TREE_NONE || node == index || n == E_TREE_PATH_MAX) {
      *depth = n;
      return node;
    }
    uint32_t value;
    memcpy(&value, (const char *)ETreeItemData(d, node) + at, sizeof value);
    int greater = key > value || (key == value && index > node);
    link = (ptrdiff_t)node * 2 + greater;
    path[n++] = link;
  }
}

uint32_t ETreeSearchPath(const uint32_t *tree, const ETreeData *d, uint32_t index,
                         ptrdiff_t *path, int *depth)
{
  if (d->compare == ECmpNat && d->itemSize >= sizeof(uint32_t))
    return SearchPathNat(tree, d, index, 0, path, depth);
  if (d->compare == ECmpNat1 && d->itemSize >= 2 * sizeof(uint32_t))
    return SearchPathNat(tree, d, index, 1, path, depth);
  const void *key = ETreeItemData(d, index);
  int n = 0;
  ptrdiff_t link = E_TREE_ROOT;
  path[n++] = link;
  for (;;) {
    uint32_t node = ETreeLinkItem(E_TREE_WORD(tree, link));
    if (node == E_TREE_NONE || node == index || n == E_TREE_PATH_MAX) {
      *depth = n;
      return node;
    }
    int c = CompareWithIndex(d, key, index, node);
    link = (ptrdiff_t)node * 2 + (c > 0);
    path[n++] = link;
  }
}

/* Rotates at `link` without any check beyond the missing child (see
 * ETreeRotate); flags stay on their words. */
static void Rotate(uint32_t *tree, ptrdiff_t link, int dir)
{
  uint32_t x = ETreeLinkItem(E_TREE_WORD(tree, link));
  if (x == E_TREE_NONE)
    return;
  ptrdiff_t xLink = (ptrdiff_t)x * 2 + (1 - dir);
  uint32_t y = ETreeLinkItem(E_TREE_WORD(tree, xLink));
  if (y == E_TREE_NONE)
    return;
  ptrdiff_t yLink = (ptrdiff_t)y * 2 + dir;
  E_TREE_SET(tree, link, y);
  E_TREE_SET(tree, xLink, ETreeLinkItem(E_TREE_WORD(tree, yLink)));
  E_TREE_SET(tree, yLink, x);
}

int ETreeRotate(uint32_t *tree, ptrdiff_t link, int dir)
{
  if (tree == NULL)
    return ESetError(E_ARG, NULL);
  size_t words = EStoreHead(tree)->room * 2;
  if (link < E_TREE_ROOT || (size_t)(link + 2) >= words || (dir != 0 && dir != 1))
    return ESetError(E_INVALID, "Link %td or direction %d outside of the tree.", link, dir);
  Rotate(tree, link, dir);
  return 0;
}

#define FLAGGED(t, l) ((E_TREE_WORD(t, l) & E_TREE_FLAG) != 0)
#define SET_FLAG(t, l) (E_TREE_WORD(t, l) |= E_TREE_FLAG)
#define CLEAR_FLAG(t, l) (E_TREE_WORD(t, l) &= ~E_TREE_FLAG)
#define PUT_FLAG(t, l, on) ((on) ? SET_FLAG(t, l) : CLEAR_FLAG(t, l))

/* After an addition: the subtree at path[k] has grown one level. */
static void RetraceAdd(uint32_t *t, const ptrdiff_t *path, int k)
{
  for (; k > 0; --k) {
    ptrdiff_t l = path[k];
    if (FLAGGED(t, l)) {
      /* P already leaned towards L: rebalance at P, after which its height is
       * what it was before the addition. */
      int d = (int)(l & 1);
      ptrdiff_t toP = path[k - 1];
      uint32_t c = ETreeLinkItem(E_TREE_WORD(t, l));
      ptrdiff_t cOut = (ptrdiff_t)c * 2 + d, cIn = (ptrdiff_t)c * 2 + (1 - d);
      if (FLAGGED(t, cOut)) {
        Rotate(t, toP, 1 - d);
        CLEAR_FLAG(t, l);
        CLEAR_FLAG(t, cOut);
      } else {
        uint32_t g = ETreeLinkItem(E_TREE_WORD(t, cIn));
        ptrdiff_t gOut = (ptrdiff_t)g * 2 + d, gIn = (ptrdiff_t)g * 2 + (1 - d);
        Rotate(t, l, d);
        Rotate(t, toP, 1 - d);
        uint32_t p = (uint32_t)(l >> 1);
        PUT_FLAG(t, (ptrdiff_t)p * 2 + (1 - d), FLAGGED(t, gOut));
        PUT_FLAG(t, cOut, FLAGGED(t, gIn));
        CLEAR_FLAG(t, l);
        CLEAR_FLAG(t, cIn);
        CLEAR_FLAG(t, gOut);
        CLEAR_FLAG(t, gIn);
      }
      break;
    }
    if (FLAGGED(t, l ^ 1)) {
      CLEAR_FLAG(t, l ^ 1); /* P is balanced now and no taller */
      break;
    }
    SET_FLAG(t, l); /* P leans to L's side and has grown */
  }
  CLEAR_FLAG(t, E_TREE_ROOT);
}

int ETreeAddChecked(void *treeAddr, const ETreeData *d, uint32_t index)
{
  uint32_t *t = *(uint32_t **)treeAddr;
  ptrdiff_t path[E_TREE_PATH_MAX];
  int n;
  uint32_t found = ETreeSearchPath(t, d, index, path, &n);
  if (found == index)
    return 0;
  if (found != E_TREE_NONE)
    return ESetError(E_INVALID, "Broken tree: deeper than %d levels.", E_TREE_PATH_MAX);
  if ((size_t)index + 1 >= EStoreHead(t)->room) {
    /* Grow by 1.4 so that items added with rising indexes cost amortised
     * constant time; index <= 0x7FFFFFFE, so the product fits in size_t. */
    size_t room = ((size_t)index + 1) * 14 / 10 + 1;
    int code = EStoreNewRoom(treeAddr, room);
    if (code != 0)
      return code;
    t = *(uint32_t **)treeAddr;
  }
  E_TREE_SET(t, path[n - 1], index);
  E_TREE_WORD(t, (ptrdiff_t)index * 2) = E_TREE_NONE;
  E_TREE_WORD(t, (ptrdiff_t)index * 2 + 1) = E_TREE_NONE;
  RetraceAdd(t, path, n - 1);
  return 0;
}

int ETreeAdd(void *treeAddr, const void *data, size_t index)
{
  if (treeAddr == NULL || *(uint32_t **)treeAddr == NULL || data == NULL)
    return ESetError(E_ARG, "Missing tree or data storage.");
  int code = ETreeCheckIndex(data, index);
  if (code != 0)
    return code;
  ETreeData d;
  ETreeDataOf(&d, *(uint32_t **)treeAddr, data);
  return ETreeAddChecked(treeAddr, &d, (uint32_t)index);
}

/* After a removal: the subtree at path[k] has shrunk one level. */
static void RetraceRemove(uint32_t *t, const ptrdiff_t *path, int k)
{
  for (; k > 0; --k) {
    ptrdiff_t l = path[k];
    if (FLAGGED(t, l ^ 1)) {
      /* P leaned to the other side and is now two levels out: rotate. */
      int d = (int)(l & 1);
      ptrdiff_t toP = path[k - 1];
      uint32_t p = (uint32_t)(l >> 1);
      uint32_t c = ETreeLinkItem(E_TREE_WORD(t, l ^ 1));
      ptrdiff_t cIn = (ptrdiff_t)c * 2 + d, cOut = (ptrdiff_t)c * 2 + (1 - d);
      ptrdiff_t pOut = (ptrdiff_t)p * 2 + (1 - d);
      if (!FLAGGED(t, cIn)) {
        int cBalanced = !FLAGGED(t, cOut);
        Rotate(t, toP, d);
        PUT_FLAG(t, pOut, cBalanced);
        PUT_FLAG(t, cIn, cBalanced);
        CLEAR_FLAG(t, cOut);
        if (cBalanced)
          break; /* C was balanced: the subtree keeps its height */
      } else {
        uint32_t g = ETreeLinkItem(E_TREE_WORD(t, cIn));
        ptrdiff_t gIn = (ptrdiff_t)g * 2 + d, gOut = (ptrdiff_t)g * 2 + (1 - d);
        Rotate(t, l ^ 1, 1 - d);
        Rotate(t, toP, d);
        PUT_FLAG(t, l, FLAGGED(t, gOut));
        PUT_FLAG(t, cOut, FLAGGED(t, gIn));
        CLEAR_FLAG(t, pOut);
        CLEAR_FLAG(t, cIn);
        CLEAR_FLAG(t, gIn);
        CLEAR_FLAG(t, gOut);
      }
      continue;
    }
    if (FLAGGED(t, l)) {
      CLEAR_FLAG(t, l); /* P is balanced now and one level lower */
      continue;
    }
    SET_FLAG(t, l ^ 1); /* P leans to the other side, same height */
    break;
  }
  CLEAR_FLAG(t, -1);
}

void ETreeRemoveChecked(uint32_t *t, const ETreeData *d, uint32_t index)
{
  ptrdiff_t path[E_TREE_PATH_MAX];
  int n;
  if (ETreeSearchPath(t, d, index, path, &n) != index)
    return;
  ptrdiff_t toD = path[n - 1];
  uint32_t left = ETreeLinkItem(E_TREE_WORD(t, (ptrdiff_t)index * 2));
  uint32_t right = ETreeLinkItem(E_TREE_WORD(t, (ptrdiff_t)index * 2 + 1));
  if (left != E_TREE_NONE && right != E_TREE_NONE) {
    /* Two children: the successor S takes D's place and balance, and D moves
     * down to S's place, where it has no left child. */
    int dEntry = n;
    path[n++] = (ptrdiff_t)index * 2 + 1;
    uint32_t s = right;
    for (;;) {
      uint32_t next = ETreeLinkItem(E_TREE_WORD(t, (ptrdiff_t)s * 2));
      if (next == E_TREE_NONE || n == E_TREE_PATH_MAX)
        break;
      path[n++] = (ptrdiff_t)s * 2;
      s = next;
    }
    uint32_t *slotD = &E_TREE_WORD(t, (ptrdiff_t)index * 2);
    uint32_t *slotS = &E_TREE_WORD(t, (ptrdiff_t)s * 2);
    uint32_t save[2] = {slotD[0], slotD[1]};
    slotD[0] = slotS[0];
    slotD[1] = slotS[1];
    slotS[0] = save[0];
    slotS[1] = save[1];
    path[dEntry] = (ptrdiff_t)s * 2 + 1;
    E_TREE_SET(t, toD, s);
    E_TREE_SET(t, path[n - 1], index);
    left = E_TREE_NONE;
    right = ETreeLinkItem(E_TREE_WORD(t, (ptrdiff_t)index * 2 + 1));
  }
  E_TREE_SET(t, path[n - 1], left != E_TREE_NONE ? left : right);
  RetraceRemove(t, path, n - 1);
}

int ETreeRemove(void *treeAddr, const void *data, size_t index)
{
  if (treeAddr == NULL || *(uint32_t **)treeAddr == NULL || data == NULL)
    return ESetError(E_ARG, "Missing tree or data storage.");
  int code = ETreeCheckIndex(data, index);
  if (code != 0)
    return code;
  uint32_t *t = *(uint32_t **)treeAddr;
  ETreeData d;
  ETreeDataOf(&d, t, data);
  ETreeRemoveChecked(t, &d, (uint32_t)index);
  return 0;
}

uint32_t ETreeFindWalk(const uint32_t *tree, const ETreeData *d, const void *key, int mode,
                       uint32_t *path, size_t *depth)
{
  int s = mode > 0 ? 1 : mode < 0 ? -1 : 0;
  uint32_t candidate = E_TREE_NONE;
  uint32_t lastEqual = E_TREE_NONE; /* above every index, as the walk needs */
  size_t n = 0;
  uint32_t node = ETreeLinkItem(E_TREE_WORD(tree, E_TREE_ROOT));
  while (node != E_TREE_NONE) {
    int c = d->compare(key, ETreeItemData(d, node));
    if (c == 0) {
      /* Equal keys: decide by the index of the previous equal item, which
       * sends modes 0 and > 0 left towards the lowest index. */
      c = -s * (lastEqual > node ? 1 : lastEqual < node ? -1 : 0);
      lastEqual = node;
    } else {
      c = c > 0 ? 1 : -1;
    }
    if (s * c < 0)
      candidate = node;
    int side = c > 0;
    if (path != NULL && n < E_TREE_PATH_MAX)
      path[n++] = node * 2 + (uint32_t)side;
    node = ETreeLinkItem(E_TREE_WORD(tree, (ptrdiff_t)node * 2 + side));
  }
  if (depth != NULL)
    *depth = n;
  return s == 0 ? lastEqual : candidate;
}

size_t ETreeFind(const uint32_t *tree, const void *data, const void *key, int mode)
{
  if (tree == NULL || data == NULL || key == NULL)
    return E_NPOS;
  ETreeData d;
  ETreeDataOf(&d, tree, data);
  uint32_t found = ETreeFindWalk(tree, &d, key, mode, NULL, NULL);
  return found == E_TREE_NONE ? E_NPOS : (size_t)found;
}

/* Marks the deleted items of `data` in the fresh tree's slots (both words all
 * ones) so that the filling skips them.  Returns 0, or -6 when the free list
 * is broken (an index outside, a loop, more entries than deleted items). */
static int MarkDeleted(uint32_t *tree, const void *data, size_t extent)
{
  const EStoreHeader *h = EStoreHead(data);
  size_t deleted = extent - h->amount, seen = 0;
  memset(tree + 2, 0, extent * 2 * sizeof(uint32_t));
  size_t i = h->freeHead;
  while (i != E_NPOS && i != 0xFFFFFFFFu) {
    uint32_t *slot = tree + 2 + i * 2;
    if (i >= extent || seen == deleted || slot[0] != 0)
      return ESetError(E_INVALID, "Broken free list in the data storage at item %zu.", i);
    slot[0] = slot[1] = 0xFFFFFFFFu;
    ++seen;
    uint32_t next;
    memcpy(&next, (const char *)data + i * h->itemSize, sizeof next);
    i = next;
  }
  return 0;
}

uint32_t *ETreeInit(const void *data, ETreeCompare compare)
{
  if (compare == NULL) {
    ESetError(E_ARG, "Missing compare function for a tree.");
    return NULL;
  }
  size_t extent = 0;
  if (data != NULL) {
    const EStoreHeader *h = EStoreHead(data);
    if (h->room == E_NPOS) {
      ESetError(E_INVALID, "A file storage can't be indexed by a tree.");
      return NULL;
    }
    extent = ETreeDataExtent(data);
    if (extent > (size_t)E_TREE_MAX_INDEX + 1) {
      ESetError(E_INVALID, "Too many items %zu for a tree.", extent);
      return NULL;
    }
  }
  uint32_t *tree = EStoreInit(2 * sizeof(uint32_t), 0, extent + 1);
  if (tree == NULL)
    return NULL;
  EStoreHead(tree)->spare = (uintptr_t)compare;
  tree[0] = E_TREE_NONE;
  tree[1] = E_TREE_NONE;
  if (extent == 0)
    return tree;
  int withDeleted = EStoreHead(data)->freeHead != E_NPOS;
  if (withDeleted && MarkDeleted(tree, data, extent) != 0) {
    EStoreFree(tree);
    return NULL;
  }
  ETreeData d;
  ETreeDataOf(&d, tree, data);
  for (size_t i = 0; i < extent; ++i) {
    uint32_t *slot = tree + 2 + i * 2;
    if (withDeleted && slot[0] == 0xFFFFFFFFu) {
      slot[0] = slot[1] = E_TREE_NONE; /* a deleted item: not indexed */
      continue;
    }
    /* The room covers every item, so this never grows and cannot fail. */
    ETreeAddChecked(&tree, &d, (uint32_t)i);
  }
  return tree;
}
