// MyKivora: the catalogue, the one model object of the program.  It holds every
// photo record and category, the lists derived from them, the work queues that
// the idle step drains, the queue of file-system changes, the category styles
// and icons, the special-category slots, and the counters and flags by which
// the rest of the program learns of changes (holders poll the counters).
//
// Error policy of the catalogue: int or bool results and modified flags; it
// never shows a message and includes no window header.  Everything runs on the
// GUI thread; nothing locks.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "catalogue/iconlist.h"
#include "catalogue/records.h"
#include "catalogue/sortedarray.h"
#include "catalogue/styles.h"

class MyWatch;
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

class MyKivora {
 public:
  MyKivora();
  virtual ~MyKivora();
  MyKivora(const MyKivora &) = delete;
  MyKivora &operator=(const MyKivora &) = delete;

  // Filter of shown photos.
  bool FilterItem(MyKivoraItem *photo);
  int ApplyFilter();

  // Category tree operations.
  int FindItem(const wxString &folder, const wxString &name);
  int FindOrAddCategory(const wxString &key, bool scanSubfolders, MyCategory *link);
  MyCategory *GetSpecialCategory(int slot);
  int AssignCategory(MyCategory *category, MyKivoraItem *photo, bool quiet);
  int UnassignCategory(MyCategory *category, MyKivoraItem *photo);
  int CopyCategories(MyKivoraItem *source, MyKivoraItem *target, bool quiet);
  int PutIntoCategory(MyCategory *parent, MyCategory *category, MyKivoraItem *photo);
  int RemoveCategory(MyCategory *category, bool deleteRecord);
  int RenameCategory(MyCategory *category, const wxString &newName);
  int UpdateSubtreePaths(int n);
  int SetSubtreeFlags(int n, uint32_t set, uint32_t clear);
  int PropagateSubtreeFlags(int n, uint32_t set, uint32_t clear);

  // The category file.
  int LoadCategories(const wxString &path);
  int SaveCategories(const wxString &path);

  // Folder databases, `_kivora_/_kivora_.ini` (format in catalogue/kivora_folderdb.h).
  //
  // Reads the database of the folder location `location` into photo records:
  // a listed picture not in the catalogue yet becomes a photo of the
  // location (under "Lost" when its file is missing, flagged ITEM_CDRECORD
  // in a CD database), every key is found or made and given quietly, and
  // the folder's "descript.ion" comments are merged in (a merged comment
  // files the photo under "Modified").  Names that are empty, "." or "..",
  // or hold a separator, and keys of locations and special categories, are
  // ignored.  Sets CAT_LOADED on the location when the database was read or
  // is missing.  0 when it was read; -1 when it is missing or cannot be read
  // whole (then nothing is read), or `location` is no folder location.
  int ReadFolderDatabase(MyCategory *location);
  // Adds the record of `photo` to `file` (in memory, every line CR LF), then
  // takes the photo out of "Modified" and sets m_needsRelayout.  A photo
  // whose name cannot be written as one line gets no record and stays in
  // "Modified".  Always 0.
  int WriteFileRecord(wxTextFile &file, MyKivoraItem *photo);
  // Writes the database `fileName` (a plain name, "_kivora_.ini") of every
  // writable folder location, each replaced atomically; an emptied location
  // that was loaded loses its whole `_kivora_` folder.  A location without
  // CAT_LOADED keeps whatever database it has (never deleted or replaced).
  // The photos written leave "Modified".  0 and m_dataModified cleared; -1
  // at the first failed write (the databases written so far stay, the
  // failing one keeps its old file) or database that an emptied location
  // cannot delete, or when a location's photos could not be saved because
  // its database was never read, or because the medium that held its folder
  // was unmounted (the folder, or its nearest existing ancestor, now lies on
  // the file system of the medium's mount point: nothing is written or
  // deleted there); m_dataModified then stays.  A loaded folder deleted
  // from its own file system is passed over.
  int SaveDatabases(const wxString &fileName);

  // Styles and icons.  All four use the process-wide configuration
  // (wxConfigBase::Get); without one, styles get their defaults and no icon
  // setting is read or written.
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

  // Background work, one unit per call (IDLE_* or the cell to redraw).
  int DoIdleWork();

  // Thumbnails.
  int UpdateThumbnail(MyKivoraItem *photo, bool load);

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
  // = January; a new year is made with its twelve months in calendar order.
  // A date that does not exist (month outside 0..11, day beyond the month,
  // year outside 1..9999) files nothing.  1 when the photo newly got the day,
  // else 0 (also for null arguments).
  int FileIntoDateCategory(MyCategory *parent, long day, long month, long year, MyKivoraItem *photo);
  // Files `photo` below the roots switched on: "File/Type/<extension>",
  // "File/Date/..." from m_fileTime in local time, "File/Size/<MB, %.2g> MB"
  // (LC_NUMERIC).  A name ending in '.' gets no type; a time that is 0 or
  // invalid no date; a size of 0 no size.  Null does nothing.
  void FileIntoFileCategories(MyKivoraItem *photo);
  // Reads the photo's EXIF data once and files it under "Date" (the original
  // date) and, with "Auto/EXIF" on, under its expanded template lines.  No
  // EXIF data, an unreadable file, a missing tag or a date that does not
  // exist files nothing of that kind.  Null does nothing.
  void FileIntoExifCategories(MyKivoraItem *photo);

  // Photo operations.
  int RemoveItem(MyKivoraItem *photo, bool deleteFiles);
  int TransformItem(MyKivoraItem *photo, int transform);
  int RenamePhoto(MyKivoraItem *photo, const wxString &newName);

  // Special-category slots.  A slot is empty (null), detached (it owns a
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
  CategoryIconList m_icons;
  uint32_t m_flags = 0;
  int m_rootIcon = -1;
  int m_filterVersion = -1;
  int m_currentPhoto = -1;
  int m_dataVersion = 0;
  int m_viewVersion = 0;
  int m_needsRelayout = 0;
  bool m_showAll = true;
  bool m_excludeAll = false;
  bool m_filterModified = false;
  bool m_dataModified = false;
  int m_slideDelay = 4000;

 private:
  // Per slot of m_specialCategories: true when it points into the tree (not
  // owned), false when it is empty or owns a detached category.
  bool m_specialInTree[SPECIAL_COUNT] = {};
};
