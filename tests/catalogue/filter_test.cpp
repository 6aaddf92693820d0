// The filter of shown photos: which photos a show list and an excluding list
// select in each mode (a table over one fixed tree), what a rebuild does to
// the thumbnails, queues, selection and counters, FilterItem on its own, and
// a differential run of ApplyFilter against a plain transcription of the
// per-photo algorithm on random catalogues.
#include "model_fixture.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <wx/image.h>

#include "catalogue/kivora.h"

namespace {

using kivora::test::ModelTest;

// A catalogue with a category tree and photos put in by hand, so the filter
// is tested without the category operations.
class FilterTest : public ModelTest {
 protected:
  // Adds the category `path` ("A/A1") below its parent, which must exist;
  // categories are added in pre-order.
  MyCategory *Category(const std::string &path)
  {
    const size_t slash = path.rfind('/');
    MyCategory *parent = slash == std::string::npos ? nullptr : m_byPath.at(path.substr(0, slash));
    auto *category = new MyCategory("||" + wxString::FromUTF8(path), parent);
    m_kivora.m_categories.push_back(category);
    m_kivora.m_sortedCategories.Add(category);
    m_byPath[path] = category;
    return category;
  }

  // Adds a photo holding the categories named by `paths`.
  MyKivoraItem *Photo(const std::string &name, const std::vector<std::string> &paths,
                      const std::string &folder = "/photos")
  {
    auto *photo = new MyKivoraItem(wxString::FromUTF8(folder), wxString::FromUTF8(name));
    for (const std::string &path : paths)
      photo->m_categories.push_back(m_byPath.at(path));
    m_kivora.m_photos.Add(photo);
    return photo;
  }

  void Flag(const std::string &path, uint32_t flags) { m_byPath.at(path)->m_flags |= flags; }

  // The names of the shown photos, in the shown list's order.
  std::vector<std::string> Shown() const
  {
    std::vector<std::string> names;
    for (MyKivoraItem *photo : m_kivora.m_shownPhotos.Items())
      names.push_back(std::string(photo->m_name.utf8_str()));
    return names;
  }

  MyKivora m_kivora;
  std::map<std::string, MyCategory *> m_byPath;
};

// The fixed tree and photos of the selection table:
//   A (A1 (A11), A2), B (B1), X (X1), Y
class SelectionTest : public FilterTest {
 protected:
  void SetUp() override
  {
    for (const char *path : {"A", "A/A1", "A/A1/A11", "A/A2", "B", "B/B1", "X", "X/X1", "Y"})
      Category(path);
    // Added out of name order: the shown list must come out sorted.
    Photo("p9", {"Y"});
    Photo("p0", {});
    Photo("p1", {"A"});
    Photo("p2", {"A/A1"});
    Photo("p3", {"A/A1/A11", "B/B1"});
    Photo("p4", {"B"});
    Photo("p5", {"X/X1"});
    Photo("p6", {"A", "X"});
    Photo("p7", {"X", "Y"});
    Photo("p8", {"A/A1/A11", "A/A2"}); // two routes to A
  }
};

struct SelectionCase {
  const char *what;
  std::vector<std::string> show, exclude, both;
  bool showAll, excludeAll;
  std::vector<std::string> expected;
};

const std::vector<std::string> kAll = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};

