// The reader of a folder's database `_kivora_/_kivora_.ini` (format in
// catalogue/kivora_folderdb.h): its records become photo records of the
// catalogue, with their categories and comments, and the folder's
// "descript.ion" comments are merged in.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "catalogue/descriptIon.h"
#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/renamejournal.h"
#include "files/atomicfile.h"
#include "files/fileutil.h"
#include "files/folderlisting.h"
#include "files/ownfolder.h"
#include "files/paths.h"
#include "files/textlines.h"
#include "files/wholefile.h"

namespace {

// Bounds on single lines, so that a damaged or crafted database costs memory
// and time in proportion to its size.  No file system here holds a name of
// more than 255 characters (1020 bytes of UTF-8); a longer name line names no
// picture.  Keys beyond kMaxDatabaseKeyBytes or kMaxDatabaseKeyLevels
// (kivora_folderdb.h, where the reason stands) are ignored, the rest of the
// record read.
constexpr size_t kMaxNameBytes = 1024;
// A database larger than kMaxDatabaseBytes, or that would add more than
// kMaxDatabaseNewCategories categories as the count pass finds
// (kivora_folderdb.h, where the reasons stand), is not read at all.
// A database of at most this many bytes (a folder of some four hundred
// pictures) is read into memory once, and both passes walk that text: it
// takes no more memory than the one piece the line reader reads a file in.
// Larger ones are read line by line in each pass, so that memory follows the
// records kept and not the file.
constexpr off_t kWholeReadBytes = off_t{64} << 10;
// Of a line outside a record's name, categories and comment only its tag
// matters, and no tag is longer than this.
constexpr size_t kTagBytes = 16;

// Where the state machine stands between two lines.
enum class State { Outside, Record, Name, Categories, Comment };

// How much of its next line the state machine needs in state `state`: a
// longer line is no tag, no name and no key, so the rest of it is not kept.
size_t BytesKept(State state)
{
  switch (state) {
  case State::Name:
    return kMaxNameBytes;
  case State::Categories:
    return kMaxDatabaseKeyBytes;
  case State::Comment:
    return SIZE_MAX; // a comment is read whole
  default:
    return kTagBytes;
  }
}

// One trimmed line of the text, as TextLineReader gives it: [begin, begin +
// length), `cut` when the line was longer than the state machine keeps.
struct Line {
  const char *begin = nullptr;
  size_t length = 0;
  bool cut = false;

  // Tags are compared with the line byte for byte.
  template <size_t N>
  bool Is(const char (&tag)[N]) const
  {
    return !cut && length == N - 1 && memcmp(begin, tag, N - 1) == 0;
  }
  // The line as text: UTF-8, or Windows-1252 when it is not UTF-8 (a
  // database written by hand or by a program on Windows), so that nothing
  // of it is lost and the next save writes it as UTF-8.  A zero byte gives
  // U+FFFD, and the rest of the line and of the file is read on.
  wxString Text() const { return DecodeLine(begin, length, CodePage::Windows1252); }
};

// Whether a key line is too long or too deep to be taken.
bool IsOversizedKey(const Line &line)
{
  return line.cut ||
         static_cast<size_t>(std::count(line.begin, line.begin + line.length, '/')) >= kMaxDatabaseKeyLevels;
}

// Whether a key names a location, the locations root or a special category,
// by its kind ("dirs", "dir", "cds", "lost", "new", "modified", "comments") or
// by a path below the locations root.  The writer never writes such keys; read
// back, one could add any folder of the disk as a location, or move a photo
// into another folder's database.
bool IsReservedKey(const wxString &key)
{
  const MyCategory parsed(key, nullptr);
  if (parsed.m_flags & (CAT_LOCATIONS | CAT_FOLDER | CAT_SPECIAL))
    return true;
  const wxString path = parsed.m_path.empty() ? parsed.m_name : parsed.m_path;
  return path.BeforeFirst('/').CmpNoCase(_("Locations")) == 0;
}

// Which picture files of one folder exist, as wxFileName::FileExists says
// (a regular file, links followed).  The first few questions ask the file
// system one by one; after that the folder is listed once, because a stat
// per record of a database of 20,000 pictures costs more than the rest of
// reading it.  A database large enough for more records than those few
// questions has the folder listed at once.
class FolderFiles {
  static constexpr int kSingleQuestions = 64;

