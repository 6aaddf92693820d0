// The category file (kivora.ini, and the default kivoradef.ini in the same
// format): the program-wide category tree with the filter settings of each
// category, one key per line between "<categories>" and "</categories>",
// UTF-8 with DOS line ends.
#include "catalogue/kivora.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <wx/filename.h>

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
// Windows-1252, so that one odd byte costs no category.  False when the
// file cannot be opened, is no regular file or cannot be read up to the
// end tag (a failed read): then nothing of it may be taken.
bool ReadKeys(const wxString &path, std::vector<wxString> &keys)
{
  const int fd = open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat status;
  bool whole = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (whole) {
    TextLineReader lines(fd);
    TextLine line;
    bool inList = false;
    while (lines.Next(line)) {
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
      keys.push_back(text);
    }
    whole = !lines.Failed();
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
  for (MyCategory *category : m_categories) {
    if (category->m_flags & kNotStored)
      continue;
    // Automatic categories are stored as plain ones; they become automatic
    // again when the program files photos into them.
    const uint32_t autoBit = category->m_flags & CAT_AUTO;
    category->m_flags &= ~CAT_AUTO;
    const wxString key = category->GetKey(true);
    category->m_flags |= autoBit;
    // A name with a line break (an EXIF text can hold one) would read back as
    // two bogus keys, and a lone surrogate would make the whole file
    // unreadable: such a category and those below it are left out, the rest
    // of the tree is saved.
    if (!CanWriteAsDosLine(key))
      continue;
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
