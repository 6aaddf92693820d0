// The interface in another language for the length of a test, and what a
// menu shows in it.  The program's catalogues are those the build compiled
// into the program folder (KIVORA_PROGRAM_DIR/locales/<lang>/kivora.mo).
#pragma once

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/string.h>
#include <wx/translation.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kivora::test {

// Sets the interface language as start-up does (a locale for `language`,
// then the program's catalogue "kivora" from `programDir`/locales) and gives
// the previous language back when it goes.  Loaded() is false when the
// system has no locale for the language or the catalogue is missing; the
// interface then stays untranslated.  The locale also sets the runtime's
// number format; a test that formats numbers sets LC_NUMERIC itself, as
// start-up does from the settings.
class InterfaceLanguage {
 public:
  InterfaceLanguage(int language, const wxString &programDir)
  {
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(programDir + "/locales");
    if (!wxLocale::IsAvailable(language))
      return;
    wxLogNull quiet;
    m_locale = std::make_unique<wxLocale>();
    m_loaded =
        m_locale->Init(language, wxLOCALE_DONT_LOAD_DEFAULT) && m_locale->AddCatalog("kivora");
  }
  InterfaceLanguage(const InterfaceLanguage &) = delete;
  InterfaceLanguage &operator=(const InterfaceLanguage &) = delete;

  bool Loaded() const { return m_loaded; }

 private:
  std::unique_ptr<wxLocale> m_locale;
  bool m_loaded = false;
};

// The letter after the mnemonic's '&' in a menu label ("Ö&ffnen\tEnter"
// gives "f"), lower case as the toolkit matches it; empty when the label
// has none ("&&" is a literal '&', the shortcut after a tab does not count).
inline wxString MnemonicOf(const wxString &label)
{
  const wxString text = label.BeforeFirst('\t');
  for (size_t i = 0; i + 1 < text.length(); ++i) {
    if (text[i] != '&')
      continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return wxString(text[i + 1]).Lower();
  }
  return wxString();
}

// The letters that mark more than one item of `menu` itself (a submenu's
// items have letters of their own), each with the labels that share it:
// "a: &Alle schließen | &Anfang\tHome"; one line per letter, in the order
// of the letters; empty when each letter leads to one item only.  A key
// that two items share only moves between them instead of choosing one.
inline std::string MnemonicClashes(const wxMenu &menu)
{
  std::map<wxString, std::vector<wxString>> byLetter;
  for (const wxMenuItem *item : menu.GetMenuItems()) {
    if (item->IsSeparator())
      continue;
    const wxString letter = MnemonicOf(item->GetItemLabel());
    if (!letter.empty())
      byLetter[letter].push_back(item->GetItemLabel());
  }
  std::string clashes;
  for (const auto &[letter, labels] : byLetter) {
    if (labels.size() < 2)
      continue;
    wxString line = letter + ":";
    for (size_t i = 0; i < labels.size(); ++i)
      line += (i == 0 ? " " : " | ") + labels[i];
    clashes += line.utf8_string() + "\n";
  }
  return clashes;
}

}  // namespace kivora::test
