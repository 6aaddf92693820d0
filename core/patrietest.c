/* ETestPatrie: the patricia trie's self-test.  Random keys with zero bytes
 * and shared starts, many of them repeated (short keys collide), so counts,
 * reused item numbers and the pool's merging all get exercised. */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include "core/alloc.h"
#include "core/patrie.h"
#include "core/patrieptr.h"
#include "core/random.h"
#include "core/scan.h"
#include "core/store.h"
#include "core/timer.h"

#include "core/selftest.h"


/* What one run owns; Run fills it, ETestPatrie frees it. */
typedef struct SelfTest {
  EPatrie *trie;
  uint32_t *items; /* the item of every addition still held, shuffled */
  unsigned char *key;
  size_t maxLength;
  size_t removed; /* keys given back so far */
  EPatriePtr *cursor;
} SelfTest;

static size_t Kept(const SelfTest *t)
{
  return EStoreHead(t->items)->amount;
}

/* Adds a random key of 1 to maxLength random bytes and keeps its item at a
 * random place among the kept ones. */
static int AddRandom(SelfTest *t)
{
  size_t length = 1 + ERandom((uint32_t)t->maxLength);
  for (size_t i = 0; i < length; ++i)
    t->key[i] = (unsigned char)ERandom(256);
  ptrdiff_t item = EPatrieAdd(&t->trie, (const char *)t->key, length);
  if (item < 0)
    return (int)item;
  size_t at = EStoreNew(&t->items);
  if (at == E_NPOS)
    return EGetError(NULL);
  size_t swap = ERandom((uint32_t)(at + 1));
  t->items[at] = t->items[swap];
  t->items[swap] = (uint32_t)item;
  return 0;
}

/* Gives back the reference of the last kept item. */
static int RemoveLast(SelfTest *t)
{
  size_t last = Kept(t) - 1;
  int code = EPatrieRemove(&t->trie, t->items[last]);
  if (code != 0)
    return code;
  ++t->removed;
  return EStoreDelete(&t->items, last);
}

static int Read(const SelfTest *t)
{
  const EPatrieNode *nodes = EPatrieNodes(t->trie);
  for (size_t i = 0; i < Kept(t); ++i) {
    uint32_t key = nodes[t->items[i] + 1].key;
    size_t found = EPatrieFind(t->trie, (const char *)EPatrieKeyBytes(t->trie, key),
                               EPatrieKeyLength(t->trie, key));
    if (found != t->items[i])
      return ESetError(E_INVALID, "Found index %zu instead of %zu for the string \"%s\".", found,
                       (size_t)t->items[i], (const char *)EPatrieKeyBytes(t->trie, key));
  }
  return 0;
}

/* ---- the cursor phases ---- */

/* The trie order of the key of `node` against `key` (`length` bytes): < 0,
 * 0 or > 0. */
static int Order(const SelfTest *t, uint32_t node, const unsigned char *key, size_t length)
{
  uint32_t at = EPatrieNodes(t->trie)[node].key;
  const unsigned char *own = EPatrieKeyBytes(t->trie, at);
  int64_t bit = EFirstDiffBit(own, EPatrieKeyLength(t->trie, at), key, length);
  if (bit < 0)
    return 0;
  return EGetBit(own, EPatrieKeyLength(t->trie, at), (int)bit) ? 1 : -1;
}

static const char *Text(const SelfTest *t, size_t item)
{
  if (item == E_NPOS)
    return "";
  return (const char *)EPatrieKeyBytes(t->trie, EPatrieNodes(t->trie)[item + 1].key);
}

static uint32_t Refs(const SelfTest *t, size_t item)
{
  return item == E_NPOS ? 0 : EPatrieNodes(t->trie)[item + 1].refs;
}

static int Move(SelfTest *t, unsigned forwards)
{
  return forwards ? EPatriePtrNext(&t->cursor, t->trie) : EPatriePtrPrev(&t->cursor, t->trie);
}

/* Walks from the cursor's position to the end, forwards or backwards, adding
 * the counts of the keys after the start to *sum; each key must lie strictly
 * beyond the one before it. */
static int WalkFrom(SelfTest *t, unsigned forwards, size_t *sum)
{
  size_t item = EPatriePtrItem(t->cursor);
  while (item != E_NPOS) {
    int code = Move(t, forwards);
    if (code != 0)
      return code;
    size_t next = EPatriePtrItem(t->cursor);
    if (next == E_NPOS)
      break;
    uint32_t at = EPatrieNodes(t->trie)[item + 1].key;
    int order = Order(t, (uint32_t)next + 1, EPatrieKeyBytes(t->trie, at),
                      EPatrieKeyLength(t->trie, at));
    if (forwards ? order <= 0 : order >= 0)
      return ESetError(E_INVALID, "Wrong alphabetical order of items %s <= %s in patricia trie.",
                       Text(t, forwards ? next : item), Text(t, forwards ? item : next));
    *sum += Refs(t, next);
    item = next;
  }
  return 0;
}

