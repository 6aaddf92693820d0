// Category tree operations of the catalogue, first half: finding a photo,
// finding or creating a category from its key (with its missing parents and,
// for folder locations, the subfolders that hold pictures), the special
// categories, and giving and taking categories to and from photos with the
// counts kept up the tree and the filing under "Modified".  The subtree
// operations (flags, paths, renaming, removing) are in kivora_subtrees.cpp.
#include <algorithm>
#include <unordered_map>

#include <wx/filename.h>

#include "catalogue/kivora_categories.h"
#include "catalogue/kivora.h"
#include "catalogue/kivora_folderdb.h"
#include "catalogue/picturefolders.h"

namespace {

// Where a new child of `parent` goes in the pre-order list: right after the
// last category that is `parent` or lies below it (the end for a top
// category).  Subtrees are contiguous, so "lies below `parent`" holds for a
// run of entries right after `parent` and for none after it: the end of that
// run is found by binary search once `parent` is found.  A category file or
// database read in pre-order adds below the last subtree, which the first
// test answers at once; no insertion walks the whole list comparing
// ancestors, which would make reading 20,000 categories quadratic.
size_t ChildInsertPosition(const MyCategoryArray &list, const MyCategory *parent)
{
  const size_t count = list.size();
  if (!parent || count == 0 || IsAtOrBelow(list[count - 1], parent))
    return count;
  const auto found = std::find(list.rbegin(), list.rend(), parent);
  if (found == list.rend())
    return count; // a parent outside the tree: keep the list intact
  size_t low = static_cast<size_t>(list.rend() - found); // just after the parent
  size_t high = count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (IsAtOrBelow(list[middle], parent))
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// The key of the parent of the category that `key` names: the key cut before
// the last '/' of its path part, prefix and kind kept ("+dir||Locations/a/b"
// gives "+dir||Locations/a").  Empty when the path part has no '/', so a '/'
// in the kind part of a malformed key cannot make a parent whose path
// disagrees with the child's.
wxString ParentKey(const wxString &key)
{
  const size_t slash = key.rfind('/');
  const size_t bar = key.rfind('|');
  if (slash == wxString::npos || (bar != wxString::npos && slash < bar))
    return wxString();
  return key.substr(0, slash);
}

} // namespace

int MyKivora::FindItem(const wxString &folder, const wxString &name) { return FindItem(folder, name, nullptr); }

int MyKivora::FindItem(const wxString &folder, const wxString &name, size_t *place)
{
  // Searched by a key and the texts themselves: a record made to compare
  // with would copy both texts at every look-up.
  const PhotoSortKey key(name, folder);
  return FindItem(folder, name, key, place);
}

int MyKivora::FindItem(const wxString &folder, const wxString &name, const PhotoSortKey &key, size_t *place)
{
  const std::vector<MyKivoraItem *> &photos = m_photos.Items();
  const auto at = std::partition_point(photos.begin(), photos.end(), [&](MyKivoraItem *photo) {
    return ComparePhotoWith(photo, key, name, folder) < 0;
  });
  if (place)
    *place = static_cast<size_t>(at - photos.begin());
  if (at == photos.end() || ComparePhotoWith(*at, key, name, folder) != 0)
    return -1;
  return static_cast<int>(at - photos.begin());
}

int MyKivora::FindRecordOfFile(const wxString &folder, const wxString &name)
{
  const int exact = FindItem(folder, name);
  if (exact >= 0)
    return exact;
  // The photos equal to the file without regard to case stand together in
  // m_photos, whose order compares without case first.
  MyKivoraItem probe(folder, name);
  const auto before = [](MyKivoraItem *a, MyKivoraItem *b) {
    const int byName = a->m_name.CmpNoCase(b->m_name);
    return (byName != 0 ? byName : a->m_folder.CmpNoCase(b->m_folder)) < 0;
  };
  const std::vector<MyKivoraItem *> &photos = m_photos.Items();
  const auto range = std::equal_range(photos.begin(), photos.end(), &probe, before);
  int found = -1;
  for (auto at = range.first; at != range.second; ++at) {
    if ((*at)->m_folder != folder)
      continue;
    if (found >= 0)
      return -1; // twins: neither is the file's more than the other
    found = static_cast<int>(at - photos.begin());
  }
  return found;
}

// What FindOrAddCategory found for a key, which a later call with the same
// key gives without a look-up while it would find the same category and
// change nothing about it:
// - m_sortedCategories is unchanged since (the same count of changes, so
//   the same categories in the same places, the index still the category's);
// - the category is no folder location (for those the call looks at the
//   disk) and, for a key of the "auto" kind, still carries CAT_AUTO (the
//   call would give it back, as a category switched off or emptied lost it).
struct MyKivora::FoundKeys {
  struct Found {
    int index;
    bool autoKind;
  };
  uint64_t changes = 0; // m_sortedCategories.Changes() the entries hold for
  std::unordered_map<wxString, Found> keys;
};

int MyKivora::FindOrAddCategory(const wxString &key, bool scanSubfolders, MyCategory *link)
{
  const bool plainCall = !scanSubfolders && !link;
  if (plainCall && m_foundKeys && m_foundKeys->changes == m_sortedCategories.Changes()) {
    const auto found = m_foundKeys->keys.find(key);
    if (found != m_foundKeys->keys.end()) {
      const MyCategory *category = m_sortedCategories[static_cast<size_t>(found->second.index)];
      if (!(category->m_flags & CAT_FOLDER) && (!found->second.autoKind || (category->m_flags & CAT_AUTO)))
        return found->second.index;
    }
  }
  const int index = LookUpCategory(key, scanSubfolders, link);
  if (plainCall && index >= 0) {
    const MyCategory *category = m_sortedCategories[static_cast<size_t>(index)];
    if (!(category->m_flags & CAT_FOLDER)) {
      if (!m_foundKeys)
        m_foundKeys = std::make_shared<FoundKeys>();
      if (m_foundKeys->changes != m_sortedCategories.Changes()) {
        m_foundKeys->keys.clear();
        m_foundKeys->changes = m_sortedCategories.Changes();
      }
      m_foundKeys->keys[key] = FoundKeys::Found{index, key.BeforeFirst('|').Contains(wxS("auto"))};
    }
  }
  return index;
}

int MyKivora::LookUpCategory(const wxString &key, bool scanSubfolders, MyCategory *link)
{
  wxString normalised = key;
#ifdef __WINDOWS__
  // Only Windows separates folders with a backslash; on other systems it is
  // an ordinary character of a folder name.
  normalised.Replace(wxS("\\"), wxS("/"));
#endif
  if (normalised.empty())
    return -1;
  if (normalised.Last() == '/')
    normalised.RemoveLast();
  if (normalised.AfterLast('|').empty())
    return -1;

  MyCategory probe(normalised, nullptr);
  int index = m_sortedCategories.Index(&probe);
  MyCategory *category = nullptr;
  bool created = false;
  if (index >= 0) {
    category = m_sortedCategories[index];
    // Automatic categories come back from the files as plain ones; an
    // "auto" key gives them, and the ancestors up to the first automatic
    // one, their flags again.
    if (normalised.BeforeFirst('|').Contains(wxS("auto")) && !(category->m_flags & CAT_AUTO)) {
      for (MyCategory *up = category; up && !(up->m_flags & CAT_AUTO); up = up->m_parent) {
        up->m_flags |= CAT_SYSTEM | CAT_AUTO;
        m_categoryChanges.Note(up);
        ++m_dataVersion;
      }
    }
  } else {
    MyCategory *parent = nullptr;
    const wxString parentKey = ParentKey(normalised);
    if (!parentKey.empty()) {
      const int parentIndex = FindOrAddCategory(parentKey, false, link ? link->m_parent : nullptr);
      if (parentIndex >= 0)
        parent = m_sortedCategories[parentIndex];
    }
    category = new MyCategory(normalised, parent);
    if (link) {
      category->m_flags |= CAT_READONLY;
      category->m_link = link;
    }
    const size_t position = ChildInsertPosition(m_categories, parent);
    m_categories.insert(m_categories.begin() + position, category);
    m_categoryChanges.Note(category);
    index = static_cast<int>(m_sortedCategories.Add(category));
    UpdateCategoryIcon(static_cast<int>(position));
    ++m_dataVersion;
    created = true;
  }

  if (!(category->m_flags & CAT_FOLDER))
    return index;
  const wxString folder = AbsoluteCataloguePath(category->GetFolderPath());
  if (folder.empty() || !wxFileName::DirExists(folder))
    return index;
  if (created)
    m_folderQueue.push_back(category);
  if (!scanSubfolders)
    return index;

  const std::vector<wxString> extensions = ReadPictureExtensions();
  bool added = false;
  for (const wxString &name : ListSubfolderNames(folder)) {
    if (!TreeHoldsPicture(folder + wxFILE_SEP_PATH + name, extensions))
      continue;
    MyCategory *mirror = nullptr;
    if (link) {
      // The subfolder's place under the CD database location.
      const int mirrorIndex = FindOrAddCategory(link->GetKey(false) + wxS("/") + name, false, nullptr);
      if (mirrorIndex >= 0)
        mirror = m_sortedCategories[mirrorIndex];
    }
    FindOrAddCategory(normalised + wxS("/") + name, true, mirror);
    added = true;
  }
  // The categories made since moved this one in the sorted list; give its
  // present index rather than a stale one.
  return added ? m_sortedCategories.IndexOfPointer(category) : index;
}

MyCategory *MyKivora::GetSpecialCategory(int slot)
{
  if (slot < 0 || slot >= SPECIAL_COUNT || slot >= static_cast<int>(m_specialCategories.size()))
    return nullptr;
  MyCategory *held = m_specialCategories[slot];
  if (!held || slot == SPECIAL_EXIF || IsSpecialInTree(slot))
    return held;
  // With CAT_AUTO the key of an automatic slot reads "%auto||Date", so a
  // plain "Date" read from a file becomes automatic again when found.
  held->m_flags |= CAT_AUTO;
  const int index = FindOrAddCategory(held->GetKey(false), false, nullptr);
  if (index < 0) {
    held->m_flags &= ~CAT_AUTO;
    return held;
  }
  // Deletes the detached record; the tree's category gets the slot's flags.
  SetSpecialInTree(slot, m_sortedCategories[index]);
  return m_specialCategories[slot];
}

void FileUnderModified(MyKivora &kivora, MyKivoraItem *photo)
{
  MyCategory *modified = kivora.GetSpecialCategory(SPECIAL_MODIFIED);
  if (!modified || !kivora.IsSpecialInTree(SPECIAL_MODIFIED))
    return;
  if (kivora.AssignCategory(modified, photo, false) == -1) {
    kivora.m_dataModified = true;
    kivora.m_needsRelayout = true;
  }
}

int MyKivora::AssignCategory(MyCategory *category, MyKivoraItem *photo, bool quiet)
{
  if (!category || !photo)
    return -1;
  std::vector<MyCategory *> &held = photo->m_categories;
  const auto found = std::find(held.begin(), held.end(), category);
  if (found != held.end())
    return static_cast<int>(found - held.begin());
  held.push_back(category);
  CountAssignment(m_categoryChanges, category, +1);
  // Lost, New and Modified, and folder locations other than CD databases,
  // are the program's own bookkeeping and do not make a photo "modified";
  // Comments and CD database locations are stored and do.
  const uint32_t flags = category->m_flags;
  const bool exempt = (flags & (CAT_SPECIAL | CAT_FOLDER)) && !(flags & (CAT_COMMENTS | CAT_CD));
  if (!quiet && !exempt)
    FileUnderModified(*this, photo);
  ++m_dataVersion;
  return -1;
}

int MyKivora::UnassignCategory(MyCategory *category, MyKivoraItem *photo)
{
  if (!category || !photo)
    return -1;
  std::vector<MyCategory *> &held = photo->m_categories;
  const auto found = std::find(held.begin(), held.end(), category);
  if (found == held.end())
    return -1;
  const int former = static_cast<int>(found - held.begin());
  CountAssignment(m_categoryChanges, category, -1);
  held.erase(found);
  // Taking any special category or folder location away is bookkeeping,
  // Comments and CD databases included.
  if (!(category->m_flags & (CAT_SPECIAL | CAT_FOLDER)))
    FileUnderModified(*this, photo);
  DemoteEmptiedAutoCategory(m_categoryChanges, category);
  ++m_dataVersion;
  return former;
}

int MyKivora::CopyCategories(MyKivoraItem *source, MyKivoraItem *target, bool quiet)
{
  if (!source || !target)
    return 0;
  // A copy: giving the target "Modified" must not change the list walked
  // when source and target are the same record.
  const std::vector<MyCategory *> categories = source->m_categories;
  for (MyCategory *category : categories) {
    const auto &held = target->m_categories;
    if (std::find(held.begin(), held.end(), category) == held.end())
      AssignCategory(category, target, quiet);
  }
  return 0;
}

int MyKivora::PutIntoCategory(MyCategory *parent, MyCategory *category, MyKivoraItem *photo)
{
  // The filing of a photo that no database can hold is done again at every
  // start: it leaves nothing to save.
  const int result = AssignCategory(category, photo, photo && HoldsNoDatabase(photo));
  if (!parent || !photo)
    return result;
  for (;;) {
    const auto &held = photo->m_categories;
    const auto other = std::find_if(held.begin(), held.end(), [&](const MyCategory *c) {
      return c != category && IsBelow(c, parent);
    });
    if (other == held.end())
      break;
    UnassignCategory(*other, photo);
  }
  return result;
}
