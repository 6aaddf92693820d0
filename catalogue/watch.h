// MyWatch: the catalogue's file-system watcher.  It lists each folder that the
// catalogue loads and, while the program runs, turns the system's change
// notifications for the picture files of the watched folders into change
// strings appended to the catalogue's queue (MyKivora::m_changes).  It never
// touches a photo record; the idle step consumes the strings one at a time.
//
// Change strings.  One string describes one change of one picture file; a path
// is the file's full path in native form, absolute or relative to the program
// folder when its folder was given in that form:
//   ">" path          the file appeared (created, moved in, or found listing)
//   "<" path          the file was modified
//   path ">"          the file is gone (deleted, or moved into another folder)
//   old ">" new       the file got a new name in the same folder
// A consumer tells them apart by the first character ('<' or '>'), then by the
// last ('>'), and otherwise splits at the first '>'.  Paths holding '<', '>',
// '|', CR or LF would break these forms (and the catalogue's keys and
// line-based files), so such files are neither listed nor reported.
//
// The toolkit's watcher needs an active event loop when it is constructed (it
// asserts otherwise) and delivers its notifications through that loop on the
// GUI thread, so OnFileSystemEvent runs between idle steps and needs no lock.
// Nothing here shows a message; the toolkit's own log output about folders
// that cannot be opened or watched is suppressed.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/fswatcher.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "core/patrie.h"
#include "files/fileutil.h"
#include "files/folderlisting.h"

// The one flag of MyWatch::AddFolder, in and out: asked for, the folder is
// listed but not watched; returned, the folder is not being watched.
enum { WATCH_UNWATCHED = 1 };

class MyWatch : public wxFileSystemWatcher {
 public:
  // `changes` is the catalogue's change queue; it is not owned and must
  // outlive the watcher.  `extensions` are the picture extensions without
  // dots, separated by ';' ("jpg;jpeg"), read by SplitPictureExtensions
  // (catalogue/picturefolders.h: blanks around an entry dropped, empty
  // entries left out) and compared without regard to case.  A text that
  // names no extension gives a watcher that lists and reports nothing.
  // An event loop must be active (wxEventLoopBase::GetActive()).  When the
  // system gives the toolkit no notification service (the user's limit of
  // inotify instances is reached, or the process has no file descriptor
  // left), the watcher still lists folders but watches none, and says
  // nothing: the toolkit's error message is held back, and no folder is
  // handed to the toolkit, which asserts on every folder it is asked to
  // watch without its service.
  MyWatch(wxArrayString *changes, const wxString &extensions);
  // Stops watching every folder and frees the folder set.
  ~MyWatch() override;

  // Starts watching `folder` (a path in native form without a trailing
  // separator, absolute or relative to the program folder; not recursively)
  // unless `flags` hold WATCH_UNWATCHED or the folder is missing or not
  // writable, then lists its picture files into the queue as ">" strings,
  // plain and hidden files, in the order the system lists them.  Watching
  // comes first, so a file that changes while the folder is listed is
  // reported by the watcher if the listing missed it; a file that both
  // report appearing (created after the watch began, in time for the
  // listing) is queued once, by the listing.  A folder that is watched
  // already is neither listed nor added again and gives `flags` back
  // unchanged; an unwatched one is listed again at every call.  A folder
  // that the system watches already under another name (the folder a link
  // leads to, or a link to it) is taken into the set and listed, but its
  // notifications come under that other name.  Returns
  // `flags`, with WATCH_UNWATCHED added when the folder is not being watched
  // (also when the folder set cannot take it for lack of memory).  A folder
  // that the system refuses to watch (the user's limit of inotify watches
  // is reached) stays in the set and counts as watched, as any failure of
  // the toolkit to watch: its notifications do not come.
  int AddFolder(const wxString &folder, int flags);

  // What the listing of the last AddFolder found of its folder (every
  // entry, pictures or not), for the work that follows it in the same idle
  // step; null when that call listed nothing (a folder watched already, one
  // that cannot be opened, an empty extension list).  Valid until the next
  // call that lists.
  const FolderListing *LastListing() const { return m_listed ? &m_listing : nullptr; }

  // Takes `extensions` (as the constructor's) as the picture extensions from
  // now on, for the notifications and listings to come: a file of an
  // extension taken out is no longer reported (its photo is left as it is),
  // and the watched folders are listed at once for the files of the
  // extensions added, as ">" strings.  The same text as the last one given
  // (with case) changes nothing, so the idle step can hand the setting over
  // at every call.
  void SetExtensions(const wxString &extensions);

  // For tests: `hook` runs in AddFolder between the start of the watch and
  // the listing, with the folder as given, so a test can change the folder
  // at the moment where a change races the listing.  An empty function (the
  // default) runs nothing.
  void SetListingHook(std::function<void(const wxString &folder)> hook) { m_listingHook = std::move(hook); }
  // For tests: `hook` runs in the listing that follows notifications without
  // a name, with the folder as given, before the folder is read, so a test
  // knows when it ran and can make it fail.
  void SetLostNameListingHook(std::function<void(const wxString &folder)> hook)
  {
    m_lostNameListingHook = std::move(hook);
  }

