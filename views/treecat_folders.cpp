// The category tree: adding folders and media as catalogued locations.
#include <wx/msgdlg.h>
#include <wx/tokenzr.h>
#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "files/paths.h"
#include "files/volume.h"
#include "views/treecat.h"
#include "views/viewsupport.h"

namespace {

// The category that `key` names (by name and parent path, ignoring case), or
// null.
MyCategory *FindCategory(MyKivora &kivora, const wxString &key)
{
  MyCategory probe(key, nullptr);
  const int index = kivora.m_sortedCategories.Index(&probe);
  return index < 0 ? nullptr : kivora.m_sortedCategories[static_cast<size_t>(index)];
}

// The category at the index FindOrAddCategory gave, or null for -1.
MyCategory *CategoryAt(MyKivora &kivora, int index)
{
  if (index < 0 || static_cast<size_t>(index) >= kivora.m_sortedCategories.GetCount())
    return nullptr;
  return kivora.m_sortedCategories[static_cast<size_t>(index)];
}

// "cds||Locations/CDs/": the prefix of the CD database keys, in the current
// translation.
wxString CdKeyPrefix()
{
  return "cds||" + _("Locations") + "/" + _("CDs") + "/";
}


// The folder without trailing separators ("/" itself stays): the catalogue
// drops one trailing "/" of a key, the lookups here would drop none.
wxString WithoutTrailingSeparators(const wxString &folder)
{
  wxString path = folder;
  while (path.length() > 1 && path.Last() == '/')
    path.RemoveLast();
  return path;
}

} // namespace

bool MyTreeCat::AddFolder(const wxString &folder, bool scanSubfolders)
{
  // A drop or a dialog may hand over nothing; "dir||Locations/" alone would
  // name the "Locations" root itself.
  if (folder.empty())
    return false;

  // The folder stays absolute, also inside the program folder: on Linux a
  // "dir" location's key is read back as an absolute folder (a key has no
  // drive letter that could tell a relative path from an absolute one), so a
  // path made relative to the program folder would name a different folder.
  const wxString path = WithoutTrailingSeparators(folder);
  // "/" has no component to name it below "Locations": its key would be the
  // locations root itself, no folder, so nothing would be catalogued while
  // the add passed for done.
  if (FolderToCategoryPath(path).empty()) {
    wxMessageBox(wxString::Format(_("Cannot catalogue the folder %s:\nthe root of the file system "
                                    "cannot be a location; add the folders below it."),
                                  path),
                 _("Error"), wxOK | wxICON_ERROR, m_treeCtrlCat);
    return false;
  }
  // A '|' ends the kind of a category key, so "dir||Locations/a|b" would
  // name the locations root, and the change strings and line-based files
  // cannot hold '<', '>' or a line break: such a folder is never made a
  // location (nor its medium's mirror), and the user is told.
  if (!IsCatalogueSafeName(path)) {
    wxMessageBox(wxString::Format(_("Cannot catalogue the folder %s:\nits path holds one of the characters "
                                    "| < > or a line break."),
                                  path),
                 _("Error"), wxOK | wxICON_ERROR, m_treeCtrlCat);
    return false;
  }
  // The catalogue's own folders hold thumbnails and databases, no photos:
  // as a location a "_kivora_" folder would have its thumbnails taken for
  // photos, with thumbnails of their own in a "_kivora_" below it, and a CD
  // database's folder would have the medium's database read as its own,
  // each record a photo whose file is gone.
  if (IsCataloguesOwnFolder(path)) {
    wxMessageBox(wxString::Format(_("Cannot catalogue the folder %s:\nit is one of Kivora's own "
                                    "folders of thumbnails and databases."),
                                  path),
                 _("Error"), wxOK | wxICON_ERROR, m_treeCtrlCat);
    return false;
  }
  MyCategory *link = nullptr;

  if (!(m_kivora->m_flags & KV_PROGDIR_READONLY) && m_volumeIdOf) {
    wxString drive;
    const wxString volumeId = m_volumeIdOf(path, &drive);
    if (!volumeId.empty()) {
      const wxString medium = volumeId.BeforeFirst('/');
      // The same medium still mounted at another mount point, its folders
      // catalogued there: both mount points' photos would be one CD
      // database's records, each file's twice, and a category taken from a
      // photo through one would come back through the other's record.
      const wxString elsewhere = MountedElsewhere(path, drive);
      if (!elsewhere.empty()) {
        const wxString text = _("Cannot catalogue the folder %s:\nits medium %s is catalogued at "
                                "%s, where it is still mounted.\nRemove that folder first, or add "
                                "the folder there.");
        wxMessageBox(wxString::Format(text, path, medium, elsewhere), _("Error"),
                     wxOK | wxICON_ERROR, m_treeCtrlCat);
        return false;
      }
      int at = wxNOT_FOUND;
      for (size_t i = 0; i < m_cdDrives.GetCount() && at == wxNOT_FOUND; ++i)
        if (m_cdDrives[i].IsSameAs(drive, false))
          at = static_cast<int>(i);
      if (at == wxNOT_FOUND) {
        m_cdDrives.Add(drive);
        m_cdVolumes.Add(medium);
      } else if (!m_cdVolumes[static_cast<size_t>(at)].IsSameAs(medium, false)) {
        // Another medium is in the drive.  Its old folders go; when none is
        // left on the path the stale entry alone goes.  Either way the drive
        // is recorded with the new medium at once, so that a third medium is
        // noticed too and no photo is filed under another medium's
        // categories.
        RemoveOldMedium(path, drive);
        for (size_t i = m_cdDrives.GetCount(); i-- > 0;)
          if (m_cdDrives[i].IsSameAs(drive, false)) {
            m_cdDrives.RemoveAt(i);
            m_cdVolumes.RemoveAt(i);
          }
        m_cdDrives.Add(drive);
        m_cdVolumes.Add(medium);
      }

      // The medium's CD database, made only when the user agrees; the answer
      // is not remembered, so the next folder of the medium asks again.
      const wxString mediumKey = CdKeyPrefix() + medium;
      MyCategory *database = FindCategory(*m_kivora, mediumKey);
      if (!database) {
        const wxString question =
            _("You are adding folder located on CD/DVD or removable media.\nKivora can create thumbnail "
              "database for this folder,\nwhich you can also browse when the media is removed.\n\n"
              "Database name contains volume name and serial number.\n\n") +
            wxString::Format(_("Do you want to create database %s?"), medium);
        if (wxMessageBox(question, _("Query"), wxYES_NO | wxICON_QUESTION, m_treeCtrlCat) == wxYES)
          database = CategoryAt(*m_kivora, m_kivora->FindOrAddCategory(mediumKey, false, nullptr));
      }
      if (database) {
        // The medium's root links to the database itself; a folder below it
        // to the mirror category of the same path.
        link = volumeId.IsSameAs(medium, false)
                   ? database
                   : CategoryAt(*m_kivora, m_kivora->FindOrAddCategory(CdKeyPrefix() + volumeId, false, nullptr));
        // The catalogue links each location it makes on the way to the
        // folder to the link's parent.  A mount point has folders above it
        // that are no part of the medium: linked, they would be read-only
        // and take their photos' records from "CDs", the locations root or
        // (above a bind mount of a medium's folder) the medium's own
        // folders, and keep their own databases unread.  They are made
        // first as plain locations, so the links stop at the mount point.
        const wxString above = WithoutTrailingSeparators(drive).BeforeLast('/');
        if (link && !above.empty())
          m_kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(above), false,
                                      nullptr);
      }
    }
  }

  const int location = m_kivora->FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(path), scanSubfolders, link);
  m_kivora->ApplyFilter();
  // The filter was applied here; the idle handler need not relabel for it.
  TakeCounter(m_filterVersion, m_kivora->m_filterVersion);
  return location >= 0;
}

