// The information pane's idle step: it follows the catalogue's current
// photo, view, data and filter counters and the count of category renames,
// refills its three lists when one moved (after the data counter, or new
// styles, only those that would read otherwise), and keeps its six buttons
// enabled as the rules say.
#include "views/photoinfo.h"

#include <algorithm>
#include <chrono>

#include <wx/bmpbuttn.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "catalogue/renames.h"
#include "views/photoinfo_exif.h"
#include "views/photopreview.h"
#include "views/treecat.h"
#include "views/viewsupport.h"

namespace {

// wxDateTime compares only valid times (an invalid one asserts): two invalid
// times are the same, an invalid and a valid one differ.
bool SameTime(const wxDateTime &a, const wxDateTime &b)
{
  if (!a.IsValid() || !b.IsValid())
    return a.IsValid() == b.IsValid();
  return a == b;
}

void Enable(wxWindow *window, bool enable)
{
  if (window && window->IsEnabled() != enable)
    window->Enable(enable);
}

// The list's number of selected rows; 0 without a list.
bool HasSelectedRow(const wxListCtrl *list)
{
  return list && list->GetSelectedItemCount() > 0;
}

// Whether the rows of `list` are `rows`: the same categories, in the same
// order, under the same labels.  False without a list.
bool ListReads(const wxListCtrl *list, const std::vector<InfoRow> &rows)
{
  if (!list || static_cast<long>(rows.size()) != list->GetItemCount())
    return false;
  for (long row = 0; row < static_cast<long>(rows.size()); ++row)
    if (reinterpret_cast<const MyCategory *>(list->GetItemData(row)) != rows[static_cast<size_t>(row)].category ||
        list->GetItemText(row) != rows[static_cast<size_t>(row)].label)
      return false;
  return true;
}

} // namespace

MyKivoraItem *MyPhotoInfo::LoadedPhoto() const
{
  MyKivoraItem *photo = InfoPhoto(*m_kivora, m_photoIndex);
  return photo && photo == m_photo ? photo : nullptr;
}

void MyPhotoInfo::OnIdle(wxIdleEvent &)
{
  // 1 and 2: the photo.  The pane reloads when the current photo is another
  // index, or the record at its index is another one (a delete moved the
  // next photo into its place), or the view moved while it shows a photo (a
  // new record may even have been given the deleted one's address).
  const bool samePhoto = m_photoIndex == m_kivora->m_currentPhoto &&
                         InfoPhoto(*m_kivora, m_photoIndex) == m_photo &&
                         (m_photoIndex == -1 || !CounterMoved(m_viewVersion, m_kivora->m_viewVersion));
  if (samePhoto) {
    if (MyKivoraItem *photo = LoadedPhoto()) {
      // A new thumbnail, or the image loaded (or dropped by the memory
      // bound) since the preview was drawn.
      const bool loaded = photo->m_thumbnail != nullptr;
      if (!SameTime(photo->m_thumbTime, m_thumbTime) || loaded != m_thumbLoaded) {
        if (m_panelPreview)
          m_panelPreview->Refresh(false);
        m_thumbTime = photo->m_thumbTime;
        m_thumbLoaded = loaded;
      }
      // The file holds another picture (turned, or changed on disk): its
      // EXIF data may say other things now (a turn sets the orientation).
      if (photo->m_pictureStamp != m_exifStamp) {
        m_exifStamp = photo->m_pictureStamp;
        if (m_htmlWinExif)
          m_htmlWinExif->SetPage(ExifPageHtml(photo));
      }
    }
  } else {
    LoadCurrentPhoto();
  }

  // A rename moves none of the catalogue's counters, and the lists show
  // category paths: after one they are filled again, or they would read the
  // old name (the show list "Trips" for the renamed "Journeys").
  const unsigned renames = CategoryRenames();
  const bool renamed = renames != m_categoryRenames;
  m_categoryRenames = renames;

  // Categories given or taken elsewhere (the tree's assign commands, the
  // catalogue's automatic filing, a database read) move the data counter
  // alone, and the list would keep showing the photos as they were.
  const bool dataMoved = TakeCounter(m_dataVersion, m_kivora->m_dataVersion);
  // The shown list rebuilt, or new styles and icons (the Options dialog,
  // which moves this counter alone): the rows' colours and icons.
  const bool filterMoved = TakeCounter(m_filterVersion, m_kivora->m_filterVersion);

  // 3: the selection's categories.
  if (CounterMoved(m_viewVersion, m_kivora->m_viewVersion)) {
    m_showsSelection = 1;
    TakeCounter(m_viewVersion, m_kivora->m_viewVersion);
    FillCategoriesFromSelection();
    m_categoriesOwed = false;
  } else if (renamed) {
    if (m_showsSelection)
      FillCategoriesFromSelection();
    else if (const MyKivoraItem *photo = LoadedPhoto())
      FillCategoriesFromPhoto(*photo);
    m_categoriesOwed = false;
  } else if (dataMoved || filterMoved || m_categoriesOwed) {
    // Paced: the automatic filing moves the data counter every 73 photos,
    // and a large selection's rows are dear (NextInfoRefresh).
    RefreshCategoriesWhenDue();
  }

  // 4: the filter lists.  Their labels carry counts, which photos given,
  // taken or deleted change without a new filter, and they follow the
  // tree's order, which a drop or a sort changes.
  if (filterMoved || renamed)
    FillFilterLists();
  else if (dataMoved)
    RefreshFilterListsIfChanged();

  // 5: the buttons, on every idle event.
  UpdateButtons();
}

