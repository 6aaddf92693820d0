// The private folder that holds the thumbnails of photos in read-only folders
// (CDs, DVDs, folders that cannot be written).  A fixed name directly in a
// shared temporary folder could be made first, or swapped for a link, by
// another user, and it is deleted with everything in it at exit; so the folder
// is per user and private:
//   "$XDG_RUNTIME_DIR/_kivora_" when XDG_RUNTIME_DIR names a folder that is
//   this user's and private (mode without group or other bits), else
//   "<temporary folder>/_kivora_<uid>" (e.g. "/tmp/_kivora_1000"),
// made with mode 0700 and accepted only when it is a real folder (not a link)
// owned by this user.  When it is not, read-only folders get no temporary
// thumbnails.  Nothing here shows a message.
#pragma once

#include <wx/string.h>

// The private folder, made when missing; its permissions are narrowed to 0700
// when they were wider.  Empty when no usable folder can be had (it cannot be
// made, or what is there is a link, not a folder, or another user's).  Checks
// the file system on every call, so a folder removed meanwhile is made again.
wxString GetPrivateTempDir();

// Where the private folder lies, without making or checking anything.  Empty
// when no folder can be named (no temporary folder).
wxString PrivateTempDirPath();

// Deletes the private folder with everything in it, without following links
// (DeleteDirTree).  Only a real folder owned by this user is touched: a link
// or another user's folder at that place is left alone (false).  True when
// the folder is gone afterwards or never existed.
bool RemovePrivateTempDir();
