// Category icons: the scan of the icon folder into the settings group
// "Icons", and the choice of each category's icon in the catalogue's list.
#include "catalogue/iconresource.h"
#include "catalogue/kivora.h"
#include "files/fileutil.h"
#include "files/paths.h"
#include "files/programdir.h"
#include "imaging/icofile.h"
#include "settings/settings.h"

#include <wx/confbase.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Whether `name` ends in ".ico" in any case ("Places.ICO" counts: icon sets
// are often made where names ignore case).
bool IsIcoName(const wxString &name)
{
  return name.length() > 4 && name.Right(4).CmpNoCase(".ico") == 0;
}

// The .ico files and the subfolders of `folder`, each sorted by name so that
// the first of two files with the same base name wins on every system.  Links
// are followed; an entry whose name is not in the file system's encoding is
// left out, since it could not be named in the settings.
void ListIconFolder(const std::string &folder, std::vector<wxString> &files,
                    std::vector<wxString> &subfolders)
{
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return;
  while (const struct dirent *entry = readdir(dir)) {
    const char *raw = entry->d_name;
    if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
      continue;
    const wxString name(raw, *wxConvFileName);
    if (name.empty())
      continue;
    struct stat st;
    if (stat((folder + "/" + raw).c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode))
      subfolders.push_back(name);
    else if (S_ISREG(st.st_mode) && IsIcoName(name))
      files.push_back(name);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  std::sort(subfolders.begin(), subfolders.end());
}

// Writes `key` = `value` below "Icons" unless the key already holds a value
// or no key can hold the name (a file named with a line break).
void AssignIconOnce(wxConfigBase &config, const wxString &key, const wxString &value)
{
  const wxString path = settings::IconKeyPath(key);
  if (!path.empty() && settings::ReadString(config, path, wxString()).empty())
    settings::WriteString(config, path, value);
}

// One folder of the scan and, after its files, its subfolders.  `visited`
// holds the folders already scanned: a link back up the tree would otherwise
// make the scan endless.
void ScanIconFolder(wxConfigBase &config, const wxString &programDir, const wxString &sub,
                    std::set<FolderId> &visited)
{
  const wxString separator(wxFileName::GetPathSeparator());
  const wxString path = programDir + separator + sub;
  const std::string folder = NativePath(path);
  FolderId id;
  if (folder.empty() || !FolderIdOf(path, id) || !visited.insert(id).second)
    return;
  std::vector<wxString> files, subfolders;
  ListIconFolder(folder, files, subfolders);
  for (const wxString &file : files) {
    const wxString key = file.BeforeLast('.');
    // A file named only ".ico" has no base name, so no category to name.
    if (key.empty())
      continue;
    const wxString value = sub + separator + file;
    AssignIconOnce(config, key, value);
    // The translated name too, so a built-in category shows its icon in
    // whatever language the interface speaks.
    const wxString translated = wxGetTranslation(key);
    if (translated != key && !translated.empty())
      AssignIconOnce(config, translated, value);
  }
  for (const wxString &subfolder : subfolders)
    ScanIconFolder(config, programDir, sub + separator + subfolder, visited);
}

// Whether `category` lies in the subtree below `root`.
bool IsBelow(const MyCategory *category, const MyCategory *root)
{
  for (const MyCategory *up = category->m_parent; up; up = up->m_parent)
    if (up == root)
      return true;
  return false;
}

} // namespace

void MyKivora::ScanIcons(const wxString &programDir, const wxString &subfolder)
{
  // Full key paths ("Icons/Places") leave the configuration's current group
  // where it was.
  wxConfigBase *config = wxConfigBase::Get();
  if (!config)
    return;
  std::set<FolderId> visited;
  ScanIconFolder(*config, programDir, subfolder, visited);
}

int MyKivora::UpdateCategoryIcon(int n)
{
  if (n < 0 || static_cast<size_t>(n) >= m_categories.size())
    return -1;
  MyCategory *category = m_categories[n];
  int icon = category->m_parent ? category->m_parent->m_icon : m_rootIcon;
  const bool plainFolder = (category->m_flags & CAT_FOLDER) && !(category->m_flags & CAT_CD);
  if (category->m_flags & CAT_READONLY) {
    icon = m_rootIcon + 1; // the "CD" image
  } else if (!plainFolder && !category->m_name.empty()) {
    // Ordinary folders always inherit: a folder named like a category
    // ("Places") must not take that category's icon.
    const wxConfigBase *config = wxConfigBase::Get();
    const wxString stored = config ? settings::ReadIconPath(*config, category->m_name) : wxString();
    const wxString stem = stored.BeforeLast('.');
    if (!stem.empty()) {
      const wxString path = CatalogueProgramDir() + wxFileName::GetPathSeparator() + stem + ".ico";
      const wxImage image = LoadIcon16(FindFileNoCase(path));
      if (image.IsOk())
        icon = m_icons.Add(image);
    }
  }
  if (category->m_icon != icon) {
    category->m_icon = icon;
    m_categoryChanges.Note(category);
  }
  return 0;
}

int MyKivora::ReloadIcons(int n)
{
  const int count = static_cast<int>(m_categories.size());
  if (n == -1) {
    m_icons.RemoveAll();
    m_rootIcon = m_icons.Add(LoadIconResource("root"));
    m_icons.Add(LoadIconResource("CD"));
    for (int i = 0; i < count; ++i)
      UpdateCategoryIcon(i);
    return 0;
  }
  if (n < 0 || n >= count)
    return -1;
  // Category n and its subtree, which follows it in pre-order; parents come
  // first, so each child inherits the icon just computed.
  const MyCategory *root = m_categories[n];
  UpdateCategoryIcon(n);
  for (int i = n + 1; i < count && IsBelow(m_categories[i], root); ++i)
    UpdateCategoryIcon(i);
  return 0;
}
