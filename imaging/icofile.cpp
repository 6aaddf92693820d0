#include "imaging/icofile.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/imagbmp.h>
#include <wx/log.h>

namespace {

constexpr int kIconSize = 16;
constexpr int kMaxPictures = 64;

// The catalogue may load icons before the program has registered the image
// handlers (and its tests do so); the .ico handler is the one it needs.
void EnsureIcoHandler()
{
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
    wxImage::AddHandler(new wxICOHandler);
}

// Whether picture `a` suits a 16 x 16 icon better than `b`: a picture at
// least that large loses less when scaled than one blown up, and among those
// the smaller is closer; among smaller ones the larger is better.
bool Better(const wxImage &a, const wxImage &b)
{
  const bool aBig = a.GetWidth() >= kIconSize && a.GetHeight() >= kIconSize;
  const bool bBig = b.GetWidth() >= kIconSize && b.GetHeight() >= kIconSize;
  if (aBig != bBig)
    return aBig;
  const long areaA = static_cast<long>(a.GetWidth()) * a.GetHeight();
  const long areaB = static_cast<long>(b.GetWidth()) * b.GetHeight();
  return aBig ? areaA < areaB : areaA > areaB;
}

} // namespace

wxImage LoadIcon16(const wxString &path)
{
  if (path.empty() || !wxFileName::FileExists(path))
    return wxImage();
  // The handler reports broken files through the log; a catalogue never
  // shows a message, and a broken icon only means no icon.
  wxLogNull quiet;
  EnsureIcoHandler();
  int count = wxImage::GetImageCount(path, wxBITMAP_TYPE_ICO);
  if (count > kMaxPictures)
    count = kMaxPictures;
  wxImage best;
  for (int i = 0; i < count; ++i) {
    wxImage picture;
    if (!picture.LoadFile(path, wxBITMAP_TYPE_ICO, i) || !picture.IsOk())
      continue;
    if (picture.GetWidth() == kIconSize && picture.GetHeight() == kIconSize)
      return picture;
    if (!best.IsOk() || Better(picture, best))
      best = picture;
  }
  if (best.IsOk())
    best.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH);
  return best;
}

wxString FindFileNoCase(const wxString &path)
{
  if (path.empty())
    return wxString();
  if (wxFileName::Exists(path))
    return path;
  const wxFileName file(path);
  const wxString folder = file.GetPath();
  const wxString wanted = file.GetFullName();
  if (wanted.empty() || !wxDir::Exists(folder.empty() ? wxString(".") : folder))
    return wxString();
  wxLogNull quiet;
  wxDir dir(folder.empty() ? wxString(".") : folder);
  if (!dir.IsOpened())
    return wxString();
  wxString name;
  for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
       more = dir.GetNext(&name))
    if (name.CmpNoCase(wanted) == 0)
      return folder.empty() ? name : folder + wxFileName::GetPathSeparator() + name;
  return wxString();
}