void MyPhotoInfo::LoadCurrentPhoto()
{
  m_photoIndex = m_kivora->m_currentPhoto;
  MyKivoraItem *photo = InfoPhoto(*m_kivora, m_photoIndex);
  if (!photo)
    m_photoIndex = -1;
  m_photo = photo;
  m_thumbTime = wxDateTime(wxLongLong(0));
  if (m_panelPreview)
    m_panelPreview->Refresh(false);

  if (!photo) {
    if (m_htmlWinExif)
      m_htmlWinExif->SetPage(ExifPageHtml(nullptr));
    if (m_listCtrlCat)
      m_listCtrlCat->DeleteAllItems();
    if (m_textCtrlComment) {
      m_textCtrlComment->Disable();
      m_textCtrlComment->SetValue(wxString());
    }
    return;
  }

  if (m_textCtrlComment) {
    m_textCtrlComment->Enable();
    // SetValue sends the text event: OnTextComment stores the photo's own
    // comment back and re-checks its "Comments" membership, which is no
    // change of the user's.
    m_textCtrlComment->SetValue(photo->m_comment);
  }
  if (m_htmlWinExif)
    m_htmlWinExif->SetPage(ExifPageHtml(photo));
  m_exifStamp = photo->m_pictureStamp;
  m_thumbTime = photo->m_thumbTime;
  m_thumbLoaded = photo->m_thumbnail != nullptr;
  if (!CounterMoved(m_viewVersion, m_kivora->m_viewVersion)) {
    m_showsSelection = 0;
    FillCategoriesFromPhoto(*photo);
  }
}

void MyPhotoInfo::FillList(wxListCtrl *list, const std::vector<InfoRow> &rows)
{
  if (!list)
    return;
  const int width = list->GetClientSize().GetWidth();
  list->DeleteAllItems();
  if (list->GetColumnCount() > 0 && list->GetColumnWidth(0) != width)
    list->SetColumnWidth(0, width);
  long row = 0;
  for (const InfoRow &info : rows) {
    const long at = list->InsertItem(row, info.label, info.category->m_icon);
    if (at < 0)
      continue;
    list->SetItemPtrData(at, reinterpret_cast<wxUIntPtr>(info.category));
    ++row;
  }
}

void MyPhotoInfo::SetCategoryItemStyle(long row)
{
  if (!m_listCtrlCat || row < 0 || row >= m_listCtrlCat->GetItemCount())
    return;
  const auto *category = reinterpret_cast<const MyCategory *>(m_listCtrlCat->GetItemData(row));
  if (!category)
    return;
  const CategoryStyle &style = m_kivora->m_styles[TreeCatStyle(category->m_flags)];
  m_listCtrlCat->SetItemTextColour(row, style.m_foreground);
  m_listCtrlCat->SetItemBackgroundColour(row, style.m_background);
}

void MyPhotoInfo::FillCategoriesFromPhoto(const MyKivoraItem &photo)
{
  FillList(m_listCtrlCat, PhotoCategoryRows(photo));
  if (m_listCtrlCat)
    for (long row = 0; row < m_listCtrlCat->GetItemCount(); ++row)
      SetCategoryItemStyle(row);
}

void MyPhotoInfo::RefreshCategoriesWhenDue()
{
  const auto now = std::chrono::steady_clock::now();
  if (now < m_categoriesDue) {
    m_categoriesOwed = true;
    if (!m_categoriesTimer.IsRunning())
      m_categoriesTimer.StartOnce(
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(m_categoriesDue - now).count()) + 1);
    return;
  }
  m_categoriesOwed = false;
  RefreshCategoriesIfChanged();
  m_categoriesDue = NextInfoRefresh(now, std::chrono::steady_clock::now() - now);
}

