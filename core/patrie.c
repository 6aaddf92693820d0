/* Patricia trie: making, freeing, look-up, addition and removal.
 *
 * Additions take their node and their key block before they link anything,
 * and removals give the key block back before they unlink anything, so a
 * failed allocation leaves the keys and counts as they were. */
#include "core/patrie.h"

#include <string.h>

#include "core/store.h"

static void SaveNodes(EPatrie *trie, EPatrieNode *nodes)
{
  trie->index->user = nodes;
}

/* Bit `bit` (>= -1) of the extended key: the hot path of every search. */
static inline unsigned KeyBit(const unsigned char *key, size_t length, int32_t bit)
{
  if (bit < 0)
    return 0;
  size_t byte = (uint32_t)bit >> 3;
  if (byte < length)
    return (key[byte] >> (7 - (bit & 7))) & 1u;
  return byte != length;
}

/* The node reached by the upward link that ends the search for the key: the
 * only one whose key can equal it (the root, 0, in an empty trie). */
static inline uint32_t Search(const EPatrieNode *nodes, const unsigned char *key, size_t length)
{
  int32_t bit = -1;
  uint32_t n = nodes[0].child[0];
  while (nodes[n].bit > bit) {
    bit = nodes[n].bit;
    n = nodes[n].child[KeyBit(key, length, bit)];
  }
  return n;
}

/* Whether `item` names a node that holds a key: inside the storage's slots
 * and not deleted (deleted nodes get count 0 before they go). */
static int IsLive(const EPatrieNode *nodes, size_t item)
{
  if (item >= UINT32_MAX - 1)
    return 0;
  const EStoreHeader *head = EStoreHead(nodes);
  size_t slots = head->freeHead != E_NPOS ? (size_t)head->spare : head->amount;
  return item + 1 < slots && nodes[item + 1].refs != 0;
}

EPatrie *EPatrieInit(size_t keyRoom)
{
  EPatrieNode *nodes = EStoreInit(sizeof(EPatrieNode), 1, 1);
  if (nodes == NULL)
    return NULL;
  /* The payload starts with the reserved word and the root's empty key (its
   * size word and its zero byte). */
  size_t front = E_PATRIE_RESERVED + E_PATRIE_KEY_EXTRA;
  EPatrie *trie = keyRoom <= E_STOCK_MAX_TOTAL - front ? EStockInit(keyRoom + front) : NULL;
  size_t root = E_NPOS;
  if (trie != NULL && EStockReserveFront(trie, E_PATRIE_RESERVED) == 0) {
    memset(EStockAt(trie, E_PATRIE_NODES), 0, E_PATRIE_RESERVED);
    root = EStockNew(&trie, "", 1); /* fits the first free block: no growth */
  }
  if (root == E_NPOS) {
    EStockFree(trie);
    EStoreFree(nodes);
    return NULL;
  }
  SaveNodes(trie, nodes);
  nodes[0].bit = -1;
  nodes[0].child[0] = nodes[0].child[1] = 0;
  nodes[0].key = (uint32_t)root;
  nodes[0].refs = 0;
  return trie;
}

int EPatrieFree(EPatrie *trie)
{
  if (trie == NULL)
    return 0;
  EStoreFree(EPatrieNodes(trie));
  return EStockFree(trie);
}

size_t EPatrieFind(const EPatrie *trie, const char *key, size_t length)
{
  if (trie == NULL || key == NULL)
    return E_NPOS;
  if (length == E_NPOS)
    length = strlen(key);
  if (length == 0)
    return E_NPOS;
  const EPatrieNode *nodes = EPatrieNodes(trie);
  uint32_t n = Search(nodes, (const unsigned char *)key, length);
  uint32_t at = nodes[n].key;
  /* The root's key is empty, so it never matches a key of length 1 or more. */
  if (EPatrieKeyLength(trie, at) != length || memcmp(EPatrieKeyBytes(trie, at), key, length) != 0)
    return E_NPOS;
  return (size_t)n - 1;
}

/* Raises the count of node n, refusing one at the 32-bit limit. */
static ptrdiff_t AddReference(EPatrieNode *nodes, uint32_t n)
{
  if (nodes[n].refs == UINT32_MAX)
    return ESetError(E_INVALID, NULL);
  ++nodes[n].refs;
  return (ptrdiff_t)n - 1;
}

/* Gives back node n, just taken by EStoreNew and not linked. */
static void DropNode(EPatrie *trie, EPatrieNode *nodes, size_t n)
{
  nodes[n].refs = 0;
  EStoreDelete(&nodes, n);
  SaveNodes(trie, nodes);
}

