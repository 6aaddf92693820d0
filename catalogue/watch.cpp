// The file-system watcher: folder listing, the watched set and the change
// strings made from the toolkit's notifications.
#include "catalogue/watch.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <iterator>

#include "catalogue/picturefolders.h"
#include "core/store.h"
#include "files/fileutil.h"
#include "files/paths.h"
#include "files/programdir.h"

wxBEGIN_EVENT_TABLE(MyWatch, wxFileSystemWatcher)
  EVT_FSWATCHER(wxID_ANY, MyWatch::OnFileSystemEvent)
wxEND_EVENT_TABLE()

// Paths are resolved against the program folder when they are relative
// (AbsoluteCataloguePath): it is the working directory of the program, but
// resolving here keeps the listing, the toolkit's watch, the file tests and
// the relative look-up of the notifications on one base.
namespace {

// The events that the watcher asks for: create | delete | rename | modify.
constexpr int kWatchedEvents =
    wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME | wxFSW_EVENT_MODIFY;

// The toolkit's name of the watch of `folder`: a folder name, absolute.
wxFileName WatchName(const wxString &folder)
{
  return wxFileName::DirName(AbsoluteCataloguePath(folder) + wxFILE_SEP_PATH);
}

// What a notification path holds now (files/fileutil.h).
NameHolds HoldsOf(const wxFileName &path)
{
  return WhatNameHolds(AbsoluteCataloguePath(
      path.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + path.GetFullName()));
}

// Whether a notification path names something that is no picture file now:
// a folder, a named pipe, a socket, a device, a link to one of them or to
// nothing.  Such a thing is no photo: its creation or change is not
// followed, and a photo whose name it took is lost.
bool HoldsNoFile(const wxFileName &path)
{
  const NameHolds holds = HoldsOf(path);
  return holds != NameHolds::Nothing && holds != NameHolds::File;
}

// How long after a notification of a name that the toolkit could not read its
// folder is listed for such names (ListNotedFolders), in milliseconds.  A copy
// writes its file in many pieces, each a notification of its own, and a
// copy of a card gives hundreds: the listings come at most four times a
// second per folder (the timer is not started again while it runs), and a
// copied file is in the queue within a quarter of a second.
constexpr int kLostNameDelayMs = 250;

// Whether `raw` is "." or "..".
bool IsDotEntry(const char *raw)
{
  return raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'));
}

// Whether the toolkit's notifications lose the file name `raw` (native
// bytes): it reads their names with the C library's conversion, and a name
// that conversion refuses comes as the name of the folder.
bool LosesName(const char *raw) { return wxString(raw, wxConvLibc).empty(); }

// The native name `raw` as the catalogue names the file.
wxString NameOf(const std::string &raw) { return wxString(raw.c_str(), *wxConvFileName); }

// The names of `from` that `to` lacks.
std::vector<std::string> NamesMissingFrom(const std::set<std::string> &from,
                                          const std::set<std::string> &to)
{
  std::vector<std::string> missing;
  std::set_difference(from.begin(), from.end(), to.begin(), to.end(), std::back_inserter(missing));
  return missing;
}

} // namespace

// The log target while the base watcher starts: the toolkit's watcher opens
// its notification service (an inotify instance) in its constructor and
// logs an error when the system refuses one, which the GUI's log target
// would show as a message box at the next idle time; the service's failure
// is known by that message alone.  Logging is on meanwhile (an outer
// wxLogNull would hide the failure from this target too), and the previous
// target and state come back when this goes.
struct MyWatch::ToolkitStart : public wxLog {
  ToolkitStart() : m_enabled(wxLog::EnableLogging(true)), m_previous(wxLog::SetActiveTarget(this)) {}
  ~ToolkitStart() override
  {
    wxLog::SetActiveTarget(m_previous);
    wxLog::EnableLogging(m_enabled);
  }
  ToolkitStart(const ToolkitStart &) = delete;
  ToolkitStart &operator=(const ToolkitStart &) = delete;

  bool failed = false; // an error was logged

