// The filter of shown photos against a model of its rule, over a catalogue
// built the way the program builds one: nested categories made from keys,
// the four special categories (Lost, New, Modified, Comments) in the tree, a
// location, photos given and taken categories (the catalogue filing them
// under "Modified" itself), photos added and tested alone as the idle step
// does, photos removed, thumbnails loaded.  A fixed-seed run of a few
// thousand random steps puts random categories on the show and excluding
// lists, flips the two modes and rebuilds; the model knows each photo's
// categories by full path only (it never follows the catalogue's parent
// pointers) and says which photos must be shown.  The catalogue's
// invariants are checked after every step.
#include "catalogue_fixture.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <wx/image.h>

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::CatalogueTest;

// The user's categories of the run, made in this order from "||" keys:
// several levels, siblings under one parent, and names of one letter's
// difference in case in different branches.
const char *const kUserPaths[] = {
    "Places",
    "Places/France",
    "Places/France/Paris",
    "Places/France/Paris/Montmartre",
    "Places/France/Lyon",
    "Places/Italy",
    "Places/Italy/Rome",
    "People",
    "People/Family",
    "People/Family/Parents",
    "People/Family/Children",
    "People/Friends",
    "Films",
    "Films/paris", // another "Paris", in another branch
    "Favourites",
    "Über",
    "Über/Straße",
};

class FilterModelTest : public CatalogueTest {
 protected:
  struct Category {
    std::string path; // the full path, as the model knows the category
    MyCategory *record;
    bool special;  // Lost, New, Modified or Comments
    bool location; // a folder location
  };

  void SetUp() override
  {
    for (const char *path : kUserPaths)
      Make(std::string("||") + path, path, false, false);
    // Two folder locations below the locations' root (their folders do not
    // exist, so nothing is queued for loading).
    Make("dirs||Locations", "Locations", false, false);
    Make("dir||Locations/nowhere/a", "Locations/nowhere/a", false, true);
    Make("dir||Locations/nowhere/b", "Locations/nowhere/b", false, true);
    for (int slot : {SPECIAL_LOST, SPECIAL_NEW, SPECIAL_MODIFIED, SPECIAL_COMMENTS}) {
      MyCategory *special = kivora.GetSpecialCategory(slot);
      ASSERT_NE(special, nullptr);
      ASSERT_TRUE(kivora.IsSpecialInTree(slot));
      m_categories.push_back({std::string(special->GetPath().utf8_str()), special, true, false});
      if (slot == SPECIAL_MODIFIED)
        m_modified = special;
    }
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
  }

  void Make(const std::string &key, const std::string &path, bool special, bool location)
  {
    MyCategory *record = Add(wxString::FromUTF8(key));
    ASSERT_NE(record, nullptr) << key;
    ASSERT_EQ(std::string(record->GetPath().utf8_str()), path);
    m_categories.push_back({path, record, special, location});
  }

  // The model's name of a record.
  std::string PathOf(const MyCategory *record) const
  {
    for (const Category &c : m_categories)
      if (c.record == record)
        return c.path;
    ADD_FAILURE() << "a category the model does not know";
    return std::string();
  }

  // Whether `held`, a path a photo holds, makes the photo carry `path`: the
  // path itself or a path below it.
  static bool Carries(const std::string &held, const std::string &path)
  {
    return held == path || (held.size() > path.size() && held.compare(0, path.size(), path) == 0 &&
                            held[path.size()] == '/');
  }

  // The filter's rule: the show list is every category with CAT_FILTER, the
  // excluding list every other one with CAT_EXCLUDE; a photo passes the show
  // list when it is empty or the photo carries all of it (intersection) or
  // one of it (union), and is excluded when the excluding list is not empty
  // and the photo carries all of it (all-mode) or one of it (any-mode).
  bool ModelPasses(const MyKivoraItem *photo) const
  {
    const std::set<std::string> &held = m_held.at(photo);
    const auto carried = [&](const std::string &path) {
      return std::any_of(held.begin(), held.end(), [&](const std::string &h) { return Carries(h, path); });
    };
    size_t show = 0, shownCarried = 0, exclude = 0, excludedCarried = 0;
    for (const Category &c : m_categories) {
      const uint32_t bits = m_flags.count(c.path) ? m_flags.at(c.path) : 0;
      if (bits & CAT_FILTER) {
        ++show;
        shownCarried += carried(c.path);
      } else if (bits & CAT_EXCLUDE) {
        ++exclude;
        excludedCarried += carried(c.path);
      }
    }
    const bool passesShow = show == 0 || (m_showAll ? shownCarried == show : shownCarried > 0);
    const bool excluded = exclude != 0 && (m_excludeAll ? excludedCarried == exclude : excludedCarried > 0);
    return passesShow && !excluded;
  }

