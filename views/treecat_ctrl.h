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
#pragma once

#include <wx/treectrl.h>

class MyTreeCtrlCat : public wxTreeCtrl {
 public:
  MyTreeCtrlCat() { CountSelectionChanges(); }
  MyTreeCtrlCat(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style,
                const wxValidator &validator, const wxString &name)
      : wxTreeCtrl(parent, id, pos, size, style, validator, name)
  {
    CountSelectionChanges();
  }

  // Grows (it never returns to an earlier value within the control's life,
  // short of wrapping) whenever the selection may have changed: a selection
  // event, an item deleted or collapsed, UnselectAll.  Starts at 1.
  unsigned GetSelectionChanges() const { return m_selectionChanges; }
  void UnselectAll() override;

  // The order of two labels as described above: negative, 0 or positive.
  // 0 only for identical labels.
  static int CompareLabels(const wxString &a, const wxString &b);

 protected:
  int OnCompareItems(const wxTreeItemId &a, const wxTreeItemId &b) override;

 private:
  // Binds the events that count as selection changes (each skipped, so it
  // still reaches the handlers above the control).
  void CountSelectionChanges();
  void OnSelectionMayChange(wxTreeEvent &event);

  unsigned m_selectionChanges = 1;

  wxDECLARE_DYNAMIC_CLASS(MyTreeCtrlCat);
};
