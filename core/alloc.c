#include "core/alloc.h"

#include <stdlib.h>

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

void *ECoreMalloc(size_t bytes)
{
  return ShouldFail() ? NULL : malloc(bytes ? bytes : 1);
}

void *ECoreCalloc(size_t count, size_t size)
{
  return ShouldFail() ? NULL : calloc(count ? count : 1, size ? size : 1);
}

void *ECoreRealloc(void *block, size_t bytes)
{
  return ShouldFail() ? NULL : realloc(block, bytes ? bytes : 1);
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
