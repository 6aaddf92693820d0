// The export run: the work of the export dialog's "Start" button, without
// its window.  It copies the pictures of a snapshot taken when Start was
// pressed, one by one, into the target folder or into one folder per
// CD/DVD-sized volume ("Disk001", "Disk002", ...), resampled and stripped on
// request, with their thumbnails, the database copy, the album page, the
// program copy and the autorun file of each volume (export/albumpage.h,
// export/volumeextras.h).  After every picture it hands its progress to its
// host, which shows it and lets the user interrupt (the dialog yields to the
// event loop there).
//
// Layout of a volume: the pictures lie in its subfolder "images" when the
// album or the program copy is added, else in the volume itself; their
// thumbnails and the database copy in "_kivora_" below the pictures (with
// the database copy or the album); the album page, the template's files, the
// program and autorun.inf in the volume.
//
// Rules that keep the user's files safe:
//  - Nothing is written into the folder of an exported photo, a catalogued
//    location that holds photos, the program folder or the template being
//    copied, nor below one, nor into any other catalogued location
//    (CheckTarget before anything is touched, and again for every volume),
//    so no original is replaced by its copy, no folder database by the
//    export's records, and no tree copy reaches into itself.  A folder is
//    told by its path with links resolved and by what the system reaches
//    (a disk mounted twice, a file system that ignores letter case).  This
//    holds for every folder the template's copy and the program copy write
//    into as well, each judged before anything of its copy is written (a
//    catalogued folder mounted again at "icons" in the target keeps its
//    pictures).
//  - A run killed in the middle of writing a file leaves the temporary file
//    of its replacement; each folder the run writes into is cleared of those
//    that have gone unwritten for an hour (kStaleTemporaryAge) when the run
//    opens it.  A younger one may be another run's at work, and nothing
//    else is touched.
//  - Two pictures of one name from different folders, in any letter case,
//    get two names in a volume: the later one "name (2).jpg" (and so on),
//    used alike for the picture, its thumbnail, its record and its album
//    cell.
//  - A photo renamed while the run yielded goes under its new name; one
//    that left the catalogue is passed over, and so is a record whose name
//    is no plain file name (it would lead out of the volume); the run then
//    completes its volumes and ends as failed, naming them.
//  - Resampling never enlarges a smaller picture.
//  - A volume holds no more than its size: a picture that came out larger
//    than its estimate (resampled from a low quality) and no longer fits
//    beside the volume's pictures moves to the next volume, with its
//    thumbnail, record and cell; one that does not fit a volume alone ends
//    the run as a volume size too small for it.
//  - Only the target is made with its missing parents; a volume's folders
//    are made inside their existing parent, so a target that went away
//    while the run yielded ends the run instead of being made again.
//  - The target may be a symbolic link; nothing inside it is written
//    through one (a volume's folder, a folder of the template or program
//    copy, a file), so nothing outside the target is written.
//  - Every failure is shown by the host and ends the run; the current
//    volume's database copy and album page are still written for the
//    pictures done.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <wx/string.h>

#include "export/albumpage.h"
#include "export/volumeextras.h"
#include "files/fileutil.h"

class MyKivora;
class MyKivoraItem;

// What to export and how; filled by the dialog from its controls.
struct ExportJob {
  wxString target;       // the target folder, not empty
  bool withDatabase = false;
  bool resample = false;
  bool strip = false;    // with resample only
  bool split = false;
  bool addProgram = false;
  bool addAutorun = false;
  bool addHtml = false;
  unsigned resampleSize = 0;     // longer side in pixels, with resample
  double volumeMegabytes = 0;    // MB per volume, with split
  wxString templateName;         // a subfolder of programDir/templates, with addHtml
  wxString programDir;           // CatalogueProgramDir()
  wxString executable;           // ExportExecutable()
};

// The counts that the dialog's progress lines show.
struct ExportProgress {
  int done = 0;           // pictures exported (or passed over) so far
  int total = 0;          // pictures of the snapshot
  int volume = 0;         // volumes opened, the current volume's number
  long picturesInVolume = 0;
  long filesInVolume = 0; // files found in the volume when it was opened
  long filesTotal = 0;
  double megabytesUsed = 0;   // of the current volume
  double megabytesTotal = 0;
};

class ExportHost {
 public:
  virtual ~ExportHost() = default;
  // Shows a failure (the dialog's "Error" box).
  virtual void ShowError(const wxString &message) = 0;
  // Called after every picture: shows the progress and lets the user act.
  // False ends the run there as an interrupt (the user confirmed it).
  virtual bool AfterPicture(const ExportProgress &progress) = 0;
};

enum class ExportResult { Finished, Interrupted, Failed };