  // The catalogue holds exactly what the model says a photo holds.
  ::testing::AssertionResult HoldsAsModelled(const MyKivoraItem *photo) const
  {
    std::set<std::string> paths;
    for (const MyCategory *c : photo->m_categories)
      paths.insert(PathOf(c));
    if (paths == m_held.at(photo))
      return ::testing::AssertionSuccess();
    std::string got, want;
    for (const std::string &p : paths)
      got += " " + p;
    for (const std::string &p : m_held.at(photo))
      want += " " + p;
    return ::testing::AssertionFailure() << std::string(photo->m_name.utf8_str()) << " holds" << got
                                         << ", the model says" << want;
  }

  MyKivoraItem *RandomPhoto()
  {
    const auto &photos = kivora.m_photos.Items();
    return photos.empty() ? nullptr : photos[m_random() % photos.size()];
  }

  Category &RandomCategory() { return m_categories[m_random() % m_categories.size()]; }

  // A new photo from a small pool of names and folders: names that differ
  // only in case, in folders that differ only in case, and non-ASCII ones.
  MyKivoraItem *NewPhoto()
  {
    static const char *const folders[] = {"/p/a", "/p/A", "/p/b"};
    static const char *const stems[] = {"img", "Img", "IMG", "über", "Über", "straße"};
    for (int tries = 0; tries < 20; ++tries) {
      const wxString folder = folders[m_random() % 3];
      const wxString name = wxString::FromUTF8(stems[m_random() % 6]) +
                            wxString::Format("%02u.jpg", static_cast<unsigned>(m_random() % 12));
      if (kivora.FindItem(folder, name) >= 0)
        continue;
      MyKivoraItem *photo = AddPhoto(folder, name);
      m_held[photo];
      return photo;
    }
    return nullptr;
  }

  // Gives `photo` the category as the program does: the special ones and
  // locations quietly (the folder load and the idle step give them so), the
  // user's own loudly, which files the photo under "Modified" too.
  void Give(MyKivoraItem *photo, const Category &c)
  {
    const bool quiet = c.special || c.location;
    const bool held = m_held[photo].count(c.path) != 0;
    const int result = kivora.AssignCategory(c.record, photo, quiet);
    EXPECT_EQ(result == -1, !held) << c.path;
    if (held)
      return; // nothing changes, "Modified" neither
    m_held[photo].insert(c.path);
    if (!quiet)
      m_held[photo].insert(PathOf(m_modified));
  }

  // Takes a category away: Modified follows unless it is special or a
  // folder location.
  void Take(MyKivoraItem *photo, const Category &c)
  {
    const bool held = m_held[photo].count(c.path) != 0;
    const int result = kivora.UnassignCategory(c.record, photo);
    EXPECT_EQ(result != -1, held) << c.path;
    if (!held)
      return;
    m_held[photo].erase(c.path);
    if (!c.special && !c.location)
      m_held[photo].insert(PathOf(m_modified));
  }

  // The photos the model says a rebuild shows, in the order of m_photos.
  std::vector<MyKivoraItem *> ModelShown() const
  {
    std::vector<MyKivoraItem *> shown;
    for (MyKivoraItem *photo : kivora.m_photos.Items())
      if (ModelPasses(photo))
        shown.push_back(photo);
    return shown;
  }

