#include "files/programdir.h"

#include "files/fileutil.h"

namespace {

// Only ever set by tests, on the GUI thread like everything else here.
wxString &OverrideFolder()
{
  static wxString folder;
  return folder;
}

} // namespace

wxString CatalogueProgramDir()
{
  const wxString &folder = OverrideFolder();
  return folder.empty() ? GetProgramDir() : folder;
}

void SetCatalogueProgramDir(const wxString &folder) { OverrideFolder() = folder; }
