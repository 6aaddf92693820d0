// MyKivora: the catalogue, the one model object of the program.  It holds every
// photo record and category, the lists derived from them, the work queues that
// the idle step drains, the queue of file-system changes, the category styles
// and icons, the special-category slots, and the counters, flags and the list
// of changed categories by which the rest of the program learns of changes
// (holders poll them).
// Its methods are declared in groups, one per source file (kivora.cpp and
// kivora_<topic>.cpp), each group's comment naming its file.
//
// Error policy of the catalogue: int or bool results and modified flags; it
// never shows a message and includes no window header.  Everything runs on the
// GUI thread; nothing locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "catalogue/categorychanges.h"
#include "catalogue/iconlist.h"
#include "catalogue/records.h"
#include "catalogue/sortedarray.h"
#include "catalogue/styles.h"

class MyWatch;
struct FolderListing;
class wxImage;
class wxTextFile;

using MyKivoraItemArray = SortedPtrArray<MyKivoraItem>;
using MyCategorySortedArray = SortedPtrArray<MyCategory>;
using MyCategoryArray = std::vector<MyCategory *>;

// Bit of MyKivora::m_flags: the program folder is missing or not writable.
enum : uint32_t { KV_PROGDIR_READONLY = 0x80000000u };

// The special-category slots.
enum {
  SPECIAL_LOST,
  SPECIAL_NEW,
  SPECIAL_MODIFIED,
  SPECIAL_COMMENTS,
  SPECIAL_DATE,
  SPECIAL_FILE_TYPE,
  SPECIAL_FILE_DATE,
  SPECIAL_FILE_SIZE,
  SPECIAL_EXIF,
  SPECIAL_COUNT
};
extern const char *const g_specialNames[SPECIAL_COUNT]; // untranslated
extern const char *const g_specialKeys[SPECIAL_COUNT];  // key prefixes

// Results of DoIdleWork.
enum {
  IDLE_NOTHING_LEFT = -1,
  IDLE_RELAYOUT = -2,
  IDLE_WORK_DONE = -3
};

class FilterLists;
struct ShownListMark;

class MyKivora {
 public:
  // Construction and destruction (kivora.cpp, which also holds the
  // special-category slots below).
  //
  // An empty catalogue: the "icons" folder of the program folder
  // (CatalogueProgramDir) is scanned into the icon settings (ScanIcons),
  // "root" (m_rootIcon) and "CD" head the icon list, the four slots that are
  // always on (Lost, New, Modified, Comments) are detached, the styles are
  // loaded, and with "Auto/EXIF" on the EXIF templates in force are taken as
  // the ones last applied, so the first idle step sees no change of
  // templates.  KV_PROGDIR_READONLY is set when the program folder is missing
  // or this process may not make files in it.  The automatic slots are
  // filled by ApplyAutoSettings.
  MyKivora();
  // Stops all watching, deletes the private temporary folder with the
  // thumbnails of read-only photos (RemovePrivateTempDir, its result
  // ignored), and deletes every photo record and category.
  virtual ~MyKivora();
  MyKivora(const MyKivora &) = delete;
  MyKivora &operator=(const MyKivora &) = delete;

  // The filter of shown photos (kivora_filter.cpp): which photos the
  // thumbnail grid shows.  The show list holds the categories with
  // CAT_FILTER, the excluding list the other categories with CAT_EXCLUDE; a
  // photo carries a category when it holds it or any category below it.
  // With both lists empty every photo passes.  Otherwise a photo passes when,
  // given a show list, it carries every category of it (m_showAll) or at
  // least one (otherwise), and, given an excluding list, it does not carry
  // every category of it (m_excludeAll) or any one of them (otherwise).
  //
  // Whether `photo` passes.  A passing photo joins m_shownPhotos and, when
  // its thumbnail image is not loaded, m_thumbQueue, each once however often
  // it is tested; m_currentPhoto keeps naming the photo it named
  // (KeepCurrentPhoto).  No counter changes.
  bool FilterItem(MyKivoraItem *photo);
  // Rebuilds the shown list from m_photos, in its order, with the test of
  // FilterItem: the thumbnail images of the photos shown before are dropped,
  // m_selectedPhotos, m_thumbQueue and m_visibleThumbQueue are emptied and
  // m_currentPhoto becomes -1; then every passing photo is shown and, when
  // its image is not loaded, queued in m_thumbQueue.  m_filterVersion and
  // m_viewVersion grow by one and m_needsRelayout is set.  The new list's
  // note keeps what the rebuild depended on, for the folder loads that
  // follow (kivora_filter.h).  Always 0.
  int ApplyFilter();
  // To be called right after the shown list gained the entry that now
  // stands at `index` (`gained`) or lost the entry that stood at `index`
  // (not `gained`): m_currentPhoto moves with the entries behind it, so it
  // keeps naming the same photo, and becomes -1 when the lost entry was the
  // current photo.  A negative `index` (nothing shown changed) or no current
  // photo changes nothing.  Every change of m_shownPhotos short of a rebuild
  // goes through this, so m_currentPhoto is always -1 or a valid index of
  // the list.
  void KeepCurrentPhoto(int index, bool gained);

