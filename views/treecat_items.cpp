// The category tree: items, their labels and styles, synchronisation with
// the catalogue's category list, and writing the tree's order back into it.
//
// The tree holds no data of its own: each item carries its MyCategory record
// as item data, and the record knows its item through the item data's id.
// The catalogue's list m_categories is in tree pre-order; the tree follows it
// (SyncItems), and sorting or moving among siblings in the tree reaches the
// list through RebuildSubtree.
#include <algorithm>

#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "catalogue/styles.h"
#include "views/treecat.h"
#include "views/treecat_ctrl.h"

wxString TreeCatLabel(const MyCategory &category)
{
  wxString label = category.m_name;
  label << " [";
  if (category.m_count != 0)
    label << category.m_count;
  if (category.m_subCount != 0)
    label << '+' << category.m_subCount;
  label << ']';
  return label;
}

int TreeCatStyle(uint32_t flags)
{
  if (flags & CAT_FILTER)
    return STYLE_FILTER;
  if (flags & CAT_EXCLUDE)
    return STYLE_EXCLUDE;
  if (flags & CAT_LOST)
    return STYLE_LOST;
  if (flags & CAT_AUTO)
    return STYLE_AUTO;
  if (flags & CAT_SYSTEM)
    return STYLE_LOCATION;
  return STYLE_NORMAL;
}

namespace {

MyCategory *RecordOf(const wxTreeCtrl *tree, const wxTreeItemId &item)
{
  return item.IsOk() ? static_cast<MyCategory *>(tree->GetItemData(item)) : nullptr;
}

// Whether `category` lies below `ancestor` (at any depth).
bool IsBelow(const MyCategory *category, const MyCategory *ancestor)
{
  for (const MyCategory *up = category->m_parent; up; up = up->m_parent)
    if (up == ancestor)
      return true;
  return false;
}

// Detaches the record of `item` and of every item below it, depth first in
// child order.  The generic tree's SetItemData(item, nullptr) leaves the old
// record's id as it was, so the id is reset here by hand.
void DetachRecords(wxTreeCtrl *tree, const wxTreeItemId &item)
{
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
       child = tree->GetNextChild(item, cookie))
    DetachRecords(tree, child);
  if (wxTreeItemData *record = tree->GetItemData(item)) {
    record->SetId(wxTreeItemId());
    tree->SetItemData(item, nullptr);
  }
}

// Whether the children of `item` already stand in the control's sort order
// (one comparison per neighbour pair), so that an unchanged sorted parent
// costs a linear pass, not a sort.
bool ChildrenInOrder(wxTreeCtrl *tree, const wxTreeItemId &item)
{
  wxTreeItemIdValue cookie;
  wxTreeItemId previous = tree->GetFirstChild(item, cookie);
  if (!previous.IsOk())
    return true;
  wxString previousLabel = tree->GetItemText(previous);
  for (wxTreeItemId child = tree->GetNextChild(item, cookie); child.IsOk();
       child = tree->GetNextChild(item, cookie)) {
    wxString label = tree->GetItemText(child);
    if (MyTreeCtrlCat::CompareLabels(previousLabel, label) > 0)
      return false;
    previousLabel.swap(label);
  }
  return true;
}

} // namespace

void MyTreeCat::ClearItems(const wxTreeItemId &item)
{
  if (!m_treeCtrlCat || !item.IsOk())
    return;
  DetachRecords(m_treeCtrlCat, item);
  m_treeCtrlCat->DeleteChildren(item);
}

void MyTreeCat::UpdateItem(const wxTreeItemId &item)
{
  MyCategory *category = m_treeCtrlCat ? RecordOf(m_treeCtrlCat, item) : nullptr;
  if (!category)
    return;
  const CategoryStyle &style = m_kivora->m_styles[TreeCatStyle(category->m_flags)];
  if (m_treeCtrlCat->GetItemTextColour(item) != style.m_foreground)
    m_treeCtrlCat->SetItemTextColour(item, style.m_foreground);
  if (m_treeCtrlCat->GetItemBackgroundColour(item) != style.m_background)
    m_treeCtrlCat->SetItemBackgroundColour(item, style.m_background);
  if (m_treeCtrlCat->IsBold(item) != style.m_bold)
    m_treeCtrlCat->SetItemBold(item, style.m_bold);
  if (m_treeCtrlCat->GetItemImage(item) != category->m_icon)
    m_treeCtrlCat->SetItemImage(item, category->m_icon);
  const wxString label = TreeCatLabel(*category);
  if (m_treeCtrlCat->GetItemText(item) != label)
    m_treeCtrlCat->SetItemText(item, label);
}