  // Stops watching `folder` (as given to AddFolder).  A folder that is not
  // watched is ignored.
  void RemoveFolder(const wxString &folder);

  // Turns one notification into at most two change strings (see the table
  // above); public so that tests can hand it synthesised events.  Besides the
  // changes of picture files:
  // - a watched folder that is deleted, moved away or unmounted leaves the
  //   watched set, so a later AddFolder lists and watches it again;
  // - after an overflow warning (the system dropped notifications) every
  //   watched folder is listed again, so no appearance is lost; the ">"
  //   strings of photos the catalogue knows already do no harm.
  // - a file whose name the toolkit cannot read (bytes that are not valid in
  //   the C library's encoding, such as Latin-1 names from an old camera
  //   card in a UTF-8 locale) comes as a notification about its folder,
  //   without a name.  While that folder is still the one watched (the
  //   deletion of a watched folder comes in the same form, but the folder is
  //   then gone or another one), the folder's files of such names are
  //   listed a moment later (at most one listing pending per folder; see
  //   kLostNameDelayMs in watch.cpp): each present one gives a ">" string,
  //   so a file created, copied or renamed to such a name appears and one
  //   modified is looked at again (the ">" strings of photos the catalogue
  //   knows do no harm), and each such name the folder's previous listing
  //   found and this one does not gives a "gone" string, so a file deleted
  //   or moved away is lost.  A listing that fails (the folder cannot be
  //   opened or read to its end) gives nothing and forgets nothing.  A
  //   rename within one folder from or to such a name (or between two) gives
  //   a rename string when the folder's files of such names, read at once,
  //   differ from its previous listing by exactly that rename and no listing
  //   of the folder is pending (so no other change of such a name is known
  //   to be unlisted); otherwise the readable side gives what a rename from
  //   or to a file that is no picture gives, and the folder is listed later.
  // A rename is judged by both names: both pictures give a rename (or, across
  // folders, a "gone" and an "appeared" string), only the old one a "gone",
  // only the new one an "appeared" string, so a save that writes a temporary
  // file and renames it to the picture's name is seen.  Notifications about
  // folders, about files outside the watched folders (subfolders included)
  // or with other extensions are ignored.  A string equal to the last one of
  // the queue is dropped, so a burst of modifications gives one "<" string,
  // and so is the creation of a file that a listing queued and whose name
  // has not been deleted or renamed away since (m_echoes).
  void OnFileSystemEvent(wxFileSystemWatcherEvent &event);

 private:
  // Catches what the toolkit logs while its watcher starts (ToolkitStart in
  // watch.cpp): made before the base is constructed, through the delegating
  // constructor's argument, and gone after the constructor's body.
  struct ToolkitStart;
  MyWatch(wxArrayString *changes, const wxString &extensions, ToolkitStart &&start);

