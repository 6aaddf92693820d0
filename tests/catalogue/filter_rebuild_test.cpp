// ApplyFilter after the catalogue changed between rebuilds: folders of
// photos loaded, photos added by the filter alone, renamed, removed, given
// thumbnails or categories, filter lists and modes changed.  After every
// rebuild the shown list and the thumbnail queue must be what FilterItem on
// every photo in order gives (a plain transcription here), whichever way the
// rebuild took: a rebuild with no filter set reuses what the previous one
// learnt of the photos that stay shown.
#include "model_fixture.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <wx/image.h>

#include "catalogue/kivora.h"
#include "filter_reference.h"

namespace {

using kivora::test::ModelTest;

// FilterItem on every photo of m_photos in order, after the rebuild has
// dropped the images of the photos shown before it.
struct Reference {
  MyKivoraItemArray shown{CompareItemsByName};
  MyKivoraItemArray queue{CompareItemsByNameReverse};

  explicit Reference(const MyKivora &kivora)
  {
    const std::set<MyKivoraItem *> dropped(kivora.m_shownPhotos.Items().begin(), kivora.m_shownPhotos.Items().end());
    for (MyKivoraItem *photo : kivora.m_photos.Items()) {
      if (!kivora::test::ReferenceFilterPasses(kivora, photo))
        continue;
      shown.Add(photo);
      if (!photo->m_thumbnail || dropped.count(photo))
        queue.Add(photo);
    }
  }
};

class FilterRebuildTest : public ModelTest {
 protected:
  MyKivoraItem *RandomPhoto()
  {
    const auto &photos = m_kivora.m_photos.Items();
    return photos.empty() ? nullptr : photos[m_random() % photos.size()];
  }

  // A name from a small pool, in either case at its first letter, so that
  // photos equal under the order (name and folder alike without regard to
  // case) stand side by side.
  wxString RandomName()
  {
    wxString name = wxString::Format("img%02u.jpg", static_cast<unsigned>(m_random() % 40));
    if (m_random() % 4 == 0)
      name[0] = 'I';
    return name;
  }

  wxString RandomFolder()
  {
    static const char *const folders[] = {"/p/a", "/p/A", "/p/b", "/p/c"};
    return folders[m_random() % 4];
  }

  void GiveCategories(MyKivoraItem *photo)
  {
    for (int n = static_cast<int>(m_random() % 3); n > 0; --n)
      photo->m_categories.push_back(m_tree[m_random() % m_tree.size()]);
  }

  void AddCategoryTree()
  {
    for (int i = 0; i < 8; ++i) {
      MyCategory *parent = i >= 2 && m_random() % 2 ? m_tree[m_random() % m_tree.size()] : nullptr;
      auto *category = new MyCategory(wxString::Format("||c%d", i), parent);
      m_kivora.m_categories.push_back(category);
      m_kivora.m_sortedCategories.Add(category);
      m_tree.push_back(category);
    }
  }

  void ExpectAsReference(const Reference &reference, int step)
  {
    ASSERT_EQ(m_kivora.m_shownPhotos.Items(), reference.shown.Items()) << "step " << step;
    ASSERT_EQ(m_kivora.m_thumbQueue.Items(), reference.queue.Items()) << "step " << step;
    // A photo that was not shown keeps an image loaded before; the others
    // lost theirs and wait in the queue.
    for (MyKivoraItem *photo : m_kivora.m_shownPhotos.Items())
      ASSERT_EQ(photo->m_thumbnail == nullptr, m_kivora.m_thumbQueue.IndexOfPointer(photo) >= 0) << "step " << step;
  }

