// MyTreeCtrlCat: the category tree control.  On wxGTK the tree is the
// toolkit's generic tree, whose sort compares labels byte by byte with case,
// so "Zebra" would come before "apple".  This subclass gives the sort of the
// children of sorted categories a total order that ignores case: the
// category's name (the label before its last blank, that is without the
// " [n+m]" counts) without case, then the whole label without case, then the
// whole label with case, so two labels compare equal only when they are the
// same.  The main window creates it; the views see a plain wxTreeCtrl*.
//
// It also counts the changes of its selection, so that the category tree's
// idle handler need not walk every item at every idle event to copy the
// selection: the generic tree sends a selection event for every change by
// the user or by SelectItem, SelectItem(false) and ToggleItemSelection, a
// delete event for every item deleted, but nothing for UnselectAll, and a
// collapse may take the selection from an item below without an event.
//
// And it counts the writes to its items' looks and records (text, colours,
// font, boldness, image, item data, the drop highlight) and the deletions of
// items, so that the category tree can trust what it last set on an item for
// as long as nobody else wrote to any item: the quick find's highlight, the
// label editor's text and a record moved to another item all move the count.
//
// And it measures no label it cannot show: the generic tree measures a label
// at once when it is written (a device context and a text layout each),
// and at the start of a large catalogue every folder loaded
// changes the counts of hundreds of categories, most of them in collapsed
// branches.  A label written by SetLabelWhenShown into a collapsed branch is
// kept beside the item until an expansion shows it; GetItemText, the sort
// and every other reader already see it, and an item deleted takes its
// pending label with it.
//
// And it has its bold font measured once when it is made and whenever its
// font is set: the generic tree measures a label in bold when the label
// becomes bold, and the first measure in a face the process has not used
// yet has the toolkit find and open that face (8 to 15 ms on a loaded
// machine, against 0.1 ms for the next).  The first category put on the
// show list would otherwise pay for it inside the filter.
#pragma once

#include <wx/treectrl.h>

#include <unordered_map>

class MyTreeCtrlCat : public wxTreeCtrl {
 public:
  MyTreeCtrlCat() { CountSelectionChanges(); }
  MyTreeCtrlCat(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style,
                const wxValidator &validator, const wxString &name)
      : wxTreeCtrl(parent, id, pos, size, style, validator, name)
  {
    CountSelectionChanges();
    MeasureBoldFace();
  }

  // Grows (it never returns to an earlier value within the control's life,
  // short of wrapping) whenever the selection may have changed: a selection
  // event, an item deleted or collapsed, UnselectAll.  Starts at 1.
  unsigned GetSelectionChanges() const { return m_selectionChanges; }
  void UnselectAll() override;

  // Grows whenever an item's text, colours, font, boldness, image or data
  // may have been set, or an item was deleted (its address may come back
  // for a new item).  Starts at 1.
  unsigned GetItemWrites() const { return m_itemWrites; }
  void SetItemText(const wxTreeItemId &item, const wxString &text) override;
  // SetItemText for an item that is shown (its ancestors expanded; a hidden
  // root counts as expanded); for one inside a collapsed branch the label is
  // kept unmeasured until Expand shows the item, counted as a write all the
  // same.  GetItemText gives the label either way.
  void SetLabelWhenShown(const wxTreeItemId &item, const wxString &text);
  wxString GetItemText(const wxTreeItemId &item) const override;
  // Writes the pending labels of the items the expansion shows (the item's
  // children, and below each child that is expanded itself), then expands.
  void Expand(const wxTreeItemId &item) override;
  // How many items have a label that is not written yet.
  size_t GetPendingLabels() const { return m_pendingLabels.size(); }
  void SetItemImage(const wxTreeItemId &item, int image, wxTreeItemIcon which = wxTreeItemIcon_Normal) override;
  void SetItemData(const wxTreeItemId &item, wxTreeItemData *data) override;
  void SetItemBold(const wxTreeItemId &item, bool bold = true) override;
  void SetItemDropHighlight(const wxTreeItemId &item, bool highlight = true) override;
  void SetItemTextColour(const wxTreeItemId &item, const wxColour &colour) override;
  void SetItemBackgroundColour(const wxTreeItemId &item, const wxColour &colour) override;
  void SetItemFont(const wxTreeItemId &item, const wxFont &font) override;
  void Delete(const wxTreeItemId &item) override;
  // Sets the font of the labels, and measures its bold face at once.
  bool SetFont(const wxFont &font) override;
  void DeleteChildren(const wxTreeItemId &item) override;
  void DeleteAllItems() override;

