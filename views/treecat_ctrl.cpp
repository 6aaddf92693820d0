// The category tree control's order of labels.
#include "views/treecat_ctrl.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/wxcrt.h>

wxIMPLEMENT_DYNAMIC_CLASS(MyTreeCtrlCat, wxTreeCtrl);

namespace {

// The length of the name part of a label: up to its last blank, the whole
// label when it has none.
size_t NameLength(const wxString &label)
{
  const size_t blank = label.find_last_of(' ');
  return blank == wxString::npos ? label.length() : blank;
}

// `c` in lower case: ASCII folds by itself, the locale's folding only for
// the rest.
wxChar FoldCase(wxChar c)
{
  if (c >= 0x80)
    return static_cast<wxChar>(wxTolower(c));
  return c >= 'A' && c <= 'Z' ? static_cast<wxChar>(c + ('a' - 'A')) : c;
}

// Compares the first `na` characters of `a` with the first `nb` of `b`
// without regard to case, character by character (no copies: the sort of a
// parent with thousands of children calls this n log n times).  Equal
// characters are equal in any case, so only a differing pair is folded:
// sibling names share long prefixes, and the locale's case folding is the
// costly part.
int CompareNoCase(const wxString &a, size_t na, const wxString &b, size_t nb)
{
  wxString::const_iterator ia = a.begin(), ib = b.begin();
  for (size_t i = 0; i < na && i < nb; ++i, ++ia, ++ib) {
    wxChar ca = static_cast<wxChar>(*ia);
    wxChar cb = static_cast<wxChar>(*ib);
    if (ca == cb)
      continue;
    ca = FoldCase(ca);
    cb = FoldCase(cb);
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

} // namespace

int MyTreeCtrlCat::CompareLabels(const wxString &a, const wxString &b)
{
  if (int order = CompareNoCase(a, NameLength(a), b, NameLength(b)))
    return order;
  if (int order = CompareNoCase(a, a.length(), b, b.length()))
    return order;
  return a.compare(b);
}

int MyTreeCtrlCat::CompareNames(const wxString &a, const wxString &b)
{
  return CompareNoCase(a, a.length(), b, b.length());
}

int MyTreeCtrlCat::OnCompareItems(const wxTreeItemId &a, const wxTreeItemId &b)
{
  return CompareLabels(GetItemText(a), GetItemText(b));
}

void MyTreeCtrlCat::CountSelectionChanges()
{
  Bind(wxEVT_TREE_SEL_CHANGED, &MyTreeCtrlCat::OnSelectionMayChange, this);
  Bind(wxEVT_TREE_DELETE_ITEM, &MyTreeCtrlCat::OnSelectionMayChange, this);
  Bind(wxEVT_TREE_ITEM_COLLAPSED, &MyTreeCtrlCat::OnSelectionMayChange, this);
}

void MyTreeCtrlCat::OnSelectionMayChange(wxTreeEvent &event)
{
  ++m_selectionChanges;
  event.Skip();
}

void MyTreeCtrlCat::MeasureBoldFace()
{
  if (!GetHandle())
    return;
  wxClientDC dc(this);
  dc.SetFont(GetFont().Bold());
  wxCoord width = 0, height = 0;
  dc.GetTextExtent("Ag", &width, &height);
}

bool MyTreeCtrlCat::SetFont(const wxFont &font)
{
  const bool changed = wxTreeCtrl::SetFont(font);
  if (changed)
    MeasureBoldFace();
  return changed;
}

void MyTreeCtrlCat::UnselectAll()
{
  wxTreeCtrl::UnselectAll();
  ++m_selectionChanges;
}

void MyTreeCtrlCat::SetItemText(const wxTreeItemId &item, const wxString &text)
{
  ++m_itemWrites;
  if (!m_pendingLabels.empty())
    m_pendingLabels.erase(item.GetID());
  wxTreeCtrl::SetItemText(item, text);
}

bool MyTreeCtrlCat::IsShownBranch(const wxTreeItemId &item) const
{
  const wxTreeItemId root = GetRootItem();
  for (wxTreeItemId up = GetItemParent(item); up.IsOk(); up = GetItemParent(up)) {
    if (up == root && HasFlag(wxTR_HIDE_ROOT))
      return true;
    if (!IsExpanded(up))
      return false;
  }
  return true;
}

void MyTreeCtrlCat::SetLabelWhenShown(const wxTreeItemId &item, const wxString &text)
{
  if (!item.IsOk() || IsShownBranch(item)) {
    SetItemText(item, text);
    return;
  }
  ++m_itemWrites;
  m_pendingLabels[item.GetID()] = text;
}

wxString MyTreeCtrlCat::GetItemText(const wxTreeItemId &item) const
{
  if (!m_pendingLabels.empty()) {
    const auto pending = m_pendingLabels.find(item.GetID());
    if (pending != m_pendingLabels.end())
      return pending->second;
  }
  return wxTreeCtrl::GetItemText(item);
}

void MyTreeCtrlCat::WritePendingBelow(const wxTreeItemId &item)
{
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk() && !m_pendingLabels.empty();
       child = GetNextChild(item, cookie)) {
    const auto pending = m_pendingLabels.find(child.GetID());
    if (pending != m_pendingLabels.end()) {
      // What the last writer set: no write of anybody else's.
      const wxString text = pending->second;
      m_pendingLabels.erase(pending);
      wxTreeCtrl::SetItemText(child, text);
    }
    if (IsExpanded(child))
      WritePendingBelow(child);
  }
}

void MyTreeCtrlCat::Expand(const wxTreeItemId &item)
{
  // An item expanded inside a collapsed branch shows nothing yet: its
  // children are written when that branch opens.
  if (item.IsOk() && !m_pendingLabels.empty() && !IsExpanded(item) && IsShownBranch(item))
    WritePendingBelow(item);
  wxTreeCtrl::Expand(item);
}

void MyTreeCtrlCat::DropPendingBelow(const wxTreeItemId &item, bool self)
{
  if (m_pendingLabels.empty() || !item.IsOk())
    return;
  if (self)
    m_pendingLabels.erase(item.GetID());
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie))
    DropPendingBelow(child, true);
}

