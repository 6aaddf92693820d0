// The two record types of the catalogue: MyKivoraItem, one picture file, and
// MyCategory, one node of the category tree, with what is computed from one
// record alone: the category key (parser and writer), paths, the two orders,
// and caption templates.  The records know nothing of the catalogue that owns
// them; keeping counts and lists consistent is MyKivora's work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>
#include <wx/treebase.h>

#include "catalogue/photokey.h"
#include "files/filestate.h"

class wxImage;
class MyCategory;

// Photo flags.
enum : uint32_t {
  ITEM_READONLY = 0x80000000u, // folder cannot be written: thumbnail lies elsewhere
  ITEM_CDRECORD = 0x40000000u  // record of a CD database: not looked for on disk
};

// Category flags.
enum : uint32_t {
  CAT_FILTER = 0x00000001u,    // in the show list ("+")
  CAT_EXCLUDE = 0x00000002u,   // in the excluding list ("-")
  // Runtime only, never stored or parsed: every record of this location is in
  // the catalogue, because its database was read (or found missing) or written
  // in this run.  Set by MyKivora::ReadFolderDatabase and SaveDatabases; a
  // location without it has a database the catalogue must not replace or
  // delete (catalogue/kivora_folderdb.cpp).
  CAT_LOADED = 0x00000004u,
  // Runtime only, never stored or parsed: a save found the folder of this
  // location gone with every photo of it lost, and named it; later saves pass
  // over it until the folder is there again (catalogue/kivora_folderdb.cpp).
  CAT_GONE_REPORTED = 0x00000008u,
  CAT_SORTED = 0x00000400u,    // children kept sorted ("%")
  CAT_AUTO = 0x00000800u,      // photos are filed here by the program
  CAT_LOCATIONS = 0x00100000u, // root of all locations ("dirs")
  CAT_FOLDER = 0x00200000u,    // a folder location ("dir", or "cds" with CAT_CD)
  CAT_READONLY = 0x00400000u,  // folder cannot be written
  CAT_CD = 0x00800000u,        // a CD database location ("cds")
  CAT_LOST = 0x01000000u,      // special: file missing ("lost")
  CAT_NEW = 0x02000000u,       // special: found since start ("new")
  CAT_MODIFIED = 0x04000000u,  // special: changed since the last save ("modified")
  CAT_COMMENTS = 0x08000000u,  // special: has a comment ("comments")
  CAT_SYSTEM = 0x10000000u,    // made and managed by the program
  CAT_SPECIAL = 0x20000000u    // lost, new, modified, comments: never stored
};

class MyKivoraItem {
 public:
  MyKivoraItem(const wxString &folder, const wxString &name);
  virtual ~MyKivoraItem();
  MyKivoraItem(const MyKivoraItem &) = delete;
  MyKivoraItem &operator=(const MyKivoraItem &) = delete;

  // The folder, "/" (when the folder is not empty), then `otherName` or the
  // record's own name; '/' separators.
  wxString GetPath(const wxString *otherName = nullptr) const;
  // GetPath with the platform's separator.
  wxString GetFilePath(const wxString *otherName = nullptr) const;
  // Gives the record the file name `name`, and its sort key with it: the one
  // way a record's name changes (the folder never does).
  void SetName(const wxString &name);
  // Fills a caption template ("%Places/% %Films%", "%%") for this photo.
  wxString ExpandCaption(const wxString &pattern) const;

  uint32_t m_flags = 0;
  wxString m_folder;  // '/' separators, no trailing '/'
  wxString m_name;    // file name with extension
  wxString m_comment; // lines joined with '\n'
  wxImage *m_thumbnail = nullptr; // owned; null until loaded
  wxDateTime m_thumbTime;         // thumbnail file's time; 0 until read
  wxDateTime m_fileTime;          // photo file's time when the thumbnail was made
  uint64_t m_thumbSize = 0;
  uint64_t m_fileSize = 0;
  std::vector<MyCategory *> m_categories; // given directly, in order; not owned
  // When the loaded thumbnail image was last on screen or loaded, on the
  // catalogue's thumbnail clock (MyKivora::m_thumbnailClock); 0 for never.
  // The images seen longest ago are dropped first when the loaded images
  // exceed their memory budget (kivora_thumbmemory.cpp).
  uint64_t m_thumbnailStamp = 0;
  // When the catalogue last learnt that the photo's file holds another
  // picture than before (MyKivora::NotePictureChanged: a transform, a file
  // changed or back on disk, a record renamed onto a name), on the
  // catalogue's picture clock (MyKivora::m_pictureClock); 0 for never.  A
  // photo page keeps the stamp beside each picture it decoded and decodes
  // the file again once the stamp moved.
  uint64_t m_pictureStamp = 0;
  // What the disk held of the photo's file and of its thumbnail in the
  // photo's own "_kivora_" when they were last looked at, kept for the
  // thumbnail check of the change string that the listing of the photo's
  // folder queued (MyKivora::CheckListedThumbnail, kivora_thumbnails.cpp).
  // Times in ms as the record's own, the invalid date-time's value for one
  // that could not be read.
  struct FilesSeen {
    enum : uint8_t {
      LISTED = 1,       // the listing queued a string for the photo, not taken yet
      SEEN = 2,         // the fields hold a look at the disk made after it
      PHOTO_FOUND = 4,  // the photo was a regular file
      THUMB_FOUND = 8   // so was its thumbnail
    };
    int64_t photoTime = 0;
    uint64_t photoSize = 0;
    int64_t thumbTime = 0;
    uint64_t thumbSize = 0;
    uint8_t state = 0;
  };
  FilesSeen m_seen;
  // The photo's file as it was when no thumbnail could be made of it: the
  // decoder refused it (no JPEG, a broken one, too large) or it was missing
  // with no thumbnail to show.  While the file stays exactly so (the same
  // file, size and times to the nanosecond), a request for its thumbnail is
  // answered at once without trying again, and the grid shows the photo's
  // placeholder without "Loading...": nothing is on its way.  Null
  // otherwise (MyKivora::RefreshThumbnail, kivora_thumbnails.cpp).  Owned;
  // runtime only, never saved: each run tries every such photo once.
  std::unique_ptr<FileState> m_refusedPicture;
  // Whether no thumbnail can be made of the photo as its file is now.
  bool IsThumbnailRefused() const { return m_refusedPicture != nullptr; }
  // m_name and m_folder as CompareItemsByName orders them, case folded once
  // (photokey.h); made with the record and by SetName.
  PhotoSortKey m_sortKey;
};