  std::mt19937 m_random{20261215};
  MyKivora m_kivora;
  std::vector<MyCategory *> m_tree;
};

TEST_F(FilterRebuildTest, EveryRebuildGivesWhatFilterItemOnEveryPhotoGives)
{
  AddCategoryTree();
  int rebuildsReusingTheList = 0;
  for (int step = 0; step < 1500; ++step) {
    const unsigned pick = m_random() % 20;
    if (pick < 5) {
      // A folder's database read: records that the filter has not seen.
      const wxString folder = RandomFolder();
      for (int n = 1 + static_cast<int>(m_random() % 6); n > 0; --n) {
        const wxString name = RandomName();
        if (m_kivora.FindItem(folder, name) >= 0 && m_random() % 2)
          continue;
        auto *photo = new MyKivoraItem(folder, name);
        GiveCategories(photo);
        m_kivora.m_photos.Add(photo);
      }
    } else if (pick == 5) {
      // A new file's change string: the record goes through FilterItem.
      auto *photo = new MyKivoraItem(RandomFolder(), RandomName());
      GiveCategories(photo);
      m_kivora.m_photos.Add(photo);
      m_kivora.FilterItem(photo);
    } else if (pick == 6) {
      if (MyKivoraItem *photo = RandomPhoto())
        m_kivora.RenamePhoto(photo, RandomName());
    } else if (pick == 7) {
      if (MyKivoraItem *photo = RandomPhoto())
        m_kivora.RemoveItem(photo, false);
    } else if (pick == 8 || pick == 9) {
      // An image loaded by the grid or left from an earlier list.
      MyKivoraItem *photo = RandomPhoto();
      if (photo && !photo->m_thumbnail)
        photo->m_thumbnail = new wxImage(1, 1);
    } else if (pick == 10) {
      if (MyKivoraItem *photo = RandomPhoto())
        GiveCategories(photo);
    } else if (pick == 11) {
      // Filter lists: mostly none, so that most rebuilds show every photo.
      for (MyCategory *category : m_tree)
        category->m_flags &= ~(CAT_FILTER | CAT_EXCLUDE);
      if (m_random() % 3 == 0) {
        MyCategory *category = m_tree[m_random() % m_tree.size()];
        const unsigned kind = m_random() % 3;
        category->m_flags |= kind == 0 ? CAT_FILTER : kind == 1 ? CAT_EXCLUDE : CAT_FILTER | CAT_EXCLUDE;
      }
      m_kivora.m_showAll = m_random() % 2;
      m_kivora.m_excludeAll = m_random() % 2;
    } else {
      bool listsEmpty = true;
      for (MyCategory *category : m_kivora.m_categories)
        listsEmpty = listsEmpty && !(category->m_flags & (CAT_FILTER | CAT_EXCLUDE));
      rebuildsReusingTheList += listsEmpty && m_kivora.m_shownPhotos.Note() != nullptr;
      const Reference reference(m_kivora);
      ASSERT_EQ(m_kivora.ApplyFilter(), 0);
      ExpectAsReference(reference, step);
      // Every rebuild of photos in order leaves its note for the next.
      ASSERT_NE(m_kivora.m_shownPhotos.Note(), nullptr);
    }
  }
  // The rebuilds that could reuse the previous list were a good part of them.
  EXPECT_GT(rebuildsReusingTheList, 50);
}

TEST_F(FilterRebuildTest, FolderLoadsOneAfterAnotherWithoutAFilter)
{
  // Folders loaded back to back, as the idle step does at start-up, with
  // photos of equal names and folders in another case between them.
  AddCategoryTree();
  const char *const folders[] = {"/p/m", "/p/b", "/p/M", "/p/z", "/p/a"};
  for (const char *folder : folders) {
    for (int i = 0; i < 30; ++i) {
      wxString name = wxString::Format("img%02d.jpg", i % 12);
      if (i >= 12)
        name[0] = 'I';
      if (m_kivora.FindItem(folder, name) >= 0 && i % 5)
        continue;
      m_kivora.m_photos.Add(new MyKivoraItem(folder, name));
    }
    // The grid loads a few images before the next folder.
    for (size_t k = 0; k < m_kivora.m_shownPhotos.GetCount(); k += 7)
      if (!m_kivora.m_shownPhotos[k]->m_thumbnail)
        m_kivora.m_shownPhotos[k]->m_thumbnail = new wxImage(1, 1);
    const Reference reference(m_kivora);
    ASSERT_EQ(m_kivora.ApplyFilter(), 0);
    ExpectAsReference(reference, 0);
  }
  EXPECT_EQ(m_kivora.m_shownPhotos.GetCount(), m_kivora.m_photos.GetCount());
}

} // namespace
