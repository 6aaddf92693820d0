// Start-up and shut-down of the program.
#include "app/app.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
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

bool SaveSettingsReporting(wxFileConfig &config, const wxString &path)
{
  int error = 0;
  if (settings::SaveSettingsFile(config, path, &error))
    return true;
  // The window is gone by now, but what the user set in this session (the
  // Options dialog's captions, templates, styles and icons, the window's
  // place) would otherwise be missing at the next start without a word.
  if (error)
    wxMessageBox(wxString::Format(_("Cannot write the settings file \"%s\"; the settings changed in "
                                    "this session are lost."),
                                  path) +
                     "\n" + wxString(strerror(error), *wxConvCurrent),
                 _("Error"), wxOK | wxICON_ERROR);
  return false;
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
// own choice) without a usable $HOME, for which LockHome gives null.
const char *LockHome()
{
  const char *home = getenv("HOME");
  return home && home[0] == '/' ? home : nullptr;
}

wxString LockFolder()
{
  const char *home = LockHome();
  return home ? wxString(home, *wxConvFileName) : wxString();
}

// The name of the single-instance lock file in its folder.
constexpr char kLockName[] = "$kivora$";

// Removes the lock file in the folder `home` (LockHome's; null: nothing)
// when the instance that made it is gone.  The toolkit's checker takes the
// process id written in the file for that instance while a process of the
// id runs: after a crash, a kill or a power cut (the file stays in the home
// across a restart of the machine) an id the system has given since to
// another process of the user made every start end silently as a second
// instance.  The instance that runs holds a write lock on the whole file
// from before it writes its id until its process ends, so a file that
// holds an id while no process holds its lock is stale.  A file still
// empty (an instance between making it and locking it) and anything that
// is not a regular file of the user's (a link, a folder) are left to the
// toolkit, and so is every failure here.
void RemoveStaleLock(const char *home)
{
  if (!home)
    return;
  const std::string path = std::string(home) + "/" + kLockName;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return;
  // The id is read before the lock is asked about: an id read was written
  // under its instance's lock, so no lock after it means that instance is
  // gone.  The lock is only asked about, never taken: a lock taken here,
  // even for a moment, could make an instance starting then fail to take
  // its own.
  struct stat st;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET; // the whole file, as the checker locks it
  char first = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
      pread(fd, &first, 1, 0) == 1 && first >= '0' && first <= '9' &&
      fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK) {
    // Still the file that was looked at, not one that a new instance made
    // after the old one removed its own at its exit.
    struct stat now;
    if (lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      unlink(path.c_str());
  }
  close(fd);
}

} // namespace

bool MyApp::OnInit()
{
  if (!wxApp::OnInit())
    return false;

  // The lock lives in the user's home.  A lock that cannot be made there (a
  // home the user cannot write, a folder or another user's file of the
  // lock's name) leaves this instance running unguarded, quietly: the
  // toolkit's messages about it came as error boxes over the main window,
  // about a file the user never made and could do nothing with here.
  RemoveStaleLock(LockHome());
  {
    wxLogNull quiet;
    m_checker = new wxSingleInstanceChecker(kLockName, LockFolder());
    if (m_checker->IsAnotherRunning())
      return false;
  }

  const wxString programDir = GetProgramDir();
  wxFileName::SetCwd(programDir);
  // What a crashed save of kivora.cfg or kivora.ini left beside them goes,
  // once it is an hour old (the folder databases' leftovers go when their
  // folders are read).
  RemoveStaleTemporaryFiles(programDir);

  {
    // A settings file that cannot be made or read gives the defaults, silently.
    wxLogNull quiet;
    m_config = settings::LoadSettingsFile(SettingsFilePath(), &m_configRead).release();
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
    // Written only into a file that still exists and is writable, and that
    // was read at the start (the settings of one that could not be read are
    // not in memory, and its defaults would replace them); a failed write
    // leaves the old settings whole and is told.
    if (m_configRead)
      SaveSettingsReporting(*m_config, SettingsFilePath());
    settings::InstallSettings(nullptr);
    delete m_config;
    m_config = nullptr;
  }
  delete m_checker;
  m_checker = nullptr;
  return 0;
}
