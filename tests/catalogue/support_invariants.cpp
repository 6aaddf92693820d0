/*
 * Recomputes what a catalogue stores about its own structure and gathers the differences in one
 * test result. The pre-order category list is read first and becomes the position map, which later
 * checks ask whether a category belongs to the tree. The photos of m_photos then become the owned
 * set, against which the other photo lists are checked and from which the category counts are
 * taken again. The order of the sections matters: a check that ran before its map or set was
 * filled would report sound entries. A broken rule does not end the run, so one result can show
 * several.
 */
#include "support_invariants.h"

#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/kivora.h"

namespace kivora::test {

namespace {

// Collects broken rules; stops describing after a limit so that one broken
// list does not flood the output.
class Report {
 public:
  // Call it once per broken rule: each call counts one failure and starts one line, which the
  // caller completes through the returned stream. Past the limit the stream is m_discard, so
  // callers need no test of their own, but the values they stream are still computed.
  std::ostream &Fail()
  {
    ++m_count;
    // The twelfth failure is still described. With 15 failures the text holds 12 lines and
    // Result() adds "and 3 more".
    if (m_count > kLimit)
      return m_discard;
    m_text << "\n  - ";
    return m_text;
  }
  ::testing::AssertionResult Result() const
  {
    if (m_count == 0)
      return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << m_count << " broken invariant(s):" << m_text.str();
    if (m_count > kLimit)
      failure << "\n  ... and " << (m_count - kLimit) << " more";
    return failure;
  }

