// The reader of "descript.ion" comment files and the look-up in its map.
#include "catalogue/descriptIon.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/scan.h"
#include "core/store.h"
#include "files/paths.h"
#include "files/textlines.h"
#include "files/wholefile.h"

namespace {

const char kFileName[] = "descript.ion";

// The comment item stored for an empty comment.
constexpr uint32_t kNoComment = UINT32_MAX;

// Whether the file name `bytes` (as the file system has it) may match
// "descript.ion" without regard to case: any name that does is 12 ASCII
// bytes matching it byte for byte without regard to ASCII case, or holds
// bytes above 0x7F (a character that folds to an ASCII letter) and is not
// much longer.  Only such names are decoded and compared as the toolkit
// compares them.
bool MayBeCommentFileName(const char *bytes)
{
  const size_t length = strlen(bytes);
  if (length == sizeof kFileName - 1 && strcasecmp(bytes, kFileName) == 0)
    return true;
  if (length < sizeof kFileName - 1 || length > 4 * (sizeof kFileName - 1))
    return false;
  for (const char *p = bytes; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) > 0x7F)
      return true;
  return false;
}

// Makes the entry `raw` of `folder` the best match so far when it matches
// "descript.ion" without regard to case, is no folder and comes before
// `best` (empty for none yet).
void ConsiderCommentFile(const wxString &folder, const char *raw, wxString &best)
{
  if (!MayBeCommentFileName(raw))
    return;
  const wxString name(raw, wxConvFile);
  if (name.empty() || !name.IsSameAs(kFileName, false) || (!best.empty() && !(name < best)))
    return;
  if (!wxDirExists(wxFileName(folder, name).GetFullPath()))
    best = name;
}

// The path of the comment file of `folder`, or an empty text when it has none:
// "descript.ion" itself, else the first (in byte order) entry that is not a
// folder and whose name matches it without regard to case.  The folder is
// read with readdir, or its entries taken from `listing` (of this folder,
// made in the same step) when given, and only names that may match are
// decoded: the step that meets new photos asks once per photo, and decoding
// and examining every entry of a folder of 20,000 pictures took 150 ms each
// time.
wxString FindCommentFile(const wxString &folder, const FolderListing *listing)
{
  const wxFileName exact(folder, kFileName);
  wxLogNull quiet; // a folder that cannot be opened simply has no comments
  wxString best;
  if (listing) {
    // The listing of this step says what stands there: no entry of exactly
    // that name is no file of it, a plain file is one and a folder is none;
    // anything else (a link) is asked as the look would ask it.
    for (const FolderListing::Entry &entry : listing->entries) {
      if (entry.name != kFileName || entry.type == DT_DIR)
        continue;
      if (entry.type == DT_REG || wxFileExists(exact.GetFullPath()))
        return exact.GetFullPath();
    }
    for (const FolderListing::Entry &entry : listing->entries)
      ConsiderCommentFile(folder, entry.name.c_str(), best);
  } else {
    if (wxFileExists(exact.GetFullPath()))
      return exact.GetFullPath();
    const wxCharBuffer native = folder.fn_str();
    DIR *dir = native.data() && *native.data() ? opendir(native.data()) : nullptr;
    if (dir == nullptr)
      return wxString();
    while (const struct dirent *entry = readdir(dir))
      ConsiderCommentFile(folder, entry->d_name, best);
    closedir(dir);
  }
  return best.empty() ? wxString() : wxFileName(folder, best).GetFullPath();
}

// Decodes the names and comments of one file, piece by piece in file order:
// UTF-8, until a piece is not valid UTF-8; from then on Windows code page
// 1251, unless the file began with the UTF-8 byte-order mark.  This is what
// the toolkit's wxConvAuto with the fallback 1251 does, without three of its
// traps: a first piece made of the mark alone fails and makes it cut the
// mark's length off the next piece, a 1251 text that begins with the bytes
// of another mark ("\xFF\xFE" is "яю") would be read as UTF-16, and an
// encoded surrogate passes for UTF-8.  The code page is the one decoding of
// the catalogue's text files (files/textlines.h), which gives every byte a
// character.
class PieceDecoder {
 public:
  explicit PieceDecoder(bool markedUtf8) : m_markedUtf8(markedUtf8) {}

