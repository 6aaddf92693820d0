// The photo files' transforms and deletion shared by the thumbnail grid and
// the photo pages, with the reports of what could not be done.
#include "views/photofiles.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>

#include "catalogue/kivora.h"
#include "catalogue/thumbnailpath.h"
#include "imaging/jpegfile.h"

namespace {

// Beyond this many names an error box would outgrow the screen.
constexpr size_t kListedFiles = 15;

// What tells whether a transform replaced a file: a replacement is a new
// file renamed over the old one, so it has a new inode, and it keeps the old
// one's modification time.  All zero for a missing file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  time_t modified = 0;
  long modifiedNs = 0;
  // Whether this is the file `before` turned: a new file at its place with
  // its modification time.  A file that another program deleted, wrote or
  // replaced while it was being turned (and so was left to it) is not.
  bool IsTurnedFrom(const FileIdentity &before) const
  {
    return inode != 0 && before.inode != 0 && (device != before.device || inode != before.inode) &&
           modified == before.modified && modifiedNs == before.modifiedNs;
  }
};

FileIdentity IdentityOf(const wxString &path)
{
  FileIdentity id;
  struct stat st;
  const std::string bytes = NativePath(path);
  if (!bytes.empty() && stat(bytes.c_str(), &st) == 0) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.modified = st.st_mtim.tv_sec;
    id.modifiedNs = st.st_mtim.tv_nsec;
  }
  return id;
}

// The photos a command acts on: `photo`, or the selection when it is null.
std::vector<MyKivoraItem *> Targets(MyKivora &kivora, MyKivoraItem *photo)
{
  return photo ? std::vector<MyKivoraItem *>{photo} : kivora.m_selectedPhotos.Items();
}

// Whether the disk of the file `path` lacks the room for the turned picture,
// which is written beside the photo before it replaces it and is about as
// large.  False when the file or its disk cannot be looked at.
bool NoRoomBeside(const wxString &path)
{
  const std::string native = NativePath(path);
  struct stat st;
  struct statvfs disk;
  if (native.empty() || stat(native.c_str(), &st) != 0 || statvfs(native.c_str(), &disk) != 0)
    return false;
  // A margin for the folder entry and the last partial block.
  const unsigned long long needed = static_cast<unsigned long long>(st.st_size) + (64u << 10);
  return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < needed;
}

} // namespace

wxString ListOfFiles(const std::vector<wxString> &paths, bool sayFullDisk)
{
  wxString text;
  for (size_t i = 0; i < paths.size() && i < kListedFiles; ++i) {
    if (i > 0)
      text += "\n";
    text += sayFullDisk && NoRoomBeside(paths[i]) ? wxString::Format(_("%s (its disk is full)"), paths[i])
                                                   : paths[i];
  }
  if (paths.size() > kListedFiles)
    text += "\n" + wxString::Format(_("and %d more"), static_cast<int>(paths.size() - kListedFiles));
  return text;
}

std::vector<wxString> TransformPhotoFiles(MyKivora &kivora, MyKivoraItem *photo, int code)
{
  // The catalogue reports nothing, so each file's identity is taken before
  // and compared after.  A copy of the list: the walk must not depend on
  // what the transforms change.
  const std::vector<MyKivoraItem *> targets = Targets(kivora, photo);
  std::vector<wxString> paths;
  std::vector<FileIdentity> before;
  for (MyKivoraItem *each : targets) {
    paths.push_back(PhotoFilePath(*each));
    before.push_back(IdentityOf(paths.back()));
  }
  kivora.TransformItem(photo, code);
  std::vector<wxString> unchanged;
  for (size_t i = 0; i < paths.size(); ++i)
    if (!IdentityOf(paths[i]).IsTurnedFrom(before[i]))
      unchanged.push_back(paths[i]);
  return unchanged;
}

