// The memory bound of the loaded thumbnail images: loads beyond the budget
// drop the images seen longest ago, the photos on screen at the last paint
// keep theirs (also when they alone exceed the budget), the image just
// loaded stays, and a dropped image comes back through the visible queue.
// Over real thumbnails made and loaded by the idle step.  Headless.
#include <wx/filename.h>
#include <wx/image.h>

#include <string>
#include <vector>

#include "catalogue/kivora.h"
#include "catalogue/thumbnailpath.h"
#include "catalogue/watch.h"
#include "catalogue_fixture.h"
#include "settings/settings.h"
#include "support_jpeg.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::JpegFixture;
using kivora::test::WriteJpeg;

// A thumbnail of a 64-by-48 picture: 240 by 180 pixels, three bytes each.
constexpr uint64_t kImageBytes = 240 * 180 * 3;

class ThumbnailMemoryTest : public kivora::test::CatalogueTest {
 protected:
  ThumbnailMemoryTest()
  {
    settings::Write(Config(), settings::kAutoDate, false);
    m_folder = m_dir.File("photos");
    EXPECT_TRUE(wxFileName::Mkdir(m_folder, 0755, wxPATH_MKDIR_FULL));
    Add("dirs||Locations");
    const int index = kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(m_folder), false, nullptr);
    EXPECT_GE(index, 0);
    kivora.m_folderQueue.clear();
    MyCategory *location = kivora.m_sortedCategories[static_cast<size_t>(index)];
    for (int i = 0; i < kPhotos; ++i) {
      const wxString name = wxString::Format("p%02d.jpg", i);
      EXPECT_TRUE(WriteJpeg(m_folder + "/" + name, JpegFixture{}));
      AddPhoto(m_folder, name, {location});
    }
    kivora.ApplyFilter();
    kivora.m_needsRelayout = false;
    // Room for ten images; an exact count drops them to seven and a half.
    kivora.m_thumbnailBudget = 10 * kImageBytes;
  }
  ~ThumbnailMemoryTest() override
  {
    delete kivora.m_watch;
    kivora.m_watch = nullptr;
    EXPECT_TRUE(CatalogueIsConsistent(kivora));
  }

  MyKivoraItem *Shown(int i) const { return kivora.m_shownPhotos[static_cast<size_t>(i)]; }

  // The idle step until nothing is left; the indices it reported.
  std::vector<int> RunIdle()
  {
    std::vector<int> cells;
    for (int steps = 0; steps < 10000; ++steps) {
      const int result = kivora.DoIdleWork();
      if (result == IDLE_NOTHING_LEFT)
        return cells;
      if (result >= 0)
        cells.push_back(result);
    }
    ADD_FAILURE() << "the idle work does not end";
    return cells;
  }

  std::vector<int> Loaded() const
  {
    std::vector<int> loaded;
    for (int i = 0; i < kPhotos; ++i)
      if (Shown(i)->m_thumbnail)
        loaded.push_back(i);
    return loaded;
  }

  // What a paint of the grid does with rows [first, end) on screen: the
  // photos without image are queued, those with one are marked on screen.
  void PaintOnScreen(int first, int end)
  {
    kivora.m_visibleThumbQueue.Empty();
    kivora.BeginThumbnailsOnScreen();
    for (int i = first; i < end; ++i) {
      if (Shown(i)->m_thumbnail)
        kivora.NoteThumbnailOnScreen(Shown(i));
      else
        kivora.m_visibleThumbQueue.Add(Shown(i));
    }
  }

  // Drops the images of photos [first, end) and queues them for the
  // background work, as a rebuilt filter would.
  void Requeue(int first, int end)
  {
    for (int i = first; i < end; ++i) {
      delete Shown(i)->m_thumbnail;
      Shown(i)->m_thumbnail = nullptr;
      kivora.m_thumbQueue.Add(Shown(i));
    }
  }

  static constexpr int kPhotos = 40;
  kivora::test::TempDir m_dir;
  wxString m_folder;
};

TEST_F(ThumbnailMemoryTest, TheDefaultBudgetIsAFewHundredMegabytes)
{
  MyKivora fresh;
  EXPECT_EQ(fresh.m_thumbnailBudget, MyKivora::kThumbnailMemoryBudget);
  EXPECT_GE(MyKivora::kThumbnailMemoryBudget, uint64_t{100} << 20);
  EXPECT_LE(MyKivora::kThumbnailMemoryBudget, uint64_t{600} << 20);
  wxImage image(240, 180);
  EXPECT_EQ(MyKivora::ThumbnailBytes(&image), kImageBytes);
  image.InitAlpha();
  EXPECT_EQ(MyKivora::ThumbnailBytes(&image), 240u * 180u * 4u);
  EXPECT_EQ(MyKivora::ThumbnailBytes(nullptr), 0u);
}

TEST_F(ThumbnailMemoryTest, BackgroundLoadsKeepTheMostRecentWithinTheBudget)
{
  const std::vector<int> cells = RunIdle();
  // Every photo was loaded once and reported for its cell.
  ASSERT_EQ(cells.size(), static_cast<size_t>(kPhotos));
  for (int i = 0; i < kPhotos; ++i)
    EXPECT_EQ(cells[static_cast<size_t>(i)], i);
  EXPECT_LE(kivora.CountThumbnailBytes(), kivora.m_thumbnailBudget);
  // The queue serves the smallest name first, so the images kept are the
  // last ones loaded: the photos at the end, the very last among them.
  const std::vector<int> loaded = Loaded();
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(loaded.back(), kPhotos - 1);
  for (size_t k = 1; k < loaded.size(); ++k)
    EXPECT_EQ(loaded[k], loaded[k - 1] + 1) << "a hole among the most recent images";
  EXPECT_GE(loaded.size(), 7u);
}

