// The names and path rules that every part of the catalogue shares: the name
// of its own folder inside a photo folder, which names may stand for a file
// of a folder or in the catalogue's line-based texts, and how a path of the
// catalogue becomes one the file system can use.  Only texts are looked at
// here: nothing touches the disk, and nothing shows a message.
#pragma once

#include <string>

#include <wx/string.h>

// The folder that the catalogue keeps inside a photo folder (the folder
// database and the thumbnails) and below its private temporary folder.
extern const char kCatalogueFolderName[]; // "_kivora_"

// Whether `name` is kCatalogueFolderName in any letter case: such a folder is
// the catalogue's own on every file system, also one that keeps case.
bool IsCatalogueFolderName(const wxString &name);

// Whether `name` may name a file directly inside a folder: not empty, not "."
// or "..", and holding no path separator ('/' or the platform's own) and no
// NUL (which would end the name where the file system reads it).  A record
// under any other name would make transforms, renames, deletions and exports
// act outside its folder.
bool IsPlainFileName(const wxString &name);

// Whether a name or path can stand in a category key, a change string and the
// catalogue's line-based files: it holds none of '<', '>', '|', CR and LF.
bool IsCatalogueSafeName(const wxString &name);

// Whether `name` may be given to a photo's file as its new name: a plain file
// name (IsPlainFileName) that holds no backslash either (a folder separator
// on the media and systems that photos are exported to and read from), is
// catalogue-safe (IsCatalogueSafeName) and neither begins nor ends with a
// blank or a tab (the folder database's lines are read back trimmed, so the
// record of " 1.jpg" would come back as one of "1.jpg", a file that is not
// there).  A file renamed to any other name would leave its folder or be
// taken by the watcher for a file that is gone, or its record would not find
// it at the next start, and the record's categories and comment would be
// lost.
bool IsNewPhotoFileName(const wxString &name);

// A native path of the catalogue as a path the file system can use: the
// folders of CD databases are relative to the program folder
// ("CDs/LABEL#SERIAL"), which the program makes its working folder; they are
// resolved against CatalogueProgramDir so that the result does not depend on
// the working folder.  Absolute paths (and an empty one) are kept.
wxString AbsoluteCataloguePath(const wxString &path);

// The bytes of `path` in the file system's encoding, for the system calls,
// as the toolkit's file-name conversion (fn_str) gives them, up to a zero
// character; empty when the text cannot be converted (a caller then has no
// file).  ASCII text is copied as it is (NativeBytes).
std::string NativePath(const wxString &path);

// NativePath into `bytes`, room the caller keeps from one call to the next.
// Text of ASCII characters alone is copied as it is without the toolkit's
// conversion: every encoding of the C library's locales writes those
// characters as their own codes, which is what the conversion gives for
// them.  False, with `bytes` empty, when the text cannot be converted; an
// empty text gives true and no bytes.  The bytes end where a zero character
// stood.
bool NativeBytes(const wxString &text, std::string &bytes);
