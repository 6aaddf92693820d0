// The category tree: the commands that arrange categories and folders (new
// subcategory and top category, move up and down, sort once, delete, add and
// find folders, remove a folder location).  They come from the context menu
// and, four of them, from the tree's accelerators; each works on the tree's
// selection and does nothing, asking nothing, when its needs are unmet.
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/records.h"
#include "files/fileutil.h"
#include "files/programdir.h"
#include "views/treecat.h"
#include "views/viewsupport.h"

namespace {

MyCategory *RecordOf(const wxTreeCtrl *tree, const wxTreeItemId &item)
{
  return item.IsOk() ? static_cast<MyCategory *>(tree->GetItemData(item)) : nullptr;
}

// The one selected item that carries a record; an invalid id when none or
// several items are selected.
wxTreeItemId SingleSelection(const wxTreeCtrl *tree)
{
  wxArrayTreeItemIds selected;
  if (tree->GetSelections(selected) != 1 || !RecordOf(tree, selected[0]))
    return wxTreeItemId();
  return selected[0];
}

bool AskYesNo(wxWindow *parent, const wxString &text)
{
  return wxMessageBox(text, _("Stop."), wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}

// `path` (native) made absolute against `base` and with "." and ".."
// resolved.  Environment variables and "~" stay as they are: they are
// names of folders here, never expanded.
wxString AbsoluteFolder(const wxString &path, const wxString &base)
{
  // Joined by hand: the toolkit's file names take a path that begins with
  // "~" for an absolute one (the home folder) and would not put the base in
  // front of it.
  const wxString full = path.StartsWith(wxFILE_SEP_PATH) ? path : base + wxFILE_SEP_PATH + path;
  wxFileName name = wxFileName::DirName(full);
  name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT);
  return name.GetPath();
}

// Whether `folder` lies strictly inside `top` (both absolute and
// normalised): the only folders a removed CD database may take along.
bool StrictlyInside(const wxString &folder, const wxString &top)
{
  const wxString prefix = top.EndsWith(wxFILE_SEP_PATH) ? top : top + wxFILE_SEP_PATH;
  return folder.length() > prefix.length() && folder.StartsWith(prefix);
}

} // namespace

wxString TreeCatFolderDialogStart(const MyCategory &category)
{
  const wxString programDir = CatalogueProgramDir();
  // A location's own folder.  The parent path without its first component
  // would do on a system with drive letters, where the path below
  // "Locations" begins with the drive; here it lacks the leading "/" and
  // would land below the program folder.
  if (category.m_flags & CAT_FOLDER)
    return AbsoluteFolder(category.GetFolderPath(), programDir);
  wxString relative;
  const int first = category.m_path.Find('/');
  if (first != wxNOT_FOUND)
    relative = category.m_path.substr(static_cast<size_t>(first) + 1) + "/";
  relative += category.m_name;
  relative.Replace("/", wxString(wxFILE_SEP_PATH));
  return AbsoluteFolder(relative, programDir);
}

