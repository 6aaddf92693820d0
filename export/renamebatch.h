// The window-free half of the rename dialog: the new name of each photo by
// search and replace, the check of the whole batch before anything is
// renamed, and the renames themselves.  Nothing here shows a message or
// touches the catalogue: the catalogue follows each rename through its
// watcher (the rename notification of a file that keeps its folder).  The
// folders' databases on disk are kept in step by a journal of the renames
// (catalogue/renamejournal.h), so that a photo keeps its categories and
// comment though the program ends before the catalogue is saved.
//
// A batch is checked as a whole so that nothing is renamed when any new name
// cannot be given: names that would leave the folder or break the
// catalogue's records or that the file system cannot take, two photos
// getting one name, and a name that belongs to a file that keeps it.  Names
// are compared without regard to letter case, as the catalogue compares
// them: on a file system that keeps case, "IMG.jpg" and "img.jpg" may both
// exist, but the catalogue would take one for the other.  A photo may take the old name of another photo of
// the batch that moves away; the renames are then ordered so that the name is
// free when it is taken.  A ring of such names (a to b, b to a) would need a
// temporary name and is refused instead.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include <wx/string.h>

// The new name of a file called `name`: the first (leftmost) occurrence of
// `search` replaced by `replacement`, compared exactly and with regard to
// case, the extension included.  An empty `search`, or one that does not
// occur, gives `name`; `replacement` may be empty.
wxString ComputeNewName(const wxString &name, const wxString &search, const wxString &replacement);

// One photo of the batch, as the dialog took it from the selection when it
// opened (a copy, so the catalogue's idle work cannot pull a record away
// under the dialog).
struct RenameSource {
  wxString folder; // the photo's folder as the catalogue names it (absolute or program-relative)
  wxString name;   // its file name
};

// What becomes of one photo of a checked batch.
enum class RenameVerdict {
  kUnchanged, // the new name is the old one: nothing to do
  kRename,    // the file gets its new name
  kBadName,   // refused: empty, ".", "..", a '/', '\' or NUL, or a name no record can hold
              // (IsNewPhotoFileName)
  kTooLong,   // refused: longer than NAME_MAX bytes in the file system's encoding, or not
              // encodable in it
  kDuplicate, // refused: another photo of the batch would get the same name, in any letter case
  kTaken,     // refused: a file that keeps its name has the new name, in any letter case
  kMissing,   // refused: the photo's file is no longer there under its old name (deleted,
              // renamed by another program, a medium taken out)
  kBlocked,   // refused: takes the name of a photo whose rename is refused, or a ring of names
  kRecorded,  // refused: another photo of the catalogue has the new name, in any letter case,
              // though no file has it (its file is gone: the photo is under "Lost"); the
              // catalogue would take the rename for one onto that photo and drop its record
};

// Whether a verdict refuses the photo's new name (and so the batch).
inline bool IsRefused(RenameVerdict verdict)
{
  return verdict != RenameVerdict::kUnchanged && verdict != RenameVerdict::kRename;
}

// One row of a checked batch, in the order of the sources.
struct RenameRow {
  wxString oldName;
  wxString newName;
  RenameVerdict verdict = RenameVerdict::kUnchanged;
};

// The result of RenameBatch::Run.
struct RenameOutcome {
  bool ran = false;       // false: the batch was refused, nothing was tried
  size_t planned = 0;     // photos whose files were to be renamed
  size_t renamed = 0;     // of those, the ones that got their new names
  int failedRow = -1;     // the row whose rename failed, -1 for none
  int error = 0;          // errno of that failure
  std::vector<size_t> notRenamed; // rows still to be renamed when the walk stopped, the failed one first
};

class RenameBatch {
 public:
  explicit RenameBatch(std::vector<RenameSource> photos);

  // The names of the catalogue's other photos in the folders of the batch
  // (a photo of another folder is ignored; the batch's own photos may be
  // among them).  A new name that one of them has is refused (kRecorded) by
  // the checks after the call, whether or not its file is there.
  void SetRecordedNames(const std::vector<RenameSource> &records);

  // Computes every row's new name for `search` and `replacement` and checks
  // the batch.  Looks at the disk (two lstat calls per changed name, and one
  // listing of each folder) to find photos whose files are gone and names
  // taken by files outside the batch; a check that the system refuses
  // (a folder that may not be searched) leaves the row to the rename, which
  // then fails with the reason.
  void Check(const wxString &search, const wxString &replacement);
  // Check with the new names given, one per row (a missing one is the old
  // name): the search and replace rule never makes a ring of names, but the
  // check refuses one all the same, and tests give it one this way.
  void CheckNames(const std::vector<wxString> &newNames);

  const std::vector<RenameRow> &Rows() const { return m_rows; }
  size_t Size() const { return m_photos.size(); }
  // The native path of row `i`'s file under its old name and under its new
  // name (made absolute against the program folder).
  wxString OldPath(size_t i) const;
  wxString NewPath(size_t i) const;
  // Rows refused by the last Check, and rows it would rename.
  size_t RefusedCount() const { return m_refused; }
  size_t RenameCount() const { return m_renames; }
  // Whether Run would rename anything: nothing refused.
  bool CanRun() const { return m_refused == 0; }

  // Renames the files of the last Check (RenameWithoutReplacing, never
  // replacing a file), when nothing is refused.  The walk goes from the last
  // row to the first, except that a row taking another row's old name comes
  // after that row.  It stops at the first failure (a full disk, a file
  // removed or a name taken since the check): the rows renamed keep their
  // new names, the others their old ones, and the outcome lists the latter.
  // The records of the photos renamed take their new names in their folders'
  // databases (BeginRenameJournal before the walk, FinishRenameJournal
  // after it); where a database cannot be changed, the catalogue's next
  // save brings it in step.
  //
  // `pause`, when given, is called after every kPauseInterval renames, so
  // that the caller lets the watcher read its notifications: the system
  // keeps at most 16,384 of them by default (fs.inotify.max_queued_events)
  // and a rename makes two, so a batch of more than 8,000 photos renamed
  // without a pause overflows the queue; the catalogue then finds the new
  // names as new files and the photos' records, with their categories and
  // comments, are lost.
  RenameOutcome Run(const std::function<void()> &pause = {});
  static constexpr size_t kPauseInterval = 1000;

 private:
  // The key of a file name in a folder, for the maps of the check.
  static wxString Key(const wxString &folder, const wxString &name);

  std::vector<RenameSource> m_photos;
  std::vector<RenameRow> m_rows;
  // Row whose old name row i takes (it must move first), -1 for none.
  std::vector<int> m_after;
  // The folded names of SetRecordedNames by Key, each with its exact names.
  std::unordered_map<wxString, std::vector<wxString>> m_recorded;
  size_t m_refused = 0;
  size_t m_renames = 0;
};
