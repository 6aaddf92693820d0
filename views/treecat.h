// MyTreeCat: the category tree's event handler.  The main window pushes it
// onto the panel that holds the tree, the quick-find box and the two assign
// buttons, and owns it.  Each tree item carries its MyCategory record as item
// data; the tree never owns or deletes a record.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/treebase.h>

#include "catalogue/styles.h"
#include "views/treecat_shown.h"

class MyCategory;
class MyKivora;
class MyTreeCtrlCat;
class wxBitmapButton;
class wxCommandEvent;
class wxIdleEvent;
class wxMenu;
class wxTreeEvent;
class wxTextCtrl;
class wxTreeCtrl;
class wxWindow;

class MyTreeCat : public wxEvtHandler {
 public:
  // Finds below `panel` by their MyFrameIds identifiers the quick-find box, the
  // assign and unassign buttons and the tree; gives the tree the tree's
  // accelerator table and the catalogue's image list (not owned by the tree).
  // Adds no item, does not push itself, reports no failure.  The four controls
  // must exist below the panel; a missing one leaves its pointer null.  With
  // glibc, the first one turns off the allocator's fast bins for the whole
  // process (treecat.cpp says why).
  MyTreeCat(MyKivora *kivora, wxWindow *panel);
  // Detaches every record from its tree item (ClearItems on the root item),
  // so that the tree control never deletes a category.  Writes into the
  // catalogue's categories: the catalogue must still exist.
  ~MyTreeCat() override;

  // Adding folders and media (treecat_folders.cpp).
  //
  // Makes `folder` (native separators) a catalogued location: key
  // "dir||Locations/" + the folder's path, made with
  // MyKivora::FindOrAddCategory passing `scanSubfolders`, then
  // MyKivora::ApplyFilter; the folder queued for loading when it exists.
  // Trailing separators are dropped ("/" itself stays).  A folder on a CD, DVD
  // or removable medium (m_volumeIdOf gives an id) may first get a CD database
  // (question "Query"; only when the program folder is writable) and is
  // linked to it.  Another medium in a drive (mount point) that still holds
  // catalogued folders of the old one removes the deepest old location on the
  // path at or below the mount point, with its subtree and tree items, and
  // the drive is recorded with the new medium at once.  True when the folder
  // is a catalogued location afterwards (made now or found); false when
  // nothing was added: an empty folder path, a path that no category key
  // can hold (IsCatalogueSafeName: '|', '<', '>', a line break; refused
  // with an "Error" box), the root "/" (no location can name it), one of
  // the catalogue's own folders ("_kivora_", a CD database's folder; see
  // IsCataloguesOwnFolder), a folder of a medium whose folders are
  // catalogued at another mount point that still holds it (each refused
  // with an "Error" box, nothing changed), or a location the catalogue
  // could not make.
  bool AddFolder(const wxString &folder, bool scanSubfolders);

