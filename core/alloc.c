#include "core/alloc.h"

#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

static size_t s_failAt;      /* 0: no failure planned; else allocations to go */
static size_t s_allocations; /* every allocation attempt since start */

/* Counts one allocation attempt and tells whether the test hook fails it. */
static int ShouldFail(void)
{
  ++s_allocations;
  if (s_failAt == 0)
    return 0;
  return --s_failAt == 0;
}

/* Blocks from this size on are offered to the kernel's huge pages. */
#define HUGE_FROM ((size_t)4 << 20)
#define HUGE_PAGE ((uintptr_t)2 << 20)

/* Asks for huge pages under the whole 2 MiB pages inside a large block: the
 * trie's hash table and nodes and the pool's trees are reached at random, and
 * with small pages nearly every such step over many megabytes also misses the
 * address translation cache.  It takes effect for the pages not yet touched
 * (a fresh block, the grown end of a moved one).  Only advice: a kernel
 * without it or a refusal changes nothing. */
static void *AdviseHuge(void *block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
  if (block != NULL && bytes >= HUGE_FROM) {
    uintptr_t from = ((uintptr_t)block + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t to = ((uintptr_t)block + bytes) & ~(HUGE_PAGE - 1);
    if (to > from)
      madvise((void *)from, to - from, MADV_HUGEPAGE);
  }
#endif
  return block;
}

void *ECoreMalloc(size_t bytes)
{
  return ShouldFail() ? NULL : AdviseHuge(malloc(bytes ? bytes : 1), bytes);
}

void *ECoreCalloc(size_t count, size_t size)
{
  if (ShouldFail())
    return NULL;
  size_t bytes;
  void *block = calloc(count ? count : 1, size ? size : 1);
  if (ECoreSizeMulAdd(count, size, 0, &bytes) == 0)
    AdviseHuge(block, bytes);
  return block;
}

void *ECoreRealloc(void *block, size_t bytes)
{
  return ShouldFail() ? NULL : AdviseHuge(realloc(block, bytes ? bytes : 1), bytes);
}

void ECoreFree(void *block)
{
  free(block);
}

void ECoreFailAllocation(size_t n)
{
  s_failAt = n;
}

size_t ECoreAllocationCount(void)
{
  return s_allocations;
}