void MyPhotoInfo::RefreshCategoriesIfChanged()
{
  if (!m_listCtrlCat)
    return;
  const MyKivoraItem *photo = m_showsSelection ? nullptr : LoadedPhoto();
  if (!m_showsSelection && !photo)
    return;
  const std::vector<InfoRow> rows =
      m_showsSelection ? SelectionCategoryRows(*m_kivora) : PhotoCategoryRows(*photo);
  if (!ListReads(m_listCtrlCat, rows)) {
    FillList(m_listCtrlCat, rows);
    for (long row = 0; row < m_listCtrlCat->GetItemCount(); ++row)
      SetCategoryItemStyle(row);
    return;
  }
  // The same rows: each takes its category's style and icon of now where
  // they changed (new styles, a category no longer automatic), in place.
  for (long row = 0; row < m_listCtrlCat->GetItemCount(); ++row) {
    const MyCategory *category = rows[static_cast<size_t>(row)].category;
    const CategoryStyle &style = m_kivora->m_styles[TreeCatStyle(category->m_flags)];
    if (m_listCtrlCat->GetItemTextColour(row) != style.m_foreground ||
        m_listCtrlCat->GetItemBackgroundColour(row) != style.m_background)
      SetCategoryItemStyle(row);
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    if (m_listCtrlCat->GetItem(item) && item.GetImage() != category->m_icon)
      m_listCtrlCat->SetItemImage(row, category->m_icon);
  }
}

void MyPhotoInfo::FillCategoriesFromSelection()
{
  FillList(m_listCtrlCat, SelectionCategoryRows(*m_kivora));
  if (m_listCtrlCat)
    for (long row = 0; row < m_listCtrlCat->GetItemCount(); ++row)
      SetCategoryItemStyle(row);
}

void MyPhotoInfo::FillFilterLists() { FillFilterListsThatChanged(false); }

void MyPhotoInfo::RefreshFilterListsIfChanged() { FillFilterListsThatChanged(true); }

void MyPhotoInfo::FillFilterListsThatChanged(bool onlyChanged)
{
  const struct {
    wxListCtrl *list;
    uint32_t flag;
    int style;
  } lists[] = {{m_listCtrlWith, CAT_FILTER, STYLE_FILTER},
               {m_listCtrlWithout, CAT_EXCLUDE, STYLE_EXCLUDE}};
  for (const auto &entry : lists) {
    if (!entry.list)
      continue;
    const std::vector<InfoRow> rows = FilterListRows(*m_kivora, entry.flag);
    if (onlyChanged && ListReads(entry.list, rows))
      continue;
    FillList(entry.list, rows);
    const CategoryStyle &style = m_kivora->m_styles[entry.style];
    for (long row = 0; row < entry.list->GetItemCount(); ++row) {
      entry.list->SetItemTextColour(row, style.m_foreground);
      entry.list->SetItemBackgroundColour(row, style.m_background);
    }
  }
}

void MyPhotoInfo::UpdateButtons()
{
  InfoButtonInput input;
  input.showsSelection = m_showsSelection != 0;
  input.hasPhoto = InfoPhoto(*m_kivora, m_photoIndex) != nullptr;
  input.selectedPhotos = m_kivora->m_selectedPhotos.GetCount();
  input.selectedCategories = m_kivora->m_selectedCategories.size();
  input.categoryRowSelected = HasSelectedRow(m_listCtrlCat);
  input.showRowSelected = HasSelectedRow(m_listCtrlWith);
  input.excludeRowSelected = HasSelectedRow(m_listCtrlWithout);
  const InfoButtonStates states = ComputeInfoButtonStates(input);
  Enable(m_bitmapButtonAddCat, states.addCategories);
  Enable(m_bitmapButtonRemoveCat, states.removeCategories);
  Enable(m_bitmapButtonAddFilter, states.addToShow);
  Enable(m_bitmapButtonRemoveFilter, states.removeFromShow);
  Enable(m_bitmapButtonAddExclude, states.addToExclude);
  Enable(m_bitmapButtonRemoveExclude, states.removeFromExclude);
}

std::vector<MyCategory *> MyPhotoInfo::SelectedRowCategories(wxListCtrl *list) const
{
  std::vector<MyCategory *> categories;
  if (!list)
    return categories;
  const std::vector<MyCategory *> &tree = m_kivora->m_categories;
  for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
       row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    // A row's category is used only while it is still in the tree: a
    // category removed since the last refill is passed over, never read.
    auto *category = reinterpret_cast<MyCategory *>(list->GetItemData(row));
    if (category && std::find(tree.begin(), tree.end(), category) != tree.end())
      categories.push_back(category);
  }
  return categories;
}
