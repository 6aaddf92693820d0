// Atomic replacement of a file: the catalogue's files hold years of the
// user's work, so none of them is ever written in place.  FileReplacement,
// the one way this program replaces a file, writes the new content to a
// temporary file in the target's own folder, checks every write and the
// close, and only then renames it over the target.  A crash, a full disk or a
// refused write therefore leaves either the old file or the new one, never a
// part of one, and the old file is never deleted first.
//
// One policy for every file:
//  - What cannot be made again (a rotated photo, the folder databases, the
//    category file, the settings) is opened with kDurable: the data is
//    flushed to the disk before the rename and the folder right after it, so
//    that a power cut leaves the old or the new file, never an empty one.
//    Thumbnails, which are made again when they fail to load, skip both
//    flushes (at 100,000 photos they would cost minutes).
//  - A target that is a symbolic link is replaced at the link's final
//    target, and the link stays (a user's linked settings file stays
//    linked).  The catalogue's own files inside "_kivora_" are opened with
//    kRefuseLink instead: a link there is refused, never followed.
//  - The replaced file's permission bits are kept; a new file gets 0666 less
//    the umask.  Owner, times and extended attributes are kept on request.
//  - The temporary file is named ".kivora-XXXXXXXX.tmp" (eight random letters
//    and digits): hidden, short enough beside any target name, with an
//    extension no picture has, and recognised by IsReplacementTemporaryName
//    when the temporary files of a crashed run are cleared away.
//
// Like the rest of the catalogue these show no message and log nothing: a
// false result says that the target was not replaced, errno tells why, and
// the temporary file is gone again.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "files/folderlisting.h"

// One replacement of a file.  Open, Write (or write to Stream), Commit;
// destroying it or calling Discard before Commit removes the temporary file
// and leaves the target as it was.  Not copyable; one thread at a time.
class FileReplacement {
 public:
  // Options of Open, or-ed together.
  enum Flags : unsigned {
    kDurable = 1u << 0,    // flush the data before the rename and the folder after it
    kKeepOwner = 1u << 1,  // give the new file the old one's owner and group, where allowed
    kKeepTimes = 1u << 2,  // give the new file the old one's access and modification times
    kRefuseLink = 1u << 3, // a symbolic link at the target is refused (ELOOP), not followed
    // Give the new file the old one's extended attributes (the tags, ratings
    // and comments that file managers keep there, and the access control
    // list): see Open and Commit.
    kKeepAttributes = 1u << 4,
    // The replaced file must still be the one Open found when Commit renames
    // over it (see StillReplaces): a file that another program wrote or
    // replaced meanwhile fails the commit (ESTALE), so its change is not lost
    // under the rename.  For a file whose new content was made from its old
    // one (a rotated photo).
    kUnchangedTarget = 1u << 5,
  };

  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;

  // Prepares the replacement of `target` (a native path) and creates the
  // temporary file beside it; a symbolic link at the target is followed to
  // its final target first (at most 40 links), unless `flags` holds
  // kRefuseLink.  What the target is may be missing (a new file is made) or
  // a regular file.  False, with errno set and nothing created, when the
  // target is empty (EINVAL), a folder (EISDIR) or another kind of file
  // (EINVAL), a refused or endless link (ELOOP), its folder is missing
  // (ENOENT) or admits no new file (EACCES, EROFS, ENOSPC), or when this
  // object is open already (EBUSY).  Under kKeepAttributes the replaced
  // file's extended attributes are read here (a file system without them
  // has none); false, with errno set and nothing created, when they cannot
  // be read (the file cannot be opened for reading).
  bool Open(const wxString &target, unsigned flags);

  // Open for the entry `name` (a plain file name) of the open folder
  // `folder` (which stays the caller's), for the catalogue's own folders:
  // nothing is followed, and a symbolic link at `name` is replaced itself by
  // the rename (never what it names), so a link put into the folder cannot
  // lead the write elsewhere.  False, with errno set, as Open, and EINVAL for
  // a name that is not a plain file name.
  bool OpenAt(int folder, const wxString &name, unsigned flags);

  // Appends `size` bytes to the temporary file.  False, with errno set, when
  // a write fails (a full disk, a file-size limit) or nothing is open; the
  // replacement can then only be discarded (Commit fails).
  bool Write(const void *data, size_t size);

  // The temporary file as a C stream, for a writer that takes one (the JPEG
  // library's stdio destination); made on the first call and owned by this
  // object (never closed by the caller).  Once taken, Write goes through it
  // too.  Null when nothing is open or the stream cannot be made.
  FILE *Stream();

  // The number of bytes written so far (a stream is flushed for it).  0 when
  // nothing is open.
  uint64_t Length();

  // The status of the file being replaced (the final target of a link),
  // null for a new file.
  const struct stat *Replaced() const { return m_hadTarget ? &m_replaced : nullptr; }

  // Whether the open file `fd` is the file being replaced as Open found it:
  // the same file (device and inode), with the same size and the same
  // modification and change times.  A caller that read the old content
  // through `fd` and checks this after the read knows that it read the file
  // Commit replaces, whole and unchanged (a write meanwhile moves the
  // times).  False when nothing is open, no file was there at Open, or `fd`
  // cannot be looked at.
  bool StillReplaces(int fd) const;

  // The final target, as a native path; empty when nothing is open or it
  // was opened with OpenAt.
  const std::string &TargetPath() const { return m_target; }