void MyTreeCat::UpdateAllItems(const wxTreeItemId &item)
{
  if (!m_treeCtrlCat)
    return;
  const wxTreeItemId from = item.IsOk() ? item : m_treeCtrlCat->GetRootItem();
  if (!from.IsOk())
    return;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = m_treeCtrlCat->GetFirstChild(from, cookie); child.IsOk();
       child = m_treeCtrlCat->GetNextChild(from, cookie))
    UpdateAllItems(child);
  UpdateItem(from);
}

wxTreeItemId MyTreeCat::AddCategoryItems(MyCategory *category)
{
  if (!m_treeCtrlCat || !category)
    return wxTreeItemId();
  if (category->GetId().IsOk()) {
    UpdateItem(category->GetId());
    return category->GetId();
  }
  wxTreeItemId parent;
  if (category->m_parent) {
    // An existing parent item is used as it is: refreshing it here would
    // take the quick find's highlight from a matching parent.
    parent = category->m_parent->GetId();
    if (!parent.IsOk())
      parent = AddCategoryItems(category->m_parent);
  } else {
    parent = m_treeCtrlCat->GetRootItem();
    if (!parent.IsOk())
      parent = m_treeCtrlCat->AddRoot("Root");
  }
  if (!parent.IsOk())
    return wxTreeItemId();
  // AppendItem with data attaches the record and gives it the item's id.
  const wxTreeItemId item = m_treeCtrlCat->AppendItem(parent, category->m_name + " []", category->m_icon, -1, category);
  UpdateItem(item);
  return item;
}

size_t MyTreeCat::MakeSubtreeItems(MyCategory *record, size_t start, bool ensureVisible, bool refresh)
{
  const size_t n = m_kivora->m_categories.size();
  size_t i = start;
  for (; i < n; ++i) {
    MyCategory *category = m_kivora->m_categories[i];
    // The list is in pre-order: the first category not below the record
    // ends its subtree.
    if (record && !IsBelow(category, record))
      break;
    if (!refresh && category->GetId().IsOk())
      continue;
    const wxTreeItemId id = AddCategoryItems(category);
    if (ensureVisible && id.IsOk() && (category->m_flags & (CAT_FILTER | CAT_EXCLUDE)))
      m_treeCtrlCat->EnsureVisible(id);
  }
  return i;
}

void MyTreeCat::SyncItems(const wxTreeItemId &item, bool ensureVisible)
{
  const size_t n = m_kivora->m_categories.size();
  if (n == 0 || !m_treeCtrlCat)
    return;
  MyCategory *record = RecordOf(m_treeCtrlCat, item);
  size_t start = 0;
  if (record) {
    const auto at = std::find(m_kivora->m_categories.begin(), m_kivora->m_categories.end(), record);
    if (at == m_kivora->m_categories.end())
      return;
    start = static_cast<size_t>(at - m_kivora->m_categories.begin()) + 1;
  }
  if (!m_findText.empty()) {
    // The narrowed tree of the quick find; its items are never sorted.
    SyncFoundItems(record, start, ensureVisible);
    return;
  }
  if (MakeSubtreeItems(record, start, ensureVisible, true) < n)
    return; // the subtree ended before the list: nothing is sorted
  // Every item was refreshed just now: the rebuilds need not do it again.
  for (size_t j = start; j < m_kivora->m_categories.size(); ++j) {
    MyCategory *category = m_kivora->m_categories[j];
    if (category->m_flags & CAT_SORTED)
      Rebuild(category->GetId(), static_cast<int>(j), false);
  }
}

