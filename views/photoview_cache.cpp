// The photo page's cache of three decoded pictures: loading a slot, reading
// the shown photo once the page comes in front, the preloading of the
// neighbours at idle time on the page in front, the bound on the pages that
// hold pictures, and following the changes of the shown list.
#include "views/photoview.h"

#include <wx/bookctrl.h>
#include <wx/filename.h>
#include <wx/window.h>

#include <algorithm>

#include "catalogue/kivora.h"
#include "views/viewsupport.h"

void MyPhotoView::EmptySlot(int k)
{
  m_images[k].Destroy();
  m_slotIndex[k] = -1;
  m_slotKey[k] = PhotoKey();
  m_slotInfo[k] = PhotoImageInfo();
  m_slotStamp[k] = 0;
  m_slotUnread[k] = false;
  if (k == m_slot)
    m_readDivisor = -1;
}

void MyPhotoView::AssignSlot(int k, int n)
{
  EmptySlot(k);
  if (n < 0)
    return;
  const MyKivoraItem *photo = m_kivora->m_shownPhotos[static_cast<size_t>(n)];
  m_slotIndex[k] = n;
  m_slotKey[k] = PhotoKey{photo->m_folder, photo->m_name};
  m_slotStamp[k] = photo->m_pictureStamp;
  m_slotUnread[k] = true;
}

bool MyPhotoView::LoadSlot(int k, int n, int divisor)
{
  AssignSlot(k, n);
  if (n < 0)
    return false;
  // Recorded whatever the file gives, so a missing or broken file costs one
  // attempt while the slot holds it, not one per idle event.
  m_slotUnread[k] = false;
  const wxString path = m_kivora->m_shownPhotos[static_cast<size_t>(n)]->GetFilePath();
  if (!wxFileName::FileExists(path))
    return false;
  // The page itself shows what failed: no picture under the photo's name.
  // A message box for a neighbour being preloaded would speak of a photo
  // the user is not looking at.
  const wxSize client = ExpectedClientSize();
  const auto reduction = [client, divisor](int width, int height) {
    return divisor > 0 ? divisor : PhotoFitDivisor(width, height, client);
  };
  if (!LoadPhotoImage(path, reduction, m_images[k], &m_slotInfo[k]))
    m_slotInfo[k] = PhotoImageInfo();
  NoteShown();
  return true;
}

bool MyPhotoView::ReadShown()
{
  if (m_index < 0 || !m_slotUnread[m_slot])
    return false;
  m_seen = true;
  const int divisor = m_readDivisor;
  LoadSlot(m_slot, m_index, divisor);
  // A page that dropped its pictures shows its photo as it left it; the
  // client may have changed size meanwhile.
  if (divisor > 0 && m_zoom > 0)
    SetScrollRanges();
  // The decoding took its time: the photo gets a full period from now.
  if (m_timer.IsRunning())
    m_timer.Start(1000, wxTIMER_CONTINUOUS);
  return true;
}

bool MyPhotoView::InFront() const
{
  const auto *book = dynamic_cast<const wxBookCtrlBase *>(m_window->GetParent());
  return !book || book->GetCurrentPage() == m_window;
}

bool MyPhotoView::HoldsPictures() const
{
  return m_images[0].IsOk() || m_images[1].IsOk() || m_images[2].IsOk();
}

std::vector<MyPhotoView *> &MyPhotoView::PagesWithPictures()
{
  static std::vector<MyPhotoView *> pages;
  return pages;
}

bool MyPhotoView::HoldsMemory() const
{
  return HoldsPictures() || (m_buffer.IsOk() && m_buffer.GetWidth() * m_buffer.GetHeight() > 1);
}

int MyPhotoView::PagesHoldingPictures()
{
  int count = 0;
  for (const MyPhotoView *page : PagesWithPictures())
    count += page->HoldsPictures() ? 1 : 0;
  return count;
}

void MyPhotoView::NoteShown()
{
  std::vector<MyPhotoView *> &pages = PagesWithPictures();
  pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
  pages.insert(pages.begin(), this);
  // Pages whose pictures and buffer went by other ways (a rebuilt list, a
  // missing file) hold no place.
  pages.erase(std::remove_if(pages.begin(), pages.end(), [](const MyPhotoView *page) {
                return !page->HoldsMemory();
              }),
              pages.end());
  while (pages.size() > static_cast<size_t>(kPagesWithPictures)) {
    MyPhotoView *least = pages.back();
    pages.pop_back();
    least->DropPictures();
  }
}

void MyPhotoView::DropPictures()
{
  // The back buffer of the client size goes too (4 MB on a 1200 by 900
  // page): the next paint makes it again.
  m_buffer = wxBitmap(1, 1);
  for (int k = 0; k < 3; ++k)
    if (k != m_slot)
      EmptySlot(k);
  if (m_slotIndex[m_slot] < 0 || m_slotUnread[m_slot])
    return;
  // The shown slot keeps its photo, key and stamp: only the pixels go.
  m_images[m_slot].Destroy();
  m_slotUnread[m_slot] = true;
  m_readDivisor = m_zoom;
}