 public:
  // A record as the program writes it is no shorter than this ("<file>",
  // "<name>", a name of one character, "</name>", "<categories>",
  // "</categories>", "<comment>", an empty line, "</comment>" and "</file>",
  // each with CR LF: 91 bytes), so a database of kSingleQuestions times as
  // many bytes may hold that many records.  Only the cost depends on it:
  // the listing answers as the questions would.
  static constexpr off_t kShortestRecordBytes = 80;
  static constexpr off_t kManyRecordsBytes = kSingleQuestions * kShortestRecordBytes;

  // With `many` (a database that may hold more records than the questions
  // asked one by one) the folder is listed at the first question.
  FolderFiles(const wxString &folder, bool many) : m_folder(folder), m_asked(many ? kSingleQuestions : 0) {}

  // Answers from `listing` (of this folder, made in the same step, which
  // must outlive this), without the names in `removed` (files removed
  // since), instead of asking the file system or listing the folder again.
  void TakeListing(const FolderListing *listing, std::vector<std::string> removed)
  {
    m_listing = listing;
    m_removed = std::move(removed);
    if (listing)
      m_asked = kSingleQuestions;
  }

  bool Exists(const wxString &name)
  {
    if (m_asked < kSingleQuestions) {
      ++m_asked;
      return wxFileName::FileExists(m_folder + wxFILE_SEP_PATH + name);
    }
    if (!m_listed)
      List();
    if (!m_usable)
      return wxFileName::FileExists(m_folder + wxFILE_SEP_PATH + name);
    return NativeBytes(name, m_nameBytes) && m_files.count(m_nameBytes) != 0;
  }

  // The name of the one file of the folder whose name equals `name` without
  // regard to case, for a record whose own name has no file (written where
  // case did not count, or before a rename that changed only the case).
  // Empty when there is none, when there are several (twins, of which the
  // record names neither), or when the folder cannot be listed.
  wxString OnlyNameWithoutCase(const wxString &name)
  {
    PrepareNames();
    const auto found = m_folded.find(name.Lower());
    return found == m_folded.end() ? wxString() : found->second;
  }

  // The name of the one file of the folder that is `name` behind blanks and
  // tabs of its own, for a record whose own name has no file: the reader
  // drops the blanks and tabs at both ends of a line, so the record of
  // " holiday.jpg" reads back as "holiday.jpg".  Empty when there is none,
  // when there are several ("\ta.jpg" and " a.jpg": the record names
  // neither), or when the folder cannot be listed.  Only the blanks in
  // front are looked behind: a name with blanks at its end has them in its
  // extension, which names no picture.
  wxString OnlyNameBehindBlanks(const wxString &name)
  {
    PrepareNames();
    const auto found = m_behindBlanks.find(name);
    return found == m_behindBlanks.end() ? wxString() : found->second;
  }

 private:
  // Lists the folder and makes m_folded and m_behindBlanks, once: only a
  // record whose own name has no file asks for them, so a database whose
  // records all have their files costs no more than the questions.
  void PrepareNames()
  {
    if (!m_listed)
      List();
    if (!m_usable || m_namesReady)
      return;
    m_namesReady = true;
    // An empty value marks a name that several files give.
    const auto keep = [](std::unordered_map<wxString, wxString> &names, const wxString &key,
                         const wxString &file) {
      const auto [at, added] = names.emplace(key, file);
      if (!added)
        at->second.clear();
    };
    for (const std::string &file : m_files) {
      const wxString text(file.c_str(), *wxConvFileName);
      if (text.empty())
        continue; // not in the file names' encoding: no record names it
      keep(m_folded, text.Lower(), text);
      // The blanks and tabs that the reader drops, as TextLineReader has
      // them; a name of blanks alone leaves nothing a record could name.
      const size_t start = text.find_first_not_of(wxS(" \t"));
      if (start != 0 && start != wxString::npos)
        keep(m_behindBlanks, text.substr(start), text);
    }
  }

  void List()
  {
    m_listed = true;
    if (m_listing) {
      TakeListed();
      return;
    }
    const wxCharBuffer path = m_folder.fn_str();
    DIR *dir = path.data() ? opendir(path.data()) : nullptr;
    if (!dir)
      return; // not listable: ask one by one
    while (const struct dirent *entry = readdir(dir))
      if (IsRegularFileEntry(dirfd(dir), entry->d_name, entry->d_type))
        m_files.insert(entry->d_name);
    closedir(dir);
    m_usable = true;
  }

