// MyApp: the application object.  It makes the program a single instance,
// works in the program folder, reads kivora.cfg there and installs it as the
// process-wide configuration, shows the Options dialog on the first start,
// sets up the interface language and the runtime locale categories and opens
// the main window; at exit it writes kivora.cfg back.
#pragma once

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/string.h>

class wxFileConfig;
class wxSingleInstanceChecker;

class MyApp : public wxApp {
 public:
  // False ends the program at once: a bad command line, or another instance
  // already running (which ends silently, without a window).
  bool OnInit() override;
  // Saves the settings (only into an existing, writable kivora.cfg that was
  // read at the start, replaced atomically; a failed write is told, see
  // SaveSettingsReporting), uninstalls and deletes them and releases the
  // lock.  0.
  int OnExit() override;

  wxLocale m_locale;
  wxFileConfig *m_config = nullptr;              // owned
  wxSingleInstanceChecker *m_checker = nullptr;  // owned
  // Whether kivora.cfg was read at the start: one that is there but could
  // not be read is left as it is at exit, not replaced with the defaults.
  bool m_configRead = false;
};

wxDECLARE_APP(MyApp);

// The path of kivora.cfg in the program folder.
wxString SettingsFilePath();

// Saves `config` into the settings file `path` (settings::SaveSettingsFile)
// for the exit.  A file that may be written but could not be (a full disk)
// is told in an "Error" box without a parent, naming the file and the
// reason: the old settings stay whole, the changes of the session are lost.
// A missing or read-only file is left alone without a word, as the user
// made it so.  Whether the file now holds the settings.
bool SaveSettingsReporting(wxFileConfig &config, const wxString &path);