const SelectionCase kSelectionCases[] = {
    {"both lists empty show every photo", {}, {}, {}, true, false, kAll},
    {"both lists empty in the other modes", {}, {}, {}, false, true, kAll},
    {"one show category, union: it or anything below",
     {"A"}, {}, {}, false, false, {"p1", "p2", "p3", "p6", "p8"}},
    {"one show category, intersection is the same",
     {"A"}, {}, {}, true, false, {"p1", "p2", "p3", "p6", "p8"}},
    {"two show categories, union", {"A", "B"}, {}, {}, false, false,
     {"p1", "p2", "p3", "p4", "p6", "p8"}},
    {"two show categories, intersection: a child of each qualifies",
     {"A", "B"}, {}, {}, true, false, {"p3"}},
    {"two siblings, intersection: one photo reaching both", {"A/A1", "A/A2"}, {}, {}, true, false,
     {"p8"}},
    {"an ancestor and its child, intersection: the child carries both",
     {"A", "A/A1"}, {}, {}, true, false, {"p2", "p3", "p8"}},
    {"a leaf only photos hold below it", {"A/A1/A11"}, {}, {}, true, false, {"p3", "p8"}},
    {"excluding one category hides it and everything below",
     {}, {"X"}, {}, true, false, {"p0", "p1", "p2", "p3", "p4", "p8", "p9"}},
    {"excluding two, any-mode", {}, {"X", "Y"}, {}, true, false,
     {"p0", "p1", "p2", "p3", "p4", "p8"}},
    {"excluding two, all-mode hides only photos carrying both", {}, {"X", "Y"}, {}, true, true,
     {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p8", "p9"}},
    {"excluding a child only", {}, {"X/X1"}, {}, true, false,
     {"p0", "p1", "p2", "p3", "p4", "p6", "p7", "p8", "p9"}},
    {"exclusion wins over the show test", {"A"}, {"X"}, {}, false, false,
     {"p1", "p2", "p3", "p8"}},
    {"show and exclude below one another", {"A"}, {"A/A2"}, {}, true, false,
     {"p1", "p2", "p3", "p6"}},
    {"a category flagged both ways is a show entry only", {}, {}, {"A"}, true, false,
     {"p1", "p2", "p3", "p6", "p8"}},
    {"flagged both ways beside an excluding list in all-mode", {}, {"Y"}, {"X"}, true, true,
     {"p5", "p6"}},
    {"flagged both ways in an excluding-only setting never excludes", {}, {}, {"X"}, false, false,
     {"p5", "p6", "p7"}},
};

class SelectionTable : public SelectionTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTable, ShowsExactlyTheSelectedPhotosInNameOrder)
{
  const SelectionCase &c = GetParam();
  for (const std::string &path : c.show)
    Flag(path, CAT_FILTER);
  for (const std::string &path : c.exclude)
    Flag(path, CAT_EXCLUDE);
  for (const std::string &path : c.both)
    Flag(path, CAT_FILTER | CAT_EXCLUDE);
  m_kivora.m_showAll = c.showAll;
  m_kivora.m_excludeAll = c.excludeAll;

  EXPECT_EQ(m_kivora.ApplyFilter(), 0);
  EXPECT_EQ(Shown(), c.expected) << c.what;
  // No photo has a thumbnail loaded, so the queue holds the same photos in
  // descending order.
  std::vector<MyKivoraItem *> queue = m_kivora.m_thumbQueue.Items();
  std::reverse(queue.begin(), queue.end());
  EXPECT_EQ(queue, m_kivora.m_shownPhotos.Items()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectionTable, ::testing::ValuesIn(kSelectionCases));

TEST_F(SelectionTest, RebuildResetsTheViewAndDropsOnlyThePreviouslyShownThumbnails)
{
  Flag("A", CAT_FILTER);
  ASSERT_EQ(m_kivora.ApplyFilter(), 0); // p1 p2 p3 p6 p8
  std::map<std::string, MyKivoraItem *> photo;
  for (MyKivoraItem *p : m_kivora.m_photos.Items())
    photo[std::string(p->m_name.utf8_str())] = p;
  // Thumbnails loaded on a shown photo (p2) and on photos not shown (p4, p5).
  for (const char *name : {"p2", "p4", "p5"})
    photo[name]->m_thumbnail = new wxImage(2, 2);
  m_kivora.m_selectedPhotos.Add(photo["p2"]);
  m_kivora.m_visibleThumbQueue.Add(photo["p3"]);
  m_kivora.m_currentPhoto = 2;
  m_kivora.m_needsRelayout = false;
  const int filterVersion = m_kivora.m_filterVersion, viewVersion = m_kivora.m_viewVersion;
  const int dataVersion = m_kivora.m_dataVersion;

  // Now B: p3 p4 are shown.
  m_byPath["A"]->m_flags = 0;
  Flag("B", CAT_FILTER);
  EXPECT_EQ(m_kivora.ApplyFilter(), 0);

  EXPECT_EQ(Shown(), (std::vector<std::string>{"p3", "p4"}));
  EXPECT_EQ(photo["p2"]->m_thumbnail, nullptr) << "shown before: dropped";
  EXPECT_NE(photo["p4"]->m_thumbnail, nullptr) << "not shown before: kept, though shown now";
  EXPECT_NE(photo["p5"]->m_thumbnail, nullptr) << "never shown: kept";
  // Only shown photos without a loaded image wait for a thumbnail.
  ASSERT_EQ(m_kivora.m_thumbQueue.GetCount(), 1u);
  EXPECT_EQ(m_kivora.m_thumbQueue[0], photo["p3"]);
  EXPECT_TRUE(m_kivora.m_selectedPhotos.IsEmpty());
  EXPECT_TRUE(m_kivora.m_visibleThumbQueue.IsEmpty());
  EXPECT_EQ(m_kivora.m_currentPhoto, -1);
  EXPECT_EQ(m_kivora.m_filterVersion, filterVersion + 1);
  EXPECT_EQ(m_kivora.m_viewVersion, viewVersion + 1);
  EXPECT_EQ(m_kivora.m_dataVersion, dataVersion);
  EXPECT_TRUE(m_kivora.m_needsRelayout);
  EXPECT_FALSE(m_kivora.m_filterModified);
  EXPECT_FALSE(m_kivora.m_dataModified);

  // A rebuild with the same lists drops p4's image too, now that it was shown.
  EXPECT_EQ(m_kivora.ApplyFilter(), 0);
  EXPECT_EQ(photo["p4"]->m_thumbnail, nullptr);
  EXPECT_EQ(m_kivora.m_thumbQueue.GetCount(), 2u);
  EXPECT_NE(photo["p5"]->m_thumbnail, nullptr);
}

TEST_F(SelectionTest, FilterItemAddsAPassingPhotoInPlaceAndLeavesTheRestAlone)
{
  Flag("A", CAT_FILTER);
  ASSERT_EQ(m_kivora.ApplyFilter(), 0);
  const int filterVersion = m_kivora.m_filterVersion, viewVersion = m_kivora.m_viewVersion;
  m_kivora.m_needsRelayout = false;
  m_kivora.m_currentPhoto = 1;

  // Categories given after the rebuild count only for photos tested again.
  MyKivoraItem *added = Photo("p45", {"A/A2"});
  MyKivoraItem *loaded = Photo("p05", {"A"});
  loaded->m_thumbnail = new wxImage(2, 2);
  MyKivoraItem *failing = Photo("p35", {"B"});

  EXPECT_TRUE(m_kivora.FilterItem(added));
  EXPECT_TRUE(m_kivora.FilterItem(loaded));
  EXPECT_FALSE(m_kivora.FilterItem(failing));
  // Testing a shown photo again does not show it twice.
  EXPECT_TRUE(m_kivora.FilterItem(added));

  EXPECT_EQ(Shown(), (std::vector<std::string>{"p05", "p1", "p2", "p3", "p45", "p6", "p8"}));
  EXPECT_EQ(m_kivora.m_thumbQueue.IndexOfPointer(added) >= 0, true);
  EXPECT_EQ(m_kivora.m_thumbQueue.IndexOfPointer(loaded), -1) << "its image is loaded";
  EXPECT_EQ(m_kivora.m_thumbQueue.GetCount(), 6u);
  EXPECT_NE(loaded->m_thumbnail, nullptr);
  EXPECT_TRUE(std::is_sorted(m_kivora.m_thumbQueue.Items().begin(), m_kivora.m_thumbQueue.Items().end(),
                             [](MyKivoraItem *a, MyKivoraItem *b) { return CompareItemsByNameReverse(a, b) < 0; }));
  // FilterItem moves no counter and keeps the view.
  EXPECT_EQ(m_kivora.m_filterVersion, filterVersion);
  EXPECT_EQ(m_kivora.m_viewVersion, viewVersion);
  // The current photo, p2, still is: p05 came in before it.
  EXPECT_EQ(m_kivora.m_currentPhoto, 2);
  EXPECT_FALSE(m_kivora.m_needsRelayout);
}

// The per-photo algorithm as written, with both lists rebuilt for every
// photo and one sorted insertion per photo: the peer of the differential run.
struct ReferenceFilter {
  MyKivoraItemArray shown{CompareItemsByName};
  MyKivoraItemArray queue{CompareItemsByNameReverse};

  void Run(const MyKivora &kivora)
  {
    for (MyKivoraItem *photo : kivora.m_photos.Items())
      Item(kivora, photo);
  }

  void Item(const MyKivora &kivora, MyKivoraItem *photo)
  {
    std::vector<MyCategory *> show, exclude;
    for (MyCategory *c : kivora.m_categories) {
      if (c->m_flags & CAT_FILTER)
        show.push_back(c);
      else if (c->m_flags & CAT_EXCLUDE)
        exclude.push_back(c);
    }
    std::vector<bool> showTicked(show.size()), excludeTicked(exclude.size());
    for (MyCategory *held : photo->m_categories)
      for (MyCategory *c = held; c; c = c->m_parent) {
        auto s = std::find(show.begin(), show.end(), c);
        auto x = std::find(exclude.begin(), exclude.end(), c);
        if ((c->m_flags & CAT_FILTER) && s != show.end())
          showTicked[s - show.begin()] = true;
        else if ((c->m_flags & CAT_EXCLUDE) && x != exclude.end())
          excludeTicked[x - exclude.begin()] = true;
      }
    const auto all = [](const std::vector<bool> &v) { return std::find(v.begin(), v.end(), false) == v.end(); };
    const auto any = [](const std::vector<bool> &v) { return std::find(v.begin(), v.end(), true) != v.end(); };
    const bool showPasses = show.empty() || (kivora.m_showAll ? all(showTicked) : any(showTicked));
    const bool excluded = !exclude.empty() && (kivora.m_excludeAll ? all(excludeTicked) : any(excludeTicked));
    if (!showPasses || excluded)
      return;
    shown.Add(photo);
    if (!photo->m_thumbnail)
      queue.Add(photo);
  }
};

TEST_F(FilterTest, MatchesThePerPhotoAlgorithmOnRandomCatalogues)
{
  std::mt19937 random(20240601);
  for (int round = 0; round < 60; ++round) {
    MyKivora &k = m_kivora;
    // A fresh random forest of up to 40 categories (the filter does not
    // depend on their order in the list).
    for (MyKivoraItem *p : k.m_photos.Items())
      delete p;
    k.m_photos.Empty();
    k.m_shownPhotos.Empty();
    k.m_thumbQueue.Empty();
    for (MyCategory *c : k.m_categories)
      delete c;
    k.m_categories.clear();
    k.m_sortedCategories.Empty();
    m_byPath.clear();
    std::vector<std::string> paths;
    const int categories = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < categories; ++i) {
      std::string path = "c" + std::to_string(i);
      // Depth grows by putting the new one below the latest or one before.
      if (!paths.empty() && random() % 3 != 0)
        path = paths[paths.size() - 1 - random() % std::min<size_t>(paths.size(), 2)] + "/" + path;
      Category(path);
      paths.push_back(path);
    }
    for (MyCategory *c : k.m_categories) {
      const unsigned pick = random() % 10;
      c->m_flags = pick == 0 ? CAT_FILTER : pick == 1 ? CAT_EXCLUDE : pick == 2 ? (CAT_FILTER | CAT_EXCLUDE) : 0;
    }
    k.m_showAll = random() % 2;
    k.m_excludeAll = random() % 2;
    // Photos, some of them equal under the order (the same name and folder
    // in another case), some with a loaded thumbnail.
    const int photos = static_cast<int>(random() % 80);
    for (int i = 0; i < photos; ++i) {
      std::vector<std::string> held;
      for (int n = static_cast<int>(random() % 4); n > 0; --n)
        held.push_back(paths[random() % paths.size()]);
      std::sort(held.begin(), held.end());
      held.erase(std::unique(held.begin(), held.end()), held.end());
      std::string name = "img" + std::to_string(random() % 30);
      if (random() % 2)
        name[0] = 'I';
      MyKivoraItem *photo = Photo(name + ".jpg", held, random() % 2 ? "/a" : "/A");
      if (random() % 4 == 0)
        photo->m_thumbnail = new wxImage(1, 1);
    }

    ReferenceFilter reference;
    reference.Run(k);
    ASSERT_EQ(k.ApplyFilter(), 0);
    ASSERT_EQ(k.m_shownPhotos.Items(), reference.shown.Items()) << "round " << round;
    // The reference ran before the rebuild dropped thumbnails of shown
    // photos; none was shown before in this round, so the queues agree.
    ASSERT_EQ(k.m_thumbQueue.Items(), reference.queue.Items()) << "round " << round;
  }
}

} // namespace