 private:
  static constexpr int kLimit = 12;
  int m_count = 0;
  std::ostringstream m_text;
  std::ostringstream m_discard;
};

// Accepts null because messages also name pointers that have just failed a check, such as a null
// entry of a queue.
std::string Name(const MyCategory *category)
{
  if (!category)
    return "(null)";
  return "\"" + std::string(category->GetPath().utf8_str()) + "\"";
}

std::string Name(const MyKivoraItem *photo)
{
  if (!photo)
    return "(null)";
  return "\"" + std::string(photo->GetPath().utf8_str()) + "\"";
}

// Checks one photo list: sorted strictly in its own order, each entry a
// record of m_photos (`owned` null for m_photos itself), no null.
void CheckPhotoList(Report &report, const char *what, const MyKivoraItemArray &list,
                    const std::unordered_set<const MyKivoraItem *> *owned)
{
  // Pointers seen so far, so that a photo held twice is found even when the two entries are not
  // neighbours.
  std::unordered_set<const MyKivoraItem *> seen;
  for (size_t i = 0; i < list.GetCount(); ++i) {
    MyKivoraItem *photo = list[i];
    if (!photo) {
      report.Fail() << what << "[" << i << "] is null";
      continue;
    }
    if (!seen.insert(photo).second)
      report.Fail() << what << " holds " << Name(photo) << " twice";
    if (owned && !owned->count(photo))
      report.Fail() << what << " holds " << Name(photo) << ", which is not in m_photos";
    // Uses the list's own comparison, since the lists differ in order. Zero fails as well as a
    // positive result, so two entries that compare equal break the rule. A null neighbour has been
    // reported in its own turn and is not compared.
    if (i > 0 && list[i - 1] && list.GetCompare()(list[i - 1], photo) >= 0)
      report.Fail() << what << " is not strictly sorted at " << i << ": " << Name(list[i - 1]) << " then "
                    << Name(photo);
  }
}

} // namespace

::testing::AssertionResult CatalogueIsConsistent(const MyKivora &kivora)
{
  Report report;

  // The pre-order list: each category once, its position.
  std::unordered_map<const MyCategory *, size_t> position;
  for (size_t i = 0; i < kivora.m_categories.size(); ++i) {
    const MyCategory *category = kivora.m_categories[i];
    if (!category) {
      report.Fail() << "m_categories[" << i << "] is null";
      continue;
    }
    // On a duplicate, emplace keeps the first index, and the later checks go by that one.
    if (!position.emplace(category, i).second)
      report.Fail() << "m_categories holds " << Name(category) << " twice";
  }
  // Tests membership by pointer, not by name, and null counts as outside the tree. Uses count()
  // because operator[] would add the category it asks about.
  auto inTree = [&](const MyCategory *category) { return category && position.count(category) != 0; };

  // The sorted list: the same categories, strictly sorted.
  std::unordered_set<const MyCategory *> sorted;
  const MyCategorySortedArray &byName = kivora.m_sortedCategories;
  for (size_t i = 0; i < byName.GetCount(); ++i) {
    MyCategory *category = byName[i];
    if (!category) {
      report.Fail() << "m_sortedCategories[" << i << "] is null";
      continue;
    }
    if (!sorted.insert(category).second)
      report.Fail() << "m_sortedCategories holds " << Name(category) << " twice";
    // This finds extra entries in the sorted list; the loop over position below finds the ones it
    // lacks. Both are needed to show that the two lists hold the same categories.
    if (!inTree(category))
      report.Fail() << "m_sortedCategories holds " << Name(category) << ", which is not in m_categories";
    if (i > 0 && byName[i - 1] && CompareCategoriesByName(byName[i - 1], category) >= 0)
      report.Fail() << "m_sortedCategories is not strictly sorted at " << i << ": " << Name(byName[i - 1])
                    << " then " << Name(category);
  }
  for (const auto &entry : position)
    if (!sorted.count(entry.first))
      report.Fail() << Name(entry.first) << " is in m_categories but not in m_sortedCategories";

  // Pre-order and parent paths.
  for (size_t i = 0; i < kivora.m_categories.size(); ++i) {
    const MyCategory *category = kivora.m_categories[i];
    if (!category)
      continue;
    const MyCategory *parent = category->m_parent;
    if (!parent) {
      if (!category->m_path.empty())
        report.Fail() << "top category " << Name(category) << " has a parent path";
      continue;
    }
    // Must come before position[parent] is read: for an unknown parent operator[] would insert it
    // at 0, and inTree would accept it from then on.
    if (!inTree(parent)) {
      report.Fail() << "the parent of " << Name(category) << " is not in the tree";
      continue;
    }
    if (position[parent] >= i)
      report.Fail() << Name(category) << " comes before its parent " << Name(parent);
    // In a pre-order list the entry before a category is its parent or lies somewhere below that
    // parent, so walking up from it must meet the parent. With A, A/B, A/B/C, A/D the walk for A/D
    // goes C, B, A and succeeds. With A, A/B, E, A/D it starts at E and never meets A.
    const MyCategory *before = i > 0 ? kivora.m_categories[i - 1] : nullptr;
    bool follows = false;
    for (const MyCategory *up = before; up; up = up->m_parent)
      follows = follows || up == parent;
    if (!follows)
      report.Fail() << "the subtree of " << Name(parent) << " is not contiguous: " << Name(category)
                    << " follows " << Name(before);
    if (category->m_path.CmpNoCase(parent->GetPath()) != 0)
      report.Fail() << Name(category) << " has the parent path \"" << category->m_path.utf8_str()
                    << "\" below " << Name(parent);
  }

  // Photos: the owning list, the categories they hold, and the recount.
  std::unordered_set<const MyKivoraItem *> owned;
  CheckPhotoList(report, "m_photos", kivora.m_photos, nullptr);
  // A null entry gets into the set as well, hence the null test in the loop below.
  for (size_t i = 0; i < kivora.m_photos.GetCount(); ++i)
    owned.insert(kivora.m_photos[i]);
  // The recount runs over the set, so a photo listed twice in m_photos still counts once.
  std::unordered_map<const MyCategory *, int> count, subCount;
  for (const MyKivoraItem *photo : owned) {
    if (!photo)
      continue;
    // Stamps come from the catalogue's clock, one tick each.
    if (photo->m_pictureStamp > kivora.m_pictureClock)
      report.Fail() << Name(photo) << " has the picture stamp " << photo->m_pictureStamp << " past the clock "
                    << kivora.m_pictureClock;
    std::unordered_set<const MyCategory *> held;
    for (const MyCategory *category : photo->m_categories) {
      if (!held.insert(category).second)
        report.Fail() << Name(photo) << " holds " << Name(category) << " twice";
      if (!inTree(category)) {
        report.Fail() << Name(photo) << " holds " << Name(category) << ", which is not in the tree";
        continue;
      }
      ++count[category];
      // Counts entries, not photos: one photo holding A/B and A/B/C adds 1 to the subCount of A/B
      // and 2 to that of A.
      for (const MyCategory *up = category->m_parent; up; up = up->m_parent)
        ++subCount[up];
    }
  }
  // Goes over the whole tree, not just the counted categories, so that a stale number on a
  // category without photos is found; its expected value is 0.
  for (const auto &entry : position) {
    const MyCategory *category = entry.first;
    const int expectCount = count.count(category) ? count[category] : 0;
    const int expectSub = subCount.count(category) ? subCount[category] : 0;
    if (category->m_count != expectCount)
      report.Fail() << Name(category) << " has m_count " << category->m_count << ", recount " << expectCount;
    if (category->m_subCount != expectSub)
      report.Fail() << Name(category) << " has m_subCount " << category->m_subCount << ", recount "
                    << expectSub;
  }
  CheckPhotoList(report, "m_shownPhotos", kivora.m_shownPhotos, &owned);
  CheckPhotoList(report, "m_visibleThumbQueue", kivora.m_visibleThumbQueue, &owned);
  CheckPhotoList(report, "m_thumbQueue", kivora.m_thumbQueue, &owned);
  CheckPhotoList(report, "m_selectedPhotos", kivora.m_selectedPhotos, &owned);
  CheckPhotoList(report, "m_autoQueue", kivora.m_autoQueue, &owned);
  const int current = kivora.m_currentPhoto;
  // The sign is tested before the cast, which would turn a negative number into a huge index. With
  // an empty shown list only -1 passes.
  if (current < -1 || (current >= 0 && static_cast<size_t>(current) >= kivora.m_shownPhotos.GetCount()))
    report.Fail() << "m_currentPhoto is " << current << " with " << kivora.m_shownPhotos.GetCount()
                  << " shown photos";

  // Other pointers into the tree.
  for (const MyCategory *category : kivora.m_folderQueue)
    if (!inTree(category))
      report.Fail() << "m_folderQueue holds " << Name(category) << ", which is not in the tree";
  for (const MyCategory *category : kivora.m_selectedCategories)
    if (!inTree(category))
      report.Fail() << "m_selectedCategories holds " << Name(category) << ", which is not in the tree";
  for (const auto &entry : position)
    if (entry.first->m_link && !inTree(entry.first->m_link))
      report.Fail() << "the link of " << Name(entry.first) << " is not in the tree";

  // The list of changed categories names categories of the tree, each at
  // the place its mark gives, and every marked category is listed there.
  const std::vector<MyCategory *> &changed = kivora.m_categoryChanges.Records();
  // A mark is the index plus one, which leaves 0 for a category that is not listed: the entry at
  // index 0 has mark 1. A category listed twice fails at one of its places, since its single mark
  // cannot match both.
  for (size_t i = 0; i < changed.size(); ++i) {
    if (!changed[i])
      continue;
    if (!inTree(changed[i]))
      report.Fail() << "the list of changes holds " << Name(changed[i]) << ", which is not in the tree";
    else if (changed[i]->m_changeMark != i + 1)
      report.Fail() << "the list of changes holds " << Name(changed[i]) << " at " << i << " with mark "
                    << changed[i]->m_changeMark;
  }
  for (const auto &entry : position) {
    const uint32_t mark = entry.first->m_changeMark;
    // The size is tested first so that changed[mark - 1] stays inside the list. A mark that leads
    // to a null entry or to another category is reported too.
    if (mark != 0 && (mark > changed.size() || changed[mark - 1] != entry.first))
      report.Fail() << Name(entry.first) << " is marked as listed at " << (mark - 1) << " but is not there";
  }

  // Special-category slots.
  if (kivora.m_specialCategories.size() != SPECIAL_COUNT) {
    // With a wrong number of slots the loop is skipped, because its index could run past the end.
    report.Fail() << "there are " << kivora.m_specialCategories.size() << " special slots";
  } else {
    for (int slot = 0; slot < SPECIAL_COUNT; ++slot) {
      const MyCategory *category = kivora.m_specialCategories[slot];
      if (kivora.IsSpecialInTree(slot)) {
        if (slot == SPECIAL_EXIF)
          report.Fail() << "the EXIF slot is in the tree";
        // A null category fails here already, so the flags are read only from a category of the
        // tree.
        if (!inTree(category))
          report.Fail() << "in-tree slot " << slot << " holds " << Name(category) << ", not in the tree";
        else if (!(category->m_flags & CAT_AUTO))
          report.Fail() << "in-tree slot " << slot << " holds " << Name(category) << " without CAT_AUTO";
      } else if (category) {
        if (inTree(category))
          report.Fail() << "detached slot " << slot << " holds " << Name(category) << ", which is in the tree";
        if (category->m_flags & CAT_AUTO)
          report.Fail() << "detached slot " << slot << " holds " << Name(category) << " with CAT_AUTO";
        // The loop over marks above visits only categories of the tree, so the mark of a detached
        // one has to be checked here.
        if (category->m_changeMark != 0)
          report.Fail() << "detached slot " << slot << " holds " << Name(category) << ", listed as changed";
      }
    }
  }
  return report.Result();
}

} // namespace kivora::test