  // Items, labels, styles and synchronisation (treecat_items.cpp).
  //
  // Detaches the record of `item` and of every item below it (item data set
  // to none, the record's item id reset), then deletes the item's children.
  // The item itself stays, without data.  An invalid id does nothing.
  void ClearItems(const wxTreeItemId &item);
  // Refreshes one item from its record: text colour, background colour and
  // boldness from the category's style (TreeCatStyle), the image from its
  // icon index, the label (TreeCatLabel).  Each is set only when it differs,
  // so an idle pass over unchanged items repaints nothing.  On the category
  // tree control (MyTreeCtrlCat) the item is not even read when its record's
  // name, counts, style and icon are those it was last refreshed with and no
  // item was written to or deleted by anyone else since.  An item without a
  // record (the hidden root, an invalid id) is left alone.
  void UpdateItem(const wxTreeItemId &item);
  // UpdateItem on every item of the subtree of `item` (the whole tree when the
  // id is invalid), children before their parent, in child order.  The whole
  // tree of the category tree control is refreshed in the order of
  // m_categories instead (the records in memory order, the items not read
  // unless something changed), with the tree walked as well only when that
  // did not meet every item.
  void UpdateAllItems(const wxTreeItemId &item);
  // The item of `category`, made when it has none (with the items of its
  // missing ancestors, from the top down; a root item "Root" is added when
  // the tree has none), with style and label refreshed.  An invalid id for a
  // null category or a tree that is missing.
  wxTreeItemId AddCategoryItems(MyCategory *category);
  // Makes the missing items of the categories below the record of `item` (of
  // every category when the id is invalid) and refreshes the items that
  // exist; with `ensureVisible` the items of categories on the show or
  // excluding list are made visible.  When the walk covered the whole rest of
  // m_categories, the children of every sorted category are sorted
  // (RebuildSubtree).  Never deletes or moves an existing item.
  //
  // Over the whole list (an invalid id, no find text) it takes the
  // catalogue's list of changed categories (MyKivora::m_categoryChanges) and,
  // when that list can be trusted to hold every record whose item no longer
  // shows it (treecat_changes.cpp), visits only those records and sorts only
  // the sorted parents among them and of them; otherwise it walks every
  // record.  Either way the result is the same tree and list.
  void SyncItems(const wxTreeItemId &item, bool ensureVisible);
  // Sorts the children of the sorted categories of the subtree of `item` (an
  // invalid item: the item of category `index`, or the whole tree for a
  // negative index) and writes the subtree's records back into
  // MyKivora::m_categories in the tree's order from the subtree's first
  // position on.  The index after the subtree.  The subtree's missing items
  // are made first; the records are written only when the tree's subtree
  // holds exactly the records of the list's span (each once), so the list
  // never loses or duplicates a record: otherwise the subtree's items are
  // made again in the list's order and nothing is written.  While a find
  // text is set the tree holds only part of the subtree: then nothing is
  // sorted or written and the items are only relabelled.
  int RebuildSubtree(const wxTreeItemId &item, int index);
  // The first child of `parent`, in child order, whose label before its last
  // blank equals `name` without regard to case; an invalid id when none.
  wxTreeItemId FindChildItem(wxTreeItemId parent, const wxString &name);
  // The number of synchronisations over the whole list (SyncItems with an
  // invalid id and no find text) that walked every record rather than the
  // catalogue's list of changes, since the handler was made.  Tests and the
  // benchmark read it to know which way a synchronisation went.
  unsigned GetWholeWalks() const { return m_wholeWalks; }

  // The idle step (treecat_idle.cpp): copies the tree's selection into
  // MyKivora::m_selectedCategories, enables the assign buttons while a
  // category and a photo are selected, relabels every item when the filter
  // version moved, finishes a label edit, and synchronises the items when the
  // data version moved (not while a label is edited, nor in the idle event
  // that finishes an edit).  Asks for no further idle events.
  void OnIdle(wxIdleEvent &event);

  // Filtering, excluding and assigning (treecat_filter.cpp).
  //
  // ID_FILTER / ID_EXCLUDE: the selected categories go onto the show or the
  // excluding list (event checked; the conflicting flags of descendants and
  // ancestors are cleared) or off both lists (not checked); then the filter
  // is applied.  Sets m_filterModified.  No selection changes nothing.
  void OnMenuFilter(wxCommandEvent &event);
  // Double click or Enter on an item: the selected categories alone form the
  // show list, the filter is applied and ID_CLOSEALL is posted to the main
  // window.  With nothing selected the show list is emptied and the filter
  // applied all the same, so the grid never keeps a filter the tree no
  // longer shows.
  void OnItemActivated(wxTreeEvent &event);
  // ID_ADDPHOTOS / ID_REMOVEPHOTOS: gives the selected categories (system
  // categories skipped) to every selected photo, or takes them away.  Each
  // change lowers m_dataVersion by one; the filter is applied again when a
  // changed category or an ancestor of it is on a list, or when "Modified" is
  // on a list (giving and taking files photos under "Modified").
  void OnMenuAssign(wxCommandEvent &event);
  void OnButtonAssign(wxCommandEvent &event);
  void OnButtonUnassign(wxCommandEvent &event);

