#include "catalogue/records.h"

#include <cwctype>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>

namespace {

// '/' replaced by the platform's separator, when that is not '/'.
wxString ToNativeSeparators(wxString path)
{
  wxChar separator = wxFileName::GetPathSeparators()[0];
  if (separator != '/')
    path.Replace("/", wxString(separator));
  return path;
}

// `path`, "/" (only when `path` is not empty), then `name`.
wxString JoinPath(const wxString &path, const wxString &name)
{
  return path.empty() ? name : path + "/" + name;
}

} // namespace

MyKivoraItem::MyKivoraItem(const wxString &folder, const wxString &name)
    : m_folder(folder), m_name(name), m_thumbTime(wxLongLong(0)), m_fileTime(wxLongLong(0)),
      m_sortKey(name, folder)
{
}

void MyKivoraItem::SetName(const wxString &name)
{
  m_name = name;
  m_sortKey.Assign(m_name, m_folder);
}

MyKivoraItem::~MyKivoraItem() { delete m_thumbnail; }

wxString MyKivoraItem::GetPath(const wxString *otherName) const
{
  return JoinPath(m_folder, otherName ? *otherName : m_name);
}

wxString MyKivoraItem::GetFilePath(const wxString *otherName) const
{
  return ToNativeSeparators(GetPath(otherName));
}

wxString MyKivoraItem::ExpandCaption(const wxString &pattern) const
{
  // Literal text and fields alternate: text, %field%, text, %field%, ...
  size_t percent = pattern.find('%');
  if (percent == wxString::npos)
    return pattern;
  wxString result = pattern.substr(0, percent);
  wxString rest = pattern.substr(percent + 1);
  while (!rest.empty()) {
    size_t close = rest.find('%');
    wxString field = rest.substr(0, close);
    if (field.empty()) {
      result += m_name.Lower();
    } else {
      bool first = true;
      for (const MyCategory *category : m_categories) {
        // The field is compared with the PARENT path, so "Places/" names the
        // categories two or more levels below Places.
        if (!category->m_path.StartsWith(field))
          continue;
        if (!first)
          result += ", ";
        first = false;
        if (field.EndsWith("/")) {
          result += category->m_name;
        } else {
          wxString remainder = category->m_path.substr(field.length());
          result += remainder.AfterLast('/');
        }
      }
    }
    rest = close == wxString::npos ? wxString() : rest.substr(close + 1);
    size_t next = rest.find('%');
    result += rest.substr(0, next);
    rest = next == wxString::npos ? wxString() : rest.substr(next + 1);
  }
  return result;
}

namespace {

// The names of the special categories and the locations root, marked for
// translation and made wide once: a key is parsed for every look-up of a
// category, and converting the literals and looking their translations up
// at each parse was a large part of a settle.  Function-local, so no
// static initialiser of another file meets them unmade.
const wxString &Translated(int which)
{
  static const wxString texts[] = {wxTRANSLATE("Locations"), wxTRANSLATE("Lost"), wxTRANSLATE("New"),
                                   wxTRANSLATE("Modified"), wxTRANSLATE("Comments")};
  return wxGetTranslation(texts[which]);
}

enum { kLocations, kLost, kNew, kModified, kComments };

} // namespace

const wxString &LocationsName() { return Translated(kLocations); }

MyCategory::MyCategory(const wxString &key, MyCategory *parent) : m_parent(parent)
{
  // The path part follows the last '|', the kind precedes the first one.
  wxString pathPart = key.AfterLast('|');
  int slash = pathPart.Find('/', true);
  if (slash == wxNOT_FOUND) {
    m_name = pathPart;
  } else {
    m_path = pathPart.substr(0, slash);
    m_name = pathPart.substr(slash + 1);
  }
  size_t leading = m_path.find_first_not_of('/');
  m_path.erase(0, leading == wxString::npos ? m_path.length() : leading);

  wxString kind = key.BeforeFirst('|');
  if (kind.StartsWith(wxS("+"))) {
    m_flags |= CAT_FILTER;
    kind.erase(0, 1);
  } else if (kind.StartsWith(wxS("-"))) {
    m_flags |= CAT_EXCLUDE;
    kind.erase(0, 1);
  } else if (kind.StartsWith(wxS("="))) {
    kind.erase(0, 1);
  }
  if (kind.StartsWith(wxS("%"))) {
    m_flags |= CAT_SORTED;
    kind.erase(0, 1);
  }

  if (kind.CmpNoCase(wxS("dirs")) == 0) {
    m_flags |= CAT_SYSTEM | CAT_LOCATIONS;
    m_name = LocationsName();
  } else if (kind.CmpNoCase(wxS("dir")) == 0 || kind.CmpNoCase(wxS("cds")) == 0) {
    m_flags |= CAT_SYSTEM | CAT_FOLDER;
    if (kind.CmpNoCase(wxS("cds")) == 0)
      m_flags |= CAT_CD;
    // The first component names the locations root in whatever language wrote
    // the key; show it in the current one.
    if (m_path.empty()) {
      m_name = LocationsName();
    } else {
      int first = m_path.Find('/');
      m_path = first == wxNOT_FOUND ? LocationsName() : LocationsName() + m_path.substr(first);
    }
  } else if (kind.CmpNoCase(wxS("lost")) == 0) {
    m_flags |= CAT_SPECIAL | CAT_SYSTEM | CAT_LOST | CAT_AUTO;
    m_name = Translated(kLost);
  } else if (kind.CmpNoCase(wxS("new")) == 0) {
    m_flags |= CAT_SPECIAL | CAT_SYSTEM | CAT_NEW | CAT_AUTO;
    m_name = Translated(kNew);
  } else if (kind.CmpNoCase(wxS("modified")) == 0) {
    m_flags |= CAT_SPECIAL | CAT_SYSTEM | CAT_MODIFIED | CAT_AUTO;
    m_name = Translated(kModified);
  } else if (kind.CmpNoCase(wxS("comments")) == 0) {
    m_flags |= CAT_SPECIAL | CAT_SYSTEM | CAT_COMMENTS | CAT_AUTO;
    m_name = Translated(kComments);
  } else if (kind.CmpNoCase(wxS("auto")) == 0) {
    m_flags |= CAT_SYSTEM | CAT_AUTO;
  }
}

