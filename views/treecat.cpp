// The category tree: identifiers, event table, construction and destruction.
#include "views/treecat.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <wx/accel.h>
#include <wx/bmpbuttn.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "files/volume.h"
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
EVT_IDLE(MyTreeCat::OnIdle)
EVT_TREE_BEGIN_LABEL_EDIT(wxID_ANY, MyTreeCat::OnBeginLabelEdit)
EVT_TREE_END_LABEL_EDIT(wxID_ANY, MyTreeCat::OnEndLabelEdit)
EVT_TREE_ITEM_RIGHT_CLICK(wxID_ANY, MyTreeCat::OnItemRightClick)
EVT_TREE_ITEM_ACTIVATED(wxID_ANY, MyTreeCat::OnItemActivated)
EVT_MENU(ID_FILTER, MyTreeCat::OnMenuFilter)
EVT_MENU(ID_EXCLUDE, MyTreeCat::OnMenuFilter)
EVT_MENU_RANGE(ID_NEWSUBCATEGORY, ID_DELETECATEGORY, MyTreeCat::OnMenuCategory)
EVT_MENU_RANGE(ID_ADDPHOTOS, ID_REMOVEPHOTOS, MyTreeCat::OnMenuAssign)
EVT_TREE_BEGIN_DRAG(wxID_ANY, MyTreeCat::OnBeginDrag)
EVT_TREE_END_DRAG(wxID_ANY, MyTreeCat::OnEndDrag)
wxEND_EVENT_TABLE()

namespace {

// Turns off glibc's fast bins for the whole process, once.  glibc keeps a
// freed chunk of up to 128 bytes in a fast bin, unmerged with its free
// neighbours and handed out again last freed first (the per-thread cache in
// front of the bins, seven chunks of each size, stays).  Clearing the
// category tree frees tens of thousands of such chunks (every item's label)
// between the larger ones of the items themselves, which then cannot merge
// either; the synchronisation that follows took the labels back from all
// over the heap and cut the items from the scattered holes, so that at
// 20,000 categories its allocations and the walk of the new tree missed the
// caches at nearly every item (the full synchronisation of the deep tree in
// the bench: about 8 to 9 ms, 3.2 to 5.9 ms without fast bins, 1,000
// categories alike either way).  Without them freed chunks merge at once and
// the new items are cut from whole runs of memory, in the order they are
// made.  Elsewhere (no glibc) nothing happens.
void KeepFreedSmallChunksMerged()
{
#if defined(__GLIBC__)
  static const bool once = [] { return mallopt(M_MXFAST, 0) == 1; }();
  (void)once;
#endif
}

} // namespace

MyTreeCat::MyTreeCat(MyKivora *kivora, wxWindow *panel)
    : m_chooseFolder(ChooseFolderByDialog), m_kivora(kivora), m_volumeIdOf(GetVolumeId)
{
  KeepFreedSmallChunksMerged();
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
  // The buttons' clicks reach the panel, and so this handler, by bubbling.
  Bind(wxEVT_BUTTON, &MyTreeCat::OnButtonAssign, this, MyFrameIds::ID_BITMAPBUTTONASSIGN);
  Bind(wxEVT_BUTTON, &MyTreeCat::OnButtonUnassign, this, MyFrameIds::ID_BITMAPBUTTONUNASSIGN);
  // So do the find box's text events.
  Bind(wxEVT_TEXT, &MyTreeCat::OnTextQFind, this, MyFrameIds::ID_TEXTCTRLQFIND);
  Bind(wxEVT_TEXT_ENTER, &MyTreeCat::OnTextEnterQFind, this, MyFrameIds::ID_TEXTCTRLQFIND);
  // Every item the tree deletes is announced; a pending label edit or a drag
  // on it is dropped (treecat_edit.cpp).  Bound on the tree, where the event
  // starts: every event that passes the panel (at each idle pass the idle
  // event and the update-UI event of each of its windows) is compared with
  // each entry bound on this handler, and the deletions concern the tree
  // alone.
  if (m_treeCtrlCat)
    m_treeCtrlCat->Bind(wxEVT_TREE_DELETE_ITEM, &MyTreeCat::OnItemDeleted, this);
}

MyTreeCat::~MyTreeCat()
{
  // Deleting a tree item deletes its item data; the records belong to the
  // catalogue, so every one is detached before the tree can delete anything.
  if (m_treeCtrlCat) {
    ClearItems(m_treeCtrlCat->GetRootItem());
    m_treeCtrlCat->Unbind(wxEVT_TREE_DELETE_ITEM, &MyTreeCat::OnItemDeleted, this);
  }
}
