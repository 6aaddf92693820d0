// Fuzzes the descript.ion reader: the bytes become the descript.ion of a
// temporary folder, which is read and looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/descriptIon.h"
#include "fuzz_support.h"

using kivora::fuzz::Folder;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kivora::fuzz::WriteFile(Folder() + "/descript.ion", data, size);
  DescriptIonMap map = ReadDescriptIon(wxString::FromUTF8(Folder().c_str()));
  FindDescriptIonComment(map, "a.jpg");
  FindDescriptIonComment(map, "IMG 0001.JPG");
  FreeDescriptIonMap(map);
  return 0;
}
