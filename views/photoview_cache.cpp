// The photo page's cache of three decoded pictures: loading a slot, the
// preloading of the neighbours at idle time, and following the changes of
// the shown list.
#include "views/photoview.h"

#include <wx/bookctrl.h>
#include <wx/filename.h>
#include <wx/window.h>

#include "catalogue/kivora.h"
#include "views/viewsupport.h"

void MyPhotoView::EmptySlot(int k)
{
  m_images[k].Destroy();
  m_slotIndex[k] = -1;
  m_slotKey[k] = PhotoKey();
  m_slotInfo[k] = PhotoImageInfo();
  m_slotStamp[k] = 0;
}

bool MyPhotoView::LoadSlot(int k, int n, int divisor)
{
  EmptySlot(k);
  if (n < 0)
    return false;
  const MyKivoraItem *photo = m_kivora->m_shownPhotos[static_cast<size_t>(n)];
  // Recorded whatever the file gives, so a missing or broken file costs one
  // attempt while the slot holds it, not one per idle event.
  m_slotIndex[k] = n;
  m_slotKey[k] = PhotoKey{photo->m_folder, photo->m_name};
  m_slotStamp[k] = photo->m_pictureStamp;
  const wxString path = photo->GetFilePath();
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
  return true;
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