 protected:
  void DoLogRecord(wxLogLevel level, const wxString &, const wxLogRecordInfo &) override
  {
    if (level <= wxLOG_Error)
      failed = true;
  }

 private:
  const bool m_enabled;
  wxLog *const m_previous;
};

MyWatch::MyWatch(wxArrayString *changes, const wxString &extensions)
    : MyWatch(changes, extensions, ToolkitStart())
{
}

MyWatch::MyWatch(wxArrayString *changes, const wxString &extensions, ToolkitStart &&start)
    : m_changes(changes), m_extensionText(extensions), m_folders(EPatrieInit(1024)),
      m_started(!start.failed)
{
  for (const wxString &extension : SplitPictureExtensions(extensions))
    m_extensions.Add(extension);
}

MyWatch::~MyWatch()
{
  // A watch whose folder went away (an unmounted medium) may fail to go; the
  // toolkit would log that.
  wxLogNull quiet;
  RemoveAll();
  EPatrieFree(m_folders);
}

bool MyWatch::IsPictureExtension(const wxString &extension) const
{
  for (const wxString &known : m_extensions) {
    if (known.IsSameAs(extension, false))
      return true;
  }
  return false;
}

bool MyWatch::IsPictureFile(const wxFileName &path) const
{
  return IsPictureExtension(path.GetExt()) && IsCatalogueSafeName(path.GetFullPath());
}

size_t MyWatch::FindFolder(const wxString &folder) const
{
  const wxScopedCharBuffer key = folder.utf8_str();
  return EPatrieFind(m_folders, key.data(), key.length());
}

bool MyWatch::FindFolderOf(wxFileName &path) const
{
  if (FindFolder(path.GetPath(wxPATH_GET_VOLUME)) != E_NPOS)
    return true;
  if (!path.IsAbsolute())
    return false;
  wxFileName relative(path);
  if (!relative.MakeRelativeTo(CatalogueProgramDir()) ||
      FindFolder(relative.GetPath(wxPATH_GET_VOLUME)) == E_NPOS)
    return false;
  path = relative;
  return true;
}

void MyWatch::ListFolder(const wxString &folder, bool watched, const wxArrayString *only)
{
  if (m_extensions.empty())
    return;
  const wxString absolute = AbsoluteCataloguePath(folder);
  if (absolute.empty() || !wxDirExists(absolute))
    return;
  // Every path of the listing starts with the folder, and whether a path may
  // stand in a change string is asked of each character alone: a folder
  // that may not lists nothing, and of the others only the names are asked.
  if (!IsCatalogueSafeName(folder))
    return;
  // A folder that cannot be opened lists nothing.
  const wxCharBuffer native = absolute.fn_str();
  DIR *dir = native.data() ? opendir(native.data()) : nullptr;
  if (!dir)
    return;
  // A listing for some extensions alone is no listing of the folder for the
  // database read.
  FolderListing *const record = only ? nullptr : &m_listing;
  if (record) {
    record->folder = native.data();
    record->entries.clear();
  }
  std::set<std::string> lost; // the names the notifications lose, when watched
  bool complete = true;
  // Names of files hold no zero character, so one can end each name in the
  // echoes' list.
  std::wstring *echoes = nullptr;
  if (watched) {
    m_listedEchoes.push_back(ListedEchoes{folder, std::wstring()});
    echoes = &m_listedEchoes.back().names;
  }
  // The regular files of the folder, links to them included, in the order
  // listed: a folder, named pipe, socket or device of a picture's name (or a
  // link to one, or to nothing) is no photo, and a photo whose name it took
  // is lost.  The entry's type from the listing itself is enough for all but
  // links and entries of a file system that gives no type.
  for (;;) {
    errno = 0; // readdir tells its end from a failure by errno alone
    const dirent *entry = readdir(dir);
    if (!entry) {
      complete = errno == 0;
      break;
    }
    const char *raw = entry->d_name;
    if (IsDotEntry(raw))
      continue;
    if (record)
      record->entries.push_back(FolderListing::Entry{raw, entry->d_type});
    const wxString name(raw, *wxConvFileName);
    // A name the file-name encoding cannot decode comes out empty, and the
    // toolkit's listing then looks at the folder itself, a folder: left out.
    if (name.empty())
      continue;
    // The text after the last '.', the whole name when it has none: a file
    // named exactly "jpeg" counts as a picture.
    const wxString extension = name.AfterLast('.');
    if (!IsPictureExtension(extension) || (only && only->Index(extension, false) == wxNOT_FOUND))
      continue;
    if (!IsRegularFileEntry(dirfd(dir), entry->d_name, entry->d_type) || !IsCatalogueSafeName(name))
      continue;
    if (watched && LosesName(raw))
      lost.insert(raw);
    // ">", the folder, the separator, the name: made in one piece of room.
    wxString change;
    change.reserve(folder.length() + name.length() + 2);
    change += '>';
    change += folder;
    change += wxFILE_SEP_PATH;
    change += name;
    // Added empty and given the string's room: a copy into the queue was
    // one more allocation and copy per listed file.
    m_changes->Add(wxEmptyString);
    m_changes->Last().swap(change);
    if (echoes) {
      echoes->append(name.wx_str(), name.length());
      echoes->push_back(L'\0');
    }
  }
  closedir(dir);
  if (record)
    m_listed = true;
  if (!watched)
    return;
  std::set<std::string> &known = m_lostNames[folder];
  if (only || !complete) {
    // What was found is there; what was not may be there still.
    known.insert(lost.begin(), lost.end());
    return;
  }
  // A folder listed again in full after the system dropped notifications:
  // the files of such names that went meanwhile are gone.
  for (const std::string &raw : NamesMissingFrom(known, lost))
    Append(folder + wxFILE_SEP_PATH + NameOf(raw) + ">");
  known.swap(lost);
}