  // Category tree operations, first half (kivora_categories.cpp): finding a
  // photo, finding or making a category from its key, the special
  // categories, and giving and taking categories.
  //
  // The index in m_photos of the photo with exactly this folder ('/'
  // separators) and file name: two files whose names differ only in case are
  // two photos.  -1 when there is none.
  int FindItem(const wxString &folder, const wxString &name);
  // The same, telling `place` where a photo of this folder and name stands
  // or would go in m_photos: the index of the first photo that does not
  // order before it.
  int FindItem(const wxString &folder, const wxString &name, size_t *place);
  // The same with `key`, the sort key of `name` in `folder` (photokey.h),
  // made by a caller that compares with it again.
  int FindItem(const wxString &folder, const wxString &name, const PhotoSortKey &key, size_t *place);
  // The index in m_photos of the record that stands for the file `name` of
  // `folder` in a database kept elsewhere (a CD database's record of a file
  // on the medium): the record of exactly that folder and name, else the one
  // record of exactly that folder whose name equals `name` without regard to
  // case (written where case did not count).  -1 when there is none, or
  // when several match without case and none exactly.
  int FindRecordOfFile(const wxString &folder, const wxString &name);
  // The index in m_sortedCategories of the category that `key` names (by name
  // and parent path without regard to case; kind and prefix take no part),
  // made with its missing parents when there is none.  -1 for an empty key or
  // an empty path part.  An "auto" kind gives a found plain category, and its
  // ancestors up to the first automatic one, CAT_SYSTEM and CAT_AUTO again.
  // With `link` (a CD database location) a new category is a read-only mirror
  // tied to it, its parents to the link's parents.  A new folder location whose
  // folder exists joins m_folderQueue; with `scanSubfolders` every real
  // subfolder below an existing folder location that holds a picture somewhere
  // below it gets its own location (and, with a link, its mirror below the
  // link), links never followed and "_kivora_" skipped at every depth.  The
  // result is the category's index after all of this.  The tree owns what is
  // made; m_dataVersion grows by one per category made or made automatic.
  int FindOrAddCategory(const wxString &key, bool scanSubfolders, MyCategory *link);
  // The category of special slot `slot`: null for an empty slot or a slot
  // number out of range; slot 8 (EXIF) as it is, never in the tree.  A
  // detached slot enters the tree here: its category is found or made from the
  // slot's key (a plain tree category of that name becomes the special one)
  // and the detached record is deleted.  When the key cannot enter the tree the
  // detached record is returned unchanged (the tree does not own it).
  MyCategory *GetSpecialCategory(int slot);
  // Gives `photo` the category `category` (appended to its list; counts up
  // the tree).  The category's index in the photo's list when the photo held it
  // already (nothing changes), else -1 (also for a null argument).  Unless
  // `quiet`, a photo given a category other than Lost, New, Modified or a plain
  // folder location is filed under "Modified"; newly filed, it sets
  // m_dataModified and m_needsRelayout.  m_dataVersion grows by one per entry
  // added.
  int AssignCategory(MyCategory *category, MyKivoraItem *photo, bool quiet);
  // Takes `category` from `photo`: the index it had in the photo's list, or -1
  // when the photo did not hold it (nothing changes).  Files the photo under
  // "Modified" unless the category is special or a folder location, and turns
  // an automatic category that nothing carries any more into a plain one.
  int UnassignCategory(MyCategory *category, MyKivoraItem *photo);
  // Gives `target` every category of `source` that it lacks, in the source's
  // order, with AssignCategory(quiet).  Always 0.
  int CopyCategories(MyKivoraItem *source, MyKivoraItem *target, bool quiet);
  // Gives `photo` the category `category`, not quietly (quietly for a photo
  // that no database can hold, HoldsNoDatabase in kivora_folderdb.h), then
  // takes away every other category it holds anywhere below `parent`, so
  // that it stays in one category below `parent` (one month, one file type).
  // The result of the assignment.
  int PutIntoCategory(MyCategory *parent, MyCategory *category, MyKivoraItem *photo);

  // Category tree operations, second half (kivora_subtrees.cpp): the
  // operations that walk a category's subtree in the pre-order list
  // m_categories, and the removal of a category with its subtree.
  //
  // Takes `category` and its whole subtree out of the catalogue, and with
  // `deleteRecord` deletes the records.  Photos lose the categories; the
  // photos of a removed folder location leave the catalogue (their files stay;
  // those of a read-only CD folder go back, with their categories and comment,
  // into the record of the same file in the linked CD database); removing a CD
  // database unties the mirrors and the medium's photos from it.  Folder
  // locations leave the folder queue and the watcher.  No slot, selection or
  // link keeps pointing at a removed category.  Sets m_filterModified; always 0.
  int RemoveCategory(MyCategory *category, bool deleteRecord);
  // Gives `category` the name `newName` and its subtree the new paths; its
  // index in m_categories, or -1 when it is not in the tree (then only the
  // name changes).  The caller checks that the name is free.
  int RenameCategory(MyCategory *category, const wxString &newName);
  // After category n got a new name or place: its children and their
  // subtrees get the parent paths that follow from n's full path (each moved
  // to its new place in m_sortedCategories), and the icons of the whole subtree
  // are recomputed.  Sets both modified flags; the index after the subtree (n
  // when out of range, with nothing changed).
  int UpdateSubtreePaths(int n);
  // Sets `set` and clears `clear` on category n of m_categories and its whole
  // subtree; the index after the subtree (n itself when n is out of range,
  // with nothing changed).
  int SetSubtreeFlags(int n, uint32_t set, uint32_t clear);
  // SetSubtreeFlags on n, then the same change on each ancestor in turn while
  // every direct child of it carries the change (all of `set`, none of
  // `clear`), stopping after a top category or the category at index 0.  An
  // index out of range changes nothing.  Always 0.
  int PropagateSubtreeFlags(int n, uint32_t set, uint32_t clear);

