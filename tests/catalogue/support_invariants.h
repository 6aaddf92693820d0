// The structural invariants of a catalogue, checked from scratch: tests of
// any operation that changes categories, photos or the lists between them
// run it after every step.
//
//   EXPECT_TRUE(kivora::test::CatalogueIsConsistent(kivora));
//
// What is checked (the message lists every broken rule, up to a limit):
// - m_categories and m_sortedCategories hold the same categories, each once,
//   no null; m_sortedCategories is strictly sorted by CompareCategoriesByName
//   (two categories that compare equal could not both be found by key);
// - pre-order: a category's parent is in the tree and comes before it, and
//   the entry right before a category with a parent is that parent or lies
//   below it (every subtree is one contiguous run);
// - a category's parent path is its parent's full path (without regard to
//   case), empty for a top category;
// - m_count equals the number of photos that hold the category, m_subCount
//   the number of such entries of all its descendants;
// - no photo holds a category twice or a category outside the tree;
// - m_photos is strictly sorted by CompareItemsByName, without null or
//   duplicates; the shown list, the selection and the three work queues are
//   sorted in their own orders and hold only photos of m_photos, once each;
// - m_currentPhoto is -1 or a valid index of the shown list;
// - the folder queue, the category selection and every m_link point into
//   the tree;
// - the list of changed categories (m_categoryChanges) names only
//   categories of the tree (or null for one forgotten), each at the place
//   its m_changeMark gives, and every marked category is listed there;
// - there are SPECIAL_COUNT slots; an in-tree slot points into the tree at a
//   category with CAT_AUTO; a detached one holds a category outside the tree
//   with CAT_AUTO clear, never listed as changed; slot 8 (EXIF) is never in
//   the tree.
#pragma once

#include <gtest/gtest.h>

class MyKivora;

namespace kivora::test {

::testing::AssertionResult CatalogueIsConsistent(const MyKivora &kivora);

} // namespace kivora::test