bool MyWatch::ReadLostNames(const wxString &folder, std::set<std::string> &names) const
{
  names.clear();
  const wxCharBuffer native = AbsoluteCataloguePath(folder).fn_str();
  DIR *dir = native.data() ? opendir(native.data()) : nullptr;
  if (!dir)
    return false;
  // The folder opened must be the one watched: one moved away and replaced
  // (by another folder, or a link to one) since the notification would
  // lose every file of the watched one and bring in the other's, and its
  // own notification that it went is still to come.
  struct stat st;
  const auto watched = fstat(dirfd(dir), &st) == 0
                           ? m_watchedFolders.find(FolderId(st.st_dev, st.st_ino))
                           : m_watchedFolders.end();
  if (watched == m_watchedFolders.end() || watched->second != GetCanonicalPath(WatchName(folder))) {
    closedir(dir);
    return false;
  }
  bool complete;
  for (;;) {
    errno = 0;
    const dirent *entry = readdir(dir);
    if (!entry) {
      complete = errno == 0;
      break;
    }
    const char *raw = entry->d_name;
    // The names the toolkit reads come with their own notifications and are
    // left to them.
    if (IsDotEntry(raw) || !LosesName(raw))
      continue;
    const wxString name(raw, *wxConvFileName);
    if (name.empty() || !IsPictureExtension(name.AfterLast('.')) ||
        !IsRegularFileEntry(dirfd(dir), entry->d_name, entry->d_type) || !IsCatalogueSafeName(name))
      continue;
    names.insert(raw);
  }
  closedir(dir);
  return complete;
}

bool MyWatch::PairLostNameRename(const wxString &folder, const wxString &oldName,
                                 const wxString &newName)
{
  // A listing pending: a change of such a name came that no listing has
  // seen yet, and the difference below could be that change's.
  if (m_lostNameFolders.count(folder) != 0)
    return false;
  const auto found = m_lostNames.find(folder);
  if (found == m_lostNames.end())
    return false;
  std::set<std::string> present;
  if (!ReadLostNames(folder, present))
    return false;
  const std::vector<std::string> gone = NamesMissingFrom(found->second, present);
  const std::vector<std::string> come = NamesMissingFrom(present, found->second);
  // Anything more than the rename itself (a file of such a name made,
  // deleted or renamed since, its notification still to come) leaves the
  // pair unknown.
  if (gone.size() != (oldName.empty() ? 1u : 0u) || come.size() != (newName.empty() ? 1u : 0u))
    return false;
  const wxString from = oldName.empty() ? NameOf(gone.front()) : oldName;
  const wxString to = newName.empty() ? NameOf(come.front()) : newName;
  if (from.empty() || to.empty() || from == to)
    return false;
  found->second.swap(present);
  const wxString text = folder + wxFILE_SEP_PATH;
  ForgetEchoesOfTakenListings();
  Echoes().erase(">" + text + from);
  Append(text + from + ">" + text + to);
  return true;
}

