/* Patricia trie cursors: making, stepping forwards and backwards, placing by
 * a key.
 *
 * Every move is built as a virtual path: the entries of the old path that
 * stay (a prefix of it) followed by new entries written behind the old amount.
 * Only when the whole move has succeeded are the new entries moved down behind
 * the prefix and the amount set; a growth that fails leaves the old entries
 * and the amount untouched, so the cursor is unchanged. */
#include "core/patrieptr.h"

#include <string.h>

#include "core/patriewalk.h"

typedef struct Walk {
  void *addr;                /* address of the cursor handle */
  const EPatrieNode *nodes;
  const EPatrie *trie;
  size_t slots;              /* node positions of the node storage */
  size_t keep;               /* entries 0 .. keep - 1 of the old path stay */
  size_t base;               /* new entries start here: the old amount */
  size_t built;              /* new entries written so far */
  int code;                  /* 0, or the first failure */
} Walk;

static EPatriePtr *Entries(const Walk *w)
{
  return EPatrieLoad(w->addr);
}

static size_t Depth(const Walk *w)
{
  return w->keep + w->built;
}

static EPatriePtr Last(const Walk *w)
{
  const EPatriePtr *e = Entries(w);
  return w->built > 0 ? e[w->base + w->built - 1] : e[w->keep - 1];
}

static void Drop(Walk *w)
{
  if (w->built > 0)
    --w->built;
  else
    --w->keep;
}

/* Back to entry 0 alone: at the end. */
static void Cut(Walk *w)
{
  w->keep = 1;
  w->built = 0;
}

static void Push(Walk *w, uint32_t node, unsigned direction)
{
  if (w->code != 0)
    return;
  if (node > UINT32_MAX / 2) { /* does not fit an entry */
    w->code = ESetError(E_INVALID, NULL);
    return;
  }
  size_t at = w->base + w->built;
  if (EPatrieReserve(w->addr, at + 1) != 0) {
    w->code = E_NOMEM;
    return;
  }
  Entries(w)[at] = node * 2 + direction;
  ++w->built;
}

/* From `parent`, whose entry is on the path, through its link to `n`: pushes
 * every node reached downward with side t and follows its child t, then the
 * node reached by the final upward link.  Returns that node (the new leaf). */
static uint32_t Descend(Walk *w, uint32_t parent, uint32_t n, unsigned t)
{
  const EPatrieNode *nodes = w->nodes;
  while (n < w->slots && nodes[n].bit > nodes[parent].bit) {
    Push(w, n, t);
    parent = n;
    n = nodes[n].child[t];
  }
  if (n >= w->slots) {
    if (w->code == 0)
      w->code = ESetError(E_INVALID, NULL);
    return 0;
  }
  Push(w, n, t);
  return n;
}

/* One step to the next (s = 1) or previous (s = 0) leaf, the root's included.
 * Returns the new leaf, or 0 with the path cut back at the end. */
static uint32_t StepOnce(Walk *w, unsigned s)
{
  if (Depth(w) <= 1)
    return 0;
  Drop(w); /* the leaf */
  /* Climb to the last entry that took side 1 - s: the subtree on its side s
   * holds the neighbour.  The root's entry ends the climb: no neighbour. */
  for (;;) {
    EPatriePtr e = Last(w);
    uint32_t x = e >> 1;
    if (x >= w->slots) {
      w->code = ESetError(E_INVALID, NULL);
      return 0;
    }
    if (x == 0 || Depth(w) <= 1) {
      Cut(w);
      return 0;
    }
    if ((e & 1u) != s) {
      Drop(w);
      Push(w, x, s);
      return Descend(w, x, w->nodes[x].child[s], 1 - s);
    }
    Drop(w);
  }
}

/* A step that skips the root's empty key, which is never an item.  The root
 * is one leaf only, so a second landing on it means a broken trie. */
static void Step(Walk *w, unsigned s)
{
  for (int landings = 0; w->code == 0; ++landings) {
    uint32_t leaf = StepOnce(w, s);
    if (w->code != 0 || leaf != 0 || Depth(w) <= 1)
      return;
    if (landings > 0) {
      w->code = ESetError(E_INVALID, NULL);
      return;
    }
  }
}

/* Makes the built path the cursor's, or leaves the cursor as it was. */
static int Finish(Walk *w)
{
  if (w->code != 0)
    return w->code;
  EPatriePtr *e = Entries(w);
  if (w->built > 0 && w->keep != w->base)
    memmove(e + w->keep, e + w->base, w->built * sizeof *e);
  EStoreHead(e)->amount = w->keep + w->built;
  return 0;
}

/* Sets up a walk over the cursor at `addr`, refusing what does not fit. */
static int Begin(Walk *w, void *addr, const EPatrie *trie)
{
  if (addr == NULL || trie == NULL || EPatrieLoad(addr) == NULL)
    return ESetError(E_ARG, NULL);
  const EPatriePtr *e = EPatrieLoad(addr);
  const EStoreHeader *head = EStoreHead(e);
  if (!EPatriePlainStore(e, sizeof(EPatriePtr)) || head->amount == 0 || e[0] != 0)
    return ESetError(E_INVALID, NULL);
  w->addr = addr;
  w->trie = trie;
  w->nodes = EPatrieNodes(trie);
  w->slots = EPatrieSlots(w->nodes);
  w->keep = w->base = head->amount;
  w->built = 0;
  w->code = 0;
  return 0;
}

