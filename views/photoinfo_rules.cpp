// The information pane's rules without a window: rows, button states and the
// changes its buttons and comment box make.
#include "views/photoinfo_rules.h"

#include <algorithm>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "catalogue/records.h"
#include "views/treecat.h"

wxString InfoCategoryLabel(const MyCategory &category)
{
  if (category.m_path.empty())
    return category.m_name;
  return category.m_path + "/" + category.m_name;
}

std::vector<InfoRow> PhotoCategoryRows(const MyKivoraItem &photo)
{
  std::vector<InfoRow> rows;
  rows.reserve(photo.m_categories.size());
  for (MyCategory *category : photo.m_categories)
    if (category)
      rows.push_back({category, InfoCategoryLabel(*category)});
  return rows;
}

std::vector<InfoRow> SelectionCategoryRows(MyKivora &kivora)
{
  // The counts live in the categories themselves: one pass over the tree
  // clears them, one pass over the selection's category arrays counts, and a
  // last pass over the tree collects the rows in tree order.  That costs one
  // step per category occurrence and per category, with no lookup structure
  // at all, so selecting every photo of a large catalogue refills the list
  // about as fast as counting into a hash map would.
  for (MyCategory *category : kivora.m_categories)
    category->m_selectionCount = 0;
  for (MyKivoraItem *photo : kivora.m_selectedPhotos.Items())
    for (MyCategory *category : photo->m_categories)
      if (category)
        ++category->m_selectionCount;
  std::vector<InfoRow> rows;
  for (MyCategory *category : kivora.m_categories)
    if (category->m_selectionCount > 0)
      rows.push_back({category, InfoCategoryLabel(*category) +
                                    wxString::Format("[%d]", category->m_selectionCount)});
  return rows;
}

wxString FilterRowLabel(const MyCategory &category)
{
  // The counts read as in the category tree's labels.
  if (category.m_path.empty())
    return TreeCatLabel(category);
  return category.m_path + "/" + TreeCatLabel(category);
}

std::vector<InfoRow> FilterListRows(const MyKivora &kivora, uint32_t flag)
{
  std::vector<InfoRow> rows;
  for (MyCategory *category : kivora.m_categories)
    if (category->m_flags & flag)
      rows.push_back({category, FilterRowLabel(*category)});
  return rows;
}

InfoButtonStates ComputeInfoButtonStates(const InfoButtonInput &input)
{
  const size_t photos = input.showsSelection ? input.selectedPhotos : (input.hasPhoto ? 1 : 0);
  const bool categories = input.selectedCategories > 0;
  InfoButtonStates states;
  states.addCategories = categories && photos > 0;
  states.removeCategories = input.categoryRowSelected && photos > 0;
  states.addToShow = categories;
  states.removeFromShow = input.showRowSelected;
  states.addToExclude = categories;
  states.removeFromExclude = input.excludeRowSelected;
  return states;
}

MyKivoraItem *InfoPhoto(const MyKivora &kivora, int photoIndex)
{
  if (photoIndex < 0 || static_cast<size_t>(photoIndex) >= kivora.m_shownPhotos.GetCount())
    return nullptr;
  return kivora.m_shownPhotos[photoIndex];
}

std::vector<MyKivoraItem *> InfoTargetPhotos(const MyKivora &kivora, bool showsSelection,
                                             int photoIndex)
{
  if (showsSelection)
    return std::vector<MyKivoraItem *>(kivora.m_selectedPhotos.Items().begin(),
                                       kivora.m_selectedPhotos.Items().end());
  if (MyKivoraItem *photo = InfoPhoto(kivora, photoIndex))
    return {photo};
  return {};
}

