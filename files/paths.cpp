#include "files/paths.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include "files/programdir.h"

const char kCatalogueFolderName[] = "_kivora_";

bool IsCatalogueFolderName(const wxString &name) { return name.IsSameAs(kCatalogueFolderName, false); }

bool IsPlainFileName(const wxString &name)
{
  if (name.empty() || name == wxS(".") || name == wxS(".."))
    return false;
  const wxString separators = wxFileName::GetPathSeparators();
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
  return IsPlainFileName(name) && name.find('\\') == wxString::npos && IsCatalogueSafeName(name);
}

wxString AbsoluteCataloguePath(const wxString &path)
{
  if (path.empty() || wxIsAbsolutePath(path))
    return path;
  return CatalogueProgramDir() + wxFILE_SEP_PATH + path;
}

std::string NativePath(const wxString &path)
{
  const wxCharBuffer bytes = path.fn_str();
  return bytes.data() ? std::string(bytes.data()) : std::string();
}
