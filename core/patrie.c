/* Patricia trie: making, freeing, look-up, addition and removal.
 *
 * Additions take their node and their key block before they link anything,
 * and removals give the key block back before they unlink anything, so a
 * failed allocation leaves the keys and counts as they were. */
#include "core/patrie.h"

#include <string.h>

#include "core/alloc.h"
#include "core/store.h"

static void SaveNodes(EPatrie *trie, EPatrieNode *nodes)
{
  trie->index->user = nodes;
}

typedef EPatrieSlot Slot;
typedef EPatrieTable Table;

static Table *TableOf(const EPatrie *trie)
{
  return (Table *)trie->index->user2;
}

/* 64-bit hash of a key: eight bytes at a time, each word multiplied into the
 * state, then a final mix that spreads every input bit over the low bits the
 * slots are taken from. */
static uint64_t Hash(const unsigned char *key, size_t length)
{
  const uint64_t k = 0x9E3779B97F4A7C15u;
  uint64_t h = (uint64_t)length * k;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t w;
    memcpy(&w, key + i, sizeof w);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  if (i < length) {
    uint64_t w = 0;
    memcpy(&w, key + i, length - i);
    h = (h ^ w) * k;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return h;
}

/* Puts `slot` into the first empty slot from its start (the table has one). */
static void TablePut(Table *table, Slot slot)
{
  size_t i = slot.hash & table->mask;
  while (table->slots[i].node != 0)
    i = (i + 1) & table->mask;
  table->slots[i] = slot;
  ++table->used;
}

/* Makes sure the table has room for one more key below three quarters full,
 * doubling it (or making it, 16 slots) when not.  Returns 0, or -4 (recorded)
 * with the old table kept. */
static int TableReserve(EPatrie *trie)
{
  Table *table = TableOf(trie);
  size_t slots = table != NULL ? table->mask + 1 : 0;
  if (table != NULL && (table->used + 1) * 4 <= slots * 3)
    return 0;
  size_t grown = slots != 0 ? slots * 2 : 16;
  size_t bytes;
  if (grown > ((size_t)1 << 32) || ECoreSizeMulAdd(grown, sizeof(Slot), sizeof(Table), &bytes) != 0)
    return ESetError(E_NOMEM, NULL);
  Table *made = ECoreCalloc(1, bytes);
  if (made == NULL)
    return ESetError(E_NOMEM, NULL);
  made->mask = grown - 1;
  made->used = 0;
  for (size_t i = 0; i < slots; ++i)
    if (table->slots[i].node != 0)
      TablePut(made, table->slots[i]);
  ECoreFree(table);
  trie->index->user2 = made;
  return 0;
}

/* Takes node n, whose key hashes to `hash`, out of the table, shifting the
 * slots after it back so that every key stays reachable from its start.  A
 * node not found from its start (its key was changed in place) is looked for
 * in every slot. */
static void TableDrop(Table *table, uint32_t n, uint64_t hash)
{
  if (table == NULL)
    return;
  size_t i = (size_t)hash & table->mask;
  while (table->slots[i].node != 0 && table->slots[i].node != n)
    i = (i + 1) & table->mask;
  if (table->slots[i].node == 0) {
    for (i = 0; i <= table->mask && table->slots[i].node != n; ++i) {
    }
    if (i > table->mask)
      return;
  }
  for (size_t j = (i + 1) & table->mask; table->slots[j].node != 0; j = (j + 1) & table->mask) {
    size_t home = table->slots[j].hash & table->mask;
    if (((j - home) & table->mask) >= ((j - i) & table->mask)) {
      table->slots[i] = table->slots[j];
      i = j;
    }
  }
  table->slots[i].node = 0;
  --table->used;
}

/* The node holding `key`, whose hash is `hash`, or 0 when no node does.  A
 * slot whose hash bits match is confirmed against the key's bytes in the
 * pool. */
static uint32_t TableFind(const EPatrie *trie, const Table *table, const unsigned char *key, size_t length,
                          uint64_t hash)
{
  uint32_t tag = (uint32_t)hash;
  for (size_t i = (size_t)hash & table->mask;; i = (i + 1) & table->mask) {
    const Slot *slot = &table->slots[i];
    if (slot->node == 0)
      return 0;
    if (slot->hash == tag && EPatrieKeyLength(trie, slot->key) == length &&
        memcmp(EPatrieKeyBytes(trie, slot->key), key, length) == 0)
      return slot->node;
  }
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
  nodes[0].parent = 0;
  nodes[0].hash = 0;
  return trie;
}

int EPatrieFree(EPatrie *trie)
{
  if (trie == NULL)
    return 0;
  EStoreFree(EPatrieNodes(trie));
  ECoreFree(TableOf(trie));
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
  const Table *table = TableOf(trie);
  if (table != NULL) {
    uint32_t n = TableFind(trie, table, (const unsigned char *)key, length, Hash((const unsigned char *)key, length));
    return n == 0 ? E_NPOS : (size_t)n - 1;
  }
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
  nodes[n].parent = 0;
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
  uint32_t hash = (uint32_t)Hash(k, length);
  if (TableOf(trie) != NULL) {
    uint32_t found = TableFind(trie, TableOf(trie), k, length, hash);
    if (found != 0)
      return AddReference(nodes, found);
  }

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

  /* Room in the hash table first: growing it changes no key. */
  if (TableReserve(trie) != 0)
    return E_NOMEM;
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
  nodes[n].parent = p;
  nodes[n].hash = hash;
  if (nodes[x].bit > d) /* a downward link, now n's */
    nodes[x].parent = (uint32_t)n;
  nodes[p].child[KeyBit(copy, length, nodes[p].bit)] = (uint32_t)n; /* the root: child 0 */
  Slot slot = {hash, (uint32_t)n, (uint32_t)block};
  TablePut(TableOf(trie), slot);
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
  /* The hash slot and t's parent are known from t alone: their loads start
   * now and overlap the key's and the walk's instead of following them. */
  const Table *table = TableOf(trie);
  if (table != NULL)
    __builtin_prefetch(&table->slots[nodes[t].hash & table->mask], 1);
  __builtin_prefetch(&nodes[nodes[t].parent], 1);

  /* Walk from t down along its own key to the upward link that reaches t
   * (t lies on its key's path, so the part above it need not be walked); p
   * is the node that link leaves, pSide the side it takes.  pp and tp, the
   * parents of p and t, come from the nodes' parent links. */
  const unsigned char *k = EPatrieKeyBytes(trie, nodes[t].key);
  size_t length = EPatrieKeyLength(trie, nodes[t].key);
  uint32_t p = t;
  unsigned pSide = KeyBit(k, length, nodes[t].bit);
  uint32_t x = nodes[t].child[pSide];
  while (nodes[x].bit > nodes[p].bit) {
    p = x;
    pSide = KeyBit(k, length, nodes[p].bit);
    x = nodes[p].child[pSide];
  }
  uint32_t tp = nodes[t].parent, pp = nodes[p].parent;
  unsigned tpSide = nodes[tp].child[0] == t ? 0 : 1, ppSide = nodes[pp].child[0] == p ? 0 : 1;
  if (x != t || nodes[tp].child[tpSide] != t || nodes[pp].child[ppSide] != p)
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
    /* p stands in t's place: its parent is t's, and its downward children,
     * t's before (one of them the node moved up from under p when pp was t),
     * are now its own. */
    nodes[p].parent = tp;
    for (unsigned side = 0; side < 2; ++side)
      if (nodes[nodes[p].child[side]].bit > nodes[p].bit)
        nodes[nodes[p].child[side]].parent = p;
  }
  if (pp != t) {
    uint32_t moved = nodes[pp].child[ppSide];
    if (nodes[moved].bit > nodes[pp].bit)
      nodes[moved].parent = pp;
  }
  TableDrop(TableOf(*addr), t, nodes[t].hash);
  nodes[t].refs = 0;
  nodes[t].parent = 0;
  code = EStoreDelete(&nodes, t);
  SaveNodes(*addr, nodes);
  return code;
}
