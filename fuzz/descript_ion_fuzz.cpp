// Fuzzes the descript.ion reader: the bytes become the descript.ion of a
// temporary folder, which is read and looked up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/filename.h>

#include "catalogue/descriptIon.h"

static std::string Folder()
{
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/kivora-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
      abort();
    folder = pattern;
  }
  return folder;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string path = Folder() + "/descript.ion";
  FILE *file = fopen(path.c_str(), "wb");
  if (!file)
    abort();
  fwrite(data, 1, size, file);
  fclose(file);
  DescriptIonMap map = ReadDescriptIon(wxString::FromUTF8(Folder().c_str()));
  FindDescriptIonComment(map, "a.jpg");
  FindDescriptIonComment(map, "IMG 0001.JPG");
  FreeDescriptIonMap(map);
  return 0;
}
