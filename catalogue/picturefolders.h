// Which subfolders of a catalogued folder hold pictures: the search behind
// the subfolder scan of MyKivora::FindOrAddCategory.  Folders are walked
// without following symbolic links (a link loop cannot make the search run
// away, and a link cannot pull a folder from elsewhere into the catalogue),
// and the catalogue's own "_kivora_" folders (thumbnails and databases) are
// skipped at every depth.  Nothing here shows or logs a message: a folder
// that cannot be read is a folder without pictures.
#pragma once

#include <vector>

#include <wx/string.h>

#include "files/paths.h"

// The picture extensions of a text of the setting "Default/ImageExt"
// ("jpg;jpeg"), in the order written.  The text is split at ';', and each
// entry loses the white space around it ("jpg; png" gives "jpg" and "png":
// the Options dialog stores the text as typed, and no extension begins or
// ends with a blank) and then a leading "*." or "." ("*.jpg" and ".jpg" give
// "jpg": as written they could match nothing, since the extension of a name
// holds no '.').  An entry that is empty then (";;", a final ';', blanks,
// "*.") names no extension and is left out: taken as the empty extension it
// would make every file without one, and every name ending in '.', a
// picture.  Letter case is kept (the entries are compared without regard to
// it).  An empty or blank text gives none.  Every reader of the setting goes
// through this one reading.
std::vector<wxString> SplitPictureExtensions(const wxString &text);

// SplitPictureExtensions of the setting "Default/ImageExt" (default
// "jpg;jpeg") of the installed configuration; without one, of the default.
std::vector<wxString> ReadPictureExtensions();

// Whether the file name `name` ends in one of `extensions` (the text after
// its last '.', empty when it has none, compared without regard to case);
// `extensions` as SplitPictureExtensions gives them, so a name without an
// extension never counts.
bool HasPictureExtension(const wxString &name, const std::vector<wxString> &extensions);

// The names of the real subfolders of `folder` (native path), hidden ones
// included, sorted by name (without regard to case, then with it): neither
// symbolic links to folders, nor "_kivora_" in any letter case, nor names
// that are not catalogue-safe or cannot be converted from the file system's
// encoding.  Empty when `folder` cannot be listed.
std::vector<wxString> ListSubfolderNames(const wxString &folder);

// Whether `folder` or any folder below it holds a picture file: an entry
// that is not a folder, whose name is catalogue-safe and has one of
// `extensions`, and that is a regular file or a symbolic link to one.
// Subfolders are entered only when they are real folders (links are not
// followed) and not named "_kivora_".  False when nothing can be listed.
bool TreeHoldsPicture(const wxString &folder, const std::vector<wxString> &extensions);
