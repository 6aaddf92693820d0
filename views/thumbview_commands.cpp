// The thumbnail grid's commands, from its context menu and its keys: open
// pages, the slide show, the export dialog, select all, the lossless
// transforms, new thumbnails and the deletion of the selected photos.  The
// rename dialog's command has a handler of its own (thumbview_rename.cpp).
#include "views/thumbview.h"

#include <wx/intl.h>
#include <wx/scrolwin.h>

#include <vector>

#include "catalogue/kivora.h"
#include "export/dlgexport.h"
#include "views/photofiles.h"
#include "views/photoview.h"

int MyThumbView::SlideShowStart() const
{
  // The selection is in the shown list's order, so its first shown photo
  // has the smallest index.
  for (MyKivoraItem *photo : m_kivora->m_selectedPhotos.Items()) {
    const int n = m_kivora->m_shownPhotos.IndexOfPointer(photo);
    if (n >= 0)
      return n;
  }
  return 0;
}

void MyThumbView::OnMenu(wxCommandEvent &event)
{
  const long id = event.GetId();
  MyKivora &kivora = *m_kivora;
  // Read once: the commands below change the selection.
  const int selected = static_cast<int>(kivora.m_selectedPhotos.GetCount());
  const int shown = static_cast<int>(kivora.m_shownPhotos.GetCount());

  if (id == ID_OPEN) {
    // A copy: opening a page changes no selection, but the walk must not
    // depend on it.  Each page is selected as it is added, so the last one
    // ends up in front.
    const std::vector<MyKivoraItem *> photos = kivora.m_selectedPhotos.Items();
    for (MyKivoraItem *photo : photos) {
      const int n = kivora.m_shownPhotos.IndexOfPointer(photo);
      if (n >= 0)
        OpenPhotoPage(n);
    }
  } else if (id == ID_SLIDESHOW) {
    if (shown == 0)
      return;
    wxWindow *page = OpenPhotoPage(SlideShowStart());
    auto *view = page ? dynamic_cast<MyPhotoView *>(page->GetEventHandler()) : nullptr;
    if (!view)
      return;
    // More than one selected photo: the show runs through them only.
    view->StartSlideShow(selected > 1);
    page->Refresh(false);
  } else if (id == ID_RENAME) {
    // Handled by the rename dialog's own entry of the event table.
    event.Skip();
  } else if (id == ID_EXPORT) {
    // Its result is not used: the export changes nothing in the catalogue.
    MyDlgExport dialog(m_window, m_kivora, -1);
    dialog.ShowModal();
  } else if (id == ID_SELECTALL) {
    kivora.m_selectedPhotos.Empty();
    ++kivora.m_viewVersion;
    for (int i = 0; i < shown; ++i)
      kivora.m_selectedPhotos.Add(kivora.m_shownPhotos[static_cast<size_t>(i)]);
    m_window->Refresh(false);
  } else if (id == ID_UPDATETHUMB) {
    const std::vector<MyKivoraItem *> photos = kivora.m_selectedPhotos.Items();
    for (MyKivoraItem *photo : photos) {
      if (kivora.m_shownPhotos.IndexOfPointer(photo) < 0)
        continue;
      // Wherever the thumbnail lies (a read-only folder's is elsewhere), and
      // one not made yet is simply made.
      kivora.RemakeThumbnail(photo);
      m_window->Refresh(false);
    }
  } else if (id == ID_DELETE) {
    // Nothing selected, nothing to ask about.
    if (selected == 0)
      return;
    // One English form for any count; translations get their plural forms.
    const wxString question =
        wxString::Format(wxPLURAL("Are you sure you want to delete %d selected photos?",
                                  "Are you sure you want to delete %d selected photos?", selected),
                         selected);
    if (DeletePhotoFiles(kivora, nullptr, question, m_window) >= 0)
      m_window->Refresh(false);
  } else if (const int code = TransformCodeOf(TransformIds(), id)) {
    // The cells keep their old pictures until their next paint, which
    // queues the photos whose thumbnails went with the transform.
    ReportUntransformed(TransformPhotoFiles(kivora, nullptr, code), m_window);
  }
  // ID_TRANSFORMS only names the submenu.
}