  // The number of items the control holds, the root counted (0 without a
  // root): items made by AddRoot, AppendItem, PrependItem and InsertItem,
  // less those deleted.  Kept by the control, so a caller can tell without
  // a walk over every item whether it has met all of them.
  size_t GetItemCount() const { return m_items; }
  wxTreeItemId AddRoot(const wxString &text, int image = -1, int selImage = -1,
                       wxTreeItemData *data = nullptr) override;

  // The child of `parent` at `index` in child order (0 is the first), in
  // one step: the generic tree's cookie of GetFirstChild and GetNextChild
  // is the index of the child it gives next, so a cookie set to `index`
  // gives that child, where a walk to it reads every child before it.  An
  // invalid id past the last child.
  wxTreeItemId GetChildAt(const wxTreeItemId &parent, size_t index) const
  {
    wxTreeItemIdValue cookie = reinterpret_cast<wxTreeItemIdValue>(index);
    return GetNextChild(parent, cookie);
  }

  // The order of two labels as described above: negative, 0 or positive.
  // 0 only for identical labels.
  static int CompareLabels(const wxString &a, const wxString &b);
  // The first step of that order alone: two names without regard to case.
  static int CompareNames(const wxString &a, const wxString &b);

 protected:
  int OnCompareItems(const wxTreeItemId &a, const wxTreeItemId &b) override;
  wxTreeItemId DoInsertItem(const wxTreeItemId &parent, size_t previous, const wxString &text, int image,
                            int selectedImage, wxTreeItemData *data) override;
  wxTreeItemId DoInsertAfter(const wxTreeItemId &parent, const wxTreeItemId &idPrevious, const wxString &text,
                             int image = -1, int selImage = -1, wxTreeItemData *data = nullptr) override;

 private:
  // Binds the events that count as selection changes (each skipped, so it
  // still reaches the handlers above the control).
  void CountSelectionChanges();
  void OnSelectionMayChange(wxTreeEvent &event);

  // Measures a text in the bold form of the control's font the way the
  // generic tree measures a bold label (on a device context of the
  // control), so that the toolkit has that face open before a label needs
  // it.  Nothing without a window.
  void MeasureBoldFace();

  // The items of the subtree of `item`, the item counted.
  size_t SubtreeItems(const wxTreeItemId &item) const;
  // Whether every ancestor of `item` is expanded.
  bool IsShownBranch(const wxTreeItemId &item) const;
  // Writes the pending labels of the children of `item`, and of the
  // children of those that are expanded, and so on.
  void WritePendingBelow(const wxTreeItemId &item);
  // Drops the pending labels of the subtree of `item` (the item too when
  // `self`), before it is deleted: a new item may get a deleted one's
  // address.
  void DropPendingBelow(const wxTreeItemId &item, bool self);

  unsigned m_selectionChanges = 1;
  unsigned m_itemWrites = 1;
  size_t m_items = 0;
  // Insertions under way: the generic tree's insertions may call one
  // another, and an item is counted once, by the outermost.
  int m_inserting = 0;
  // The labels written into collapsed branches, by item.
  std::unordered_map<wxTreeItemIdValue, wxString> m_pendingLabels;

  wxDECLARE_DYNAMIC_CLASS(MyTreeCtrlCat);
};