  // ApplyFilter, and what it must leave: the photos the model passes in the
  // order of m_photos, only the previously shown photos' images dropped,
  // the queue of the shown photos without an image, the view reset.
  void Rebuild()
  {
    std::set<MyKivoraItem *> hadImage;
    for (MyKivoraItem *photo : kivora.m_photos.Items())
      if (photo->m_thumbnail)
        hadImage.insert(photo);
    const std::set<MyKivoraItem *> wasShown(kivora.m_shownPhotos.Items().begin(), kivora.m_shownPhotos.Items().end());
    const int filterVersion = kivora.m_filterVersion, viewVersion = kivora.m_viewVersion;
    ASSERT_EQ(kivora.ApplyFilter(), 0);

    const std::vector<MyKivoraItem *> expected = ModelShown();
    ASSERT_EQ(Names(kivora.m_shownPhotos.Items()), Names(expected));
    ASSERT_EQ(kivora.m_shownPhotos.Items(), expected);
    m_shown = std::set<MyKivoraItem *>(expected.begin(), expected.end());
    MyKivoraItemArray queue(CompareItemsByNameReverse);
    for (MyKivoraItem *photo : kivora.m_photos.Items()) {
      const bool image = hadImage.count(photo) && !wasShown.count(photo);
      EXPECT_EQ(photo->m_thumbnail != nullptr, image) << std::string(photo->m_name.utf8_str());
      if (m_shown.count(photo) && !image)
        queue.Add(photo);
    }
    EXPECT_EQ(Names(kivora.m_thumbQueue.Items()), Names(queue.Items()));
    EXPECT_TRUE(kivora.m_selectedPhotos.IsEmpty());
    EXPECT_TRUE(kivora.m_visibleThumbQueue.IsEmpty());
    EXPECT_EQ(kivora.m_currentPhoto, -1);
    EXPECT_EQ(kivora.m_filterVersion, filterVersion + 1);
    EXPECT_EQ(kivora.m_viewVersion, viewVersion + 1);
    EXPECT_TRUE(kivora.m_needsRelayout);
  }

  // "folder/name" of each photo of `photos`, for readable failures.
  static std::vector<std::string> Names(const std::vector<MyKivoraItem *> &photos)
  {
    std::vector<std::string> names;
    for (const MyKivoraItem *photo : photos)
      names.push_back(std::string((photo->m_folder + "/" + photo->m_name).utf8_str()));
    return names;
  }

  std::vector<Category> m_categories;
  MyCategory *m_modified = nullptr;
  // What the model knows: each photo's categories by path, the filter bits
  // by path, the two modes, the photos shown since the last rebuild.
  std::map<const MyKivoraItem *, std::set<std::string>> m_held;
  std::map<std::string, uint32_t> m_flags;
  bool m_showAll = true, m_excludeAll = false;
  std::set<MyKivoraItem *> m_shown;
  std::mt19937 m_random{7103};
};