bool MyPhotoView::RefineShown()
{
  if (m_index < 0 || !m_image->IsOk() || m_zoom < 1 || m_slotInfo[m_slot].reduction <= m_zoom)
    return false;
  LoadSlot(m_slot, m_index, m_zoom);
  return true;
}

wxSize MyPhotoView::PictureSize() const
{
  return m_image->IsOk() ? m_slotInfo[m_slot].fullSize : wxSize(0, 0);
}

int MyPhotoView::PictureReduction() const
{
  return m_slotInfo[m_slot].reduction;
}

wxSize MyPhotoView::ExpectedClientSize() const
{
  const wxSize own = m_window->GetClientSize();
  // A page just added to the notebook has no size yet: the notebook gives
  // it one at its next layout, the size of its other pages.  Without this
  // the first decoding would take the tiny page for its size, reduce by 8
  // and be decoded again at the first paint.
  const auto *book = dynamic_cast<const wxBookCtrlBase *>(m_window->GetParent());
  if (!book || book->GetPageCount() < 2)
    return own;
  const wxWindow *other = book->GetPage(0) != m_window ? book->GetPage(0) : book->GetPage(1);
  const wxSize theirs = other->GetClientSize();
  return own.x < theirs.x / 2 || own.y < theirs.y / 2 ? theirs : own;
}

int MyPhotoView::FindShown(const PhotoKey &key) const
{
  MyKivoraItem probe(key.folder, key.name);
  return m_kivora->m_shownPhotos.Index(&probe);
}

bool MyPhotoView::SyncWithShownList()
{
  const size_t count = m_kivora->m_shownPhotos.GetCount();
  const bool rebuilt = TakeCounter(m_filterVersion, m_kivora->m_filterVersion);
  const bool viewMoved = TakeCounter(m_viewVersion, m_kivora->m_viewVersion);
  const bool shifted = viewMoved || count != m_shownCount;
  m_shownCount = count;
  if (rebuilt) {
    const bool wasShowing = m_index >= 0;
    for (int k = 0; k < 3; ++k)
      EmptySlot(k);
    // The end position takes over the shown slot, which is empty now.
    m_index = -1;
    m_image = &m_images[m_slot];
    SetTitle();
    if (wasShowing)
      m_kivora->m_currentPhoto = -1;
    m_window->Refresh(false);
    return true;
  }
  if (!shifted)
    return false;
  bool changed = false;
  // The shown photo's file, for a slide show that loses it.
  const PhotoKey shown = m_index >= 0 ? m_slotKey[m_slot] : PhotoKey();
  for (int k = 0; k < 3; ++k) {
    if (m_slotIndex[k] < 0)
      continue;
    const int now = FindShown(m_slotKey[k]);
    if (now < 0) {
      EmptySlot(k);
      changed = true;
    } else {
      m_slotIndex[k] = now;
    }
  }
  // The shown slot holds the shown photo, so its index is the photo's.
  if (m_index >= 0) {
    m_index = m_slotIndex[m_slot];
    if (m_index < 0) {
      SetTitle();
      m_window->Refresh(false);
      if (m_timer.IsRunning())
        SlideOnPast(shown);
    }
  }
  return changed;
}

bool MyPhotoView::PictureChanged(int k) const
{
  const int n = m_slotIndex[k];
  return n >= 0 && m_kivora->m_shownPhotos[static_cast<size_t>(n)]->m_pictureStamp != m_slotStamp[k];
}

bool MyPhotoView::DropChangedPictures()
{
  bool changed = false;
  for (int k = 0; k < 3; ++k) {
    if (!PictureChanged(k))
      continue;
    changed = true;
    if (k != m_slot) {
      EmptySlot(k);
      continue;
    }
    // A page behind others reads the new picture when it comes in front.
    if (!(m_seen && InFront())) {
      AssignSlot(m_slot, m_index);
      m_zoom = -1;
      continue;
    }
    LoadSlot(m_slot, m_index);
    SetZoom(-1, -1, -1);
    m_window->Refresh(false);
  }
  return changed;
}

void MyPhotoView::OnIdle(wxIdleEvent &event)
{
  if (SyncWithShownList() || DropChangedPictures()) {
    event.RequestMore();
    return;
  }
  // Only the page the user looks at reads files: with thousands of pages
  // open, those behind it wait until they come in front.
  if (!InFront())
    return;
  m_seen = true;
  // A category given, taken or renamed changes what the captions say, and
  // nothing else paints the page again for it.
  if (CaptionsChanged())
    m_window->Refresh(false);
  if (ReadShown()) {
    m_window->Refresh(false);
    event.RequestMore();
    return;
  }
  const int next = (m_slot + 1) % 3;
  const int nextIndex = GetNextIndex();
  if (m_slotIndex[next] != nextIndex) {
    LoadSlot(next, nextIndex);
    event.RequestMore();
    return;
  }
  const int prev = (m_slot + 2) % 3;
  const int prevIndex = GetPrevIndex();
  if (m_slotIndex[prev] != prevIndex)
    LoadSlot(prev, prevIndex);
}