bool MyWatch::LostNameIn(const wxFileName &dir) const
{
  // A watched folder that was deleted or moved away is gone from its path,
  // or another folder stands there now: its own notification.
  FolderId id;
  if (!FolderIdOf(dir.GetPath(wxPATH_GET_VOLUME), id))
    return false;
  const auto found = m_watchedFolders.find(id);
  if (found == m_watchedFolders.end() || found->second != GetCanonicalPath(dir))
    return false;
  wxFileName inFolder(dir);
  return FindFolderOf(inFolder);
}

void MyWatch::ListLostNamesLater(const wxFileName &dir)
{
  wxFileName inFolder(dir);
  if (!FindFolderOf(inFolder))
    return;
  m_lostNameFolders.insert(inFolder.GetPath(wxPATH_GET_VOLUME));
  if (!m_lostNameTimer.IsRunning())
    m_lostNameTimer.StartOnce(kLostNameDelayMs);
}

void MyWatch::ListLostNames(const wxString &folder)
{
  if (m_extensions.empty() || FindFolder(folder) == E_NPOS || !IsCatalogueSafeName(folder))
    return;
  if (m_lostNameListingHook)
    m_lostNameListingHook(folder);
  // A listing that fails tells nothing of what went: the folder's photos
  // stay as they are, and the names known stay for the next listing.
  std::set<std::string> present;
  if (!ReadLostNames(folder, present))
    return;
  std::set<std::string> &known = m_lostNames[folder];
  const wxString text = folder + wxFILE_SEP_PATH;
  for (const std::string &raw : NamesMissingFrom(known, present))
    Append(text + NameOf(raw) + ">");
  for (const std::string &raw : present)
    Append(">" + text + NameOf(raw));
  known.swap(present);
}

void MyWatch::ListNotedFolders()
{
  std::set<wxString> folders;
  folders.swap(m_lostNameFolders);
  const size_t before = m_changes->GetCount();
  for (const wxString &folder : folders)
    ListLostNames(folder);
  // No notification comes to ask for the idle pass that takes them.
  if (m_changes->GetCount() != before)
    wxWakeUpIdle();
}

int MyWatch::AddFolder(const wxString &folder, int flags)
{
  m_listed = false;
  if (FindFolder(folder) != E_NPOS)
    return flags;
  ForgetEchoesOfTakenListings();
  int result = flags;
  const wxString absolute = AbsoluteCataloguePath(folder);
  if (!(result & WATCH_UNWATCHED) &&
      (absolute.empty() || !wxDirExists(absolute) || !wxIsWritable(absolute)))
    result |= WATCH_UNWATCHED;
  if (!(result & WATCH_UNWATCHED)) {
    // Watched before it is listed: a change while the folder is listed is
    // then seen by the listing, the watcher or both, never by neither.
    const wxScopedCharBuffer key = folder.utf8_str();
    if (m_folders == nullptr || EPatrieAdd(&m_folders, key.data(), key.length()) < 0) {
      result |= WATCH_UNWATCHED; // the set could not take it: nothing watches it
    } else {
      // A failure of the toolkit to watch is not reported; the folder stays
      // in the set, so it is not listed twice.  The toolkit's log output is
      // suppressed.  A folder the system watches already under another name
      // stays in the set too, its notifications coming under that name.
      wxLogNull quiet;
      const wxFileName name = WatchName(folder);
      if (m_started && !WatchedUnderAnotherName(name))
        Add(name, kWatchedEvents);
    }
  }
  if (m_listingHook)
    m_listingHook(folder);
  ListFolder(folder, !(result & WATCH_UNWATCHED));
  return result;
}