  // The category file (kivora_categoryfile.cpp): kivora.ini, and the default
  // kivoradef.ini in the same format, holds the program-wide category tree
  // with the filter settings of each category, one key per line between
  // "<categories>" and "</categories>", UTF-8 with DOS line ends.
  //
  // Adds the categories of the file `path` to the tree: each line after a
  // "<categories>" line and before "</categories>" (both found without regard
  // to case; lines are compared with the blanks at both ends removed, and a
  // byte-order mark at the start of the file is passed over) is a key for
  // FindOrAddCategory, without the subfolder scan.  Lines before the start tag
  // are passed over; without the end tag the keys run to the end of the file.
  // m_filterModified and m_dataModified keep the values they had before the
  // call, so a freshly loaded tree counts as saved.  A line that is not
  // UTF-8 is read as Windows-1252 and a zero byte as U+FFFD, so one odd byte
  // costs nothing of the tree.  A key line beyond the bounds of
  // catalogue/kivora_categoryfile.h (kMaxCategoryKeyBytes,
  // kMaxCategoryKeyLevels) is passed over.  0; -1, with nothing added, when
  // the file is missing (no regular file at `path`, links followed) or
  // cannot be read whole (it cannot be opened, a read fails, or it goes
  // beyond kMaxCategoryFileBytes or kMaxCategoryFileKeys): then `path`
  // becomes m_unreadCategoryFile, which SaveCategories never replaces (a
  // later load of the same path that succeeds clears it).
  int LoadCategories(const wxString &path);
  // Writes the tree to `path`, replaced atomically unless it already holds
  // exactly this text (ReplaceFileWithLines):
  // "<categories>", the key of every category in the order of m_categories
  // with its filter prefix, and "</categories>".  Special and read-only
  // categories (CAT_SPECIAL, CAT_READONLY) are left out, automatic ones are
  // written as plain ones, and a category whose key cannot be written as one
  // line (a name with a line break or a lone surrogate) or that the reader
  // would pass over (beyond kMaxCategoryKeyBytes or kMaxCategoryKeyLevels)
  // is left out with those below it.  0, with m_filterModified cleared; -1
  // when the file could not be replaced, errno telling why: the old file
  // stays whole and m_filterModified stays set.  Also -1, with nothing
  // written, when `path` is m_unreadCategoryFile, and (errno EFBIG) when the
  // file would go beyond kMaxCategoryFileKeys or kMaxCategoryFileBytes.
  int SaveCategories(const wxString &path);

  // Folder databases, `_kivora_/_kivora_.ini` (format in
  // catalogue/kivora_folderdb.h): the reader in kivora_folderdb_read.cpp,
  // the writers in kivora_folderdb.cpp.
  //
  // Reads the database of the folder location `location` into photo records:
  // a listed picture not in the catalogue yet becomes a photo of the
  // location (under "Lost" when its file is missing, flagged ITEM_CDRECORD
  // in a CD database), every key is found or made and given quietly, and
  // the folder's "descript.ion" comments are merged in (a merged comment
  // files the photo under "Modified").  Names that are empty, "." or "..",
  // or hold a separator, and keys of locations and special categories, are
  // ignored.  A line that is not UTF-8 is read as Windows-1252 and a zero
  // byte as U+FFFD, the rest of the file read on.  Sets CAT_LOADED on the
  // location when the database was read to its end or is missing.  0 when it
  // was read; -1 when it is missing, or `location` is no folder location, or
  // the database is not read whole: it cannot be opened, is no regular file,
  // is larger than 256 MiB or would add more than 20,000 categories
  // (kMaxDatabaseNewCategories; then nothing of it is taken), or a read
  // failed on the way (what was read stays); without CAT_LOADED no save
  // replaces it.  A
  // "_kivora_" that is no real folder (a link, a file) counts as holding no
  // database and is never read through.  First removes the temporary files
  // of FileReplacement older than an hour (RemoveStaleTemporaryFiles) from
  // the folder and its real "_kivora_": what a crashed save or rotation left.
  int ReadFolderDatabase(MyCategory *location);
  // The same, telling `photos` (when given) what the read did to the photo
  // records: those it made, and those already in the catalogue that a record
  // named (and so may have given categories, a comment or "Modified"), in
  // the order met, a photo named twice listed twice.
  struct DatabasePhotos {
    std::vector<MyKivoraItem *> made;
    std::vector<MyKivoraItem *> named;
  };
  int ReadFolderDatabase(MyCategory *location, DatabasePhotos *photos);
  // The same, with `listing` (when not null) a listing of the location's
  // folder made in the same idle step (MyWatch::LastListing): which files
  // are there, and which temporary files are left, is taken from it instead
  // of listing the folder again.  A listing of another folder is not used.
  int ReadFolderDatabase(MyCategory *location, DatabasePhotos *photos, const FolderListing *listing);
  // Adds the record of `photo` to `file` (in memory, every line CR LF), then
  // takes the photo out of "Modified" and sets m_needsRelayout.  A photo
  // whose name cannot be written as one line gets no record and stays in
  // "Modified".  A line of the comment that would read back as the tag
  // "</comment>" (blanks and tabs around it) gets a zero-width space behind
  // the tag, so that it cannot end the comment.  Always 0.
  int WriteFileRecord(wxTextFile &file, MyKivoraItem *photo);
  // Writes the database `fileName` (a plain name, "_kivora_.ini") of every
  // writable folder location, each replaced atomically unless it already
  // holds exactly the records it would be given (then it is left as it is,
  // even where the user may not write it); an emptied location that was
  // loaded loses its whole `_kivora_` folder.  A location without
  // CAT_LOADED keeps whatever database it has (never deleted or replaced).
  // The photos written leave "Modified".  0 and m_dataModified cleared; -1
  // at the first failed write (the databases written so far stay, the
  // failing one keeps its old file) or database that an emptied location
  // cannot delete, or when a location's photos could not be saved because
  // its database was never read, because the medium that held its folder
  // was unmounted (the folder, or its nearest existing ancestor, now lies on
  // the file system of the medium's mount point: nothing is written or
  // deleted there), because its "_kivora_" is no real folder (a link, a
  // file: nothing is written or deleted through it), because its records
  // come to more than the reader takes (kMaxDatabaseBytes, or more
  // categories than kMaxDatabaseNewCategories: the old database stays as it
  // is), or because they have
  // changes (photos under "Modified") and the folder is gone (renamed or
  // deleted since it was loaded) or is read-only and no CD database holds
  // its records; m_dataModified then stays and the photos stay under
  // "Modified".  The save goes on with the other folders after all but a
  // failed write.  A gone folder whose photos are all lost is named by one
  // save only (CAT_GONE_REPORTED) and passed over by the later ones; a gone
  // folder without changes is passed over.  Of the locations of one folder
  // (its own path and a link to it, which share its database), one writes
  // it: the first in m_categories with changes, else the first; the others
  // write nothing, and one of them with changes is not saved (its photos
  // stay under "Modified", and the save gives -1).  Each database is
  // written inside "_kivora_" opened without following a link, and flushed
  // before it replaces the old one.  Every folder not saved, as an absolute
  // native path, is appended to `unsaved` when given, in the order of
  // m_categories, for the caller to tell the user; after a failed write,
  // which ends the save, so is every later folder with changes (photos
  // under "Modified") that the save did not reach.  The catalogue shows
  // nothing.
  int SaveDatabases(const wxString &fileName, wxArrayString *unsaved = nullptr);

