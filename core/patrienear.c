/* Nearest-neighbour searches over a trie of Morton keys: best-first branch and
 * bound.
 *
 * A search record stands for a subtree and carries a lower bound of the
 * distance from the query to every point below it, built bit by bit: the key
 * bits accounted for so far confine each coordinate of those points to a
 * range (a cell), and the bound is the distance from the query to the
 * nearest point of that cell, counting the query's own low bits.  It never
 * passes the true distance of a point below, never falls as bits are added,
 * and is exact once every bit of a point is accounted for.  Records wait in a
 * heap (core/heap.h) with the least bound on top; a record that grows past the
 * top goes back and the top continues, so the first point that completes
 * without passing the top is the next nearest one.
 *
 * Three economies leave the answers as they are: a point's remaining bits are
 * accounted for at once; for up to E_KNN_KEEP neighbours the least exact
 * distances met so far bound the answers, and records beyond the k-th are
 * dropped; and points that must wait for nearer ones wait in a short sorted
 * list instead of the heap. */
#include <float.h>
#include <math.h>

#include "core/heap.h"
#include "core/patrieptr.h"
#include "core/patriewalk.h"

/* Bounds and distances are exact integers below 2^64 only with the x87
 * type's 64-bit mantissa. */
_Static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended type");

/* The one comparison of both record forms, inlined where the search itself
 * compares. */
static inline int CompareRecords(const void *a, const void *b)
{
  long double x, y;
  int32_t i, j;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  memcpy(&i, (const char *)a + offsetof(EkNNCandidate, bit), sizeof i);
  memcpy(&j, (const char *)b + offsetof(EkNNCandidate, bit), sizeof j);
  /* Without branches on the bounds: the heap's sifts branch on the result,
   * and bounds compare unpredictably. */
  int byBound = (x > y) - (x < y);
  int byBit = (i < j) - (i > j);
  return byBound != 0 ? byBound : byBit;
}

int ECmpkNNManhattan(const void *a, const void *b)
{
  return CompareRecords(a, b);
}

int ECmpkNNEuclid(const void *a, const void *b)
{
  return CompareRecords(a, b);
}

/* Bit j's contribution to a Manhattan record: m is the coordinate's mask, W
 * the bit's value within its coordinate, low the query coordinate's bits
 * below it, q and k the query's and the key's bit.  The bound is the distance
 * from the query to the cell of coordinates that the key bits so far allow:
 * 0 while they agree with the query's, then the gap to the cell's near edge.
 * Taking the query's own low bits rather than their worst case makes the
 * bound tight at every inner node, so far subtrees are given up near the
 * root instead of near their leaves. */
static inline void AddManhattan(EkNNCandidate *r, uint32_t m, uint32_t W, uint32_t low, unsigned q,
                                unsigned k)
{
  if (r->keyAbove & m) { /* the cell lies above: its low edge rises with k */
    if (k)
      r->bound += W;
  } else if (r->queryAbove & m) { /* the cell lies below: its high edge falls */
    if (!k)
      r->bound += W;
  } else if (q != k) { /* the first differing bit */
    if (k) {
      r->keyAbove |= m;
      r->bound += W - low;
    } else {
      r->queryAbove |= m;
      r->bound += low + 1;
    }
  }
}

/* The same for a Euclidean record of coordinate i: the bound grows by
 * D'^2 - D^2 as the gap D becomes D'.  Gaps never pass the true difference
 * (below 2^32), so each square is exact. */
static inline void AddEuclid(EkNNCandidateEuclid *r, size_t i, uint32_t m, uint32_t W, uint32_t low,
                             unsigned q, unsigned k)
{
  uint32_t D = r->difference[i], next;
  if (D == 0) {
    if (q == k)
      return;
    next = k ? W - low : low + 1;
    if (k)
      r->keyAbove |= m;
  } else if ((r->keyAbove & m) ? k : !k) {
    next = D + W;
  } else {
    return;
  }
  r->difference[i] = next;
  r->bound += (long double)next * next - (long double)D * D;
}

/* One search: the record is handled through a small union so that both forms
 * share the loop; `euclid` chooses the form. */