bool MyTreeCat::IsCataloguesOwnFolder(const wxString &path) const
{
  wxStringTokenizer parts(path, "/");
  while (parts.HasMoreTokens())
    if (IsCatalogueFolderName(parts.GetNextToken()))
      return true;
  for (const MyCategory *category : m_kivora->m_categories) {
    if (!(category->m_flags & CAT_CD))
      continue;
    // The CD locations' root names no folder.
    const wxString folder = AbsoluteCataloguePath(category->GetFolderPath());
    if (!folder.empty() && (path == folder || path.StartsWith(folder + "/")))
      return true;
  }
  return false;
}

wxString MyTreeCat::MountedElsewhere(const wxString &path, const wxString &drive)
{
  const wxString top = WithoutTrailingSeparators(drive);
  // The locations the add would link, from the folder up to the mount
  // point: each to the CD database category of its own id.
  for (wxString at = path;; at = at.BeforeLast('/')) {
    if (at.empty())
      at = "/";
    const wxString id = m_volumeIdOf(at, nullptr);
    MyCategory *mirror = id.empty() ? nullptr : FindCategory(*m_kivora, CdKeyPrefix() + id);
    for (size_t i = 0; mirror && i < m_kivora->m_categories.size(); ++i) {
      const MyCategory *other = m_kivora->m_categories[i];
      if (other->m_link != mirror || (other->m_flags & (CAT_FOLDER | CAT_CD)) != CAT_FOLDER)
        continue;
      // The same folder at the same place is this folder; a mount point
      // that no longer holds the medium is where it was before (its photos
      // there hand their records on when the folder is loaded here).
      const wxString folder = other->GetFolderPath();
      if (folder != at && m_volumeIdOf(folder, nullptr).IsSameAs(id, false))
        return folder;
    }
    if (at == top || at == "/" || !at.StartsWith(top))
      break;
  }
  return wxString();
}

bool MyTreeCat::RemoveOldMedium(const wxString &path, const wxString &drive)
{
  // From the folder upwards, the deepest catalogued location on its path,
  // but never above the mount point: the locations above it (the parents of
  // every catalogued folder, up to "/") hold other folders' photos.  While
  // any folder of the medium is catalogued, the mount point's own location
  // is found at the latest.
  const wxString top = FolderToCategoryPath(WithoutTrailingSeparators(drive));
  wxString below = FolderToCategoryPath(path);
  if (top.empty() || !(below == top || below.StartsWith(top + "/")))
    return false;
  MyCategory *old = nullptr;
  while (!old && below.length() >= top.length()) {
    old = FindCategory(*m_kivora, "dir||" + _("Locations") + "/" + below);
    if (!old) {
      const int slash = below.Find('/', true);
      if (slash == wxNOT_FOUND)
        break;
      below = below.substr(0, static_cast<size_t>(slash));
    }
  }
  if (!old || !(old->m_flags & CAT_FOLDER))
    return false;

  // Detach the records before the catalogue deletes them, and delete the
  // item only after, when it no longer carries a record.
  const wxTreeItemId item = old->GetId();
  if (item.IsOk())
    ClearItems(item);
  m_kivora->RemoveCategory(old, true);
  if (item.IsOk() && m_treeCtrlCat)
    m_treeCtrlCat->Delete(item);
  return true;
}
