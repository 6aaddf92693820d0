// The category tree's filter commands in a fixed-seed run of random steps
// on a real tree control over a real catalogue, against a model: Filter and
// Exclude checked and unchecked over one to three selected items (with the
// conflicts of ancestors and descendants cleared as the commands do), the
// activation of an item or of none, giving and taking the selected
// categories to and from selected photos, and the two modes switched as the
// information pane does.  The model keeps the categories' filter bits and
// the photos' categories by path; after every step the flags, and the shown
// photos, must be what the model says, the shown list always current (a
// command that changes what a photo carries rebuilds it whenever that can
// change the result), and the tree and the catalogue pass their invariants.
#include "treecat_fixture.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using kivora::test::TreeCatTest;

const char *const kPaths[] = {
    "Places", "Places/France", "Places/France/Paris", "Places/France/Paris/Louvre", "Places/France/Lyon",
    "Places/Italy", "Places/Italy/Rome", "People", "People/Family", "People/Family/Ann", "People/Family/Bob",
    "People/Friends", "Films", "Films/Old", "Films/Old/Silent", "Favourites",
};

class TreeFilterModelTest : public TreeCatTest {
 protected:
  struct Category {
    std::string path;
    MyCategory *record;
    bool system;
  };

  void SetUp() override
  {
    TreeCatTest::SetUp();
    for (const char *path : kPaths) {
      MyCategory *record = Add(wxString::FromUTF8(path));
      ASSERT_NE(record, nullptr) << path;
      m_categories.push_back({path, record, false});
    }
    for (int slot : {SPECIAL_LOST, SPECIAL_NEW, SPECIAL_MODIFIED, SPECIAL_COMMENTS}) {
      MyCategory *special = m_kivora->GetSpecialCategory(slot);
      ASSERT_TRUE(special && m_kivora->IsSpecialInTree(slot));
      m_categories.push_back({special->GetPath().utf8_string(), special, true});
      if (slot == SPECIAL_MODIFIED)
        m_modifiedPath = m_categories.back().path;
    }
    // The model's order is the list's: every category was made below the
    // ones before it or as a new top category.
    for (size_t i = 0; i < m_categories.size(); ++i)
      ASSERT_EQ(m_kivora->m_categories[i], m_categories[i].record);
    for (int i = 0; i < 30; ++i) {
      MyKivoraItem *photo = AddPhoto(wxString::Format("p%02d.jpg", i));
      m_held[photo];
      for (int n = static_cast<int>(m_random() % 4); n > 0; --n) {
        const Category &c = m_categories[m_random() % m_categories.size()];
        m_kivora->AssignCategory(c.record, photo, true);
        m_held[photo].insert(c.path);
      }
    }
    m_kivora->ApplyFilter();
    Idle();
    ASSERT_TRUE(Consistent());
  }

  void Command(long id, bool checked)
  {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetInt(checked ? 1 : 0);
    m_treeCat->ProcessEvent(event);
  }

  static bool Below(const std::string &path, const std::string &ancestor)
  {
    return path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
           path[ancestor.size()] == '/';
  }

  uint32_t &Bits(const std::string &path) { return m_flags[path]; }

  // The conflicts a checked Filter or Exclude on `path` clears: `below`
  // from every category under it, `above` from every one over it.
  void ClearConflicts(const std::string &path, uint32_t below, uint32_t above)
  {
    for (const Category &c : m_categories) {
      if (Below(c.path, path))
        Bits(c.path) &= ~below;
      else if (Below(path, c.path))
        Bits(c.path) &= ~above;
    }
  }

  // The model of the Filter and Exclude commands over `selected`, in the
  // list's order.
  void ModelFilter(const std::vector<size_t> &selected, bool filter, bool on)
  {
    for (size_t i : selected) {
      const std::string &path = m_categories[i].path;
      if (on && filter) {
        Bits(path) = CAT_FILTER;
        ClearConflicts(path, CAT_FILTER, CAT_FILTER | CAT_EXCLUDE);
      } else if (on) {
        Bits(path) = CAT_EXCLUDE;
        ClearConflicts(path, CAT_FILTER | CAT_EXCLUDE, CAT_EXCLUDE);
      } else {
        Bits(path) = 0;
      }
    }
  }

  bool Carries(const MyKivoraItem *photo, const std::string &path) const
  {
    for (const std::string &held : m_held.at(photo))
      if (held == path || Below(held, path))
        return true;
    return false;
  }

  bool OnAList(const std::string &path)
  {
    for (const Category &c : m_categories)
      if ((c.path == path || Below(path, c.path)) && (Bits(c.path) & (CAT_FILTER | CAT_EXCLUDE)))
        return true;
    return false;
  }

  bool ModelPasses(const MyKivoraItem *photo)
  {
    size_t show = 0, showCarried = 0, exclude = 0, excludeCarried = 0;
    for (const Category &c : m_categories) {
      const uint32_t bits = Bits(c.path);
      if (bits & CAT_FILTER) {
        ++show;
        showCarried += Carries(photo, c.path);
      } else if (bits & CAT_EXCLUDE) {
        ++exclude;
        excludeCarried += Carries(photo, c.path);
      }
    }
    const bool shown = show == 0 || (m_kivora->m_showAll ? showCarried == show : showCarried > 0);
    const bool excluded = exclude != 0 && (m_kivora->m_excludeAll ? excludeCarried == exclude : excludeCarried > 0);
    return shown && !excluded;
  }