typedef union Record {
  EkNNCandidate m;
  EkNNCandidateEuclid e;
} Record;

/* The comparison reads bound and bit at the same places in both forms. */
_Static_assert(offsetof(EkNNCandidate, bit) == offsetof(EkNNCandidateEuclid, bit),
               "both record forms keep bit at one offset");
_Static_assert(offsetof(EkNNCandidate, bound) == 0 && offsetof(EkNNCandidateEuclid, bound) == 0,
               "both record forms start with the bound");

static inline int32_t *BitOf(Record *r, int euclid)
{
  return euclid ? &r->e.bit : &r->m.bit;
}

static inline uint32_t *NodeOf(Record *r, int euclid)
{
  return euclid ? &r->e.node : &r->m.node;
}

static inline void Contribute(Record *r, int euclid, size_t i, uint32_t W, uint32_t low, unsigned q,
                              unsigned k)
{
  if (euclid)
    AddEuclid(&r->e, i, 1u << i, W, low, q, k);
  else
    AddManhattan(&r->m, 1u << i, W, low, q, k);
}

/* The value of a coordinate bit with this exponent; 0 past the lowest bit
 * (only keys longer than d * w bytes have such bits). */
static inline uint32_t Weight(int exponent)
{
  return exponent >= 0 ? 1u << exponent : 0u;
}

/* The query coordinate's bits below a bit of value W. */
static inline uint32_t Low(uint32_t coordinate, uint32_t W)
{
  return W != 0 ? coordinate & (W - 1) : 0u;
}

/* Accounts for every bit of a point's key (exactly d * w bytes) at once: the
 * gaps become the exact differences, the masks their signs. */
static void Complete(Record *r, int euclid, const unsigned char *key, const uint32_t *centre,
                     size_t d, size_t w)
{
  size_t bits = 8 * d * w;
  uint32_t above = 0, below = 0;
  long double sum = 0;
  for (size_t i = 0; i < d; ++i) {
    /* Coordinate i holds key bits i, i + d, i + 2d, ... from its top bit
     * down; gathering them in a register keeps the loop free of stores. */
    uint32_t x = 0;
    for (size_t b = i; b < bits; b += d)
      x = x << 1 | ((key[b >> 3] >> (7 - (b & 7))) & 1u);
    uint32_t diff = x > centre[i] ? x - centre[i] : centre[i] - x;
    above |= x > centre[i] ? 1u << i : 0u;
    below |= x < centre[i] ? 1u << i : 0u;
    if (euclid) {
      r->e.difference[i] = diff;
      sum += (long double)diff * diff;
    } else {
      sum += diff;
    }
  }
  if (euclid) {
    r->e.keyAbove = above;
    r->e.bound = sum;
    r->e.bit = (int32_t)bits - 1;
  } else {
    r->m.keyAbove = above;
    r->m.queryAbove = below;
    r->m.bound = sum;
    r->m.bit = (int32_t)bits - 1;
  }
}

/* The exact distance of a record whose every bit is accounted for. */
static long double Distance(const Record *r, int euclid, size_t d)
{
  if (!euclid)
    return r->m.bound;
  long double sum = 0;
  for (size_t i = 0; i < d; ++i) {
    long double diff = (long double)r->e.difference[i];
    sum += diff * diff; /* the order and operations of EDistanceEuclid */
  }
  return sqrtl(sum);
}

/* Searches for up to this many neighbours keep the least exact distances met
 * so far in a list of their own. */
#define E_KNN_KEEP 32

typedef struct Search {
  void *heap;
  size_t size; /* bytes of a record in the heap */
  void *itemsAddr, *distancesAddr;
  size_t itemsStart, distancesStart, found;
  /* The least `keep` exact bounds of points met so far, ascending (keep is k,
   * or 0 when k is too large to keep them).  Once there are k of them, the
   * k-th is a bound that no answer passes: records above it can only hold
   * points that come after the k answers, and are dropped instead of being
   * kept in the heap.  The answers are the same, the heap stays smaller. */
  long double least[E_KNN_KEEP];
  size_t kept, keep;
  /* Points whose exact distance is known but which come after the heap's
   * top, ascending: kept out of the heap, so that they cost no sifting.
   * When the list is full they go into the heap like any record. */
  struct Pending {
    long double bound, distance;
    uint32_t item;
  } pending[E_KNN_KEEP];
  size_t waiting;
} Search;

