// Start-up and shut-down of the program.
#include "app/app.h"

#include <clocale>
#include <cstdlib>

#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/translation.h>

#include "app/dlgconfig.h"
#include "app/frame.h"
#include "app/languages.h"
#include "files/atomicfile.h"
#include "files/fileutil.h"
#include "resources/iconresources.h"
#include "settings/settings.h"

wxString SettingsFilePath()
{
  return GetProgramDir() + wxFileName::GetPathSeparators(wxPATH_NATIVE)[0] + "kivora.cfg";
}

namespace {

// Applies a C library locale category when the stored name is not empty; a
// name the runtime rejects leaves the category as it was.
void ApplyLocaleCategory(const wxConfigBase &config, const settings::StringKey &key, int category)
{
  const wxString name = settings::Read(config, key);
  if (!name.empty())
    wxSetlocale(category, name.mb_str(*wxConvCurrent));
}

// The folder of the single-instance lock: the user's home, $HOME read as a
// file name.  The toolkit reads it in the character type of the moment,
// which is still "C" here (the interface language sets the environment's
// later), so a home of letters outside ASCII converted to nothing and the
// lock went elsewhere, shared with every other home.  Empty (the toolkit's
// own choice) without a usable $HOME.
wxString LockFolder()
{
  const char *home = getenv("HOME");
  if (!home || home[0] != '/')
    return wxString();
  return wxString(home, *wxConvFileName);
}

} // namespace

bool MyApp::OnInit()
{
  if (!wxApp::OnInit())
    return false;

  // The lock lives in the user's home.
  m_checker = new wxSingleInstanceChecker("$kivora$", LockFolder());
  if (m_checker->IsAnotherRunning())
    return false;

  const wxString programDir = GetProgramDir();
  wxFileName::SetCwd(programDir);
  // What a crashed save of kivora.cfg or kivora.ini left beside them goes,
  // once it is an hour old (the folder databases' leftovers go when their
  // folders are read).
  RemoveStaleTemporaryFiles(programDir);

  {
    // A settings file that cannot be made or read gives the defaults, silently.
    wxLogNull quiet;
    m_config = settings::LoadSettingsFile(SettingsFilePath()).release();
  }
  settings::InstallSettings(m_config);

  // Registered before the first-start dialog, whose controls may ask for
  // image handlers and icons.
  wxInitAllImageHandlers();
  kivora::resources::RegisterArtwork();

  if (settings::Read(*m_config, settings::kFirstStartShowState) < 0) {
    MyDlgConfig dialog(nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    dialog.ShowModal();
  }

  {
    // Without the system locale or the catalogue the interface stays
    // untranslated; the toolkit's warning would otherwise become a message
    // box at the next idle time.
    wxLogNull quiet;
    InitInterfaceLanguage(m_locale, settings::ReadLanguage(*m_config),
                          programDir + wxFileName::GetPathSeparators(wxPATH_NATIVE)[0] + "locales");
    ApplyLocaleCategory(*m_config, settings::kDefaultNumber, LC_NUMERIC);
    ApplyLocaleCategory(*m_config, settings::kDefaultTime, LC_TIME);
    ApplyLocaleCategory(*m_config, settings::kDefaultCurrency, LC_MONETARY);
  }

  auto *frame = new MyFrame(nullptr, wxID_ANY);
  frame->Show(true);
  SetTopWindow(frame);
  return true;
}

int MyApp::OnExit()
{
  if (m_config) {
    // Written only into a file that still exists and is writable; a failed
    // write leaves the old settings whole.
    settings::SaveSettingsFile(*m_config, SettingsFilePath());
    settings::InstallSettings(nullptr);
    delete m_config;
    m_config = nullptr;
  }
  delete m_checker;
  m_checker = nullptr;
  return 0;
}
