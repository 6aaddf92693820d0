// The category tree's synchronisation from the catalogue's list of changed
// categories (MyKivora::m_categoryChanges, catalogue/categorychanges.h).
//
// A synchronisation must leave every item showing its record and make the
// items of new records.  Walking the whole list does that by looking at
// every record and at what was last set on its item (m_shown); at 20,000
// categories that walk reads some 2.5 to 4 MB, which no longer stays in the
// processor's caches between two synchronisations, so its cost per record
// grew with the catalogue.  The catalogue lists every record whose name,
// counts, flags or icon its operations change, and every record it makes,
// so a synchronisation after a few changes needs to visit those records
// alone, provided that every other item still shows what this handler last
// set on it from its record.  That holds while:
//
// - the last whole synchronisation left every item showing its record and
//   nobody else wrote to or deleted an item since (m_walkedEpoch is the
//   present epoch: the tree control counts every write to an item's looks
//   and data and every deletion, and this handler takes its own into
//   m_itemWritesSeen);
// - every change since is on the list: this handler was the last to take it
//   (the list counts its takes), and the styles are those of that walk (the
//   Options dialog changes them in place);
// - no first synchronisation is asked for (ensureVisible: every listed
//   category is to be made visible, changed or not).
//
// Otherwise, and when the list is long (the walk in memory order is then
// the cheaper), every record is walked as before.  The flags the views set
// themselves reach the items without the list: the filter commands relabel
// the items they change, and the filter they apply moves m_filterVersion,
// which has the idle step relabel every item.
//
// Sorting: the whole walk rebuilds every sorted category (RebuildSubtree),
// which changes nothing where the children stand in order already.  Here
// only the sorted parents of listed records, and the listed sorted records,
// can have children out of order: a child was made, renamed or got other
// counts (its label, which orders it, changed), or the category was made.
// They are rebuilt deepest first, so that a parent's rebuild finds its
// sorted children's spans written already.  A parent that got one new child
// at its sorted place while its other children stood in order needs only
// that child's records moved in the list (MovePlacedChild), not a rebuild,
// which reads every child: at 20,000 children under one sorted parent that
// is where the time of one new category went.
#include <algorithm>
#include <unordered_map>

#include <wx/treectrl.h>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "catalogue/records.h"
#include "views/treecat.h"
#include "views/treecat_ctrl.h"

namespace {

// Past one listed record in this many categories, and more than
// kFewListed, the list is not trusted for speed: its records are visited
// out of memory order (each a record's line, its entry's line and its index
// slot, none of them asked for ahead), where the whole walk reads the list,
// the records and the entries in order with the memory asked for ahead of
// it.  Measured on the deep tree of 20,000 in the bench, with listed
// records whose values came back to what they were: about 120 ns a listed
// record against 37 ns a record of the whole walk.
constexpr size_t kWalkEveryRecordPerListed = 4;
constexpr size_t kFewListed = 64;

// How deep `category` lies: 0 for a top category.
int DepthOf(const MyCategory *category)
{
  int depth = 0;
  for (const MyCategory *up = category->m_parent; up; up = up->m_parent)
    ++depth;
  return depth;
}

bool SameStyle(const CategoryStyle &a, const CategoryStyle &b)
{
  return a.m_foreground == b.m_foreground && a.m_background == b.m_background && a.m_bold == b.m_bold;
}

} // namespace

