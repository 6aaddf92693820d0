// Fuzzes the change strings of the idle step: the input's lines (each "@"
// standing for the path of a temporary folder location holding a.jpg and
// b.jpg) are queued, then taken and applied one by one as the idle step does.
// The first line's photo a.jpg is in the catalogue before, so "gone" and
// "renamed" find a record.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/changes.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "fuzz_support.h"

using kivora::fuzz::Folder;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  const uint8_t none[1] = {0};
  kivora::fuzz::WriteFile(Folder() + "/a.jpg", none, 0);
  kivora::fuzz::WriteFile(Folder() + "/b.jpg", none, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const wxString folder = wxString::FromUTF8(Folder().c_str());
  wxString text = wxString::FromUTF8(reinterpret_cast<const char *>(data), size);
  if (text.empty() && size > 0)
    text = wxString(reinterpret_cast<const char *>(data), wxConvISO8859_1, size);
  text.Replace("@", folder);

  auto kivora = std::make_unique<MyKivora>();
  if (kivora->FindOrAddCategory("dirs||Locations", false, nullptr) < 0)
    abort();
  if (kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr) < 0)
    abort();
  HandleChange(*kivora, ">" + folder + "/a.jpg");

  size_t start = 0;
  while (start <= text.length()) {
    size_t end = text.find('\n', start);
    if (end == wxString::npos)
      end = text.length();
    wxString line = text.substr(start, end - start);
    ParseChange(line);
    kivora->m_changes.Add(line);
    start = end + 1;
  }
  wxString change;
  while (TakeNextChange(*kivora, change))
    HandleChange(*kivora, change);
  return 0;
}