ptrdiff_t EPatrieAdd(void *trieAddr, const char *key, size_t lengthOrItem)
{
  EPatrie **addr = trieAddr;
  if (addr == NULL || *addr == NULL)
    return ESetError(E_ARG, NULL);
  EPatrie *trie = *addr;
  EPatrieNode *nodes = EPatrieNodes(trie);
  if (key == NULL) {
    if (lengthOrItem == E_NPOS)
      return E_NOTFOUND;
    if (!IsLive(nodes, lengthOrItem))
      return ESetError(E_INVALID, NULL);
    return AddReference(nodes, (uint32_t)lengthOrItem + 1);
  }
  size_t length = lengthOrItem == E_NPOS ? strlen(key) : lengthOrItem;
  if (length == 0)
    return E_NOTFOUND;
  if (length > E_PATRIE_MAX_KEY)
    return ESetError(E_INVALID, NULL);
  const unsigned char *k = (const unsigned char *)key;

  uint32_t c = Search(nodes, k, length);
  uint32_t at = nodes[c].key;
  int64_t d = EFirstDiffBit(k, length, EPatrieKeyBytes(trie, at), EPatrieKeyLength(trie, at));
  if (d < 0)
    return AddReference(nodes, c);

  /* The link to split: the first one on the key's path that is upward or
   * leads to a node testing a bit at or after d; p is the node it leaves. */
  uint32_t p = 0, x = nodes[0].child[0];
  while (nodes[x].bit > nodes[p].bit && nodes[x].bit < d) {
    p = x;
    x = nodes[x].child[KeyBit(k, length, nodes[x].bit)];
  }

  /* A key read from this trie's own pool moves with the pool. */
  uintptr_t from = (uintptr_t)key, base = (uintptr_t)trie;
  int inside = from >= base && from - base < trie->total;
  size_t keyOffset = inside ? from - base : 0;

  size_t n = EStoreNew(&nodes);
  if (n == E_NPOS)
    return E_NOMEM; /* recorded by the storage */
  SaveNodes(trie, nodes);
  if (n >= UINT32_MAX) { /* node numbers are 32 bits wide */
    DropNode(trie, nodes, n);
    return ESetError(E_NOMEM, NULL);
  }
  size_t block = EStockNew(addr, NULL, length + 1);
  trie = *addr;
  if (block == E_NPOS) {
    DropNode(trie, nodes, n);
    return ESetError(E_NOMEM, NULL);
  }
  if (inside)
    k = EPatrieKeyBytes(trie, (uint32_t)keyOffset);
  unsigned char *copy = EStockAt(trie, block);
  memcpy(copy, k, length);
  copy[length] = 0;

  unsigned side = KeyBit(copy, length, (int32_t)d);
  nodes[n].bit = (int32_t)d;
  nodes[n].child[side] = (uint32_t)n;
  nodes[n].child[1 - side] = x;
  nodes[n].key = (uint32_t)block;
  nodes[n].refs = 1;
  nodes[p].child[KeyBit(copy, length, nodes[p].bit)] = (uint32_t)n; /* the root: child 0 */
  return (ptrdiff_t)n - 1;
}

int EPatrieRemove(void *trieAddr, size_t item)
{
  EPatrie **addr = trieAddr;
  if (addr == NULL || *addr == NULL)
    return ESetError(E_ARG, NULL);
  EPatrie *trie = *addr;
  EPatrieNode *nodes = EPatrieNodes(trie);
  if (!IsLive(nodes, item))
    return ESetError(E_INVALID, NULL);
  uint32_t t = (uint32_t)item + 1;
  if (--nodes[t].refs != 0)
    return 0;

  /* Search with t's own key, keeping p (the last node reached downward, whose
   * upward link ends the search), pp (p's parent), tp (t's parent) and the
   * side taken from each. */
  const unsigned char *k = EPatrieKeyBytes(trie, nodes[t].key);
  size_t length = EPatrieKeyLength(trie, nodes[t].key);
  uint32_t pp = 0, p = 0, tp = 0, x = nodes[0].child[0];
  unsigned ppSide = 0, pSide = 0, tpSide = 0;
  while (nodes[x].bit > nodes[p].bit) {
    if (x == t) {
      tp = p;
      tpSide = pSide;
    }
    pp = p;
    ppSide = pSide;
    p = x;
    pSide = KeyBit(k, length, nodes[p].bit);
    x = nodes[p].child[pSide];
  }
  if (x != t)
    return ESetError(E_INVALID, "Lost patricia trie consistency.");

  /* Give the key block back first: it is the one step that can fail. */
  int code = EStockDelete(addr, nodes[t].key);
  if (code != 0) {
    nodes[t].refs = 1;
    return code;
  }
  /* p's place goes to its other child (the one the search did not take); p,
   * whose upward link led to t, then takes over t's bit and children, keeping
   * its own key, so no item number changes. */
  nodes[pp].child[ppSide] = nodes[p].child[1 - pSide];
  if (p != t) {
    nodes[p].bit = nodes[t].bit;
    nodes[p].child[0] = nodes[t].child[0];
    nodes[p].child[1] = nodes[t].child[1];
    nodes[tp].child[tpSide] = p;
  }
  nodes[t].refs = 0;
  code = EStoreDelete(&nodes, t);
  SaveNodes(*addr, nodes);
  return code;
}
