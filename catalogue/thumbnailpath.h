// Where the thumbnail of a photo lies.  Every photo has one small JPEG
// (THUMBNAIL_SIZE pixels on its longer side) under the photo's own file name,
// made once by MyKivora::UpdateThumbnail and kept on disk between runs:
//
//  - normally in the folder "_kivora_" inside the photo's folder, beside the
//    folder database;
//  - for a photo of a read-only folder (IsReadOnlyPhoto) that is the mirror
//    of a CD database, in that database's "_kivora_" below the program
//    folder;
//  - for any other read-only photo, and for a photo whose folder holds a
//    "_kivora_" that is no real folder (a link, a file: never used, see
//    files/ownfolder.h), below the user's private temporary folder
//    (GetPrivateTempDir), which is deleted when the catalogue ends.  There a
//    photo of a removable or CD/DVD medium goes to "<volume id>/_kivora_",
//    any other to "_kivora_/<its folder>/_kivora_", so two photos of one name
//    in different folders never share a thumbnail.
//
// When the file is made again, and how it is loaded, is the contract of
// MyKivora::UpdateThumbnail (kivora.h).
//
// These functions only name paths; none of them shows a message.  They are
// shared by the thumbnail work, the views and the export, so that all of them
// look in the same place.
#pragma once

#include <wx/string.h>

#include "files/paths.h"

class MyKivoraItem;

// How thumbnails are made: fitted into a square of THUMBNAIL_SIZE pixels,
// JPEG quality THUMBNAIL_QUALITY, none of the photo's markers copied.
enum { THUMBNAIL_SIZE = 240, THUMBNAIL_QUALITY = 95 };

// The photo's folder as a native absolute path, resolved as PhotoFilePath
// resolves the file.
wxString PhotoFolderPath(const MyKivoraItem &photo);

// Whether the photo belongs to a folder the user cannot write: flagged
// ITEM_READONLY, or filed under a read-only location (CAT_READONLY), however
// its record was made (a folder database, the listing, the watcher).
bool IsReadOnlyPhoto(const MyKivoraItem &photo);

// Whether the photo's thumbnail lies in its own folder's "_kivora_": the
// photo is not read-only and "_kivora_" is missing or a real folder.  Looks
// at the disk (one lstat).
bool HasOwnThumbnail(const MyKivoraItem &photo);

// The photo's file as a native absolute path: MyKivoraItem::GetFilePath,
// with the folders of CD database records, which are relative to the program
// folder, resolved against CatalogueProgramDir (so the result does not
// depend on the working folder).
wxString PhotoFilePath(const MyKivoraItem &photo);

// The thumbnail path of `photo` inside its own folder: the folder, "_kivora_",
// the photo's file name, made absolute as PhotoFilePath does.  Empty when the
// photo's name cannot name a file of its folder (empty, ".", "..", or holding
// a separator), since such a name would lead outside the folder.
wxString LocalThumbnailPath(const MyKivoraItem &photo);

// The path of the thumbnail of a read-only photo below the private temporary
// folder `privateDir`: privateDir/<volumeId>/_kivora_/<name> when `volumeId`
// is not empty, else privateDir/_kivora_/<folder>/_kivora_/<name>, with the
// folder's leading "/" dropped.  Empty, "." and ".." components of the folder
// and of the volume id are resolved in the text (".." never climbs above
// privateDir), so the result always lies below privateDir.  The volume id's
// first component holds a "#" and the other form's first component is
// "_kivora_", so the two forms cannot meet.  Empty when `privateDir` or
// `name` is empty.  Names nothing on disk and makes nothing.
wxString TemporaryThumbnailPath(const wxString &privateDir, const wxString &folder,
                                const wxString &volumeId, const wxString &name);

// Where the thumbnail of `photo` lies (its file may be missing yet):
// LocalThumbnailPath when HasOwnThumbnail; for any other photo,
// the first of its categories with CAT_READONLY decides: with a linked CD
// database (m_link), the program folder, the database's folder, "_kivora_",
// the name; otherwise TemporaryThumbnailPath below GetPrivateTempDir with the
// volume id of the photo's folder.  Empty when there is no such place: a name
// LocalThumbnailPath refuses, or no usable private temporary folder (it is
// then made when missing, and refused when it is a link or another user's).
// Looks up the volume id, and so reads the mount table, for read-only photos.
wxString ThumbnailPath(const MyKivoraItem &photo);
