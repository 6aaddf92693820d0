/* Range search over a trie of Morton keys: a depth-first walk that decides
 * whole subtrees by the bits their keys share.
 *
 * Two masks travel with every frame: lowerFree (bit i: every key below is
 * already known to be greater than the lower limit in coordinate i, or there
 * is no lower limit) and upperFree (the same for being smaller than the upper
 * limit).  Every key bit that no branching node decides is tested on the
 * subtree's own key, including the bits before the first bit at which the two
 * limits differ; that keeps keys outside the box out.  Once both masks are
 * full every key below lies inside and is reported without further tests. */
#include "core/patrieptr.h"
#include "core/patriewalk.h"

/* A frame of the work stack: four 32-bit words. */
enum { FRAME_NODE, FRAME_BIT, FRAME_UPPER, FRAME_LOWER, FRAME_WORDS };

typedef struct Range {
  void *workAddr, *itemsAddr;
  size_t frames;      /* words in use behind the work storage's first entry */
  size_t items;       /* items appended */
  size_t itemsStart;  /* the item storage's amount at the start */
} Range;

static int PushFrame(Range *r, uint32_t node, int32_t bit, uint32_t upperFree, uint32_t lowerFree)
{
  size_t at = 1 + r->frames;
  if (EPatrieReserve(r->workAddr, at + FRAME_WORDS) != 0)
    return E_NOMEM;
  uint32_t *work = EPatrieLoad(r->workAddr);
  work[at + FRAME_NODE] = node;
  work[at + FRAME_BIT] = (uint32_t)bit;
  work[at + FRAME_UPPER] = upperFree;
  work[at + FRAME_LOWER] = lowerFree;
  r->frames += FRAME_WORDS;
  return 0;
}

static int Append(Range *r, uint32_t item)
{
  size_t at = r->itemsStart + r->items;
  if (EPatrieReserve(r->itemsAddr, at + 1) != 0)
    return E_NOMEM;
  ((uint32_t *)EPatrieLoad(r->itemsAddr))[at] = item;
  ++r->items;
  return 0;
}

static int CheckArguments(void *workAddr, const EPatrie *trie, void *itemsAddr, const void *lower,
                          const void *upper, size_t d, size_t w)
{
  if (lower == NULL && upper == NULL)
    return ESetError(E_ARG, "No limits specified.");
  if (d > E_PATRIE_MAX_DIMS)
    return ESetError(E_ARG, E_MSG_DIM_HIGH, d, E_PATRIE_MAX_DIMS);
  if (d == 0)
    return ESetError(E_ARG, E_MSG_DIM_LOW, d, (size_t)1);
  if (w == 0 || w > E_PATRIE_MAX_KEY / d)
    return ESetError(E_ARG, E_MSG_WIDTH, w, E_PATRIE_MAX_KEY / d);
  if (trie == NULL || workAddr == NULL || itemsAddr == NULL || EPatrieLoad(workAddr) == NULL ||
      EPatrieLoad(itemsAddr) == NULL)
    return ESetError(E_ARG, NULL);
  const void *work = EPatrieLoad(workAddr), *items = EPatrieLoad(itemsAddr);
  if (work == items || !EPatriePlainStore(work, 4) || EStoreHead(work)->amount == 0 ||
      !EPatriePlainStore(items, 4))
    return ESetError(E_INVALID, NULL);
  return 0;
}

int EPatriePtrRange(void *workAddr, const EPatrie *trie, void *itemsAddr, const void *lower,
                    const void *upper, size_t d, size_t w)
{
  int code = CheckArguments(workAddr, trie, itemsAddr, lower, upper, d, w);
  if (code != 0)
    return code;
  const EPatrieNode *nodes = EPatrieNodes(trie);
  const unsigned char *lo = lower, *hi = upper;
  size_t length = d * w;
  int32_t total = (int32_t)(8 * length);
  uint32_t full = d == 32 ? UINT32_MAX : (1u << d) - 1;
  Range r = {workAddr, itemsAddr, 0, 0, EStoreHead(EPatrieLoad(itemsAddr))->amount};

  if (nodes[0].child[0] != 0)
    code = PushFrame(&r, nodes[0].child[0], -1, hi ? 0 : UINT32_MAX, lo ? 0 : UINT32_MAX);
  while (code == 0 && r.frames > 0) {
    r.frames -= FRAME_WORDS;
    const uint32_t *frame = (const uint32_t *)EPatrieLoad(workAddr) + 1 + r.frames;
    uint32_t n = frame[FRAME_NODE];
    int32_t parentBit = (int32_t)frame[FRAME_BIT];
    uint32_t upperFree = frame[FRAME_UPPER], lowerFree = frame[FRAME_LOWER];
    const EPatrieNode *node = &nodes[n];
    const unsigned char *key = EPatrieKeyBytes(trie, node->key);
    size_t keyLength = EPatrieKeyLength(trie, node->key);
    int32_t end = node->bit > parentBit ? node->bit : total;

    /* The bits every key below shares: parentBit + 1 .. end - 1. */
    int inside = 1;
    if ((upperFree & lowerFree & full) != full) {
      size_t i = (size_t)(parentBit + 1) % d;
      for (int32_t j = parentBit + 1; j < end; ++j) {
        uint32_t m = 1u << i;
        unsigned k = EPatrieBit(key, keyLength, j);
        unsigned l = (lowerFree & m) ? 0u : EPatrieBit(lo, length, j);
        unsigned h = (upperFree & m) ? 1u : EPatrieBit(hi, length, j);
        if (h < k || l > k) {
          inside = 0;
          break;
        }
        if (l != h) {
          if (k)
            lowerFree |= m;
          else
            upperFree |= m;
          if ((upperFree & lowerFree & full) == full)
            break;
        }
        if (++i == d)
          i = 0;
      }
    }
    if (!inside)
      continue;
    if (end == total) { /* a leaf: one key */
      code = Append(&r, n - 1);
      continue;
    }
    /* Branch on bit `end`: the sides that the limits allow. */
    uint32_t m = 1u << ((size_t)end % d);
    unsigned l = (lowerFree & m) ? 0u : EPatrieBit(lo, length, end);
    unsigned h = (upperFree & m) ? 1u : EPatrieBit(hi, length, end);
    for (unsigned s = l; s <= h && code == 0; ++s) {
      uint32_t child = node->child[s];
      if (child == 0) /* the root's empty key is no item */
        continue;
      uint32_t uf = upperFree | (s == 0 && l != h ? m : 0u);
      uint32_t lf = lowerFree | (s == 1 && l != h ? m : 0u);
      code = PushFrame(&r, child, end, uf, lf);
    }
  }
  EStoreHead(EPatrieLoad(workAddr))->amount = 1;
  if (code != 0)
    return code; /* the item storage's amount is as before */
  EStoreHead(EPatrieLoad(itemsAddr))->amount = r.itemsStart + r.items;
  return 0;
}
