// The information pane's commands: the category buttons of the "Details"
// page, the filter buttons and mode boxes of the "Filter" page, and the
// comment box.  Every handler takes its event, skips none and shows nothing.
#include "views/photoinfo.h"

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "catalogue/kivora.h"
#include "catalogue/records.h"

void MyPhotoInfo::AfterCategoryChange(const InfoChange &change)
{
  if (!change.changed)
    return;
  // The next idle event refills the list: from the selection when the pane
  // shows it, else by reloading the photo (comment, EXIF page, categories).
  if (m_showsSelection)
    --m_viewVersion;
  else
    m_photoIndex = -1;
  if (change.filterTouched)
    m_kivora->ApplyFilter();
}

std::vector<MyKivoraItem *> MyPhotoInfo::TargetPhotos() const
{
  if (m_showsSelection)
    return InfoTargetPhotos(*m_kivora, true, m_photoIndex);
  // Only the record the pane loaded, while it still stands at the pane's
  // index: a photo shown in front of it by the idle work (a new file) moves
  // another photo into the index before the pane's next idle event reloads.
  if (MyKivoraItem *photo = LoadedPhoto())
    return {photo};
  return {};
}

void MyPhotoInfo::OnButtonAddCat(wxCommandEvent &)
{
  AfterCategoryChange(AssignToPhotos(*m_kivora, m_kivora->m_selectedCategories, TargetPhotos()));
}

void MyPhotoInfo::OnButtonRemoveCat(wxCommandEvent &)
{
  AfterCategoryChange(UnassignFromPhotos(*m_kivora, SelectedRowCategories(m_listCtrlCat), TargetPhotos()));
}

void MyPhotoInfo::AfterFilterChange(bool changed)
{
  if (!changed)
    return;
  m_kivora->m_filterModified = true;
  m_kivora->ApplyFilter();
}

void MyPhotoInfo::OnButtonAddFilter(wxCommandEvent &)
{
  AfterFilterChange(AddFilterFlag(m_kivora->m_selectedCategories, CAT_FILTER));
}

void MyPhotoInfo::OnButtonRemoveFilter(wxCommandEvent &)
{
  AfterFilterChange(RemoveFilterFlag(SelectedRowCategories(m_listCtrlWith), CAT_FILTER));
}

void MyPhotoInfo::OnButtonAddExclude(wxCommandEvent &)
{
  AfterFilterChange(AddFilterFlag(m_kivora->m_selectedCategories, CAT_EXCLUDE));
}

void MyPhotoInfo::OnButtonRemoveExclude(wxCommandEvent &)
{
  AfterFilterChange(RemoveFilterFlag(SelectedRowCategories(m_listCtrlWithout), CAT_EXCLUDE));
}

void MyPhotoInfo::OnCheckBox(wxCommandEvent &)
{
  // The modes live in the catalogue only: not saved, no modified flag.
  if (m_checkBoxWithShared)
    m_kivora->m_showAll = m_checkBoxWithShared->GetValue();
  if (m_checkBoxWithoutShared)
    m_kivora->m_excludeAll = m_checkBoxWithoutShared->GetValue();
  m_kivora->ApplyFilter();
}

void MyPhotoInfo::OnTextComment(wxCommandEvent &)
{
  if (!m_textCtrlComment)
    return;
  // Only into the record the pane loaded, while it still stands at the
  // pane's index: a keystroke after a delete never reaches the next photo.
  if (MyKivoraItem *photo = LoadedPhoto())
    StoreComment(*m_kivora, photo, m_textCtrlComment->GetValue());
}
