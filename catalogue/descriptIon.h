// Picture comments from "descript.ion" files, the comment files that many file
// managers keep inside a folder, one line per file.  The catalogue reads them,
// never writes them: when a folder is loaded and when a new photo turns up, the
// folder's file is read into a DescriptIonMap, the photo's comment is looked up
// by its file name, and the map is freed.
//
// File format (8-bit text, walked byte by byte): entries are separated by any
// run of CR and LF, blank lines are skipped.  An entry is optional blanks or
// tabs, the file name (in double quotes when it holds blanks: up to the next
// double quote; else up to the first blank or tab), a run of blanks, tabs and
// double quotes, and the comment up to the end of the line without its
// trailing blanks and tabs, otherwise unchanged.  A name without a comment, or
// a quoted name without its closing quote (the name then runs to the end of
// the line), gets an empty comment; no part of an entry reaches past its line.
// A name listed twice takes the comment of its later line.  Names and comments
// are decoded piece by piece in file order: as UTF-8 until a piece is not
// valid UTF-8, from then on as Windows code page 1251; after a UTF-8
// byte-order mark there is no fall-back, and a piece that is not UTF-8 reads
// as empty.  A text ends at its first zero byte.
//
// Nothing here reports: a missing or unreadable file, or a lack of memory
// while reading it, gives an empty map, in which every look-up gives an empty
// comment.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "core/patrie.h"
#include "files/folderlisting.h"

// The comment map of one folder: three core handles, all null in an empty map.
// Owned by whoever ReadDescriptIon returned it to; release with
// FreeDescriptIonMap.  The handles may be shared with other maps of the same
// file (see ReadDescriptIon): read them, never change or free them directly.
struct DescriptIonMap {
  // The file names as UTF-8 keys; a name's item number indexes commentOf.
  EPatrie *names = nullptr;
  // The comment texts as UTF-8 keys; identical comments share one item.
  EPatrie *comments = nullptr;
  // A storage (core/store.h) of 32-bit items: at index n the item number in
  // `comments` of the comment of name item n, UINT32_MAX for an empty comment.
  uint32_t *commentOf = nullptr;
};

// The largest "descript.ion" read, in bytes.  The file is held whole while
// it is parsed; a line takes a file name and a comment of a sentence or two,
// under 200 bytes, so even a folder of a hundred thousand pictures makes
// about 20 MiB.  A larger file was damaged or crafted (a sparse file of
// zeros on a medium, say): reading it would take as much memory and hold the
// GUI thread for seconds, so it counts as a file that cannot be read.
constexpr uint64_t kMaxDescriptIonBytes = uint64_t{64} << 20;

// Reads the "descript.ion" of `folder` ("/" or native separators).  When no
// file has exactly that name, a file of the folder whose name matches it
// without regard to case is read instead ("DESCRIPT.ION", written by tools
// for case-blind file systems; the first in byte order when there are
// several).  Returns the map, empty when there is no such file or it cannot be
// read (also one over kMaxDescriptIonBytes).
//
// A file of 64 KiB or more is parsed once: while its path, device, inode,
// size and modification and change times (to the nanosecond) stay the same,
// later reads share the map already made (once the file has been unchanged
// for a second or two, since file times advance in clock ticks), so the step
// that reads the file for every new photo of a folder costs one parse, not
// one per photo.  The latest shared map is kept after its last user frees it
// (until a map of another large file is made); GUI thread only.
DescriptIonMap ReadDescriptIon(const wxString &folder);
// The same, with the folder's entries taken from `listing` (when not null),
// a listing of `folder` made in the same idle step (the watcher's), instead
// of a look for the file and a listing of the folder.  A listing of another
// folder is not used.
DescriptIonMap ReadDescriptIon(const wxString &folder, const FolderListing *listing);

// The comment of the file `name` in `map`, empty when the map is empty or does
// not list the name.  Names are compared byte for byte in UTF-8, so with case.
wxString FindDescriptIonComment(const DescriptIonMap &map, const wxString &name);

// Releases the handles of `map` (or its share of them) and leaves it empty;
// an empty map needs nothing, so freeing twice is harmless.
void FreeDescriptIonMap(DescriptIonMap &map);
