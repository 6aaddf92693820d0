// The category file (kivora.ini, and the default kivoradef.ini in the same
// format): the program-wide category tree with the filter settings of each
// category, one key per line between "<categories>" and "</categories>",
// UTF-8 with DOS line ends.
#include "catalogue/kivora.h"

#include <wx/filename.h>

#include "files/atomicfile.h"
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

} // namespace

int MyKivora::SaveCategories(const wxString &path)
{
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
  // The bytes are checked to be UTF-8 before any line is taken: the
  // toolkit's text file accepts some bytes that are not (an encoded
  // surrogate), and those would be written back as they came.
  wxArrayString lines;
  if (!ReadUtf8Lines(path, lines))
    return -1;

  // A freshly loaded tree counts as saved, whatever the additions do.
  const bool filterModified = m_filterModified, dataModified = m_dataModified;
  bool inList = false;
  const size_t count = lines.GetCount();
  for (size_t i = 0; i < count; ++i) {
    wxString line = Trimmed(lines[i]);
    // A byte-order mark from an editor would hide the start tag and so load
    // nothing, and the next save would then lose the whole tree.
    if (i == 0 && line.StartsWith(wxS("\uFEFF")))
      line = Trimmed(line.Mid(1));
    if (!inList) {
      inList = line.CmpNoCase(kStartTag) == 0;
      continue;
    }
    if (line.CmpNoCase(kEndTag) == 0)
      break;
    // Every other line is a key, empty ones included (those give -1 and
    // change nothing); what is made of a malformed one is the key parser's.
    (void)FindOrAddCategory(line, false, nullptr);
  }
  m_filterModified = filterModified;
  m_dataModified = dataModified;
  return 0;
}
