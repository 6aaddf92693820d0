// The category tree: construction, destruction and detaching of records.
#include "views/treecat.h"

#include <wx/accel.h>
#include <wx/bmpbuttn.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "views/frameids.h"
#include "views/viewsupport.h"

// Allocated in this order: the tree's menu events are caught as identifier
// ranges (ID_NEWSUBCATEGORY..ID_DELETECATEGORY, ID_ADDPHOTOS..ID_REMOVEPHOTOS).
const long MyTreeCat::ID_FILTER = wxNewId();
const long MyTreeCat::ID_EXCLUDE = wxNewId();
const long MyTreeCat::ID_NEWSUBCATEGORY = wxNewId();
const long MyTreeCat::ID_SORTCHILDREN = wxNewId();
const long MyTreeCat::ID_MOVEUP = wxNewId();
const long MyTreeCat::ID_MOVEDOWN = wxNewId();
const long MyTreeCat::ID_NEWROOT = wxNewId();
const long MyTreeCat::ID_ADDFOLDER = wxNewId();
const long MyTreeCat::ID_FINDFOLDERS = wxNewId();
const long MyTreeCat::ID_REMOVEFOLDER = wxNewId();
const long MyTreeCat::ID_DELETECATEGORY = wxNewId();
const long MyTreeCat::ID_ADDPHOTOS = wxNewId();
const long MyTreeCat::ID_REMOVEPHOTOS = wxNewId();

wxBEGIN_EVENT_TABLE(MyTreeCat, wxEvtHandler)
wxEND_EVENT_TABLE()

MyTreeCat::MyTreeCat(MyKivora *kivora, wxWindow *panel) : m_kivora(kivora)
{
  m_textCtrlQFind = FindControl<wxTextCtrl>(panel, MyFrameIds::ID_TEXTCTRLQFIND);
  m_bitmapButtonAssign = FindControl<wxBitmapButton>(panel, MyFrameIds::ID_BITMAPBUTTONASSIGN);
  m_bitmapButtonUnassign = FindControl<wxBitmapButton>(panel, MyFrameIds::ID_BITMAPBUTTONUNASSIGN);
  m_treeCtrlCat = FindControl<wxTreeCtrl>(panel, MyFrameIds::ID_TREECTRLCAT);
  if (m_treeCtrlCat) {
    wxAcceleratorEntry entries[4];
    entries[0].Set(wxACCEL_ALT, WXK_UP, ID_MOVEUP);
    entries[1].Set(wxACCEL_ALT, WXK_DOWN, ID_MOVEDOWN);
    entries[2].Set(wxACCEL_NORMAL, WXK_INSERT, ID_NEWSUBCATEGORY);
    entries[3].Set(wxACCEL_NORMAL, WXK_DELETE, ID_DELETECATEGORY);
    m_treeCtrlCat->SetAcceleratorTable(wxAcceleratorTable(4, entries));
    // SetImageList, not AssignImageList: the catalogue owns the list.
    m_treeCtrlCat->SetImageList(m_kivora->m_icons.GetImageList());
  }
  // TODO: bind the quick-find text events and the assign buttons once their
  // handlers exist; until then the controls do nothing here.
}

MyTreeCat::~MyTreeCat()
{
  // Deleting a tree item deletes its item data; the records belong to the
  // catalogue, so every one is detached before the tree can delete anything.
  if (m_treeCtrlCat)
    ClearItems(m_treeCtrlCat->GetRootItem());
}

namespace {

// Detaches the record of `item` and of every item below it, depth first in
// child order.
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

} // namespace

void MyTreeCat::ClearItems(const wxTreeItemId &item)
{
  if (!m_treeCtrlCat || !item.IsOk())
    return;
  DetachRecords(m_treeCtrlCat, item);
  m_treeCtrlCat->DeleteChildren(item);
}
