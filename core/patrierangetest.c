/* ETestPatrieRange: the self-test of the range and nearest-neighbour
 * searches.  Each nearest-neighbour answer is proved by a range search over
 * the box its k-th distance spans: every point nearer than the k-th lies in
 * that box, so the range search must find all k answers and no nearer point.
 * The data come from SUPER KISS with a fixed seed text, so they are the same
 * at every run. */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include "core/array.h"
#include "core/patrieptr.h"
#include "core/patriewalk.h"
#include "core/random.h"
#include "core/scan.h"
#include "core/timer.h"

#include "core/selftest.h"


/* What one run owns; Run fills it, ETestPatrieRange frees it. */
typedef struct RangeTest {
  size_t d, w, length; /* dimensions, coordinate bytes, key bytes */
  uint64_t max;        /* the greatest coordinate */
  int manhattan;
  EPatrie *trie;
  size_t points;       /* distinct points in the trie: items 0 .. points - 1 */
  unsigned char *buffers; /* centre, point, lower, upper coordinates, lower and
                             upper keys: six blocks of `length` bytes */
  uint32_t *queries;   /* the item at the centre of each nearest-neighbour query */
  uint32_t *found;     /* k items per query */
  long double *distances;
  uint32_t *work, *range;
  void **results;      /* one storage of d coordinates per answer of a query */
  unsigned char *marks; /* per item: 1 while it is one of the current answers */
} RangeTest;

static unsigned char *Buffer(const RangeTest *t, size_t which)
{
  return t->buffers + which * t->length;
}

enum { CENTRE, POINT, LOWER, UPPER, LOWER_KEY, UPPER_KEY };

static uint64_t Coordinate(const unsigned char *p, size_t i, size_t w)
{
  uint64_t value = 0;
  for (size_t k = w; k-- > 0;)
    value = value << 8 | p[i * w + k];
  return value;
}

static void SetCoordinate(unsigned char *p, size_t i, size_t w, uint64_t value)
{
  for (size_t k = 0; k < w; ++k, value >>= 8)
    p[i * w + k] = (unsigned char)value;
}

static long double Distance(const RangeTest *t, const void *a, const void *b)
{
  return t->manhattan ? EDistanceManhattan(a, b, t->d, t->w) : EDistanceEuclid(a, b, t->d, t->w);
}

/* The coordinates of item `item` into `out`. */
static void PointOf(const RangeTest *t, uint32_t item, unsigned char *out)
{
  const EPatrieNode *nodes = EPatrieNodes(t->trie);
  EInterleaveBits(out, EPatrieKeyBytes(t->trie, nodes[item + 1].key), t->d, t->w,
                  E_INTERLEAVE_SPLIT);
}

/* Range search over the box of half-width `half` around the centre, clipped
 * to 0 and the greatest coordinate; leaves the box in LOWER and UPPER. */
static int SearchBox(RangeTest *t, uint64_t half)
{
  for (size_t i = 0; i < t->d; ++i) {
    uint64_t c = Coordinate(Buffer(t, CENTRE), i, t->w);
    SetCoordinate(Buffer(t, LOWER), i, t->w, c > half ? c - half : 0);
    SetCoordinate(Buffer(t, UPPER), i, t->w, t->max - c > half ? c + half : t->max);
  }
  EInterleaveBits(Buffer(t, LOWER_KEY), Buffer(t, LOWER), t->d, t->w, 0);
  EInterleaveBits(Buffer(t, UPPER_KEY), Buffer(t, UPPER), t->d, t->w, 0);
  EStoreHead(t->range)->amount = 0;
  return EPatriePtrRange(&t->work, t->trie, &t->range, Buffer(t, LOWER_KEY), Buffer(t, UPPER_KEY),
                         t->d, t->w);
}

