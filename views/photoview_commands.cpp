// The photo page's commands: zoom steps, paging, the slide show and its
// timer, the lossless transforms and the deletion of the shown photo.
#include "views/photoview.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include <sys/stat.h>

#include "catalogue/kivora.h"
#include "files/paths.h"
#include "imaging/jpegfile.h"
#include "views/frameids.h"

namespace {

constexpr int kTick = 1000;  // ms between two ticks of the slide show

// The bytes and times that tell whether a transform replaced a file: its
// inode (a replacement is a new file renamed over the old one), size and
// change time.  All zero for a missing file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  time_t changed = 0;
  long changedNs = 0;
  bool operator==(const FileIdentity &o) const
  {
    return device == o.device && inode == o.inode && size == o.size && changed == o.changed &&
           changedNs == o.changedNs;
  }
};

FileIdentity IdentityOf(const wxString &path)
{
  FileIdentity id;
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) == 0) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.changed = st.st_ctim.tv_sec;
    id.changedNs = st.st_ctim.tv_nsec;
  }
  return id;
}

} // namespace

void MyPhotoView::PageTo(int t)
{
  if (t == m_index)
    return;
  ShowPhoto(t);
  SetZoom(-1, -1, -1);
  m_window->Refresh(false);
}

void MyPhotoView::OnMenu(wxCommandEvent &event)
{
  SyncWithShownList();
  const long id = event.GetId();
  const int count = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
  if (id == ID_ZOOMIN || id == ID_ZOOMOUT || id == ID_ZOOMRESET) {
    const int divisor = id == ID_ZOOMIN ? (m_zoom >= 2 ? m_zoom - 1 : 1) : id == ID_ZOOMOUT ? m_zoom + 1 : -1;
    if (SetZoom(divisor, -1, -1) == 0)
      m_window->Refresh(false);
  } else if (id == ID_SLIDESHOW) {
    if (m_timer.IsRunning())
      m_timer.Stop();
    else if (m_index >= 0)
      StartSlideShow(false);
  } else if (id == ID_DELETE) {
    if (m_index >= 0)
      DeleteShown();
  } else if (id >= ID_ROTATELEFT && id <= ID_TRANSVERSE) {
    if (m_index < 0)
      return;
    const int code = id == ID_ROTATELEFT    ? JXFORM_ROT_270
                     : id == ID_ROTATERIGHT ? JXFORM_ROT_90
                     : id == ID_ROTATE180   ? JXFORM_ROT_180
                     : id == ID_FLIPH       ? JXFORM_FLIP_H
                     : id == ID_FLIPV       ? JXFORM_FLIP_V
                     : id == ID_TRANSPOSE   ? JXFORM_TRANSPOSE
                                            : JXFORM_TRANSVERSE;
    TransformShown(code);
  } else if (id == ID_NEXT || id == ID_PAGEDOWN) {
    PageTo(GetNextIndex());
  } else if (id == ID_PREV || id == ID_PAGEUP) {
    PageTo(GetPrevIndex());
  } else if (id == ID_HOME) {
    if (count > 0)
      PageTo(0);
  } else if (id == ID_END) {
    PageTo(count - 1);
  }
}

void MyPhotoView::OnCloseCommand(wxCommandEvent &event)
{
  // The main window deletes pages in these commands; coming from the popup
  // menu, the popup and this handler are still on the stack.  Posted to the
  // main window instead, they run once both have returned.
  if (event.GetId() == MyFrameIds::ID_CLOSEME) {
    RequestClose();
    return;
  }
  wxWindow *top = m_window;
  while (top->GetParent())
    top = top->GetParent();
  wxQueueEvent(top->GetEventHandler(), new wxCommandEvent(wxEVT_MENU, event.GetId()));
}

void MyPhotoView::TransformShown(int code)
{
  MyKivoraItem *photo = m_kivora->m_shownPhotos[static_cast<size_t>(m_index)];
  const wxString path = photo->GetFilePath();
  // The catalogue reports nothing; a file that is still the same file
  // afterwards was left alone (missing, read-only, or a JPEG the transform
  // refuses), and that is the user's to know.
  const FileIdentity before = IdentityOf(path);
  m_kivora->TransformItem(photo, code);
  const bool failed = before.inode == 0 || IdentityOf(path) == before;
  const int index = m_index;
  EmptySlot(m_slot);
  m_index = -1;
  ShowPhoto(index);
  SetZoom(-1, -1, -1);
  m_window->Refresh(false);
  if (failed)
    wxMessageBox(wxString::Format(_("Could not rotate or flip %s:\nthe file is missing, read-only or no JPEG "
                                    "picture that can be transformed losslessly."),
                                  path),
                 _("Error"), wxOK | wxICON_ERROR, m_window);
}

void MyPhotoView::DeleteShown()
{
  MyKivoraItem *photo = m_kivora->m_shownPhotos[static_cast<size_t>(m_index)];
  const wxString question = wxString::Format(_("Are you sure you want to delete %s?"), photo->m_name);
  if (wxMessageBox(question, _("Query"), wxYES_NO | wxICON_QUESTION, m_window) != wxYES)
    return;
  const int deleted = m_index;
  const wxString path = photo->GetFilePath();
  if (m_kivora->RemoveItem(photo, true) != 0) {
    // The file is still there: the photo keeps its record, categories and
    // comment.
    wxMessageBox(wxString::Format(_("Could not delete %s."), path), _("Error"), wxOK | wxICON_ERROR, m_window);
    return;
  }
  // The list lost the shown photo: the slots follow it by their files, so
  // the photo that took its place is normally the preloaded next one.
  SyncWithShownList();
  const int count = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
  m_index = -1;
  m_image = &m_images[m_slot];
  ShowPhoto(deleted < count ? deleted : -1);
  SetZoom(-1, -1, -1);
  m_window->Refresh(false);
}

void MyPhotoView::StartSlideShow(bool selectedOnly)
{
  m_slideSelectedOnly = selectedOnly;
  SyncWithShownList();
  if (m_index < 0)
    return;
  m_timer.Start(kTick, wxTIMER_CONTINUOUS);
  m_slideRemaining = m_kivora->m_slideDelay;
  DrawOverlay();
}

void MyPhotoView::OnTimer(wxTimerEvent &)
{
  SyncWithShownList();
  m_slideRemaining -= kTick;
  if (m_slideRemaining > 0) {
    DrawOverlay();
    return;
  }
  const int next = GetNextIndex();
  if (next < 0)
    m_timer.Stop();
  else
    m_slideRemaining = m_kivora->m_slideDelay;
  ShowPhoto(next);
  SetZoom(-1, -1, -1);
  m_window->Refresh(false);
}
