// Fuzzes the scanners and number parsers of core/scan.h.  The first byte
// splits the input: a set or pattern, then the zero-terminated text.
#include <strings.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  size_t split = data[0] % 16;
  if (split > size - 1)
    split = size - 1;
  std::string set(reinterpret_cast<const char *>(data + 1), split);
  std::string text(reinterpret_cast<const char *>(data + 1 + split), size - 1 - split);
  const char *t = text.c_str(); // zero-terminated; may hold zeros inside

  std::string sorted(set.c_str());
  EScanSort(&sorted[0]);
  EScanSkip(t, sorted.c_str());
  EScanFind(t, set.c_str());

  if (char *handle = EScanSearchInit(set.data(), set.size())) {
    // The search finds the first occurrence, as memmem does.
    const char *found = EScanSearch(handle, text.data(), text.size());
    const void *expected = set.empty() ? text.data() : memmem(text.data(), text.size(), set.data(), set.size());
    if (found != expected)
      abort();
    free(EScanSearchBlock(handle));
  }

  uint32_t n;
  int32_t i;
  long double r;
  EScanNat(t, &n);
  EScanHex(t, &n);
  EScanInt(t, &i);
  EScanWhole(t, &i);
  // Digits never make a NaN (not even a long mantissa scaled by a large
  // negative exponent): only the text "nan" does.
  if (const char *end = EScanReal(t, &r))
    if (std::isnan(r) && (end - t < 3 || strncasecmp(end - 3, "nan", 3) != 0))
      abort();
  if (EScanPhys(t, set.c_str(), &r)) {
    char buffer[64];
    EConvPhysPrec(buffer, sizeof buffer, set.c_str(), r, split % 20);
  }
  return 0;
}
