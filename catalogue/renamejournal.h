// The journal of a batch of renames in one catalogued folder, which keeps
// the folder's database in step with the files' names.  The catalogue
// follows each rename of a photo's file through its watcher, but its
// records reach the database only when it is saved: a program killed in the
// middle of a batch (or ended without saving after it) would find the files
// under their new names at the next start and the database under the old
// ones, so every renamed photo came back as new, without its categories and
// comment, and its record stayed behind under "Lost".
//
// So before the batch renames anything in a folder that has a database, the
// renames are written, in the order they will be made, into the journal
// "_kivora_/_kivora_.ren"; after the batch the database's records of the
// photos renamed take their new names and the journal goes.  A journal
// still there when the folder is next loaded (the program died in between)
// is finished then, before the database is read: the renames made are those
// before the first whose new name the folder does not list (the batch stops
// at its first failure, and no rename takes a name that a later one frees),
// and their thumbnails in "_kivora_" follow them too, as the catalogue would
// have made them follow.
//
// The journal names the database it was written for by the MD5 digest of
// its bytes: a database replaced since (the journal's renames were brought
// into it, and the program died before it removed the journal; or a save
// wrote it) is not changed again, since a record that took the old name of
// another would then take that one's new name too.
//
// Journal format: UTF-8 text, each line ended by a line feed: the
// database's MD5 digest as 32 upper-case hexadecimal digits, then one
// rename a line, the old file name, ">" and the new one (no name of a
// record holds a '>' or a line break, IsCatalogueSafeName).  Nothing here
// shows a message: results and errno tell.
#pragma once

#include <cstddef>
#include <vector>

#include <wx/string.h>

// The journal's name inside the folder kCatalogueFolderName.
extern const char kRenameJournalFile[]; // "_kivora_.ren"

// One rename of a batch: the file's name before and after (plain names of
// records, never paths).
struct JournalRename {
  wxString from, to;
};

// Writes the journal of `renames` (in the order they will be made) for the
// catalogued folder `folder` (a native path, absolute or relative to the
// program folder) and flushes it to the disk.  A journal left by an earlier
// batch is finished first (FinishRenameJournal); where that fails, it is
// replaced.  A folder without a
// database (no "_kivora_", or no "_kivora_.ini" in it) gets none: it has
// nothing on disk to keep in step, and true is the result.  False, with
// errno set and no journal left, when it cannot be written (a read-only or
// full disk); the batch may still run, with its records then saved only by
// the catalogue's next save.
bool BeginRenameJournal(const wxString &folder, const std::vector<JournalRename> &renames);

// For FinishRenameJournal: the renames made are to be read from the folder.
constexpr size_t kRenamesMadeUnknown = static_cast<size_t>(-1);

// Finishes the journal of `folder`: the database's records named by the
// first `made` renames of the journal (all of them when there are fewer;
// with kRenamesMadeUnknown, those the folder shows made, and then their
// thumbnails in "_kivora_" are renamed as well) take their new names, all
// at once, so that a record takes the old name of another that moved; the
// database is replaced atomically, then the journal removed.  A record of
// another name, every other line and the database's other bytes stay as
// they were; so does a record whose new name the folder does not list as
// spelt (a file system that kept the old name) or that is no picture's
// name (HasPictureExtension: the catalogue takes the photo's file for gone
// and keeps its record, under "Lost").  The record of a name that began
// with blanks or tabs, whose line the reader takes without them, follows
// (the line then without them too) where the reader gives that line to the
// file: no other file of the folder, before the batch, reads back as it.
// True when no journal is left (also when there was none).
// False, with errno set and the journal left for the next load, when the
// database cannot be read (or is larger than the reader takes) or replaced,
// or the journal cannot be read.  A journal written for another database
// than the one there, or for none, is removed without changing anything.
bool FinishRenameJournal(const wxString &folder, size_t made = kRenamesMadeUnknown);
