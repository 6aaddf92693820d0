// What the category operations and the photo operations of the catalogue
// share: the direct count of a category and the sub-counts of its ancestors,
// the rule that turns an emptied automatic category back into a plain one,
// the ancestor tests of the pre-order walks, and the filing under "Modified".
// Used by the category operations (assigning, unassigning, removing) and by
// the photo operations (removing, renaming), so that both keep the counts
// and the flags the same way.
#pragma once

#include "catalogue/categorychanges.h"
#include "catalogue/records.h"
#include "files/paths.h"

class MyKivora;

// Adds `delta` (+1 or -1) to the direct count of `category` and to the
// sub-count of each of its ancestors, and lists each of them in `changes`
// (the catalogue's MyKivora::m_categoryChanges).  The caller changes the
// photo's list.
inline void CountAssignment(CategoryChanges &changes, MyCategory *category, int delta)
{
  category->m_count += delta;
  changes.Note(category);
  for (MyCategory *up = category->m_parent; up; up = up->m_parent) {
    up->m_subCount += delta;
    changes.Note(up);
  }
}

// An automatic category that no photo carries any more, neither directly nor
// below it, becomes a plain one (CAT_SYSTEM and CAT_AUTO cleared), so that an
// emptied month or camera does not stay "managed by the program".  Special
// categories, folder locations and the locations root keep their flags at
// count 0.  Returns whether the flags changed (then the category is listed
// in `changes`).
inline bool DemoteEmptiedAutoCategory(CategoryChanges &changes, MyCategory *category)
{
  constexpr uint32_t kKeepsFlags = CAT_SPECIAL | CAT_FOLDER | CAT_LOCATIONS;
  if (!(category->m_flags & CAT_AUTO) || (category->m_flags & kKeepsFlags))
    return false;
  if (category->m_count != 0 || category->m_subCount != 0)
    return false;
  category->m_flags &= ~(CAT_SYSTEM | CAT_AUTO);
  changes.Note(category);
  return true;
}

// Whether `category` is `ancestor` or lies anywhere below it.
inline bool IsAtOrBelow(const MyCategory *category, const MyCategory *ancestor)
{
  for (const MyCategory *up = category; up; up = up->m_parent)
    if (up == ancestor)
      return true;
  return false;
}

// Whether `category` lies below `ancestor` (not `ancestor` itself).
inline bool IsBelow(const MyCategory *category, const MyCategory *ancestor)
{
  return category != ancestor && IsAtOrBelow(category, ancestor);
}

// Files `photo` under the special category "Modified" (slot 2, put into the
// tree on first use) with MyKivora::AssignCategory, not quietly.  When the
// photo newly enters it, m_dataModified and m_needsRelayout are set.  A slot
// that cannot enter the tree files nothing: a detached category must never
// be given to a photo, because the slot deletes it later.
void FileUnderModified(MyKivora &kivora, MyKivoraItem *photo);
