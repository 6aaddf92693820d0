/* Kivora core library: multi-dimensional arrays in one block, and arrays of
 * storages that share one row count.
 *
 * EArray layout.  With n dimensions d0 .. d(n-1) the zeroed block holds, in
 * this order:
 *   d0, d1, ..., d(n-1)   the dimension words (size_t)
 *   n                     the number of dimensions
 *   <- handle
 *   row-pointer tables    for n >= 2 only: level 1 has d0 pointers, each into
 *                         level 2 (a stride of d1 pointers), and so on; the
 *                         last level has d0 * ... * d(n-2) pointers, each to a
 *                         row of d(n-1) items
 *   items                 d0 * ... * d(n-1) items
 * So the word before the handle is n and dimension k lies n + 1 - k words
 * before it (EArrayDims, EArrayDim).  For n = 1 the handle points at the
 * items; for n = 2 at d0 row pointers, so a[i][j] indexes item (i, j).
 *
 * An array of storages is an EArray of the dimensions (count, rows) and item
 * size 0 whose pointer table holds the handles of `count` storages: entry i is
 * storage i.  Every storage has one item per row; the second dimension word is
 * the shared row count.  The array block never moves; row operations update
 * the storage handles inside it in place.
 *
 * Errors follow core/error.h; messages name the unit "array".
 */
#ifndef KIVORA_CORE_ARRAY_H
#define KIVORA_CORE_ARRAY_H

#include <stddef.h>

#include "core/error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The number of dimensions of the array at `handle`. */
static inline size_t EArrayDims(const void *handle)
{
  return ((const size_t *)handle)[-1];
}

/* Dimension k (0 .. n-1) of the array at `handle`. */
static inline size_t EArrayDim(const void *handle, size_t k)
{
  return ((const size_t *)handle)[-(ptrdiff_t)(EArrayDims(handle) + 1 - k)];
}

/* Makes a zeroed n-dimensional array of items of `itemSize` bytes (0 allowed).
 * The variadic arguments are size_t words: d0, d1, ... ended by (size_t)0; d0
 * is always taken, even when it is 0, and the list ends at the first 0 after
 * it.  Pass exactly size_t words (plain int literals are read wrongly on this
 * platform): E_ARRAY_INIT casts every argument and adds the terminator.
 * Returns the handle, or null (-4 when the block could not be had).  Free it
 * with EArrayFree. */
void *EArrayInit(size_t itemSize, ...);

/* Makes an array header of n + 1 dimensions whose data part holds the listed
 * words: the dimensions are m (the number of listed words) followed by the n
 * words at `dims`; with `dims` null, the single dimension n (n counts as 1).
 * The variadic words w0, w1, ... (size_t, w0 always taken) end at the first
 * (size_t)0; the handle points at w0.  Typically the words are row pointers
 * that the caller owns; EArrayFree frees the header block only.
 * E_ARRAY_ARRAY_INIT casts every word and adds the terminator.  Returns the
 * handle, or null (-4). */
void *EArrayArrayInit(size_t n, const size_t *dims, ...);

/* Frees an array made by EArrayInit or EArrayArrayInit.  Null does nothing.
 * Returns 0. */
int EArrayFree(void *handle);

/* Makes an array of `count` storages of items of `itemSize` bytes, each with
 * amount and room `rows` (items not cleared).  Returns the handle (entry i is
 * storage i's handle), or null when any part could not be made; then nothing
 * is left allocated. */
void **EArrayStoreInit(size_t count, size_t itemSize, size_t rows);

/* Frees every storage of the array, then the array.  Null does nothing.
 * Returns 0. */
int EArrayStoreFree(void **array);

/* Adds one row (not cleared) to every storage and returns its index: the old
 * row count, taken from storage 0's amount.  Storages may move; their handles
 * in the array are updated, so handles read from the array before the call
 * are invalid after it; read them again.  Returns E_NPOS for a null array;
 * for -4 (a storage could not grow) or -6 (the storages do not all hold the
 * same rows, or one has deleted items) after undoing the rows added so far,
 * so that every amount is as before (rooms may have grown). */
size_t EArrayStoreAdd(void **array);

/* Removes `row`: the last row's items are copied over it, then the last row is
 * dropped from every storage (order not kept).  A row at or beyond the last
 * drops the last row.  Returns the new row count; 0 for a null array; -6 for
 * an empty array or storages whose amounts differ from the row count, with
 * nothing changed. */
ptrdiff_t EArrayStoreRemove(void **array, size_t row);

/* Drops the last row of every storage.  Returns 0 (also for a null array), or
 * -6 for an empty array or storages whose amounts differ from the row count,
 * with nothing changed. */
int EArrayStoreCut(void **array);

/* The number of storages and the shared row count of an array of storages. */
static inline size_t EArrayStoreCount(void *const *array)
{
  return EArrayDim(array, 0);
}
static inline size_t EArrayStoreRows(void *const *array)
{
  return EArrayDim(array, 1);
}

/* Argument helpers: every argument cast to size_t, (size_t)0 appended, for up
 * to 16 dimensions or words, e.g. E_ARRAY_INIT(sizeof(double), rows, cols). */
#define E_ARRAY_SZ_(x) ((size_t)(x))
#define E_ARRAY_M1_(a) E_ARRAY_SZ_(a)
#define E_ARRAY_M2_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M1_(__VA_ARGS__)
#define E_ARRAY_M3_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M2_(__VA_ARGS__)
#define E_ARRAY_M4_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M3_(__VA_ARGS__)
#define E_ARRAY_M5_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M4_(__VA_ARGS__)
#define E_ARRAY_M6_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M5_(__VA_ARGS__)
#define E_ARRAY_M7_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M6_(__VA_ARGS__)
#define E_ARRAY_M8_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M7_(__VA_ARGS__)
#define E_ARRAY_M9_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M8_(__VA_ARGS__)
#define E_ARRAY_M10_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M9_(__VA_ARGS__)
#define E_ARRAY_M11_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M10_(__VA_ARGS__)
#define E_ARRAY_M12_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M11_(__VA_ARGS__)
#define E_ARRAY_M13_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M12_(__VA_ARGS__)
#define E_ARRAY_M14_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M13_(__VA_ARGS__)
#define E_ARRAY_M15_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M14_(__VA_ARGS__)
#define E_ARRAY_M16_(a, ...) E_ARRAY_SZ_(a), E_ARRAY_M15_(__VA_ARGS__)
#define E_ARRAY_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, \
                       n, ...)                                                            \
  n
#define E_ARRAY_CAT_(a, b) a##b
#define E_ARRAY_MAP_(n, ...) E_ARRAY_CAT_(E_ARRAY_M, n)(__VA_ARGS__)
#define E_ARRAY_SIZES_(...)                                                                   \
  E_ARRAY_MAP_(E_ARRAY_COUNT_(__VA_ARGS__, 16_, 15_, 14_, 13_, 12_, 11_, 10_, 9_, 8_, 7_, 6_, \
                              5_, 4_, 3_, 2_, 1_),                                            \
               __VA_ARGS__)
#define E_ARRAY_INIT(itemSize, ...) \
  EArrayInit(E_ARRAY_SZ_(itemSize), E_ARRAY_SIZES_(__VA_ARGS__), (size_t)0)
#define E_ARRAY_ARRAY_INIT(n, dims, ...) \
  EArrayArrayInit(E_ARRAY_SZ_(n), (dims), E_ARRAY_SIZES_(__VA_ARGS__), (size_t)0)

#ifdef __cplusplus
}
#endif

#endif