  // Styles and icons (kivora_styles.cpp, kivora_icons.cpp).  All four use
  // the process-wide configuration (wxConfigBase::Get); without one, styles
  // get their defaults and no icon setting is read or written.
  //
  // Fills the six styles from the group "Styles"; a missing value gives the
  // default of its kind, a colour text that is not "#RRGGBB" too.
  static void LoadStyles(CategoryStyle styles[STYLE_COUNT]);
  // Walks the folder programDir/subfolder and its subfolders (hidden ones
  // included; a folder reached twice through links is walked once) and, for
  // every file whose name ends in ".ico" in any case, writes "Icons/<base
  // name>" (and the key of the base name's translation) = subfolder/file name
  // when that key holds nothing yet.  Existing keys never change; a missing
  // folder changes nothing.
  static void ScanIcons(const wxString &programDir, const wxString &subfolder);
  // Sets m_icon of m_categories[n]: the parent's icon (m_rootIcon for a top
  // category); the "CD" image for a CAT_READONLY location; else, except for
  // plain folder locations, the .ico file named by "Icons/<name>" (found
  // without regard to case), added to m_icons, when it loads.  0, or -1 for
  // an index out of range.
  int UpdateCategoryIcon(int n);
  // n = -1: empties m_icons, adds "root" (m_rootIcon) and "CD", then updates
  // every category in order.  n >= 0: updates category n and its subtree.
  // 0, or -1 for another n.
  int ReloadIcons(int n);

  // Background work (kivora_idlework.cpp).
  //
  // Does one unit of the catalogue's background work, on the GUI thread, in a
  // fixed order of priority: changed automatic settings (ApplyAutoSettings),
  // one queued folder, a pending layout, one thumbnail (cells on screen
  // first), one change string, one photo of automatic filing.  So a folder is
  // listed and its database read before any of its change strings is
  // handled, and the cells on screen get their thumbnails before everything
  // but folders and layout.
  // - A queued folder (the last of m_folderQueue) is watched, then listed
  //   into the change queue; a CD database's folder is listed only.  The watcher
  //   is made on the first folder, when the GUI's event loop runs.  A folder
  //   that cannot be watched (missing or not writable) becomes CAT_READONLY
  //   with the "CD" icon.  Its database is read, m_dataVersion grows and the
  //   shown list is brought up to date: from the photos the read made or
  //   named when nothing else changed since the last rebuild
  //   (RefilterAfterLoad), else by ApplyFilter; the result is the same.  The
  //   photos the listing named wait for their strings with what the disk
  //   held of them (NoteListedPhotos, CheckListedThumbnail).
  // - A thumbnail is the last photo of m_visibleThumbQueue, else the current
  //   photo's when it has no image (one whose image the memory bound dropped
  //   while the grid was scrolled elsewhere, as a photo page paged away from
  //   the cells on screen; asked once for each photo made current, so a
  //   failing thumbnail is not retried at every step), else the last of
  //   m_thumbQueue, given to UpdateThumbnail with `load`; a photo whose image
  //   is loaded needs nothing, a null entry is passed over, and a failure is
  //   not retried (the photo returns to a queue when the filter runs again or
  //   the grid repaints).  An image loaded from m_visibleThumbQueue counts as
  //   on screen for the memory bound (NoteThumbnailOnScreen).
  // - A change string is the next of m_changes (TakeNextChange), applied by
  //   HandleChange; one about a photo the catalogue does not know goes on to
  //   the filing in the same call.
  // - A photo of m_autoQueue (the last) is filed under its EXIF and file
  //   categories.  m_dataVersion moves on only at every 73rd photo and after
  //   the last (for the others the filing's own increments are undone), so
  //   the category tree is not rebuilt after each.
  // Result: IDLE_WORK_DONE after changed settings, a thumbnail that needed
  // nothing or was not loaded, or a filed photo; IDLE_RELAYOUT after a folder
  // and for a pending layout (m_needsRelayout is cleared); the index in
  // m_shownPhotos of a photo whose thumbnail was loaded (the cell to redraw,
  // UpdateThumbnail's result); HandleChange's result for a change string;
  // IDLE_NOTHING_LEFT when there is no work left.
  int DoIdleWork();

