// Fuzzes the information pane's EXIF page: the bytes become a picture file,
// whose EXIF block libexif reads and the page turns into an escaped HTML
// table.  Whatever the file holds, the page is one of the two notices or a
// table that opens and closes as it should, and nothing of a title or value
// survives as markup: with the page's own tags taken out, no "<" or ">" is
// left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/records.h"
#include "fuzz_support.h"
#include "views/photoinfo_exif.h"

using kivora::fuzz::Folder;

namespace {

const std::string kHead = "<body><div bgcolor=\"FF0000\"><font face=\"Tahoma\" size=\"1\">"
                          "<table cellspacing=\"1\" cellpadding=\"1\">\n";
const std::string kFoot = "</table></font></div></body>";
const char *const kRowTags[] = {"<tr><td width=\"30%\"><b>", "</b></td><td width=\"70%\">",
                                "</td></tr>\n"};

void RemoveAll(std::string &text, const std::string &piece)
{
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
    text.erase(at, piece.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kivora::fuzz::WriteFile(Folder() + "/a.jpg", data, size);
  const MyKivoraItem photo(wxString::FromUTF8(Folder().c_str()), "a.jpg");
  const wxString html = ExifPageHtml(&photo);
  std::string page(html.utf8_str());
  if (page.find("&lt;no EXIF data&gt;") != std::string::npos)
    return 0;
  if (page.compare(0, kHead.size(), kHead) != 0 || page.size() < kHead.size() + kFoot.size() ||
      page.compare(page.size() - kFoot.size(), kFoot.size(), kFoot) != 0)
    abort();
  page = page.substr(kHead.size(), page.size() - kHead.size() - kFoot.size());
  for (const char *tag : kRowTags)
    RemoveAll(page, tag);
  if (page.find_first_of("<>") != std::string::npos)
    abort();
  return 0;
}
