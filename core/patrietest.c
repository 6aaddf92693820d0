/* ETestPatrie: the patricia trie's self-test.  Random keys with zero bytes
 * and shared starts, many of them repeated (short keys collide), so counts,
 * reused item numbers and the pool's merging all get exercised. */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include "core/alloc.h"
#include "core/patrie.h"
#include "core/random.h"
#include "core/scan.h"
#include "core/store.h"
#include "core/timer.h"

static void Print(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

static long double PhaseStart(const char *name)
{
  Print("%s", name);
  return ETime();
}

static void PhaseEnd(long double start)
{
  char text[32];
  EConvPhysPrec(text, sizeof text, "s", ETime() - start, 6);
  Print("(%s) ", text);
}

/* What one run owns; Run fills it, ETestPatrie frees it. */
typedef struct SelfTest {
  EPatrie *trie;
  uint32_t *items; /* the item of every addition still held, shuffled */
  unsigned char *key;
  size_t maxLength;
  size_t removed; /* keys given back so far */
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

static int Run(SelfTest *t, size_t count)
{
  uint32_t maxBatch = (uint32_t)floor(sqrt((double)count + 1.5));
  int code = 0;

  long double start = PhaseStart("create ");
  t->trie = EPatrieInit(0);
  t->items = EStoreInit(sizeof(uint32_t), 0, count);
  if (t->trie == NULL || t->items == NULL)
    return ESetError(E_NOMEM, NULL);
  while (code == 0 && Kept(t) < count)
    code = AddRandom(t);
  if (code != 0)
    return code;
  PhaseEnd(start);

  start = PhaseStart("delete+add/2 ");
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
  PhaseEnd(start);

  start = PhaseStart("add+delete/2 ");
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
  PhaseEnd(start);

  start = PhaseStart("read ");
  if ((code = Read(t)) != 0)
    return code;
  PhaseEnd(start);
  /* TODO: the cursor phases "forw ", "backw ", "both " and "iterator " join
   * here once the trie's cursors exist; until then the counts are not summed
   * over a walk. */
  Print("\n");
  return 0;
}

ptrdiff_t ETestPatrie(size_t keyCount, size_t maxLength)
{
  if (maxLength == 0 || keyCount > UINT32_MAX)
    return ESetError(E_ARG, NULL);
  if (maxLength > E_PATRIE_MAX_KEY)
    maxLength = E_PATRIE_MAX_KEY;
  ERandomInit("std", NULL);
  SelfTest t = {NULL, NULL, ECoreMalloc(maxLength), maxLength, 0};
  int code = t.key != NULL ? Run(&t, keyCount) : ESetError(E_NOMEM, NULL);
  EPatrieFree(t.trie);
  EStoreFree(t.items);
  ECoreFree(t.key);
  return code != 0 ? code : (ptrdiff_t)keyCount;
}