  // Thumbnails (kivora_thumbnails.cpp; where they lie: thumbnailpath.h).
  //
  // Keeps the thumbnail file of `photo` (ThumbnailPath) fresh: it is made
  // again from the photo when the record's photo time is later than its
  // thumbnail time, or the photo's present time or size differ from those
  // recorded (a record that knows no photo time, 0, adopts the present one;
  // a missing photo counts as time and size 0, so a lost photo whose record
  // was reset keeps showing its thumbnail).  A read-only photo's thumbnail
  // (IsReadOnlyPhoto, or a "_kivora_" that is no real folder) starts as a copy
  // of the one in the photo's own "_kivora_", when that is a real folder and
  // holds one.  Nothing inside "_kivora_" is written, replaced or deleted
  // through a symbolic link (files/ownfolder.h).  A thumbnail is written to a
  // temporary file and renamed into place, so a failure leaves the old one.
  // One made from a photo that was written while it was read (the photo's
  // file, size or times to the nanosecond differ after the read) is
  // deleted, as a failure: -3, and made anew at the next request.  With
  // `load` set and no image loaded
  // yet, the file is loaded into photo->m_thumbnail (owned by the record);
  // the load may drop the images of photos not on screen
  // (NoteThumbnailLoaded).
  // Result: the photo's index in m_shownPhotos when this call loaded the
  // image and the photo is shown; -3 otherwise (nothing loaded, not shown,
  // or a failure, which leaves the record's times as they were; also for a
  // null photo).  A thumbnail that will not load, or that loads damaged
  // (cut short or corrupt, so that rows of it would show grey or garbled),
  // is made anew from the photo in the same call (RemakeThumbnail) when the
  // photo is there, and that one is loaded: once, so that a remade one that
  // fails to load too is kept and the record forgets its time and size.
  // Without its photo a thumbnail that will not load is kept and a damaged
  // image is loaded as it is.  A thumbnail outside the photo's own
  // folder that a disk blind to letter case shares with a photo of the same
  // folder whose name differs in case alone ("a.jpg" beside "A.jpg") is
  // this photo's only when that folder lists it under this photo's very
  // name; otherwise it is taken for missing, and before this photo's is
  // made the other's file is removed, so that the new one bears this name.
  // A photo of which no thumbnail can be made (the decoder refuses its file:
  // no JPEG, a broken one, too large; or the file is missing and there is
  // no thumbnail to show) is noted with its file's state
  // (MyKivoraItem::m_refusedPicture), and m_needsRelayout is set when it is
  // shown, so that the grid redraws its cell without "Loading...".  While
  // the file stays exactly so, later calls return -3 at once without trying
  // again; a file that changed is tried again.  A thumbnail that could not
  // be written (its folder, a full disk) is not noted: it is tried again at
  // the next request.  Nothing is reported to the user.
  int UpdateThumbnail(MyKivoraItem *photo, bool load);
  // Makes the thumbnail of `photo` anew from the photo file, wherever it
  // lies (ThumbnailPath: the folder's own "_kivora_", a CD database's, the
  // private temporary folder), whatever the recorded times and sizes say,
  // and loads it into photo->m_thumbnail: UpdateThumbnail with `load` for a
  // thumbnail taken for stale, except that a read-only photo's thumbnail is
  // never copied from the medium's own "_kivora_" (that copy is what is
  // being replaced).  A thumbnail that does not exist yet is simply made.
  // The new file replaces the old one through a temporary file: a missing
  // photo keeps its thumbnail and loaded image; one that cannot be made into
  // a thumbnail (damaged) keeps its old file but loses its loaded image,
  // which the grid loads again when it next paints the cell.  A photo noted
  // as giving no thumbnail is tried again all the same.  Result as
  // UpdateThumbnail:
  // the photo's index in m_shownPhotos when an image was loaded and the
  // photo is shown, else -3.  Nothing is reported to the user.
  int RemakeThumbnail(MyKivoraItem *photo);
  // The thumbnail check of a change string that reports a photo appeared or
  // changed (HandleChange): UpdateThumbnail(photo, false), except for the
  // first string of a photo after the listing of its folder queued one.  For
  // that one, what the last look at the photo and its thumbnail found since
  // the listing (MyKivoraItem::m_seen: the folder's load, or the loading of
  // its thumbnail) stands for a look of its own when it shows the thumbnail
  // fresh: the listing queued the string before that look, so the look saw
  // what the string reports, and a change of the photo file since brings a
  // string of its own, whose check looks at the disk again.  A thumbnail
  // changed by another program in the meantime is seen at its next check.
  // A thumbnail found stale, a photo of a read-only folder, or no look kept
  // take UpdateThumbnail's own look.  The note is used up either way.
  int CheckListedThumbnail(MyKivoraItem *photo);

  // Memory of the loaded thumbnail images (kivora_thumbmemory.cpp).  A
  // loaded image takes about 130 KB (240 by 180 pixels, three bytes each),
  // so keeping one for every shown photo would take 13 GB at 100,000
  // photos.  The catalogue keeps the images of the cells on screen and, up
  // to a budget of bytes, the others that were on screen or loaded most
  // recently; an image dropped is loaded again through the visible queue
  // once its cell is on screen, since the grid queues every visible photo
  // without an image at each paint.
  //
  // The budget of m_thumbnailBudget after construction: the one place that
  // sets it.
  static constexpr uint64_t kThumbnailMemoryBudget = uint64_t{256} << 20;
  // The bytes that `image` holds in memory (its pixels and alpha); 0 for
  // null or an invalid image.
  static uint64_t ThumbnailBytes(const wxImage *image);
  // Starts the set of photos on screen for one paint of the grid: the grid
  // calls it once per paint, then NoteThumbnailOnScreen for each photo with
  // an image in the rows on screen.  Those photos keep their images however
  // far the others go over the budget, until a later paint leaves them out.
  void BeginThumbnailsOnScreen() { m_onScreenStamp = ++m_thumbnailClock; }
  // Marks the loaded image of `photo` as on screen in the current paint.
  void NoteThumbnailOnScreen(MyKivoraItem *photo) { photo->m_thumbnailStamp = m_onScreenStamp; }
  // To be called right after `photo` got a loaded image (UpdateThumbnail):
  // the image counts as the most recent one (and as an image loaded since
  // the shown list was made, kivora_filter.h), and when the images loaded may
  // exceed m_thumbnailBudget the catalogue counts them exactly and drops the
  // ones seen longest ago (never those on screen at the last paint, never
  // `photo`'s, never the current photo's, which the information pane shows
  // wherever the grid is scrolled) until they take three quarters of the
  // budget.  A set on
  // screen that alone exceeds the budget is kept whole.  Nothing is
  // reported; 0 and a null photo do nothing.
  void NoteThumbnailLoaded(MyKivoraItem *photo);
  // The bytes of every loaded thumbnail image of m_photos, counted now.
  uint64_t CountThumbnailBytes() const;