  // List() from the listing taken: the same regular files, links asked for
  // what they lead to in the folder as the listing would ask.
  void TakeListed()
  {
    int fd = -1;
    for (const FolderListing::Entry &entry : m_listing->entries) {
      if ((entry.type == DT_LNK || entry.type == DT_UNKNOWN) && fd < 0) {
        fd = open(m_listing->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
          m_files.clear();
          return; // not listable after all: ask one by one
        }
      }
      if (IsRegularFileEntry(fd, entry.name.c_str(), entry.type))
        m_files.insert(entry.name);
    }
    if (fd >= 0)
      close(fd);
    for (const std::string &name : m_removed)
      m_files.erase(name);
    m_usable = true;
  }

  const wxString m_folder;
  int m_asked = 0;
  bool m_listed = false, m_usable = false, m_namesReady = false;
  std::unordered_set<std::string> m_files; // names as the file system has them
  const FolderListing *m_listing = nullptr;  // a listing of the folder taken, or null
  std::vector<std::string> m_removed;        // names removed since that listing
  std::string m_nameBytes;                 // the name asked for, its room reused
  // By name.Lower() (as wxString::CmpNoCase folds): the one file of that
  // folded name, or empty for several.
  std::unordered_map<wxString, wxString> m_folded;
  // By the name without the blanks and tabs in front, of the files that
  // have some: the one file of that name, or empty for several.
  std::unordered_map<wxString, wxString> m_behindBlanks;
};


// The lines of a database file, one after the other, each kept as far as
// the state machine needs it (BytesKept).  Both passes of the reader walk
// the file through this one iterator, so they see the same lines.
class DatabaseLines {
 public:
  // Reads `fd` from its current position; the file must not be larger than
  // kMaxDatabaseBytes (one that grows past it while read counts as failed).
  explicit DatabaseLines(int fd) : m_lines(fd, static_cast<uint64_t>(kMaxDatabaseBytes)) {}
  // Reads `text`, the whole database in memory, which must outlive this.
  explicit DatabaseLines(const std::string &text) : m_lines(text.data(), text.size()) {}

  // The next line into `line`, as much of it kept as state `state` needs;
  // false at the end of the file or when reading failed (Failed()).
  bool Next(State state, Line &line)
  {
    TextLine next;
    if (!m_lines.Next(next, BytesKept(state)))
      return false;
    line = Line{next.bytes, next.length, next.cut};
    return true;
  }

  // Whether reading stopped before the end of the file.
  bool Failed() const { return m_lines.Failed(); }

 private:
  TextLineReader m_lines;
};

// The two passes of a read.  The count pass runs the whole state machine
// but changes nothing: it counts the categories that the read pass would add
// to the catalogue, so that a database adding too many is refused before
// anything of it is taken.
enum class Pass { Count, Read };

// The work of one pass of a ReadFolderDatabase call.
class DatabaseReader {
 public:
  // `bytes` is the database's size.  The count pass, which counts the
  // categories that `kivora` lacks; with a null `kivora` (and no location)
  // every category of the database counts, as in a catalogue that holds
  // none of them:
  DatabaseReader(MyKivora *kivora, MyCategory *location, const wxString &folder,
                 const wxString &diskFolder, off_t bytes)
      : DatabaseReader(kivora, location, folder, diskFolder, Pass::Count, bytes, nullptr)
  {
  }
  // The read pass, telling `report` what it did (when not null).  With
  // `listing` (of the folder, made in the same step; may be null) it finds
  // the folder's "descript.ion" and asks which files are there in it
  // (FolderFiles::TakeListing, without the names `removed`).
  DatabaseReader(MyKivora &kivora, MyCategory *location, const wxString &folder,
                 const wxString &diskFolder, off_t bytes, MyKivora::DatabasePhotos *report,
                 const FolderListing *listing, std::vector<std::string> removed)
      : DatabaseReader(&kivora, location, folder, diskFolder, Pass::Read, bytes, report)
  {
    m_comments = ReadDescriptIon(diskFolder, listing);
    m_files.TakeListing(listing, std::move(removed));
  }
  ~DatabaseReader() { FreeDescriptIonMap(m_comments); }
  DatabaseReader(const DatabaseReader &) = delete;
  DatabaseReader &operator=(const DatabaseReader &) = delete;

  // Walks every line of `lines` through the state machine.  False when the
  // count pass found that the read would add more than
  // DatabaseNewCategoriesBound categories (it stops there) or when the file
  // could not be read to its end (lines.Failed()).
  bool Walk(DatabaseLines &lines);
  // Puts the photos made by the read pass into m_photos.
  void AddNewPhotos();