TEST_F(ThumbnailMemoryTest, PhotosOnScreenKeepTheirImagesAndDroppedOnesComeBackThroughTheVisibleQueue)
{
  RunIdle();
  // Rows of photos 0 to 5 come on screen: their images were dropped, so
  // the paint queues them and the idle step loads them first.
  PaintOnScreen(0, 6);
  ASSERT_EQ(kivora.m_visibleThumbQueue.GetCount(), 6u);
  const std::vector<int> back = RunIdle();
  EXPECT_EQ(back, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  PaintOnScreen(0, 6);
  EXPECT_TRUE(kivora.m_visibleThumbQueue.IsEmpty());

  // The background goes through everything else again: the six on screen
  // keep their images, the budget holds.
  Requeue(6, kPhotos);
  RunIdle();
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(Shown(i)->m_thumbnail, nullptr) << "photo on screen " << i << " lost its image";
  EXPECT_LE(kivora.CountThumbnailBytes(), kivora.m_thumbnailBudget);

  // Scrolled on: 0 to 5 leave the screen and may go, 20 to 25 stay.
  PaintOnScreen(20, 26);
  RunIdle();
  PaintOnScreen(20, 26);
  Requeue(26, kPhotos);
  RunIdle();
  for (int i = 20; i < 26; ++i)
    EXPECT_NE(Shown(i)->m_thumbnail, nullptr) << "photo on screen " << i << " lost its image";
  int early = 0;
  for (int i = 0; i < 6; ++i)
    early += Shown(i)->m_thumbnail != nullptr;
  EXPECT_EQ(early, 0) << "images off screen longest outlived newer ones";
  EXPECT_LE(kivora.CountThumbnailBytes(), kivora.m_thumbnailBudget);
}

TEST_F(ThumbnailMemoryTest, ASetOnScreenAboveTheBudgetIsKeptWhole)
{
  RunIdle();
  PaintOnScreen(0, 15);
  RunIdle();
  PaintOnScreen(0, 15);
  Requeue(15, kPhotos);
  RunIdle();
  for (int i = 0; i < 15; ++i)
    EXPECT_NE(Shown(i)->m_thumbnail, nullptr) << "photo on screen " << i << " lost its image";
  // Beyond the screen at most a quarter budget, and the image just loaded.
  EXPECT_LE(kivora.CountThumbnailBytes(), 15 * kImageBytes + kivora.m_thumbnailBudget / 4 + kImageBytes);
  EXPECT_NE(Shown(kPhotos - 1)->m_thumbnail, nullptr) << "the image just loaded was dropped";
}

TEST_F(ThumbnailMemoryTest, ImagesDroppedElsewhereLeaveTheEstimateHighButTheCountExact)
{
  RunIdle();
  // The filter drops every image without telling the bound.
  kivora.ApplyFilter();
  kivora.m_needsRelayout = false;
  EXPECT_EQ(kivora.CountThumbnailBytes(), 0u);
  RunIdle();
  EXPECT_LE(kivora.CountThumbnailBytes(), kivora.m_thumbnailBudget);
  EXPECT_GE(Loaded().size(), 7u);
}

// The current photo, which the information pane shows wherever the grid is
// scrolled (a photo page paged far from the cells on screen), keeps its image
// through the background's loads, and one dropped before it became current
// is loaded right after the cells on screen, once: a failing thumbnail is
// not asked for again until another photo is current or the view changes.
TEST_F(ThumbnailMemoryTest, TheCurrentPhotoKeepsOrGetsBackItsImage)
{
  RunIdle();
  ASSERT_EQ(Shown(0)->m_thumbnail, nullptr) << "the fixture expects photo 0 dropped";

  // Made current without its image: loaded after the visible queue, before
  // the background queue.
  kivora.m_currentPhoto = 0;
  PaintOnScreen(30, 32);
  Requeue(10, 12);
  const std::vector<int> order = RunIdle();
  EXPECT_EQ(order, (std::vector<int>{30, 31, 0, 10, 11}));
  EXPECT_NE(Shown(0)->m_thumbnail, nullptr);

  // Kept however far the background goes past the budget.
  Requeue(1, kPhotos);
  RunIdle();
  EXPECT_NE(Shown(0)->m_thumbnail, nullptr) << "the current photo lost its image";
  EXPECT_LE(kivora.CountThumbnailBytes(), kivora.m_thumbnailBudget);

  // A thumbnail that cannot be made (a damaged picture, its old thumbnail
  // gone) is asked for once while the same photo stays current: the idle
  // work comes to rest (before the guard it never would).
  ASSERT_EQ(Shown(2)->m_thumbnail, nullptr);
  ASSERT_TRUE(kivora::test::WriteBytes(std::string((m_folder + "/p02.jpg").utf8_str()), "not a picture"));
  wxRemoveFile(ThumbnailPath(*Shown(2)));
  kivora.m_currentPhoto = 2;
  RunIdle();
  EXPECT_EQ(Shown(2)->m_thumbnail, nullptr);
  EXPECT_EQ(kivora.DoIdleWork(), IDLE_NOTHING_LEFT);
  kivora.m_currentPhoto = -1;
}

} // namespace
