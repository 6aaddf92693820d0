/* Kivora core library: the one place where memory is obtained and given back.
 *
 * Every block of the library comes from these four functions, which call the C
 * runtime heap.  Tests can make the n-th following allocation fail to prove that
 * every "out of memory, nothing changed" rule holds.  This header is internal
 * to the library and its tests; nothing here is exported from the program.
 */
#ifndef KIVORA_CORE_ALLOC_H
#define KIVORA_CORE_ALLOC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Internal functions of the library: linked into the program, never exported. */
#define E_INTERNAL __attribute__((visibility("hidden")))

E_INTERNAL void *ECoreMalloc(size_t bytes);
E_INTERNAL void *ECoreCalloc(size_t count, size_t size);
E_INTERNAL void *ECoreRealloc(void *block, size_t bytes);
E_INTERNAL void ECoreFree(void *block);

/* Test hook: the n-th allocation from now on (1 = the next one) fails, as do
 * none after it; 0 switches failures off.  ECoreMalloc, ECoreCalloc and
 * ECoreRealloc count; ECoreFree does not. */
E_INTERNAL void ECoreFailAllocation(size_t n);

/* Allocations made since the process started (for tests that find how many
 * allocations an operation needs). */
E_INTERNAL size_t ECoreAllocationCount(void);

/* a * b + c without overflow: returns 0 and writes the sum to *out, or returns
 * -1 when it does not fit in a size_t. */
static inline int ECoreSizeMulAdd(size_t a, size_t b, size_t c, size_t *out)
{
  size_t product;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, out))
    return -1;
  return 0;
}

#ifdef __cplusplus
}
#endif

#endif
