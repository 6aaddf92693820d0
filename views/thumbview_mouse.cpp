// The thumbnail grid's mouse: selection by left clicks (with Ctrl and Shift)
// and photo pages opened by a double click.  The selection and the current
// photo live in the catalogue, shared with the other views.
#include "views/thumbview.h"

#include <wx/notebook.h>
#include <wx/scrolwin.h>

#include <algorithm>

#include "catalogue/kivora.h"
#include "views/photoview.h"

namespace {

// Whether `index` names a photo of the shown list.
bool IsShownIndex(const MyKivora &kivora, long long index)
{
  return index >= 0 && static_cast<unsigned long long>(index) < kivora.m_shownPhotos.GetCount();
}

// Adds `photo` to the selection unless it is there already: the selection
// is a set.
void Select(MyKivora &kivora, MyKivoraItem *photo)
{
  if (kivora.m_selectedPhotos.IndexOfPointer(photo) < 0)
    kivora.m_selectedPhotos.Add(photo);
}

} // namespace

void MyThumbView::OnLeftUp(wxMouseEvent &event)
{
  MyKivora &kivora = *m_kivora;
  int ux = 0, uy = 0;
  m_window->CalcUnscrolledPosition(event.GetX(), event.GetY(), &ux, &uy);
  // No cell lies left of or above the virtual origin, nor right of the last
  // column; a layout with cells of no width (a client area of no width) has
  // none at all.
  long long hit = -1;
  if (ux >= 0 && uy >= 0 && m_cellWidth > 0 && m_cellHeight > 0) {
    const int column = ux / m_cellWidth;
    const long long index = static_cast<long long>(uy / m_cellHeight) * m_columns + column;
    if (column < m_columns && IsShownIndex(kivora, index))
      hit = index;
  }

  const bool ctrl = event.ControlDown();
  const bool shift = event.ShiftDown();
  if (!ctrl)
    kivora.m_selectedPhotos.Empty();
  int current = -1;
  if (hit >= 0) {
    const int k = static_cast<int>(hit);
    MyKivoraItem *photo = kivora.m_shownPhotos[static_cast<size_t>(k)];
    const int before = kivora.m_currentPhoto;
    if (shift && IsShownIndex(kivora, before)) {
      for (int i = std::min(k, before); i <= std::max(k, before); ++i)
        Select(kivora, kivora.m_shownPhotos[static_cast<size_t>(i)]);
      current = k;
    } else if (ctrl) {
      if (kivora.m_selectedPhotos.Remove(photo)) {
        current = k == before ? -1 : k;
      } else {
        Select(kivora, photo);
        current = k;
      }
    } else {
      Select(kivora, photo);
      current = k;
    }
  }
  kivora.m_currentPhoto = current;
  ++kivora.m_viewVersion;
  m_window->Refresh(false);
}

void MyThumbView::OnLeftDClick(wxMouseEvent &)
{
  // The first click of the double click has already made its photo current.
  if (IsShownIndex(*m_kivora, m_kivora->m_currentPhoto))
    OpenPhotoPage(m_kivora->m_currentPhoto);
}

wxWindow *MyThumbView::OpenPhotoPage(int n)
{
  if (!IsShownIndex(*m_kivora, n))
    return nullptr;
  auto *window = new wxWindow(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN, "panel");
  auto *view = new MyPhotoView(m_kivora, window);
  window->PushEventHandler(view);
  // Selecting the page sends the notebook's page change, which the main
  // window handles.
  m_notebook->AddPage(window, m_kivora->m_shownPhotos[static_cast<size_t>(n)]->m_name, true);
  view->ShowPhoto(n);
  window->Refresh(false);
  return window;
}