TEST_F(FilterModelTest, RandomListsAndModesShowWhatTheRuleSays)
{
  ASSERT_EQ(kivora.m_showAll, m_showAll);
  ASSERT_EQ(kivora.m_excludeAll, m_excludeAll);
  for (int i = 0; i < 40; ++i) {
    MyKivoraItem *photo = NewPhoto();
    ASSERT_NE(photo, nullptr);
    for (int n = static_cast<int>(m_random() % 4); n > 0; --n)
      Give(photo, RandomCategory());
  }
  ASSERT_EQ(kivora.ApplyFilter(), 0);
  for (MyKivoraItem *photo : kivora.m_shownPhotos.Items())
    m_shown.insert(photo);
  ASSERT_EQ(m_shown.size(), kivora.m_photos.GetCount()) << "no list: every photo shown";

  int rebuilds = 0, narrowed = 0, emptied = 0;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const unsigned pick = m_random() % 100;
    if (pick < 30) {
      // A category onto a list, off both, or onto both (a category file can
      // hold any of these, and the tree's rules may leave a shown category
      // above an excluded one).  Only the two filter bits are touched.
      Category &c = RandomCategory();
      static const uint32_t kBits[] = {0, CAT_FILTER, CAT_EXCLUDE, CAT_FILTER | CAT_EXCLUDE};
      // Lists stay short, or no photo would pass an intersection.
      const uint32_t bits = kBits[m_random() % 8 < 4 ? 0 : m_random() % 4];
      c.record->m_flags = (c.record->m_flags & ~(CAT_FILTER | CAT_EXCLUDE)) | bits;
      m_flags[c.path] = bits;
    } else if (pick < 36) {
      if (m_random() % 2)
        kivora.m_showAll = m_showAll = !m_showAll;
      else
        kivora.m_excludeAll = m_excludeAll = !m_excludeAll;
    } else if (pick < 50) {
      if (MyKivoraItem *photo = RandomPhoto())
        Give(photo, RandomCategory());
    } else if (pick < 58) {
      MyKivoraItem *photo = RandomPhoto();
      if (photo && !photo->m_categories.empty()) {
        const MyCategory *held = photo->m_categories[m_random() % photo->m_categories.size()];
        for (const Category &c : m_categories)
          if (c.record == held) {
            Take(photo, c);
            break;
          }
      }
    } else if (pick < 66) {
      // A photo found and filed by the idle step, then tested alone: it
      // joins the list when it passes, nothing else moves.
      if (MyKivoraItem *photo = NewPhoto()) {
        for (int n = static_cast<int>(m_random() % 3); n > 0; --n)
          Give(photo, RandomCategory());
        const bool passes = ModelPasses(photo);
        EXPECT_EQ(kivora.FilterItem(photo), passes);
        if (passes)
          m_shown.insert(photo);
      }
    } else if (pick < 70) {
      // A photo tested again: shown once at most, however often it passes.
      if (MyKivoraItem *photo = RandomPhoto()) {
        const bool passes = ModelPasses(photo);
        EXPECT_EQ(kivora.FilterItem(photo), passes);
        if (passes)
          m_shown.insert(photo);
      }
    } else if (pick < 73) {
      if (MyKivoraItem *photo = RandomPhoto()) {
        EXPECT_EQ(kivora.RemoveItem(photo, false), 0);
        m_shown.erase(photo);
        m_held.erase(photo);
      }
    } else if (pick < 78) {
      // The grid loaded a thumbnail.
      MyKivoraItem *photo = RandomPhoto();
      if (photo && !photo->m_thumbnail) {
        photo->m_thumbnail = new wxImage(2, 2);
        kivora.NoteThumbnailLoaded(photo);
      }
    } else if (pick < 80) {
      // The grid's selection and current photo, which a rebuild resets.
      if (!kivora.m_shownPhotos.IsEmpty()) {
        MyKivoraItem *photo = kivora.m_shownPhotos[m_random() % kivora.m_shownPhotos.GetCount()];
        if (kivora.m_selectedPhotos.IndexOfPointer(photo) < 0)
          kivora.m_selectedPhotos.Add(photo);
        kivora.m_currentPhoto = static_cast<int>(kivora.m_shownPhotos.IndexOfPointer(photo));
      }
    } else if (pick < 83) {
      // Every category off both lists, and the filter applied: the
      // rebuild with nothing set, after another rebuild or not.
      for (const Category &c : m_categories) {
        c.record->m_flags &= ~(CAT_FILTER | CAT_EXCLUDE);
        m_flags[c.path] = 0;
      }
      ASSERT_NO_FATAL_FAILURE(Rebuild());
      ++rebuilds;
    } else {
      // Once, or twice in a row (the second with nothing changed between).
      for (int n = m_random() % 3 == 0 ? 2 : 1; n > 0; --n) {
        ASSERT_NO_FATAL_FAILURE(Rebuild());
        ++rebuilds;
        if (kivora.m_shownPhotos.IsEmpty())
          ++emptied;
        else if (kivora.m_shownPhotos.GetCount() < kivora.m_photos.GetCount())
          ++narrowed;
      }
    }

    // Between rebuilds the shown list is what the model kept: membership
    // moves only by a rebuild, a photo tested alone and a removal.
    const std::set<MyKivoraItem *> shown(kivora.m_shownPhotos.Items().begin(), kivora.m_shownPhotos.Items().end());
    ASSERT_EQ(shown, m_shown);
    ASSERT_EQ(kivora.m_shownPhotos.GetCount(), m_shown.size());
    for (MyKivoraItem *photo : kivora.m_photos.Items())
      ASSERT_TRUE(HoldsAsModelled(photo));
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
  }
  // The run went through every kind of outcome many times.
  EXPECT_GT(rebuilds, 300);
  EXPECT_GT(narrowed, 100);
  EXPECT_GT(emptied, 10);
}

} // namespace