bool MyTreeCat::SyncChangedItems(bool ensureVisible)
{
  CategoryChanges &changes = m_kivora->m_categoryChanges;
  const bool takenByUs = changes.Takes() == m_changesTaken;
  changes.Take(m_changed);
  m_changesTaken = changes.Takes();

  MyTreeCtrlCat *counting = CountingTree();
  const size_t n = m_kivora->m_categories.size();
  bool trusted = counting && takenByUs && !ensureVisible && m_walkedEpoch != 0 && m_walkedEpoch == m_shownEpoch &&
                 counting->GetItemWrites() == m_itemWritesSeen && m_placing &&
                 (m_changed.size() <= kFewListed || m_changed.size() * kWalkEveryRecordPerListed <= n);
  for (int kind = 0; trusted && kind < STYLE_COUNT; ++kind)
    trusted = SameStyle(m_kivora->m_styles[kind], m_stylesWalked[kind]);
  if (!trusted) {
    m_changed.clear();
    return false;
  }

  // The records, in the order they were first listed: a new category's
  // parent before it, and new siblings in the order the catalogue made them,
  // which is their order in the list (each new child goes after its
  // parent's subtree): their items are appended in that order, as the whole
  // walk appends them.
  std::vector<MyCategory *> sorted;
  for (MyCategory *category : m_changed) {
    if (!category)
      continue; // removed since it was listed
    AddCategoryItems(category); // refreshes an item that exists
    if (category->m_flags & CAT_SORTED)
      sorted.push_back(category);
    if (category->m_parent && (category->m_parent->m_flags & CAT_SORTED))
      sorted.push_back(category->m_parent);
  }
  m_changed.clear();

  // Deepest first, each once.
  std::vector<std::pair<int, MyCategory *>> byDepth;
  byDepth.reserve(sorted.size());
  for (MyCategory *category : sorted)
    byDepth.emplace_back(DepthOf(category), category);
  std::sort(byDepth.begin(), byDepth.end(),
            [](const std::pair<int, MyCategory *> &a, const std::pair<int, MyCategory *> &b) {
              return a.first != b.first ? a.first > b.first : a.second < b.second;
            });
  byDepth.erase(std::unique(byDepth.begin(), byDepth.end()), byDepth.end());
  for (const auto &entry : byDepth) {
    MyCategory *parent = entry.second;
    const wxTreeItemId item = parent->GetId();
    if (!item.IsOk())
      continue;
    const auto placed = m_placing->find(item.GetID());
    if (placed == m_placing->end()) {
      // No child made: with the children known to stand in order, the list
      // holds them in the tree's order already.
      if (!KnowsOrderOf(parent, m_treeCtrlCat->GetChildrenCount(item, false)))
        Rebuild(item, -1, false);
    } else if (!MovePlacedChild(parent, placed->second)) {
      Rebuild(item, -1, false);
    }
  }
  return true;
}

bool MyTreeCat::KnowsOrderOf(const MyCategory *parent, size_t children)
{
  const MyTreeCtrlCat *counting = CountingTree();
  const auto ordered = m_ordered.find(parent);
  return counting && ordered != m_ordered.end() && m_shownEpoch != 0 && ordered->second.epoch == m_shownEpoch &&
         counting->GetItemWrites() == m_itemWritesSeen && ordered->second.children == children;
}

bool MyTreeCat::MovePlacedChild(MyCategory *parent, const PlacedChildren &placed)
{
  MyTreeCtrlCat *counting = CountingTree();
  const wxTreeItemId item = parent->GetId();
  const size_t children = item.IsOk() ? m_treeCtrlCat->GetChildrenCount(item, false) : 0;
  if (!counting || !item.IsOk() || placed.placed != 1 || placed.appendOnly || placed.at >= children)
    return false;
  // The children stood in order when the list last took the tree's order,
  // in this epoch, and the one placed is the only child made since (the
  // count of ordered children grows with each child placed, and an
  // appended child or a label written on a child forgets the parent).
  if (!KnowsOrderOf(parent, children))
    return false;
  auto *child = static_cast<MyCategory *>(m_treeCtrlCat->GetItemData(counting->GetChildAt(item, placed.at)));
  if (!child || child->m_parent != parent)
    return false;

  // In the list: the parent, and the child's records (it and those below
  // it, which follow it) at the end of the parent's span, where the
  // catalogue puts a new child.
  MyCategoryArray &list = m_kivora->m_categories;
  const auto parentAt = std::find(list.begin(), list.end(), parent);
  if (parentAt == list.end())
    return false;
  const auto childAt = std::find(parentAt + 1, list.end(), child);
  if (childAt == list.end())
    return false;
  auto blockEnd = childAt + 1;
  while (blockEnd != list.end() && IsBelow(*blockEnd, child))
    ++blockEnd;
  if (blockEnd != list.end() && IsBelow(*blockEnd, parent))
    return false; // not at the end of the span: the rebuild sorts it out

  // The last child stays where it is; any other goes before the records of
  // the sibling that follows it in the tree.
  if (placed.at + 1 == children)
    return true;
  auto *next = static_cast<MyCategory *>(m_treeCtrlCat->GetItemData(counting->GetChildAt(item, placed.at + 1)));
  if (!next || next->m_parent != parent)
    return false;
  const auto nextAt = std::find(parentAt + 1, childAt, next);
  if (nextAt == childAt)
    return false;
  std::rotate(nextAt, childAt, blockEnd);
  return true;
}

void MyTreeCat::NoteWholeWalk(unsigned epoch)
{
  MyTreeCtrlCat *counting = CountingTree();
  if (counting && epoch != 0 && m_shownEpoch == epoch && counting->GetItemWrites() == m_itemWritesSeen) {
    m_walkedEpoch = epoch;
    for (int kind = 0; kind < STYLE_COUNT; ++kind)
      m_stylesWalked[kind] = m_kivora->m_styles[kind];
  } else {
    m_walkedEpoch = 0;
  }
}