namespace {

// Whether the category or one of its ancestors is on a filter list: a photo
// passes the filter by the categories it holds and their ancestors, so
// giving or taking "Places/Paris" changes what a shown "Places" lets through.
bool OnAFilterList(const MyCategory *category)
{
  for (const MyCategory *up = category; up; up = up->m_parent)
    if (up->m_flags & (CAT_FILTER | CAT_EXCLUDE))
      return true;
  return false;
}

// Whether "Modified" is in the tree and on a filter list: every change the
// buttons make files its photo there, so the shown photos change with it.
bool ModifiedOnAFilterList(const MyKivora &kivora)
{
  if (kivora.m_specialCategories.size() <= SPECIAL_MODIFIED || !kivora.IsSpecialInTree(SPECIAL_MODIFIED))
    return false;
  const MyCategory *modified = kivora.m_specialCategories[SPECIAL_MODIFIED];
  return modified && OnAFilterList(modified);
}

} // namespace

InfoChange AssignToPhotos(MyKivora &kivora, const std::vector<MyCategory *> &categories,
                          const std::vector<MyKivoraItem *> &photos)
{
  InfoChange change;
  for (MyCategory *category : categories) {
    if (!category || (category->m_flags & CAT_SYSTEM))
      continue;
    for (MyKivoraItem *photo : photos) {
      if (kivora.AssignCategory(category, photo, false) == -1) {
        change.changed = true;
        change.filterTouched = change.filterTouched || OnAFilterList(category);
      }
    }
  }
  // "Modified" may have entered the tree with the first change.
  change.filterTouched = change.filterTouched || (change.changed && ModifiedOnAFilterList(kivora));
  return change;
}

InfoChange UnassignFromPhotos(MyKivora &kivora, const std::vector<MyCategory *> &categories,
                              const std::vector<MyKivoraItem *> &photos)
{
  InfoChange change;
  for (MyCategory *category : categories) {
    if (!category || (category->m_flags & CAT_SYSTEM))
      continue;
    for (MyKivoraItem *photo : photos) {
      if (kivora.UnassignCategory(category, photo) != -1) {
        change.changed = true;
        change.filterTouched = change.filterTouched || OnAFilterList(category);
      }
    }
  }
  change.filterTouched = change.filterTouched || (change.changed && ModifiedOnAFilterList(kivora));
  return change;
}

bool AddFilterFlag(const std::vector<MyCategory *> &categories, uint32_t flag)
{
  bool changed = false;
  for (MyCategory *category : categories) {
    if (category && !(category->m_flags & flag)) {
      category->m_flags |= flag;
      changed = true;
    }
  }
  return changed;
}

bool RemoveFilterFlag(const std::vector<MyCategory *> &categories, uint32_t flag)
{
  bool changed = false;
  for (MyCategory *category : categories) {
    if (category && (category->m_flags & flag)) {
      category->m_flags &= ~flag;
      changed = true;
    }
  }
  return changed;
}

bool StoreComment(MyKivora &kivora, MyKivoraItem *photo, const wxString &text)
{
  if (!photo)
    return false;
  const bool changed = photo->m_comment != text;
  photo->m_comment = text;
  if (text.empty()) {
    // The slot as it is: asking GetSpecialCategory would put "Comments" into
    // the tree for a photo that is just leaving it.
    if (kivora.m_specialCategories.size() > SPECIAL_COMMENTS &&
        kivora.IsSpecialInTree(SPECIAL_COMMENTS))
      kivora.UnassignCategory(kivora.m_specialCategories[SPECIAL_COMMENTS], photo);
  } else if (MyCategory *comments = kivora.GetSpecialCategory(SPECIAL_COMMENTS)) {
    // A detached record (the slot could not enter the tree) must never be
    // given to a photo: the slot deletes it later.
    if (kivora.IsSpecialInTree(SPECIAL_COMMENTS))
      kivora.AssignCategory(comments, photo, false);
  }
  if (changed) {
    FileUnderModified(kivora, photo);
    kivora.m_dataModified = true;
  }
  return changed;
}

std::chrono::steady_clock::time_point NextInfoRefresh(std::chrono::steady_clock::time_point started,
                                                     std::chrono::steady_clock::duration spent)
{
  return spent < kInfoRefreshFree ? started : started + kInfoRefreshPace * spent;
}
