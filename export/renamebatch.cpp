#include "export/renamebatch.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>

#include <unordered_map>

#include <wx/filefn.h>
#include <utility>

#include "catalogue/renamejournal.h"
#include "files/fileutil.h"
#include "files/paths.h"
#include "files/renamefile.h"

wxString ComputeNewName(const wxString &name, const wxString &search, const wxString &replacement)
{
  if (search.empty())
    return name;
  const size_t at = name.find(search);
  if (at == wxString::npos)
    return name;
  wxString result = name.substr(0, at);
  result += replacement;
  result += name.substr(at + search.length());
  return result;
}

RenameBatch::RenameBatch(std::vector<RenameSource> photos) : m_photos(std::move(photos))
{
  m_rows.resize(m_photos.size());
  m_after.assign(m_photos.size(), -1);
  for (size_t i = 0; i < m_photos.size(); ++i)
    m_rows[i].oldName = m_rows[i].newName = m_photos[i].name;
}

wxString RenameBatch::Key(const wxString &folder, const wxString &name)
{
  wxString key = folder;
  key += '/';
  key += name;
  return key;
}

namespace {

wxString FilePath(const wxString &folder, const wxString &name)
{
  if (folder.empty())
    return AbsoluteCataloguePath(name);
  return AbsoluteCataloguePath(folder + wxFILE_SEP_PATH + name);
}

// Whether the file system can take `name` as one name: it can be encoded,
// and its bytes fit NAME_MAX (a longer one fails with ENAMETOOLONG, and on a
// FAT or ISO 9660 medium the limit is lower still in characters, never
// higher in bytes).
bool FitsTheFileSystem(const wxString &name)
{
  const std::string native = NativePath(name);
  return !native.empty() && native.size() <= NAME_MAX;
}

// The letter-case-folded form of a file name: the catalogue tells its photos
// apart by name without regard to case, and so do the FAT and ISO 9660 media
// that photos are exported to.
wxString Folded(const wxString &name) { return name.Lower(); }

// The entries of `folder` (a native path) by their folded names; empty when
// it cannot be read.  Names not in the file system's encoding are left out:
// no new name typed by the user can be one of them.
std::unordered_map<wxString, std::vector<wxString>> FoldedEntries(const wxString &folder)
{
  std::unordered_map<wxString, std::vector<wxString>> entries;
  const std::string native = NativePath(folder);
  DIR *dir = native.empty() ? nullptr : opendir(native.c_str());
  if (!dir)
    return entries;
  while (const struct dirent *entry = readdir(dir)) {
    const wxString name(entry->d_name, *wxConvFileName);
    if (!name.empty() && name != "." && name != "..")
      entries[Folded(name)].push_back(name);
  }
  closedir(dir);
  return entries;
}

} // namespace

wxString RenameBatch::OldPath(size_t i) const { return FilePath(m_photos[i].folder, m_rows[i].oldName); }

wxString RenameBatch::NewPath(size_t i) const { return FilePath(m_photos[i].folder, m_rows[i].newName); }

void RenameBatch::SetRecordedNames(const std::vector<RenameSource> &records)
{
  m_recorded.clear();
  std::unordered_map<wxString, bool> folders;
  for (const RenameSource &photo : m_photos)
    folders.emplace(photo.folder, true);
  for (const RenameSource &record : records)
    if (folders.count(record.folder))
      m_recorded[Key(record.folder, Folded(record.name))].push_back(record.name);
}

void RenameBatch::Check(const wxString &search, const wxString &replacement)
{
  std::vector<wxString> names(m_rows.size());
  for (size_t i = 0; i < m_rows.size(); ++i)
    names[i] = ComputeNewName(m_rows[i].oldName, search, replacement);
  CheckNames(names);
}

