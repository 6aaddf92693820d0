// The category tree: items, their labels and styles, synchronisation with
// the catalogue's category list, and writing the tree's order back into it.
//
// The tree holds no data of its own: each item carries its MyCategory record
// as item data, and the record knows its item through the item data's id.
// The catalogue's list m_categories is in tree pre-order; the tree follows it
// (SyncItems), and sorting or moving among siblings in the tree reaches the
// list through RebuildSubtree.
#include <algorithm>
#include <unordered_map>

#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "catalogue/renames.h"
#include "catalogue/records.h"
#include "catalogue/styles.h"
#include "views/treecat.h"
#include "views/treecat_ctrl.h"

namespace {

// Appends `value` in decimal ("%d") to `label`.  wxString's operator<< goes
// through a printf-style format and the locale's conversion of narrow
// literals, which made the labels the larger part of a synchronisation.
void AppendNumber(wxString &label, int value)
{
  wchar_t digits[12];
  size_t n = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    label += L'-';
  while (n > 0)
    label += digits[--n];
}

} // namespace

wxString TreeCatLabel(const MyCategory &category)
{
  wxString label;
  label.reserve(category.m_name.length() + 16);
  label += category.m_name;
  label += wxS(" [");
  if (category.m_count != 0)
    AppendNumber(label, category.m_count);
  if (category.m_subCount != 0) {
    label += L'+';
    AppendNumber(label, category.m_subCount);
  }
  label += L']';
  return label;
}

int TreeCatStyle(uint32_t flags)
{
  if (flags & CAT_FILTER)
    return STYLE_FILTER;
  if (flags & CAT_EXCLUDE)
    return STYLE_EXCLUDE;
  if (flags & CAT_LOST)
    return STYLE_LOST;
  if (flags & CAT_AUTO)
    return STYLE_AUTO;
  if (flags & CAT_SYSTEM)
    return STYLE_LOCATION;
  return STYLE_NORMAL;
}

namespace {

MyCategory *RecordOf(const wxTreeCtrl *tree, const wxTreeItemId &item)
{
  return item.IsOk() ? static_cast<MyCategory *>(tree->GetItemData(item)) : nullptr;
}

// Whether `category` lies below `ancestor` (at any depth).
bool IsBelow(const MyCategory *category, const MyCategory *ancestor)
{
  for (const MyCategory *up = category->m_parent; up; up = up->m_parent)
    if (up == ancestor)
      return true;
  return false;
}

// Detaches the record of `item` and of every item below it, depth first in
// child order.  The generic tree's SetItemData(item, nullptr) leaves the old
// record's id as it was, so the id is reset here by hand.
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

// Deletes the items below `item`, which stays without children: last made
// first, that is the children of each item from the last to the first, each
// after its own subtree.  The generic tree's DeleteChildren frees a
// subtree's items in post-order, the first child's subtree first, and the
// allocator hands that memory to the next synchronisation, which makes the
// items in pre-order: at 20,000 categories the allocator's reads of its free
// lists and the walk of the new tree then jumped over the whole heap and
// missed the caches at nearly every item.  Freed last made first, the memory
// comes back in the order it was first handed out.
//
// One Delete takes the item out of its parent's child array by a search from
// the front, so past kOneByOne children a parent's children go together, by
// DeleteChildren (first to last; their subtrees still last made first):
// a parent of thousands costs no square.  With `keepChildren` only the
// children's subtrees go and the children stay.  `scratch` holds the
// children of the items on the way down; it is left as it was found.
void DeleteBelow(wxTreeCtrl *tree, const wxTreeItemId &item, bool keepChildren, std::vector<wxTreeItemId> &scratch)
{
  constexpr size_t kOneByOne = 64;
  const size_t mark = scratch.size();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie))
    scratch.push_back(child);
  const size_t count = scratch.size() - mark;
  const bool oneByOne = !keepChildren && count <= kOneByOne;
  for (size_t k = mark + count; k > mark; --k) {
    const wxTreeItemId child = scratch[k - 1];
    if (tree->ItemHasChildren(child))
      DeleteBelow(tree, child, false, scratch);
    if (oneByOne)
      tree->Delete(child);
  }
  scratch.resize(mark);
  if (count != 0 && !oneByOne && !keepChildren)
    tree->DeleteChildren(item);
}

} // namespace