EPatriePtr *EPatriePtrInit(const EPatrie *trie, int direction)
{
  if (trie == NULL) {
    ESetError(E_ARG, NULL);
    return NULL;
  }
  EPatriePtr *cursor = EStoreInit(sizeof(EPatriePtr), 1, E_PATRIE_PTR_ROOM);
  if (cursor == NULL)
    return NULL;
  cursor[0] = 0; /* the root with direction 0 */
  if (direction == 0)
    return cursor;
  Walk w;
  Begin(&w, &cursor, trie);
  unsigned s = direction > 0;
  uint32_t leaf = Descend(&w, 0, w.nodes[0].child[0], s);
  /* The root's key sorts after the keys that start with a zero byte and
   * before all others: step over it towards the inside. */
  if (w.code == 0 && leaf == 0)
    Step(&w, 1 - s);
  if (Finish(&w) != 0) {
    EStoreFree(cursor);
    return NULL;
  }
  return cursor;
}

int EPatriePtrNext(void *cursorAddr, const EPatrie *trie)
{
  Walk w;
  int code = Begin(&w, cursorAddr, trie);
  if (code != 0)
    return code;
  Step(&w, 1);
  return Finish(&w);
}

int EPatriePtrPrev(void *cursorAddr, const EPatrie *trie)
{
  Walk w;
  int code = Begin(&w, cursorAddr, trie);
  if (code != 0)
    return code;
  Step(&w, 0);
  return Finish(&w);
}

/* Places the walk for a key that is absent: at the smallest key above it
 * (s = 1) or the greatest below it (s = 0).  The path holds the search's
 * downward nodes; p is the last of them and c the node its upward link
 * reached. */
static void PlaceAbsent(Walk *w, const unsigned char *key, size_t length, uint32_t p, uint32_t c,
                        unsigned s)
{
  const EPatrieNode *nodes = w->nodes;
  const unsigned char *ck = EPatrieKeyBytes(w->trie, nodes[c].key);
  int64_t b = EFirstDiffBit(key, length, ck, EPatrieKeyLength(w->trie, nodes[c].key));
  /* S: the subtree from which the key parts at bit b; X: the node above it,
   * the last entry of the path. */
  uint32_t x = p, sub = c;
  if (b <= nodes[p].bit) {
    /* Bits compare signed: the root's -1 lies below every b, so its entry
     * stays. */
    while (nodes[Last(w) >> 1].bit >= b) {
      sub = Last(w) >> 1;
      Drop(w);
    }
    x = Last(w) >> 1;
  }
  if (EPatrieBit(key, length, b) == s) {
    /* The wanted key lies outside S: climb to the last entry that took side
     * 1 - s and turn to its side s. */
    for (;;) {
      EPatriePtr e = Last(w);
      if ((e >> 1) == 0) {
        Cut(w);
        return;
      }
      if ((e & 1u) != s)
        break;
      Drop(w);
    }
    x = Last(w) >> 1;
    Drop(w);
    Push(w, x, s);
    sub = nodes[x].child[s];
  }
  /* The smallest (s = 1) or greatest (s = 0) key of the subtree. */
  if (Descend(w, x, sub, 1 - s) == 0 && w->code == 0)
    Step(w, s);
}

int EPatriePtrFind(void *cursorAddr, const EPatrie *trie, const char *key, size_t length, int mode)
{
  Walk w;
  int code = Begin(&w, cursorAddr, trie);
  if (code != 0)
    return code;
  if (key == NULL && length != 0)
    return ESetError(E_ARG, NULL);
  if (length == E_NPOS)
    length = strlen(key);
  Cut(&w);
  if (length == 0)
    return Finish(&w);

  const unsigned char *k = (const unsigned char *)key;
  const EPatrieNode *nodes = w.nodes;
  uint32_t p = 0, n = nodes[0].child[0];
  while (nodes[n].bit > nodes[p].bit) {
    unsigned side = EPatrieBit(k, length, nodes[n].bit);
    Push(&w, n, side);
    p = n;
    n = nodes[n].child[side];
  }
  if (w.code != 0)
    return w.code;
  uint32_t at = nodes[n].key;
  if (EPatrieKeyLength(trie, at) == length && memcmp(EPatrieKeyBytes(trie, at), k, length) == 0) {
    Push(&w, n, EPatrieBit(k, length, nodes[n].bit));
    if (mode == -2)
      Step(&w, 0);
    else if (mode == 2)
      Step(&w, 1);
  } else if (mode == 0) {
    Cut(&w);
  } else {
    PlaceAbsent(&w, k, length, p, n, mode > 0);
  }
  return Finish(&w);
}
