/*
 * Checks names as text and turns catalogue paths into the bytes that system calls take. The check
 * for a new photo name builds on the plain-name and catalogue-safe checks, and NativePath is a
 * thin wrapper around NativeBytes, which copies ASCII itself and leaves other text to the toolkit.
 */
#include "files/paths.h"

#include <cstdint>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "files/programdir.h"

const char kCatalogueFolderName[] = "_kivora_";

bool IsCatalogueFolderName(const wxString &name) { return name.IsSameAs(kCatalogueFolderName, false); }

bool IsPlainFileName(const wxString &name)
{
  if (name.empty() || name == wxS(".") || name == wxS(".."))
    return false;
  // The platform's separators, the same for every name.
  static const wxString separators = wxFileName::GetPathSeparators();
  for (const wxUniChar c : name)
    if (c == '/' || c == '\0' || separators.Find(c) != wxNOT_FOUND)
      return false;
  return true;
}

bool IsCatalogueSafeName(const wxString &name)
{
  for (const wxUniChar c : name)
    if (c == '<' || c == '>' || c == '|' || c == '\r' || c == '\n')
      return false;
  return true;
}

bool IsNewPhotoFileName(const wxString &name)
{
  if (!IsPlainFileName(name) || name.find('\\') != wxString::npos || !IsCatalogueSafeName(name))
    return false;
  // The blanks that the line reader trims (TextLineReader).
  const auto isBlank = [](wxUniChar c) { return c == ' ' || c == '\t'; };
  // name[0] and Last() need a character to look at; IsPlainFileName has already refused the empty
  // name.
  return !isBlank(name[0]) && !isBlank(name.Last());
}

wxString AbsoluteCataloguePath(const wxString &path)
{
  if (path.empty() || wxIsAbsolutePath(path))
    return path;
  return CatalogueProgramDir() + wxFILE_SEP_PATH + path;
}

std::string NativePath(const wxString &path)
{
  std::string bytes;
  // The result can be dropped because a failed conversion leaves the bytes empty.
  NativeBytes(path, bytes);
  return bytes;
}

bool NativeBytes(const wxString &text, std::string &bytes)
{
  static_assert(sizeof(wxStringCharType) == sizeof(wchar_t), "wxString holds wchar_t");
  const wchar_t *chars = text.wx_str();
  const size_t length = text.length();
  bytes.resize(length);
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, so that a negative wchar_t also counts as non-ASCII below.
    const uint32_t c = static_cast<uint32_t>(chars[i]);
    if (c >= 0x80) {
      const wxCharBuffer converted = text.fn_str();
      if (!converted.data()) {
        bytes.clear();
        return false;
      }
      bytes.assign(converted.data());
      return true;
    }
    // As a C text, the bytes end at a zero character.
    if (c == 0) {
      bytes.resize(i);
      return true;
    }
    bytes[i] = static_cast<char>(c);
  }
  return true;
}