class MyCategory : public wxTreeItemData {
 public:
  // Parses a category key ("+%dir||Locations/home/u/Photos").
  MyCategory(const wxString &key, MyCategory *parent);
  ~MyCategory() override = default;

  // The key, with the filter prefix ("+", "-", "=") when asked for.
  wxString GetKey(bool withPrefix) const;
  // Parent path, "/" (when not empty), then `otherName` or the name.
  wxString GetPath(const wxString *otherName = nullptr) const;
  // For a location: its folder on disk (GetPath without its first component,
  // mapped back to a file-system path).
  wxString GetFolderPath(const wxString *otherName = nullptr) const;

  uint32_t m_flags = 0;
  int m_icon = -1;
  int m_count = 0;          // photos that carry this category directly
  int m_selectionCount = 0; // scratch counter of the information pane
  int m_subCount = 0;       // assignments of the categories below this one
  // Runtime only: 1 + the record's place in its catalogue's list of changed
  // categories (CategoryChanges, catalogue/categorychanges.h), 0 while it is
  // not listed.  Beside the counts, whose every change lists the record.
  uint32_t m_changeMark = 0;
  wxString m_path;          // the PARENT path
  wxString m_name;
  MyCategory *m_parent = nullptr;
  MyCategory *m_link = nullptr; // read-only CD mirror: its CD database location
  // Runtime only, for a location with CAT_LOADED whose folder lay on a
  // mounted medium when its database was read or written: the file system
  // (st_dev) that holds the medium's mount point; 0 for a folder on the file
  // system of "/", or when not known.  A folder found on that file system at
  // a save is the bare mount point, or a folder below it, of a medium that
  // was unmounted.
  uint64_t m_mountHost = 0;
};

// The key `key` (MyCategory::GetKey) as a line of the category file or of a
// folder database: with one '/' after it when it ends in white space (a name
// such as "Camera " from a template "Camera /%Model%", or a folder whose
// name ends in a blank), else unchanged.  Both readers drop white space from
// the end of a line, and the key would come back naming another category
// (its children, whose keys hold the name inside, would then make a second
// one beside it); MyKivora::FindOrAddCategory takes one trailing '/' off
// again, so the line reads back as the key.
wxString KeyAsFileLine(const wxString &key);

// Compares two texts as wxString::CmpNoCase does (each character folded with
// towlower in the present locale, compared one by one, NUL characters
// included; a text that is the start of the other comes first): the same
// sign, 0 when they fold alike.  Only the characters that differ exactly are
// folded, so texts that share long starts (folders, the names of one camera)
// cost about an exact compare; the category order below is built on it, and
// the photo order on sort keys that fold as it does (photokey.h).
int CompareNoCase(const wxString &a, const wxString &b);

// The translated name of the locations root ("Locations"), as the keys of
// folder locations are parsed with it.
const wxString &LocationsName();

// The order of the photo lists: file names, then folders, without regard to
// case; photos that are equal so are ordered by name, then folder, with case,
// so only a record of the same folder and name compares equal.  The case-blind
// part compares the records' sort keys (photokey.h).
int CompareItemsByName(MyKivoraItem *a, MyKivoraItem *b);
// The same order between `photo` and the photo that would have the name
// `name` in `folder`, whose sort key `key` is: a search by name and folder
// needs no record to compare with.
int ComparePhotoWith(const MyKivoraItem *photo, const PhotoSortKey &key, const wxString &name,
                     const wxString &folder);
int CompareItemsByNameReverse(MyKivoraItem *a, MyKivoraItem *b);
int CompareCategoriesByName(MyCategory *a, MyCategory *b);

// Folders and category paths.  A Linux folder is absolute ("/home/u/Photos");
// below "Locations" it stands without its leading "/" ("Locations/home/u/Photos")
// so that no path component is empty.  These two are the only places where a
// folder becomes a path component or back.  The folders of CD database
// locations are relative to the program folder ("CDs/LABEL#SERIAL") and pass
// through unchanged: FolderToCategoryPath keeps any relative folder as it is,
// and CategoryPathToFolder adds the "/" only when `cdDatabase` is false.
wxString FolderToCategoryPath(const wxString &folder);
wxString CategoryPathToFolder(const wxString &path, bool cdDatabase);
