// Fuzzes the folder database reader: the bytes become the database of a
// folder location (with a picture file and a descript.ion beside it) that a
// fresh catalogue reads.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/records.h"
#include "fuzz_support.h"

using kivora::fuzz::Folder;
using kivora::fuzz::WriteFile;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  const std::string database = Folder() + "/" + kCatalogueFolderName;
  mkdir(database.c_str(), 0755);
  const uint8_t comment[] = "a.jpg From descript.ion\r\n";
  WriteFile(Folder() + "/descript.ion", comment, sizeof comment - 1);
  WriteFile(Folder() + "/a.jpg", comment, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  WriteFile(Folder() + "/" + kCatalogueFolderName + "/" + kDatabaseFile, data, size);
  auto kivora = std::make_unique<MyKivora>();
  if (kivora->FindOrAddCategory("dirs||Locations", false, nullptr) < 0)
    abort();
  const wxString folder = wxString::FromUTF8(Folder().c_str());
  const int index = kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr);
  if (index < 0)
    abort();
  kivora->ReadFolderDatabase(kivora->m_sortedCategories[index]);
  return 0;
}
