// A small program for the crash tests (crash_test.cpp): it does one of the
// catalogue's writes the way the program does it, in a process of its own,
// so that the test can kill it with SIGKILL at a chosen system call (strace's
// injection) or at a random moment, and then look at what it left.
//
//   crash_driver start  PROGRAM FOLDER       what a start does to these files
//   crash_driver rotate PROGRAM FOLDER [N]   rotates a.jpg right N times (0:
//                                            until killed), the thumbnail
//                                            made again after each
//   crash_driver save PROGRAM FOLDER WHAT [N]  saves kivora.cfg, kivora.ini
//                                            or the folder database ("cfg",
//                                            "ini", "db") with versions 1, 2,
//                                            ... N (0: until killed)
//
// PROGRAM is the program folder (kivora.cfg and kivora.ini lie there), FOLDER
// the one photo folder, catalogued as a location, whose database holds a
// record of each of its photos.  The private temporary
// folder follows XDG_RUNTIME_DIR, which the test sets.  Before the first
// write of "rotate" and "save" one line "ready" goes to the standard output,
// so a kill at a random moment falls into the writes.  A version is written
// as "v" and six digits: the test knows each version's bytes from version 0.
// Exit 0 when the work ended, 2 for a bad command line, 3 when the catalogue
// would not load as expected.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "catalogue/records.h"
#include "files/atomicfile.h"
#include "files/programdir.h"
#include "imaging/jpegfile.h"
#include "settings/settings.h"

namespace {

wxString Version(unsigned number) { return wxString::Format("v%06u", number); }

// The catalogue of FOLDER as the program has it once the folder was read:
// the locations root, the category file when there is one, the folder's
// location with its database read.
struct Catalogue {
  std::unique_ptr<MyKivora> kivora = std::make_unique<MyKivora>();
  MyCategory *location = nullptr;

  bool Load(const wxString &program, const wxString &folder)
  {
    if (wxFileName::FileExists(program + "/kivora.ini"))
      kivora->LoadCategories(program + "/kivora.ini");
    if (kivora->FindOrAddCategory("dirs||Locations", false, nullptr) < 0)
      return false;
    const int index =
        kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr);
    if (index < 0)
      return false;
    location = kivora->m_sortedCategories[static_cast<size_t>(index)];
    // The test's database holds a record of every photo, so the folder's
    // listing (the idle work's) is not needed.
    return kivora->ReadFolderDatabase(location) == 0 && kivora->FindItem(folder, "a.jpg") >= 0;
  }

  MyKivoraItem *Photo(const wxString &folder, const char *name)
  {
    const int index = kivora->FindItem(folder, name);
    return index >= 0 ? kivora->m_photos[static_cast<size_t>(index)] : nullptr;
  }
};

void Ready()
{
  fputs("ready\n", stdout);
  fflush(stdout);
}

int Start(const wxString &program, const wxString &folder)
{
  // As MyApp::OnInit does before anything else touches the program folder
  // (the start-up test checks that on the program itself).
  RemoveStaleTemporaryFiles(program);
  Catalogue catalogue;
  if (!catalogue.Load(program, folder))
    return 3;
  for (const char *name : {"a.jpg", "b.jpg"})
    if (MyKivoraItem *photo = catalogue.Photo(folder, name))
      catalogue.kivora->UpdateThumbnail(photo, false);
  return 0;
}

int Rotate(const wxString &program, const wxString &folder, long times)
{
  Catalogue catalogue;
  if (!catalogue.Load(program, folder))
    return 3;
  MyKivoraItem *photo = catalogue.Photo(folder, "a.jpg");
  Ready();
  for (long i = 0; times == 0 || i < times; ++i) {
    catalogue.kivora->TransformItem(photo, JXFORM_ROT_90);
    catalogue.kivora->UpdateThumbnail(photo, false);
  }
  return 0;
}

int Save(const wxString &program, const wxString &folder, const std::string &what, unsigned long count)
{
  if (what == "cfg") {
    const wxString path = program + "/kivora.cfg";
    std::unique_ptr<wxFileConfig> config = settings::LoadSettingsFile(path);
    Ready();
    for (unsigned version = 1; count == 0 || version <= count; ++version) {
      config->Write("/Crash/Version", Version(version));
      settings::SaveSettingsFile(*config, path);
    }
    return 0;
  }
  Catalogue catalogue;
  if (!catalogue.Load(program, folder))
    return 3;
  MyKivora &kivora = *catalogue.kivora;
  if (what == "ini") {
    Ready();
    for (unsigned version = 1; count == 0 || version <= count; ++version) {
      // The one category "Crash" holds the version: what an earlier run
      // left there goes with it.
      const int crash = kivora.FindOrAddCategory("||Crash", false, nullptr);
      if (crash >= 0)
        kivora.RemoveCategory(kivora.m_sortedCategories[static_cast<size_t>(crash)], true);
      kivora.FindOrAddCategory("||Crash/" + Version(version), false, nullptr);
      kivora.SaveCategories(program + "/kivora.ini");
    }
    return 0;
  }
  if (what == "db") {
    MyKivoraItem *photo = catalogue.Photo(folder, "a.jpg");
    Ready();
    for (unsigned version = 1; count == 0 || version <= count; ++version) {
      photo->m_comment = Version(version);
      FileUnderModified(kivora, photo);
      kivora.SaveDatabases("_kivora_.ini");
    }
    return 0;
  }
  return 2;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 4)
    return 2;
  wxInitializer init(argc, argv);
  if (!init.IsOk())
    return 2;
  wxInitAllImageHandlers();
  wxLogNull quiet;
  const std::string command = argv[1];
  const wxString program = wxString::FromUTF8(argv[2]), folder = wxString::FromUTF8(argv[3]);

  // An empty configuration of its own, as the tests use, and the program
  // folder the catalogue's files are relative to.
  wxStringInputStream empty(wxString{});
  wxFileConfig config(empty);
  settings::InstallSettings(&config);
  SetCatalogueProgramDir(program);

  int result = 2;
  if (command == "start")
    result = Start(program, folder);
  else if (command == "rotate")
    result = Rotate(program, folder, argc > 4 ? strtol(argv[4], nullptr, 10) : 1);
  else if (command == "save" && argc > 4)
    result = Save(program, folder, argv[4], argc > 5 ? strtoul(argv[5], nullptr, 10) : 0);
  settings::InstallSettings(nullptr);
  SetCatalogueProgramDir(wxString());
  return result;
}