  // The bytes [begin, end) as UTF-8; empty when they cannot be decoded.
  std::string ToUtf8(const char *begin, const char *end)
  {
    if (begin >= end)
      return std::string();
    const size_t length = (size_t)(end - begin);
    if (!m_fallback) {
      if (IsUtf8Text(begin, length))
        return std::string(begin, length);
      if (m_markedUtf8)
        return std::string();
      m_fallback = true;
    }
    std::string utf8;
    AppendCodePageAsUtf8(begin, length, CodePage::Windows1251, utf8);
    return utf8;
  }

 private:
  const bool m_markedUtf8; // the file began with the UTF-8 byte-order mark
  bool m_fallback = false; // a piece was not UTF-8: the rest is code page 1251
};

// Builds the map from the zero-terminated `text`, changing it only for the
// time of one line.  Returns false when memory ran out; `map` then holds what
// was made so far.
bool ParseText(char *text, DescriptIonMap &map)
{
  static const char kMark[] = "\xEF\xBB\xBF";
  const bool marked = strncmp(text, kMark, 3) == 0;
  PieceDecoder decoder(marked);
  char *p = EScanSkip(marked ? text + 3 : text, "\t\n\r ");
  while (*p != '\0') {
    char *lineEnd = EScanFind(p, "\n\r");
    char *end = lineEnd;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
      --end;
    // Cut the line at its end for the time of the entry, so no scan of the
    // name or the separators can pass it (an unquoted name without comment,
    // a quoted name without its closing quote).
    const char saved = *end;
    *end = '\0';
    const char *nameBegin = p;
    char *nameEnd;
    if (*p == '"') {
      ++nameBegin;
      nameEnd = EScanFind(nameBegin, "\"");
    } else {
      nameEnd = EScanFind(p, "\t ");
    }
    const char *comment = EScanSkip(nameEnd, "\t \"");
    const std::string name = decoder.ToUtf8(nameBegin, nameEnd);
    const std::string remark = decoder.ToUtf8(comment, end);
    *end = saved;
    p = EScanSkip(lineEnd, "\t\n\r ");

    // An empty name (a pair of quotes, or bytes the converter refused) names
    // no file.
    if (name.empty())
      continue;
    const ptrdiff_t n = EPatrieAdd(&map.names, name.data(), name.size());
    if (n < 0)
      return false;
    while (EStoreHead(map.commentOf)->amount <= (size_t)n) {
      const size_t slot = EStoreNew(&map.commentOf);
      if (slot == E_NPOS)
        return false;
      map.commentOf[slot] = kNoComment;
    }
    uint32_t c = kNoComment;
    if (!remark.empty()) {
      const ptrdiff_t added = EPatrieAdd(&map.comments, remark.data(), remark.size());
      if (added < 0)
        return false;
      c = (uint32_t)added;
    }
    map.commentOf[n] = c;
  }
  return true;
}

void ReleaseHandles(DescriptIonMap &map)
{
  EPatrieFree(map.names);
  EPatrieFree(map.comments);
  EStoreFree(map.commentOf);
  map = DescriptIonMap();
}

