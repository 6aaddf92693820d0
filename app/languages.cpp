#include "app/languages.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/translation.h>

wxLanguageTraverser::wxLanguageTraverser(LanguageList &languages) : m_languages(&languages)
{
  auto english = std::make_unique<wxLanguageInfo>();
  english->Language = wxLANGUAGE_ENGLISH;
  english->Description = _("English (default)");
  english->LayoutDirection = wxLayout_LeftToRight;
  m_languages->push_back(std::move(english));
}

wxDirTraverseResult wxLanguageTraverser::OnFile(const wxString &)
{
  return wxDIR_CONTINUE;
}

wxDirTraverseResult wxLanguageTraverser::OnDir(const wxString &dirname)
{
  const wxString name = dirname.AfterLast(wxFileName::GetPathSeparator());
  const wxLanguageInfo *info = name.empty() ? nullptr : wxLocale::FindLanguageInfo(name);
  if (info && wxLocale::IsAvailable(info->Language))
    m_languages->push_back(std::make_unique<wxLanguageInfo>(*info));
  return wxDIR_IGNORE;
}

void ListInterfaceLanguages(const wxString &localesFolder, LanguageList &languages)
{
  languages.clear();
  wxLanguageTraverser traverser(languages);
  if (!wxDir::Exists(localesFolder))
    return;
  // A folder that exists but cannot be read is as good as none: the toolkit
  // would log the failure, and the user can do nothing about it here.
  wxLogNull quiet;
  wxDir dir(localesFolder);
  if (dir.IsOpened())
    dir.Traverse(traverser, wxEmptyString, wxDIR_DIRS | wxDIR_HIDDEN);
}

bool InitInterfaceLanguage(wxLocale &locale, int language, const wxString &localesFolder)
{
  wxLogNull quiet;
  // wxLOCALE_LOAD_DEFAULT loads the toolkit's catalogue ("wxstd-3.2", else
  // "wxstd") from the system's folders.
  locale.Init(language, wxLOCALE_LOAD_DEFAULT);
  if (!locale.IsLoaded("wxstd-3.2") && !locale.IsLoaded("wxstd") && !locale.AddCatalog("wxstd-3.2"))
    locale.AddCatalog("wxstd");
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(localesFolder);
  // Added last, so it is searched first.
  return locale.AddCatalog("kivora");
}
