/* Kivora core library: ordering toolkit.
 *
 * Comparison functions over plain words and extended-precision reals (usable
 * with the runtime's qsort and bsearch, with the index trees and heaps, and
 * with EBinFind), a binary search with nearest-match modes, an item swap of any
 * size, and a family of quicksorts whose comparator takes a context.
 *
 * Nothing here keeps state or records an error: every function may run on
 * several threads at once on different arrays.  Items are read through memcpy,
 * so they need no particular alignment.
 */
#ifndef KIVORA_CORE_SORT_H
#define KIVORA_CORE_SORT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A comparison of two items: 1 when the first is greater, -1 when it is
 * smaller, 0 when neither.  Callers of the library accept any negative or
 * positive value as "smaller" or "greater".  The same shape as qsort's. */
typedef int (*ECmpFunc)(const void *a, const void *b);

/* A comparison that also receives the caller's context (the sort family's):
 * the sign convention of ECmpFunc.  The context lets a caller sort by keys held
 * elsewhere without global state. */
typedef int (*ESortCmpFunc)(void *context, const void *a, const void *b);

/* ---- Comparison functions ----
 * Each takes two item pointers and gives -1, 0 or 1.  "Pair" comparators order
 * by the first value, then by the second; those ending in 1 look at the second
 * value only.  The words are 32-bit whatever the platform's word size, so that
 * records with 32-bit fields (tree links, pool offsets and sizes) compare
 * directly. */

/* One unsigned byte. */
int ECmpByte(const void *a, const void *b);

/* The first unsigned 32-bit word (0xFFFFFFFF is greater than 1). */
int ECmpNat(const void *a, const void *b);
/* The first unsigned 32-bit word, then the second. */
int ECmpNatPair(const void *a, const void *b);
/* The second unsigned 32-bit word (bytes 4 to 7). */
int ECmpNat1(const void *a, const void *b);

/* The first signed 32-bit word (0xFFFFFFFF is -1, smaller than 1). */
int ECmpWhole(const void *a, const void *b);
/* The first signed 32-bit word, then the second. */
int ECmpWholePair(const void *a, const void *b);
/* The second signed 32-bit word. */
int ECmpWhole1(const void *a, const void *b);

/* The first long double (extended precision, sizeof(long double) bytes).
 * Unordered-safe: a NaN is neither greater nor smaller than anything, so any
 * comparison involving a NaN gives 0. */
int ECmpReal(const void *a, const void *b);
/* The first long double, then the second (the next long double in memory). */
int ECmpRealPair(const void *a, const void *b);
/* The second long double only. */
int ECmpReal1(const void *a, const void *b);

/* ---- Searching ---- */

/* Binary search over `count` items of `itemSize` bytes at `base`, sorted
 * ascending by `compare`, which is called as compare(key, item).  `mode`:
 *    0        an item equal to the key (any one of several equal items);
 *    1        the first item not below the key;
 *    2 or more  the first item above the key;
 *   -1        the last item not above the key;
 *   -2 or less  the last item below the key.
 * Returns the item's index, or E_NPOS (-1) when there is none; an empty array
 * gives E_NPOS in every mode.  Records no error. */
size_t EBinFind(const void *base, size_t count, size_t itemSize, ECmpFunc compare,
                const void *key, int mode);

/* Exchanges the `size` bytes at `a` and `b` (which must not overlap unless they
 * are the same pointer, which changes nothing). */
void ESwap(void *a, void *b, size_t size);

/* ---- The quicksort family ----
 * All members sort the `count` items of `itemSize` bytes at `base` ascending
 * in place by compare(context, item, item).  They are not stable.  They swap
 * only with ESwap's semantics and compare only through the comparator, so
 * items of any size sort.  Fewer than 2 items, item size 0, or a total size
 * that does not fit in a size_t leave the array untouched.  The stack depth
 * stays logarithmic, and many equal keys do not make the running time
 * quadratic.  A comparator that contradicts itself leaves the order undefined
 * but never makes a sort step outside the array or lose an item.
 *
 * Pivot, shared by all: the median of the first, middle (n / 2) and last items
 * of the range; on ranges of more than 40 items, the median of three such
 * medians of samples spread over the first, middle and last quarters (Tukey's
 * ninther), so that sorted and reversed input, whose partitions would
 * otherwise keep a small item at the end of every range, stay at n log n.
 * Ranges of at most 8 items (9 for EQSort1 to EQSort4) are finished by an
 * exchange sort.  After each partition one part goes to EQSort and the member
 * loops over the other.
 * They differ in their partition step:
 *
 * EQSort    pivot moved to the last position; Bentley-McIlroy
 *           three-way partition: items equal to the pivot are set aside at
 *           both ends as the scans meet them, then swapped to the middle.
 *           The reference member; the others hand one part on to it.
 * EQSort00  the same three-way scheme, but the left scan also stops on equal
 *           items; the equal items the two scans stopped on go to their end
 *           runs after the right scan has stopped.
 * EQSort0   Hoare's two scans, counting the equal items each side receives; a
 *           side gathers its equal items next to the pivot only when they are
 *           more than 1/32 of its length.
 * EQSort1   Lomuto's forward scan with the pivot at the end; the equal items
 *           are gathered next to the pivot when they are at least
 *           (upper part length) / 16 + 1.
 * EQSort2   as EQSort1, but the pivot stays where the median search found it
 *           and its position is followed through the swaps.
 * EQSort3   one-pass three-way partition (less, equal, greater); the larger
 *           part goes to EQSort and the loop goes on with the smaller.
 * EQSort4   Hoare's two scans with the pivot carried along; an equal item goes
 *           to whichever side is shorter so far.
 */
void EQSort(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare);
void EQSort00(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare);
void EQSort0(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare);
void EQSort1(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare);
void EQSort2(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare);
void EQSort3(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare);
void EQSort4(void *base, size_t count, size_t itemSize, void *context, ESortCmpFunc compare);

#ifdef __cplusplus
}
#endif

#endif
