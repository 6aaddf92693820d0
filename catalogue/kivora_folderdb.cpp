// The writers of the folder databases (format in catalogue/kivora_folderdb.h):
// one picture's record (MyKivora::WriteFileRecord, also used by the export)
// and the database of every writable location (MyKivora::SaveDatabases).
#include "catalogue/kivora_folderdb.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/textfile.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "files/atomicfile.h"
#include "files/fileutil.h"
#include "files/ownfolder.h"
#include "files/wholefile.h"

const char kDatabaseFile[] = "_kivora_.ini";

namespace {

// Categories that a record never lists: locations are implied by where the
// file lies; lost, new, modified and comments are states.
constexpr uint32_t kNotWritten = CAT_SPECIAL | CAT_FOLDER | CAT_LOCATIONS;

// Whether a text would not stay one line of the file.
bool HasLineBreak(const wxString &text) { return text.find_first_of(wxS("\r\n")) != wxString::npos; }

// Whether a character is no Unicode scalar value (a lone surrogate, or beyond
// U+10FFFF): the toolkit would write it as bytes that are not UTF-8, and the
// reader would then lose the whole line.
bool IsUnencodable(wxUniChar c)
{
  const wxUint32 code = c.GetValue();
  return (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
}

bool IsEncodable(const wxString &text)
{
  for (wxUniChar c : text)
    if (IsUnencodable(c))
      return false;
  return true;
}

// Whether a text can be written as one line of the file and read back.
bool IsWritableLine(const wxString &text) { return !HasLineBreak(text) && IsEncodable(text); }

// The comment with every character that UTF-8 cannot encode replaced by
// U+FFFD, so that the rest of it survives.
wxString EncodableComment(const wxString &comment)
{
  if (IsEncodable(comment))
    return comment;
  wxString result;
  result.reserve(comment.length());
  for (wxUniChar c : comment)
    result += IsUnencodable(c) ? wxUniChar(0xFFFD) : c;
  return result;
}

// The comment as its record's comment line: every character that UTF-8
// cannot encode replaced (EncodableComment), and a zero-width space behind
// "</comment>" where that tag would stand alone on a line of its own.  The
// reader takes a comment's line breaks as line ends and trims blanks and
// tabs, so such a line would end the comment there: the rest would be
// lost, and its lines read as records that give other pictures
// categories.  The space keeps the line from being the tag and shows
// nothing; read back, the comment keeps it, so a second save writes it
// unchanged.
wxString CommentLine(const wxString &comment)
{
  static const wxString kEndTag = wxS("</comment>");
  wxString text = EncodableComment(comment);
  if (text.find(kEndTag) == wxString::npos)
    return text;
  wxString result;
  result.reserve(text.length() + 8);
  size_t start = 0;
  while (start <= text.length()) {
    size_t end = text.find_first_of(wxS("\r\n"), start);
    if (end == wxString::npos)
      end = text.length();
    const wxString piece = text.substr(start, end - start);
    const size_t first = piece.find_first_not_of(wxS(" \t"));
    const size_t last = piece.find_last_not_of(wxS(" \t"));
    if (first != wxString::npos && piece.compare(first, last + 1 - first, kEndTag) == 0)
      result += piece.substr(0, last + 1) + wxUniChar(0x200B) + piece.substr(last + 1);
    else
      result += piece;
    if (end < text.length())
      result += text[end];
    start = end + 1;
  }
  return result;
}

// Adds the record of `photo` to `file`, each line ended by CR LF, and changes
// nothing else.  A name that cannot be written as one line of UTF-8 (a line
// break, a lone surrogate) gets no record (false).
bool AddRecordLines(wxTextFile &file, const MyKivoraItem *photo)
{
  if (!IsWritableLine(photo->m_name))
    return false;
  const wxTextFileType dos = wxTextFileType_Dos;
  file.AddLine(wxS("<file>"), dos);
  file.AddLine(wxS("<name>"), dos);
  file.AddLine(photo->m_name, dos);
  file.AddLine(wxS("</name>"), dos);
  file.AddLine(wxS("<categories>"), dos);
  for (MyCategory *category : photo->m_categories) {
    if (category->m_flags & kNotWritten)
      continue;
    const wxString key = DatabaseKey(category);
    // A name with a line break (an EXIF text can hold one) would read back as
    // two bogus keys; the program files the photo there again anyway.
    if (IsWritableLine(key))
      file.AddLine(key, dos);
  }
  file.AddLine(wxS("</categories>"), dos);
  file.AddLine(wxS("<comment>"), dos);
  // One line: the comment's own line breaks stay bare line feeds inside it,
  // which the reader takes as line ends and joins again with '\n'.
  file.AddLine(CommentLine(photo->m_comment), dos);
  file.AddLine(wxS("</comment>"), dos);
  file.AddLine(wxS("</file>"), dos);
  return true;
}

// Takes `photo` out of the category of special slot 2 ("Modified") as it is
// now, without putting the slot into the tree; sets m_needsRelayout when the
// photo held it.
void LeaveModified(MyKivora &kivora, MyKivoraItem *photo)
{
  if (kivora.m_specialCategories.size() <= SPECIAL_MODIFIED)
    return;
  MyCategory *modified = kivora.m_specialCategories[SPECIAL_MODIFIED];
  if (modified && kivora.UnassignCategory(modified, photo) >= 0)
    kivora.m_needsRelayout = true;
}

// The bytes that end a line of this type.
std::string LineEnd(wxTextFileType type)
{
  switch (type) {
  case wxTextFileType_None:
    return std::string();
  case wxTextFileType_Unix:
    return "\n";
  case wxTextFileType_Mac:
    return "\r";
  default:
    return "\r\n";
  }
}

} // namespace

bool EncodeDatabase(const wxTextFile &file, std::string &bytes)
{
  constexpr size_t limit = static_cast<size_t>(kMaxDatabaseBytes);
  for (size_t i = 0; i < file.GetLineCount(); ++i) {
    const wxScopedCharBuffer utf8 = file.GetLine(i).utf8_str();
    const std::string eol = LineEnd(file.GetLineType(i));
    if (bytes.size() > limit || utf8.length() > limit - bytes.size() ||
        eol.size() > limit - bytes.size() - utf8.length())
      return false;
    bytes.append(utf8.data(), utf8.length());
    bytes += eol;
  }
  return ReaderTakesCategoriesOf(bytes);
}

namespace {

// What one location's save came to.
enum class Saved { Done, Skipped, Failed };

// `path` without its last component ("/" for a path in the root).
std::string ParentPath(const std::string &path)
{
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The file system (st_dev) that holds the mount point of the medium on
// which the folder `folder` (absolute) lies: the first ancestor on another
// file system than the folder.  0 when every ancestor up to "/" shares the
// folder's file system, or when one cannot be examined.
uint64_t MountHostOf(const wxString &folder)
{
  const wxCharBuffer name = folder.fn_str();
  struct stat st;
  if (!name.data() || stat(name.data(), &st) != 0 || !S_ISDIR(st.st_mode))
    return 0;
  const dev_t device = st.st_dev;
  std::string path(name.data());
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  while (!path.empty() && path != "/") {
    path = ParentPath(path);
    if (stat(path.c_str(), &st) != 0)
      return 0;
    if (st.st_dev != device)
      return static_cast<uint64_t>(st.st_dev);
  }
  return 0;
}

// The file system that holds `folder` (absolute), or that would hold it: the
// one of its nearest existing ancestor when it is missing.  0 when that
// cannot be examined.
uint64_t FileSystemOf(const wxString &folder)
{
  const wxCharBuffer name = folder.fn_str();
  if (!name.data())
    return 0;
  std::string path(name.data());
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
      return S_ISDIR(st.st_mode) ? static_cast<uint64_t>(st.st_dev) : 0;
    if (errno != ENOENT && errno != ENOTDIR)
      return 0;
    if (path.empty() || path == "/" || path.find('/') == std::string::npos)
      return 0;
    path = ParentPath(path);
  }
}

} // namespace

wxString DatabaseKey(MyCategory *category)
{
  // Automatic categories are stored as plain ones; they become automatic
  // again when the program files photos into them.
  const uint32_t autoBit = category->m_flags & CAT_AUTO;
  category->m_flags &= ~CAT_AUTO;
  const wxString key = KeyAsFileLine(category->GetKey(false));
  category->m_flags |= autoBit;
  return key;
}

namespace {

// The bytes of `text` in UTF-8, as the writer writes it.
size_t Utf8Bytes(const wxString &text) { return text.utf8_str().length(); }

} // namespace

bool DatabaseTakesKey(const wxString &key)
{
  // Measured as the line the writer writes.
  const wxString line = KeyAsFileLine(key);
  return Utf8Bytes(line) <= kMaxDatabaseKeyBytes &&
         static_cast<size_t>(std::count(line.begin(), line.end(), '/')) < kMaxDatabaseKeyLevels;
}

bool DatabaseTakesSubtree(const MyKivora &kivora, MyCategory *category, const wxString &name)
{
  // A name holds no '/', so a rename moves no key's depth; every key of the
  // subtree holds the name once, so each grows or shrinks by the same bytes.
  const long long change = static_cast<long long>(Utf8Bytes(name)) - static_cast<long long>(Utf8Bytes(category->m_name));
  for (MyCategory *held : kivora.m_categories) {
    if (!IsAtOrBelow(held, category))
      continue;
    if (static_cast<long long>(Utf8Bytes(DatabaseKey(held))) + change > static_cast<long long>(kMaxDatabaseKeyBytes))
      return false;
  }
  return true;
}

bool HoldsNoDatabase(const MyCategory *location)
{
  return (location->m_flags & CAT_READONLY) && !location->m_link;
}

bool HoldsNoDatabase(const MyKivoraItem *photo)
{
  return (photo->m_flags & ITEM_READONLY) && !(photo->m_flags & ITEM_CDRECORD);
}

void MarkLocationLoaded(MyCategory *location, const wxString &diskFolder)
{
  location->m_flags |= CAT_LOADED;
  location->m_mountHost = MountHostOf(diskFolder);
}

bool MergeComment(MyKivoraItem *photo, const wxString &addition)
{
  if (!photo || addition.empty() || photo->m_comment.Contains(addition))
    return false;
  if (!photo->m_comment.empty())
    photo->m_comment += '\n';
  photo->m_comment += addition;
  return true;
}

int MyKivora::WriteFileRecord(wxTextFile &file, MyKivoraItem *photo)
{
  if (photo && AddRecordLines(file, photo))
    LeaveModified(*this, photo);
  return 0;
}

namespace {

// The photos of every folder location that they hold directly, each list in
// the order of m_photos: one pass over the photos instead of one per folder.
using PhotosByLocation = std::unordered_map<const MyCategory *, std::vector<MyKivoraItem *>>;

PhotosByLocation GroupByLocation(const MyKivoraItemArray &photos)
{
  PhotosByLocation groups;
  for (MyKivoraItem *photo : photos.Items())
    for (const MyCategory *category : photo->m_categories)
      if (category->m_flags & CAT_FOLDER)
        groups[category].push_back(photo);
  return groups;
}

// Whether `photo` holds the category of special slot `slot` as it is now
// (the slot is not put into the tree).
bool HoldsSpecial(const MyKivora &kivora, const MyKivoraItem *photo, int slot)
{
  if (!kivora.IsSpecialInTree(slot))
    return false;
  const MyCategory *special = kivora.m_specialCategories[slot];
  for (const MyCategory *held : photo->m_categories)
    if (held == special)
      return true;
  return false;
}

// Whether one of `photos` has changes that no database holds yet: it is
// filed under "Modified".
bool HasUnsavedChanges(const MyKivora &kivora, const std::vector<MyKivoraItem *> &photos)
{
  for (const MyKivoraItem *photo : photos)
    if (HoldsSpecial(kivora, photo, SPECIAL_MODIFIED))
      return true;
  return false;
}

// What a save comes to for the location `location`, whose folder `folder`
// is gone (deleted, or renamed since it was loaded) and whose photos are
// `photos`: nothing to save without changes; else the changes are not
// saved, and the save says so, but a folder deleted with every photo of it
// lost is said once only, so that it does not fail every later save.
Saved SaveGoneLocation(const MyKivora &kivora, MyCategory *location, const std::vector<MyKivoraItem *> &photos)
{
  if (!HasUnsavedChanges(kivora, photos))
    return Saved::Done;
  bool allLost = true;
  for (const MyKivoraItem *photo : photos)
    allLost = allLost && HoldsSpecial(kivora, photo, SPECIAL_LOST);
  if (!allLost)
    return Saved::Skipped;
  if (location->m_flags & CAT_GONE_REPORTED)
    return Saved::Done;
  location->m_flags |= CAT_GONE_REPORTED;
  return Saved::Skipped;
}

// Saves the database `name` of the writable location `location`, whose photos
// are `photos`.
Saved SaveLocation(MyKivora &kivora, MyCategory *location, const std::vector<MyKivoraItem *> &photos,
                   const wxString &name)
{
  const wxString folder = AbsoluteCataloguePath(location->GetFolderPath());
  if (folder.empty())
    return Saved::Done;
  const wxString databaseFolder = folder + wxFILE_SEP_PATH + kCatalogueFolderName;
  const wxString target = databaseFolder + wxFILE_SEP_PATH + name;
  // A location whose folder this run has not loaded (still queued, or its
  // database unreadable) counts no photos only because none were read: its
  // database and thumbnails stay, and so does a database that would be
  // replaced by the few records the catalogue holds of it.
  const bool loaded = (location->m_flags & CAT_LOADED) != 0;
  // A loaded folder of a medium that is now found on the file system of the
  // medium's mount point (itself, or the nearest existing ancestor of a
  // folder that is gone) lost its medium: an unmounted medium leaves its
  // bare mount point, and a database written there would hide below the
  // medium when it comes back.  The medium still holds its database, which
  // must not pass for saved either.  Nothing is written or deleted; the
  // photos stay unsaved until the medium is back (mounted again, possibly
  // as another device, the folder is saved as usual).
  if (loaded && location->m_mountHost != 0 && FileSystemOf(folder) == location->m_mountHost)
    return Saved::Skipped;
  // The folder of a CD database is the catalogue's own, below the program
  // folder: it is made with the medium's first thumbnail, or here.
  if ((location->m_flags & CAT_CD) && location->m_count > 0 && !wxFileName::DirExists(folder))
    MakeDirPath(folder);
  // A folder of the user's that is gone (deleted with its database, or
  // renamed, its database with it) has nowhere to be saved.
  if (!wxFileName::DirExists(folder))
    return SaveGoneLocation(kivora, location, photos);
  location->m_flags &= ~CAT_GONE_REPORTED;
  // A "_kivora_" that is no real folder (a link, a file) is never used:
  // nothing is written or deleted through it, and the photos stay unsaved,
  // as in a folder the user may not change.
  if (CatalogueFolderState(folder) == OwnFolderState::Other)
    return Saved::Skipped;

  std::vector<MyKivoraItem *> written;
  wxTextFile file;
  if (location->m_count > 0) {
    for (MyKivoraItem *photo : photos)
      if (AddRecordLines(file, photo))
        written.push_back(photo);
  }
  if (written.empty()) {
    // An emptied folder loses its database folder, thumbnails included.  A
    // database that stays (a folder the user may not change) would bring
    // its photos back at the next start: that save has failed.
    if (loaded && !DeleteDirTree(databaseFolder) &&
        wxFileName::Exists(target, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
      return Saved::Failed;
    return Saved::Done;
  }
  if (!loaded && wxFileName::Exists(target, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW))
    return Saved::Skipped;

  // A database larger than the reader takes, or with more categories than
  // it takes into a catalogue without them, would lose every record of the
  // folder at the next start: it is not written, the old one stays, and
  // the photos stay unsaved (the save says so and goes on with the other
  // folders).
  std::string bytes;
  if (!EncodeDatabase(file, bytes))
    return Saved::Skipped;
  // Made only inside the folder as it is, never with its parents: a folder
  // removed since it was found above must not come back.  Opened without
  // following a link, and the database written relative to it, so a link
  // swapped in meanwhile cannot redirect the write.
  CatalogueFolder own;
  if (!own.Open(folder, true))
    return Saved::Failed;
  // A database that already holds these records is left as it is: most
  // folders of a save did not change, and a folder the user may not write
  // (its database made by another user) then does not fail a save that has
  // nothing to write there.  Otherwise written beside the old file and
  // renamed over it, flushed: a failed save or a power cut keeps the old
  // database whole.
  if (!FileHoldsBytesAt(own.Descriptor(), name, bytes.data(), bytes.size())) {
    FileReplacement replacement;
    if (!replacement.OpenAt(own.Descriptor(), name, FileReplacement::kDurable) ||
        !replacement.Write(bytes.data(), bytes.size()) || !replacement.Commit())
      return Saved::Failed;
  }
  MarkLocationLoaded(location, folder); // the file now holds what the catalogue holds
  // Only a record that reached the disk leaves "Modified".
  for (MyKivoraItem *photo : written)
    LeaveModified(kivora, photo);
  return Saved::Done;
}

} // namespace

int MyKivora::SaveDatabases(const wxString &fileName, wxArrayString *unsaved)
{
  // The name of a file inside `_kivora_`, never a path.
  if (!IsPlainFileName(fileName))
    return -1;
  const PhotosByLocation groups = GroupByLocation(m_photos);
  const std::vector<MyKivoraItem *> none;
  // A folder catalogued twice (by its path and through a link) has one
  // database, which each location would write with its own records, the
  // last one over the other's changes.  Of such locations one writes: the
  // first with changes, else the first.  The others write nothing, and the
  // changes of any of them stay unsaved (the save says so).
  struct Sharing {
    int count = 0;
    size_t writer = 0;
    bool writerChanged = false;
  };
  std::map<FolderId, Sharing> folders;
  // Zero for a location that is not written or whose folder cannot be
  // looked at.
  std::vector<FolderId> identities(m_categories.size());
  for (size_t i = 0; i < m_categories.size(); ++i) {
    if ((m_categories[i]->m_flags & (CAT_FOLDER | CAT_READONLY)) != CAT_FOLDER ||
        !FolderIdOf(AbsoluteCataloguePath(m_categories[i]->GetFolderPath()), identities[i]))
      continue;
    const auto group = groups.find(m_categories[i]);
    const bool changed = group != groups.end() && HasUnsavedChanges(*this, group->second);
    Sharing &sharing = folders[identities[i]];
    if (sharing.count++ == 0 || (changed && !sharing.writerChanged)) {
      sharing.writer = i;
      sharing.writerChanged = changed;
    }
  }
  bool complete = true;
  for (size_t i = 0; i < m_categories.size(); ++i) {
    MyCategory *location = m_categories[i];
    if (!(location->m_flags & CAT_FOLDER))
      continue;
    const auto group = groups.find(location);
    const std::vector<MyKivoraItem *> &photos = group == groups.end() ? none : group->second;
    // A read-only folder with a link has its photos' records in the linked
    // CD database, which holds them too and is saved as a location of its
    // own; the changes of one without stay unsaved.
    Saved saved = Saved::Done;
    const auto sharing = identities[i].second != 0 ? folders.find(identities[i]) : folders.end();
    if (sharing != folders.end() && sharing->second.count > 1 && sharing->second.writer != i)
      saved = HasUnsavedChanges(*this, photos) ? Saved::Skipped : Saved::Done;
    else if (!(location->m_flags & CAT_READONLY))
      saved = SaveLocation(*this, location, photos, fileName);
    else if (HoldsNoDatabase(location) && HasUnsavedChanges(*this, photos))
      saved = Saved::Skipped;
    if (saved != Saved::Done && unsaved)
      unsaved->Add(AbsoluteCataloguePath(location->GetFolderPath()));
    if (saved == Saved::Failed) {
      // The save stops here, so the changes of the folders after this one
      // are not written either: they are named too, or the user would take
      // them for saved.
      for (size_t j = i + 1; unsaved && j < m_categories.size(); ++j) {
        const MyCategory *later = m_categories[j];
        const auto laterGroup = groups.find(later);
        if ((later->m_flags & CAT_FOLDER) && laterGroup != groups.end() &&
            (!(later->m_flags & CAT_READONLY) || HoldsNoDatabase(later)) &&
            HasUnsavedChanges(*this, laterGroup->second))
          unsaved->Add(AbsoluteCataloguePath(later->GetFolderPath()));
      }
      return -1;
    }
    // A skipped database keeps the photos of this run unsaved: the save goes
    // on with the other folders but does not count as done.
    if (saved == Saved::Skipped)
      complete = false;
  }
  if (!complete)
    return -1;
  m_dataModified = false;
  return 0;
}