void RenameBatch::CheckNames(const std::vector<wxString> &newNames)
{
  const size_t n = m_photos.size();
  m_after.assign(n, -1);

  // Each row on its own: the new name, and whether it is one at all.
  std::unordered_map<wxString, int> byOldName;
  std::unordered_map<wxString, int> byNewName; // the first row of each new name, -2 once a second came
  byOldName.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    RenameRow &row = m_rows[i];
    row.newName = i < newNames.size() ? newNames[i] : row.oldName;
    byOldName.emplace(Key(m_photos[i].folder, row.oldName), static_cast<int>(i));
    if (row.newName == row.oldName)
      row.verdict = RenameVerdict::kUnchanged;
    else if (!IsNewPhotoFileName(row.newName))
      row.verdict = RenameVerdict::kBadName;
    else if (!FitsTheFileSystem(row.newName))
      row.verdict = RenameVerdict::kTooLong;
    else
      row.verdict = RenameVerdict::kRename;
  }

  // Two rows getting one name, in any letter case: both are refused, since
  // neither may win (the catalogue would take the second for a rename onto
  // the first and drop the first one's record).
  for (size_t i = 0; i < n; ++i) {
    if (m_rows[i].verdict != RenameVerdict::kRename)
      continue;
    const auto [it, added] =
        byNewName.emplace(Key(m_photos[i].folder, Folded(m_rows[i].newName)), static_cast<int>(i));
    if (!added) {
      m_rows[i].verdict = RenameVerdict::kDuplicate;
      if (it->second >= 0)
        m_rows[static_cast<size_t>(it->second)].verdict = RenameVerdict::kDuplicate;
      it->second = -2;
    }
  }

  // The file under its old name: one that is gone would stop the walk
  // halfway, with the rows before it renamed and those after it not.  What
  // took the name of a photo whose file went (a folder, a named pipe, a
  // link to one: files/fileutil.h, NameHolds) is not the photo, and is not
  // renamed for it.
  for (size_t i = 0; i < n; ++i) {
    RenameRow &row = m_rows[i];
    if (row.verdict != RenameVerdict::kRename)
      continue;
    const std::string source = NativePath(OldPath(i));
    struct stat st;
    if (source.empty())
      continue;
    if (lstat(source.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR)
        row.verdict = RenameVerdict::kMissing;
    } else {
      const NameHolds holds = WhatNameHolds(OldPath(i));
      if (holds == NameHolds::Folder || holds == NameHolds::Other)
        row.verdict = RenameVerdict::kMissing;
    }
  }

  // The new name on disk: free, the old name of another row (which then must
  // move first), the same entry under another spelling, or another file's.
  std::unordered_map<wxString, std::unordered_map<wxString, std::vector<wxString>>> listings;
  for (size_t i = 0; i < n; ++i) {
    RenameRow &row = m_rows[i];
    if (row.verdict != RenameVerdict::kRename)
      continue;
    const auto other = byOldName.find(Key(m_photos[i].folder, row.newName));
    if (other != byOldName.end()) {
      m_after[i] = other->second;
      continue;
    }
    const std::string target = NativePath(NewPath(i));
    struct stat st;
    if (!target.empty() && lstat(target.c_str(), &st) == 0) {
      // Found: another file's, or on a disk blind to case the photo's own
      // under its old spelling, whose case the rename changes.
      row.verdict =
          IsSameDirectoryEntry(OldPath(i), NewPath(i)) ? RenameVerdict::kRename : RenameVerdict::kTaken;
      continue;
    }
    // Free under its exact spelling; another entry of the folder may still
    // have it in other letter case ("IMG.jpg" beside a new "img.jpg").  The
    // file system keeps both, but the catalogue holds one record per name
    // without regard to case: it would take the rename for one onto the
    // other file and drop that file's record with its categories and
    // comment.  Such a name counts as taken, unless it is the photo's own
    // old name or that of a row that moves away.
    const wxString folder = OldPath(i).BeforeLast(wxFILE_SEP_PATH);
    auto listing = listings.find(folder);
    if (listing == listings.end())
      listing = listings.emplace(folder, FoldedEntries(folder)).first;
    const auto same = listing->second.find(Folded(row.newName));
    static const std::vector<wxString> kNone;
    for (const wxString &entry : same == listing->second.end() ? kNone : same->second) {
      if (entry == row.oldName)
        continue;
      // A row that keeps this name after all turns the wait into kTaken
      // below.
      const auto mover = byOldName.find(Key(m_photos[i].folder, entry));
      if (mover != byOldName.end() && m_after[i] < 0) {
        m_after[i] = mover->second;
        continue;
      }
      row.verdict = RenameVerdict::kTaken;
      m_after[i] = -1;
      break;
    }
    if (row.verdict != RenameVerdict::kRename || m_after[i] >= 0)
      continue;
    // Free on disk, but perhaps a photo's whose file is gone: the catalogue
    // would take the rename for one onto that photo and drop its record,
    // with the categories and comment it keeps until the file is back.
    const auto recorded = m_recorded.find(Key(m_photos[i].folder, Folded(row.newName)));
    if (recorded == m_recorded.end())
      continue;
    for (const wxString &name : recorded->second) {
      // The photo's own record, or one of a row of the batch (which the
      // checks above dealt with).
      if (name == row.oldName || byOldName.count(Key(m_photos[i].folder, name)))
        continue;
      row.verdict = RenameVerdict::kRecorded;
      break;
    }
  }

  // A row that takes another row's old name stands or falls with that row.
  // Each row waits for at most one other, so the waits form chains, and a
  // chain that comes back to itself is a ring.  Walked without recursion: a
  // chain may run through the whole batch.
  std::vector<char> state(n, 0); // 0 not yet, 1 on the current chain, 2 settled
  std::vector<size_t> chain;
  for (size_t start = 0; start < n; ++start) {
    chain.clear();
    size_t k = start;
    bool ring = false;
    while (true) {
      if (state[k] == 2)
        break;
      if (state[k] == 1) {
        ring = true;
        break;
      }
      if (m_rows[k].verdict != RenameVerdict::kRename || m_after[k] < 0) {
        state[k] = 2;
        break;
      }
      state[k] = 1;
      chain.push_back(k);
      k = static_cast<size_t>(m_after[k]);
    }
    size_t settledFrom = chain.size();
    if (ring) {
      // k is on the chain: it and every row after it form the ring.
      size_t at = 0;
      while (chain[at] != k)
        ++at;
      for (size_t r = at; r < chain.size(); ++r) {
        m_rows[chain[r]].verdict = RenameVerdict::kBlocked;
        state[chain[r]] = 2;
      }
      settledFrom = at;
    }
    for (size_t r = settledFrom; r-- > 0;) {
      const size_t row = chain[r];
      const RenameVerdict waitedFor = m_rows[static_cast<size_t>(m_after[row])].verdict;
      if (waitedFor == RenameVerdict::kUnchanged)
        m_rows[row].verdict = RenameVerdict::kTaken; // that file keeps the name
      else if (waitedFor != RenameVerdict::kRename)
        m_rows[row].verdict = RenameVerdict::kBlocked;
      state[row] = 2;
    }
  }

  m_refused = m_renames = 0;
  for (const RenameRow &row : m_rows) {
    if (IsRefused(row.verdict))
      ++m_refused;
    else if (row.verdict == RenameVerdict::kRename)
      ++m_renames;
  }
}

