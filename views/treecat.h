// MyTreeCat: the category tree's event handler.  The main window pushes it
// onto the panel that holds the tree, the quick-find box and the two assign
// buttons, and owns it.  Each tree item carries its MyCategory record as item
// data; the tree never owns or deletes a record.
#pragma once

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/treebase.h>

class MyKivora;
class wxBitmapButton;
class wxTextCtrl;
class wxTreeCtrl;
class wxWindow;

class MyTreeCat : public wxEvtHandler {
 public:
  // Finds below `panel` by their MyFrameIds identifiers the quick-find box, the
  // assign and unassign buttons and the tree; gives the tree the tree's
  // accelerator table and the catalogue's image list (not owned by the tree).
  // Adds no item, does not push itself, reports no failure.  The four controls
  // must exist below the panel; a missing one leaves its pointer null.
  MyTreeCat(MyKivora *kivora, wxWindow *panel);
  // Detaches every record from its tree item (ClearItems on the root item),
  // so that the tree control never deletes a category.  Writes into the
  // catalogue's categories: the catalogue must still exist.
  ~MyTreeCat() override;

  // Makes `folder` (native separators) a catalogued location: key
  // "dir||Locations/" + path, made with MyKivora::FindOrAddCategory passing
  // `scanSubfolders`, then MyKivora::ApplyFilter; the folder queued for
  // loading when it exists.  A folder on a CD, DVD or removable medium
  // may first get a CD database (question "Query"); another medium in a drive
  // that still holds catalogued folders of the old one removes the deepest
  // old location on the path, or, when none is left, shows "Warning" and adds
  // nothing.  An empty folder path adds nothing.  Always returns 0.
  int AddFolder(const wxString &folder, bool scanSubfolders);

  // Detaches the record of `item` and of every item below it (item data set
  // to none, the record's item id reset), then deletes the item's children.
  // The item itself stays, without data.  An invalid id does nothing.
  void ClearItems(const wxTreeItemId &item);

  // Command identifiers, ascending in this order; allocated once at start-up.
  static const long ID_FILTER;
  static const long ID_EXCLUDE;
  static const long ID_NEWSUBCATEGORY;
  static const long ID_SORTCHILDREN;
  static const long ID_MOVEUP;
  static const long ID_MOVEDOWN;
  static const long ID_NEWROOT;
  static const long ID_ADDFOLDER;
  static const long ID_FINDFOLDERS;
  static const long ID_REMOVEFOLDER;
  static const long ID_DELETECATEGORY;
  static const long ID_ADDPHOTOS;
  static const long ID_REMOVEPHOTOS;

  wxTextCtrl *m_textCtrlQFind = nullptr;          // not owned
  wxBitmapButton *m_bitmapButtonAssign = nullptr; // not owned
  wxBitmapButton *m_bitmapButtonUnassign = nullptr; // not owned
  MyKivora *m_kivora;                             // not owned
  wxTreeCtrl *m_treeCtrlCat = nullptr;            // not owned
  wxTreeItemId m_dragItem;     // item being dragged; invalid otherwise
  wxTreeItemId m_pendingItem;  // label edit to finish at idle; invalid: none
  wxString m_findText;         // quick-find text, lower-cased
  wxArrayString m_cdDrives;    // drives media folders were added from
  wxArrayString m_cdVolumes;   // volume id per entry of m_cdDrives
  int m_pendingCategory = -1;
  int m_filterVersion = -1;    // copy of MyKivora::m_filterVersion
  int m_dataVersion = 0;       // copy of MyKivora::m_dataVersion

 private:
  // Another medium is in `drive`: removes the deepest catalogued location on
  // `path` with its subtree, its tree items and the drive's entries.  False
  // when no location on the path is left (nothing is changed then).
  bool RemoveOldMedium(const wxString &path, const wxString &drive);

  wxDECLARE_EVENT_TABLE();
};