  // Whether `extension` is one of the picture extensions.
  bool IsPictureExtension(const wxString &extension) const;
  // Whether the file of a notification path is a picture whose path can be
  // written into a change string.
  bool IsPictureFile(const wxFileName &path) const;
  // The item of `folder` in the folder set, or E_NPOS.
  size_t FindFolder(const wxString &folder) const;
  // Finds the folder of `path` in the set as given, else relative to the
  // program folder (and then makes `path` relative).  False when neither is.
  bool FindFolderOf(wxFileName &path) const;
  // Appends the ">" strings of the picture files of `folder` (with `only`,
  // of those of its extensions alone); for a watched folder (`watched`)
  // they are remembered as echoes too, and the names the notifications lose
  // in m_lostNames (a full listing replaces the folder's entry and gives the
  // "gone" strings of such names it no longer finds; one with `only` adds).
  void ListFolder(const wxString &folder, bool watched, const wxArrayString *only = nullptr);
  // Reads into `names` the native names of the picture files of `folder`
  // (as given to AddFolder) whose names the toolkit's notifications lose
  // (LosesName in watch.cpp).  False, with `names` unusable, when the folder
  // cannot be opened or read to its end, or when the folder at its path is
  // no longer the one its watch was made on.
  bool ReadLostNames(const wxString &folder, std::set<std::string> &names) const;
  // For a rename within the watched folder `folder` (as given, without a
  // trailing separator) from `oldName` to `newName`, either of which empty
  // when it is a name the toolkit lost: appends the rename string and
  // brings m_lostNames up to date when the folder's files of such names
  // differ from its last listing by exactly this rename (one name gone for
  // an empty `oldName`, none otherwise; one come for an empty `newName`,
  // none otherwise) and no listing of the folder is pending.  False, with
  // nothing done, when the rename cannot be paired so.
  bool PairLostNameRename(const wxString &folder, const wxString &oldName, const wxString &newName);
  // Whether the nameless notification path `dir` (a folder name) is a
  // watched folder that is still the folder its watch was made on: then the
  // notification is about a file whose name the toolkit could not read.
  bool LostNameIn(const wxFileName &dir) const;
  // Notes the folder of the nameless notification path `dir` (whose
  // LostNameIn holds) for ListLostNames and starts the timer unless it runs.
  void ListLostNamesLater(const wxFileName &dir);
  // Appends the ">" strings of the picture files of `folder` (as given to
  // AddFolder) whose names the toolkit's notifications lose, with the
  // repetition rule of Append.  A folder no longer watched lists nothing.
  void ListLostNames(const wxString &folder);
  // Lists the noted folders (ListLostNames) and forgets them.
  void ListNotedFolders();
  // A rename out of the watched folder `dir` (a folder name whose LostNameIn
  // holds) from a name the toolkit could not read to `newPath`: paired into
  // a rename string when it can be (PairLostNameRename); otherwise a picture
  // of a watched folder at `newPath` gives an "appeared" string, and `dir`
  // and, for a name the toolkit could not read either, the new folder are
  // noted for listing (ListLostNamesLater).
  void OnRenameFromLostName(const wxFileName &dir, const wxFileName &newPath);
  // Takes the watched folder `dir` (a folder name, absolute or relative to
  // the program folder) out of the set and out of the toolkit's watches.
  void ForgetFolder(const wxFileName &dir);
  // The watched folders, as given to AddFolder.
  wxArrayString WatchedFolders() const;
  // Lists every watched folder again.
  void ListAllFolders();
  // Whether the system's watch of the folder `name` (a watch name) exists
  // already under another name: a folder catalogued by its own path and
  // through a link to it is one watch, whose notifications come under the
  // name it was made with, and the toolkit asserts when it is asked for it
  // again.  Otherwise `name`'s folder is noted as watched under `name`.
  bool WatchedUnderAnotherName(const wxFileName &name);
  // Appends `change` unless it equals the last string of the queue.
  void Append(const wxString &change);
  // Lets go of the echoes once the queue is empty: every listed string has
  // been taken, and the notifications from the time of the listing came long
  // before (one coming later still is only taken twice).  Bounds their
  // memory to the listings not yet taken.
  void ForgetEchoesOfTakenListings();
  // The echo set with the strings of the listings since its last use in it.
  std::unordered_set<wxString> &Echoes();

  wxArrayString *m_changes;   // the catalogue's queue, not owned
  wxArrayString m_extensions; // picture extensions, in the order given
  wxString m_extensionText;   // the text they were read from
  EPatrie *m_folders;         // watched folders as given, UTF-8, count 1 each
  // The ">" strings that listings of watched folders queued, of files whose
  // name has not left its folder since.  The creation of such a file was
  // seen by the listing (it came after the watch began and before the
  // listing reached the name), so a creation notification for one is an echo
  // and is dropped; a name that is deleted or renamed away leaves the set,
  // so a later creation is taken.
  std::unordered_set<wxString> m_echoes;
  // The echoes of the listings since the set was last used, not yet in it:
  // a listing only appends the names it queued to its folder's entry here,
  // and the set takes their strings (">", the folder, the separator, the
  // name, as the listing queued them) at the next notification that asks
  // it (Echoes).  A start lists every folder of the catalogue and rarely
  // hears of a creation meanwhile, so making and hashing a string of every
  // listed name at once was mostly work for nothing.
  struct ListedEchoes {
    wxString folder;
    std::wstring names; // each name followed by a zero character
  };
  std::vector<ListedEchoes> m_listedEchoes;
  std::function<void(const wxString &)> m_listingHook;
  std::function<void(const wxString &)> m_lostNameListingHook;
  // The folders (device and inode) that the toolkit was asked to watch, with
  // the canonical name of each watch; an entry whose watch has gone since, or
  // whose name is another folder now, counts for nothing.
  std::map<FolderId, wxString> m_watchedFolders;
  // The entries of the folder the last AddFolder listed, when m_listed.
  FolderListing m_listing;
  bool m_listed = false;
  // Whether the toolkit's watcher has its notification service; without it
  // no folder is handed to the toolkit.
  bool m_started = false;
  // The watched folders (as given) with notifications of names the toolkit
  // lost since their last ListLostNames, and the one-shot timer that lists
  // them (ListNotedFolders).
  std::set<wxString> m_lostNameFolders;
  // For each watched folder (as given) the native names of its picture files
  // whose names the notifications lose, as its last listing found them (and
  // as the renames paired since left them): the listing that follows a
  // notification without a name tells by them which such files went.
  std::map<wxString, std::set<std::string>> m_lostNames;
  struct LostNameTimer : public wxTimer {
    explicit LostNameTimer(MyWatch &watch) : m_watch(watch) {}
    void Notify() override { m_watch.ListNotedFolders(); }
    MyWatch &m_watch;
  };
  LostNameTimer m_lostNameTimer{*this};

  wxDECLARE_EVENT_TABLE();
};
