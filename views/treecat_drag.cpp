// The category tree's drag and drop: a category dropped on a sibling moves
// directly before it, and the catalogue's list follows the new order.  Only
// the order among siblings changes; a category never gets a new parent by
// dragging.
//
// The drop is made by deleting the dragged item with its subtree and making
// it again before the target, then writing the parent's subtree back into
// MyKivora::m_categories (RebuildSubtree).  That needs an item for every
// category of the subtree, which holds only while no find text narrows the
// tree: so a drag neither starts nor drops during a find.
//
// A button released outside the tree drops nothing, whatever item the tree
// names.
//
// A drop that changes the order sets MyKivora::m_filterModified: the order
// is kept in the category file, and without the flag closing the program
// would neither ask nor save, and the new order would be lost.
#include <wx/treectrl.h>

#include <algorithm>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "views/treecat.h"

void MyTreeCat::OnBeginDrag(wxTreeEvent &event)
{
  m_dragItem = event.GetItem();
  if (!m_treeCtrlCat) {
    m_dragItem = wxTreeItemId();
    return;
  }
  wxArrayTreeItemIds selected;
  const size_t selectedCount = m_treeCtrlCat->GetSelections(selected);
  bool allowed = selectedCount == 1 && m_dragItem.IsOk() && m_findText.empty() &&
                 m_treeCtrlCat->GetItemData(m_dragItem) != nullptr;
  if (allowed) {
    // With its siblings' subtrees and its own: an only child without
    // children has nothing to change places with.
    const wxTreeItemId parent = m_treeCtrlCat->GetItemParent(m_dragItem);
    allowed = parent.IsOk() && m_treeCtrlCat->GetChildrenCount(parent, true) > 1;
  }
  if (allowed) {
    event.Allow();
  } else {
    m_dragItem = wxTreeItemId();
    event.Veto(); // the tree vetoes before it asks; said again for clarity
  }
}

void MyTreeCat::OnEndDrag(wxTreeEvent &event)
{
  const wxTreeItemId target = event.GetItem();
  const wxTreeItemId dragged = m_dragItem;
  m_dragItem = wxTreeItemId();
  if (!m_treeCtrlCat || !target.IsOk() || !dragged.IsOk() || target == dragged || !m_findText.empty())
    return;
  const wxTreeItemId parent = m_treeCtrlCat->GetItemParent(target);
  if (!parent.IsOk() || m_treeCtrlCat->GetItemParent(dragged) != parent)
    return;
  // The generic tree names the item at the height where the button was
  // released, however far beside the tree that was: released over the grid
  // or another window, the drag ends without a drop.
  const wxPoint at = event.GetPoint();
  const wxSize client = m_treeCtrlCat->GetClientSize();
  if (at.x < 0 || at.y < 0 || at.x >= client.x || at.y >= client.y)
    return;
  auto *category = static_cast<MyCategory *>(m_treeCtrlCat->GetItemData(dragged));
  if (!category || !m_treeCtrlCat->GetItemData(target))
    return;

  // Only the dragged subtree moves among its siblings, so the order changed
  // exactly when the category's place in the list did.
  const auto placeOf = [this, category] {
    const MyCategoryArray &list = m_kivora->m_categories;
    return std::find(list.begin(), list.end(), category) - list.begin();
  };
  const auto placeBefore = placeOf();

  m_treeCtrlCat->SelectItem(target, false);
  m_treeCtrlCat->SelectItem(dragged, false);
  // The subtree's records are detached first, so deleting the items never
  // deletes a category.
  ClearItems(dragged);
  m_treeCtrlCat->Delete(dragged);

  const wxTreeItemId previous = m_treeCtrlCat->GetPrevSibling(target);
  const wxTreeItemId item =
      previous.IsOk() ? m_treeCtrlCat->InsertItem(parent, previous, category->m_name, category->m_icon, -1, category)
                      : m_treeCtrlCat->InsertItem(parent, 0, category->m_name, category->m_icon, -1, category);
  // The subcategories' items come back collapsed, then the parent's subtree
  // goes into the catalogue's list in the tree's new order and every item of
  // it is relabelled.
  SyncItems(item, false);
  RebuildSubtree(parent, -1);
  if (placeOf() != placeBefore)
    m_kivora->m_filterModified = true;
  m_treeCtrlCat->SelectItem(item, true);
}

void MyTreeCat::ForgetDeletedDragItem(const wxTreeItemId &item)
{
  // The tree announces every item of a deleted subtree, so a dragged item
  // below a deleted one is seen too.
  if (m_dragItem.IsOk() && item == m_dragItem)
    m_dragItem = wxTreeItemId();
}