bool MyWatch::WatchedUnderAnotherName(const wxFileName &name)
{
  FolderId id;
  if (!FolderIdOf(name.GetPath(wxPATH_GET_VOLUME), id))
    return false;
  const wxString canonical = GetCanonicalPath(name);
  const auto found = m_watchedFolders.find(id);
  // The other name's watch still there, and that name still this folder.
  FolderId other;
  if (found != m_watchedFolders.end() && found->second != canonical &&
      m_watches.find(found->second) != m_watches.end() &&
      FolderIdOf(wxFileName::DirName(found->second).GetPath(wxPATH_GET_VOLUME), other) && other == id)
    return true;
  m_watchedFolders[id] = canonical;
  return false;
}

void MyWatch::RemoveFolder(const wxString &folder)
{
  const size_t item = FindFolder(folder);
  if (item == E_NPOS)
    return;
  // The toolkit drops the watch of a deleted folder by itself and asserts on
  // removing a path it no longer watches.
  const wxFileName name = WatchName(folder);
  if (m_watches.find(GetCanonicalPath(name)) != m_watches.end()) {
    wxLogNull quiet;
    Remove(name);
  }
  EPatrieRemove(&m_folders, item);
  m_lostNames.erase(folder);
  m_lostNameFolders.erase(folder);
}

void MyWatch::ForgetFolder(const wxFileName &dir)
{
  // A folder given both absolute and relative to the program folder is in the
  // set twice; both entries go.
  const wxString absolute = dir.GetPath(wxPATH_GET_VOLUME);
  RemoveFolder(absolute);
  wxFileName relative(dir);
  if (dir.IsAbsolute() && relative.MakeRelativeTo(CatalogueProgramDir()))
    RemoveFolder(relative.GetPath(wxPATH_GET_VOLUME));
}

wxArrayString MyWatch::WatchedFolders() const
{
  wxArrayString folders;
  if (m_folders == nullptr)
    return folders;
  // Every live node of the trie holds one folder; node 0 is the root and
  // deleted nodes have count 0.
  const EPatrieNode *nodes = EPatrieNodes(m_folders);
  const EStoreHeader *head = EStoreHead(nodes);
  const size_t slots = head->freeHead != E_NPOS ? (size_t)head->spare : head->amount;
  for (size_t n = 1; n < slots; ++n) {
    if (nodes[n].refs == 0)
      continue;
    const uint32_t key = nodes[n].key;
    folders.Add(wxString::FromUTF8((const char *)EPatrieKeyBytes(m_folders, key),
                                   EPatrieKeyLength(m_folders, key)));
  }
  return folders;
}

void MyWatch::ListAllFolders()
{
  const wxArrayString folders = WatchedFolders();
  // Notifications were lost, removals among them: the echoes of earlier
  // listings can no longer be told from new files.
  m_echoes.clear();
  m_listedEchoes.clear();
  for (const wxString &folder : folders)
    ListFolder(folder, true);
}

void MyWatch::SetExtensions(const wxString &extensions)
{
  if (extensions == m_extensionText)
    return;
  m_extensionText = extensions;
  wxArrayString now, added;
  for (const wxString &extension : SplitPictureExtensions(extensions)) {
    now.Add(extension);
    if (!IsPictureExtension(extension) && added.Index(extension, false) == wxNOT_FOUND)
      added.Add(extension);
  }
  m_extensions.swap(now);
  // The files of such names whose extension was taken out are no pictures
  // now: their going is not reported, as no change of theirs is.
  for (auto &folder : m_lostNames)
    for (auto raw = folder.second.begin(); raw != folder.second.end();)
      raw = IsPictureExtension(NameOf(*raw).AfterLast('.')) ? std::next(raw)
                                                            : folder.second.erase(raw);
  if (added.empty())
    return;
  for (const wxString &folder : WatchedFolders())
    ListFolder(folder, true, &added);
}