static int Create(RangeTest *t, size_t count)
{
  long double start = ESelfTestPhaseStart("create ");
  t->trie = EPatrieInit(0);
  if (t->trie == NULL)
    return EGetError(NULL);
  unsigned char *point = Buffer(t, POINT), *key = Buffer(t, LOWER_KEY);
  for (size_t n = 0; n < count; ++n) {
    for (size_t i = 0; i < t->d; ++i)
      SetCoordinate(point, i, t->w, t->w == 4 ? ERandom(0) : ERandom(1u << (8 * t->w)));
    EInterleaveBits(key, point, t->d, t->w, 0);
    ptrdiff_t item = EPatrieAdd(&t->trie, (const char *)key, t->length);
    if (item < 0)
      return (int)item;
  }
  t->points = EStoreHead(EPatrieNodes(t->trie))->amount - 1;
  ESelfTestPhaseEnd(start);
  return 0;
}

static int Nearest(RangeTest *t, size_t queries, size_t k)
{
  ESelfTestPrint("kNN=%zu ", k);
  long double start = ETime();
  for (size_t n = 0; n < queries; ++n) {
    size_t at = EStoreNew(&t->queries);
    if (at == E_NPOS)
      return EGetError(NULL);
    uint32_t item = ERandom((uint32_t)t->points);
    t->queries[at] = item;
    const unsigned char *key = EPatrieKeyBytes(t->trie, EPatrieNodes(t->trie)[item + 1].key);
    size_t before = EStoreHead(t->found)->amount;
    int code = t->manhattan
                   ? EPatriekNNManhattan(t->trie, k, &t->found, &t->distances, key, t->d, t->w)
                   : EPatriekNNEuclid(t->trie, k, &t->found, &t->distances, key, t->d, t->w);
    if (code != 0)
      return code;
    size_t added = EStoreHead(t->found)->amount - before;
    if (added != k)
      return ESetError(E_INVALID, "%zu items instead of %zu found.", added, k);
  }
  ESelfTestPhaseEnd(start);
  return 0;
}

/* Proves the answers of query n by a range search; counts its points. */
static int CheckQuery(RangeTest *t, size_t n, size_t k, size_t *points)
{
  unsigned char *centre = Buffer(t, CENTRE), *point = Buffer(t, POINT);
  const uint32_t *answers = t->found + n * k;
  PointOf(t, t->queries[n], centre);
  for (size_t r = 0; r < k; ++r) {
    PointOf(t, answers[r], t->results[r]);
    long double want = Distance(t, centre, t->results[r]);
    if (fabsl(t->distances[n * k + r] - want) > ldexpl((long double)t->w, -63) * want)
      return ESetError(E_INVALID, "Wrong distance.");
    t->marks[answers[r]] = 1;
  }
  long double kth = Distance(t, centre, t->results[k - 1]);
  int code = SearchBox(t, (uint64_t)ceill(kth));
  if (code != 0)
    return code;
  size_t seen = 0, reported = EStoreHead(t->range)->amount;
  for (size_t m = 0; m < reported && code == 0; ++m) {
    uint32_t item = t->range[m];
    PointOf(t, item, point);
    for (size_t i = 0; i < t->d && code == 0; ++i) {
      uint64_t x = Coordinate(point, i, t->w);
      if (x < Coordinate(Buffer(t, LOWER), i, t->w))
        code = ESetError(E_INVALID, "Range min error.");
      else if (x > Coordinate(Buffer(t, UPPER), i, t->w))
        code = ESetError(E_INVALID, "Range max error.");
    }
    if (code == 0 && t->marks[item])
      ++seen;
    else if (code == 0 && Distance(t, centre, point) < kth)
      code = ESetError(E_INVALID, "kNN not found.");
  }
  for (size_t r = 0; r < k; ++r)
    t->marks[answers[r]] = 0;
  if (code == 0 && seen != k)
    code = ESetError(E_INVALID, "Item not found.");
  *points = reported;
  return code;
}