static int CheckSum(size_t sum, size_t total)
{
  if (sum != total)
    return ESetError(E_INVALID, "Wrong amount of items %zu instead of %zu in patricia trie.", sum,
                     total);
  return 0;
}

/* "forw " and "backw ": a whole walk from the first or the last key. */
static int WalkAll(SelfTest *t, unsigned forwards, size_t total)
{
  EStoreFree(t->cursor);
  t->cursor = EPatriePtrInit(t->trie, forwards ? -1 : 1);
  if (t->cursor == NULL)
    return EGetError(NULL);
  size_t sum = Refs(t, EPatriePtrItem(t->cursor));
  int code = WalkFrom(t, forwards, &sum);
  return code != 0 ? code : CheckSum(sum, total);
}

/* Counts backwards and forwards from where `key` with `mode` places the
 * cursor; the position itself counts once. */
static int CountAround(SelfTest *t, const unsigned char *key, size_t length, int mode,
                       size_t total)
{
  int code = EPatriePtrFind(&t->cursor, t->trie, (const char *)key, length, mode);
  size_t item = EPatriePtrItem(t->cursor);
  if (code != 0)
    return code;
  if (item == E_NPOS)
    return WalkAll(t, 1, total);
  size_t sum = Refs(t, item);
  if ((code = WalkFrom(t, 0, &sum)) != 0 ||
      (code = EPatriePtrFind(&t->cursor, t->trie, (const char *)key, length, mode)) != 0 ||
      (code = WalkFrom(t, 1, &sum)) != 0)
    return code;
  return CheckSum(sum, total);
}

/* "both ": a cursor placed on each of up to 1000 kept keys. */
static int Both(SelfTest *t, size_t total)
{
  size_t count = Kept(t) < 1000 ? Kept(t) : 1000;
  for (size_t i = 0; i < count; ++i) {
    uint32_t at = EPatrieNodes(t->trie)[t->items[i] + 1].key;
    const unsigned char *key = EPatrieKeyBytes(t->trie, at);
    size_t length = EPatrieKeyLength(t->trie, at);
    int code = EPatriePtrFind(&t->cursor, t->trie, (const char *)key, length, 0);
    if (code != 0)
      return code;
    size_t found = EPatriePtrItem(t->cursor);
    if (found != t->items[i])
      return ESetError(E_INVALID, "Found index %zu instead of %zu for the string \"%s\".", found,
                       (size_t)t->items[i], (const char *)key);
    if ((code = CountAround(t, key, length, 0, total)) != 0)
      return code;
  }
  return 0;
}

/* Whether the key of `item` lies on the wanted side of `key`: below it
 * (below = 1) or above it, strictly or not. */
static int OnSide(const SelfTest *t, size_t item, const unsigned char *key, size_t length,
                  int below, int strict)
{
  int order = Order(t, (uint32_t)item + 1, key, length);
  return below ? (strict ? order < 0 : order <= 0) : (strict ? order > 0 : order >= 0);
}

/* One look-up of "iterator ": the position must lie on the mode's side of
 * the key (or be the key), and its neighbour towards the key, or the outermost
 * key when the cursor is at the end, on the other side. */
static int CheckMode(SelfTest *t, const unsigned char *key, size_t length, int mode, size_t total)
{
  int code = EPatriePtrFind(&t->cursor, t->trie, (const char *)key, length, mode);
  if (code != 0)
    return code;
  size_t item = EPatriePtrItem(t->cursor);
  size_t present = EPatrieFind(t->trie, (const char *)key, length);
  int wrong;
  size_t other = E_NPOS;
  if (mode == 0) {
    wrong = item != present;
  } else {
    int below = mode < 0, strict = mode == -2 || mode == 2;
    wrong = item != E_NPOS && !OnSide(t, item, key, length, below, strict);
    if (!wrong) {
      /* The neighbour towards the key. */
      if (item == E_NPOS) {
        EStoreFree(t->cursor);
        t->cursor = EPatriePtrInit(t->trie, below ? -1 : 1);
        if (t->cursor == NULL)
          return EGetError(NULL);
      } else if ((code = Move(t, below)) != 0) {
        return code;
      }
      other = EPatriePtrItem(t->cursor);
      wrong = other != E_NPOS && !OnSide(t, other, key, length, !below, !strict);
    }
  }
  if (wrong)
    return ESetError(E_INVALID, "Wrong alphabetical order of items %s - %s in patricia trie.",
                     (const char *)key, Text(t, other != E_NPOS ? other : item));
  return CountAround(t, key, length, mode, total);
}

