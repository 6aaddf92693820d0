#include "catalogue/renamejournal.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogue/kivora_folderdb.h"
#include "catalogue/picturefolders.h"
#include "core/md5.h"
#include "files/atomicfile.h"
#include "files/ownfolder.h"
#include "files/paths.h"
#include "files/wholefile.h"

const char kRenameJournalFile[] = "_kivora_.ren";

namespace {

// The digest line's length: 32 hexadecimal digits.
constexpr size_t kDigestDigits = 32;

std::string DigestOf(const std::string &bytes)
{
  unsigned char digest[16];
  char text[kDigestDigits + 1];
  EMD5Hash(digest, text, bytes.data(), bytes.size());
  return std::string(text, kDigestDigits);
}

// The whole of the entry `name` of the open folder `own`, at most `limit`
// bytes.  False, with errno set, when it cannot be read (ENOENT when it is
// not there).
bool ReadEntry(const CatalogueFolder &own, const wxString &name, std::string &bytes, uint64_t limit)
{
  const int fd = own.OpenFile(name);
  if (fd < 0)
    return false;
  const bool read = ReadOpenFile(fd, bytes, limit);
  const int error = errno;
  close(fd);
  errno = error;
  return read;
}

bool ReadDatabase(const CatalogueFolder &own, std::string &bytes)
{
  return ReadEntry(own, kDatabaseFile, bytes, static_cast<uint64_t>(kMaxDatabaseBytes));
}

// Replaces the entry `name` of `own` with `bytes`, flushed to the disk.
bool Replace(const CatalogueFolder &own, const wxString &name, const std::string &bytes)
{
  FileReplacement replacement;
  return replacement.OpenAt(own.Descriptor(), name, FileReplacement::kDurable) &&
         replacement.Write(bytes.data(), bytes.size()) && replacement.Commit();
}

// Removes the journal, for good: a journal that came back after a power cut
// would be taken for one not finished (though its digest would keep it from
// changing the database again).
bool RemoveJournal(const CatalogueFolder &own)
{
  if (!own.RemoveFile(kRenameJournalFile))
    return false;
  fsync(own.Descriptor());
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `name` without the blanks and tabs in front, as the database's reader
// reads the name line of a file whose name begins with them.
std::string BehindBlanks(const std::string &name)
{
  size_t start = 0;
  while (start < name.size() && IsBlank(name[start]))
    ++start;
  return name.substr(start);
}

// The database with the name lines of `renames` (old name to new, as UTF-8)
// changed, each line compared as the reader takes it (without the blanks at
// its ends).  Of the lines that `behindBlanks` names (an old name behind
// the blanks it began with, to the new name) the first one changes, the
// one the reader gives to that file, and loses those blanks.  The line
// ends and every other byte stay.
std::string RenameRecords(const std::string &database,
                          const std::unordered_map<std::string, std::string> &renames,
                          std::unordered_map<std::string, std::string> behindBlanks)
{
  std::string result;
  result.reserve(database.size());
  bool inName = false;
  size_t at = 0;
  while (at < database.size()) {
    size_t end = database.find_first_of("\r\n", at);
    if (end == std::string::npos)
      end = database.size();
    size_t first = at, last = end;
    while (first < last && IsBlank(database[first]))
      ++first;
    while (last > first && IsBlank(database[last - 1]))
      --last;
    const std::string line = database.substr(first, last - first);
    auto renamed = inName ? renames.find(line) : renames.end();
    bool once = false;
    if (inName && renamed == renames.end()) {
      renamed = behindBlanks.find(line);
      once = renamed != behindBlanks.end();
      if (!once)
        renamed = renames.end();
    }
    if (renamed != renames.end()) {
      // The blanks in front of a name that began with them were its own.
      if (!once)
        result.append(database, at, first - at);
      result += renamed->second;
      result.append(database, last, end - last);
      if (once)
        behindBlanks.erase(renamed);
    } else {
      result.append(database, at, end - at);
    }
    if (line == "<name>")
      inName = true;
    else if (line == "</name>" || line == "<file>" || line == "</file>")
      inName = false;
    // The line end, whichever it is.
    size_t next = end;
    while (next < database.size() && (database[next] == '\r' || database[next] == '\n'))
      ++next;
    result.append(database, end, next - end);
    at = next;
  }
  return result;
}

// The entries of the folder `folder` (native), by their bytes; empty when it
// cannot be read.
std::unordered_set<std::string> Entries(const std::string &folder)
{
  std::unordered_set<std::string> names;
  DIR *dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (!dir)
    return names;
  while (const struct dirent *entry = readdir(dir))
    names.insert(entry->d_name);
  closedir(dir);
  return names;
}

struct Journal {
  std::string digest;
  std::vector<std::pair<std::string, std::string>> renames; // UTF-8 names
};

Journal ParseJournal(const std::string &bytes)
{
  Journal journal;
  size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos)
      end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    at = end + 1;
    if (first) {
      journal.digest = line;
      first = false;
      continue;
    }
    const size_t arrow = line.find('>');
    if (arrow == std::string::npos || arrow == 0 || arrow + 1 == line.size())
      continue; // no rename of a record (a line cut short by a crash is not: the journal is replaced whole)
    journal.renames.emplace_back(line.substr(0, arrow), line.substr(arrow + 1));
  }
  return journal;
}

} // namespace