  // Quick find (treecat_find.cpp).
  //
  // The find box's text changed: SetFindText with its text, at the next idle
  // event (ApplyQueuedFind), so that keys typed faster than the tree is
  // rebuilt cost one rebuild, not one each; the idle event comes after the
  // toolkit has delivered the input queued so far, so nothing waits longer.
  void OnTextQFind(wxCommandEvent &event);
  // SetFindText with the box's text when a change of it is waiting; called
  // first by the idle step and by the Enter key.
  void ApplyQueuedFind();
  // Stores `text` lower-cased as m_findText, deletes every item (records
  // detached) and makes them again from the root with ensureVisible.  While
  // the text is not empty the tree is narrowed: every location, every
  // category on a list, every category whose name holds the text and the
  // ancestors of these; the first ten matches in the list's order are made
  // visible and get the grey background FindHighlight(), the first is
  // selected.  An empty text gives back the whole tree.
  void SetFindText(const wxString &text);
  // Enter in the find box: nothing while it is empty; otherwise the selected
  // categories (after a find, the first match) are shown as by a double
  // click (OnItemActivated), then the box is emptied, which ends the find.
  void OnTextEnterQFind(wxCommandEvent &event);

  // Drag and drop among siblings (treecat_drag.cpp).
  //
  // Allows the drag only for the one selected item, with no find text, when
  // its parent has more than one item below it (all levels counted);
  // otherwise the drag does not start.
  void OnBeginDrag(wxTreeEvent &event);
  // Moves the dragged category directly before the drop target when both
  // are valid, differ, are siblings and no find text is set: its item is
  // made again there (its subcategories collapsed), the parent's subtree is
  // written back into m_categories (a sorted parent sorts again, undoing the
  // move) and the new item is selected.  Anything else changes nothing.
  void OnEndDrag(wxTreeEvent &event);
  // `item` is being deleted (the Delete key's command works during a drag
  // too): when it is the dragged one, the drag ends, so the drop never
  // reaches a deleted item.  Called by OnItemDeleted.
  void ForgetDeletedDragItem(const wxTreeItemId &item);

  // Label editing (treecat_edit.cpp).
  //
  // Start of an edit: a system category (or an item without a record) is
  // vetoed; otherwise a label edit that ended and is not finished yet is
  // finished first, m_pendingCategory becomes 1 (no synchronisation while the
  // edit box is open) and the item's label becomes the bare name, which the
  // edit box then shows.
  void OnBeginLabelEdit(wxTreeEvent &event);
  // End of an edit: the label, trimmed, becomes the category's name unless
  // it is unchanged (nothing changes, no modified flag), empty, holds '/',
  // '|', '\' or a control character (vetoed silently) or a sibling has it
  // without regard to case (vetoed after the "Stop." message; the category
  // itself does not count, so a case-only rename stands).  Leaves the item to
  // the idle handler (m_pendingItem) in every case, with the rename's index
  // in m_pendingCategory.  Idempotent: a cancelled end that follows a rename
  // of the same item (the generic tree may send two ends) leaves the rename
  // pending; an item without a record (being deleted) changes nothing.
  void OnEndLabelEdit(wxTreeEvent &event);
  // The tree control announces an item's deletion: a pending label edit on
  // that item is dropped (both pending members back to quiet), so the idle
  // handler never uses a dead item, and a drag of it ends
  // (ForgetDeletedDragItem).  Bound on the tree control itself, not on this
  // handler (see the constructor).  Skipped, so others see it too.
  void OnItemDeleted(wxTreeEvent &event);
  // Finishes a label edit that ended (step 4 of the idle handler): the item
  // is relabelled; with a rename pending and no find text, its subtree (its
  // parent's, when the parent keeps its children sorted) is rebuilt from the
  // record's place in m_categories, looked up now (an insertion since the
  // rename may have moved it).  Both pending members go back to quiet.
  // False, doing nothing, when no ended edit is pending or an edit box is
  // still open.
  bool FinishPendingEdit();
  // Whether the tree's in-place label editor exists.
  bool IsEditingLabel() const;

  // Category commands (treecat_commands.cpp).
  //
  // ID_NEWSUBCATEGORY .. ID_DELETECATEGORY: new subcategory or top category
  // (label edited at once), move up or down among the siblings, sort the
  // children once, delete a category, add or find folders through the folder
  // dialog, remove a folder location.  A command whose needs (one selected
  // category, not a system one, ...) are unmet does nothing and asks
  // nothing.  While the label editor is open the event is skipped, so that
  // Insert, Delete and Alt+arrows reach the edit box.
  void OnMenuCategory(wxCommandEvent &event);
  // The folder dialog of "Add folder" and "Find folders with photos": shown
  // with the tree as parent, `message` and the start folder `start`; the
  // chosen folder, or an empty text when cancelled.  Tests replace it.
  std::function<wxString(wxWindow *parent, const wxString &message, const wxString &start)> m_chooseFolder;