void MyTreeCat::CollectSubtree(const wxTreeItemId &item, std::vector<MyCategory *> &out, bool refresh)
{
  MyCategory *record = RecordOf(m_treeCtrlCat, item);
  if (record) {
    out.push_back(record);
    // The order check knows the category tree control's comparison only; a
    // plain tree control is always sorted.
    if ((record->m_flags & CAT_SORTED) &&
        !(wxDynamicCast(m_treeCtrlCat, MyTreeCtrlCat) && ChildrenInOrder(m_treeCtrlCat, item)))
      m_treeCtrlCat->SortChildren(item);
  }
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = m_treeCtrlCat->GetFirstChild(item, cookie); child.IsOk();
       child = m_treeCtrlCat->GetNextChild(item, cookie))
    CollectSubtree(child, out, refresh);
  if (refresh)
    UpdateItem(item);
}

int MyTreeCat::RebuildSubtree(const wxTreeItemId &item, int index) { return Rebuild(item, index, true); }

int MyTreeCat::Rebuild(const wxTreeItemId &item, int index, bool refresh)
{
  if (!m_treeCtrlCat)
    return index + 1;
  MyCategoryArray &list = m_kivora->m_categories;
  const int n = static_cast<int>(list.size());

  // The starting point: the item and its record, the item of category
  // `index`, or the root (no record) for an invalid item and a negative index.
  wxTreeItemId from = item;
  MyCategory *record = RecordOf(m_treeCtrlCat, item);
  if (!from.IsOk()) {
    if (index >= 0) {
      if (index >= n)
        return index;
      record = list[static_cast<size_t>(index)];
      from = AddCategoryItems(record);
    } else {
      from = m_treeCtrlCat->GetRootItem();
    }
  }
  if (!from.IsOk())
    return index + 1;

  // The span of the subtree in the list: [first, end).
  int first = 0;
  if (record) {
    if (index < 0 || index >= n || list[static_cast<size_t>(index)] != record) {
      const auto at = std::find(list.begin(), list.end(), record);
      if (at == list.end())
        return index + 1; // a record the catalogue no longer holds
      index = static_cast<int>(at - list.begin());
    }
    first = index;
  }
  int end = record ? first + 1 : 0;
  while (end < n && (!record || IsBelow(list[static_cast<size_t>(end)], record)))
    ++end;

  if (!m_findText.empty()) {
    // The narrowed tree holds only part of the subtree; writing it back
    // would lose and duplicate entries of the list.
    UpdateAllItems(from);
    return end;
  }

  // Categories made since the last synchronisation (automatic filing moves
  // the data version only every 73 photos) have no items yet; without them
  // the tree's subtree would be shorter than the list's span.
  MakeSubtreeItems(record, record ? static_cast<size_t>(first) + 1 : 0, false, false);

  std::vector<MyCategory *> order;
  order.reserve(static_cast<size_t>(end - first));
  CollectSubtree(from, order, refresh);

  // Write only when the tree holds exactly the span's records, each once.
  bool same = order.size() == static_cast<size_t>(end - first);
  if (same) {
    std::vector<MyCategory *> inTree(order), inList(list.begin() + first, list.begin() + end);
    std::sort(inTree.begin(), inTree.end());
    std::sort(inList.begin(), inList.end());
    same = inTree == inList;
  }
  if (same) {
    std::copy(order.begin(), order.end(), list.begin() + first);
  } else {
    // The tree and the list disagree on what the subtree holds: make the
    // subtree's items again from the list, which keeps its order.
    ClearItems(from);
    if (record)
      m_treeCtrlCat->SetItemData(from, record); // ClearItems detached it too
    MakeSubtreeItems(record, record ? static_cast<size_t>(first) + 1 : 0, false, true);
    UpdateItem(from);
  }
  return end;
}

wxTreeItemId MyTreeCat::FindChildItem(wxTreeItemId parent, const wxString &name)
{
  if (!m_treeCtrlCat || !parent.IsOk())
    return wxTreeItemId();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = m_treeCtrlCat->GetFirstChild(parent, cookie); child.IsOk();
       child = m_treeCtrlCat->GetNextChild(parent, cookie)) {
    const wxString label = m_treeCtrlCat->GetItemText(child);
    const size_t blank = label.find_last_of(' ');
    const wxString own = blank == wxString::npos ? label : label.substr(0, blank);
    if (own.IsSameAs(name, false))
      return child;
  }
  return wxTreeItemId();
}