void MyTreeCtrlCat::SetItemImage(const wxTreeItemId &item, int image, wxTreeItemIcon which)
{
  ++m_itemWrites;
  wxTreeCtrl::SetItemImage(item, image, which);
}

void MyTreeCtrlCat::SetItemData(const wxTreeItemId &item, wxTreeItemData *data)
{
  ++m_itemWrites;
  wxTreeCtrl::SetItemData(item, data);
}

void MyTreeCtrlCat::SetItemBold(const wxTreeItemId &item, bool bold)
{
  ++m_itemWrites;
  wxTreeCtrl::SetItemBold(item, bold);
}

void MyTreeCtrlCat::SetItemDropHighlight(const wxTreeItemId &item, bool highlight)
{
  ++m_itemWrites; // the generic tree sets the item's colours for it
  wxTreeCtrl::SetItemDropHighlight(item, highlight);
}

void MyTreeCtrlCat::SetItemTextColour(const wxTreeItemId &item, const wxColour &colour)
{
  ++m_itemWrites;
  wxTreeCtrl::SetItemTextColour(item, colour);
}

void MyTreeCtrlCat::SetItemBackgroundColour(const wxTreeItemId &item, const wxColour &colour)
{
  ++m_itemWrites;
  wxTreeCtrl::SetItemBackgroundColour(item, colour);
}

void MyTreeCtrlCat::SetItemFont(const wxTreeItemId &item, const wxFont &font)
{
  ++m_itemWrites;
  wxTreeCtrl::SetItemFont(item, font);
}

size_t MyTreeCtrlCat::SubtreeItems(const wxTreeItemId &item) const
{
  return item.IsOk() ? 1 + GetChildrenCount(item, true) : 0;
}

void MyTreeCtrlCat::Delete(const wxTreeItemId &item)
{
  ++m_itemWrites;
  const size_t gone = SubtreeItems(item);
  DropPendingBelow(item, true);
  wxTreeCtrl::Delete(item);
  m_items -= std::min(gone, m_items);
}

void MyTreeCtrlCat::DeleteChildren(const wxTreeItemId &item)
{
  ++m_itemWrites;
  const size_t gone = item.IsOk() ? GetChildrenCount(item, true) : 0;
  DropPendingBelow(item, false);
  wxTreeCtrl::DeleteChildren(item);
  m_items -= std::min(gone, m_items);
}

void MyTreeCtrlCat::DeleteAllItems()
{
  ++m_itemWrites;
  m_pendingLabels.clear();
  wxTreeCtrl::DeleteAllItems();
  m_items = 0;
}

wxTreeItemId MyTreeCtrlCat::AddRoot(const wxString &text, int image, int selImage, wxTreeItemData *data)
{
  ++m_itemWrites; // a new item, with data perhaps
  // The generic tree refuses a second root: then the count stays.
  const size_t before = SubtreeItems(GetRootItem());
  ++m_inserting;
  const wxTreeItemId root = wxTreeCtrl::AddRoot(text, image, selImage, data);
  --m_inserting;
  if (m_inserting == 0) {
    m_items -= std::min(before, m_items);
    m_items += SubtreeItems(GetRootItem());
  }
  return root;
}

wxTreeItemId MyTreeCtrlCat::DoInsertItem(const wxTreeItemId &parent, size_t previous, const wxString &text,
                                         int image, int selectedImage, wxTreeItemData *data)
{
  ++m_inserting;
  const wxTreeItemId item = wxTreeCtrl::DoInsertItem(parent, previous, text, image, selectedImage, data);
  --m_inserting;
  if (m_inserting == 0 && item.IsOk())
    ++m_items;
  return item;
}

wxTreeItemId MyTreeCtrlCat::DoInsertAfter(const wxTreeItemId &parent, const wxTreeItemId &idPrevious,
                                          const wxString &text, int image, int selImage, wxTreeItemData *data)
{
  ++m_inserting;
  const wxTreeItemId item = wxTreeCtrl::DoInsertAfter(parent, idPrevious, text, image, selImage, data);
  --m_inserting;
  if (m_inserting == 0 && item.IsOk())
    ++m_items;
  return item;
}