 private:
  DatabaseReader(MyKivora *kivora, MyCategory *location, const wxString &folder,
                 const wxString &diskFolder, Pass pass, off_t bytes,
                 MyKivora::DatabasePhotos *report)
      : m_kivora(kivora), m_location(location), m_folder(folder), m_diskFolder(diskFolder),
        m_pass(pass), m_files(diskFolder, bytes >= FolderFiles::kManyRecordsBytes), m_report(report)
  {
  }

  void Handle(const Line &line);
  void TakeName(const Line &line);
  bool NameIsUsable();
  void TakeKey(const Line &line);
  void TakeCommentLine(const Line &line);
  void MergeDescriptIon();
  MyKivoraItem *PhotoOfName(const wxString &name);
  // The photo of exactly this name, in the catalogue or made by this read;
  // null when there is none.
  MyKivoraItem *FindPhoto(const wxString &name);
  // The photo made by this read of exactly this name, whose sort key in
  // m_folder is `key`; null when there is none.
  MyKivoraItem *FindMade(const wxString &name, const PhotoSortKey &key);
  // Adds `photo` to the photos made by this read.
  void KeepMade(MyKivoraItem *photo);
  MyCategory *CategoryOfKey(const Line &line);
  void CountNewCategories(const Line &line);

  MyKivora *const m_kivora; // null in a count pass against no catalogue
  MyCategory *m_location;
  const wxString m_folder;     // the records' folder, '/' separators
  const wxString m_diskFolder; // the same on disk, native
  const Pass m_pass;
  DescriptIonMap m_comments;   // read pass only
  FolderFiles m_files;
  MyKivora::DatabasePhotos *const m_report; // read pass, when asked for
  State m_state = State::Outside;
  // Whether the lines of the record go to a photo: its name line was one
  // the folder can hold.  In the read pass m_current is that photo.  In the
  // count pass the name line is kept and judged when first needed: until
  // m_nameJudged, m_named only says that the record has a name line.
  bool m_named = false;
  bool m_nameJudged = false;
  std::string m_nameLine;
  bool m_nameCut = false; // m_nameLine was longer than kept
  MyKivoraItem *m_current = nullptr;
  // Photos made by this read, not in m_photos until AddNewPhotos: one sorted
  // insertion each would move the whole list every time, quadratic in the
  // catalogue's size.  All lie in m_folder, so the name finds them.
  std::vector<MyKivoraItem *> m_made;
  // Where each of m_made goes in m_photos, as the search for its name found
  // it (m_photos does not change during a read), and the photo list's count
  // of changes the places hold for.
  std::vector<size_t> m_madePlaces;
  uint64_t m_photoChanges = 0;
  size_t m_lastPlace = 0; // the place of the name FindPhoto last looked for
  // Whether each photo of m_made orders after the one made before it, as a
  // database in the order it is written makes them: m_made is then sorted,
  // no two the same, and a binary search of it finds a name.  Otherwise
  // m_madeByName holds them all.
  bool m_madeInOrder = true;
  // By exact name, once m_made is out of order: a record finds its photo as
  // FindItem does.
  std::unordered_map<wxString, MyKivoraItem *> m_madeByName;
  // The files that a record of this read took by their names behind blanks
  // (FolderFiles::OnlyNameBehindBlanks).
  std::unordered_set<wxString> m_behindBlanksTaken;
  // The category of each key line met (null: ignored, and always null in the
  // count pass).  Nothing is removed during a read and a second look-up of a
  // key changes nothing, so the answer of the first one stands for every
  // repetition.
  std::unordered_map<std::string, MyCategory *> m_keys;
  std::string m_keyBytes; // the key line being looked up, its room reused
  // Count pass: the category paths counted (once per spelling, which only
  // makes the count larger), and how many of them the catalogue lacks.
  std::unordered_set<wxString> m_counted;
  size_t m_added = 0;
};

bool DatabaseReader::Walk(DatabaseLines &lines)
{
  Line line;
  while (lines.Next(m_state, line)) {
    Handle(line);
    if (m_added > DatabaseNewCategoriesBound())
      return false;
  }
  return !lines.Failed();
}

void DatabaseReader::Handle(const Line &line)
{
  switch (m_state) {
  case State::Outside:
    if (line.Is("<file>"))
      m_state = State::Record;
    break;
  case State::Record:
    if (line.Is("<name>")) {
      m_state = State::Name;
    } else if (line.Is("<categories>")) {
      m_state = State::Categories;
    } else if (line.Is("<comment>")) {
      m_state = State::Comment;
    } else if (line.Is("</file>")) {
      m_named = false;
      m_current = nullptr;
      m_state = State::Outside;
    }
    break;
  case State::Name:
    if (line.Is("</name>"))
      m_state = State::Record;
    else
      TakeName(line);
    break;
  case State::Categories:
    // Only the closing tag ends the key lines: any other line up to it (even
    // "</file>") is taken as a key.
    if (line.Is("</categories>"))
      m_state = State::Record;
    else if (m_named)
      TakeKey(line);
    break;
  case State::Comment:
    if (line.Is("</comment>")) {
      if (m_pass == Pass::Read)
        MergeDescriptIon();
      m_state = State::Record;
    } else if (m_named && m_pass == Pass::Read) {
      TakeCommentLine(line);
    }
    break;
  }
}

// The name of a name line, or an empty text when it names no picture of the
// folder: too long for any file system, not UTF-8, empty, "." or "..", or
// with a separator.
wxString NameOfLine(const Line &line)
{
  if (line.cut)
    return wxString();
  const wxString name = line.Text();
  return IsPlainFileName(name) ? name : wxString();
}

void DatabaseReader::TakeName(const Line &line)
{
  m_current = nullptr;
  if (m_pass == Pass::Count) {
    // Judged only when a key of the record would be counted (NameIsUsable):
    // most keys repeat one met before, and judging every name would be most
    // of the work of this pass.
    m_named = true;
    m_nameJudged = false;
    m_nameLine.assign(line.begin, line.length);
    m_nameCut = line.cut;
    return;
  }
  // A name the folder cannot hold makes no photo, and the lines that follow
  // go to no photo rather than to the one before.
  const wxString name = NameOfLine(line);
  m_named = !name.empty();
  if (m_named)
    m_current = PhotoOfName(name);
}

bool DatabaseReader::NameIsUsable()
{
  if (!m_nameJudged) {
    m_nameJudged = true;
    m_named = !NameOfLine(Line{m_nameLine.data(), m_nameLine.size(), m_nameCut}).empty();
  }
  return m_named;
}

MyKivoraItem *DatabaseReader::PhotoOfName(const wxString &name)
{
  if (MyKivoraItem *found = FindPhoto(name))
    return found;
  // A record matches its file exactly before it matches without case: two
  // files whose names differ only in case are two photos, and a record
  // whose own name has no file goes to the one file that differs from it in
  // case alone, or else to the one file that is its name behind blanks in
  // front, which its line lost when read.  Where both would take it, it
  // names neither.  A record of a medium is never looked for.
  const bool cd = (m_location->m_flags & CAT_CD) != 0;
  bool lost = false;
  wxString fileName = name;
  if (!cd && !m_files.Exists(name)) {
    fileName = m_files.OnlyNameWithoutCase(name);
    const wxString behindBlanks = m_files.OnlyNameBehindBlanks(name);
    // A file takes one record by its name behind blanks: the writer writes
    // the names in order and each once, and a blank or tab sorts before
    // every character but the controls, so of " a.jpg" and a lost "a.jpg"
    // the first record read is the file's and the next one stays the lost
    // photo's.
    if (!behindBlanks.empty() && m_behindBlanksTaken.count(behindBlanks) == 0) {
      if (fileName.empty()) {
        fileName = behindBlanks;
        m_behindBlanksTaken.insert(behindBlanks);
      } else {
        fileName.clear();
      }
    }
    lost = fileName.empty();
    if (lost)
      fileName = name;
    else if (MyKivoraItem *found = FindPhoto(fileName))
      return found;
  }
  auto *photo = new MyKivoraItem(m_folder, fileName);
  if (m_made.empty())
    m_photoChanges = m_kivora->m_photos.Changes();
  KeepMade(photo);
  // The last search was for the name the photo got (FindPhoto of fileName,
  // or of name when it has its file).
  m_madePlaces.push_back(m_lastPlace);
  // The location always comes first among the photo's categories.
  m_kivora->AssignCategory(m_location, photo, true);
  if (cd) {
    photo->m_flags |= ITEM_CDRECORD; // a record of a medium: not looked for
  } else if (lost) {
    if (MyCategory *special = m_kivora->GetSpecialCategory(SPECIAL_LOST))
      m_kivora->AssignCategory(special, photo, true);
  }
  return photo;
}

MyKivoraItem *DatabaseReader::FindPhoto(const wxString &name)
{
  const PhotoSortKey key(name, m_folder);
  const int known = m_kivora->FindItem(m_folder, name, key, &m_lastPlace);
  if (known >= 0) {
    MyKivoraItem *photo = m_kivora->m_photos[static_cast<size_t>(known)];
    if (m_report)
      m_report->named.push_back(photo);
    return photo;
  }
  return FindMade(name, key);
}

MyKivoraItem *DatabaseReader::FindMade(const wxString &name, const PhotoSortKey &key)
{
  if (!m_madeInOrder) {
    const auto made = m_madeByName.find(name);
    return made == m_madeByName.end() ? nullptr : made->second;
  }
  // All of m_made lie in m_folder, so the one that compares equal has
  // exactly this name.
  const auto before = [&](MyKivoraItem *photo) { return ComparePhotoWith(photo, key, name, m_folder) < 0; };
  const auto at = std::partition_point(m_made.begin(), m_made.end(), before);
  return at != m_made.end() && ComparePhotoWith(*at, key, name, m_folder) == 0 ? *at : nullptr;
}

void DatabaseReader::KeepMade(MyKivoraItem *photo)
{
  if (m_madeInOrder && !m_made.empty() && CompareItemsByName(m_made.back(), photo) >= 0) {
    m_madeInOrder = false;
    for (MyKivoraItem *made : m_made)
      m_madeByName.emplace(made->m_name, made);
  }
  m_made.push_back(photo);
  if (!m_madeInOrder)
    m_madeByName.emplace(photo->m_name, photo);
}

void DatabaseReader::TakeKey(const Line &line)
{
  if (IsOversizedKey(line))
    return;
  m_keyBytes.assign(line.begin, line.length);
  if (m_pass == Pass::Count) {
    // A key met before has been counted; a record without a usable name
    // takes none.
    if (m_keys.count(m_keyBytes) == 0 && NameIsUsable()) {
      m_keys.emplace(m_keyBytes, nullptr);
      CountNewCategories(line);
    }
    return;
  }
  const auto entry = m_keys.try_emplace(m_keyBytes, nullptr);
  if (entry.second)
    entry.first->second = CategoryOfKey(line);
  if (MyCategory *category = entry.first->second)
    m_kivora->AssignCategory(category, m_current, true);
}

// The key of a key line that is not oversized, or an empty text when the
// reader ignores it: reserved (or empty).
wxString KeyOfLine(const Line &line)
{
  const wxString key = line.Text();
  return IsReservedKey(key) ? wxString() : key;
}

MyCategory *DatabaseReader::CategoryOfKey(const Line &line)
{
  const wxString key = KeyOfLine(line);
  if (key.empty())
    return nullptr;
  const int index = m_kivora->FindOrAddCategory(key, false, nullptr);
  MyCategory *category =
      index >= 0 ? m_kivora->m_sortedCategories[static_cast<size_t>(index)] : nullptr;
  // A plain key can still find a category of the program's own ("||Lost"
  // once the special one is in the tree).
  if (category && (category->m_flags & (CAT_LOCATIONS | CAT_FOLDER | CAT_SPECIAL)))
    return nullptr;
  return category;
}

// The categories that CategoryOfKey would make for the key: its path (after
// the last '|') and the path of each of its parents, those not in the
// catalogue.
void DatabaseReader::CountNewCategories(const Line &line)
{
  const wxString key = KeyOfLine(line);
  if (key.empty())
    return;
  wxString path = key.AfterLast('|');
  // The one '/' that the lookup takes off (a name ending in a blank is
  // written with one after it, KeyAsFileLine) names no category of its own.
  if (!path.empty() && path.Last() == '/')
    path.RemoveLast();
  for (size_t cut = 1; cut <= path.length(); ++cut) {
    if (cut != path.length() && path[cut] != '/')
      continue;
    const wxString prefix = path.substr(0, cut);
    if (!m_counted.insert(prefix).second)
      continue;
    MyCategory probe("||" + prefix, nullptr);
    if ((!m_kivora || m_kivora->m_sortedCategories.Index(&probe) < 0) &&
        ++m_added > DatabaseNewCategoriesBound())
      return;
  }
}

void DatabaseReader::TakeCommentLine(const Line &line)
{
  wxString &comment = m_current->m_comment;
  if (!comment.empty())
    comment += '\n';
  comment += line.Text();
  if (comment.empty())
    return;
  if (MyCategory *comments = m_kivora->GetSpecialCategory(SPECIAL_COMMENTS))
    m_kivora->AssignCategory(comments, m_current, true);
}

void DatabaseReader::MergeDescriptIon()
{
  if (!m_current || !MergeComment(m_current, FindDescriptIonComment(m_comments, m_current->m_name)))
    return;
  // Not quietly: the photo is filed under "Modified", so the merged comment
  // reaches the database at the next save.  A photo that holds "Comments"
  // already (its record had another comment) is filed there all the same.
  // A database that cannot be written gets the comment merged again at every
  // start instead.
  const bool quiet = HoldsNoDatabase(m_location);
  MyCategory *comments = m_kivora->GetSpecialCategory(SPECIAL_COMMENTS);
  if ((!comments || m_kivora->AssignCategory(comments, m_current, quiet) != -1) && !quiet)
    FileUnderModified(*m_kivora, m_current);
}

void DatabaseReader::AddNewPhotos()
{
  if (m_made.empty())
    return;
  const auto less = [](MyKivoraItem *a, MyKivoraItem *b) { return CompareItemsByName(a, b) < 0; };
  // A database is written in this order, so the sort finds it done (and
  // m_madeInOrder says so without a look).
  if (!m_madeInOrder && !std::is_sorted(m_made.begin(), m_made.end(), less)) {
    std::vector<size_t> order(m_made.size());
    for (size_t k = 0; k < order.size(); ++k)
      order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(m_made[a], m_made[b]); });
    std::vector<MyKivoraItem *> made;
    std::vector<size_t> places;
    for (size_t k : order) {
      made.push_back(m_made[k]);
      places.push_back(m_madePlaces[k]);
    }
    m_made.swap(made);
    m_madePlaces.swap(places);
  }
  // One merge at the places the searches for the names found: no photo of
  // the catalogue had a made photo's folder and name, and no two made ones
  // share both, so each goes where Add would put it.  A photo list that
  // changed after all (or places out of order) takes the merge by search.
  if (m_kivora->m_photos.Changes() == m_photoChanges &&
      std::is_sorted(m_madePlaces.begin(), m_madePlaces.end()))
    m_kivora->m_photos.InsertSortedAt(m_made, m_madePlaces);
  else
    m_kivora->m_photos.MergeSorted(m_made);
  if (m_report)
    m_report->made.insert(m_report->made.end(), m_made.begin(), m_made.end());
  m_made.clear();
  m_madePlaces.clear();
  m_madeByName.clear();
  m_madeInOrder = true;
}