  // Automatic categories (kivora_autocategories.cpp).  All filing goes
  // through FindOrAddCategory and PutIntoCategory, so a photo keeps one day,
  // one type, one size and one category per template line.
  //
  // Brings slots 4 to 8 in line with the switches of the group "Auto": a kind
  // switched on gets a detached slot; one switched off empties its slot and
  // its categories stay in the tree as ordinary ones (CAT_SYSTEM, CAT_AUTO
  // cleared), with their photos.  EXIF template lines removed make their
  // trees ordinary; lines are compared trimmed and without regard to case.
  // 1 when a kind was switched on or a template line added: m_autoQueue then
  // holds every photo; else 0 and the queue is untouched.
  int ApplyAutoSettings();
  // Puts `photo` under parent/<year>/<month name>/<day, two digits>, month 0
  // = January; a new year is made with its twelve months in calendar order,
  // and the days of a month are kept sorted.
  // A date that does not exist (month outside 0..11, day beyond the month,
  // year outside 1..9999) files nothing.  1 when the photo newly got the day,
  // else 0 (also for null arguments).
  int FileIntoDateCategory(MyCategory *parent, long day, long month, long year, MyKivoraItem *photo);
  // Files `photo` below the roots switched on: "File/Type/<extension>" (the
  // text after the last '.', the whole name without one), "File/Date/..."
  // from m_fileTime in local time, "File/Size/<MB, %.2g> MB" (the recorded
  // size with two significant digits in the LC_NUMERIC locale: "2.5 MB",
  // "12 MB", "1e+02 MB").  A name ending in '.' gets no type; a time that is
  // 0 or invalid no date; a size of 0 no size.  Null does nothing.
  void FileIntoFileCategories(MyKivoraItem *photo);
  // Reads the photo's EXIF data once and files it under "Date" (the original
  // date) and, with "Auto/EXIF" on, under its expanded template lines.  No
  // EXIF data, an unreadable file, a missing tag or a date that does not
  // exist files nothing of that kind.  Null does nothing.
  void FileIntoExifCategories(MyKivoraItem *photo);

  // Photo operations (kivora_photos.cpp).
  //
  // Takes `photo` out of the catalogue and deletes the record; null removes
  // every selected photo (last first) and sets m_currentPhoto to -1.  One
  // photo's removal keeps m_currentPhoto naming the same photo, -1 when it
  // was the removed one (KeepCurrentPhoto).  The categories' counts drop (an
  // emptied automatic category turns plain); m_dataVersion and m_viewVersion
  // grow and m_dataModified is set.  With `deleteFiles` the photo file is
  // deleted first, and the record goes only when the file is gone (removed
  // now, or missing already); then its thumbnail in its own "_kivora_"
  // folder goes too.  On a disk that does not tell case apart, a name
  // leads to the file of another photo of the folder whose name differs in
  // case alone (a lost "A.jpg" beside a new "a.jpg"): such a file, and such
  // a thumbnail, is that photo's and stays; the record counts as one whose
  // file is missing.  A photo file that could not be removed keeps its
  // record, categories, comment, thumbnail and place in the selection, and
  // nothing changes for it.  A record that is not in m_photos is left alone.
  // 0; -1 when a photo file could not be removed (for null: any of them).
  int RemoveItem(MyKivoraItem *photo, bool deleteFiles);
  // Whether m_photos holds another photo of `photo`'s folder whose name
  // differs from its own in letter case alone ("IMG_0001.JPG" beside
  // "img_0001.jpg", which a disk that tells case apart holds as two files;
  // on one that does not, both names lead to one file).  Looks only at the
  // records beside it, which sort next to it.  False for a photo that is
  // not in m_photos.
  bool HasCaseSibling(MyKivoraItem *photo) const;
  // Flips or rotates the photo file losslessly in place (transform codes 1 to
  // 7, JpegTransformCode; TransformJpegInPlace: a temporary file of its own,
  // flushed before it replaces the photo, a link's final target replaced and
  // the link kept), keeping its markers (an EXIF orientation set to 1, the EXIF
  // dimensions set to the new ones), owner,
  // permission bits and times, and what follows the picture (a motion
  // photo's video); null transforms every selected photo.  A missing or
  // unwritable photo, a code out of range, a photo that holds further
  // pictures (a gain map, a preview), a damaged picture (the library
  // reads past the damage, which a turn would make permanent), one that
  // another program changed
  // while it was turned, or any failure leaves the photo as it is and no
  // file behind.  Only once the photo was
  // replaced does its thumbnail file go (ThumbnailPath; inside "_kivora_"
  // never through a link) and a loaded thumbnail image drop, so the next
  // check makes a new one (a shown photo joins m_thumbQueue for it, once);
  // counters and modified flags do not change.
  // Before the transform the thumbnail file is dated one second before the
  // photo (its times are put back when the transform fails), so a crash
  // between the replacement and the removal leaves an old thumbnail that the
  // next check makes again, never one taken for fresh.  Always 0.
  int TransformItem(MyKivoraItem *photo, int transform);
  // Follows a rename of the photo's file that already happened on disk: the
  // record takes `newName` (a file name without folder; anything else is
  // refused) and moves to its new place in every photo list that held it
  // (m_currentPhoto follows it when it was the current photo and keeps
  // naming its photo otherwise), its thumbnail is renamed wherever it lies
  // (its own "_kivora_", a CD database, the private temporary folder; where
  // none can be moved, one of the new name goes), and it is filed under
  // "Modified".  When another
  // photo of the folder had that name, the rename replaced its file: that
  // record leaves the catalogue, so one record stands for the file.  The same
  // name (with case) does nothing.  m_viewVersion grows; always 0.
  int RenamePhoto(MyKivoraItem *photo, const wxString &newName);
  // Notes that the file of `photo` now holds another picture than the one
  // the views may have decoded from it: its m_pictureStamp takes the next
  // tick of m_pictureClock (so a record that took another's name never
  // carries the stamp that other had).  Called by TransformItem after the
  // replacement, by the thumbnail check when the photo file's time or size
  // differ from those recorded, by RenamePhoto, and when a lost photo's
  // file is back.  Null does nothing.
  void NotePictureChanged(MyKivoraItem *photo)
  {
    if (photo)
      photo->m_pictureStamp = ++m_pictureClock;
  }