// The file a map was made from, as the file system tells it apart: a file
// replaced, rewritten or touched since differs in one of these.
struct FileIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
  struct timespec changed = {};

  bool operator==(const FileIdentity &other) const
  {
    return path == other.path && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

bool Identify(const wxString &path, FileIdentity &identity)
{
  const wxCharBuffer name = path.fn_str();
  struct stat status;
  if (!name.data() || stat(name.data(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  identity.path = name.data();
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified = status.st_mtim;
  identity.changed = status.st_ctim;
  return true;
}

// Whether the file changed less than a second ago (or in the future, by a
// clock that was set back).
bool IsRecent(const FileIdentity &file)
{
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0)
    return true;
  const auto recent = [&now](const struct timespec &stamp) {
    return stamp.tv_sec >= now.tv_sec - 1;
  };
  return recent(file.modified) || recent(file.changed);
}

// The last map made, shared by every ReadDescriptIon of the same unchanged
// file: the step that meets new photos reads the folder's descript.ion once
// per photo, and parsing a file of megabytes 200 times would hold the GUI
// thread for a minute.  A map handed out counts as a user; one that is no
// longer the latest is freed when its last user frees it.  GUI thread only,
// like the rest of the catalogue.
struct SharedMap {
  FileIdentity file;
  DescriptIonMap map;
  int users = 0;
  bool latest = true;
};
struct SharedMaps : std::vector<SharedMap> {
  SharedMaps() = default;
  SharedMaps(const SharedMaps &) = delete;
  SharedMaps &operator=(const SharedMaps &) = delete;
  // At exit: whatever is still kept goes with the process.
  ~SharedMaps()
  {
    for (SharedMap &entry : *this)
      ReleaseHandles(entry.map);
  }
};
SharedMaps g_shared;

// Files smaller than this are parsed again each time: the cache would save
// nothing worth its keeping.
constexpr off_t kShareFrom = 64 * 1024;

void RetireLatest()
{
  for (size_t i = 0; i < g_shared.size();) {
    SharedMap &entry = g_shared[i];
    if (entry.latest)
      entry.latest = false;
    if (entry.users == 0) {
      ReleaseHandles(entry.map);
      g_shared.erase(g_shared.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

DescriptIonMap ParseFile(const wxString &path)
{
  DescriptIonMap map;
  std::string text; // zero-terminated, as every std::string
  if (path.empty() || !ReadWholeFile(path, text, kMaxDescriptIonBytes))
    return map;
  map.names = EPatrieInit(1024);
  map.comments = EPatrieInit(1024);
  map.commentOf = static_cast<uint32_t *>(EStoreInit(sizeof(uint32_t), 0, 0));
  const bool made = map.names && map.comments && map.commentOf;
  if (!made || !ParseText(&text[0], map))
    ReleaseHandles(map); // out of memory: as if the file could not be read
  return map;
}

} // namespace

DescriptIonMap ReadDescriptIon(const wxString &folder) { return ReadDescriptIon(folder, nullptr); }

DescriptIonMap ReadDescriptIon(const wxString &folder, const FolderListing *listing)
{
  // A listing of another folder is of no use here.
  if (listing && listing->folder != NativePath(folder))
    listing = nullptr;
  const wxString path = FindCommentFile(folder, listing);
  if (path.empty())
    return DescriptIonMap();
  FileIdentity file;
  if (!Identify(path, file) || file.size < kShareFrom)
    return ParseFile(path);
  for (SharedMap &entry : g_shared) {
    if (entry.latest && entry.file == file) {
      ++entry.users;
      return entry.map;
    }
  }
  DescriptIonMap map = ParseFile(path);
  // The file may have changed while it was read: keep the map only if it
  // is still the same file afterwards.  The file system stamps times in
  // steps of a clock tick, so a file changed within the last second could
  // change again, to the same size, without a new time: such a file is not
  // shared until it has been still for a while.
  FileIdentity after;
  if (map.names == nullptr || !Identify(path, after) || !(after == file) || IsRecent(after))
    return map;
  RetireLatest();
  try {
    g_shared.push_back(SharedMap{file, map, 1, true});
  } catch (const std::bad_alloc &) {
    // Not shared: the caller owns it alone.
  }
  return map;
}

wxString FindDescriptIonComment(const DescriptIonMap &map, const wxString &name)
{
  if (map.names == nullptr)
    return wxString();
  const wxScopedCharBuffer key = name.utf8_str();
  const size_t n = EPatrieFind(map.names, key.data(), key.length());
  if (n == E_NPOS || n >= EStoreHead(map.commentOf)->amount)
    return wxString();
  const uint32_t c = map.commentOf[n];
  if (c == kNoComment)
    return wxString();
  // Item c of the comment trie is its node c + 1.
  const uint32_t at = EPatrieNodes(map.comments)[c + 1].key;
  return wxString::FromUTF8(reinterpret_cast<const char *>(EPatrieKeyBytes(map.comments, at)),
                            EPatrieKeyLength(map.comments, at));
}

void FreeDescriptIonMap(DescriptIonMap &map)
{
  if (map.names != nullptr) {
    for (size_t i = 0; i < g_shared.size(); ++i) {
      SharedMap &entry = g_shared[i];
      if (entry.map.names != map.names)
        continue;
      map = DescriptIonMap();
      if (--entry.users == 0 && !entry.latest) {
        ReleaseHandles(entry.map);
        g_shared.erase(g_shared.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return;
    }
  }
  ReleaseHandles(map);
}
