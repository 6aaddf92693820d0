// The category file (kivora.ini, and the default kivoradef.ini in the same
// format): the program-wide category tree with the filter settings of each
// category, one key per line between "<categories>" and "</categories>",
// UTF-8 with DOS line ends.
#include "catalogue/kivora.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <wx/filename.h>

#include "catalogue/kivora_categoryfile.h"
#include "files/atomicfile.h"
#include "files/paths.h"
#include "files/textlines.h"

namespace {

const wxString kStartTag = wxS("<categories>");
const wxString kEndTag = wxS("</categories>");

// Categories that the file never holds: the special ones are made by the
// program, read-only folders (CDs, unwatchable folders) are found again when
// the medium is added.
constexpr uint32_t kNotStored = CAT_SPECIAL | CAT_READONLY;

// Of a line before the start tag only whether it is the tag matters, and a
// line longer than this is none.
constexpr size_t kTagBytes = 32;

// Whether a key's bytes go beyond what the reader takes (see
// kivora_categoryfile.h).
bool IsOversizedKey(const char *bytes, size_t length)
{
  return length > kMaxCategoryKeyBytes ||
         static_cast<size_t>(std::count(bytes, bytes + length, '/')) >= kMaxCategoryKeyLevels;
}

// A line of the file as the reader compares it: blanks at both ends removed.
wxString Trimmed(wxString line)
{
  line.Trim(true);
  line.Trim(false);
  return line;
}

// The keys of the category file `path` (native): the lines after the start
// tag up to the end tag or the end of the file, trimmed, each decoded as
// UTF-8 or, when it is not UTF-8 (a file edited on Windows), as
// Windows-1252, so that one odd byte costs no category.  A line beyond
// kMaxCategoryKeyBytes or kMaxCategoryKeyLevels is passed over.  False when
// the file cannot be opened, is no regular file, cannot be read up to the
// end tag (a failed read) or goes beyond kMaxCategoryFileBytes or
// kMaxCategoryFileKeys before it: then nothing of it may be taken.
bool ReadKeys(const wxString &path, std::vector<wxString> &keys)
{
  const int fd = open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat status;
  bool whole = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (whole) {
    TextLineReader lines(fd, kMaxCategoryFileBytes);
    TextLine line;
    bool inList = false;
    // Each line is kept only as far as it can matter, so a line of
    // gigabytes (a sparse file of zeros) costs no memory.
    while (lines.Next(line, inList ? kMaxCategoryKeyBytes : kTagBytes)) {
      if (line.cut || (inList && IsOversizedKey(line.bytes, line.length)))
        continue;
      // A byte-order mark in front of the start tag is dropped by the line
      // reader: it would hide the tag and so load nothing, and the next
      // save would then lose the whole tree.
      const wxString text = Trimmed(DecodeLine(line.bytes, line.length, CodePage::Windows1252));
      if (!inList) {
        inList = text.CmpNoCase(kStartTag) == 0;
        continue;
      }
      if (text.CmpNoCase(kEndTag) == 0)
        break;
      if (keys.size() == kMaxCategoryFileKeys) {
        errno = EFBIG;
        whole = false;
        break;
      }
      keys.push_back(text);
    }
    whole = whole && !lines.Failed();
  }
  close(fd);
  return whole;
}

} // namespace

int MyKivora::SaveCategories(const wxString &path)
{
  // The file that could not be read holds a tree this run never saw: the
  // tree in memory lacks it, and writing it there would lose it.
  if (!m_unreadCategoryFile.empty() && path == m_unreadCategoryFile)
    return -1;
  wxArrayString lines;
  lines.Alloc(m_categories.size() + 2);
  lines.Add(kStartTag);
  // The bytes of the file so far, with the line ends and the end tag's line.
  uint64_t bytes = kStartTag.length() + kEndTag.length() + 4;
  for (MyCategory *category : m_categories) {
    if (category->m_flags & kNotStored)
      continue;
    // Automatic categories are stored as plain ones; they become automatic
    // again when the program files photos into them.
    const uint32_t autoBit = category->m_flags & CAT_AUTO;
    category->m_flags &= ~CAT_AUTO;
    const wxString key = KeyAsFileLine(category->GetKey(true));
    category->m_flags |= autoBit;
    // A name with a line break (an EXIF text can hold one) would read back as
    // two bogus keys, and a lone surrogate would make the whole file
    // unreadable: such a category and those below it are left out, the rest
    // of the tree is saved.
    if (!CanWriteAsDosLine(key))
      continue;
    // Nor is one the reader would not take back (a folder location deeper
    // or longer than any path, a category moved thousands of levels deep).
    const wxScopedCharBuffer utf8 = key.utf8_str();
    if (IsOversizedKey(utf8.data(), utf8.length()))
      continue;
    // A tree the reader would refuse whole is not written: the old file
    // stays, and with it a tree the next start can read.
    bytes += utf8.length() + 2;
    if (lines.size() - 1 == kMaxCategoryFileKeys || bytes > kMaxCategoryFileBytes) {
      errno = EFBIG;
      return -1;
    }
    lines.Add(key);
  }
  lines.Add(kEndTag);

  // Written beside the old file and renamed over it: a failed save keeps the
  // old file whole, and the flag stays set so that the close asks again.
  if (!ReplaceFileWithLines(path, lines))
    return -1;
  m_filterModified = false;
  return 0;
}

int MyKivora::LoadCategories(const wxString &path)
{
  if (!wxFileName::FileExists(path))
    return -1;
  std::vector<wxString> keys;
  if (!ReadKeys(path, keys)) {
    m_unreadCategoryFile = path;
    return -1;
  }
  if (path == m_unreadCategoryFile)
    m_unreadCategoryFile.clear();

  // A freshly loaded tree counts as saved, whatever the additions do.
  const bool filterModified = m_filterModified, dataModified = m_dataModified;
  // Every line is a key, empty ones included (those give -1 and change
  // nothing); what is made of a malformed one is the key parser's.
  for (const wxString &key : keys)
    (void)FindOrAddCategory(key, false, nullptr);
  m_filterModified = filterModified;
  m_dataModified = dataModified;
  return 0;
}
