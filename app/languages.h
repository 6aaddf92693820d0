// The interface languages offered by the Options dialog: "English (default)"
// followed by one record per subfolder of the program's "locales" folder that
// the toolkit knows as a language and the system can run in.
#pragma once

#include <memory>
#include <vector>

#include <wx/dir.h>
#include <wx/intl.h>
#include <wx/string.h>

// The list of language records, in the order of the dialog's language choice.
// Each record is a heap copy of the toolkit's entry; the list owns them.
using LanguageList = std::vector<std::unique_ptr<wxLanguageInfo>>;

// A directory traverser that turns each language folder it is shown into a
// record.  It never descends (OnDir returns wxDIR_IGNORE), so only the direct
// subfolders of the traversed folder are looked at.  Made on the stack for one
// traversal; it owns nothing.
class wxLanguageTraverser : public wxDirTraverser {
 public:
  // Keeps `languages` (not owned; it must outlive the traverser) and appends
  // the record "English (default)" to it: the toolkit's English, with an
  // empty canonical name and that (translated) description.
  explicit wxLanguageTraverser(LanguageList &languages);
  ~wxLanguageTraverser() override = default;

  // Files are not languages: records nothing, wxDIR_CONTINUE.
  wxDirTraverseResult OnFile(const wxString &filename) override;
  // Appends a copy of the toolkit's entry for the folder's own name (a code
  // such as "de" or "pt_BR", or an English name such as "German") when there
  // is one and wxLocale::IsAvailable says the system supports it; silently
  // nothing otherwise.  The folder's contents are not checked.  Always
  // wxDIR_IGNORE.
  wxDirTraverseResult OnDir(const wxString &dirname) override;

 private:
  LanguageList *m_languages;
};

// Builds the whole list into `languages` (emptied first): "English (default)",
// then the languages of the subfolders of `localesFolder`, hidden ones
// included, in the order the folder listing gives them.  A missing or
// unreadable folder leaves "English (default)" alone; nothing is logged.
void ListInterfaceLanguages(const wxString &localesFolder, LanguageList &languages);

// Sets up `locale` for the interface language `language` (a wxLanguage code,
// as the settings store it): the system locale of the language, the
// toolkit's own catalogue (the texts of its stock buttons and dialogs, from
// the system's translations of wxWidgets: Debian's wx3.2-i18n) and, beside
// it, the program's catalogue "kivora" from the language's folder below
// `localesFolder`.  The program's texts win where both translate one.
// Silent: a language the system cannot run in, or a missing catalogue,
// leaves those texts untranslated and logs nothing (the toolkit's warning
// would become a message box at the next idle time).  True when the
// program's catalogue was loaded.
bool InitInterfaceLanguage(wxLocale &locale, int language, const wxString &localesFolder);