wxString MyCategory::GetKey(bool withPrefix) const
{
  wxString key;
  if (withPrefix)
    key = (m_flags & CAT_FILTER) ? "+" : (m_flags & CAT_EXCLUDE) ? "-" : "=";
  if (m_flags & CAT_SORTED)
    key += "%";
  if (m_flags & CAT_LOCATIONS)
    key += "dirs";
  else if (m_flags & CAT_FOLDER)
    key += (m_flags & CAT_CD) ? "cds" : "dir";
  else if (m_flags & CAT_LOST)
    key += "lost";
  else if (m_flags & CAT_NEW)
    key += "new";
  else if (m_flags & CAT_MODIFIED)
    key += "modified";
  else if (m_flags & CAT_COMMENTS)
    key += "comments";
  else if (m_flags & CAT_AUTO)
    key += "auto";
  key += "||";
  key += GetPath();
  return key;
}

wxString KeyAsFileLine(const wxString &key)
{
  if (key.empty())
    return key;
  // What the readers drop at a line's end: wxString::Trim takes the ASCII
  // white space, the folder databases' reader blanks and tabs.
  const wxUniChar last = key.Last();
  const bool blank = last == ' ' || last == '\t' || last == '\v' || last == '\f' || last == '\r' || last == '\n';
  return blank ? key + wxS("/") : key;
}

wxString MyCategory::GetPath(const wxString *otherName) const
{
  return JoinPath(m_path, otherName ? *otherName : m_name);
}

wxString MyCategory::GetFolderPath(const wxString *otherName) const
{
  wxString path = GetPath(otherName);
  int first = path.Find('/');
  if (first == wxNOT_FOUND)
    return wxString();
  return ToNativeSeparators(CategoryPathToFolder(path.substr(first + 1), (m_flags & CAT_CD) != 0));
}

int CompareNoCase(const wxString &a, const wxString &b)
{
  // A text of the toolkit is a run of wchar_t here: its characters are read
  // in place, without the conversion of an iterator.
  static_assert(sizeof(wxStringCharType) == sizeof(wchar_t), "wxString holds wchar_t");
  const wchar_t *x = a.wx_str(), *y = b.wx_str();
  const size_t xLength = a.length(), yLength = b.length();
  const size_t common = xLength < yLength ? xLength : yLength;
  for (size_t i = 0; i < common; ++i) {
    if (x[i] == y[i])
      continue;
    const wint_t fx = towlower(static_cast<wint_t>(x[i])), fy = towlower(static_cast<wint_t>(y[i]));
    if (fx != fy)
      return fx < fy ? -1 : 1;
  }
  return xLength == yLength ? 0 : xLength < yLength ? -1 : 1;
}

namespace {

// The order of two photos of these texts, whose sort keys compare as `byKeys`.
int ThenWithCase(int byKeys, const wxString &nameA, const wxString &folderA, const wxString &nameB,
                 const wxString &folderB)
{
  if (byKeys != 0)
    return byKeys;
  // Two files whose paths differ only in case are two files here: the
  // exact texts break the tie, so each keeps a record of its own.
  const int order = nameA.Cmp(nameB);
  return order != 0 ? order : folderA.Cmp(folderB);
}

} // namespace

int CompareItemsByName(MyKivoraItem *a, MyKivoraItem *b)
{
  return ThenWithCase(PhotoSortKey::Compare(a->m_sortKey, b->m_sortKey), a->m_name, a->m_folder, b->m_name,
                      b->m_folder);
}

int ComparePhotoWith(const MyKivoraItem *photo, const PhotoSortKey &key, const wxString &name,
                     const wxString &folder)
{
  return ThenWithCase(PhotoSortKey::Compare(photo->m_sortKey, key), photo->m_name, photo->m_folder, name, folder);
}

int CompareItemsByNameReverse(MyKivoraItem *a, MyKivoraItem *b) { return CompareItemsByName(b, a); }

int CompareCategoriesByName(MyCategory *a, MyCategory *b)
{
  int byName = CompareNoCase(a->m_name, b->m_name);
  return byName != 0 ? byName : CompareNoCase(a->m_path, b->m_path);
}

wxString FolderToCategoryPath(const wxString &folder)
{
  return folder.StartsWith("/") ? folder.substr(1) : folder;
}

wxString CategoryPathToFolder(const wxString &path, bool cdDatabase)
{
  return cdDatabase ? path : "/" + path;
}