// At least the number of categories a read of the database `text` can add:
// the count pass counts a category for a key's path (after its last '|') at
// each '/' and at its end, every key is one line, and a line ends at a
// carriage return, a line feed or the end of the text.  The decodings keep
// '/' as the one character of that byte.
size_t MostNewCategories(const std::string &text)
{
  size_t count = 1;
  for (const char c : text)
    count += c == '/' || c == '\r' || c == '\n';
  return count;
}

// An open file, closed when it goes; -1 for none.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile()
  {
    if (fd >= 0)
      close(fd);
  }
  OpenFile(const OpenFile &) = delete;
  OpenFile &operator=(const OpenFile &) = delete;
  const int fd;
};

// What SetDatabaseNewCategoriesBoundForTests set; 0 for none.
size_t g_newCategoriesBound = 0;

} // namespace

size_t DatabaseNewCategoriesBound()
{
  return g_newCategoriesBound ? g_newCategoriesBound : kMaxDatabaseNewCategories;
}

void SetDatabaseNewCategoriesBoundForTests(size_t bound) { g_newCategoriesBound = bound; }

bool ReaderTakesCategoriesOf(const std::string &bytes)
{
  if (MostNewCategories(bytes) <= DatabaseNewCategoriesBound())
    return true;
  // The reader's own count pass, against a catalogue without any category:
  // the same lines, the same keys taken or ignored, the same count.
  DatabaseLines lines(bytes);
  return DatabaseReader(nullptr, nullptr, wxString(), wxString(), static_cast<off_t>(bytes.size()))
      .Walk(lines);
}