void MyWatch::Append(const wxString &change)
{
  if (m_changes->empty() || m_changes->Last() != change)
    m_changes->Add(change);
}

void MyWatch::ForgetEchoesOfTakenListings()
{
  if (!m_changes->empty())
    return;
  if (!m_echoes.empty())
    m_echoes = std::unordered_set<wxString>(); // the memory too
  if (!m_listedEchoes.empty())
    m_listedEchoes = std::vector<ListedEchoes>();
}

std::unordered_set<wxString> &MyWatch::Echoes()
{
  for (const ListedEchoes &listing : m_listedEchoes) {
    const wchar_t *names = listing.names.c_str();
    for (size_t at = 0; at < listing.names.size();) {
      const size_t length = wcslen(names + at);
      wxString echo;
      echo.reserve(listing.folder.length() + length + 2);
      echo += '>';
      echo += listing.folder;
      echo += wxFILE_SEP_PATH;
      echo.append(names + at, length);
      m_echoes.insert(std::move(echo));
      at += length + 1;
    }
  }
  m_listedEchoes.clear();
  return m_echoes;
}

void MyWatch::OnFileSystemEvent(wxFileSystemWatcherEvent &event)
{
  // The catalogue takes the strings at idle time.  The toolkit hands a
  // notification on from its own source in the event loop, after which no
  // idle event comes by itself: a file copied into a watched folder waited
  // for the user to move the mouse.  Whatever this notification queued asks
  // for an idle pass.
  struct WakeWhenQueued {
    const wxArrayString &changes;
    const size_t before = changes.GetCount();
    ~WakeWhenQueued()
    {
      if (changes.GetCount() != before)
        wxWakeUpIdle();
    }
  } wake{*m_changes};
  const int kind = event.GetChangeType();
  if (kind == wxFSW_EVENT_WARNING) {
    if (event.GetWarningType() == wxFSW_WARNING_OVERFLOW)
      ListAllFolders();
    return;
  }
  wxFileName path = event.GetPath();
  if (!path.HasName() && !path.HasExt()) {
    // A folder name: the toolkit reports a watched folder that was deleted or
    // moved away as the deletion of its own folder name, and a file of a
    // watched folder whose name it could not read by that folder's name
    // too.  The folder still being there tells the file's notification.
    if (kind != wxFSW_EVENT_UNMOUNT && LostNameIn(path)) {
      if (kind == wxFSW_EVENT_RENAME)
        OnRenameFromLostName(path, event.GetNewPath());
      else
        ListLostNamesLater(path);
      return;
    }
    if (kind == wxFSW_EVENT_DELETE || kind == wxFSW_EVENT_RENAME || kind == wxFSW_EVENT_UNMOUNT)
      ForgetFolder(path);
    return;
  }
  if (kind == wxFSW_EVENT_UNMOUNT) {
    ForgetFolder(wxFileName::DirName(path.GetFullPath()));
    return;
  }
  if (m_extensions.empty())
    return;
  // A deletion is followed whatever holds the name by the time it comes (a
  // folder made at once in the place of a deleted photo); a creation or a
  // change of something that is no file is not.
  if ((kind == wxFSW_EVENT_CREATE || kind == wxFSW_EVENT_MODIFY) && HoldsNoFile(path))
    return;
  const bool oldPicture = IsPictureFile(path);
  if (kind != wxFSW_EVENT_RENAME && !oldPicture)
    return;
  if (!FindFolderOf(path))
    return;
  const wxString folder = path.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
  const wxString name = path.GetFullName();
  ForgetEchoesOfTakenListings();
  // A name that leaves its folder is no echo any more: a file made under it
  // later is new.  Only a creation is ever dropped as an echo; a file moved
  // or renamed onto a listed name may bring other content.
  if (kind == wxFSW_EVENT_DELETE || kind == wxFSW_EVENT_RENAME)
    Echoes().erase(">" + folder + name);
  switch (kind) {
  case wxFSW_EVENT_CREATE:
    // The listing queued this file already when it saw it after the watch
    // began.
    if (Echoes().erase(">" + folder + name) == 0)
      Append(">" + folder + name);
    return;
  case wxFSW_EVENT_DELETE:
    Append(folder + name + ">");
    return;
  case wxFSW_EVENT_MODIFY:
    Append("<" + folder + name);
    return;
  case wxFSW_EVENT_RENAME:
    break;
  default: // access, attributes, errors
    return;
  }

  wxFileName newPath = event.GetNewPath();
  if (!newPath.HasName() && !newPath.HasExt()) {
    // Renamed to a name the toolkit could not read: the rename when the
    // folder's files of such names tell it; otherwise gone under its old
    // name, found under the new one by the listing.
    if (LostNameIn(newPath)) {
      wxFileName newFolder(newPath);
      if (oldPicture && FindFolderOf(newFolder) &&
          newFolder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) == folder &&
          PairLostNameRename(newFolder.GetPath(wxPATH_GET_VOLUME), name, wxString()))
        return;
      if (oldPicture)
        Append(folder + name + ">");
      ListLostNamesLater(newPath);
    }
    return;
  }
  // A folder never takes the place of a file by a rename: nothing to follow.
  const NameHolds newHolds = HoldsOf(newPath);
  if (newHolds == NameHolds::Folder)
    return;
  const bool newPicture = IsPictureFile(newPath);
  if (newHolds != NameHolds::Nothing && newHolds != NameHolds::File) {
    // Something else that is no file got the new name, perhaps over a
    // photo's file (a named pipe renamed onto it): no photo is under either
    // name.
    if (oldPicture)
      Append(folder + name + ">");
    if (newPicture && FindFolderOf(newPath))
      Append(newPath.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + newPath.GetFullName() +
             ">");
    return;
  }
  if ((!oldPicture && !newPicture) || !FindFolderOf(newPath))
    return;
  const wxString newFolder = newPath.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
  const wxString newName = newPath.GetFullName();
  if (!newPicture) {
    Append(folder + name + ">"); // renamed to something that is no picture
  } else if (!oldPicture) {
    Append(">" + newFolder + newName); // e.g. a temporary file renamed to a picture
  } else if (folder != newFolder) {
    // Moved between two watched folders: gone from one, appeared in the other.
    m_changes->Add(folder + name + ">");
    Append(">" + newFolder + newName);
  } else if (name != newName) {
    Append(folder + name + ">" + newFolder + newName);
  } else if (wxFileExists(AbsoluteCataloguePath(path.GetFullPath()))) {
    // Moved in from an unwatched folder: the system pairs nothing, so both
    // paths are the one of the watched side.
    Append(">" + folder + name);
  } else {
    Append(folder + name + ">"); // moved out to an unwatched folder
  }
}

