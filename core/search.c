/* Kivora core library: binary search with nearest-match modes (EBinFind). */
#include "core/error.h"
#include "core/sort.h"

size_t EBinFind(const void *base, size_t count, size_t itemSize, ECmpFunc compare,
                const void *key, int mode)
{
  if (count == 0 || base == NULL || compare == NULL)
    return E_NPOS;

  /* The bounds are exclusive: every item at or below lo compares "not above
   * the key" in the mode's sense, every item at or above hi "above" it.  lo
   * starts at -1, held as E_NPOS; unsigned wrap-around keeps hi - lo and
   * lo + (hi - lo) / 2 exact. */
  size_t lo = E_NPOS;
  size_t hi = count;
  size_t probe = count / 2;
  for (;;) {
    int c = compare(key, (const char *)base + probe * itemSize);
    if (c == 0) {
      if (mode == 0)
        return probe;
      /* A tie is pushed toward the side the mode wants: up for the last item
       * not above (-1) and the first item above (2 ...), down for the others. */
      c = mode == 1 ? -1 : mode == -1 ? 1 : mode;
    }
    if (c >= 0)
      lo = probe;
    else
      hi = probe;
    if (hi - lo <= 1)
      break;
    probe = lo + (hi - lo) / 2;
  }

  if (mode == 0)
    return E_NPOS;
  if (mode < 0)
    return lo; /* E_NPOS when no item qualifies */
  return hi == count ? E_NPOS : hi;
}
