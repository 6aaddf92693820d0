// The per-folder database `_kivora_/_kivora_.ini`: the rules that its reader
// (MyKivora::ReadFolderDatabase, in kivora_folderdb_read.cpp) and its writers
// (MyKivora::WriteFileRecord and MyKivora::SaveDatabases, in
// kivora_folderdb.cpp, which also holds the functions below) share with the
// rest of the catalogue.
//
// File format: UTF-8 (the reader takes a line that is not UTF-8 as
// Windows-1252), every line ended by CR LF, no header; one record per
// picture, in the order of MyKivora::m_photos:
//   <file> / <name> / file name / </name> / <categories> / one key per line /
//   </categories> / <comment> / the comment as one line (its line breaks
//   written as bare line feeds) / </comment> / </file>
// Keys have no filter prefix and no "auto" kind; locations, the locations
// root and the special categories are never written.
#pragma once

#include <wx/string.h>

#include "files/paths.h"

class MyCategory;
class MyKivoraItem;

// The database's name inside the folder kCatalogueFolderName below a
// catalogued folder.  A record whose name fails IsPlainFileName is ignored by
// the reader.
extern const char kDatabaseFile[]; // "_kivora_.ini"

// Appends `addition` to the comment of `photo`, after a line feed when the
// comment is not empty, unless `addition` is empty or the comment already
// contains it (compared with case).  Returns whether the comment changed.
// The rule by which a "descript.ion" comment joins a photo's comment; the
// caller files the photo under "Comments" (not quietly) when it changed.
bool MergeComment(MyKivoraItem *photo, const wxString &addition);

// Whether no database can hold the records of the folder location
// `location`: it is read-only (CAT_READONLY) and linked to no CD database.
// What the program itself gives the photos of such a folder (the
// "descript.ion" comments, the automatic categories) is given again at every
// start, so it files no photo under "Modified"; a change the user makes there
// cannot be saved, and the save says so.
bool HoldsNoDatabase(const MyCategory *location);
// The same for a photo: read-only (ITEM_READONLY) and not a record of a CD
// database (ITEM_CDRECORD).
bool HoldsNoDatabase(const MyKivoraItem *photo);

// Gives `location` CAT_LOADED (every record of its database is in the
// catalogue) and, when `diskFolder` (its folder as a native absolute path)
// lies on a mounted medium, remembers in m_mountHost the file system that
// holds the medium's mount point (0 otherwise, or when the folder cannot be
// examined).
void MarkLocationLoaded(MyCategory *location, const wxString &diskFolder);