void MyWatch::OnRenameFromLostName(const wxFileName &dir, const wxFileName &newPath)
{
  wxFileName oldFolder(dir);
  if (!FindFolderOf(oldFolder))
    return;
  const wxString folder = oldFolder.GetPath(wxPATH_GET_VOLUME);
  if (!newPath.HasName() && !newPath.HasExt()) {
    // To another such name, perhaps in another folder.
    if (LostNameIn(newPath)) {
      wxFileName newFolder(newPath);
      if (FindFolderOf(newFolder) && newFolder.GetPath(wxPATH_GET_VOLUME) == folder &&
          PairLostNameRename(folder, wxString(), wxString()))
        return;
      ListLostNamesLater(newPath);
    }
    ListLostNamesLater(dir);
    return;
  }
  wxFileName path(newPath);
  if (m_extensions.empty() || HoldsNoFile(path) || !IsPictureFile(path) || !FindFolderOf(path)) {
    ListLostNamesLater(dir); // gone, as it is for the listing
    return;
  }
  if (path.GetPath(wxPATH_GET_VOLUME) == folder &&
      PairLostNameRename(folder, wxString(), path.GetFullName()))
    return;
  // As a rename of a file that is no picture: the new name appeared; the
  // listing finds the old one gone.
  Append(">" + path.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + path.GetFullName());
  ListLostNamesLater(dir);
}
