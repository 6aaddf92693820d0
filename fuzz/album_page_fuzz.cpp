// Fuzzes the album page: the bytes are an album template's index.html (a
// template folder may come from anywhere), parsed, filled with cells whose
// values hold markup and placeholders, and written back.  The page must come
// out as UTF-8, with no substituted value left unescaped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "export/albumpage.h"
#include "files/textlines.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string input(reinterpret_cast<const char *>(data), size);
  AlbumPage page;
  if (!page.Parse(input))
    return 0;
  const AlbumPage::Cell cells[] = {
      {wxS("a <zq9> & \"c\".jpg"), wxS("<$name>"), wxS("'x'<zq9")},
      {wxString::FromUTF8("\xC3\xA9t\xC3\xA9.jpg"), wxString(), wxS("<$botright>")},
  };
  for (int i = 0; i < 5; ++i)
    page.AddCell(cells[i % 2]);
  const std::string bytes = page.Bytes();
  if (!IsUtf8Text(bytes.data(), bytes.size()))
    abort();
  // No substituted value stands unescaped: the markup of the values never
  // reaches the page unless the template held it itself.
  if (input.find("<zq9") == std::string::npos && bytes.find("<zq9") != std::string::npos)
    abort();
  return 0;
}
