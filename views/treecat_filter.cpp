// The category tree: putting categories on the show and excluding lists and
// taking them off, showing one category by activation, and giving the
// selected categories to the selected photos or taking them away.
#include <wx/treectrl.h>
#include <wx/window.h>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "views/frameids.h"
#include "views/treecat.h"
#include "views/viewsupport.h"

namespace {

// The records of the tree's selected items, top down; items without a record
// (the hidden root) are left out.
std::vector<MyCategory *> SelectedRecords(wxTreeCtrl *tree)
{
  std::vector<MyCategory *> records;
  if (!tree)
    return records;
  wxArrayTreeItemIds selected;
  tree->GetSelections(selected);
  for (const wxTreeItemId item : selected)
    if (auto *record = static_cast<MyCategory *>(tree->GetItemData(item)))
      records.push_back(record);
  return records;
}

bool IsBelow(const MyCategory *category, const MyCategory *ancestor)
{
  for (const MyCategory *up = category->m_parent; up; up = up->m_parent)
    if (up == ancestor)
      return true;
  return false;
}

// Whether the category or one of its ancestors is on a list.
bool OnAList(const MyCategory *category)
{
  for (const MyCategory *up = category; up; up = up->m_parent)
    if (up->m_flags & (CAT_FILTER | CAT_EXCLUDE))
      return true;
  return false;
}

} // namespace

void MyTreeCat::OnMenuFilter(wxCommandEvent &event)
{
  const std::vector<MyCategory *> records = SelectedRecords(m_treeCtrlCat);
  if (records.empty())
    return;
  const bool filter = event.GetId() == ID_FILTER;
  const bool on = event.IsChecked();
  for (MyCategory *category : records) {
    uint32_t below = 0, above = 0; // flags taken from descendants, ancestors
    if (on && filter) {
      category->m_flags = (category->m_flags & ~CAT_EXCLUDE) | CAT_FILTER;
      below = CAT_FILTER;
      above = CAT_FILTER | CAT_EXCLUDE;
    } else if (on) {
      category->m_flags = (category->m_flags & ~CAT_FILTER) | CAT_EXCLUDE;
      below = CAT_FILTER | CAT_EXCLUDE;
      above = CAT_EXCLUDE;
    } else {
      category->m_flags &= ~(CAT_FILTER | CAT_EXCLUDE);
    }
    if (below) {
      for (MyCategory *other : m_kivora->m_categories)
        if ((other->m_flags & below) && IsBelow(other, category)) {
          other->m_flags &= ~below;
          UpdateItem(other->GetId());
        }
    }
    if (above) {
      for (MyCategory *up = category->m_parent; up; up = up->m_parent)
        if (up->m_flags & above) {
          up->m_flags &= ~above;
          UpdateItem(up->GetId());
        }
    }
    UpdateItem(category->GetId());
    m_kivora->m_filterModified = true;
  }
  m_kivora->ApplyFilter();
  TakeCounter(m_filterVersion, m_kivora->m_filterVersion);
}

void MyTreeCat::OnItemActivated(wxTreeEvent &)
{
  for (MyCategory *category : m_kivora->m_categories)
    if (category->m_flags & CAT_FILTER) {
      category->m_flags &= ~CAT_FILTER;
      UpdateItem(category->GetId());
    }

  if (SelectedRecords(m_treeCtrlCat).empty()) {
    // Nothing to show alone (Enter in the find box with no match): the show
    // list is empty now, and the grid must not keep filtering by the list it
    // had, so the filter is applied here as the filter command would.
    m_kivora->m_filterModified = true;
    m_kivora->ApplyFilter();
    TakeCounter(m_filterVersion, m_kivora->m_filterVersion);
  } else {
    wxCommandEvent show(wxEVT_MENU, ID_FILTER);
    show.SetInt(1);
    OnMenuFilter(show);
  }

  // The main window closes its photo pages, so the grid with the new filter
  // is what the user sees.  Posted, so that it runs after this event.
  if (m_treeCtrlCat)
    if (wxWindow *top = wxGetTopLevelParent(m_treeCtrlCat))
      wxQueueEvent(top->GetEventHandler(), new wxCommandEvent(wxEVT_MENU, MyFrameIds::ID_CLOSEALL));
}

void MyTreeCat::OnMenuAssign(wxCommandEvent &event)
{
  const std::vector<MyCategory *> records = SelectedRecords(m_treeCtrlCat);
  const size_t photos = m_kivora->m_selectedPhotos.GetCount();
  if (records.empty() || photos == 0)
    return;
  const bool give = event.GetId() == ID_ADDPHOTOS;
  // Giving and taking file the photos under "Modified": when that category
  // is on a list, the shown photos change with every change made here.
  bool filterHit = false;
  if (MyCategory *modified = m_kivora->m_specialCategories[SPECIAL_MODIFIED])
    if (m_kivora->IsSpecialInTree(SPECIAL_MODIFIED) && OnAList(modified))
      filterHit = true;

  // A copy: neither call changes the selection, but the loop must not depend
  // on that.
  std::vector<MyKivoraItem *> selection;
  selection.reserve(photos);
  for (size_t i = 0; i < photos; ++i)
    selection.push_back(m_kivora->m_selectedPhotos[i]);

  bool changed = false;
  for (MyKivoraItem *photo : selection)
    for (MyCategory *category : records) {
      if (category->m_flags & CAT_SYSTEM)
        continue; // locations, special and automatic categories
      const bool change = give ? m_kivora->AssignCategory(category, photo, false) == -1
                               : m_kivora->UnassignCategory(category, photo) != -1;
      if (!change)
        continue;
      changed = true;
      if (OnAList(category))
        filterHit = true;
      --m_dataVersion; // the next idle event shows the new counts
    }

  // "Modified" may have entered the tree with the first change (its slot
  // was detached); look again.
  if (changed)
    if (MyCategory *modified = m_kivora->m_specialCategories[SPECIAL_MODIFIED])
      if (m_kivora->IsSpecialInTree(SPECIAL_MODIFIED) && OnAList(modified))
        filterHit = true;
  if (changed && filterHit) {
    m_kivora->ApplyFilter();
    TakeCounter(m_filterVersion, m_kivora->m_filterVersion);
  }
}

void MyTreeCat::OnButtonAssign(wxCommandEvent &)
{
  wxCommandEvent give(wxEVT_MENU, ID_ADDPHOTOS);
  OnMenuAssign(give);
}

void MyTreeCat::OnButtonUnassign(wxCommandEvent &)
{
  wxCommandEvent take(wxEVT_MENU, ID_REMOVEPHOTOS);
  OnMenuAssign(take);
}
