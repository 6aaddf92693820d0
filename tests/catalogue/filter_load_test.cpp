// The shown list after each folder load of the idle step: the load brings it
// up to date from the photos its database read made or named when nothing
// else changed since the last rebuild, and rebuilds it otherwise.  Either
// way, after every load the shown list and the thumbnail queue must be what
// FilterItem on every photo in order gives (a plain transcription here),
// with the images of the photos shown before dropped.  Between the loads the
// catalogue is changed now and then as the user and the other steps change
// it: categories given, filter lists and modes changed, images loaded,
// photos added by the filter alone; and databases name photos the catalogue
// holds already, make categories of the show list, and name files that are
// missing.
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "catalogue/kivora.h"
#include "filter_reference.h"
#include "catalogue/watch.h"
#include "catalogue_fixture.h"
#include "settings/settings.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::TempDir;

// What FilterItem on every photo of m_photos in order gives, the images of
// `dropped` (the photos shown before the rebuild) counted as gone.
struct Expected {
  std::vector<MyKivoraItem *> shown, queue;

  Expected(const MyKivora &kivora, const std::set<MyKivoraItem *> &dropped)
  {
    for (MyKivoraItem *photo : kivora.m_photos.Items()) {
      if (!kivora::test::ReferenceFilterPasses(kivora, photo))
        continue;
      shown.push_back(photo);
      if (!photo->m_thumbnail || dropped.count(photo))
        queue.insert(queue.begin(), photo);
    }
  }
};

class FilterLoadTest : public kivora::test::CatalogueTest, public testing::WithParamInterface<int> {
 protected:
  // No automatic filing: every step of a test is a folder load.
  FilterLoadTest() { settings::Write(Config(), settings::kAutoDate, false); }
  ~FilterLoadTest() override
  {
    delete kivora.m_watch;
    kivora.m_watch = nullptr;
  }

  wxString FolderOf(int f) const { return m_dir.File(wxString::Format("f%d", f)); }

  // A key of the tree, as a database writes it.
  std::string RandomKey()
  {
    static const char *const keys[] = {"||Places/North", "||Places/South", "||Places/South/Town",
                                       "||Films/Roll 1",  "||Films/Roll 2", "||Subjects"};
    return keys[m_random() % (sizeof keys / sizeof keys[0])];
  }

  // Folder f: pictures and a database of records with random keys; names
  // repeat across folders and differ only in case within one; some records
  // have no file; now and then a key that makes a category of the show list.
  void WriteFolder(int f)
  {
    const wxString folder = FolderOf(f);
    ASSERT_TRUE(wxFileName::Mkdir(folder + "/_kivora_", 0755, wxPATH_MKDIR_FULL));
    std::string database;
    for (int i = 0; i < 12; ++i) {
      std::string name = "img" + std::to_string(i % 8) + ".jpg";
      if (i >= 8)
        name[0] = 'I';
      if (i % 5 != 4) {
        ASSERT_TRUE(kivora::test::WriteBytes(folder + "/" + wxString::FromUTF8(name), "x"));
      }
      database += "<file>\r\n<name>\r\n" + name + "\r\n</name>\r\n<categories>\r\n";
      for (int k = static_cast<int>(m_random() % 3); k > 0; --k)
        database += RandomKey() + "\r\n";
      if (m_random() % 60 == 0)
        database += "+||Places/New " + std::to_string(f) + "\r\n";
      database += "</categories>\r\n<comment>\r\n\r\n</comment>\r\n</file>\r\n";
    }
    ASSERT_TRUE(kivora::test::WriteBytes(folder + "/_kivora_/_kivora_.ini", database));
  }

  MyKivoraItem *RandomPhoto()
  {
    const auto &photos = kivora.m_photos.Items();
    return photos.empty() ? nullptr : photos[m_random() % photos.size()];
  }

  MyCategory *RandomCategory()
  {
    std::vector<MyCategory *> plain;
    for (MyCategory *c : kivora.m_categories)
      if (!(c->m_flags & (CAT_FOLDER | CAT_LOCATIONS)))
        plain.push_back(c);
    return plain.empty() ? nullptr : plain[m_random() % plain.size()];
  }

