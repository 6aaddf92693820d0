// MyKivora::UpdateThumbnail: keeps a photo's thumbnail file fresh against the
// photo file and, on request, loads it into the photo record.
//
// Freshness is decided from the times and sizes kept in the record, never
// from the pictures: one check costs a few file-status calls.  Times are
// milliseconds since 1970 made from whole seconds; 0 means "not known yet" and
// the invalid date-time stands for a time that could not be read.
#include "catalogue/kivora.h"
#include "catalogue/kivora_filter.h"

#include "catalogue/thumbnailpath.h"
#include "files/filestate.h"
#include "files/fileutil.h"
#include "files/ownfolder.h"
#include "files/paths.h"
#include "imaging/jpegfile.h"
#include "imaging/thumbnailimage.h"

#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>

namespace {

// The result for "nothing to redraw".
constexpr int kNoCell = -3;

// The invalid date-time's value: the smallest 64-bit number.
constexpr int64_t kInvalidTime = std::numeric_limits<int64_t>::min();

// A look at a photo or its thumbnail: the file's state, and its modification
// time in ms as the record keeps it (kInvalidTime when it does not fit).
struct FileStatus : FileState {
  int64_t time = 0;
};

// The status of a regular file from its stat result.
FileStatus StatusOf(const struct stat &st)
{
  FileStatus status;
  static_cast<FileState &>(status) = StateOf(st);
  if (!status.regular)
    return status;
  // A time whose milliseconds do not fit counts as unreadable.
  const int64_t seconds = static_cast<int64_t>(st.st_mtime);
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000;
  status.time = (seconds > kLimit || seconds < -kLimit) ? kInvalidTime : seconds * 1000;
  return status;
}

FileStatus StatFile(const wxString &path)
{
  const std::string name = NativePath(path);
  struct stat st;
  if (name.empty() || stat(name.c_str(), &st) != 0)
    return FileStatus();
  return StatusOf(st);
}

// The status of the thumbnail `name` in the open "_kivora_" `own`: a link
// there is no thumbnail.
FileStatus StatOwn(const CatalogueFolder &own, const wxString &name)
{
  struct stat st;
  return own.IsOpen() && own.Status(name, st) ? StatusOf(st) : FileStatus();
}

// wxDateTime::GetValue asserts on the invalid date-time, which the record may
// hold: read and write the raw value through these two.
int64_t TimeValue(const wxDateTime &time)
{
  return time.IsValid() ? time.GetValue().GetValue() : kInvalidTime;
}

wxDateTime MakeTime(int64_t value)
{
  return value == kInvalidTime ? wxInvalidDateTime : wxDateTime(wxLongLong(value));
}

// Thumbnails deleted because they would not load, so that the next request
// made them again from the photo.  A second failure of the same thumbnail
// then leaves it alone: the remade file is what the photo gives, and
// deleting it again would only remake it at every request.  A successful
// load takes the path out.  Process-wide, like the one catalogue; used on the
// GUI thread only.
std::set<wxString> &RemadeThumbnails()
{
  static std::set<wxString> paths;
  return paths;
}


// What a look at the disk kept with a photo (MyKivoraItem::FilesSeen) says
// of one file, as StatFile or StatOwn would have said it then: `found` the
// state's bit of that file.
FileStatus SeenStatus(bool found, int64_t time, uint64_t size)
{
  FileStatus status;
  status.regular = found;
  status.time = time;
  status.size = size;
  return status;
}

// Keeps `picture` and `thumb` in `photo`'s note of what the disk holds, for
// the check of its listing string.
void KeepSeen(MyKivoraItem *photo, const FileStatus &picture, const FileStatus &thumb)
{
  MyKivoraItem::FilesSeen &seen = photo->m_seen;
  seen.state = static_cast<uint8_t>((seen.state & MyKivoraItem::FilesSeen::LISTED) |
                                    MyKivoraItem::FilesSeen::SEEN |
                                    (picture.regular ? MyKivoraItem::FilesSeen::PHOTO_FOUND : 0) |
                                    (thumb.regular ? MyKivoraItem::FilesSeen::THUMB_FOUND : 0));
  seen.photoTime = picture.time;
  seen.photoSize = picture.size;
  seen.thumbTime = thumb.time;
  seen.thumbSize = thumb.size;
}

// The thumbnail's freshness as RefreshThumbnail decides it for a thumbnail
// that exists: stale when the photo time the record knows (adopted from
// `picture` when it knows none) is later than the thumbnail's, or the photo
// has another time or size now.  Compared as raw values: the invalid time is
// the smallest, so an unreadable thumbnail time makes any known photo time
// later.
bool IsStale(int64_t fileTime, uint64_t fileSize, int64_t thumbTime, const FileStatus &picture)
{
  return fileTime > thumbTime || fileTime != picture.time || fileSize != picture.size;
}

} // namespace