  // Special-category slots (kivora.cpp; GetSpecialCategory, which puts a
  // slot into the tree, is in kivora_categories.cpp).  A slot is empty (null), detached (it owns a
  // category that is not in the tree; CAT_AUTO clear) or in the tree (it points
  // at a category owned by m_categories; CAT_AUTO set).  The state is kept
  // explicitly beside m_specialCategories rather than read from CAT_AUTO, so a
  // plain tree category that bears a special name is never taken for the
  // slot's own object and deleted twice.  Change slots only through these.

  // A new detached category of `slot`: its key prefix (g_specialKeys) and the
  // translated name (g_specialNames), CAT_AUTO cleared.  The caller owns it.
  // Null for a slot out of range.
  static MyCategory *MakeSpecialCategory(int slot);
  // Whether the slot points into the tree (false for empty and detached).
  bool IsSpecialInTree(int slot) const { return m_specialInTree[slot]; }
  // Makes the slot point at `category`, a category of m_categories: deletes
  // the slot's detached object, if any, and gives `category` the slot's kind
  // flags (CAT_SYSTEM, CAT_AUTO, and for slots 0 to 3 CAT_SPECIAL with its
  // CAT_LOST ... CAT_COMMENTS bit), so a plain category found under the
  // special name becomes the special one.  The tree keeps owning it.  Slot 8
  // (EXIF) never enters the tree: for it, or a null category, nothing changes
  // (and debug builds assert).
  void SetSpecialInTree(int slot, MyCategory *category);
  // Makes the slot detached with `category` (taken over; CAT_AUTO cleared), or
  // empty when `category` is null.  A detached object held before is deleted;
  // an in-tree category is only let go.
  void SetSpecialDetached(int slot, MyCategory *category);
  // To be called before a tree category is deleted: every slot that points at
  // it goes back to detached with a fresh object (MakeSpecialCategory), so no
  // slot is left dangling and the category can enter the tree again on use.
  void ReleaseSpecialCategory(const MyCategory *category);

  MyKivoraItemArray m_photos{CompareItemsByName}; // owns the records
  MyKivoraItemArray m_shownPhotos{CompareItemsByName};
  MyKivoraItemArray m_visibleThumbQueue{CompareItemsByNameReverse};
  MyKivoraItemArray m_thumbQueue{CompareItemsByNameReverse};
  MyKivoraItemArray m_selectedPhotos{CompareItemsByName};
  MyKivoraItemArray m_autoQueue{CompareItemsByNameReverse};
  MyCategoryArray m_categories; // pre-order; owns the categories
  MyCategorySortedArray m_sortedCategories{CompareCategoriesByName};
  MyCategoryArray m_folderQueue;
  MyCategoryArray m_selectedCategories;
  MyCategoryArray m_specialCategories; // always SPECIAL_COUNT slots; change via SetSpecial*
  wxString m_exifTemplates;
  CategoryStyle m_styles[STYLE_COUNT];
  MyWatch *m_watch = nullptr; // owned
  wxArrayString m_changes;
  int m_changeIndex = 0;
  // The folder location that the last change string's folder named, as the
  // change handler found it (changes.cpp): the strings of a start come
  // folder by folder, and each look-up parsed a category key to search with.
  // The index holds while m_sortedCategories is unchanged (its count of
  // changes) and the locations root keeps its translated name: the same
  // search then finds the same place.
  struct FolderLocationFound {
    wxString folder;
    wxString locationsName;
    uint64_t changes = 0;
    int index = -1; // in m_sortedCategories; -1 when the search found none
    bool valid = false;
  };
  FolderLocationFound m_lastFolderLocation;
  CategoryIconList m_icons;
  uint32_t m_flags = 0;
  int m_rootIcon = -1;
  int m_filterVersion = -1;
  int m_currentPhoto = -1; // index in m_shownPhotos, -1 for none
  int m_dataVersion = 0;
  int m_viewVersion = 0;
  // The categories whose name, counts, flags or icon changed, and those
  // made, since the category tree last took the list: the tree's
  // synchronisation after m_dataVersion moved visits them alone
  // (catalogue/categorychanges.h names the operations that list them).
  CategoryChanges m_categoryChanges;
  bool m_needsRelayout = false;
  bool m_showAll = true;
  bool m_excludeAll = false;
  bool m_filterModified = false;
  bool m_dataModified = false;
  int m_slideDelay = 4000;
  // The path of the category file that the last failed LoadCategories could
  // not read (it exists), as it was given; empty when none.  Its tree was
  // never seen, so no save replaces it for the rest of the run; the main
  // window says so at the start.
  wxString m_unreadCategoryFile;
  // The budget of the loaded thumbnail images in bytes (tests lower it).
  uint64_t m_thumbnailBudget = kThumbnailMemoryBudget;
  // The thumbnail clock: one tick per paint of the grid and per image loaded.
  uint64_t m_thumbnailClock = 0;
  // The stamp of the photos on screen at the last paint; 0 before the first.
  uint64_t m_onScreenStamp = 0;
  // The current photo whose missing image the idle step last asked for, and
  // the view version then: the same photo at the same version is not asked
  // for again (never dereferenced, compared only).
  const MyKivoraItem *m_currentThumbAsked = nullptr;
  int m_currentThumbAskedView = 0;
  // The picture clock: one tick per NotePictureChanged.
  uint64_t m_pictureClock = 0;
  // At least the bytes of the loaded images (the images dropped elsewhere,
  // by the filter or a transform, are not subtracted); counted exactly
  // again when it passes the budget, or a quarter of the budget above what
  // the last exact count kept (m_thumbnailKept), so that a set on screen
  // above the budget is not counted again at every load.
  uint64_t m_thumbnailBytes = 0;
  uint64_t m_thumbnailKept = 0;