  // Context menu (treecat_menu.cpp).
  //
  // Right click: SelectForContextMenu on the clicked item, then the menu of
  // MakeContextMenu pops up at the click; the chosen command comes back as a
  // menu event.
  void OnItemRightClick(wxTreeEvent &event);
  // A right click on an item that is not selected makes it the only
  // selection (the others unselected from the last up, each change
  // announced); on a selected item the selection stays.
  void SelectForContextMenu(const wxTreeItemId &clicked);
  // The context menu for the tree's current selection, its items present,
  // enabled and checked by the selected categories' kinds, their number, the
  // photo selection and the find text.  The caller owns it.
  wxMenu *MakeContextMenu();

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
  bool m_findQueued = false;   // the find box changed since the last find

  // The volume layer AddFolder asks (GetVolumeId, files/volume.h); tests put
  // a fake one here.
  std::function<wxString(const wxString &path, wxString *drive)> m_volumeIdOf;
  // The selection as the idle handler last copied it: the number of
  // selected items, and the tree control's count of selection changes then
  // (0: never copied; the control's count starts at 1).
  size_t m_selectedItems = 0;
  unsigned m_selectionChanges = 0;

 private:
  // Another medium is in `drive` (a mount point): removes the deepest
  // catalogued location on `path` at or below the mount point, with its
  // subtree and its tree items.  False when there is none (nothing changes).
  bool RemoveOldMedium(const wxString &path, const wxString &drive);
  // The folder of a location at another place than `path` and its parents
  // down to the mount point `drive` that is linked to the CD database
  // category one of them would be linked to, and whose place still holds
  // the medium (m_volumeIdOf gives it the same id): the same medium mounted
  // there too.  Empty when there is none.
  wxString MountedElsewhere(const wxString &path, const wxString &drive);
  // Whether the folder `path` (absolute, without trailing separators) is
  // one of the catalogue's own: it has a component named "_kivora_" (in any
  // letter case), or it lies at or below the folder of a CD database
  // location.
  bool IsCataloguesOwnFolder(const wxString &path) const;
  // Makes the missing items of the subtree of `record` (all categories for
  // null), walking m_categories from `start`, and with `refresh` refreshes
  // the items that exist; the index after the walk.  With `sorted`, the
  // positions of the sorted categories walked are appended to it.
  size_t MakeSubtreeItems(MyCategory *record, size_t start, bool ensureVisible, bool refresh,
                          std::vector<size_t> *sorted = nullptr);
  // A child as the order check of a sorted parent sees it: its item, its
  // record, and whether the item shows that record's label (ShowsItsLabel).
  struct Sibling {
    wxTreeItemId item;
    const MyCategory *record = nullptr;
    bool own = false;
  };
  Sibling SiblingOf(const wxTreeItemId &item);
  // Whether `child` sorts after `previous` in the category tree control's
  // order (or equal), the neighbours being children of one item.
  bool InOrder(const Sibling &previous, const Sibling &child);
  // Sorts the sorted children of the subtree of `item` and appends its
  // records in pre-order to `out`, with `refresh` relabelling children
  // before parents.  The children of a sorted category are checked in the
  // same walk that collects them (one comparison per neighbour pair), so an
  // unchanged sorted parent costs one pass over its children, not a sort.
  void CollectSubtree(const wxTreeItemId &item, std::vector<MyCategory *> &out, bool refresh);
  // RebuildSubtree; without `refresh` neither are the items relabelled nor
  // missing ones made (the caller, a synchronisation over the whole list,
  // has just done both).
  int Rebuild(const wxTreeItemId &item, int index, bool refresh);
  // UpdateItem on every item of the subtree of `item` (a valid id), walking
  // the tree: children before their parent, in child order.
  void UpdateSubtreeItems(const wxTreeItemId &item);
  // UpdateItem on the item of every record of the catalogue's list that has
  // one, in the list's order; true when that met every item below the
  // root (the tree control counts its items), false when the tree must be
  // walked as well (or the control does not count).
  bool RefreshListedItems();
  // Asks the memory for what the walk over the list will read some steps
  // after position `i`.
  void PrefetchListed(size_t i);
  // UpdateItem on `item`, whose record is `category` (its own item); with
  // `fresh` the item was just made by AddCategoryItems (the record's label
  // and icon, no colours, not bold), so it is not read.
  void Refresh(MyCategory *category, const wxTreeItemId &item, bool fresh = false);
  // Whether `item`, the item of `category`, shows what Refresh last set on it
  // (the label TreeCatLabel of the record's name and of its values then):
  // the tree control counts writes and no one else wrote to an item since.
  bool ShowsItsLabel(const MyCategory *category, const wxTreeItemId &item);
  // Whether `shown`, an entry of the present epoch, holds the name of
  // `category`: no category was renamed since the name was set or last found
  // equal (CategoryRenames, catalogue/renames.h), the entry was checked in this
  // pass, or the names are equal (then it is noted as found equal).
  bool KnowsName(TreeCatShownTable::Entry &shown, const MyCategory &category);
  // The category tree control when m_treeCtrlCat is one (it counts the
  // writes to its items), else null.
  MyTreeCtrlCat *CountingTree();
  // The child index of `parent` at which a new item with `label` keeps the
  // children of a sorted parent in the control's order, for a
  // synchronisation pass (m_placing); -1: append it (no pass, a plain tree
  // control, or enough items placed under this parent in this pass that one
  // sort at the end costs less than placing each).
  long SortedPlace(const wxTreeItemId &parent, const wxString &label);
  // SyncItems while a find text is set, over the list from `start` within
  // the subtree of `record` (all categories for null): the narrowed tree's
  // rule (treecat_find.cpp).
  void SyncFoundItems(MyCategory *record, size_t start, bool ensureVisible);