void MyTreeCat::ClearItems(const wxTreeItemId &item)
{
  if (!m_treeCtrlCat || !item.IsOk())
    return;
  DetachRecords(m_treeCtrlCat, item);
  // The item's own children go by DeleteChildren, so that the selection
  // moves as it always did: to the item at the next idle time when it lay
  // below.
  std::vector<wxTreeItemId> scratch;
  DeleteBelow(m_treeCtrlCat, item, true, scratch);
  m_treeCtrlCat->DeleteChildren(item);
}

MyTreeCtrlCat *MyTreeCat::CountingTree()
{
  if (m_countingFor != m_treeCtrlCat) {
    m_countingFor = m_treeCtrlCat;
    m_counting = wxDynamicCast(m_treeCtrlCat, MyTreeCtrlCat);
    m_shownEpoch = 0;
  }
  return m_counting;
}

void MyTreeCat::KeepEpoch(MyTreeCtrlCat &counting)
{
  if (m_shownEpoch != 0 && counting.GetItemWrites() == m_itemWritesSeen)
    return;
  m_shownEpoch = m_shownEpoch + 1 == 0 ? 1 : m_shownEpoch + 1; // never 0
  m_itemWritesSeen = counting.GetItemWrites();
  if (m_shown.Size() > 2 * m_kivora->m_categories.size() + 64) {
    m_shown.Clear(); // records deleted since: forget them
    m_ordered.clear();
  }
}

void MyTreeCat::UpdateItem(const wxTreeItemId &item)
{
  if (MyCategory *category = m_treeCtrlCat ? RecordOf(m_treeCtrlCat, item) : nullptr)
    Refresh(category, item);
}

bool MyTreeCat::ShowsItsLabel(const MyCategory *category, const wxTreeItemId &item)
{
  const MyTreeCtrlCat *counting = CountingTree();
  if (!counting || m_shownEpoch == 0 || counting->GetItemWrites() != m_itemWritesSeen)
    return false;
  TreeCatShownTable::Entry *shown = m_shown.Find(category);
  return shown && shown->epoch == m_shownEpoch && shown->item == item && KnowsName(*shown, *category);
}

bool MyTreeCat::KnowsName(TreeCatShownTable::Entry &shown, const MyCategory &category)
{
  // No rename since the name was remembered or last found equal, or checked
  // against its record in this synchronisation pass: the name is the one
  // remembered, no need to read the record's.
  const unsigned renames = CategoryRenames();
  if (shown.renames == renames || (m_pass != 0 && shown.pass == m_pass))
    return true;
  if (!shown.name.Equals(category.m_name))
    return false;
  shown.renames = renames; // once after each rename: the next walks read no name
  return true;
}

