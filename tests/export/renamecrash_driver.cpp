// A small program for the rename crash test (renamecrash_test.cpp): it loads
// one catalogued folder from its database and renames every photo of it by
// search and replace the way the rename dialog does (RenameBatch), in a
// process of its own, so that the test can kill it with SIGKILL at a chosen
// system call (strace's injection) or at a random moment.
//
//   renamecrash_driver PROGRAM FOLDER SEARCH REPLACEMENT
//
// PROGRAM is the program folder, FOLDER the photo folder.  One line "ready"
// goes to the standard output right before the first rename.  Exit 0 when
// every rename was made, 2 for a bad command line, 3 when the folder would
// not load, 4 when the batch is refused, 5 when a rename failed.
#include <stdio.h>

#include <memory>
#include <vector>

#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "export/renamebatch.h"
#include "files/programdir.h"
#include "settings/settings.h"

int main(int argc, char **argv)
{
  if (argc != 5)
    return 2;
  wxInitializer init(argc, argv);
  if (!init.IsOk())
    return 2;
  wxLogNull quiet;
  const wxString program = wxString::FromUTF8(argv[1]), folder = wxString::FromUTF8(argv[2]);
  wxStringInputStream empty(wxString{});
  wxFileConfig config(empty);
  settings::InstallSettings(&config);
  SetCatalogueProgramDir(program);

  int result = 3;
  {
    auto kivora = std::make_unique<MyKivora>();
    const int index = kivora->FindOrAddCategory("dirs||Locations", false, nullptr) < 0
                          ? -1
                          : kivora->FindOrAddCategory(
                                "dir||Locations/" + FolderToCategoryPath(folder), false, nullptr);
    if (index >= 0 &&
        kivora->ReadFolderDatabase(kivora->m_sortedCategories[static_cast<size_t>(index)]) == 0) {
      std::vector<RenameSource> photos;
      for (size_t i = 0; i < kivora->m_photos.GetCount(); ++i)
        photos.push_back({kivora->m_photos[i]->m_folder, kivora->m_photos[i]->m_name});
      RenameBatch batch(photos);
      batch.Check(wxString::FromUTF8(argv[3]), wxString::FromUTF8(argv[4]));
      if (!batch.CanRun()) {
        result = 4;
      } else {
        fputs("ready\n", stdout);
        fflush(stdout);
        result = batch.Run().failedRow < 0 ? 0 : 5;
      }
    }
  }
  settings::InstallSettings(nullptr);
  SetCatalogueProgramDir(wxString());
  return result;
}
