// The change strings of the queue applied to the catalogue's photo records:
// files that appear, change, disappear or get a new name in the catalogued
// folders.
#include "catalogue/changes.h"

#include <algorithm>

#include <wx/filename.h>
#include <wx/intl.h>

#include "catalogue/descriptIon.h"
#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/picturefolders.h"
#include "catalogue/thumbnailpath.h"

namespace {

// The consumed prefix of the queue is removed once it exceeds the rest by
// more than this many strings.
constexpr size_t kCompactionSlack = 128;

#ifdef __WINDOWS__
// `path` with the catalogue's separator: only Windows paths carry backslashes.
wxString CataloguePath(const wxString &path)
{
  wxString converted = path;
  converted.Replace("\\", "/");
  return converted;
}

// Splits a path into its folder (before the last '/') and name (after it).
void SplitPath(const wxString &path, wxString &folder, wxString &name)
{
  const size_t slash = path.rfind('/');
  if (slash == wxString::npos) {
    folder.clear();
    name = path;
  } else {
    folder = path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}
#endif

// Splits the path that the `length` characters of `change` from `at` on
// are into its folder (before the last '/') and name (after it; the whole
// path when it holds no '/'), without a copy of the path first.  On Windows
// its backslashes become '/' before.
void SplitPathOf(const wxString &change, size_t at, size_t length, wxString &folder, wxString &name)
{
#ifdef __WINDOWS__
  SplitPath(CataloguePath(change.substr(at, length)), folder, name);
#else
  const size_t slash = length == 0 ? wxString::npos : change.rfind('/', at + length - 1);
  if (slash == wxString::npos || slash < at) {
    folder.clear();
    name = change.substr(at, length);
  } else {
    folder = change.substr(at, slash - at);
    name = change.substr(slash + 1, at + length - slash - 1);
  }
#endif
}

// Whether `name` may be the name of a photo of `folder`: a plain file name
// whose path can stand in keys, change strings and the line-based files.  A
// folder holding '|' would even change which location its key names.
bool IsUsablePhotoPath(const wxString &folder, const wxString &name)
{
  return !folder.empty() && IsPlainFileName(name) && IsCatalogueSafeName(folder) &&
         IsCatalogueSafeName(name);
}

// The folder location whose folder is `folder`, found by name and parent
// path as every key is; null when the catalogue has none.
MyCategory *FindFolderLocation(MyKivora &kivora, const wxString &folder)
{
  MyKivora::FolderLocationFound &last = kivora.m_lastFolderLocation;
  const uint64_t changes = kivora.m_sortedCategories.Changes();
  if (!last.valid || last.changes != changes || last.folder != folder || last.locationsName != LocationsName()) {
    MyCategory probe(wxS("||") + LocationsName() + wxS("/") + FolderToCategoryPath(folder), nullptr);
    last.index = kivora.m_sortedCategories.Index(&probe);
    last.folder = folder;
    last.locationsName = LocationsName();
    last.changes = changes;
    last.valid = true;
  }
  const int index = last.index;
  if (index < 0)
    return nullptr;
  MyCategory *location = kivora.m_sortedCategories[static_cast<size_t>(index)];
  // A plain category below "Locations" holds no folder.
  return (location->m_flags & CAT_FOLDER) ? location : nullptr;
}

// Files `photo` under special slot `slot` (put into the tree on first use),
// not quietly unless `quiet`, when the slot gives a category.
void FileUnderSpecial(MyKivora &kivora, int slot, MyKivoraItem *photo, bool quiet = false)
{
  if (MyCategory *special = kivora.GetSpecialCategory(slot))
    kivora.AssignCategory(special, photo, quiet);
}

// Queues `photo` for automatic filing unless it waits there already.  The
// listings of a start queue every photo of every folder one after the other,
// folder by folder, and names repeat across folders, so the photos of one
// folder go all over the queue: deferred, they are merged in batches.
void QueueForFiling(MyKivora &kivora, MyKivoraItem *photo)
{
  kivora.m_autoQueue.AddUnlessHeldDeferred(photo);
}

// The index of `photo` in the shown list, -1 when it is not shown.
int ShownIndex(const MyKivora &kivora, MyKivoraItem *photo) { return kivora.m_shownPhotos.IndexOfPointer(photo); }

// A new photo record of `location` for the file `name` of `folder`, in the
// catalogue and, when it passes the filter, in the shown list.
MyKivoraItem *AddNewPhoto(MyKivora &kivora, MyCategory *location, const wxString &folder,
                          const wxString &name)
{
  // CD database folders are relative to the program folder.
  DescriptIonMap comments = ReadDescriptIon(AbsoluteCataloguePath(folder));
  auto *photo = new MyKivoraItem(folder, name);
  kivora.AssignCategory(location, photo, false);
  if (location->m_flags & CAT_READONLY)
    photo->m_flags |= ITEM_READONLY;
  else
    FileUnderSpecial(kivora, SPECIAL_NEW, photo);
  if (!(location->m_flags & CAT_CD))
    QueueForFiling(kivora, photo);
  const wxString comment = FindDescriptIonComment(comments, name);
  if (!comment.empty()) {
    if (!photo->m_comment.empty())
      photo->m_comment += "\n";
    photo->m_comment += comment;
    // Merged again at every start where no database can keep it.
    FileUnderSpecial(kivora, SPECIAL_COMMENTS, photo, HoldsNoDatabase(location));
  }
  FreeDescriptIonMap(comments);

  kivora.m_photos.Add(photo);
  kivora.FilterItem(photo);
  return photo;
}

// The record of `photo`'s file that a location of another mount point of
// the same medium took over earlier in this run: a photo of another folder
// that holds `database` and whose file is gone (the medium was unmounted
// there and mounted here).  Its exact name first, else the one whose name
// differs in case alone; null when there is none, or twins.
MyKivoraItem *RecordOfEarlierMount(MyKivora &kivora, const MyCategory *database,
                                   const MyKivoraItem *photo)
{
  const std::vector<MyKivoraItem *> &photos = kivora.m_photos.Items();
  // The order of m_photos compares names without case first.
  const auto before = [](const MyKivoraItem *a, const MyKivoraItem *b) {
    return a->m_name.CmpNoCase(b->m_name) < 0;
  };
  const auto range = std::equal_range(photos.begin(), photos.end(), photo, before);
  MyKivoraItem *exact = nullptr, *other = nullptr;
  int others = 0;
  for (auto at = range.first; at != range.second; ++at) {
    MyKivoraItem *record = *at;
    if (record == photo || !(record->m_flags & ITEM_CDRECORD) ||
        record->m_folder == photo->m_folder ||
        std::find(record->m_categories.begin(), record->m_categories.end(), database) ==
            record->m_categories.end() ||
        wxFileName::Exists(PhotoFilePath(*record)))
      continue;
    if (record->m_name == photo->m_name)
      exact = record;
    else
      ++others, other = record;
  }
  return exact ? exact : others == 1 ? other : nullptr;
}

// A photo of a read-only folder that mirrors a CD database (location->m_link)
// takes over the database's record of the same file name: its categories
// (quietly) and its comment, and the record leaves the catalogue (files
// untouched).  Without
// a record the photo is new to the database too: "New" and the database's
// location.  Either way the photo is now the database's record.
void TakeOverCdRecord(MyKivora &kivora, MyCategory *location, MyKivoraItem *photo)
{
  MyCategory *database = location->m_link;
  const wxString folder =
      CategoryPathToFolder(database->GetPath().AfterFirst('/'), (database->m_flags & CAT_CD) != 0);
  const int found = kivora.FindRecordOfFile(folder, photo->m_name);
  MyKivoraItem *record = found >= 0 ? kivora.m_photos[static_cast<size_t>(found)] : nullptr;
  if (!record || record == photo) {
    // The medium mounted at another mount point than before in this run:
    // the record is the photo of the old mount point, whose location it
    // leaves first (it is not this photo's location).  Left there, both
    // would be saved into the database as two records of one file.
    record = RecordOfEarlierMount(kivora, database, photo);
    if (record) {
      const std::vector<MyCategory *> held = record->m_categories;
      for (MyCategory *category : held)
        if ((category->m_flags & CAT_FOLDER) && category != database)
          kivora.UnassignCategory(category, record);
    }
  }
  if (!record || record == photo) {
    FileUnderSpecial(kivora, SPECIAL_NEW, photo);
    kivora.AssignCategory(database, photo, false);
  } else {
    kivora.CopyCategories(record, photo, true);
    // The record's comment first; what the medium's descript.ion gave the
    // photo follows unless the record holds it already.
    const wxString fromMedium = photo->m_comment;
    photo->m_comment = record->m_comment;
    MergeComment(photo, fromMedium);
    kivora.RemoveItem(record, false);
  }
  photo->m_flags |= ITEM_READONLY | ITEM_CDRECORD;
}

// A file of `folder` appeared or was modified.
int HandleAppeared(MyKivora &kivora, const wxString &folder, const wxString &name)
{
  if (!IsUsablePhotoPath(folder, name))
    return IDLE_WORK_DONE;
  MyCategory *location = FindFolderLocation(kivora, folder);
  if (!location)
    return IDLE_WORK_DONE; // not a folder of the catalogue: dropped

  const int known = kivora.FindItem(folder, name);
  const bool isNew = known < 0;
  MyKivoraItem *photo = nullptr;
  if (isNew) {
    photo = AddNewPhoto(kivora, location, folder, name);
  } else {
    photo = kivora.m_photos[static_cast<size_t>(known)];
    if (!(location->m_flags & CAT_READONLY))
      QueueForFiling(kivora, photo);
    // Only a slot that is in the tree can have been given to a photo.
    bool wasLost = false;
    if (kivora.IsSpecialInTree(SPECIAL_LOST))
      wasLost = kivora.UnassignCategory(kivora.m_specialCategories[SPECIAL_LOST], photo) >= 0;
    // A file that is back may hold another picture; its record forgot the
    // old file's time and size, so the thumbnail check cannot tell.
    if (wasLost)
      kivora.NotePictureChanged(photo);
    const int shown = wasLost ? ShownIndex(kivora, photo) : -1;
    if (shown >= 0) {
      // The file is back, perhaps with other content: its present time and
      // size are adopted and a stale thumbnail is made again before the cell
      // is redrawn.
      kivora.CheckListedThumbnail(photo);
      return shown;
    }
  }

  if ((location->m_flags & CAT_READONLY) && location->m_link)
    TakeOverCdRecord(kivora, location, photo);
  kivora.CheckListedThumbnail(photo);

  // Taken now: a record that left the shown list may have moved the photo.
  const int shown = ShownIndex(kivora, photo);
  if (shown < 0)
    return IDLE_WORK_DONE;
  return isNew ? shown : IDLE_RELAYOUT;
}

// A file of `folder` is gone: its photo stays in the catalogue under "Lost".
int HandleGone(MyKivora &kivora, const wxString &folder, const wxString &name)
{
  const int known = kivora.FindItem(folder, name);
  if (known < 0)
    return CHANGE_UNKNOWN_PHOTO;
  MyKivoraItem *photo = kivora.m_photos[static_cast<size_t>(known)];
  // What a look found of the file before is no longer so.
  photo->m_seen.state = 0;
  FileUnderSpecial(kivora, SPECIAL_LOST, photo);
  // When the file comes back, its time and size are adopted anew.
  photo->m_fileTime = wxDateTime(wxLongLong(0));
  photo->m_fileSize = 0;
  return IDLE_RELAYOUT;
}

} // namespace

ParsedChange ParseChange(const wxString &change)
{
  ParsedChange parsed;
  if (change.empty())
    return parsed;
  const wxUniChar first = change[0];
  if (first == '>' || first == '<') {
    parsed.kind = first == '>' ? ParsedChange::Appeared : ParsedChange::Modified;
    SplitPathOf(change, 1, change.length() - 1, parsed.folder, parsed.name);
    return parsed;
  }
  if (change.Last() == '>') {
    parsed.kind = ParsedChange::Gone;
    SplitPathOf(change, 0, change.length() - 1, parsed.folder, parsed.name);
    return parsed;
  }
  const size_t arrow = change.find('>');
  if (arrow == wxString::npos)
    return parsed;
  parsed.kind = ParsedChange::Renamed;
  SplitPathOf(change, 0, arrow, parsed.folder, parsed.name);
  wxString newFolder;
  SplitPathOf(change, arrow + 1, change.length() - arrow - 1, newFolder, parsed.newName);
  return parsed;
}

bool TakeNextChange(MyKivora &kivora, wxString &change)
{
  wxArrayString &queue = kivora.m_changes;
  const size_t count = queue.GetCount();
  const size_t i = kivora.m_changeIndex < 0 ? 0 : static_cast<size_t>(kivora.m_changeIndex);
  if (i >= count)
    return false;
  const size_t unconsumed = count - i;
  change = queue[i];
  kivora.m_changeIndex = static_cast<int>(i + 1);
  if (i + 1 > unconsumed + kCompactionSlack || unconsumed == 1) {
    queue.RemoveAt(0, i + 1);
    kivora.m_changeIndex = 0;
  }
  return true;
}

int HandleChange(MyKivora &kivora, const wxString &change)
{
  const ParsedChange parsed = ParseChange(change);
  switch (parsed.kind) {
  case ParsedChange::Appeared:
  case ParsedChange::Modified:
    return HandleAppeared(kivora, parsed.folder, parsed.name);
  case ParsedChange::Gone:
    return HandleGone(kivora, parsed.folder, parsed.name);
  case ParsedChange::Renamed: {
    const int known = kivora.FindItem(parsed.folder, parsed.name);
    if (known < 0)
      return CHANGE_UNKNOWN_PHOTO;
    // The file left its old name for one no record can hold: for the
    // catalogue it is gone.
    if (!IsPlainFileName(parsed.newName) || !IsCatalogueSafeName(parsed.newName))
      return HandleGone(kivora, parsed.folder, parsed.name);
    kivora.RenamePhoto(kivora.m_photos[static_cast<size_t>(known)], parsed.newName);
    return IDLE_RELAYOUT;
  }
  case ParsedChange::Malformed:
    break;
  }
  return CHANGE_UNKNOWN_PHOTO;
}
