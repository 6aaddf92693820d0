// The photo page's commands: zoom steps, paging, the slide show and its
// timer, the lossless transforms and the deletion of the shown photo.
#include "views/photoview.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include "catalogue/kivora.h"
#include "views/frameids.h"
#include "views/photofiles.h"

namespace {

constexpr int kTick = 1000;  // ms between two ticks of the slide show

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
    // The zoom works on the picture, read now if the page has not yet.
    ReadShown();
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
  } else if (const int code = TransformCodeOf(TransformIds(), id)) {
    if (m_index >= 0)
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
  const std::vector<wxString> unchanged = TransformPhotoFiles(*m_kivora, photo, code);
  const int index = m_index;
  EmptySlot(m_slot);
  m_index = -1;
  ShowPhoto(index);
  SetZoom(-1, -1, -1);
  m_window->Refresh(false);
  // After the page shows the photo as it now is.
  ReportUntransformed(unchanged, m_window);
}

void MyPhotoView::DeleteShown()
{
  MyKivoraItem *photo = m_kivora->m_shownPhotos[static_cast<size_t>(m_index)];
  const wxString question = wxString::Format(_("Are you sure you want to delete %s?"), photo->m_name);
  // The slide show waits for the answer: its ticks come during the
  // question too, and would page on to other photos under a question about
  // this one, so that the page went on past the deleted photo's successor.
  const bool sliding = m_timer.IsRunning();
  m_timer.Stop();
  // Not asked, or the file is still there: the photo keeps its record,
  // categories and comment, and the page its photo.
  const int left = DeletePhotoFiles(*m_kivora, photo, question, m_window);
  if (left != 0) {
    ResumeSlideShow(sliding);
    return;
  }
  const int deleted = m_index;
  // The list lost the shown photo: the slots follow it by their files, so
  // the photo that took its place is normally the preloaded next one.
  SyncWithShownList();
  const int count = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
  m_index = -1;
  m_image = &m_images[m_slot];
  ShowPhoto(deleted < count ? deleted : -1);
  SetZoom(-1, -1, -1);
  m_window->Refresh(false);
  ResumeSlideShow(sliding);
}

void MyPhotoView::ResumeSlideShow(bool sliding)
{
  // On "<end>" the show is over, as a tick that reaches it ends it.
  SyncWithShownList();
  if (!sliding || m_index < 0)
    return;
  m_timer.Start(kTick, wxTIMER_CONTINUOUS);
  DrawOverlay();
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

void MyPhotoView::SlideOnPast(const PhotoKey &gone)
{
  // The photos that came after it begin where its name would stand now.
  MyKivoraItem probe(gone.folder, gone.name);
  m_index = static_cast<int>(m_kivora->m_shownPhotos.IndexForInsert(&probe)) - 1;
  const int next = GetNextIndex();
  m_index = -1;
  if (next < 0) {
    m_timer.Stop();
    return;
  }
  m_slideRemaining = m_kivora->m_slideDelay;
  ShowPhoto(next);
  SetZoom(-1, -1, -1);
  m_window->Refresh(false);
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
