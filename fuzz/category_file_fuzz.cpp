// Fuzzes the category file reader: the bytes become a category file that a
// fresh catalogue loads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/kivora.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string path = kivora::fuzz::Folder() + "/kivora.ini";
  kivora::fuzz::WriteFile(path, data, size);
  auto kivora = std::make_unique<MyKivora>();
  kivora->LoadCategories(wxString::FromUTF8(path.c_str()));
  return 0;
}
