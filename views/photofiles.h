// What the thumbnail grid and the photo pages do to photo files on disk, in
// one place so that both behave alike: the lossless transforms and the
// deletion, each with the one "Error" box that names the files it could not
// change.  The catalogue does the work and reports nothing (kivora.h); these
// functions find out from the disk and the catalogue's lists what was left
// undone and tell the user.
#pragma once

#include <vector>

#include <wx/string.h>

class MyKivora;
class MyKivoraItem;
class wxMenu;
class wxWindow;

// The identifiers of the seven lossless transforms in a menu, in the order
// the menus list them: rotate left, right, 180, flip horizontally,
// vertically, across "\", across "/".
struct TransformMenuIds {
  long rotateLeft, rotateRight, rotate180, flipH, flipV, transpose, transverse;
};

// The "&Transforms" submenu of the grid and of the photo pages: the seven
// items with their translated labels (the rotations by Alt+L and Alt+R named
// after the tab), a separator after the rotations, every item enabled.  The
// caller owns it (appending it to a menu hands it to that menu).
wxMenu *NewTransformsMenu(const TransformMenuIds &ids);

// The transform code (JpegTransformCode, 1 to 7) of the command `id` among
// `ids`; 0 when `id` is none of them.
int TransformCodeOf(const TransformMenuIds &ids, long id);

// Transforms the file of `photo`, or with a null photo every selected photo's
// file, losslessly by `code` (JpegTransformCode, 1 to 7) through
// MyKivora::TransformItem.  A file that is not a new file with its old
// modification time afterwards was not turned: it is still the same file
// (missing, read-only, or a JPEG the transform refuses), or another program
// deleted, wrote or replaced it meanwhile (the transform then leaves it to
// that program).  Result: the full paths of those files, in the selection's
// order; empty when every file was turned.  Shows
// nothing (ReportUntransformed does).
std::vector<wxString> TransformPhotoFiles(MyKivora &kivora, MyKivoraItem *photo, int code);

// Tells the user about `paths` that TransformPhotoFiles left unchanged: one
// "Error" box (OK, error icon, parent `parent`) naming them; nothing for an
// empty list.
void ReportUntransformed(const std::vector<wxString> &paths, wxWindow *parent);

// Asks `question` (caption "Query", Yes and No, question icon, parent
// `parent`); on Yes takes `photo`, or with a null photo every selected photo,
// out of the catalogue with its file and thumbnail (MyKivora::RemoveItem with
// files).  A photo whose file could not be removed keeps its record,
// categories and comment (and its place in the selection); all such files
// are named in one "Error" box afterwards.  Result: -1 when the answer was
// No, or when `photo` is no longer in the catalogue or no longer at its path
// once the answer comes (the catalogue's idle work runs while the question
// is open; the file of that name may be another picture by then): nothing
// changed.  Else the number of files left.
int DeletePhotoFiles(MyKivora &kivora, MyKivoraItem *photo, const wxString &question, wxWindow *parent);

// The text that names `paths` in an error box, one a line: at most the
// first 15, then "and %d more" for the rest.  With `sayFullDisk`, a file
// whose disk has no room left for a file as large as it is gets
// " (its disk is full)" after its name.  Empty for an empty list.
wxString ListOfFiles(const std::vector<wxString> &paths, bool sayFullDisk = false);
