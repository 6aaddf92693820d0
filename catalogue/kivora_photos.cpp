// Photo operations of the catalogue: taking a photo out (and on request
// deleting its file and thumbnail), flipping or rotating a photo file
// losslessly in place, and following a rename that happened on disk.
#include <sys/stat.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "catalogue/thumbnailpath.h"
#include "files/fileutil.h"
#include "files/ownfolder.h"
#include "files/paths.h"
#include "imaging/jpegfile.h"

namespace {

// Removes the thumbnail `name` from the photo folder's own "_kivora_", never
// through a link; the result does not matter to the callers (a thumbnail
// that was never made is the common case).
void RemoveOwnThumbnail(const MyKivoraItem *photo, const wxString &name)
{
  CatalogueFolder own;
  if (own.Open(PhotoFolderPath(*photo), false))
    own.RemoveFile(name);
}

// Dates the thumbnail file of a photo about to be replaced one second before
// the photo's modification time, so that the thumbnail check (which compares
// the two) finds it stale until it is made again; Undo puts its times back
// when the photo stayed as it was.  The photo's own "_kivora_" is used
// through its descriptor, never through a link; a thumbnail elsewhere lies
// in the program's own private folder.  A thumbnail that is missing, or
// older than the photo already, is left alone.
class StaleThumbnail {
 public:
  StaleThumbnail(const MyKivoraItem &photo, const wxString &photoPath)
  {
    struct stat picture, thumbnail;
    const std::string photoBytes = NativePath(photoPath);
    if (photoBytes.empty() || stat(photoBytes.c_str(), &picture) != 0)
      return;
    m_own = HasOwnThumbnail(photo);
    if (m_own) {
      if (!m_folder.Open(PhotoFolderPath(photo), false) || !m_folder.Status(photo.m_name, thumbnail))
        return;
      m_name = photo.m_name;
    } else {
      m_path = NativePath(ThumbnailPath(photo));
      if (m_path.empty() || lstat(m_path.c_str(), &thumbnail) != 0)
        return;
    }
    if (!S_ISREG(thumbnail.st_mode) || thumbnail.st_mtime < picture.st_mtime)
      return;
    m_old[0] = thumbnail.st_atim;
    m_old[1] = thumbnail.st_mtim;
    struct timespec stale[2] = {thumbnail.st_atim, {picture.st_mtime - 1, 0}};
    m_marked = Set(stale);
  }

  // Gives the thumbnail its times from before; nothing when it was not
  // dated back.
  void Undo()
  {
    if (m_marked)
      Set(m_old);
    m_marked = false;
  }