int MyKivora::ReadFolderDatabase(MyCategory *location) { return ReadFolderDatabase(location, nullptr, nullptr); }

int MyKivora::ReadFolderDatabase(MyCategory *location, DatabasePhotos *photos)
{
  return ReadFolderDatabase(location, photos, nullptr);
}

int MyKivora::ReadFolderDatabase(MyCategory *location, DatabasePhotos *photos, const FolderListing *listing)
{
  if (!location || !(location->m_flags & CAT_FOLDER))
    return -1;
  const bool cd = (location->m_flags & CAT_CD) != 0;
  // The records' folder is the location's path without "Locations", as a
  // folder; the disk folder is the same, native and (for a CD database,
  // whose folder is relative to the program folder) absolute.
  const wxString folder = CategoryPathToFolder(location->GetPath().AfterFirst('/'), cd);
  const wxString diskFolder = AbsoluteCataloguePath(location->GetFolderPath());
  if (diskFolder.empty())
    return -1;
  const wxString path = diskFolder + wxFILE_SEP_PATH + kCatalogueFolderName + wxFILE_SEP_PATH + kDatabaseFile;

  // The temporary files that a crashed run left beside its photos
  // (rotations) and in "_kivora_" (thumbnails, the database) go, once they
  // are an hour old; nothing else is touched.  A "_kivora_" that is no real
  // folder is not used at all: not read, not cleaned.
  const OwnFolderState own = CatalogueFolderState(diskFolder);
  // A listing of another folder is of no use here.
  if (listing && listing->folder != NativePath(diskFolder))
    listing = nullptr;
  std::vector<std::string> removed;
  if (listing)
    RemoveStaleTemporaryFilesListed(*listing, &removed);
  else
    RemoveStaleTemporaryFiles(diskFolder);
  CatalogueFolder ownFolder;
  if (own == OwnFolderState::Real && ownFolder.Open(diskFolder, false))
    RemoveStaleTemporaryFilesAt(ownFolder.Descriptor());
  // A batch of renames that the program did not live to finish: its records
  // take the names their files got before the database is read.  Where the
  // database cannot be brought in step, the journal stays for the next load.
  struct stat journal;
  if (!cd && ownFolder.IsOpen() && ownFolder.Status(kRenameJournalFile, journal))
    FinishRenameJournal(diskFolder);

  if (own == OwnFolderState::Other || !wxFileName::FileExists(path)) {
    // Nothing on disk to lose: the location's records are all in memory.
    MarkLocationLoaded(location, diskFolder);
    return -1;
  }
  // Opened inside the real "_kivora_" as checked above, so a link swapped
  // in meanwhile is not read through.
  const OpenFile file(ownFolder.IsOpen()
                          ? openat(ownFolder.Descriptor(), kDatabaseFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                          : open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int fd = file.fd;
  if (fd < 0)
    return -1; // CAT_LOADED stays clear: the file must not be replaced
  struct stat status;
  // No regular file (a pipe must not hang the read), or larger than any
  // real folder's database: not read, likewise.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxDatabaseBytes)
    return -1;
  // A database that would add too many categories is refused before any of
  // it is taken; so is one that cannot be read to its end.  A small one is
  // read whole first, and needs no count pass when its bytes cannot make
  // that many categories.  One that could not be read so (it grew past the
  // size since, a read failed) is read from the file as a larger one, whose
  // count pass meets the same.
  std::string text;
  bool inMemory = false;
  if (status.st_size <= kWholeReadBytes) {
    inMemory = ReadOpenFile(fd, text, static_cast<uint64_t>(kWholeReadBytes));
    if (!inMemory && lseek(fd, 0, SEEK_SET) != 0)
      return -1; // likewise
  }
  if (!inMemory || MostNewCategories(text) > DatabaseNewCategoriesBound()) {
    DatabaseLines lines = inMemory ? DatabaseLines(text) : DatabaseLines(fd);
    if (!DatabaseReader(this, location, folder, diskFolder, status.st_size).Walk(lines) ||
        (!inMemory && lseek(fd, 0, SEEK_SET) != 0))
      return -1; // likewise
  }
  DatabaseReader reader(*this, location, folder, diskFolder, status.st_size, photos, listing, std::move(removed));
  DatabaseLines lines = inMemory ? DatabaseLines(text) : DatabaseLines(fd);
  const bool whole = reader.Walk(lines);
  reader.AddNewPhotos();
  // A read that stopped early (a failed read, a file that grew past the
  // bound since the count) keeps what it took, but the location does not
  // count as loaded: a save must not replace the file with part of it.
  if (!whole)
    return -1;
  MarkLocationLoaded(location, diskFolder);
  return 0;
}
