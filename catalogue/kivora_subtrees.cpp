// Category tree operations of the catalogue, second half: the operations
// that walk a category's subtree in the pre-order list m_categories (flags,
// paths after a rename) and the removal of a category with its subtree and
// the photos that leave with a folder location.
#include <algorithm>
#include <atomic>

#include "catalogue/kivora.h"
#include "catalogue/kivora_categories.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/renames.h"
#include "catalogue/watch.h"

namespace {

// RenameCategory's count (catalogue/renames.h).
std::atomic<unsigned> g_categoryRenames{0};

// Whether `category` holds every bit of `set` and none of `clear`.
bool CarriesChange(const MyCategory *category, uint32_t set, uint32_t clear)
{
  return (category->m_flags & set) == set && (category->m_flags & clear) == 0;
}

// Sets `set` and clears `clear` on `category`, listed as changed when its
// flags change.
void ChangeFlags(CategoryChanges &changes, MyCategory *category, uint32_t set, uint32_t clear)
{
  const uint32_t flags = (category->m_flags | set) & ~clear;
  if (flags == category->m_flags)
    return;
  category->m_flags = flags;
  changes.Note(category);
}

// Gives the children of category n the parent path of n's full path, each
// put back into the sorted list at its new place, and recomputes the icons of
// n and of its whole subtree.  Returns the index after n's subtree.
int RepathSubtree(MyKivora &kivora, int n)
{
  kivora.UpdateCategoryIcon(n);
  MyCategory *root = kivora.m_categories[n];
  const wxString childPath = root->GetPath();
  int i = n + 1;
  while (i < static_cast<int>(kivora.m_categories.size()) && kivora.m_categories[i]->m_parent == root) {
    MyCategory *child = kivora.m_categories[i];
    // Out before the change: the sorted list finds it by its old path.
    const bool listed = kivora.m_sortedCategories.Remove(child);
    child->m_path = childPath;
    if (listed)
      kivora.m_sortedCategories.Add(child);
    i = RepathSubtree(kivora, i);
  }
  return i;
}

// Removes every entry equal to `category` from `list`.
void EraseAll(MyCategoryArray &list, const MyCategory *category)
{
  list.erase(std::remove(list.begin(), list.end(), category), list.end());
}

// Puts what `photo` (a picture on a read-only CD folder whose location is
// being removed) carries into the record of the same file in its CD database
// location `database`: a record there already, or a new one flagged
// ITEM_CDRECORD and added to the catalogue.  Categories are given quietly;
// the comment is merged.
void ReturnToCdDatabase(MyKivora &kivora, MyKivoraItem *photo, MyCategory *database)
{
  // The database's folder: its path without the first component
  // ("Locations"), relative to the program folder.
  const wxString path = database->GetPath();
  const int slash = path.Find('/');
  const wxString folder = slash == wxNOT_FOUND
                              ? wxString()
                              : CategoryPathToFolder(path.substr(slash + 1), (database->m_flags & CAT_CD) != 0);
  // A record of the same picture still in the database takes the categories
  // and the comment; two records of one file could not both be found.
  const int existing = kivora.FindRecordOfFile(folder, photo->m_name);
  MyKivoraItem *record = existing >= 0 ? kivora.m_photos[existing] : new MyKivoraItem(folder, photo->m_name);
  if (record == photo)
    return;
  kivora.CopyCategories(photo, record, true);
  MergeComment(record, photo->m_comment);
  record->m_flags |= ITEM_CDRECORD;
  if (existing < 0)
    kivora.m_photos.Add(record);
}

} // namespace

int MyKivora::SetSubtreeFlags(int n, uint32_t set, uint32_t clear)
{
  if (n < 0 || n >= static_cast<int>(m_categories.size()))
    return n;
  MyCategory *root = m_categories[n];
  ChangeFlags(m_categoryChanges, root, set, clear);
  int i = n + 1;
  while (i < static_cast<int>(m_categories.size()) && m_categories[i]->m_parent == root)
    i = SetSubtreeFlags(i, set, clear);
  return i;
}

