// The category tree: editing a category's name in place.
//
// The tree is the toolkit's generic tree on GTK.  What it does that matters
// here:
// - EditLabel sends the begin event before the edit box exists, and the box
//   takes the item's text as it is after the event: setting the bare name
//   with SetItemText in the begin handler is how the box shows it;
// - Escape, an unchanged text, and focus leaving the box with an unchanged
//   text send the end event as cancelled, with an empty label;
// - a veto of the end event on Return keeps the box open for another try; a
//   veto when focus leaves the box is followed by a second, cancelled end
//   event for the same item;
// - deleting the edited item (or an ancestor, or its siblings through
//   DeleteChildren) ends the edit first, synchronously, with a cancelled end
//   event for the item about to die; ClearItems has detached its record by
//   then.
// So the end handler is idempotent, and the pending item is dropped when its
// item is deleted, before the idle handler could use it.
#include <wx/msgdlg.h>
#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/records.h"
#include "views/treecat.h"

namespace {

MyCategory *RecordOf(const wxTreeCtrl *tree, const wxTreeItemId &item)
{
  return tree && item.IsOk() ? static_cast<MyCategory *>(tree->GetItemData(item)) : nullptr;
}

// The part of a label before its last blank: the category's name without
// the bracketed counts.
wxString BareName(const wxString &label)
{
  const size_t blank = label.find_last_of(' ');
  return blank == wxString::npos ? label : label.substr(0, blank);
}

// Whether the catalogue's keys and line-based files can hold `name` as a
// category name: '/' separates path components, '|' ends a key's kind, '\'
// is a folder separator elsewhere, and a control character (a line break
// above all) would split the line of the categories file that holds the key.
bool NameFitsAKey(const wxString &name)
{
  if (name.empty())
    return false;
  for (const wxUniChar c : name) {
    if (c == '/' || c == '|' || c == '\\')
      return false;
    if (c.GetValue() < 0x20 || c.GetValue() == 0x7f)
      return false;
  }
  return true;
}

// Whether `name` is, without regard to case, the name of one of the
// categories of the special slots "Lost" to "Comments" other than
// `category`.  Those enter the tree only when a photo first needs them, and
// then take over a top category of their name (MyKivora::GetSpecialCategory
// finds it by its path): a user's category of that name would turn into the
// program's own at the first photo lost, new, modified or commented, and
// since those are never written to a folder database, its photos would lose
// it at the next save.
bool NamesAStateCategory(const MyKivora &kivora, const MyCategory *category, const wxString &name)
{
  for (int slot = SPECIAL_LOST; slot <= SPECIAL_COMMENTS; ++slot) {
    if (static_cast<size_t>(slot) >= kivora.m_specialCategories.size())
      break;
    const MyCategory *special = kivora.m_specialCategories[static_cast<size_t>(slot)];
    if (special && special != category && CompareNoCase(special->m_name, name) == 0)
      return true;
  }
  return false;
}

} // namespace

bool MyTreeCat::IsEditingLabel() const { return m_treeCtrlCat && m_treeCtrlCat->GetEditControl() != nullptr; }

bool MyTreeCat::FinishPendingEdit()
{
  if (!m_treeCtrlCat || !m_pendingItem.IsOk() || IsEditingLabel())
    return false;
  const wxTreeItemId item = m_pendingItem;
  const bool renamed = m_pendingCategory >= 0;
  // Back to quiet first: what follows may delete items, and a deletion of
  // the pending item must find nothing left to drop.
  m_pendingItem = wxTreeItemId();
  m_pendingCategory = -1;
  // The index RenameCategory gave is not used: a category inserted before
  // this one since then shifted it; RebuildSubtree with -1 looks the
  // record's place up.  Under a parent that keeps its children sorted the
  // rebuild starts at the parent, so the new name takes its sorted place
  // (the catalogue's list follows).
  // The label first: a sort compares the labels as they stand.
  UpdateItem(item);
  MyCategory *category = RecordOf(m_treeCtrlCat, item);
  if (renamed && m_findText.empty() && category) {
    MyCategory *parent = category->m_parent;
    const bool sortedParent = parent && (parent->m_flags & CAT_SORTED) && parent->GetId().IsOk();
    RebuildSubtree(sortedParent ? parent->GetId() : item, -1);
  }
  return true;
}

void MyTreeCat::OnBeginLabelEdit(wxTreeEvent &event)
{
  const wxTreeItemId item = event.GetItem();
  MyCategory *category = RecordOf(m_treeCtrlCat, item);
  if (!category || (category->m_flags & CAT_SYSTEM)) {
    event.Veto();
    return;
  }
  // An edit that ended since the last idle event is finished now: this edit
  // puts the editing state over the pending members.  Finishing may rebuild
  // items; the edit goes on only while its item still carries its record.
  if (m_pendingItem.IsOk()) {
    FinishPendingEdit();
    if (category->GetId() != item) {
      event.Veto();
      return;
    }
  }
  m_pendingCategory = 1;
  m_treeCtrlCat->SetItemText(item, BareName(m_treeCtrlCat->GetItemText(item)));
}

void MyTreeCat::OnEndLabelEdit(wxTreeEvent &event)
{
  const wxTreeItemId item = event.GetItem();
  MyCategory *category = RecordOf(m_treeCtrlCat, item);

  // A second end of the same edit, cancelled, after the first renamed the
  // category: the rename stands and stays pending.
  if (event.IsEditCancelled() && item == m_pendingItem && m_pendingCategory >= 0) {
    event.Veto();
    return;
  }

  wxString label = event.GetLabel();
  label.Trim(true).Trim(false);

  // Whatever follows, the idle handler gives the item its full label back.
  m_pendingItem = item;
  m_pendingCategory = -1;

  // The edit ends because the item is being deleted (its record detached
  // already): nothing to rename.
  if (!category || (category->m_flags & CAT_SYSTEM)) {
    event.Veto();
    return;
  }
  if (label == category->m_name)
    return; // unchanged: nothing in the catalogue changes
  if (!NameFitsAKey(label)) {
    event.Veto(); // blanks only, cancelled, or a character keys cannot hold
    return;
  }
  // A name that would make the key of this category, or of one below it,
  // too long for the folder databases' reader: the photos given those
  // categories would lose them at the next start.
  if (!DatabaseTakesSubtree(*m_kivora, category, label)) {
    event.Veto();
    return;
  }

  // Duplicate test: a category with the same kind and parent path and this
  // name without regard to case.  The category itself does not count, so
  // "places" may become "Places".  A top category also may not take the
  // name of "Lost", "New", "Modified" or "Comments", shown or not.
  MyCategory probe(category->GetKey(false), nullptr);
  probe.m_name = label;
  const int found = m_kivora->m_sortedCategories.Index(&probe);
  if ((found >= 0 && m_kivora->m_sortedCategories[static_cast<size_t>(found)] != category) ||
      (!category->m_parent && NamesAStateCategory(*m_kivora, category, label))) {
    event.Veto();
    wxMessageBox(_("Category ") + label + _(" already exists."), _("Stop."), wxOK | wxICON_ERROR, m_treeCtrlCat);
    return;
  }

  m_pendingCategory = m_kivora->RenameCategory(category, label);
}

void MyTreeCat::OnItemDeleted(wxTreeEvent &event)
{
  if (m_pendingItem.IsOk() && event.GetItem() == m_pendingItem) {
    m_pendingItem = wxTreeItemId();
    m_pendingCategory = -1;
  }
  ForgetDeletedDragItem(event.GetItem());
  event.Skip();
}