static inline void Remember(Search *s, long double bound)
{
  if (s->keep == 0 || (s->kept == s->keep && !(bound < s->least[s->keep - 1])))
    return;
  size_t at = s->kept < s->keep ? s->kept++ : s->keep - 1;
  while (at > 0 && s->least[at - 1] > bound) {
    s->least[at] = s->least[at - 1];
    --at;
  }
  s->least[at] = bound;
}

static inline int Hopeless(const Search *s, const Record *r)
{
  return s->keep != 0 && s->kept == s->keep && r->m.bound > s->least[s->keep - 1];
}

/* Whether the heap holds a record that comes before `r`. */
static inline int TopIsBefore(const Search *s, const Record *r)
{
  return EStoreHead(s->heap)->amount > 1 &&
         CompareRecords(r, (const char *)s->heap + s->size) > 0;
}

/* Puts `r` into the heap and takes its top into `r`, in one sift. */
static inline void SwapWithTop(Search *s, Record *r)
{
  Record top;
  char *slot = (char *)s->heap + s->size;
  memcpy(&top, slot, s->size);
  memcpy(slot, r, s->size);
  EHeapDown(s->heap, 1);
  memcpy(r, &top, s->size);
}

static int Report(Search *s, uint32_t item, long double distance)
{
  size_t at = s->itemsStart + s->found;
  if (EPatrieReserve(s->itemsAddr, at + 1) != 0)
    return E_NOMEM;
  ((uint32_t *)EPatrieLoad(s->itemsAddr))[at] = item;
  if (s->distancesAddr != NULL) {
    at = s->distancesStart + s->found;
    if (EPatrieReserve(s->distancesAddr, at + 1) != 0)
      return E_NOMEM;
    memcpy((char *)EPatrieLoad(s->distancesAddr) + at * E_KNN_DISTANCE_SIZE, &distance,
           sizeof distance);
  }
  ++s->found;
  return 0;
}

/* Keeps a point for later; 0 when the list is full. */
static inline int Wait(Search *s, long double bound, long double distance, uint32_t item)
{
  if (s->waiting == E_KNN_KEEP)
    return 0;
  size_t at = s->waiting++;
  while (at > 0 && s->pending[at - 1].bound > bound) {
    s->pending[at] = s->pending[at - 1];
    --at;
  }
  s->pending[at].bound = bound;
  s->pending[at].distance = distance;
  s->pending[at].item = item;
  return 1;
}

/* Reports the waiting points not beyond `limit` (all of them for a null
 * limit), nearest first, until k are found. */
static inline int Flush(Search *s, const long double *limit, size_t k)
{
  if (s->waiting == 0 || (limit != NULL && s->pending[0].bound > *limit))
    return 0; /* the common case, on every round */
  size_t done = 0;
  int code = 0;
  while (code == 0 && done < s->waiting && s->found < k &&
         (limit == NULL || !(s->pending[done].bound > *limit))) {
    code = Report(s, s->pending[done].item, s->pending[done].distance);
    ++done;
  }
  s->waiting -= done;
  memmove(s->pending, s->pending + done, s->waiting * sizeof s->pending[0]);
  return code;
}

static int CheckArguments(const EPatrie *trie, void *itemsAddr, void *distancesAddr,
                          const void *query, size_t d, size_t w)
{
  if (d > E_PATRIE_MAX_DIMS)
    return ESetError(E_ARG, E_MSG_DIM_HIGH, d, E_PATRIE_MAX_DIMS);
  if (d == 0)
    return ESetError(E_ARG, E_MSG_DIM_LOW, d, (size_t)1);
  if (w == 0 || w > E_PATRIE_MAX_WIDTH)
    return ESetError(E_ARG, E_MSG_WIDTH, w, E_PATRIE_MAX_WIDTH);
  if (trie == NULL || query == NULL || itemsAddr == NULL || EPatrieLoad(itemsAddr) == NULL ||
      (distancesAddr != NULL && EPatrieLoad(distancesAddr) == NULL))
    return ESetError(E_ARG, NULL);
  const void *items = EPatrieLoad(itemsAddr);
  const void *distances = distancesAddr != NULL ? EPatrieLoad(distancesAddr) : NULL;
  if (!EPatriePlainStore(items, 4) || items == distances ||
      (distances != NULL && !EPatriePlainStore(distances, E_KNN_DISTANCE_SIZE)))
    return ESetError(E_INVALID, NULL);
  return 0;
}

