// The category tree's quick find: the box above the tree narrows the tree to
// the categories whose names hold the typed text, and Enter shows the photos
// of the selected match.
//
// Every change of the text deletes all items and makes them again: the
// narrowed tree is a different set of items, and the catalogue's list is in
// pre-order, so one walk over it decides each category's item.  The cost of
// a keystroke is that walk plus the items made and deleted (linear in the
// number of categories), and the generic tree's layout of the lines that are
// open, which it makes at idle time.  The walk waits for the idle event too:
// keys typed while a rebuild runs then cost one walk together, and a single
// key is not delayed (there is no timer).
#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/wxcrt.h>

#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "views/treecat.h"

namespace {

// How many matches stand out (highlighted, made visible, the first selected).
constexpr int kHighlightedMatches = 10;

bool IsBelow(const MyCategory *category, const MyCategory *ancestor)
{
  for (const MyCategory *up = category->m_parent; up; up = up->m_parent)
    if (up == ancestor)
      return true;
  return false;
}

// Whether `name`, lower-cased character by character as wxString::Lower
// does, holds `needle` (already lower-case), without making the lower-cased
// copy: the walk asks this of every category at every keystroke.
bool HoldsLowered(const wxString &name, const wxString &needle)
{
  const size_t n = name.length(), m = needle.length();
  if (m > n)
    return false;
  const wxString::const_iterator first = needle.begin();
  wxString::const_iterator start = name.begin();
  for (size_t at = 0; at + m <= n; ++at, ++start) {
    wxString::const_iterator a = start, b = first;
    size_t k = 0;
    while (k < m && wxTolower(static_cast<wxChar>(*a)) == static_cast<wxChar>(*b)) {
      ++a;
      ++b;
      ++k;
    }
    if (k == m)
      return true;
  }
  return false;
}

} // namespace

wxColour FindHighlight() { return wxColour(224, 224, 224); }

void MyTreeCat::OnTextQFind(wxCommandEvent &)
{
  m_findQueued = true;
  wxWakeUpIdle();
}

void MyTreeCat::ApplyQueuedFind()
{
  if (!m_findQueued)
    return;
  m_findQueued = false;
  if (m_textCtrlQFind)
    SetFindText(m_textCtrlQFind->GetValue());
}

void MyTreeCat::SetFindText(const wxString &text)
{
  m_findText = text.Lower();
  if (!m_treeCtrlCat)
    return;
  // Every item goes; a drag cannot be under way while the user types, but
  // an id kept across the deletion would dangle.
  m_dragItem = wxTreeItemId();
  ClearItems(m_treeCtrlCat->GetRootItem());
  SyncItems(m_treeCtrlCat->GetRootItem(), true);
}

void MyTreeCat::OnTextEnterQFind(wxCommandEvent &)
{
  if (!m_textCtrlQFind || m_textCtrlQFind->IsEmpty())
    return;
  ApplyQueuedFind(); // keys typed just before Enter select their match
  wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, m_treeCtrlCat, wxTreeItemId());
  OnItemActivated(activated);
  // SetValue (not ChangeValue) sends the text event, which ends the find at
  // once here.
  m_textCtrlQFind->SetValue(wxString());
  ApplyQueuedFind();
}

void MyTreeCat::SyncFoundItems(MyCategory *record, size_t start, bool ensureVisible)
{
  const wxColour highlight = FindHighlight();
  int matches = 0;
  wxTreeItemId first;
  const size_t n = m_kivora->m_categories.size();
  for (size_t i = start; i < n; ++i) {
    MyCategory *category = m_kivora->m_categories[i];
    if (record && !IsBelow(category, record))
      break;
    const bool listed = (category->m_flags & (CAT_FILTER | CAT_EXCLUDE)) != 0;
    const bool location = (category->m_flags & (CAT_LOCATIONS | CAT_FOLDER)) != 0;
    // Locations are always shown and never match; so is whatever is on a list.
    if (location || !HoldsLowered(category->m_name, m_findText)) {
      if (location || listed) {
        const wxTreeItemId id = AddCategoryItems(category);
        if (ensureVisible && listed && id.IsOk())
          m_treeCtrlCat->EnsureVisible(id);
      } else if (category->GetId().IsOk()) {
        UpdateItem(category->GetId()); // made as the ancestor of a match
      }
      continue;
    }
    const wxTreeItemId id = AddCategoryItems(category);
    if (!id.IsOk())
      continue;
    if (matches < kHighlightedMatches) {
      if (ensureVisible)
        m_treeCtrlCat->EnsureVisible(id);
      m_treeCtrlCat->SetItemBackgroundColour(id, highlight);
      if (matches == 0) {
        m_treeCtrlCat->SelectItem(id, true);
        first = id;
      }
      ++matches;
    } else if (ensureVisible && listed) {
      m_treeCtrlCat->EnsureVisible(id);
    }
  }
  // Making the later matches visible may have scrolled the selected first
  // one out of view; it is the one Enter shows, so it ends in view.
  if (ensureVisible && first.IsOk())
    m_treeCtrlCat->EnsureVisible(first);
}
