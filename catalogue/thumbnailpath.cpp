// Where a photo's thumbnail lies: in the photo's own "_kivora_", in a linked
// CD database, or below the private temporary folder.
#include "catalogue/thumbnailpath.h"

#include "catalogue/records.h"
#include "files/ownfolder.h"
#include "files/paths.h"
#include "files/tempfolder.h"
#include "files/volume.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <vector>

namespace {

// Whether `c` separates path components here ('/' always, since catalogue
// paths use it, and the platform's own separators).
bool IsSeparator(wxUniChar c)
{
  return c == '/' || wxFileName::GetPathSeparators().Find(c) != wxNOT_FOUND;
}

// The components of `path` with empty ones and "." left out and ".." taking
// away the one before it (none at the top): the path as the kernel walks an
// absolute one, when no symbolic link is involved.
std::vector<wxString> Components(const wxString &path)
{
  std::vector<wxString> parts;
  wxString part;
  const auto flush = [&]() {
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (wxUniChar c : path) {
    if (IsSeparator(c))
      flush();
    else
      part += c;
  }
  flush();
  return parts;
}

wxString InCatalogueFolder(const wxString &folder, const wxString &name)
{
  return folder + wxFILE_SEP_PATH + kCatalogueFolderName + wxFILE_SEP_PATH + name;
}

} // namespace

wxString PhotoFolderPath(const MyKivoraItem &photo)
{
  wxString folder = photo.m_folder;
  if (wxFILE_SEP_PATH != '/')
    folder.Replace("/", wxString(wxFILE_SEP_PATH));
  return AbsoluteCataloguePath(folder);
}

bool IsReadOnlyPhoto(const MyKivoraItem &photo)
{
  if (photo.m_flags & ITEM_READONLY)
    return true;
  for (const MyCategory *category : photo.m_categories)
    if (category && (category->m_flags & CAT_READONLY))
      return true;
  return false;
}

bool HasOwnThumbnail(const MyKivoraItem &photo)
{
  return !IsReadOnlyPhoto(photo) && CatalogueFolderState(PhotoFolderPath(photo)) != OwnFolderState::Other;
}

wxString PhotoFilePath(const MyKivoraItem &photo)
{
  return AbsoluteCataloguePath(photo.GetFilePath());
}

wxString LocalThumbnailPath(const MyKivoraItem &photo)
{
  if (!IsPlainFileName(photo.m_name))
    return wxString();
  const wxString inFolder = wxString(kCatalogueFolderName) + "/" + photo.m_name;
  return AbsoluteCataloguePath(photo.GetFilePath(&inFolder));
}

wxString TemporaryThumbnailPath(const wxString &privateDir, const wxString &folder,
                                const wxString &volumeId, const wxString &name)
{
  if (privateDir.empty() || name.empty())
    return wxString();
  std::vector<wxString> parts;
  if (!volumeId.empty()) {
    parts = Components(volumeId);
  } else {
    // Folders off removable media have no volume id: their own path keeps
    // them apart, below a first component that no volume id has.
    parts = Components(folder);
    parts.insert(parts.begin(), kCatalogueFolderName);
  }
  wxString path = privateDir;
  while (path.length() > 1 && IsSeparator(path.Last()))
    path.RemoveLast();
  if (path.length() == 1 && IsSeparator(path[0]))
    path.clear();
  for (const wxString &part : parts)
    path << wxFILE_SEP_PATH << part;
  return InCatalogueFolder(path, name);
}

wxString ThumbnailPath(const MyKivoraItem &photo)
{
  if (HasOwnThumbnail(photo))
    return LocalThumbnailPath(photo);
  if (!IsPlainFileName(photo.m_name))
    return wxString();

  // The photo's folder location comes first among its categories that are
  // read-only locations.
  const MyCategory *location = nullptr;
  for (const MyCategory *category : photo.m_categories) {
    if (category && (category->m_flags & CAT_READONLY)) {
      location = category;
      break;
    }
  }
  if (location && location->m_link)
    return InCatalogueFolder(AbsoluteCataloguePath(location->m_link->GetFolderPath()), photo.m_name);

  // Read-only folders get no temporary thumbnails when the private folder is
  // unusable (a link or another user's folder in its place).
  const wxString privateDir = GetPrivateTempDir();
  if (privateDir.empty())
    return wxString();
  const wxString folder = PhotoFolderPath(photo);
  return TemporaryThumbnailPath(privateDir, folder, GetVolumeId(folder, nullptr), photo.m_name);
}