void MyTreeCat::Refresh(MyCategory *category, const wxTreeItemId &item, bool fresh)
{
  const int kind = TreeCatStyle(category->m_flags);
  const CategoryStyle &style = m_kivora->m_styles[kind];

  // What was set last time still stands when nobody else wrote to an item
  // since: then an unchanged record needs no look at its item.  A
  // synchronisation after one change thus costs a walk over the records,
  // not a label made and compared for each.
  MyTreeCtrlCat *counting = CountingTree();
  TreeCatShownTable::Entry *shown = nullptr;
  if (counting) {
    KeepEpoch(*counting);
    CategoryStyle &seen = m_stylesSeen[kind];
    if (seen.m_foreground != style.m_foreground || seen.m_background != style.m_background ||
        seen.m_bold != style.m_bold) {
      seen = style; // the copies share the colours' data: later checks compare pointers
      ++m_styleVersions[kind];
    }
    shown = &m_shown.FindOrAdd(category);
    if (shown->epoch == m_shownEpoch && shown->item == item && shown->count == category->m_count &&
        shown->subCount == category->m_subCount && shown->icon == category->m_icon &&
        shown->style == kind && shown->styleVersion == m_styleVersions[kind] && KnowsName(*shown, *category)) {
      // Marked only where the sorting pass will compare it again: an
      // unchanged entry is then only read, and the walk over 20,000 records
      // leaves no line of the table to be written back.
      if (m_markPass)
        shown->pass = m_pass;
      return;
    }
  }

  // A fresh item has no colours, is not bold and has the record's icon and
  // label (TreeCatLabel): the same comparisons without reading the item
  // (reading a colour gives the generic tree's item its attributes).
  if (fresh) {
    if (style.m_foreground.IsOk())
      m_treeCtrlCat->SetItemTextColour(item, style.m_foreground);
    if (style.m_background.IsOk())
      m_treeCtrlCat->SetItemBackgroundColour(item, style.m_background);
    if (style.m_bold)
      m_treeCtrlCat->SetItemBold(item, true);
  } else {
    const wxString label = TreeCatLabel(*category);
    if (m_treeCtrlCat->GetItemTextColour(item) != style.m_foreground)
      m_treeCtrlCat->SetItemTextColour(item, style.m_foreground);
    if (m_treeCtrlCat->GetItemBackgroundColour(item) != style.m_background)
      m_treeCtrlCat->SetItemBackgroundColour(item, style.m_background);
    if (m_treeCtrlCat->IsBold(item) != style.m_bold)
      m_treeCtrlCat->SetItemBold(item, style.m_bold);
    if (m_treeCtrlCat->GetItemImage(item) != category->m_icon)
      m_treeCtrlCat->SetItemImage(item, category->m_icon);
    if (m_treeCtrlCat->GetItemText(item) != label) {
      if (counting)
        counting->SetLabelWhenShown(item, label);
      else
        m_treeCtrlCat->SetItemText(item, label);
      ++m_labelWrites;
      if (category->m_parent)
        m_ordered.erase(category->m_parent); // its place among its siblings may change
    }
  }

  if (shown) {
    // FindOrAdd above was the last look-up: the entry has not moved.
    shown->epoch = m_shownEpoch;
    shown->pass = m_pass;
    shown->item = item;
    shown->style = static_cast<int16_t>(kind);
    shown->styleVersion = m_styleVersions[kind];
    shown->icon = category->m_icon;
    shown->count = category->m_count;
    shown->subCount = category->m_subCount;
    shown->name.Assign(category->m_name);
    shown->renames = CategoryRenames();
    m_itemWritesSeen = counting->GetItemWrites(); // this item's writes are known
  }
}

void MyTreeCat::UpdateAllItems(const wxTreeItemId &item)
{
  if (!m_treeCtrlCat)
    return;
  const wxTreeItemId root = m_treeCtrlCat->GetRootItem();
  const wxTreeItemId from = item.IsOk() ? item : root;
  if (!from.IsOk())
    return;
  if (from == root && RefreshListedItems())
    return;
  UpdateSubtreeItems(from);
}

void MyTreeCat::UpdateSubtreeItems(const wxTreeItemId &item)
{
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = m_treeCtrlCat->GetFirstChild(item, cookie); child.IsOk();
       child = m_treeCtrlCat->GetNextChild(item, cookie))
    UpdateSubtreeItems(child);
  UpdateItem(item);
}

void MyTreeCat::PrefetchListed(size_t i)
{
  // Ahead of the walk at i: the record's first bytes (its item id, flags,
  // icon and counts, which may reach into the next line) and its index slot;
  // the remembered entry once its slot has arrived.  The record's name (its
  // header further in the record, its characters in a block of their own)
  // is read only when a category was renamed since the last walk over the
  // whole list; otherwise the entries know the names (KnowsName) and a
  // record costs one or two lines of its own and its entry.  A category
  // file's records lie in memory in the list's order, but their names, the
  // entries and the slots do not.
  constexpr size_t kRecord = 16, kName = 8, kEntry = 4;
  const MyCategoryArray &list = m_kivora->m_categories;
  const size_t n = list.size();
  const bool names = CategoryRenames() != m_renamesWalked;
  if (i + kRecord < n) {
    const MyCategory *ahead = list[i + kRecord];
    __builtin_prefetch(ahead);
    __builtin_prefetch(&ahead->m_subCount);
    if (names)
      __builtin_prefetch(&ahead->m_name);
    m_shown.Prefetch(ahead, false);
  }
  if (names && i + kName < n)
    __builtin_prefetch(list[i + kName]->m_name.wx_str());
  if (i + kEntry < n)
    m_shown.Prefetch(list[i + kEntry], true);
}