class ExportRun {
 public:
  // `photos` is the snapshot of the chosen scope; the records stay the
  // catalogue's, and each is looked up again before it is used.
  ExportRun(MyKivora &kivora, const ExportJob &job, const std::vector<MyKivoraItem *> &photos,
            ExportHost &host);

  // Whether the target, and the folders the first volume writes, lie
  // outside every folder the run must not write into.  False after showing
  // which folder it is.  Touches nothing.
  bool CheckTarget();
  // Makes the target folder with its missing parents.  False after showing
  // "Can't create folder %s.".
  bool MakeTarget();
  // Exports the snapshot.  Finished after the last picture, Interrupted when
  // the host ended it, Failed after a failure that the host was shown (also
  // when pictures were passed over: the volumes are complete without them).
  ExportResult Run();

  const ExportProgress &Progress() const { return m_progress; }

 private:
  struct Entry {
    MyKivoraItem *photo;
    wxString folder;
    wxString name;
  };

  bool ExportPicture(const Entry &entry);
  // Writes the picture `source` to `target` as the job asks: copied, or
  // resampled (and stripped) at the run's quality of 95.  `written` becomes
  // the size of a resampled result and is left as it is for a copy.  False
  // after showing the failure (`name` names the picture in it); a failed
  // write leaves no part of a file at `target`.
  bool WritePicture(const wxString &source, const wxString &target, const wxString &name, uint64_t &written);
  // Moves the picture just written to `target` (as `name`, of `written`
  // bytes), which has no thumbnail, record or cell yet, out of the current
  // volume into a new one: the volume is closed and the next one opened
  // (OpenVolume), the picture gets a name unique there (NameInVolume of
  // `photoName`), and the file is renamed into it, or, where the rename
  // fails (a file of that name is there already, another file system),
  // removed and written again from `source`.  `name`, `target` and
  // `written` then describe the picture in the new volume.  False after
  // showing the failure; the old volume then no longer holds the file.
  bool MoveToNextVolume(const wxString &source, const wxString &photoName, wxString &name, wxString &target,
                        uint64_t &written);
  bool OpenVolume();
  bool CloseVolume();
  // Makes the folder `path`: with `withParents` every missing one above it
  // too (the target), else only inside its existing parent (a volume's
  // folders), so that a target that went away while the run yielded (a
  // medium pulled out) is never made again, on the disk below its mount
  // point, for the pictures still to come.  A volume's folder that is a
  // symbolic link is refused: the run would write through it outside the
  // target.  False after showing "Can't create folder %s." with the reason.
  bool MakeFolder(const wxString &path, bool withParents);
  bool CopyChecked(const wxString &from, const wxString &to);
  // Whether the run may write into `folder`: true when no folder of the
  // protected lists holds it (ProtectingFolder), else false after showing
  // "Can't export into %s:..." (FailProtected).
  bool Writable(const wxString &folder);
  void FailProtected(const wxString &folder, const wxString &protecting);
  // The protected folder that is `path` (or holds it, for the folders
  // protected with all below them), told by canonical path and by folder
  // id; empty when there is none.
  wxString ProtectingFolder(const wxString &path) const;
  // Whether every folder that the template's copy and the program copy
  // write into in `volume` (TreeCopyFolders, ProgramCopyFolders) is
  // Writable; false after showing the first that is not.  A tree that
  // cannot be listed is passed over here: its copy fails with its own
  // message.  Touches nothing.
  bool TreeCopiesWritable(const wxString &volume);
  // The template folder being copied, programDir/templates/<name>.
  wxString TemplateSource() const;
  wxString NameInVolume(const wxString &name);
  void Fail(const wxString &message);

  MyKivora &m_kivora;
  ExportJob m_job;
  std::vector<Entry> m_entries;
  ExportHost &m_host;
  ExportProgress m_progress;
  std::vector<wxString> m_protected;        // canonical folders the run must not write into or below
  std::vector<wxString> m_protectedExactly; // canonical folders the run must not write into
  // The ids of the existing folders of the two lists, each with its path.
  std::map<FolderId, wxString> m_protectedIds, m_protectedExactlyIds;
  wxString m_volumeDir, m_imagesDir, m_thumbDir;
  std::set<wxString> m_namesInVolume; // in lower case
  std::vector<wxString> m_passedOver;  // names of the pictures passed over
  ExportDatabase m_database;
  AlbumPage m_album;
  wxString m_albumPath; // empty while no page is loaded
};

// The width and height of the JPEG picture `path`, from its frame header;
// false when the file cannot be read or holds no frame header in its first
// megabyte of markers.
bool ReadJpegDimensions(const wxString &path, unsigned &width, unsigned &height);
