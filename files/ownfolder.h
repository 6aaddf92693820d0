// The catalogue's own folder "_kivora_" inside a photo folder, which holds the
// folder database and the thumbnails.  The catalogue never writes, renames or
// deletes through a symbolic link there: the folder is used only when it is a
// real folder (looked at without following a link), and every write, rename
// or delete inside it goes through a descriptor of it opened with O_NOFOLLOW,
// so that a link swapped in between cannot lead it to the user's photos or
// another folder.  A folder whose "_kivora_" is anything else (a link, a
// file) is treated like a read-only folder by the catalogue.  Nothing here
// shows a message; a false result with errno set is the failure signal.
#pragma once

#include <sys/stat.h>

#include <wx/string.h>

// What stands at "<folder>/_kivora_", without following a link there (a link
// at `folder` itself, the user's choice of where the photos lie, is
// followed).
enum class OwnFolderState {
  Missing, // nothing (or `folder` cannot be examined): may be made
  Real,    // a real folder: used
  Other,   // a link, a file or anything else: never used
};
OwnFolderState CatalogueFolderState(const wxString &folder);

// "<folder>/_kivora_", opened for the catalogue's work inside it.
class CatalogueFolder {
 public:
  CatalogueFolder() = default;
  ~CatalogueFolder();
  CatalogueFolder(const CatalogueFolder &) = delete;
  CatalogueFolder &operator=(const CatalogueFolder &) = delete;

  // Opens "<folder>/_kivora_" with O_NOFOLLOW; with `make`, a missing one is
  // made first, inside `folder` as it was opened (mode 0777 less the umask),
  // never with its parents, so a folder removed meanwhile is not made again.
  // False, with errno set and nothing open, when `folder` is missing (ENOENT)
  // or "_kivora_" is missing without `make` (ENOENT), is not a real folder
  // (ENOTDIR, for a link as well: Linux tests O_DIRECTORY before O_NOFOLLOW)
  // or cannot be opened or made.
  bool Open(const wxString &folder, bool make);

  // Open(folder, false) and CatalogueFolderState(folder) in one: Real with
  // the folder open when the open succeeds (only a real folder opens with
  // O_DIRECTORY and O_NOFOLLOW), otherwise nothing open and what the look
  // after the failed open finds (Missing, Other, or Real for a real folder
  // that cannot be opened).  One system call where a look and an open were
  // two; the look comes only after a failed open, so what stands there is
  // learnt no earlier than the open (a link swapped in after the open is
  // never reached: the descriptor holds the folder as it was opened).
  OwnFolderState OpenExisting(const wxString &folder);

  bool IsOpen() const { return m_fd >= 0; }
  // The open folder, for FileReplacement::OpenAt and the JPEG work; -1 when
  // nothing is open.  Owned by this object.
  int Descriptor() const { return m_fd; }

  // The status of the entry `name` (a plain file name) inside, a link not
  // followed.  False when it is missing or cannot be examined.
  bool Status(const wxString &name, struct stat &status) const;

  // Opens the entry `name` inside for reading, a link not followed (ELOOP)
  // and without waiting (a pipe in its place cannot hang the caller); the
  // descriptor is the caller's to close.  -1, with errno set, when it cannot
  // be opened, `name` is no plain file name (EINVAL) or nothing is open
  // (EBADF).
  int OpenFile(const wxString &name) const;

  // Removes the entry `name` inside: a file or a link (as a link), never a
  // folder.  True when it is gone (also when it never was there).
  bool RemoveFile(const wxString &name) const;

  // Renames the entry `from` to `to` inside, replacing an entry `to` in one
  // step.  False, with errno set, when it fails or nothing is open.
  bool Rename(const wxString &from, const wxString &to) const;

  // Gives the regular file `name` inside the access and modification times
  // `times` (as utimensat takes them); a link there is not followed and not
  // touched.  False, with errno set, when `name` is no regular file (EINVAL
  // for a link or anything else), cannot be changed or nothing is open.
  bool SetTimes(const wxString &name, const struct timespec times[2]) const;

 private:
  int m_fd = -1;
};
