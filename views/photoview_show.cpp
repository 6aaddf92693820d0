// The photo page: showing a photo, the tab's title, the neighbours of the
// shown photo, and the focus.
#include "views/photoview.h"

#include <wx/bookctrl.h>
#include <wx/intl.h>
#include <wx/window.h>

#include <algorithm>

#include "catalogue/kivora.h"

void MyPhotoView::ShowPhoto(int n)
{
  SyncWithShownList();
  const int count = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
  if (n < -1 || n >= count)
    n = -1;
  if (n == m_index)
    return;
  m_index = n;
  // The first slot that holds n; for the end position an empty one.
  int found = -1;
  // A slot whose photo's file changed since it was loaded is no hit: the
  // photo is decoded again rather than shown as it was.
  for (int k = 0; k < 3 && found < 0; ++k)
    if (m_slotIndex[k] == n && !PictureChanged(k))
      found = k;
  if (found >= 0) {
    m_slot = found;
    m_image = &m_images[m_slot];
  } else {
    AssignSlot(m_slot, n);
  }
  // Another photo: a divisor kept for the one before means nothing to it.
  m_readDivisor = -1;
  if (m_slotUnread[m_slot]) {
    // On a page the user looks at the file is read now; behind other
    // pages it waits, unfitted, until the page comes in front.
    if (m_seen && InFront())
      ReadShown();
    else
      m_zoom = -1;
  }
  SetTitle();
  m_kivora->m_currentPhoto = n;
}

int MyPhotoView::GetPageIndex() const
{
  const auto *book = dynamic_cast<const wxBookCtrlBase *>(m_window->GetParent());
  if (!book)
    return -1;
  for (size_t i = 0; i < book->GetPageCount(); ++i)
    if (book->GetPage(i) == m_window)
      return static_cast<int>(i);
  return -1;
}

void MyPhotoView::SetTitle()
{
  const int page = GetPageIndex();
  if (page < 0)
    return;
  const wxString text = m_index >= 0 ? m_kivora->m_shownPhotos[static_cast<size_t>(m_index)]->m_name
                                     : wxString(_("<end>"));
  static_cast<wxBookCtrlBase *>(m_window->GetParent())->SetPageText(static_cast<size_t>(page), text);
}

namespace {

// Whether shown photo i is in the shared selection.
bool IsSelected(const MyKivora &kivora, int i)
{
  return kivora.m_selectedPhotos.IndexOfPointer(kivora.m_shownPhotos[static_cast<size_t>(i)]) >= 0;
}

} // namespace

// Both neighbours clamp to the list as it is now, so that an index that has
// not yet followed a shrunken list never reaches past its end.
int MyPhotoView::GetNextIndex() const
{
  const int count = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
  const int first = std::max(m_index + 1, 0);
  if (!(m_slideSelectedOnly && m_timer.IsRunning()))
    return first < count ? first : -1;
  for (int j = first; j < count; ++j)
    if (IsSelected(*m_kivora, j))
      return j;
  return -1;
}

int MyPhotoView::GetPrevIndex() const
{
  const int count = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
  // From the end position the last photo; before the first the end position.
  const int last = m_index < 0 ? count - 1 : std::min(m_index - 1, count - 1);
  if (!(m_slideSelectedOnly && m_timer.IsRunning()))
    return last;
  for (int j = last; j >= 0; --j)
    if (IsSelected(*m_kivora, j))
      return j;
  return -1;
}

void MyPhotoView::OnSetFocus(wxFocusEvent &)
{
  SyncWithShownList();
  m_kivora->m_currentPhoto = m_index;
}
