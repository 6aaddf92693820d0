// MyTreeCtrlCat: the category tree control.  On wxGTK the tree is the
// toolkit's generic tree, whose sort compares labels byte by byte with case,
// so "Zebra" would come before "apple".  This subclass gives the sort of the
// children of sorted categories a total order that ignores case: the
// category's name (the label before its last blank, that is without the
// " [n+m]" counts) without case, then the whole label without case, then the
// whole label with case, so two labels compare equal only when they are the
// same.  The main window creates it; the views see a plain wxTreeCtrl*.
#pragma once

#include <wx/treectrl.h>

class MyTreeCtrlCat : public wxTreeCtrl {
 public:
  MyTreeCtrlCat() = default;
  MyTreeCtrlCat(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size, long style,
                const wxValidator &validator, const wxString &name)
      : wxTreeCtrl(parent, id, pos, size, style, validator, name)
  {
  }

  // The order of two labels as described above: negative, 0 or positive.
  // 0 only for identical labels.
  static int CompareLabels(const wxString &a, const wxString &b);

 protected:
  int OnCompareItems(const wxTreeItemId &a, const wxTreeItemId &b) override;

 private:
  wxDECLARE_DYNAMIC_CLASS(MyTreeCtrlCat);
};
