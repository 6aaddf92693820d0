// Fuzzes the EXIF filing: the bytes become a picture file, and a fresh
// catalogue with the EXIF date and EXIF templates switched on files its photo
// (FileIntoExifCategories), which reads the file's EXIF block with libexif
// and turns tag values into category keys.  The templates ask for many
// fields, one of them rarely present, so the walk visits every entry instead
// of ending early; odd lines (a field glued to the parent text, an empty
// path component, a parent of "/") reach the key building with unusual
// texts.  Afterwards the photo's categories must all be in the tree, once
// each, and every category's parent must be in the tree too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "files/programdir.h"
#include "fuzz_support.h"
#include "settings/settings.h"

using kivora::fuzz::Folder;

namespace {

const char kTemplates[] = "Camera/%Manufacturer%/%Model%\n"
                          "Exposure/%Exposure Time%\n"
                          "ISO/%ISO Speed Ratings%\n"
                          "Lens/%F-Number% at %Focal Length%\n"
                          "Shot/%Date and Time (Original)%/%Orientation%\n"
                          "Flash/%Flash%/%Metering Mode%/%Exposure Program%\n"
                          "Where/%North or South Latitude%/%Latitude%/%Longitude%\n"
                          "Who/%Artist%/%Copyright%\n"
                          "Text/%Image Description%/%User Comment%\n"
                          "Soft/%Software%/%Maker Note%\n"
                          "Thumb/%Compression%/%X-Resolution%/%Interoperability Index%\n"
                          "Glued%Model%\n"
                          "Empty//%Manufacturer%\n"
                          "/%Model%\n"
                          "%Model%/Leading\n"
                          "Rare/%Lens Model%/%Model%\n";

// The catalogue's rules that the filing could break: the photo holds only
// categories of the tree, each once, and every parent is in the tree.
void CheckCatalogue(const MyKivora &kivora, const MyKivoraItem &photo)
{
  const std::set<const MyCategory *> tree(kivora.m_categories.begin(), kivora.m_categories.end());
  if (tree.size() != kivora.m_categories.size())
    abort();
  for (const MyCategory *category : kivora.m_categories)
    if (category->m_parent && !tree.count(category->m_parent))
      abort();
  std::set<const MyCategory *> held;
  for (const MyCategory *category : photo.m_categories)
    if (!tree.count(category) || !held.insert(category).second)
      abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kivora::fuzz::StartWx();
  // A settings object of the process's own (never saved), so no settings
  // file of the user is made or read.
  wxStringInputStream empty{wxString()};
  auto *config = new wxFileConfig(empty);
  settings::Write(*config, settings::kAutoDate, true);
  settings::Write(*config, settings::kAutoExif, true);
  settings::Write(*config, settings::kAutoExifCategories, wxString(kTemplates));
  settings::InstallSettings(config);
  const std::string program = Folder() + "/program";
  mkdir(program.c_str(), 0755);
  SetCatalogueProgramDir(wxString::FromUTF8(program.c_str()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kivora::fuzz::WriteFile(Folder() + "/a.jpg", data, size);
  auto kivora = std::make_unique<MyKivora>();
  kivora->ApplyAutoSettings();
  auto *photo = new MyKivoraItem(wxString::FromUTF8(Folder().c_str()), "a.jpg");
  kivora->m_photos.Add(photo); // owned by the catalogue from now on
  kivora->FileIntoExifCategories(photo);
  CheckCatalogue(*kivora, *photo);
  // Filed again: the photo keeps one category per line and one day.
  const size_t held = photo->m_categories.size();
  kivora->FileIntoExifCategories(photo);
  CheckCatalogue(*kivora, *photo);
  if (photo->m_categories.size() != held)
    abort();
  return 0;
}