bool MyTreeCat::RefreshListedItems()
{
  // The list holds every record the tree can show, and each record knows its
  // item: refreshing the records with an item, in the list's order, refreshes
  // every item when as many were met as the control holds below its root.
  // The list is read in memory order and asked for ahead of the walk, where
  // the tree's walk would read each item and its child array first.  When
  // the count differs (an item whose record is not in the list), the caller
  // walks the tree as well; the items refreshed here cost it a look each.
  MyTreeCtrlCat *counting = CountingTree();
  if (!counting)
    return false;
  const wxTreeItemId root = m_treeCtrlCat->GetRootItem();
  const MyCategoryArray &list = m_kivora->m_categories;
  size_t met = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    PrefetchListed(i);
    MyCategory *category = list[i];
    const wxTreeItemId id = category->GetId();
    if (!id.IsOk())
      continue;
    if (id != root)
      ++met;
    Refresh(category, id);
  }
  m_renamesWalked = CategoryRenames();
  return met + 1 == counting->GetItemCount();
}

wxTreeItemId MyTreeCat::AddCategoryItems(MyCategory *category)
{
  if (!m_treeCtrlCat || !category)
    return wxTreeItemId();
  if (category->GetId().IsOk()) {
    Refresh(category, category->GetId());
    return category->GetId();
  }
  wxTreeItemId parent;
  if (category->m_parent) {
    // An existing parent item is used as it is: refreshing it here would
    // take the quick find's highlight from a matching parent.
    parent = category->m_parent->GetId();
    if (!parent.IsOk())
      parent = AddCategoryItems(category->m_parent);
  } else {
    parent = m_treeCtrlCat->GetRootItem();
    if (!parent.IsOk())
      parent = m_treeCtrlCat->AddRoot("Root");
  }
  if (!parent.IsOk())
    return wxTreeItemId();
  // Under a sorted parent, during a synchronisation, the item goes straight
  // to its sorted place (the label it is about to get decides), so that the
  // sort at the end of the pass finds the children in order and one new
  // category does not re-sort all its siblings.  Otherwise it is appended.
  // AppendItem and InsertItem with data attach the record and give it the
  // item's id.
  // The item is made with its whole label: written afterwards, the generic
  // tree would measure the new text at once with a device context of its
  // own (it measures a label made with the item only when it lays out, all
  // items with one context).
  const wxString label = TreeCatLabel(*category);
  const long place = category->m_parent && (category->m_parent->m_flags & CAT_SORTED)
                         ? SortedPlace(parent, label)
                         : -1;
  const wxTreeItemId item =
      place < 0 ? m_treeCtrlCat->AppendItem(parent, label, category->m_icon, -1, category)
                : m_treeCtrlCat->InsertItem(parent, static_cast<size_t>(place), label, category->m_icon, -1, category);
  if (place >= 0) {
    (*m_placing)[parent.GetID()].at = static_cast<size_t>(place);
    const auto ordered = m_ordered.find(category->m_parent);
    if (ordered != m_ordered.end())
      ++ordered->second.children; // placed by its label: the order holds
  } else if (category->m_parent) {
    m_ordered.erase(category->m_parent);
  }
  if (place < 0 && m_placing) {
    const auto at = m_placing->find(parent.GetID());
    if (at != m_placing->end())
      at->second.appendOnly = true;
  }
  Refresh(category, item, true);
  return item;
}