int MyKivora::UpdateThumbnail(MyKivoraItem *photo, bool load) { return RefreshThumbnail(photo, load, false); }

int MyKivora::RemakeThumbnail(MyKivoraItem *photo) { return RefreshThumbnail(photo, true, true); }

int MyKivora::CheckListedThumbnail(MyKivoraItem *photo)
{
  if (!photo)
    return kNoCell;
  using Seen = MyKivoraItem::FilesSeen;
  const Seen seen = photo->m_seen;
  photo->m_seen.state = 0;
  if ((seen.state & (Seen::LISTED | Seen::SEEN)) != (Seen::LISTED | Seen::SEEN) || IsReadOnlyPhoto(*photo) ||
      !(seen.state & Seen::THUMB_FOUND))
    return RefreshThumbnail(photo, false, false);
  // What RefreshThumbnail does with these statuses for a thumbnail in the
  // own "_kivora_" without loading, when it finds it fresh; anything else is
  // left to it, with the record untouched.
  const FileStatus picture = SeenStatus((seen.state & Seen::PHOTO_FOUND) != 0, seen.photoTime, seen.photoSize);
  const FileStatus thumb = SeenStatus((seen.state & Seen::THUMB_FOUND) != 0, seen.thumbTime, seen.thumbSize);
  int64_t fileTime = TimeValue(photo->m_fileTime);
  uint64_t fileSize = photo->m_fileSize;
  if (picture.regular && fileTime == 0) {
    fileTime = picture.time;
    fileSize = picture.size;
  }
  int64_t thumbTime = TimeValue(photo->m_thumbTime);
  if (thumbTime == 0)
    thumbTime = thumb.time;
  if (IsStale(fileTime, fileSize, thumbTime, picture))
    return RefreshThumbnail(photo, false, false);
  photo->m_fileTime = MakeTime(fileTime);
  photo->m_fileSize = fileSize;
  photo->m_thumbTime = MakeTime(thumbTime);
  photo->m_thumbSize = thumb.size;
  return kNoCell;
}