RenameOutcome RenameBatch::Run(const std::function<void()> &pause)
{
  RenameOutcome outcome;
  if (!CanRun())
    return outcome;
  outcome.ran = true;
  outcome.planned = m_renames;

  // From the last row to the first, each after the row whose name it takes.
  const size_t n = m_rows.size();
  std::vector<size_t> order;
  order.reserve(m_renames);
  std::vector<char> placed(n, 0);
  std::vector<size_t> chain;
  for (size_t i = n; i-- > 0;) {
    chain.clear();
    for (size_t k = i; !placed[k] && m_rows[k].verdict == RenameVerdict::kRename;) {
      placed[k] = 1;
      chain.push_back(k);
      if (m_after[k] < 0)
        break;
      k = static_cast<size_t>(m_after[k]);
    }
    for (size_t r = chain.size(); r-- > 0;)
      order.push_back(chain[r]);
  }

  // Each folder's database is kept in step through a journal of its renames
  // (renamejournal.h): written before the first rename, finished with the
  // renames made after the walk, and finished at the folder's next load if
  // the program dies in between.
  std::unordered_map<wxString, std::vector<JournalRename>> journals;
  std::vector<wxString> folders; // in the order met, so each is finished once
  for (const size_t row : order) {
    auto [it, added] = journals.try_emplace(m_photos[row].folder);
    if (added)
      folders.push_back(m_photos[row].folder);
    it->second.push_back({m_rows[row].oldName, m_rows[row].newName});
  }
  for (const wxString &folder : folders)
    BeginRenameJournal(folder,
                       journals[folder]); // without one, the catalogue's save alone keeps them

  std::unordered_map<wxString, size_t> made;
  for (size_t at = 0; at < order.size(); ++at) {
    const size_t row = order[at];
    if (RenameWithoutReplacing(OldPath(row), NewPath(row))) {
      ++outcome.renamed;
      ++made[m_photos[row].folder];
      if (pause && outcome.renamed % kPauseInterval == 0)
        pause();
      continue;
    }
    outcome.error = errno;
    outcome.failedRow = static_cast<int>(row);
    outcome.notRenamed.assign(order.begin() + static_cast<long>(at), order.end());
    break;
  }
  const int error = errno;
  for (const wxString &folder : folders)
    FinishRenameJournal(folder, made[folder]);
  errno = error;
  return outcome;
}
