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
// Keys have no filter prefix and no "auto" kind, and one that ends in white
// space has a '/' after it (KeyAsFileLine); locations, the locations root
// and the special categories are never written.
#pragma once

#include <sys/types.h>

#include <string>

#include <wx/string.h>

#include "catalogue/kivora_categoryfile.h"
#include "files/paths.h"

class MyCategory;
class wxTextFile;
class MyKivora;
class MyKivoraItem;

// The database's name inside the folder kCatalogueFolderName below a
// catalogued folder.  A record whose name fails IsPlainFileName is ignored by
// the reader.
extern const char kDatabaseFile[]; // "_kivora_.ini"

// The bounds within which the reader takes a record's category line: at
// most kMaxDatabaseKeyBytes bytes of UTF-8 and fewer than
// kMaxDatabaseKeyLevels '/' (a category at most that many levels deep).  A
// category is stored with its parent's whole path, so a key of thousands of
// levels would make a quadratic number of characters; a line beyond these
// bounds is ignored, and the photo does not get that category back.
constexpr size_t kMaxDatabaseKeyBytes = 1024;
constexpr size_t kMaxDatabaseKeyLevels = 32;

// The largest database the reader takes, in bytes.  A database is read line
// by line, each line kept only as far as the reader needs it (a tag or a
// name is short; only comments are kept whole), so memory follows the
// records and not the file.  Time still follows the file: a record of a
// picture with a dozen categories and a comment of a paragraph takes well
// under 1 KiB, so the largest folders met (tens of thousands of pictures)
// make a few tens of MiB.  A database larger than this was damaged or
// crafted (a sparse file of zeros, say); reading it would hold the program
// for seconds at every start.  The reader does not read it at all and, like
// an unreadable one, it stays on disk as it is, never replaced; the writers
// never write one, since its records would be lost to the next start.
constexpr off_t kMaxDatabaseBytes = off_t{256} << 20;

// The most categories that one database may add to the catalogue it is
// read into: as many as the whole category tree may hold
// (kMaxCategoryFileKeys, kivora_categoryfile.h, where the reason stands:
// each new category is one sorted insertion, so the time grows with the
// square of the count).  A database that would add more (the reader's count
// pass counts every category its keys name, their parents included, that
// the catalogue lacks) names more categories than the whole tree may hold,
// so no save of the program wrote it (damage, or crafted): it is not read
// at all and, like an unreadable one, it stays as it is on disk, never
// replaced.  The writers never write one that would add more to a catalogue
// that holds none of its categories (ReaderTakesCategoriesOf): at a start
// without the category file, on another machine or from an export's copy,
// its records would all be lost.  A folder's own categories come to a few
// hundred (the days it was shot on, its cameras, the user's places and
// people); an EXIF template with a value of its own for every photo
// ("GPS/%Latitude%/%Longitude%", or "Shot/%Date and Time (original)%")
// gives one or two to each photo, so a phone's camera folder of 30,000
// photos adds up to 60,000 and is saved and read back, while only a folder
// of some 100,000 such photos reaches the bound.  Read into a catalogue
// without them, a database of 100,000 records adding 200,000 categories
// took 5.5 s (1.8 s for 100,000; Release build, on a shared machine).
constexpr size_t kMaxDatabaseNewCategories = kMaxCategoryFileKeys;

// The bound on new categories that the reader and the writers apply:
// kMaxDatabaseNewCategories, unless a test lowered it.
size_t DatabaseNewCategoriesBound();

// For tests: makes DatabaseNewCategoriesBound `bound` (0 restores
// kMaxDatabaseNewCategories), so that tests reach it with small databases;
// the program never calls it.
void SetDatabaseNewCategoriesBoundForTests(size_t bound);

// Whether the reader takes the database `bytes` (as EncodeDatabase gives
// them) into a catalogue that holds none of its categories: its count pass
// finds at most DatabaseNewCategoriesBound.  Into any other catalogue it
// adds no more.  Reads nothing from the disk.
bool ReaderTakesCategoriesOf(const std::string &bytes);

// Appends the lines of `file` (records that MyKivora::WriteFileRecord
// added) to `bytes` as the database holds them: UTF-8, each line with the
// line end of its type.  False, with `bytes` holding a part, as soon as
// they would come to more than kMaxDatabaseBytes, and false, with `bytes`
// holding them all, when their categories are more than the reader takes
// (ReaderTakesCategoriesOf): either way the reader would refuse them.
bool EncodeDatabase(const wxTextFile &file, std::string &bytes);

// The key line that a record writes for `category` (MyCategory::GetKey
// without filter prefix, "auto" kind left out, as KeyAsFileLine gives it).
wxString DatabaseKey(MyCategory *category);

// Whether the reader takes the key line `key` back (it lies within the
// bounds above), so that a photo given that category keeps it across a save
// and a start.
bool DatabaseTakesKey(const wxString &key);

// Whether the reader would take back the key of every category of the
// subtree of `category` (itself included) by its length were `category`
// named `name` (a rename changes no depth): the
// category tree refuses a rename that would put a key of it, or of a
// category below it, out of the reader's bounds, since the photos given
// those categories would lose them at the next start.  `kivora` holds the
// categories in pre-order (MyKivora::m_categories).
bool DatabaseTakesSubtree(const MyKivora &kivora, MyCategory *category, const wxString &name);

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