wxString ChooseFolderByDialog(wxWindow *parent, const wxString &message, const wxString &start)
{
  wxDirDialog dialog(parent, message, start, wxDD_DEFAULT_STYLE);
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

namespace {

// "New subcategory" (below the selected item) and "New root category".
void NewCategory(MyTreeCat &view, bool root)
{
  wxTreeCtrl *tree = view.m_treeCtrlCat;
  MyKivora &kivora = *view.m_kivora;
  wxTreeItemId parent;
  wxString base, prefix;
  if (root) {
    parent = tree->GetRootItem();
    if (!parent.IsOk())
      parent = tree->AddRoot("Root");
    base = _("Root");
    prefix = "||";
  } else {
    parent = SingleSelection(tree);
    MyCategory *category = RecordOf(tree, parent);
    if (!category || (category->m_flags & CAT_SYSTEM))
      return;
    base = category->m_name;
    // Without the filter prefix, with "%" and the kind: the new category is
    // sorted and of the same kind when its parent is.
    prefix = category->GetKey(false);
  }

  // The first free "New <base> <k>": no child item reads so (counts aside,
  // case aside), and no category of that key exists where the tree shows
  // none (a narrowed tree), so the new item never shares a record.
  wxString name;
  for (int k = 1;; ++k) {
    name = wxString::Format(_("New %s %d"), base, k);
    if (view.FindChildItem(parent, name).IsOk())
      continue;
    MyCategory probe(prefix + "/" + name, nullptr);
    if (kivora.m_sortedCategories.Index(&probe) < 0)
      break;
  }

  // A category too deep or too long for the folder databases' reader is not
  // made: the photos given it would lose it at the next start.
  if (!DatabaseTakesKey(prefix + "/" + name))
    return;
  const int index = kivora.FindOrAddCategory(prefix + "/" + name, false, nullptr);
  if (index < 0 || static_cast<size_t>(index) >= kivora.m_sortedCategories.GetCount())
    return;
  MyCategory *category = kivora.m_sortedCategories[static_cast<size_t>(index)];
  if (category->GetId().IsOk())
    return; // cannot happen after the search above; a record never gets two items
  const wxTreeItemId item = tree->AppendItem(parent, name, category->m_icon, -1, category);
  view.UpdateItem(item);
  tree->EnsureVisible(item);
  tree->EditLabel(item);
}

// "Move up" and "Move down": the selected category changes places with its
// previous or next sibling.
void Move(MyTreeCat &view, bool up)
{
  wxTreeCtrl *tree = view.m_treeCtrlCat;
  const wxTreeItemId selected = SingleSelection(tree);
  if (!selected.IsOk() || !view.m_findText.empty())
    return;
  const wxTreeItemId other = up ? tree->GetPrevSibling(selected) : tree->GetNextSibling(selected);
  MyCategory *moved = RecordOf(tree, selected);
  MyCategory *neighbour = RecordOf(tree, other);
  if (!other.IsOk() || !moved || !neighbour)
    return;

  tree->SelectItem(selected, false);
  view.ClearItems(selected);
  view.ClearItems(other);
  // Each record follows its data to the other item (SetItemData gives the
  // record the item's id).
  tree->SetItemData(other, moved);
  tree->SetItemData(selected, neighbour);
  view.SyncItems(selected, false);
  view.SyncItems(other, false);
  // The labels first: a sorted parent's sort compares them as they stand.
  view.UpdateItem(selected);
  view.UpdateItem(other);
  // The new order reaches the catalogue's list; a sorted parent sorts its
  // children back, so the move has no lasting effect there.
  MyCategory *parent = moved->m_parent;
  view.RebuildSubtree(parent ? parent->GetId() : wxTreeItemId(), -1);

  const wxTreeItemId now = moved->GetId();
  if (now.IsOk()) {
    tree->SelectItem(now, true);
    tree->EnsureVisible(now);
  }
  view.m_kivora->m_filterModified = true;
}

// "Sort children": once; the category does not keep them sorted.
void SortChildren(MyTreeCat &view)
{
  wxTreeCtrl *tree = view.m_treeCtrlCat;
  const wxTreeItemId selected = SingleSelection(tree);
  MyCategory *category = RecordOf(tree, selected);
  if (!category)
    return;
  const bool wasSorted = (category->m_flags & CAT_SORTED) != 0;
  category->m_flags |= CAT_SORTED;
  view.RebuildSubtree(selected, -1);
  view.m_kivora->m_filterModified = true;
  if (!wasSorted)
    category->m_flags &= ~CAT_SORTED;
}

// Takes the item of `category` and its subtree out of the tree and the
// category with its subtree out of the catalogue (records deleted); the
// records are detached first, so the tree deletes none of them.
void RemoveWithItem(MyTreeCat &view, MyCategory *category)
{
  const wxTreeItemId item = category->GetId();
  if (item.IsOk())
    view.ClearItems(item);
  view.m_kivora->RemoveCategory(category, true);
  if (item.IsOk())
    view.m_treeCtrlCat->Delete(item);
  view.m_kivora->ApplyFilter();
  TakeCounter(view.m_filterVersion, view.m_kivora->m_filterVersion);
}

// "Delete category": the selected category with all its subcategories, after
// a question; the photos stay, without them.
void DeleteCategory(MyTreeCat &view)
{
  wxTreeCtrl *tree = view.m_treeCtrlCat;
  const wxTreeItemId selected = SingleSelection(tree);
  MyCategory *category = RecordOf(tree, selected);
  if (!category || (category->m_flags & CAT_SYSTEM))
    return;
  const wxString question =
      wxString::Format(_("Are you sure you want to delete category %s\nand remove all references to it?"),
                       tree->GetItemText(selected));
  if (!AskYesNo(tree, question))
    return;
  RemoveWithItem(view, category);
}

// "Add folder" and "Find folders with photos".
void ChooseAndAddFolder(MyTreeCat &view, bool scanSubfolders)
{
  wxTreeCtrl *tree = view.m_treeCtrlCat;
  MyCategory *category = RecordOf(tree, SingleSelection(tree));
  if (!category)
    return;
  const wxString start = TreeCatFolderDialogStart(*category);
  const wxString message = scanSubfolders ? _("Choose where to start search") : _("Choose folder");
  const wxString chosen = view.m_chooseFolder ? view.m_chooseFolder(tree, message, start) : wxString();
  if (!chosen.empty())
    view.AddFolder(chosen, scanSubfolders);
  view.m_kivora->m_filterModified = true;
}

// "Remove folder": the selected folder location with its subtree, after the
// questions; for a CD database, its folder below the program folder (its
// thumbnails and database) too unless the user keeps it.  Pictures and the
// databases of other folders are never deleted.
void RemoveFolder(MyTreeCat &view)
{
  wxTreeCtrl *tree = view.m_treeCtrlCat;
  const wxTreeItemId selected = SingleSelection(tree);
  MyCategory *category = RecordOf(tree, selected);
  // Only the menu of a folder location sends this; a plain category is never
  // taken for one.
  if (!category || !(category->m_flags & CAT_FOLDER))
    return;
  const wxString label = tree->GetItemText(selected);
  const bool cdDatabase = (category->m_flags & CAT_CD) != 0;
  const wxString question =
      cdDatabase ? wxString::Format(_("Are you sure you want to remove CD folder %s from catalog?"), label)
                 : wxString::Format(_("Are you sure you want to remove folder %s\nand all files in this folder "
                                      "from catalog?\n\nNote: pictures and database will be NOT deleted."),
                                    label);
  if (!AskYesNo(tree, question))
    return;

  const wxString programDir = CatalogueProgramDir();
  const wxString folder = AbsoluteFolder(category->GetFolderPath(), programDir);
  wxString doomed;
  if (cdDatabase && !AskYesNo(tree, _("Do you want to keep local thumbnails and database?\n\nNote: you can reuse "
                                      "them later if necessary."))) {
    // A database folder lies below the program folder; a name such as ".."
    // must never let the deletion reach the program folder or above it.
    if (StrictlyInside(folder, AbsoluteFolder(programDir, programDir)))
      doomed = folder;
  }

  // The drive memory forgets every drive whose mount point goes with this
  // location's subtree (the mount point's own location or one above it).
  if (!cdDatabase)
    for (size_t i = view.m_cdDrives.GetCount(); i-- > 0;) {
      const wxString drive = AbsoluteFolder(view.m_cdDrives[i], programDir);
      if (drive.IsSameAs(folder, false) || drive.Lower().StartsWith(folder.Lower() + wxFILE_SEP_PATH)) {
        view.m_cdDrives.RemoveAt(i);
        view.m_cdVolumes.RemoveAt(i);
      }
    }

  RemoveWithItem(view, category);
  if (!doomed.empty())
    DeleteDirTree(doomed); // a failure is not reported: the category is gone all the same
}

} // namespace

void MyTreeCat::OnMenuCategory(wxCommandEvent &event)
{
  // On GTK the tree's accelerators fire inside its label editor too: the key
  // belongs to the edit box then.
  if (IsEditingLabel()) {
    event.Skip();
    return;
  }
  if (!m_treeCtrlCat)
    return;
  const long id = event.GetId();
  if (id == ID_NEWSUBCATEGORY)
    NewCategory(*this, false);
  else if (id == ID_NEWROOT)
    NewCategory(*this, true);
  else if (id == ID_MOVEUP)
    Move(*this, true);
  else if (id == ID_MOVEDOWN)
    Move(*this, false);
  else if (id == ID_SORTCHILDREN)
    SortChildren(*this);
  else if (id == ID_DELETECATEGORY)
    DeleteCategory(*this);
  else if (id == ID_ADDFOLDER)
    ChooseAndAddFolder(*this, false);
  else if (id == ID_FINDFOLDERS)
    ChooseAndAddFolder(*this, true);
  else if (id == ID_REMOVEFOLDER)
    RemoveFolder(*this);
}