  // What may happen between two folder loads; most often nothing.
  void Meddle(int folder, int folders)
  {
    const unsigned pick = m_random() % 16;
    if (pick == 0) {
      MyKivoraItem *photo = RandomPhoto();
      MyCategory *category = RandomCategory();
      if (photo && category)
        kivora.AssignCategory(category, photo, m_random() % 2);
    } else if (pick == 1) {
      for (MyCategory *c : kivora.m_categories)
        c->m_flags &= ~(CAT_FILTER | CAT_EXCLUDE);
      MyCategory *category = m_random() % 4 ? RandomCategory() : nullptr;
      if (category)
        category->m_flags |= m_random() % 2 ? CAT_FILTER : CAT_EXCLUDE;
    } else if (pick == 2) {
      kivora.m_showAll = m_random() % 2;
      kivora.m_excludeAll = m_random() % 2;
    } else if (pick == 3) {
      // An image loaded, as the thumbnail step loads one.
      MyKivoraItem *photo = RandomPhoto();
      if (photo && !photo->m_thumbnail) {
        photo->m_thumbnail = new wxImage(1, 1);
        kivora.NoteThumbnailLoaded(photo);
      }
    } else if (pick == 4 && folder + 1 < folders) {
      // A photo of a folder still to be loaded, made by a change string
      // (through the filter alone); its database will name it.
      auto *photo = new MyKivoraItem(FolderOf(folder + 1), "img" + std::to_string(m_random() % 8) + ".jpg");
      if (kivora.FindItem(photo->m_folder, photo->m_name) >= 0) {
        delete photo;
        return;
      }
      kivora.AssignCategory(m_locations[static_cast<size_t>(folder + 1)], photo, false);
      if (MyCategory *category = RandomCategory())
        kivora.AssignCategory(category, photo, true);
      kivora.m_photos.Add(photo);
      kivora.FilterItem(photo);
    } else if (pick == 5 && !kivora.m_thumbQueue.IsEmpty()) {
      // The thumbnail step takes a queued photo and loads nothing (a
      // thumbnail that would not load): the queue is no longer the one the
      // list was made with, and no image was loaded.
      kivora.m_thumbQueue.PopLast();
    }
  }

  std::mt19937 m_random{20261216u + static_cast<unsigned>(GetParam())};
  wxConsoleEventLoop m_loop;
  wxEventLoopActivator m_active{&m_loop};
  TempDir m_dir;
  std::vector<MyCategory *> m_locations;
};

TEST_P(FilterLoadTest, EveryFolderLoadLeavesWhatFilterItemOnEveryPhotoGives)
{
  const int round = GetParam();
  constexpr int kFolders = 10;
  for (int f = 0; f < kFolders; ++f)
    WriteFolder(f);
  Add("dirs||Locations");
  for (const char *key : {"||Places/North", "||Places/South/Town", "||Films/Roll 1", "||Films/Roll 2", "||Subjects"})
    Add(key);
  for (int f = 0; f < kFolders; ++f)
    m_locations.push_back(Add("dir||Locations/" + FolderToCategoryPath(FolderOf(f))));
  // Loaded first to last (the queue is taken from its back).
  kivora.m_folderQueue.assign(m_locations.rbegin(), m_locations.rend());
  // A filter most of the time, so that most loads test their photos.
  if (round % 4 != 3)
    (round % 2 ? Find("||Places/South") : Find("||Films/Roll 1"))->m_flags |= round % 3 ? CAT_FILTER : CAT_EXCLUDE;
  kivora.m_showAll = round % 2;
  kivora.ApplyFilter();

  for (int f = 0; f < kFolders; ++f) {
    if (f > 0)
      Meddle(f - 1, kFolders);
    const std::vector<MyKivoraItem *> before = kivora.m_shownPhotos.Items();
    const std::set<MyKivoraItem *> dropped(before.begin(), before.end());
    const int filterVersion = kivora.m_filterVersion;
    ASSERT_EQ(kivora.DoIdleWork(), IDLE_RELAYOUT) << "folder " << f;
    const Expected expected(kivora, dropped);
    ASSERT_EQ(kivora.m_shownPhotos.Items(), expected.shown) << "folder " << f;
    ASSERT_EQ(kivora.m_thumbQueue.Items(), expected.queue) << "folder " << f;
    for (MyKivoraItem *photo : before)
      ASSERT_EQ(photo->m_thumbnail, nullptr) << "folder " << f << ": an image of a photo shown before stayed";
    EXPECT_EQ(kivora.m_filterVersion, filterVersion + 1);
    EXPECT_EQ(kivora.m_currentPhoto, -1);
    EXPECT_TRUE(kivora.m_selectedPhotos.IsEmpty());
    EXPECT_TRUE(kivora.m_visibleThumbQueue.IsEmpty());
    EXPECT_TRUE(kivora.m_needsRelayout);
  }
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

INSTANTIATE_TEST_SUITE_P(Rounds, FilterLoadTest, testing::Range(0, 16));

} // namespace