int MyKivora::PropagateSubtreeFlags(int n, uint32_t set, uint32_t clear)
{
  const int count = static_cast<int>(m_categories.size());
  if (n < 0 || n >= count)
    return 0;
  SetSubtreeFlags(n, set, clear);
  if (n == 0)
    return 0;
  int childIndex = n;
  for (MyCategory *parent = m_categories[n]->m_parent; parent; parent = parent->m_parent) {
    // The parent precedes its children in pre-order.
    int p = childIndex - 1;
    while (p >= 0 && m_categories[p] != parent)
      --p;
    if (p < 0)
      break;
    // Only the direct children count; they lie in the parent's subtree run.
    for (int i = p + 1; i < count && IsBelow(m_categories[i], parent); ++i)
      if (m_categories[i]->m_parent == parent && !CarriesChange(m_categories[i], set, clear))
        return 0;
    ChangeFlags(m_categoryChanges, parent, set, clear);
    if (p == 0 || !parent->m_parent)
      break;
    childIndex = p;
  }
  return 0;
}

unsigned CategoryRenames() { return g_categoryRenames.load(std::memory_order_relaxed); }

int MyKivora::UpdateSubtreePaths(int n)
{
  if (n < 0 || n >= static_cast<int>(m_categories.size()))
    return n;
  const int end = RepathSubtree(*this, n);
  m_filterModified = true;
  m_dataModified = true;
  return end;
}

int MyKivora::RenameCategory(MyCategory *category, const wxString &newName)
{
  if (!category)
    return -1;
  const bool listed = m_sortedCategories.Remove(category);
  category->m_name = newName;
  g_categoryRenames.fetch_add(1, std::memory_order_relaxed);
  m_categoryChanges.Note(category);
  if (listed)
    m_sortedCategories.Add(category);
  const auto found = std::find(m_categories.begin(), m_categories.end(), category);
  if (found == m_categories.end())
    return -1;
  const int index = static_cast<int>(found - m_categories.begin());
  UpdateSubtreePaths(index);
  return index;
}

int MyKivora::RemoveCategory(MyCategory *category, bool deleteRecord)
{
  if (!category)
    return 0;
  // Mirrors of a CD database stay, no longer tied to it.
  if (category->m_flags & CAT_CD)
    for (MyCategory *other : m_categories)
      if (other->m_link == category)
        other->m_link = nullptr;

  // Children first, last child first; each takes its own subtree along.
  MyCategoryArray children;
  for (size_t i = m_categories.size(); i-- > 0 && m_categories[i] != category;)
    if (m_categories[i]->m_parent == category)
      children.push_back(m_categories[i]);
  for (MyCategory *child : children)
    RemoveCategory(child, deleteRecord);

  // The photos that hold the category, last first.  They are collected
  // before any is handled: a photo that goes back into its CD database is
  // replaced by a new record, whose insertion would shift an index walk.
  std::vector<MyKivoraItem *> holders;
  for (size_t i = m_photos.GetCount(); i-- > 0;) {
    const auto &held = m_photos[i]->m_categories;
    if (std::find(held.begin(), held.end(), category) != held.end())
      holders.push_back(m_photos[i]);
  }
  const uint32_t flags = category->m_flags;
  for (MyKivoraItem *photo : holders) {
    UnassignCategory(category, photo);
    if ((photo->m_flags & ITEM_READONLY) && (flags & CAT_CD)) {
      // Its file on the medium stays in the catalogue, no longer tied to
      // the database.
      photo->m_flags &= ~ITEM_CDRECORD;
    } else if ((photo->m_flags & ITEM_CDRECORD) && (flags & CAT_READONLY) && category->m_link) {
      // The categories and the comment of a picture on a removed CD folder
      // go back into its CD database.
      ReturnToCdDatabase(*this, photo, category->m_link);
      RemoveItem(photo, false);
    } else if (flags & CAT_FOLDER) {
      RemoveItem(photo, false);
    }
  }

  if (flags & CAT_FOLDER) {
    EraseAll(m_folderQueue, category);
    if (m_watch)
      m_watch->RemoveFolder(category->GetFolderPath());
  }

  // No slot, selection, queue, link or list of changes may keep pointing at
  // it.
  ReleaseSpecialCategory(category);
  m_categoryChanges.Forget(category);
  EraseAll(m_categories, category);
  m_sortedCategories.Remove(category);
  EraseAll(m_selectedCategories, category);
  EraseAll(m_folderQueue, category);
  for (MyCategory *other : m_categories)
    if (other->m_link == category)
      other->m_link = nullptr;
  ++m_dataVersion;
  m_filterModified = true;
  if (deleteRecord)
    delete category;
  return 0;
}