 private:
  bool Set(const struct timespec times[2])
  {
    if (m_own)
      return m_folder.SetTimes(m_name, times);
    return utimensat(AT_FDCWD, m_path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
  }

  bool m_own = false;
  bool m_marked = false;
  CatalogueFolder m_folder; // the photo's "_kivora_", for its own thumbnail
  wxString m_name;          // the thumbnail's name in it
  std::string m_path;       // a thumbnail elsewhere, native
  struct timespec m_old[2] = {};
};

} // namespace

int MyKivora::RemoveItem(MyKivoraItem *photo, bool deleteFiles)
{
  if (!photo) {
    // Last to first over a copy: each removal takes the photo out of the
    // selection, and a photo whose file stays keeps its place in it.
    const std::vector<MyKivoraItem *> selected = m_selectedPhotos.Items();
    int result = 0;
    for (size_t i = selected.size(); i > 0; --i) {
      MyKivoraItem *each = selected[i - 1];
      if (m_photos.IndexOfPointer(each) < 0)
        m_selectedPhotos.Remove(each); // not a record of the catalogue: only let go
      else if (RemoveItem(each, deleteFiles) != 0)
        result = -1;
    }
    m_currentPhoto = -1;
    return result;
  }
  // Only the catalogue's own records are deleted here.
  const int index = m_photos.IndexOfPointer(photo);
  if (index < 0)
    return 0;

  if (deleteFiles) {
    // The record goes only with its file: a photo file that could not be
    // removed (a read-only folder, a medium) would otherwise come back as a
    // new photo without its categories and comment at the next listing.
    // Deleting depends on the folder's permissions only, so the file's own
    // mode is left alone (a failed delete must not leave a photo writable
    // by everyone).
    const wxString path = AbsoluteCataloguePath(photo->GetFilePath());
    const std::string file = NativePath(path);
    if (file.empty())
      return -1;
    // Only the photo's own file goes: a regular file, or a link to one, or
    // to nothing, as a link (never what it leads to).  Whatever else took
    // the photo's name (a folder, a named pipe, a socket, a device, a link
    // to one) is no photo and stays as it is; the photo is lost, as one
    // whose file is missing, and its record goes alone.
    const NameHolds holds = WhatNameHolds(path);
    // Where case does not count, the entry (and the thumbnail) found under
    // this name may be that of the photo beside it whose name differs in
    // case alone; it is this photo's only when the folder lists it under
    // this very name (nothing found is nobody's: the thumbnail listed under
    // this name is this photo's).  Asked only for such photos, which are
    // few.
    const bool sibling = HasCaseSibling(photo);
    if (!sibling || holds == NameHolds::Nothing || ListsExactName(path)) {
      struct stat st;
      if ((holds == NameHolds::File || holds == NameHolds::DanglingLink) &&
          unlink(file.c_str()) != 0 && lstat(file.c_str(), &st) == 0)
        return -1;
      // Thumbnails kept elsewhere for read-only photos are not touched.
      if (!sibling || ListsExactName(LocalThumbnailPath(*photo)))
        RemoveOwnThumbnail(photo, photo->m_name);
    }
  }

  const int shown = m_shownPhotos.IndexOfPointer(photo);
  if (shown >= 0) {
    m_shownPhotos.RemoveAt(static_cast<size_t>(shown));
    KeepCurrentPhoto(shown, false);
  }
  m_visibleThumbQueue.Remove(photo);
  m_thumbQueue.Remove(photo);
  m_autoQueue.Remove(photo);
  m_selectedPhotos.Remove(photo);
  for (MyCategory *category : photo->m_categories) {
    CountAssignment(m_categoryChanges, category, -1);
    DemoteEmptiedAutoCategory(m_categoryChanges, category);
  }
  photo->m_categories.clear();
  ++m_dataVersion;
  ++m_viewVersion;
  m_photos.RemoveAt(static_cast<size_t>(index));
  m_dataModified = true;
  delete photo;
  return 0;
}

bool MyKivora::HasCaseSibling(MyKivoraItem *photo) const
{
  const std::vector<MyKivoraItem *> &items = m_photos.Items();
  const int at = m_photos.IndexOfPointer(photo);
  if (at < 0)
    return false;
  for (const int step : {-1, 1}) {
    for (int i = at + step; i >= 0 && i < static_cast<int>(items.size()) &&
                            PhotoSortKey::Compare(items[i]->m_sortKey, photo->m_sortKey) == 0;
         i += step) {
      if (items[i]->m_folder == photo->m_folder && items[i]->m_name != photo->m_name)
        return true;
    }
  }
  return false;
}

int MyKivora::TransformItem(MyKivoraItem *photo, int transform)
{
  if (!photo) {
    // A copy, so the walk does not depend on what a transform may change.
    const std::vector<MyKivoraItem *> selected = m_selectedPhotos.Items();
    for (MyKivoraItem *each : selected)
      TransformItem(each, transform);
    return 0;
  }
  if (transform < JXFORM_FLIP_H || transform > JXFORM_ROT_270)
    return 0;
  const wxString path = AbsoluteCataloguePath(photo->GetFilePath());
  if (!wxFileExists(path) || !wxIsWritable(path))
    return 0;
  // Where case does not count, the file found may be that of the photo
  // beside it whose name differs in case alone (this one lost): turning it
  // would turn the other photo and give its file this photo's name.
  if (HasCaseSibling(photo) && !ListsExactName(path))
    return 0;

  // The result replaces the photo through a temporary file of its own beside
  // it, flushed before it counts as replaced; a failed transform leaves the
  // photo and its thumbnail as they were.  Only then does the thumbnail go:
  // the next thumbnail check makes it again from the turned photo.  The
  // turned photo keeps its modification time and often its size, so a crash
  // between the replacement and the removal would leave the old thumbnail
  // looking fresh for good: it is dated back first (StaleThumbnail), which
  // every later check, in this run or the next, takes for out of date.
  // The thumbnail is dated back, and may go: a look kept from before is
  // no longer so.
  photo->m_seen.state = 0;
  StaleThumbnail mark(*photo, path);
  if (TransformJpegInPlace(path, transform, JCOPYOPT_ALL) != 0) {
    mark.Undo();
    return 0;
  }
  NotePictureChanged(photo);
  // A shown photo gets its new thumbnail at idle time, also while the grid
  // is hidden behind a photo page and paints none of its cells: the
  // preview and the information pane show only a loaded thumbnail.
  if (m_shownPhotos.IndexOfPointer(photo) >= 0 && m_thumbQueue.IndexOfPointer(photo) < 0)
    m_thumbQueue.Add(photo);
  if (HasOwnThumbnail(*photo)) {
    RemoveOwnThumbnail(photo, photo->m_name);
  } else {
    // Elsewhere: below the private temporary folder, the program's own.
    const wxString elsewhere = ThumbnailPath(*photo);
    if (!elsewhere.empty())
      RemoveFileQuietly(elsewhere);
  }
  if (photo->m_thumbnail) {
    delete photo->m_thumbnail;
    photo->m_thumbnail = nullptr;
    photo->m_thumbTime = wxDateTime(wxLongLong(0));
    photo->m_thumbSize = 0;
  }
  return 0;
}

int MyKivora::RenamePhoto(MyKivoraItem *photo, const wxString &newName)
{
  if (!photo || photo->m_name == newName)
    return 0;
  // A name, not a path: anything else would move the record out of its
  // folder.
  if (!IsPlainFileName(newName))
    return 0;
  if (m_photos.IndexOfPointer(photo) < 0)
    return 0;

  // A rename onto the name of another photo of the folder replaced that file
  // (no deletion is reported for it): its record goes, so that one record
  // stands for the one file.
  bool replacedOther = false;
  const int other = FindItem(photo->m_folder, newName);
  if (other >= 0 && m_photos[other] != photo) {
    RemoveItem(m_photos[other], false);
    replacedOther = true;
  }

  // The shown list moves the photo from one entry to another: a current
  // photo behind either place keeps its photo, and the photo itself stays
  // current when it was.
  const int shownBefore = m_shownPhotos.IndexOfPointer(photo);
  const bool wasCurrent = shownBefore >= 0 && shownBefore == m_currentPhoto;
  if (shownBefore >= 0) {
    m_shownPhotos.RemoveAt(static_cast<size_t>(shownBefore));
    KeepCurrentPhoto(shownBefore, false);
  }
  MyKivoraItemArray *const lists[] = {&m_visibleThumbQueue, &m_thumbQueue, &m_autoQueue, &m_selectedPhotos};
  bool held[sizeof lists / sizeof lists[0]];
  for (size_t i = 0; i < sizeof lists / sizeof lists[0]; ++i)
    held[i] = lists[i]->Remove(photo);
  m_photos.Remove(photo);
  const wxString oldName = photo->m_name;
  // A thumbnail kept elsewhere (a medium's CD database, the private
  // temporary folder) is named by the photo's name too: left behind, the
  // replaced picture's thumbnail would pass for this photo's, which keeps
  // its file time and size.
  const wxString oldElsewhere = HasOwnThumbnail(*photo) ? wxString() : ThumbnailPath(*photo);
  photo->SetName(newName);
  // A look at the files of the old name says nothing of the new one.
  photo->m_seen.state = 0;
  m_photos.Add(photo);
  for (size_t i = 0; i < sizeof lists / sizeof lists[0]; ++i)
    if (held[i])
      lists[i]->Add(photo);
  if (shownBefore >= 0) {
    const int shownAfter = static_cast<int>(m_shownPhotos.Add(photo));
    KeepCurrentPhoto(shownAfter, true);
    if (wasCurrent)
      m_currentPhoto = shownAfter;
  }

  // Inside the folder's own "_kivora_", never through a link.
  CatalogueFolder own;
  struct stat st;
  if (own.Open(PhotoFolderPath(*photo), false)) {
    if (own.Status(oldName, st) && S_ISREG(st.st_mode)) {
      // The rename replaces a thumbnail of the new name in one step.
      own.Rename(oldName, newName);
    } else if (replacedOther) {
      // The replaced picture's thumbnail does not show this one.
      own.RemoveFile(newName);
    }
  }

  if (!oldElsewhere.empty()) {
    // Moved in one step that replaces a thumbnail of the new name; when
    // there is none to move (or it cannot move), one of the new name goes
    // all the same: it shows another picture than the one now there.
    const wxString newElsewhere = ThumbnailPath(*photo);
    const std::string from = NativePath(oldElsewhere);
    const std::string to = NativePath(newElsewhere);
    const bool moved = !from.empty() && !to.empty() && lstat(from.c_str(), &st) == 0 &&
                       S_ISREG(st.st_mode) && rename(from.c_str(), to.c_str()) == 0;
    if (!moved) {
      RemoveFileQuietly(oldElsewhere);
      RemoveFileQuietly(newElsewhere);
    }
  }

  // The file of the new name may be another picture than the one a view
  // decoded under that name (a rename onto another photo's name).
  NotePictureChanged(photo);
  FileUnderModified(*this, photo);
  ++m_viewVersion;
  return 0;
}
