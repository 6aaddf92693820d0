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

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/fswatcher.h>
#include <wx/string.h>

#include "core/patrie.h"

// The one flag of MyWatch::AddFolder, in and out: asked for, the folder is
// listed but not watched; returned, the folder is not being watched.
enum { WATCH_UNWATCHED = 1 };

class MyWatch : public wxFileSystemWatcher {
 public:
  // `changes` is the catalogue's change queue; it is not owned and must
  // outlive the watcher.  `extensions` are the picture extensions without
  // dots, separated by ';' ("jpg;jpeg"), compared without regard to case; two
  // ';' in a row give an empty extension (files without one), a final ';'
  // none.  An empty text gives a watcher that lists and reports nothing.
  // An event loop must be active (wxEventLoopBase::GetActive()).
  MyWatch(wxArrayString *changes, const wxString &extensions);
  // Stops watching every folder and frees the folder set.
  ~MyWatch() override;

  // Lists the picture files of `folder` (a path in native form without a
  // trailing separator, absolute or relative to the program folder) into the
  // queue as ">" strings, plain and hidden files, in the order the system
  // lists them, and starts watching it (not recursively) unless `flags` hold
  // WATCH_UNWATCHED or the folder is missing or not writable.  A folder that
  // is watched already is neither listed nor added again and gives `flags`
  // back unchanged; an unwatched one is listed again at every call.  Returns
  // `flags`, with WATCH_UNWATCHED added when the folder is not being watched
  // (also when the folder set cannot take it for lack of memory).
  int AddFolder(const wxString &folder, int flags);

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
  // A rename is judged by both names: both pictures give a rename (or, across
  // folders, a "gone" and an "appeared" string), only the old one a "gone",
  // only the new one an "appeared" string, so a save that writes a temporary
  // file and renames it to the picture's name is seen.  Notifications about
  // folders, about files outside the watched folders (subfolders included)
  // or with other extensions are ignored.  A string equal to the last one of
  // the queue is dropped, so a burst of modifications gives one "<" string.
  void OnFileSystemEvent(wxFileSystemWatcherEvent &event);

 private:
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
  // Appends the ">" strings of the picture files of `folder`.
  void ListFolder(const wxString &folder);
  // Takes the watched folder `dir` (a folder name, absolute or relative to
  // the program folder) out of the set and out of the toolkit's watches.
  void ForgetFolder(const wxFileName &dir);
  // Lists every watched folder again.
  void ListAllFolders();
  // Appends `change` unless it equals the last string of the queue.
  void Append(const wxString &change);

  wxArrayString *m_changes;   // the catalogue's queue, not owned
  wxArrayString m_extensions; // picture extensions, in the order given
  EPatrie *m_folders;         // watched folders as given, UTF-8, count 1 each

  wxDECLARE_EVENT_TABLE();
};