  // What a synchronisation pass made of the children of a sorted parent:
  // the number of new ones placed at their sorted places (`at`: the child
  // index of the last one), and whether one was appended instead (then the
  // pass's sort puts them right).
  struct PlacedChildren {
    int placed = 0;
    size_t at = 0;
    bool appendOnly = false;
  };

  // The synchronisation of the whole list from the catalogue's list of
  // changed categories (treecat_changes.cpp).
  //
  // Takes the catalogue's list of changed categories into m_changed; when it
  // can be trusted (below), makes the items of the listed records that have
  // none, refreshes the others, sorts the sorted parents of the listed
  // records and the listed sorted records, and returns true.  False, having
  // done nothing but the take, when the caller must walk every record: a
  // tree control that does not count its writes, `ensureVisible`, no whole
  // walk in the present epoch (m_walkedEpoch: someone else wrote to an item
  // or deleted one since, or there was none), someone else took the list
  // since this handler did, a style changed since the last whole walk, or
  // the list holds so many records that the walk in memory order costs less.
  // To be called in a whole synchronisation pass (m_placing set).
  bool SyncChangedItems(bool ensureVisible);
  // To be called at the end of a whole synchronisation that began in
  // `epoch`: when nobody else wrote to an item since (the epoch stands),
  // every item shows its record now, so the next one may trust the list of
  // changes (m_walkedEpoch, m_stylesWalked).
  void NoteWholeWalk(unsigned epoch);
  // A sorted parent under which exactly one child was placed at its sorted
  // place in this pass, and whose children stood in order (m_ordered) when
  // the list last took the tree's order: the new child's records (it and
  // those below it, at the end of the parent's span in the list, where the
  // catalogue put them) are moved before the next sibling's, which is what
  // RebuildSubtree would write, without reading every child.  False, with
  // nothing changed, when any of that does not hold (then RebuildSubtree
  // does it).  Only ever moves records within the list, so the list keeps
  // every record once whatever happened.
  bool MovePlacedChild(MyCategory *parent, const PlacedChildren &placed);
  // Whether the children of `parent`, `children` of them, are known to
  // stand in the control's order with the list holding them in that order:
  // they were found or put in order by a rebuild in this epoch (m_ordered)
  // and none was made or relabelled since but by placing it at its sorted
  // place.
  bool KnowsOrderOf(const MyCategory *parent, size_t children);
  // Starts a new epoch when there is none or someone else wrote to or
  // deleted an item since the last write this handler knows of; then every
  // entry of m_shown is stale.
  void KeepEpoch(MyTreeCtrlCat &counting);

