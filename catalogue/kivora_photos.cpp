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
#include "files/fileutil.h"
#include "imaging/jpegfile.h"

namespace {

// The catalogue's folder of thumbnails and the database inside a photo's
// folder.
const char *const kCatalogueFolder = "_kivora_";

// The path of the thumbnail that a photo of this name has in its own folder
// (the folder, "_kivora_", the name), ready for the file system.
wxString OwnThumbnailPath(const MyKivoraItem *photo, const wxString &name)
{
  const wxString inFolder = wxString(kCatalogueFolder) + "/" + name;
  return AbsoluteCataloguePath(photo->GetFilePath(&inFolder));
}

std::string NativeBytes(const wxString &path)
{
  const wxCharBuffer bytes = path.fn_str();
  return bytes.data() ? std::string(bytes.data()) : std::string();
}

// Removes a file; the result does not matter to the callers, and the
// toolkit's wxRemoveFile would log every failure (a thumbnail that was never
// made is the common one).
void RemoveQuietly(const wxString &path)
{
  const std::string bytes = NativeBytes(path);
  if (!bytes.empty())
    unlink(bytes.c_str());
}

// Puts the finished file `temporary` in the place of `photo`: it first gets
// the photo's permission bits and its access and modification times (so the
// catalogue's recorded photo time stays valid), then is renamed over the
// photo.  The rename replaces the photo in one step, so a crash leaves the old
// picture or the new one, never neither.  False when any step fails; the
// photo is then untouched and the caller removes `temporary`.
bool ReplaceKeepingTimes(const wxString &photo, const wxString &temporary)
{
  const std::string target = NativeBytes(photo);
  const std::string source = NativeBytes(temporary);
  struct stat st;
  if (target.empty() || source.empty() || stat(target.c_str(), &st) != 0)
    return false;
  if (chmod(source.c_str(), st.st_mode & 07777) != 0)
    return false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (utimensat(AT_FDCWD, source.c_str(), times, 0) != 0)
    return false;
  return rename(source.c_str(), target.c_str()) == 0;
}

} // namespace

int MyKivora::RemoveItem(MyKivoraItem *photo, bool deleteFiles)
{
  if (!photo) {
    // Last to first; each removal takes the photo out of the selection.
    while (!m_selectedPhotos.IsEmpty()) {
      MyKivoraItem *last = m_selectedPhotos.Last();
      if (m_photos.IndexOfPointer(last) < 0)
        m_selectedPhotos.PopLast(); // not a record of the catalogue: only let go
      else
        RemoveItem(last, deleteFiles);
    }
    m_currentPhoto = -1;
    return 0;
  }
  // Only the catalogue's own records are deleted here.
  const int index = m_photos.IndexOfPointer(photo);
  if (index < 0)
    return 0;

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
    CountAssignment(category, -1);
    DemoteEmptiedAutoCategory(category);
  }
  photo->m_categories.clear();
  ++m_dataVersion;
  ++m_viewVersion;
  m_photos.RemoveAt(static_cast<size_t>(index));
  m_dataModified = true;

  if (deleteFiles) {
    // Deleting depends on the folder's permissions only, so the files' own
    // modes are left alone (a failed delete must not leave a photo
    // writable by everyone).  Thumbnails kept elsewhere for read-only
    // photos are not touched.
    RemoveQuietly(OwnThumbnailPath(photo, photo->m_name));
    RemoveQuietly(AbsoluteCataloguePath(photo->GetFilePath()));
  }
  delete photo;
  return 0;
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

  // The result goes to the thumbnail's place first, which is consumed: the
  // next thumbnail check makes a new one from the transformed photo.  The
  // folder is made when the photo has no thumbnail yet.  A failed transform
  // leaves the old thumbnail as it was (the JPEG work writes its target
  // through a temporary file of its own).  The folder is made only inside
  // the photo's folder as it is, so a folder removed meanwhile stays gone.
  const wxString temporary = OwnThumbnailPath(photo, photo->m_name);
  if (!MakeDirInParent(wxFileName(temporary).GetPath()))
    return 0;
  if (TransformJpegFile(path, temporary, transform, JCOPYOPT_ALL) != 0)
    return 0;
  if (!ReplaceKeepingTimes(path, temporary)) {
    // Not a thumbnail: a full-size picture there would pass for a fresh one.
    RemoveQuietly(temporary);
    return 0;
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
  if (newName.empty() || newName == "." || newName == ".." || newName.Contains("/"))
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
  photo->m_name = newName;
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

  const wxString oldThumbnail = OwnThumbnailPath(photo, oldName);
  const wxString newThumbnail = OwnThumbnailPath(photo, newName);
  if (wxFileExists(oldThumbnail)) {
    // rename() replaces a thumbnail of the new name in one step.
    rename(NativeBytes(oldThumbnail).c_str(), NativeBytes(newThumbnail).c_str());
  } else if (replacedOther) {
    // The replaced picture's thumbnail does not show this one.
    RemoveQuietly(newThumbnail);
  }

  FileUnderModified(*this, photo);
  ++m_viewVersion;
  return 0;
}