  // Selects the items of the categories at `indices` of the model's list.
  void SelectIndices(const std::vector<size_t> &indices)
  {
    m_tree->UnselectAll();
    for (size_t i : indices)
      m_tree->SelectItem(m_categories[i].record->GetId(), true);
  }

  // One to three distinct categories, in the list's order.
  std::vector<size_t> RandomSelection(size_t most)
  {
    std::set<size_t> picked;
    for (size_t n = 1 + m_random() % most; n > 0; --n)
      picked.insert(m_random() % m_categories.size());
    return std::vector<size_t>(picked.begin(), picked.end());
  }

  std::vector<Category> m_categories;
  std::string m_modifiedPath;
  std::map<std::string, uint32_t> m_flags;
  std::map<const MyKivoraItem *, std::set<std::string>> m_held;
  std::mt19937 m_random{4105};
};

TEST_F(TreeFilterModelTest, RandomCommandsKeepTheListsAndTheShownPhotosAsTheRulesSay)
{
  int rebuilds = 0, narrowed = 0;
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int filterVersion = m_kivora->m_filterVersion;
    const unsigned pick = m_random() % 100;
    bool rebuild = false;
    if (pick < 45) {
      const std::vector<size_t> selected = RandomSelection(3);
      SelectIndices(selected);
      const bool filter = m_random() % 2 == 0, on = m_random() % 4 != 0;
      m_kivora->m_filterModified = false;
      Command(filter ? MyTreeCat::ID_FILTER : MyTreeCat::ID_EXCLUDE, on);
      ModelFilter(selected, filter, on);
      EXPECT_TRUE(m_kivora->m_filterModified);
      rebuild = true;
    } else if (pick < 60) {
      // A double click: the selection alone on the show list, or, with
      // nothing selected, the show list emptied.
      std::vector<size_t> selected;
      if (m_random() % 5 != 0)
        selected = RandomSelection(2);
      SelectIndices(selected);
      wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, m_tree, wxTreeItemId());
      m_treeCat->OnItemActivated(activated);
      for (const Category &c : m_categories)
        Bits(c.path) &= ~CAT_FILTER;
      ModelFilter(selected, true, true);
      rebuild = true;
    } else if (pick < 90) {
      // Giving or taking: the system categories are passed over, and a
      // change rebuilds when what changed, or "Modified", is on a list.
      const std::vector<size_t> selected = RandomSelection(2);
      SelectIndices(selected);
      m_kivora->m_selectedPhotos.Empty();
      std::vector<MyKivoraItem *> photos;
      for (MyKivoraItem *photo : m_kivora->m_photos.Items())
        if (m_random() % 5 == 0) {
          m_kivora->m_selectedPhotos.Add(photo);
          photos.push_back(photo);
        }
      const bool give = m_random() % 3 != 0;
      Command(give ? MyTreeCat::ID_ADDPHOTOS : MyTreeCat::ID_REMOVEPHOTOS, false);
      bool changed = false, hit = false;
      for (MyKivoraItem *photo : photos)
        for (size_t i : selected) {
          const Category &c = m_categories[i];
          if (c.system)
            continue;
          std::set<std::string> &held = m_held[photo];
          if (give == (held.count(c.path) != 0))
            continue;
          if (give)
            held.insert(c.path);
          else
            held.erase(c.path);
          held.insert(m_modifiedPath);
          changed = true;
          hit = hit || OnAList(c.path);
        }
      rebuild = changed && (hit || OnAList(m_modifiedPath));
    } else {
      // The information pane's mode boxes.
      if (m_random() % 2)
        m_kivora->m_showAll = !m_kivora->m_showAll;
      else
        m_kivora->m_excludeAll = !m_kivora->m_excludeAll;
      m_kivora->ApplyFilter();
      rebuild = true;
    }
    Idle();

    for (const Category &c : m_categories)
      ASSERT_EQ(c.record->m_flags & (CAT_FILTER | CAT_EXCLUDE), Bits(c.path)) << c.path;
    for (MyKivoraItem *photo : m_kivora->m_photos.Items()) {
      std::set<std::string> held;
      for (const MyCategory *c : photo->m_categories)
        held.insert(c->GetPath().utf8_string());
      ASSERT_EQ(held, m_held[photo]) << photo->m_name.utf8_string();
    }
    EXPECT_EQ(m_kivora->m_filterVersion, filterVersion + (rebuild ? 1 : 0));
    std::vector<std::string> shown, expected;
    for (MyKivoraItem *photo : m_kivora->m_shownPhotos.Items())
      shown.push_back(photo->m_name.utf8_string());
    for (MyKivoraItem *photo : m_kivora->m_photos.Items())
      if (ModelPasses(photo))
        expected.push_back(photo->m_name.utf8_string());
    ASSERT_EQ(shown, expected);
    rebuilds += rebuild;
    narrowed += !expected.empty() && expected.size() < m_kivora->m_photos.GetCount();
    ASSERT_TRUE(Consistent());
  }
  EXPECT_GT(rebuilds, 700);
  EXPECT_GT(narrowed, 300);
  kivora::test::PumpFor(std::chrono::milliseconds(20)); // the posted closes
}

} // namespace