long MyTreeCat::SortedPlace(const wxTreeItemId &parent, const wxString &label)
{
  // Each placement moves the parent's child array behind the new child
  // (the toolkit's insertion); past this many in one pass a single sort
  // costs less.
  constexpr int kPlacedPerPass = 32;
  MyTreeCtrlCat *counting = CountingTree();
  if (!m_placing || !counting)
    return -1;
  PlacedChildren &placed = (*m_placing)[parent.GetID()];
  if (placed.appendOnly || placed.placed >= kPlacedPerPass) {
    placed.appendOnly = true;
    return -1;
  }
  ++placed.placed;
  // The first child that sorts after the new label, found without walking
  // the children (GetChildAt).  Children out of order (a label that
  // changed) make the place merely plausible; the sort at the end of the
  // pass puts it right.
  size_t low = 0, high = m_treeCtrlCat->GetChildrenCount(parent, false);
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (MyTreeCtrlCat::CompareLabels(m_treeCtrlCat->GetItemText(counting->GetChildAt(parent, mid)), label) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return static_cast<long>(low);
}

size_t MyTreeCat::MakeSubtreeItems(MyCategory *record, size_t start, bool ensureVisible, bool refresh,
                                   std::vector<size_t> *sorted)
{
  const size_t n = m_kivora->m_categories.size();
  size_t i = start;
  for (; i < n; ++i) {
    PrefetchListed(i);
    MyCategory *category = m_kivora->m_categories[i];
    // The list is in pre-order: the first category not below the record
    // ends its subtree.
    if (record && !IsBelow(category, record))
      break;
    if (category->m_flags & CAT_SORTED) {
      if (sorted)
        sorted->push_back(i);
      // Its children follow it in the list: from here on, the entries
      // checked are marked for the sorting pass.
      m_markPass = m_pass != 0;
    }
    if (!refresh && category->GetId().IsOk())
      continue;
    const wxTreeItemId id = AddCategoryItems(category);
    if (ensureVisible && id.IsOk() && (category->m_flags & (CAT_FILTER | CAT_EXCLUDE)))
      m_treeCtrlCat->EnsureVisible(id);
  }
  return i;
}

void MyTreeCat::SyncItems(const wxTreeItemId &item, bool ensureVisible)
{
  const size_t n = m_kivora->m_categories.size();
  if (n == 0 || !m_treeCtrlCat)
    return;
  MyCategory *record = RecordOf(m_treeCtrlCat, item);
  size_t start = 0;
  if (record) {
    const auto at = std::find(m_kivora->m_categories.begin(), m_kivora->m_categories.end(), record);
    if (at == m_kivora->m_categories.end())
      return;
    start = static_cast<size_t>(at - m_kivora->m_categories.begin()) + 1;
  }
  if (!m_findText.empty()) {
    // The narrowed tree of the quick find; its items are never sorted.
    SyncFoundItems(record, start, ensureVisible);
    return;
  }
  // New items are placed among sorted siblings only when the whole list is
  // walked: the sorting pass below, which writes the tree's order back into
  // the list, follows only then.
  std::unordered_map<void *, PlacedChildren> placing;
  if (!record)
    m_placing = &placing;
  // The pass: entries checked in it need no second look at their names.
  struct Pass {
    unsigned &current;
    bool &mark;
    Pass(unsigned &pass, unsigned &passes, bool &markPass) : current(pass), mark(markPass)
    {
      current = ++passes == 0 ? ++passes : passes;
      mark = false;
    }
    ~Pass()
    {
      current = 0;
      mark = false;
    }
  } pass(m_pass, m_passes, m_markPass);
  MyTreeCtrlCat *counting = CountingTree();
  unsigned epoch = 0;
  if (!record) {
    if (counting)
      KeepEpoch(*counting);
    epoch = m_shownEpoch;
    if (SyncChangedItems(ensureVisible)) {
      m_placing = nullptr;
      NoteWholeWalk(epoch);
      return;
    }
    ++m_wholeWalks;
  }
  if (counting)
    m_shown.Reserve(n);
  // The walk notes where the sorted categories stand, so the records need
  // not be read a second time to find them.
  std::vector<size_t> sorted;
  const size_t reached = MakeSubtreeItems(record, start, ensureVisible, true, &sorted);
  m_placing = nullptr;
  if (reached < n)
    return; // the subtree ended before the list: nothing is sorted
  if (!record)
    m_renamesWalked = CategoryRenames(); // every record's entry checked
  // Every item was made and refreshed just now: the rebuilds need not do it
  // again.  A rebuild sorts the sorted categories of its whole subtree and
  // writes the subtree back (the same records in the same span), so the
  // walk goes on after it; the places outside the spans do not move.
  size_t after = start;
  for (const size_t j : sorted) {
    if (j < after || j >= m_kivora->m_categories.size())
      continue;
    MyCategory *category = m_kivora->m_categories[j];
    const int end = Rebuild(category->GetId(), static_cast<int>(j), false);
    after = std::max(j + 1, static_cast<size_t>(std::max(end, 0)));
  }
  if (!record)
    NoteWholeWalk(epoch);
}

MyTreeCat::Sibling MyTreeCat::SiblingOf(const wxTreeItemId &item)
{
  Sibling sibling;
  sibling.item = item;
  sibling.record = RecordOf(m_treeCtrlCat, item);
  sibling.own = sibling.record && ShowsItsLabel(sibling.record, item);
  return sibling;
}

bool MyTreeCat::InOrder(const Sibling &previous, const Sibling &child)
{
  // Sibling names differ without case (the catalogue merges names that do
  // not), and the part of a label before its last blank is the name, so two
  // items that show their own records' labels are ordered by the names
  // alone, without reading the labels.  Equal names and items whose labels
  // someone else set compare by their labels.
  int order = previous.own && child.own
                  ? MyTreeCtrlCat::CompareNames(previous.record->m_name, child.record->m_name)
                  : 0;
  if (order == 0)
    order = MyTreeCtrlCat::CompareLabels(m_treeCtrlCat->GetItemText(previous.item),
                                         m_treeCtrlCat->GetItemText(child.item));
  return order <= 0;
}

void MyTreeCat::CollectSubtree(const wxTreeItemId &item, std::vector<MyCategory *> &out, bool refresh)
{
  MyCategory *record = RecordOf(m_treeCtrlCat, item);
  if (record)
    out.push_back(record);
  // The order check knows the category tree control's comparison only; a
  // plain tree control is always sorted.
  const bool sorted = record && (record->m_flags & CAT_SORTED);
  MyTreeCtrlCat *counting = CountingTree();
  bool check = sorted && counting;
  if (sorted && !check)
    m_treeCtrlCat->SortChildren(item);
  if (check) {
    const auto ordered = m_ordered.find(record);
    if (ordered != m_ordered.end() && ordered->second.epoch == m_shownEpoch && m_shownEpoch != 0 &&
        counting->GetItemWrites() == m_itemWritesSeen &&
        ordered->second.children == m_treeCtrlCat->GetChildrenCount(item, false))
      check = false; // still in the order found last time
  }
  const size_t mark = out.size();
  const unsigned labelWrites = m_labelWrites;
  for (;;) {
    wxTreeItemIdValue cookie;
    Sibling previous;
    bool inOrder = true;
    for (wxTreeItemId child = m_treeCtrlCat->GetFirstChild(item, cookie); child.IsOk();
         child = m_treeCtrlCat->GetNextChild(item, cookie)) {
      if (check) {
        Sibling current = SiblingOf(child);
        if (previous.item.IsOk() && !InOrder(previous, current)) {
          inOrder = false;
          break;
        }
        previous = current;
      }
      // A leaf that is not sorted adds its record and nothing else: no call
      // of its own (under a sorted parent of thousands of children, the
      // calls were a third of the rebuild after one new child).
      if (!refresh) {
        wxTreeItemIdValue inner;
        if (!m_treeCtrlCat->GetFirstChild(child, inner).IsOk()) {
          MyCategory *leaf = RecordOf(m_treeCtrlCat, child);
          if (!leaf || !(leaf->m_flags & CAT_SORTED)) {
            if (leaf)
              out.push_back(leaf);
            continue;
          }
        }
      }
      CollectSubtree(child, out, refresh);
    }
    if (inOrder)
      break;
    // Out of order: sort and collect the children again, from the first.
    out.resize(mark);
    m_treeCtrlCat->SortChildren(item);
    check = false;
  }
  // The collecting may have relabelled children (with `refresh`) after
  // they were compared: the order is what was checked or sorted above only
  // when no label was written since.
  if (sorted && counting && m_labelWrites == labelWrites) {
    OrderedChildren &ordered = m_ordered[record];
    ordered.epoch = m_shownEpoch;
    ordered.children = m_treeCtrlCat->GetChildrenCount(item, false);
  }
  if (refresh)
    UpdateItem(item);
}

int MyTreeCat::RebuildSubtree(const wxTreeItemId &item, int index) { return Rebuild(item, index, true); }

int MyTreeCat::Rebuild(const wxTreeItemId &item, int index, bool refresh)
{
  if (!m_treeCtrlCat)
    return index + 1;
  MyCategoryArray &list = m_kivora->m_categories;
  const int n = static_cast<int>(list.size());

  // The starting point: the item and its record, the item of category
  // `index`, or the root (no record) for an invalid item and a negative index.
  wxTreeItemId from = item;
  MyCategory *record = RecordOf(m_treeCtrlCat, item);
  if (!from.IsOk()) {
    if (index >= 0) {
      if (index >= n)
        return index;
      record = list[static_cast<size_t>(index)];
      from = AddCategoryItems(record);
    } else {
      from = m_treeCtrlCat->GetRootItem();
    }
  }
  if (!from.IsOk())
    return index + 1;

  // The span of the subtree in the list: [first, end).
  int first = 0;
  if (record) {
    if (index < 0 || index >= n || list[static_cast<size_t>(index)] != record) {
      const auto at = std::find(list.begin(), list.end(), record);
      if (at == list.end())
        return index + 1; // a record the catalogue no longer holds
      index = static_cast<int>(at - list.begin());
    }
    first = index;
  }
  int end = record ? first + 1 : 0;
  while (end < n && (!record || IsBelow(list[static_cast<size_t>(end)], record)))
    ++end;

  if (!m_findText.empty()) {
    // The narrowed tree holds only part of the subtree; writing it back
    // would lose and duplicate entries of the list.
    UpdateAllItems(from);
    return end;
  }

  // Categories made since the last synchronisation (automatic filing moves
  // the data version only every 73 photos) have no items yet; without them
  // the tree's subtree would be shorter than the list's span.
  if (refresh)
    MakeSubtreeItems(record, record ? static_cast<size_t>(first) + 1 : 0, false, false);

  std::vector<MyCategory *> order;
  order.reserve(static_cast<size_t>(end - first));
  CollectSubtree(from, order, refresh);

  // Write only when the tree holds exactly the span's records, each once.
  // The common case, the same order as the list, has nothing to write; else
  // only the part between the equal beginning and the equal end is checked.
  bool same = order.size() == static_cast<size_t>(end - first);
  if (same) {
    auto listFrom = list.begin() + first, listTo = list.begin() + end;
    auto treeFrom = order.begin(), treeTo = order.end();
    while (treeFrom != treeTo && *treeFrom == *listFrom) {
      ++treeFrom;
      ++listFrom;
    }
    if (treeFrom == treeTo)
      return end; // already the list's order
    while (*(treeTo - 1) == *(listTo - 1)) {
      --treeTo;
      --listTo;
    }
    // One record moved (a new category put at its sorted place, a move up
    // or down): the rest is the same sequence shifted by one.
    const bool movedUp = *treeFrom == *(listTo - 1) && std::equal(treeFrom + 1, treeTo, listFrom);
    const bool movedDown = !movedUp && *(treeTo - 1) == *listFrom && std::equal(treeFrom, treeTo - 1, listFrom + 1);
    if (!movedUp && !movedDown) {
      std::vector<MyCategory *> inTree(treeFrom, treeTo), inList(listFrom, listTo);
      std::sort(inTree.begin(), inTree.end());
      std::sort(inList.begin(), inList.end());
      same = inTree == inList;
    }
  }
  if (same) {
    std::copy(order.begin(), order.end(), list.begin() + first);
    // The category list's order changed (a drop, a sort): the views that
    // list categories in that order (the information pane) follow the data
    // counter.  The tree's own items stand as they should.
    ++m_kivora->m_dataVersion;
  } else {
    // The tree and the list disagree on what the subtree holds: make the
    // subtree's items again from the list, which keeps its order.
    ClearItems(from);
    if (record)
      m_treeCtrlCat->SetItemData(from, record); // ClearItems detached it too
    MakeSubtreeItems(record, record ? static_cast<size_t>(first) + 1 : 0, false, true);
    UpdateItem(from);
  }
  return end;
}

wxTreeItemId MyTreeCat::FindChildItem(wxTreeItemId parent, const wxString &name)
{
  if (!m_treeCtrlCat || !parent.IsOk())
    return wxTreeItemId();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = m_treeCtrlCat->GetFirstChild(parent, cookie); child.IsOk();
       child = m_treeCtrlCat->GetNextChild(parent, cookie)) {
    const wxString label = m_treeCtrlCat->GetItemText(child);
    const size_t blank = label.find_last_of(' ');
    const wxString own = blank == wxString::npos ? label : label.substr(0, blank);
    if (own.IsSameAs(name, false))
      return child;
  }
  return wxTreeItemId();
}
