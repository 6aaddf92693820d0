// The category tree control's order of labels.
#include "views/treecat_ctrl.h"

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

// Compares the first `na` characters of `a` with the first `nb` of `b`
// without regard to case, character by character (no copies: the sort of a
// parent with thousands of children calls this n log n times).
int CompareNoCase(const wxString &a, size_t na, const wxString &b, size_t nb)
{
  wxString::const_iterator ia = a.begin(), ib = b.begin();
  for (size_t i = 0; i < na && i < nb; ++i, ++ia, ++ib) {
    const wxChar ca = wxTolower(static_cast<wxChar>(*ia));
    const wxChar cb = wxTolower(static_cast<wxChar>(*ib));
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

void MyTreeCtrlCat::UnselectAll()
{
  wxTreeCtrl::UnselectAll();
  ++m_selectionChanges;
}
