// Fuzzes the category key parser: any bytes, read as UTF-8 (or Latin-1 when
// they are not UTF-8), are parsed, written back and parsed again.
#include <cstddef>
#include <cstdint>

#include "catalogue/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  wxString key = wxString::FromUTF8(reinterpret_cast<const char *>(data), size);
  if (key.empty() && size > 0)
    key = wxString(reinterpret_cast<const char *>(data), wxConvISO8859_1, size);
  MyCategory parent("Places", nullptr);
  MyCategory category(key, &parent);
  wxString written = category.GetKey(true);
  (void)category.GetKey(false);
  (void)category.GetPath();
  MyCategory again(written, &parent);
  (void)again.GetKey(true);
  return 0;
}