  // What Refresh last set on an item, by record: the item and the record's
  // values its looks were made from, and the epoch in which that holds:
  // while the control's count of item writes is m_itemWritesSeen (Refresh's
  // own writes are taken into it).  Any other write starts a new epoch.
  TreeCatShownTable m_shown;
  // Each style as Refresh last saw it, and its version: an entry made with a
  // style's version holds while the style is unchanged.
  CategoryStyle m_stylesSeen[STYLE_COUNT];
  unsigned m_styleVersions[STYLE_COUNT] = {1, 1, 1, 1, 1, 1};
  unsigned m_shownEpoch = 0;
  unsigned m_itemWritesSeen = 0;
  wxTreeCtrl *m_countingFor = nullptr; // the control CountingTree last cast
  MyTreeCtrlCat *m_counting = nullptr;
  // The sorted parents whose children were found or made in order, by
  // record: the epoch then and their number since (the new items put at
  // their sorted places by a synchronisation counted in).  Holds while the
  // epoch lasts (nobody else wrote to or deleted an item) and the parent has
  // that many children: Refresh forgets a parent when it writes the label of
  // one of its children, AddCategoryItems when it appends a child.  Then the
  // next rebuild need not compare the children again.
  struct OrderedChildren {
    unsigned epoch = 0;
    size_t children = 0;
  };
  std::unordered_map<const MyCategory *, OrderedChildren> m_ordered;
  unsigned m_labelWrites = 0; // labels Refresh wrote, ever
  // The count of renames (CategoryRenames) at the end of the last walk that
  // refreshed every record with an item: while it stands, the walks need
  // not ask the memory for the records' names ahead of them.
  unsigned m_renamesWalked = 0;
  // The synchronisation pass under way (0: none): an entry of m_shown whose
  // `pass` is this was checked against its record in this pass, and nothing
  // renames a category during one.  m_passes numbers the passes.
  unsigned m_pass = 0;
  unsigned m_passes = 0;
  // Whether the pass marks the entries it checks (`pass`): only once the
  // walk has met a sorted category, whose children (after it in the list)
  // the sorting pass compares by their names; the entries of a tree with
  // no sorted category are only read.
  bool m_markPass = false;
  // The sorted parents that got new items in the current synchronisation
  // pass, by parent item; null outside a pass.
  std::unordered_map<void *, PlacedChildren> *m_placing = nullptr;
  // The catalogue's list of changed categories as last taken (its storage
  // kept for the next take; emptied after use).
  std::vector<MyCategory *> m_changed;
  // The epoch in which the last whole synchronisation left every item
  // showing its record (0: none); the catalogue's count of takes of its
  // list of changes after this handler's last take; the styles then.
  unsigned m_walkedEpoch = 0;
  unsigned m_changesTaken = 0;
  unsigned m_wholeWalks = 0;
  CategoryStyle m_stylesWalked[STYLE_COUNT];

  wxDECLARE_EVENT_TABLE();
};

// The label of a category's item: its name, " [", the photos that carry it
// directly ("%d", left out when 0), the assignments below it ("+%d", left out
// when 0), "]": "Paris [12]", "France [3+12]", "France [+12]", "France []".
wxString TreeCatLabel(const MyCategory &category);
// The style (STYLE_FILTER ... in catalogue/styles.h) of a category with
// `flags`, by the first rule that holds: on the show list Filter, on the
// excluding list Exclude, Lost, automatic Auto, another program-made
// category Location, else Normal.
int TreeCatStyle(uint32_t flags);
// The background of the first matches of the quick find: light grey.
wxColour FindHighlight();
// The folder the folder dialog starts in for `category`: for a location its
// folder (a CD database's below the program folder); for another category
// its parent path without the top category, then its name ("Places" gives
// <program folder>/Places, "Places/France/Paris" <program folder>/France/Paris,
// "Locations" <program folder>/Locations).  Made absolute against
// CatalogueProgramDir and with "." and ".." resolved, without expanding
// environment variables or "~": a folder named "$HOME" is a folder.
wxString TreeCatFolderDialogStart(const MyCategory &category);
// The folder dialog (default style) with `parent`, `message` and the start
// folder `start`, shown modally: the chosen folder, or an empty text when it
// was cancelled.  MyTreeCat::m_chooseFolder's default.
wxString ChooseFolderByDialog(wxWindow *parent, const wxString &message, const wxString &start);
