// File and folder utilities: the program's folder, and creating, deleting and
// copying folder trees and files.  Paths are native ("/" separators).  None of
// these shows a message, logs or throws: every failure is a false result and
// the caller decides what to tell the user.
//
// Trees are walked without following symbolic links: a link inside a tree is
// removed (never what it points to) when deleting, and left out when copying,
// so neither operation can reach outside the tree or loop.
#pragma once

#include <sys/types.h>

#include <utility>
#include <vector>

#include <wx/string.h>

// The folder that holds the running executable, without a trailing
// separator.  Asks the system on every call.
wxString GetProgramDir();
// Another name of GetProgramDir.
inline wxString GetProgramFolder() { return GetProgramDir(); }

// A folder as the file system knows it: its device and inode.  Two paths
// name one folder (a link to it, a link above it) when their ids are equal.
using FolderId = std::pair<dev_t, ino_t>;
// The id of the folder at `path` (links followed) into `id`.  False, with
// `id` unchanged, when the path cannot be converted or looked at or is no
// folder.
bool FolderIdOf(const wxString &path, FolderId &id);

// Removes the file (or link, as a link) `path` that the program wrote and no
// longer wants, without a message: the toolkit's wxRemoveFile logs every
// failure.  A file that will not go stays; nothing reports it.
void RemoveFileQuietly(const wxString &path);

// What a name holds, as a photo's name is judged: a photo is a regular file
// or a symbolic link to one; whatever else took its name (a folder, a named
// pipe, a socket, a device, or a link to one of them) is not the photo,
// which is then lost as a missing file is.  A link that leads nowhere (or
// whose target cannot be looked at) is what is left of a linked photo whose
// file went.
enum class NameHolds {
  Nothing,      // no entry of that name, or a path that cannot be converted
  File,         // a regular file, or a link to one
  DanglingLink, // a link that leads to nothing
  Folder,       // a folder itself (not a link to one)
  Other,        // a named pipe, socket or device, or a link to one or to a folder
};
// What the name `path` holds, without opening anything: a named pipe is
// only looked at, never waited on.  One lstat, and a stat for a link.
NameHolds WhatNameHolds(const wxString &path);

// Whether the entry `name` of the folder open as `dirFd`, of the type `type`
// that the listing gave it (a dirent d_type), is a regular file, links
// followed: the entry's type is enough for all but links and entries of a
// file system that gives no type, which are asked for their status through
// `dirFd`.  False for a link to nothing and when that status cannot be had.
bool IsRegularFileEntry(int dirFd, const char *name, unsigned char type);

// Whether the folder of the file `path` lists an entry named exactly as the
// file, byte for byte.  A disk that does not tell case apart (FAT, exFAT)
// finds "a.jpg" under "A.jpg" too, but lists it under the one name it
// keeps, so a file found under a name is that name's own only when this
// holds.  Reads the whole folder: ask it only where case may matter.  True
// when the folder cannot be listed (nothing is known then) and for a path
// that cannot be converted.
bool ListsExactName(const wxString &path);

// Creates the folder `path` and every missing ancestor, outermost first, each
// with mode 0777 (less the process's umask).  True when the folder exists
// afterwards (also when it existed before).  Ends on every input: an empty
// path, a relative path whose first folder is missing, or a path through an
// existing file gives false.  A failure part-way leaves the ancestors made.
bool MakeDirPath(const wxString &path);

// Creates the folder `path` (mode 0777 less the umask) inside its parent,
// which must exist already: a folder the catalogue keeps inside a folder of
// the user's ("_kivora_") is made this way, so that a folder removed in the
// meantime is never made again through it.  True when `path` is a folder
// afterwards (also when it was one before); false when the parent is
// missing, the path is empty or ends in no name, or the folder cannot be
// made.
bool MakeDirInParent(const wxString &path);

// Deletes the folder `folder` with everything in it.  True when the folder is
// gone or never existed (also when `folder` names something that is not a
// folder, which is left alone).  Entries that resist deletion are passed over
// and the rest goes on; false then means that the folder itself still exists.
// A folder that cannot be listed gives false with nothing deleted.  Folders
// inside are made writable by their owner before their entries are deleted;
// files are never changed, since deleting them depends only on the folder.  A
// symbolic link is deleted as a link, also when `folder` itself is one.
bool DeleteDirTree(const wxString &folder);

// Copies the regular file `source` to `target`, then gives the target the
// source's modification time (access time as the copy left it); a file system
// that refuses the time fails the copy.  With `overwrite` false an existing
// target gives false.  The bytes go through a FileReplacement (atomicfile.h;
// not flushed, since the copy can be made again), so a failed copy leaves the
// old target, or none, never part of one; a symbolic link at the target is
// refused.  The target gets the source's permission bits.  False on any
// failure.
bool CopyFileWithTimes(const wxString &source, const wxString &target, bool overwrite);

// Copies the files of the tree `source` whose names match the wildcard `mask`
// ('*' and '?', compared without regard to case; an empty mask matches every
// name, hidden ones included) into the tree `target`, overwriting files there
// and keeping modification times.  A target folder is made only for a source
// folder that holds a matching file, so a tree without matches gives true and
// makes nothing.  Stops at the first failure (false) and leaves what it copied.
// A `target` equal to or inside `source` gives false before anything is made.
// A symbolic link at `target` itself is followed; one in the place of a file
// or folder inside it is never written through (false, errno ELOOP for a
// folder), so the copy stays inside the tree it was given.
bool CopyDirTree(const wxString &source, const wxString &mask, const wxString &target);

// The folders into which CopyDirTree(source, mask, target) writes files,
// appended to `folders` in the order the copy reaches them, so that a
// caller can judge each before anything is copied: for every folder of the
// tree `source` (itself included; links not followed, as by the copy) that
// holds a file matching `mask`, its place below `target` (`target` itself
// for `source`).  A folder without matches is not among them: the copy
// writes nothing there (it may make it, on the way to one that has).
// Touches nothing.  False, with `folders` holding what was found so far,
// when `source` or a folder in it cannot be opened or listed, or when a
// place has a name the program cannot hold as text (errno EILSEQ; the copy
// could not write there either).
bool TreeCopyFolders(const wxString &source, const wxString &mask, const wxString &target,
                     std::vector<wxString> &folders);