  // The target's folder, opened (owned by this object), and the target's
  // name in it; -1 and empty when nothing is open.
  int FolderDescriptor() const { return m_folder; }
  const std::string &Name() const { return m_name; }

  // The new file gets the permission bits `mode` (& 07777) instead of the old
  // file's (or the umask's).  A file system that refuses them (a FAT medium)
  // is no reason to fail.
  void SetMode(mode_t mode);

  // The new file gets the modification time `time` (its access time stays
  // its own); a refusal makes Commit fail.  Takes the place of the old
  // file's modification time under kKeepTimes.
  void SetModificationTime(const struct timespec &time);

  // Finishes the temporary file (owner, mode, extended attributes and times
  // as asked; flushed under kDurable; closed with the result checked) and
  // renames it over the target.  True when the target now holds the bytes
  // written.  False, with errno set, the temporary file removed and the
  // target untouched, when a write failed, the times cannot be set, one of
  // the old file's user attributes ("user.") or its access control list
  // cannot be given to the new one (a full disk), the flush or the close
  // fails, under kUnchangedTarget the target is no longer the file Open
  // found (ESTALE), or the rename fails; nothing is open afterwards either
  // way.
  // Without the list, the old mode's group bits (the list's mask) would give
  // the file's group what the list denied it.  The system's other
  // attributes (a security label, a network file system's list) are given
  // where the new file takes them.  Under
  // kDurable the folder is flushed after the rename; a file system that
  // cannot flush a folder does not undo the replacement, and that is not
  // reported.
  bool Commit();

  // Removes the temporary file and closes everything; the target stays as it
  // was.  Nothing happens when nothing is open.
  void Discard();

 private:
  bool OpenIn(int folderFd, const std::string &name, unsigned flags, bool replaceLink);
  void CloseFiles();

  int m_folder = -1;      // the target's folder, opened
  int m_fd = -1;          // the temporary file
  FILE *m_stream = nullptr; // owns m_fd once made
  unsigned m_flags = 0;
  bool m_failed = false;  // a write failed: Commit must not rename
  int m_error = 0;        // the errno of that failure
  bool m_hadTarget = false;
  bool m_setMode = false;
  bool m_setTime = false;
  mode_t m_mode = 0;
  struct timespec m_time = {};
  struct stat m_replaced = {};
  // Under kKeepAttributes: the replaced file's extended attributes, name and
  // value.
  std::vector<std::pair<std::string, std::string>> m_attributes;
  uint64_t m_written = 0;
  std::string m_target;  // the final target, native
  std::string m_name;    // its name inside m_folder
  std::string m_temp;    // the temporary file's name inside m_folder; empty when none
};

// Whether `name` (a folder entry's name) is one that FileReplacement gives
// its temporary files: ".kivora-", eight letters or digits, ".tmp".
bool IsReplacementTemporaryName(const char *name);

// How long a temporary file of FileReplacement must have gone unwritten
// before it counts as left behind by a run that ended in the middle of a
// replacement (a crash, a power cut, a kill): an hour, far more than any
// replacement takes.
constexpr time_t kStaleTemporaryAge = 3600;

// Removes from the open folder `folder` (which stays the caller's) the
// regular files whose names IsReplacementTemporaryName accepts and that were
// last written more than kStaleTemporaryAge ago.  Nothing else is touched:
// no other name, no link, no folder, no younger file.  Gives the number
// removed; a folder that cannot be listed removes nothing.
int RemoveStaleTemporaryFilesAt(int folder);

// RemoveStaleTemporaryFilesAt on the folder `folder` (a native path).
int RemoveStaleTemporaryFiles(const wxString &folder);

// RemoveStaleTemporaryFiles on the folder that `listing` lists, with the
// names of its entries taken from that listing instead of a listing of its
// own: only a name the listing holds is looked at (and the folder opened
// only when one of them is a temporary file's).  `removed`, when given,
// receives the names of the files removed.  Gives the number removed.
int RemoveStaleTemporaryFilesListed(const FolderListing &listing, std::vector<std::string> *removed);

// Replaces the file `target` with the `size` bytes at `data` (which may be
// null when `size` is 0) through a FileReplacement opened with `flags`.  True
// when the target now holds the bytes; false as Open, Write and Commit have
// it, with errno set and the target untouched.
bool ReplaceFileAtomically(const wxString &target, const void *data, size_t size,
                           unsigned flags = FileReplacement::kDurable);

// Whether `line` can be one line of a UTF-8 text file and read back the same:
// it holds no carriage return and no line feed (it would read back as two
// lines) and only characters that UTF-8 can encode (no lone surrogate, which
// the toolkit would write as bytes that make the whole file unreadable).
bool CanWriteAsDosLine(const wxString &line);

// Appends the lines in UTF-8, each followed by a carriage return and a line
// feed (the last one too), to `bytes`.  False, with `bytes` as it was, when a
// line fails CanWriteAsDosLine.
bool AppendDosLinesUtf8(const wxArrayString &lines, std::string &bytes);

// ReplaceFileAtomically (durable) with the lines as AppendDosLinesUtf8
// encodes them, for the line files the program saves whole at a command
// (the category file): a target that already holds exactly those bytes is
// left as it is (true), neither replaced nor flushed again.  A line that
// AppendDosLinesUtf8 refuses gives false (EINVAL) before anything is
// written.
bool ReplaceFileWithLines(const wxString &target, const wxArrayString &lines);