void ReportUntransformed(const std::vector<wxString> &paths, wxWindow *parent)
{
  if (paths.empty())
    return;
  // A full disk is told as such: the general reasons below would send the
  // user looking at the file.
  // So is a file with further pictures, which is a JPEG picture all right.
  const wxString text =
      paths.size() == 1 && NoRoomBeside(paths[0])
          ? wxString::Format(_("Could not rotate or flip %s:\nits disk has no room for the turned picture."),
                             paths[0])
      : paths.size() == 1 && JpegHoldsFurtherPictures(paths[0])
          ? wxString::Format(_("Could not rotate or flip %s:\nthe file holds further pictures (such as a "
                               "camera's preview or an HDR gain map) that cannot be turned with it."),
                             paths[0])
      : paths.size() == 1 && JpegIsDamaged(paths[0])
          ? wxString::Format(_("Could not rotate or flip %s:\nthe picture is damaged; turned, it would lose "
                               "the damaged part for good."),
                             paths[0])
      : paths.size() == 1
          ? wxString::Format(_("Could not rotate or flip %s:\nthe file is missing, read-only or no JPEG "
                               "picture that can be transformed losslessly."),
                             paths[0])
          : wxString::Format(_("Could not rotate or flip these %d files: each is missing, read-only, "
                               "damaged, holds further pictures (such as an HDR gain map) or is no JPEG "
                               "picture that can be transformed losslessly.\n\n%s"),
                             static_cast<int>(paths.size()), ListOfFiles(paths, true));
  wxMessageBox(text, _("Error"), wxOK | wxICON_ERROR, parent);
}

int DeletePhotoFiles(MyKivora &kivora, MyKivoraItem *photo, const wxString &question, wxWindow *parent)
{
  // The catalogue's idle work goes on while the question is open: the
  // watcher may let the record go (a file renamed over the photo's), and a
  // new record may take its place in memory.  The photo asked about is the
  // record at this path, still in the catalogue after the answer.
  const wxString asked = photo ? PhotoFilePath(*photo) : wxString();
  if (wxMessageBox(question, _("Query"), wxYES_NO | wxICON_QUESTION, parent) != wxYES)
    return -1;
  if (photo) {
    // By address alone: a record that is gone must not be read.
    const std::vector<MyKivoraItem *> &photos = kivora.m_photos.Items();
    if (std::find(photos.begin(), photos.end(), photo) == photos.end() || PhotoFilePath(*photo) != asked)
      return -1;
  }
  // The paths are taken before: the records of the photos that go are
  // deleted with them.
  std::vector<wxString> left;
  if (photo) {
    const wxString path = PhotoFilePath(*photo);
    if (kivora.RemoveItem(photo, true) != 0)
      left.push_back(path);
  } else {
    // A photo whose file stays keeps its place in the selection; nothing
    // else is left in it.
    if (kivora.RemoveItem(nullptr, true) != 0)
      for (MyKivoraItem *each : kivora.m_selectedPhotos.Items())
        left.push_back(PhotoFilePath(*each));
  }
  if (!left.empty()) {
    const wxString text =
        left.size() == 1
            ? wxString::Format(_("Could not delete %s.\nThe photo stays in the catalogue with its categories "
                                 "and comment."),
                               left[0])
            : wxString::Format(_("Could not delete these %d files.\nTheir photos stay in the catalogue with "
                                 "their categories and comments.\n\n%s"),
                               static_cast<int>(left.size()), ListOfFiles(left));
    wxMessageBox(text, _("Error"), wxOK | wxICON_ERROR, parent);
  }
  return static_cast<int>(left.size());
}

int TransformCodeOf(const TransformMenuIds &ids, long id)
{
  const struct {
    long id;
    int code;
  } codes[] = {
      {ids.rotateLeft, JXFORM_ROT_270}, {ids.rotateRight, JXFORM_ROT_90}, {ids.rotate180, JXFORM_ROT_180},
      {ids.flipH, JXFORM_FLIP_H},       {ids.flipV, JXFORM_FLIP_V},        {ids.transpose, JXFORM_TRANSPOSE},
      {ids.transverse, JXFORM_TRANSVERSE},
  };
  for (const auto &entry : codes)
    if (entry.id == id)
      return entry.code;
  return 0;
}

wxMenu *NewTransformsMenu(const TransformMenuIds &ids)
{
  auto *menu = new wxMenu;
  menu->Append(ids.rotateLeft, _("Rotate &left\tAlt+L"));
  menu->Append(ids.rotateRight, _("Rotate &right\tAlt+R"));
  menu->Append(ids.rotate180, _("Rotate &180"));
  menu->AppendSeparator();
  menu->Append(ids.flipH, _("Flip &horizontally"));
  menu->Append(ids.flipV, _("Flip &vertically"));
  menu->Append(ids.transpose, _("Flip across \\"));
  menu->Append(ids.transverse, _("Flip across /"));
  return menu;
}