static int Check(RangeTest *t, size_t queries, size_t k)
{
  long double start = ESelfTestPhaseStart("check ");
  size_t least = k == 0 || queries == 0 ? 0 : E_NPOS, most = 0;
  if (k > 0 && queries > 0) {
    t->results = EArrayStoreInit(k, t->w, t->d);
    t->marks = ECoreCalloc(t->points, 1);
    if (t->results == NULL || t->marks == NULL)
      return ESetError(E_NOMEM, NULL);
  }
  for (size_t n = 0; k > 0 && n < queries; ++n) {
    size_t points = 0;
    int code = CheckQuery(t, n, k, &points);
    if (code != 0)
      return code;
    least = points < least ? points : least;
    most = points > most ? points : most;
  }
  ESelfTestPrint("%zu/%zu ", least, most);
  ESelfTestPhaseEnd(start);
  return 0;
}

static int Ranges(RangeTest *t, size_t count, size_t queries)
{
  long double start = ESelfTestPhaseStart("range ");
  /* Boxes of about one point each on uniform points. */
  uint64_t half = 0;
  if (queries > 0)
    half = (uint64_t)floor(pow((double)count, -1.0 / (double)t->d) * (double)t->max * 0.5 + 0.5);
  size_t least = queries == 0 ? 0 : E_NPOS, most = 0;
  for (size_t n = 0; n < queries; ++n) {
    PointOf(t, ERandom((uint32_t)t->points), Buffer(t, CENTRE));
    int code = SearchBox(t, half);
    if (code != 0)
      return code;
    size_t points = EStoreHead(t->range)->amount;
    least = points < least ? points : least;
    most = points > most ? points : most;
  }
  ESelfTestPrint("%zu/%zu ", least, most);
  ESelfTestPhaseEnd(start);
  return 0;
}

static int Run(RangeTest *t, size_t count, size_t queries, size_t k)
{
  int code = Create(t, count);
  if (code != 0)
    return code;
  if (t->points == 0)
    queries = 0; /* no stored point to centre a query on */
  t->queries = EStoreInit(sizeof(uint32_t), 0, queries);
  t->found = EStoreInit(sizeof(uint32_t), 0, 0);
  t->distances = EStoreInit(E_KNN_DISTANCE_SIZE, 0, 0);
  t->work = EStoreInit(sizeof(uint32_t), 1, E_PATRIE_PTR_ROOM);
  t->range = EStoreInit(sizeof(uint32_t), 0, 0);
  if (t->queries == NULL || t->found == NULL || t->distances == NULL || t->work == NULL ||
      t->range == NULL)
    return EGetError(NULL);
  if (t->d < 9) {
    if ((code = Nearest(t, queries, k)) != 0 || (code = Check(t, queries, k)) != 0)
      return code;
  }
  if ((code = Ranges(t, count, queries)) != 0)
    return code;
  ESelfTestPrint("\n");
  return 0;
}

ptrdiff_t ETestPatrieRange(size_t count, size_t queries, size_t k, size_t d, size_t w,
                           int manhattan)
{
  if (d > E_PATRIE_MAX_DIMS)
    return ESetError(E_ARG, E_MSG_DIM_HIGH, d, E_PATRIE_MAX_DIMS);
  if (d == 0)
    return ESetError(E_ARG, E_MSG_DIM_LOW, d, (size_t)1);
  if (w == 0 || w > E_PATRIE_MAX_WIDTH)
    return ESetError(E_ARG, E_MSG_WIDTH, w, E_PATRIE_MAX_WIDTH);
  if (count > UINT32_MAX - 2 || queries > UINT32_MAX)
    return ESetError(E_ARG, NULL);
  ERandomInit("kiss", "PatrieTest");
  RangeTest t;
  memset(&t, 0, sizeof t);
  t.d = d;
  t.w = w;
  t.length = d * w;
  t.max = (UINT64_C(1) << (8 * w)) - 1;
  t.manhattan = manhattan != 0;
  t.buffers = ECoreMalloc(6 * t.length);
  int code = t.buffers != NULL ? Run(&t, count, queries, k) : ESetError(E_NOMEM, NULL);
  EPatrieFree(t.trie);
  EStoreFree(t.queries);
  EStoreFree(t.found);
  EStoreFree(t.distances);
  EStoreFree(t.work);
  EStoreFree(t.range);
  EArrayStoreFree(t.results);
  ECoreFree(t.marks);
  ECoreFree(t.buffers);
  return code != 0 ? code : (ptrdiff_t)count;
}