bool BeginRenameJournal(const wxString &folder, const std::vector<JournalRename> &renames)
{
  const wxString disk = AbsoluteCataloguePath(folder);
  CatalogueFolder own;
  if (!own.Open(disk, false))
    return errno == ENOENT || errno == ENOTDIR; // no database of the folder's own
  struct stat status;
  if (own.Status(kRenameJournalFile, status))
    FinishRenameJournal(folder);
  std::string database;
  if (!ReadDatabase(own, database))
    return errno == ENOENT; // none: nothing to keep in step
  std::string journal = DigestOf(database);
  journal += '\n';
  for (const JournalRename &rename : renames) {
    journal += rename.from.utf8_str().data();
    journal += '>';
    journal += rename.to.utf8_str().data();
    journal += '\n';
  }
  return Replace(own, kRenameJournalFile, journal);
}

bool FinishRenameJournal(const wxString &folder, size_t made)
{
  const wxString disk = AbsoluteCataloguePath(folder);
  CatalogueFolder own;
  if (!own.Open(disk, false))
    return errno == ENOENT || errno == ENOTDIR;
  std::string bytes;
  if (!ReadEntry(own, kRenameJournalFile, bytes, static_cast<uint64_t>(kMaxDatabaseBytes)))
    return errno == ENOENT;
  const Journal journal = ParseJournal(bytes);
  std::string database;
  if (!ReadDatabase(own, database)) {
    if (errno != ENOENT)
      return false; // perhaps readable at the next load
    return RemoveJournal(own);
  }
  if (journal.digest != DigestOf(database))
    return RemoveJournal(own); // that database is gone: it was brought in step, or saved

  const bool fromDisk = made == kRenamesMadeUnknown;
  const std::unordered_set<std::string> listed = Entries(NativePath(disk));
  const auto isListed = [&](size_t i) {
    return listed.count(NativePath(wxString::FromUTF8(journal.renames[i].second))) != 0;
  };
  if (fromDisk) {
    // The batch renamed in the journal's order and stopped at its first
    // failure; no rename took a name that a later one freed.  So the renames
    // made are those before the first whose new name is not listed.
    made = 0;
    while (made < journal.renames.size() && isListed(made))
      ++made;
  }
  if (made > journal.renames.size())
    made = journal.renames.size();
  // Only a name the folder lists as it is spelt: a file system may take a
  // rename and keep the old name (vfat drops a final dot, so "x.jpg." stays
  // "x.jpg"), and the record must keep the name of its file.
  // Nor a name that is no picture's: the catalogue takes such a rename for
  // the photo's file gone, and keeps its record under the old name, "Lost".
  const std::vector<wxString> extensions = ReadPictureExtensions();
  std::vector<char> follows(made, 0);
  std::unordered_map<std::string, std::string> renames;
  std::unordered_set<std::string> taken; // the new names of the renames followed
  for (size_t i = 0; i < made; ++i) {
    follows[i] = isListed(i) &&
                 HasPictureExtension(wxString::FromUTF8(journal.renames[i].second), extensions);
    if (follows[i])
      taken.insert(journal.renames[i].second);
  }
  // Unless another photo takes its old name: two records of one name would
  // be read as one photo with the categories of both.
  for (size_t i = 0; i < made; ++i)
    if (!follows[i] && isListed(i) && taken.count(journal.renames[i].first))
      follows[i] = 1;
  for (size_t i = 0; i < made; ++i)
    if (follows[i])
      renames.emplace(journal.renames[i].first, journal.renames[i].second);
  // The record of a name that began with blanks (another program made it)
  // reads back without them, and the reader gives it to the one file that
  // is its name behind blanks when no file has that name, nor one that
  // differs from it in case alone.  Its line follows the rename where the
  // folder, as it was before the batch, was so: no such file listed, no
  // rename from or to the plain name, and no other name of the folder or
  // the batch that would read back as it.
  std::unordered_map<std::string, std::string> behindBlanks;
  std::vector<wxString> before; // the folder's names and the batch's old ones, when asked for
  for (size_t i = 0; i < made; ++i) {
    const std::string &from = journal.renames[i].first;
    const std::string plain = BehindBlanks(from);
    if (!follows[i] || plain.size() == from.size() || plain.empty() || renames.count(plain) != 0 ||
        taken.count(plain) != 0 || listed.count(NativePath(wxString::FromUTF8(plain))) != 0)
      continue;
    if (before.empty()) {
      for (const std::string &name : listed)
        before.push_back(wxString(name.c_str(), *wxConvFileName));
      for (const auto &rename : journal.renames)
        before.push_back(wxString::FromUTF8(rename.first));
    }
    const wxString self = wxString::FromUTF8(from), text = wxString::FromUTF8(plain);
    bool alone = true;
    for (const wxString &name : before)
      if (name != self &&
          (name.Lower() == text.Lower() || BehindBlanks(std::string(name.utf8_str())) == plain))
        alone = false;
    if (alone)
      behindBlanks.emplace(plain, journal.renames[i].second);
  }
  const std::string changed = RenameRecords(database, renames, std::move(behindBlanks));
  if (changed != database && !Replace(own, kDatabaseFile, changed))
    return false;
  if (fromDisk) {
    // The thumbnails, as the catalogue moves them when it follows a rename:
    // in the batch's order, each replacing one of the new name; where there
    // is none to move, one of the new name shows another picture and goes.
    for (size_t i = 0; i < made; ++i) {
      if (!follows[i])
        continue;
      const wxString from = wxString::FromUTF8(journal.renames[i].first);
      const wxString to = wxString::FromUTF8(journal.renames[i].second);
      struct stat status;
      if (!IsPlainFileName(from) || !IsPlainFileName(to))
        continue;
      if (!(own.Status(from, status) && S_ISREG(status.st_mode) && own.Rename(from, to)))
        own.RemoveFile(to);
    }
  }
  return RemoveJournal(own);
}