void MyKivora::NoteListedPhotos(const std::vector<MyKivoraItem *> &photos, std::vector<wxString> listed)
{
  if (photos.empty() || listed.empty())
    return;
  std::vector<wxString> &names = listed;
  std::sort(names.begin(), names.end());
  FilterLists lists(m_categories);
  // The photo folder as a check resolves it (links followed), and its
  // "_kivora_" only when it is a real folder; opened once for all.
  const wxString folder = PhotoFolderPath(*photos.front());
  const wxCharBuffer native = folder.fn_str();
  const int folderFd = native.data() ? open(native.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  CatalogueFolder own;
  const bool ownOpen = folderFd >= 0 && own.OpenExisting(folder) == OwnFolderState::Real && own.IsOpen();
  std::string name; // the name's bytes, converted once for both statuses
  for (MyKivoraItem *photo : photos) {
    if (!std::binary_search(names.begin(), names.end(), photo->m_name))
      continue;
    photo->m_seen.state = MyKivoraItem::FilesSeen::LISTED;
    // A shown photo without an image is loaded, and so looked at, before
    // any change string is taken; a look now would be one more.
    const bool loadsFirst = !photo->m_thumbnail && lists.Passes(photo, m_showAll, m_excludeAll);
    if (loadsFirst || !ownOpen || IsReadOnlyPhoto(*photo) || !IsPlainFileName(photo->m_name))
      continue;
    // The name converted once for both, as StatFile and StatOwn convert it.
    if (!NativeBytes(photo->m_name, name) || name.empty())
      continue;
    struct stat st;
    FileStatus picture, thumb;
    if (fstatat(folderFd, name.c_str(), &st, 0) == 0)
      picture = StatusOf(st);
    if (fstatat(own.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      thumb = StatusOf(st);
    KeepSeen(photo, picture, thumb);
  }
  if (folderFd >= 0)
    close(folderFd);
}

int MyKivora::RefreshThumbnail(MyKivoraItem *photo, bool load, bool remake)
{
  if (!photo)
    return kNoCell;
  // A look kept for the photo's listing string is replaced by this one, or
  // dropped where this one ends without a full look.
  const bool listed = (photo->m_seen.state & MyKivoraItem::FilesSeen::LISTED) != 0;
  photo->m_seen.state &= MyKivoraItem::FilesSeen::LISTED;
  // A name that cannot be a file of its folder has no thumbnail anywhere.
  const wxString local = LocalThumbnailPath(*photo);
  if (local.empty())
    return kNoCell;

  // The photo's own "_kivora_", when its thumbnail lies there, opened
  // without following a link: every look, write and delete inside goes
  // through it.  Otherwise the thumbnail lies elsewhere (a read-only
  // folder, a "_kivora_" that is no real folder) and starts as a copy of the
  // one a medium may carry in its own real "_kivora_".  Opened first and
  // looked at only when the open fails: one system call for the usual case.
  const wxString photoFolder = PhotoFolderPath(*photo);
  CatalogueFolder ownFolder;
  const OwnFolderState state = ownFolder.OpenExisting(photoFolder);
  const bool own = state != OwnFolderState::Other && !IsReadOnlyPhoto(*photo);

  // The photo as it is now; a record that knows no photo time adopts it.  A
  // missing photo counts as time 0 and size 0.
  const wxString photoPath = PhotoFilePath(*photo);
  const FileStatus picture = StatFile(photoPath);
  // A file that gave no thumbnail is not tried again while it stays exactly
  // as it was then: it would be decoded in vain at every paint of its cell.
  // A request to make the thumbnail anew tries again.
  if (photo->m_refusedPicture) {
    if (!remake && *photo->m_refusedPicture == picture)
      return kNoCell;
    photo->m_refusedPicture.reset();
  }
  // Notes that no thumbnail can be made of the photo as it is now.  A shown
  // photo's cell changes (it no longer says "Loading..."): the grid's next
  // layout finds it among the cells whose look changed and redraws it.
  const auto refuse = [&] {
    photo->m_refusedPicture = std::make_unique<FileState>(picture);
    if (m_shownPhotos.IndexOfPointer(photo) >= 0)
      m_needsRelayout = true;
    return kNoCell;
  };
  if (picture.regular && TimeValue(photo->m_fileTime) == 0) {
    photo->m_fileTime = MakeTime(picture.time);
    photo->m_fileSize = picture.size;
  } else if (picture.regular &&
             (TimeValue(photo->m_fileTime) != picture.time || photo->m_fileSize != picture.size)) {
    // The file changed since its thumbnail was made: another picture.
    NotePictureChanged(photo);
  }

  wxString thumbPath = local;
  FileStatus thumb = StatOwn(ownFolder, photo->m_name);
  bool caseShared = false;
  std::set<wxString> &remade = RemadeThumbnails();
  if (!own) {
    thumbPath = ThumbnailPath(*photo);
    if (thumbPath.empty())
      return kNoCell;
    const FileStatus placed = StatFile(thumbPath);
    // A copy that would not load is not copied again: it is remade from the
    // photo instead.
    if (!remake && !placed.regular && thumb.regular && !remade.count(thumbPath) &&
        MakeDirPath(thumbPath.BeforeLast(wxFILE_SEP_PATH)))
      CopyFileWithTimes(local, thumbPath, true);
    thumb = placed.regular ? placed : StatFile(thumbPath);
    // A place on another disk than the photo (the program folder on a FAT
    // or exFAT stick) may not tell case apart: there two photos whose names
    // differ in case alone share one file, which then shows the other's
    // picture.  The file is this photo's only when the folder lists it
    // under its own name; otherwise it is the other's, and goes before this
    // one is made, so that the new file takes this photo's name.  Asked
    // only for such photos, which are few.
    if (thumb.regular && HasCaseSibling(photo) && !ListsExactName(thumbPath)) {
      caseShared = true;
      thumb = FileStatus();
    }
  }

  // Deletes the thumbnail file that was looked at, so that the next
  // request makes it again.
  const auto removeThumbnail = [&] {
    if (own) {
      ownFolder.RemoveFile(photo->m_name);
    } else {
      wxLogNull quiet;
      wxRemoveFile(thumbPath);
    }
  };

  bool stale = true;
  if (thumb.regular && !remake) {
    if (TimeValue(photo->m_thumbTime) == 0)
      photo->m_thumbTime = MakeTime(thumb.time);
    stale = IsStale(TimeValue(photo->m_fileTime), photo->m_fileSize, TimeValue(photo->m_thumbTime), picture);
  }

  if (stale) {
    if (!picture.regular)
      return refuse();
    // A loaded image shows the picture as it was.  It goes before the new
    // thumbnail is tried, so that a photo that can no longer be made into
    // one (replaced by a file that is no picture, a full disk) does not go
    // on showing what its file no longer holds.
    delete photo->m_thumbnail;
    photo->m_thumbnail = nullptr;
    // The photo's own "_kivora_" is made only inside its folder as it is: a
    // folder removed since the look at the photo must not come back.  The
    // other places are the program's own trees, made with their parents.
    // A picture the decoder refuses is noted (refuse); a thumbnail that
    // could not be written is tried again at the next request.
    bool sourceRefused = false;
    if (own) {
      if (!ownFolder.IsOpen() && !ownFolder.Open(photoFolder, true))
        return kNoCell;
      if (ResampleJpegFile(photoPath, photo->m_name, THUMBNAIL_SIZE, THUMBNAIL_QUALITY, false,
                           ownFolder.Descriptor(), &sourceRefused) < 0)
        return sourceRefused ? refuse() : kNoCell;
    } else {
      if (caseShared) {
        wxLogNull quiet;
        wxRemoveFile(thumbPath);
      }
      if (!MakeDirPath(thumbPath.BeforeLast(wxFILE_SEP_PATH)))
        return kNoCell;
      if (ResampleJpegFile(photoPath, thumbPath, THUMBNAIL_SIZE, THUMBNAIL_QUALITY, false, -1,
                           &sourceRefused) < 0)
        return sourceRefused ? refuse() : kNoCell;
    }
    // A photo written while it was read (a copy still coming in, a program
    // saving over it) may have given a picture of parts of two versions, or
    // of a part; the write may end within the same second at the same size,
    // which the record's time and size would take for the version it knows,
    // so that thumbnail would stay for good, from one start to the next.
    // It goes, like a thumbnail that failed, and is made again at the next
    // request (the write's own notification brings one).
    if (StatFile(photoPath) != picture) {
      removeThumbnail();
      return kNoCell;
    }
    thumb = own ? StatOwn(ownFolder, photo->m_name) : StatFile(thumbPath);
    photo->m_thumbTime = thumb.regular ? MakeTime(thumb.time) : wxInvalidDateTime;
    photo->m_fileTime = MakeTime(picture.time);
    photo->m_fileSize = picture.size;
  }
  photo->m_thumbSize = thumb.size;
  if (listed && own && ownFolder.IsOpen())
    KeepSeen(photo, picture, thumb);

  if (!load || photo->m_thumbnail)
    return kNoCell;
  auto *image = new wxImage;
  // The photo's own thumbnail is read through its open folder: no second
  // walk of the path, and a link put in its place since the look above is
  // not followed (the load fails instead).
  bool loaded = false;
  bool damaged = false;
  if (own && ownFolder.IsOpen()) {
    const int fd = ownFolder.OpenFile(photo->m_name);
    loaded = fd >= 0 && LoadThumbnailImageFile(fd, *image, &damaged);
    if (fd >= 0)
      close(fd);
  } else {
    loaded = LoadThumbnailImage(thumbPath, *image, &damaged);
  }
  // A thumbnail that will not load (empty: thumbnails are not flushed to
  // the disk, so a power cut right after one was written leaves it so) or
  // that loads damaged (cut short by a pulled medium or a copy that
  // stopped, or garbled: grey or broken rows that its times would keep for
  // good) is made again from the photo at once, in its place, and that one
  // is loaded: the cell shows the photo at this step, not "Loading..." until
  // the grid is next painted.  Once: the remade one is kept even if it too
  // fails or comes out damaged.  Without the photo the damaged picture is
  // all there is of it, and it is shown.
  if ((!loaded || damaged) && picture.regular && !remake && remade.insert(thumbPath).second) {
    delete image;
    photo->m_thumbTime = wxDateTime(wxLongLong(0));
    photo->m_thumbSize = 0;
    photo->m_seen.state &= MyKivoraItem::FilesSeen::LISTED;
    return RefreshThumbnail(photo, true, true);
  }
  if (!loaded) {
    delete image;
    photo->m_thumbTime = wxDateTime(wxLongLong(0));
    photo->m_thumbSize = 0;
    // A thumbnail just made anew that will not load is deleted once, so that
    // the next request makes it again from the photo.  Without the photo it
    // could not be made again, so it is kept.
    if (picture.regular && remade.insert(thumbPath).second) {
      photo->m_seen.state &= MyKivoraItem::FilesSeen::LISTED;
      removeThumbnail();
    }
    return kNoCell;
  }
  photo->m_thumbnail = image;
  NoteThumbnailLoaded(photo);
  remade.erase(thumbPath);
  const int shown = m_shownPhotos.IndexOfPointerAt(photo, m_lastLoadedShown + 1);
  if (shown < 0)
    return kNoCell;
  m_lastLoadedShown = static_cast<size_t>(shown);
  return shown;
}
