// The search for subfolders that hold pictures.  It works on the file system
// directly (open with O_NOFOLLOW, fstatat without following) rather than
// through the toolkit's directory listing, which follows links to folders
// and logs folders it cannot open.
#include "catalogue/picturefolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <wx/confbase.h>
#include <wx/strconv.h>

#include "files/paths.h"
#include "settings/settings.h"

namespace {

// A directory stream opened from a path; closed on destruction.
class OpenFolder {
 public:
  // Opens `path` as a folder; with `noFollow`, a symbolic link is refused
  // (so a folder swapped for a link after it was listed is not entered).
  OpenFolder(const std::string &path, bool noFollow)
  {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0)
      return;
    m_dir = fdopendir(fd);
    if (!m_dir)
      close(fd);
  }
  ~OpenFolder()
  {
    if (m_dir)
      closedir(m_dir);
  }
  OpenFolder(const OpenFolder &) = delete;
  OpenFolder &operator=(const OpenFolder &) = delete;

  bool IsOk() const { return m_dir != nullptr; }
  // The next entry other than "." and "..", or null at the end.
  const dirent *Next()
  {
    while (const dirent *entry = readdir(m_dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        return entry;
    }
    return nullptr;
  }
  // The kind of the entry `name` of this folder, links not followed (0 when
  // it cannot be had).
  mode_t KindOf(const char *name, bool follow) const
  {
    struct stat st;
    if (fstatat(dirfd(m_dir), name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
      return 0;
    return st.st_mode & S_IFMT;
  }

 private:
  DIR *m_dir = nullptr;
};

// A file-system name as text; empty when it is not valid in the file
// system's encoding.
wxString NameText(const char *name) { return wxString(name, *wxConvFileName); }

} // namespace

std::vector<wxString> SplitPictureExtensions(const wxString &text)
{
  std::vector<wxString> extensions;
  wxString rest = text;
  while (!rest.empty()) {
    wxString entry = rest.BeforeFirst(';');
    rest = rest.AfterFirst(';');
    entry.Trim(true).Trim(false);
    // Typed as a file pattern ("*.jpg") or with its dot (".jpg"): no name's
    // extension holds a '.', so as written the entry could match nothing.
    if (entry.StartsWith("*."))
      entry.erase(0, 2);
    else if (entry.StartsWith("."))
      entry.erase(0, 1);
    if (!entry.empty())
      extensions.push_back(entry);
  }
  return extensions;
}

std::vector<wxString> ReadPictureExtensions()
{
  const wxConfigBase *config = wxConfigBase::Get(false);
  return SplitPictureExtensions(config ? settings::Read(*config, settings::kDefaultImageExt)
                                       : settings::DefaultOf(settings::kDefaultImageExt));
}

bool HasPictureExtension(const wxString &name, const std::vector<wxString> &extensions)
{
  const size_t dot = name.rfind('.');
  const wxString extension = dot == wxString::npos ? wxString() : name.substr(dot + 1);
  for (const wxString &known : extensions)
    if (known.IsSameAs(extension, false))
      return true;
  return false;
}

std::vector<wxString> ListSubfolderNames(const wxString &folder)
{
  std::vector<wxString> names;
  const std::string path = NativePath(folder);
  if (path.empty())
    return names;
  // The location's own folder may itself be a link (a user's choice); only
  // what lies inside it is not followed.
  OpenFolder dir(path, false);
  if (!dir.IsOk())
    return names;
  while (const dirent *entry = dir.Next()) {
    if (dir.KindOf(entry->d_name, false) != S_IFDIR)
      continue;
    const wxString name = NameText(entry->d_name);
    if (name.empty() || IsCatalogueFolderName(name) || !IsCatalogueSafeName(name))
      continue;
    names.push_back(name);
  }
  // The system lists in no particular order; sorted names give the same
  // tree on every run.
  std::sort(names.begin(), names.end(), [](const wxString &a, const wxString &b) {
    const int byCase = a.CmpNoCase(b);
    return byCase != 0 ? byCase < 0 : a.Cmp(b) < 0;
  });
  return names;
}

bool TreeHoldsPicture(const wxString &folder, const std::vector<wxString> &extensions)
{
  const std::string root = NativePath(folder);
  if (root.empty() || extensions.empty())
    return false;
  // Depth first with an explicit stack: a deep tree costs memory, not the
  // call stack, and only one folder is open at a time.
  std::vector<std::string> pending{root};
  bool first = true;
  while (!pending.empty()) {
    const std::string path = std::move(pending.back());
    pending.pop_back();
    OpenFolder dir(path, !first);
    first = false;
    if (!dir.IsOk())
      continue;
    while (const dirent *entry = dir.Next()) {
      const mode_t kind = dir.KindOf(entry->d_name, false);
      const wxString name = NameText(entry->d_name);
      if (name.empty() || !IsCatalogueSafeName(name))
        continue;
      if (kind == S_IFDIR) {
        if (!IsCatalogueFolderName(name))
          pending.push_back(path + "/" + entry->d_name);
        continue;
      }
      if (!HasPictureExtension(name, extensions))
        continue;
      // A link to a picture file counts, as the folder listing takes it; a
      // link to a folder is neither a picture nor entered.
      if (kind == S_IFREG || (kind == S_IFLNK && dir.KindOf(entry->d_name, true) == S_IFREG))
        return true;
    }
  }
  return false;
}
