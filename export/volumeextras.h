// What an export volume carries besides its pictures and album: the database
// copy (`_kivora_/_kivora_.ini` beside the pictures' thumbnails, one record
// per exported picture in the folder-database format, so that the catalogue
// can load the exported folder with its categories and comments), the copy of
// the program with the files it needs to run from the medium, and the
// "autorun.inf" of the CD/DVD autorun convention.  Window-free: each
// operation reports failure by its result, and the export dialog names what
// failed in its "Error" box.  Files are written through FileReplacement
// (files/atomicfile.h): a failed write leaves the old file or none.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <wx/string.h>
#include <wx/textfile.h>

class MyKivora;
class MyKivoraItem;

// The running program's executable (the toolkit's executable path, which
// reads /proc/self/exe), or the file set by SetExportExecutable.
wxString ExportExecutable();
// Makes ExportExecutable give `path` from now on; an empty text goes back to
// the running program.  For tests, so that no test copies its own large
// binary into every volume; the program never calls it.
void SetExportExecutable(const wxString &path);

// The database copy of one volume.
class ExportDatabase {
 public:
  // Makes the file `path` empty on disk (replacing an old one, never
  // appending to it) and starts an empty copy in memory.  False, with nothing
  // started, when the file cannot be made.
  bool Create(const wxString &path);
  // Appends the record of `photo` through the catalogue's own record writer
  // (MyKivora::WriteFileRecord), under the name `exportName` that the picture
  // has in the volume.  Does nothing before Create.
  void Add(MyKivora &kivora, MyKivoraItem *photo, const wxString &exportName);
  // Writes the records (UTF-8, CR LF) over the file made by Create and
  // empties the copy.  True also when nothing was started.  False when the
  // write fails or the records come to more than the catalogue's reader
  // takes (kMaxDatabaseBytes; the file made by Create then stays empty); the
  // copy is emptied either way.
  bool Close();
  bool IsOpen() const { return !m_path.empty(); }
  size_t LineCount() const { return m_file.GetLineCount(); }

 private:
  wxString m_path;
  wxTextFile m_file;
};

// The three lines of "autorun.inf", each ended by CR LF, without a
// byte-order mark: "[autorun]", "ICON=Kivora.ico" (only with `withIcon`: a
// volume names the icon only when the program copy put it there) and
// "OPEN=<startFile>".
std::string AutorunBytes(const wxString &startFile, bool withIcon);
// Writes AutorunBytes to `path`, replacing an old file.  False when it
// cannot be written.
bool WriteAutorunFile(const wxString &path, const wxString &startFile, bool withIcon);

// The step of the program copy that failed, for the message.
struct ProgramCopyFailure {
  bool failed = false;
  bool tree = false; // a folder-tree step ("Can't copy from ...") or one file
  wxString from;
  wxString to;
  // Not empty when the copy was refused before anything was copied: `to`
  // is a folder it would write into, and this the folder it may not write
  // into, which `to` is or lies inside.
  wxString protecting;
};

// The folders into which CopyProgramFiles(executable, ..., volume) writes
// files, appended to `folders`: `volume` itself, then for each tree the
// places below `volume` of its folders that hold files it copies (see
// TreeCopyFolders), some more than once.  Touches nothing.  False, with
// `failure` describing the tree step (as CopyProgramFiles would), when a
// tree's folder cannot be listed (a missing "icons", say).
bool ProgramCopyFolders(const wxString &executable, const wxString &volume, std::vector<wxString> &folders,
                        ProgramCopyFailure &failure);

// Copies the program into `volume`: the executable `executable` under its own
// name (with its permission bits), then from the executable's folder
// "Kivora.ico", "kivoradef.ini", every "*.txt" of the whole folder tree, the
// "*.ico" and "*.xpm" files of "icons", the "*.mo" files of "locales", every
// file of "templates", and last "kivora.cfg" from `programDir`.  Trees keep
// their structure; a missing "icons", "locales" or "templates" folder fails
// its step, a folder without matches does not, and so does a symbolic link
// in the place of one of those folders in `volume` (or of any folder the
// trees make there), which would lead the copy out of the volume.  Before
// anything is copied, `protectingFolder` is asked about every folder of
// ProgramCopyFolders: a folder it answers with a text (the folder that may
// not be written into; empty for "may be written") refuses the whole copy,
// with `protecting` set in the result, so the caller's rule decides where
// the copy may write.  A missing tree is found then too, so that step fails
// before anything is copied.  Else stops at the first failure and describes
// it; what was copied stays.  After a whole copy the stale temporary files
// of an earlier copy killed in the middle (RemoveStaleTemporaryFiles) are
// cleared from each of those folders.  The caller makes sure that `volume`
// lies outside the program folder (a tree copy into itself is refused).
ProgramCopyFailure CopyProgramFiles(const wxString &executable, const wxString &programDir, const wxString &volume,
                                    const std::function<wxString(const wxString &folder)> &protectingFolder);

// Counts every file below `folder` (hidden ones included, through every
// subfolder, links not followed) and the sum of their sizes.  A folder that
// cannot be listed counts nothing.
void InventoryFolder(const wxString &folder, long &files, uint64_t &bytes);