 private:
  // Per slot of m_specialCategories: true when it points into the tree (not
  // owned), false when it is empty or owns a detached category.
  bool m_specialInTree[SPECIAL_COUNT] = {};

  // FindOrAddCategory without the keys found before.
  int LookUpCategory(const wxString &key, bool scanSubfolders, MyCategory *link);

  // UpdateThumbnail and RemakeThumbnail: with `remake` the thumbnail counts
  // as stale whatever its times, and no copy is taken from the medium.  For
  // a photo whose listing string waits (m_seen LISTED), what this look finds
  // of a thumbnail in the own "_kivora_" is kept for CheckListedThumbnail.
  int RefreshThumbnail(MyKivoraItem *photo, bool load, bool remake);
  // After the load of a folder: every photo of `photos` (records of that
  // folder) whose name is in `listed` (the names its listing queued) is
  // marked as waiting for its listing string, and for those that no
  // thumbnail load will look at before it (not shown, or holding an image)
  // what the disk holds of the photo and its thumbnail is noted now, both
  // asked inside the folder and its real "_kivora_" as one check would.
  void NoteListedPhotos(const std::vector<MyKivoraItem *> &photos, std::vector<wxString> listed);

  // The shown list brought up to date after a folder load without a
  // rebuild over every photo (kivora_filter_load.cpp).  A rebuild leaves a
  // mark of what it depended on with the shown list; a folder load whose
  // catalogue still matches that mark when it starts changes nothing the
  // list depends on but the photos its database read made or named, so
  // only those need the filter's test.
  //
  // Whether the catalogue still matches the mark of the last rebuild: the
  // shown list, the photo list, the categories and the photos' categories
  // (m_dataVersion) unchanged since, and no thumbnail image loaded since.
  bool ShownListIsCurrent() const;
  // What ApplyFilter would do after a folder load that started with
  // ShownListIsCurrent() and whose database read did `photos`, done from the
  // previous shown list and those photos alone; false, with nothing done,
  // when the filter lists or modes changed or the lists hold photos that
  // compare equal (the caller then runs ApplyFilter).
  bool RefilterAfterLoad(const DatabasePhotos &photos);
  // The mark of a shown list made now with the filter lists `lists`
  // (kivora_filter.h): the counters and the filter as they stand, and
  // `shownHoldImages`.  For ApplyFilter and RefilterAfterLoad alike.
  ShownListMark MarkShownList(const FilterLists &lists, bool shownHoldImages) const;
  // The end of RefilterAfterLoad: the shown list's new note, with the mark
  // MarkShownList gives and the thumbnail queue's count of changes as the
  // list and the queue stand now, and m_needsRelayout set.
  void StoreShownListNote(const FilterLists &lists, bool shownHoldImages);
  // Images loaded into records by the catalogue so far (NoteThumbnailLoaded).
  uint64_t m_thumbnailLoads = 0;

  // The values of the EXIF templates' fields for the photo being filed, by
  // title (FileIntoExifCategories), kept between photos with their room.
  std::map<wxString, wxString> m_exifValues;

  // The keys FindOrAddCategory found, with the index each gave, for the
  // contents of m_sortedCategories they were found in (kivora_categories.cpp):
  // the filing of every photo looks up the same few keys of its cameras and
  // sizes, and each look-up parsed its key and searched the list.  Null
  // before the first look-up.
  struct FoundKeys;
  std::shared_ptr<FoundKeys> m_foundKeys;

  // The day categories FileIntoDateCategory found, by root and date
  // (kivora_autocategories.cpp).  They hold for the contents of
  // m_sortedCategories they were found in: the cache is that list's note, so
  // the list's next change (a category made, removed, renamed or moved)
  // drops it.  Null before the first filing.
  struct DayCategoryCache;
  std::shared_ptr<DayCategoryCache> m_dayCategories;

  // Where in m_shownPhotos the last image loaded by RefreshThumbnail stood:
  // the thumbnail queue hands the shown photos out in the list's order, so
  // the next one usually stands one place after it (the first try of the
  // look-up of its index; any stale value only costs that try).
  size_t m_lastLoadedShown = 0;
};
