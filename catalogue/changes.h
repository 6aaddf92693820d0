// The consumer side of the change queue (MyKivora::m_changes): taking the next
// change string with the compaction rule of the queue, telling its form apart,
// and applying it to the catalogue's photo records.  The watcher (watch.h)
// writes the strings; the idle step (MyKivora::DoIdleWork) takes one per call.
//
// The four forms (watch.h has the producer's view):
//   ">" path          a file appeared       "<" path    a file was modified
//   path ">"          a file is gone        old ">" new a file got a new name
// A path is the file's folder, "/", and its name; the folder is absolute or,
// for a CD database, relative to the program folder.  Only Windows paths
// carry backslashes, which become "/" there; elsewhere a backslash is an
// ordinary character of a file name.
//
// Nothing here shows a message.  Any text is accepted: a string that names no
// location or no photo of the catalogue, or a name that cannot be a file of
// its folder, is dropped.
#pragma once

#include <wx/string.h>

class MyKivora;

// The result of HandleChange for a "gone" or renamed file that the catalogue
// does not know (or a text without any '>'): the idle step goes on with the
// automatic queue in the same call.  Not a result of DoIdleWork.
enum { CHANGE_UNKNOWN_PHOTO = -4 };

// A change string taken apart.
struct ParsedChange {
  enum Kind { Appeared, Modified, Gone, Renamed, Malformed };
  Kind kind = Malformed;
  wxString folder;  // the folder of the path (of the old path for a rename), '/' separators
  wxString name;    // the file name of that path
  wxString newName; // Renamed: the file name of the new path
};

// Splits `change` by its form: first character '>' (Appeared) or '<'
// (Modified), else last character '>' (Gone), else at the first '>' (Renamed;
// the new path's folder is not kept, because a rename stays in its folder).
// The folder is the text before the last '/', the name the text after it
// (the whole path when it holds no '/').  A text without any '>' or '<'
// introducer, the empty text included, is Malformed.
ParsedChange ParseChange(const wxString &change);

// Takes the next unconsumed string of kivora.m_changes into `change` and
// advances the read position m_changeIndex.  With r the number of unconsumed
// strings and i the read position before the call, the consumed prefix
// (i + 1 strings) is removed and the position set to 0 when i + 1 > r + 128
// or when the last string was taken (r = 1), so a long queue is not shifted
// after every string and an emptied one is always empty at position 0.  A
// position outside the queue counts as 0 (negative) or as the end.  False,
// with nothing changed, when no string is left.
bool TakeNextChange(MyKivora &kivora, wxString &change);

// Applies one change string to the catalogue, as the idle step does:
// - appeared or modified: the photo of a folder location is created (under
//   the location, "New" unless the location is read-only, the automatic
//   queue unless it is a CD database, with its "descript.ion" comment) or,
//   when known, queued for automatic filing again and taken out of "Lost";
//   a read-only folder linked to a CD database takes the database's record
//   over; the thumbnail file is checked without loading it.  Result: the
//   photo's shown index for a new shown photo or a shown one that left
//   "Lost", -2 for another shown known one, -3 when it is not shown or the
//   folder is no location of the catalogue (the string is dropped);
// - gone: the photo is filed under "Lost" and its recorded photo time and
//   size become 0; -2;
// - renamed: the record follows the new name (MyKivora::RenamePhoto); -2.
//   A new name that cannot be a file name of the folder or a key ('/' and
//   '<', '>', '|', CR, LF) counts as the file being gone;
// - a gone or renamed file that is not in the catalogue, or a malformed
//   string: CHANGE_UNKNOWN_PHOTO, nothing changed.
// The current photo (MyKivora::m_currentPhoto) keeps naming the same photo
// when a new photo enters the shown list or a CD database record that a live
// photo replaces leaves it (MyKivora::KeepCurrentPhoto); the replaced record
// itself, when it was the current photo, leaves no current photo.
int HandleChange(MyKivora &kivora, const wxString &change);
