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

// The picture extensions of the setting "Default/ImageExt" (default
// "jpg;jpeg"), split at ';', without dots.  A final ';' adds nothing; an empty
// entry elsewhere stands for files without an extension.  Read from the
// installed configuration; without one, the default.
std::vector<wxString> ReadPictureExtensions();

// Whether the file name `name` ends in one of `extensions` (the text after
// its last '.', empty when it has none, compared without regard to case).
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