/* "iterator ": 100 passes, alternately on a kept key and on a new random
 * key (mostly absent), with every mode from -2 to 2. */
static int Iterator(SelfTest *t, size_t total)
{
  for (int pass = 0; pass < 100; ++pass) {
    const unsigned char *key = t->key;
    size_t length;
    if (pass % 2 == 0 && Kept(t) > 0) {
      uint32_t at = EPatrieNodes(t->trie)[t->items[ERandom((uint32_t)Kept(t))] + 1].key;
      key = EPatrieKeyBytes(t->trie, at);
      length = EPatrieKeyLength(t->trie, at);
    } else {
      length = 1 + ERandom((uint32_t)t->maxLength);
      for (size_t i = 0; i < length; ++i)
        t->key[i] = (unsigned char)ERandom(256);
    }
    for (int mode = -2; mode <= 2; ++mode) {
      int code = CheckMode(t, key, length, mode, total);
      if (code != 0)
        return code;
    }
  }
  return 0;
}

static int Run(SelfTest *t, size_t count)
{
  uint32_t maxBatch = (uint32_t)floor(sqrt((double)count + 1.5));
  int code = 0;

  long double start = ESelfTestPhaseStart("create ");
  t->trie = EPatrieInit(0);
  t->items = EStoreInit(sizeof(uint32_t), 0, count);
  if (t->trie == NULL || t->items == NULL)
    return ESetError(E_NOMEM, NULL);
  while (code == 0 && Kept(t) < count)
    code = AddRandom(t);
  if (code != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("delete+add/2 ");
  while (code == 0 && Kept(t) > 0) {
    uint32_t batch = 1 + ERandom(maxBatch);
    for (uint32_t k = 0; code == 0 && k < batch && Kept(t) > 0; ++k)
      code = RemoveLast(t);
    for (uint32_t k = ERandom(batch); code == 0 && k > 0; --k)
      code = AddRandom(t);
  }
  if (code != 0)
    return code;
  /* Every key block is back: they must have merged into one free block (none
   * when no key was ever added to a trie made with room 0). */
  const EStoreHeader *spans = EStoreHead(t->trie->index->spans);
  if (spans->amount != (t->removed > 0 ? 1u : 0u))
    return ESetError(E_INVALID, "Fragmented memory after deleting %zu blocks, used %zu, room %zu.",
                     t->removed, spans->amount, spans->room);
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("add+delete/2 ");
  while (code == 0 && Kept(t) < count) {
    size_t missing = count - Kept(t);
    uint32_t batch = 1 + ERandom(maxBatch);
    if (batch > missing)
      batch = (uint32_t)missing;
    for (uint32_t k = 0; code == 0 && k < batch; ++k)
      code = AddRandom(t);
    for (uint32_t k = ERandom(batch); code == 0 && k > 0; --k)
      code = RemoveLast(t);
  }
  if (code != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("read ");
  if ((code = Read(t)) != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("forw ");
  if ((code = WalkAll(t, 1, count)) != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("backw ");
  if ((code = WalkAll(t, 0, count)) != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("both ");
  if ((code = Both(t, count)) != 0)
    return code;
  ESelfTestPhaseEnd(start);

  start = ESelfTestPhaseStart("iterator ");
  if ((code = Iterator(t, count)) != 0)
    return code;
  ESelfTestPhaseEnd(start);
  ESelfTestPrint("\n");
  return 0;
}

ptrdiff_t ETestPatrie(size_t keyCount, size_t maxLength)
{
  if (maxLength == 0 || keyCount > UINT32_MAX)
    return ESetError(E_ARG, NULL);
  if (maxLength > E_PATRIE_MAX_KEY)
    maxLength = E_PATRIE_MAX_KEY;
  ERandomInit("std", NULL);
  SelfTest t = {NULL, NULL, ECoreMalloc(maxLength), maxLength, 0, NULL};
  int code = t.key != NULL ? Run(&t, keyCount) : ESetError(E_NOMEM, NULL);
  EPatrieFree(t.trie);
  EStoreFree(t.items);
  EStoreFree(t.cursor);
  ECoreFree(t.key);
  return code != 0 ? code : (ptrdiff_t)keyCount;
}