/* Written once, made twice: `euclid` is a constant in each caller, so the
 * record copies have fixed sizes in the Manhattan search. */
static inline __attribute__((always_inline)) int Nearest(const EPatrie *trie, size_t k,
                                                         void *itemsAddr, void *distancesAddr,
                                                         const void *query, size_t d, size_t w,
                                                         int euclid)
{
  int code = CheckArguments(trie, itemsAddr, distancesAddr, query, d, w);
  if (code != 0)
    return code;
  const EPatrieNode *nodes = EPatrieNodes(trie);
  if (k == 0 || nodes[0].child[0] == 0)
    return 0;
  const unsigned char *q = query;
  size_t length = d * w;
  int32_t total = (int32_t)(8 * length);
  int top = (int)(8 * w) - 1; /* the exponent of a coordinate's top bit */
  uint32_t centre[E_PATRIE_MAX_DIMS]; /* the query's coordinates */
  unsigned char split[E_PATRIE_MAX_DIMS * E_PATRIE_MAX_WIDTH];
  EInterleaveBits(split, q, d, w, E_INTERLEAVE_SPLIT);
  for (size_t i = 0; i < d; ++i) {
    centre[i] = 0;
    for (size_t b = w; b-- > 0;)
      centre[i] = centre[i] << 8 | split[i * w + b];
  }

  Search s = {NULL, euclid ? E_KNN_EUCLID_SIZE(d) : sizeof(EkNNCandidate), itemsAddr,
              distancesAddr, EStoreHead(EPatrieLoad(itemsAddr))->amount,
              distancesAddr ? EStoreHead(EPatrieLoad(distancesAddr))->amount : 0, 0, {0}, 0,
              k <= E_KNN_KEEP ? k : 0, {{0, 0, 0}}, 0};
  s.heap = EHeapInit(s.size, euclid ? ECmpkNNEuclid : ECmpkNNManhattan);
  /* Room for the records of an ordinary search at once, instead of the
   * storage's growth from one slot in four steps. */
  if (s.heap == NULL || EPatrieReserve(&s.heap, 128) != 0) {
    EStoreFree(s.heap);
    return E_NOMEM;
  }
  Record r;
  memset(&r, 0, sizeof r);
  *BitOf(&r, euclid) = -1;
  *NodeOf(&r, euclid) = nodes[0].child[0];

  /* At the top of every round r comes before (or with) every record in the
   * heap; waiting points not beyond it are the nearest ones left. */
  for (;;) {
    if ((code = Flush(&s, &r.m.bound, k)) != 0 || s.found == k)
      break;
    int32_t *bit = BitOf(&r, euclid);
    const EPatrieNode *node = &nodes[*NodeOf(&r, euclid)];
    int32_t end = node->bit > *bit ? node->bit : total;
    /* The children are read next (the near one at once), and a node's key
     * again when the point it holds is reached by an upward link: start
     * fetching them while this record is worked on. */
    __builtin_prefetch(&nodes[node->child[0]]);
    __builtin_prefetch(&nodes[node->child[1]]);
    __builtin_prefetch(EPatrieKeyBytes(trie, node->key));
    /* The key is read only when bits below the node are to be accounted for:
     * inner nodes often test the bit right after their parent's, and each key
     * lies elsewhere in memory. */
    const unsigned char *key = NULL;
    size_t keyLength = 0;
    if (*bit + 1 < end) {
      key = EPatrieKeyBytes(trie, node->key);
      keyLength = EPatrieKeyLength(trie, node->key);
    }

    /* The bits every key below shares; after each full pass over the
     * coordinates (Manhattan) or each bit (Euclid), give way to a record
     * that now comes first. */
    int32_t j = *bit + 1;
    if (end == total && j < total && keyLength == length) {
      /* A point: its remaining bits give its exact distance at once, the
       * state the bit-by-bit walk would end in, without the walk. */
      Complete(&r, euclid, key, centre, d, w);
      Remember(&s, r.m.bound);
      if (Hopeless(&s, &r) ||
          Wait(&s, r.m.bound, Distance(&r, euclid, d), *NodeOf(&r, euclid) - 1)) {
        if (EHeapRemove(&s.heap, &r) != 0)
          break;
        continue;
      }
      if (TopIsBefore(&s, &r)) {
        SwapWithTop(&s, &r);
        continue;
      }
      j = total;
    }
    size_t i = (size_t)j % d;
    int exponent = top - (int)((size_t)j / d);
    int yielded = 0;
    for (; j < end; ++j) {
      uint32_t W = Weight(exponent);
      Contribute(&r, euclid, i, W, Low(centre[i], W), EPatrieBit(q, length, j),
                 EPatrieBit(key, keyLength, j));
      *bit = j;
      int pass = ++i == d;
      if (pass) {
        i = 0;
        --exponent;
      }
      if ((pass || euclid) && TopIsBefore(&s, &r)) {
        SwapWithTop(&s, &r);
        yielded = 1;
        break;
      }
    }
    if (yielded)
      continue;

    if (end == total) { /* a point, and the nearest one left after those waiting */
      if ((code = Flush(&s, &r.m.bound, k)) != 0 || s.found == k)
        break;
      code = Report(&s, *NodeOf(&r, euclid) - 1, Distance(&r, euclid, d));
      if (code != 0 || s.found == k || EHeapRemove(&s.heap, &r) != 0)
        break;
      continue;
    }

    /* Branch on bit `end`: a record for each child, both starting from this
     * record as it stands before the bit. */
    *bit = end;
    i = (size_t)end % d;
    exponent = top - (int)((size_t)end / d);
    uint32_t W = Weight(exponent), low = Low(centre[i], W);
    unsigned qb = EPatrieBit(q, length, end);
    uint32_t nearChild = node->child[qb], farChild = node->child[1 - qb];
    if (farChild != 0) {
      Record far;
      memcpy(&far, &r, s.size);
      *NodeOf(&far, euclid) = farChild;
      Contribute(&far, euclid, i, W, low, qb, 1 - qb);
      if (!Hopeless(&s, &far) && EHeapAdd(&s.heap, &far) != 0) {
        code = E_NOMEM;
        break;
      }
    }
    if (nearChild != 0) {
      *NodeOf(&r, euclid) = nearChild;
      Contribute(&r, euclid, i, W, low, qb, qb);
      /* Go on with the near child unless the heap holds a record before it:
       * the same as adding it and taking the top, without the two sifts. */
      if (Hopeless(&s, &r)) {
        if (EHeapRemove(&s.heap, &r) != 0)
          break;
      } else if (TopIsBefore(&s, &r)) {
        SwapWithTop(&s, &r);
      }
    } else if (EHeapRemove(&s.heap, &r) != 0) {
      break;
    }
  }
  if (code == 0)
    code = Flush(&s, NULL, k); /* the heap ran empty */
  EStoreFree(s.heap);
  if (code != 0)
    return code; /* the result storages' amounts are as before */
  EStoreHead(EPatrieLoad(itemsAddr))->amount = s.itemsStart + s.found;
  if (distancesAddr != NULL)
    EStoreHead(EPatrieLoad(distancesAddr))->amount = s.distancesStart + s.found;
  return 0;
}

int EPatriekNNManhattan(const EPatrie *trie, size_t k, void *itemsAddr, void *distancesAddr,
                        const void *query, size_t d, size_t w)
{
  return Nearest(trie, k, itemsAddr, distancesAddr, query, d, w, 0);
}

int EPatriekNNEuclid(const EPatrie *trie, size_t k, void *itemsAddr, void *distancesAddr,
                     const void *query, size_t d, size_t w)
{
  return Nearest(trie, k, itemsAddr, distancesAddr, query, d, w, 1);
}
