// The photo page over a real catalogue of generated pictures of known
// colours: what opening a page loads and titles, the preloading of the
// neighbours at idle time and when it stops, paging through the cache, the
// end position, the neighbour rules, the focus, a rebuilt shown list, and a
// page that keeps its photo while the shown list shifts under it.  Decodings
// are counted by a spy on the JPEG library, never by timing.
#include "decode_spy.h"
#include "photoview_fixture.h"

#include <functional>

namespace {

using kivora::test::Centre;
using kivora::test::JpegDecodesStarted;
using kivora::test::Near;
using kivora::test::PhotoColour;
using kivora::test::PhotoPageTest;
using kivora::test::PumpUntil;

// ---------------------------------------------------------------------------
// Opening, preloading, paging.

TEST_F(PhotoPageTest, OpeningTitlesTheTabThenTheFirstIdleReadsThePhotoThenPreloadsNextThenPrevious)
{
  Load(10);
  const int before = JpegDecodesStarted();
  MyPhotoView *view = Open(5);
  // Opened, the page is titled and current, but reads its file only once it
  // is shown: "&Open" may add thousands of pages, each in front only until
  // the next one comes.
  EXPECT_EQ(JpegDecodesStarted() - before, 0);
  EXPECT_EQ(view->m_slot, 0);
  EXPECT_EQ(view->m_slotIndex[0], 5);
  EXPECT_FALSE(view->m_image->IsOk());
  EXPECT_EQ(Title(view), "p05.jpg");
  EXPECT_EQ(view->GetPageIndex(), 1);
  EXPECT_EQ(m_kivora->m_currentPhoto, 5);
  EXPECT_TRUE(Consistent(view));

  EXPECT_TRUE(Idle(view)) << "the page in front reads its photo";
  EXPECT_EQ(JpegDecodesStarted() - before, 1);
  EXPECT_TRUE(Holds(view, 0, 5, 5));

  EXPECT_TRUE(Idle(view));
  EXPECT_EQ(JpegDecodesStarted() - before, 2);
  EXPECT_TRUE(Holds(view, 1, 6, 6));
  EXPECT_EQ(view->m_slotIndex[2], -1);

  EXPECT_FALSE(Idle(view)) << "both neighbours are in place";
  EXPECT_EQ(JpegDecodesStarted() - before, 3);
  EXPECT_TRUE(Holds(view, 2, 4, 4));

  EXPECT_FALSE(Idle(view));
  EXPECT_EQ(JpegDecodesStarted() - before, 3);
  EXPECT_TRUE(Consistent(view));
}

TEST_F(PhotoPageTest, PagingOntoAPreloadedNeighbourDecodesOnlyTheNewNeighbour)
{
  Load(10);
  MyPhotoView *view = Open(5);
  IdleUntilDone(view);
  int before = JpegDecodesStarted();

  view->ShowPhoto(6);
  EXPECT_EQ(JpegDecodesStarted(), before) << "a cache hit decodes nothing";
  EXPECT_EQ(view->m_slot, 1);
  EXPECT_EQ(Title(view), "p06.jpg");
  EXPECT_EQ(m_kivora->m_currentPhoto, 6);
  EXPECT_FALSE(Idle(view) && Idle(view)) << "one load, then nothing";
  EXPECT_EQ(JpegDecodesStarted() - before, 1);
  EXPECT_TRUE(Holds(view, 2, 7, 7)) << "7 goes where 4 was";
  EXPECT_TRUE(Holds(view, 0, 5, 5));

  // And backwards: 6 to 5 hits the cache and reloads the slot that held 7.
  before = JpegDecodesStarted();
  view->ShowPhoto(5);
  EXPECT_EQ(JpegDecodesStarted(), before);
  EXPECT_EQ(view->m_slot, 0);
  IdleUntilDone(view);
  EXPECT_EQ(JpegDecodesStarted() - before, 1);
  EXPECT_TRUE(Holds(view, 2, 4, 4));
  EXPECT_TRUE(Holds(view, 1, 6, 6));

  // A jump misses the cache and reloads into the shown slot.
  before = JpegDecodesStarted();
  view->ShowPhoto(0);
  EXPECT_EQ(JpegDecodesStarted() - before, 1);
  EXPECT_EQ(view->m_slot, 0);
  EXPECT_TRUE(Holds(view, 0, 0, 0));
  EXPECT_TRUE(Consistent(view));
}

TEST_F(PhotoPageTest, PastTheLastPhotoIsTheEndPositionAndItsNeighboursAreTheEnds)
{
  Load(10);
  MyPhotoView *view = Open(9);
  IdleUntilDone(view);
  EXPECT_EQ(view->GetNextIndex(), -1);
  view->ShowPhoto(view->GetNextIndex());
  EXPECT_EQ(view->m_index, -1);
  EXPECT_EQ(Title(view), "<end>");
  EXPECT_EQ(m_kivora->m_currentPhoto, -1);
  EXPECT_FALSE(view->m_image->IsOk());
  EXPECT_TRUE(Consistent(view));
  EXPECT_EQ(view->GetNextIndex(), 0);
  EXPECT_EQ(view->GetPrevIndex(), 9);

  view->ShowPhoto(0);
  EXPECT_EQ(view->GetPrevIndex(), -1) << "before the first photo comes the end position";
  EXPECT_EQ(Title(view), "p00.jpg");
}

TEST_F(PhotoPageTest, ShowingTheShownIndexChangesNothing)
{
  Load(10);
  MyPhotoView *view = Open(5);
  m_book->SetPageText(1, "unchanged");
  m_kivora->m_currentPhoto = 3;
  const int before = JpegDecodesStarted();
  view->ShowPhoto(5);
  EXPECT_EQ(Title(view), "unchanged");
  EXPECT_EQ(m_kivora->m_currentPhoto, 3);
  EXPECT_EQ(JpegDecodesStarted(), before);
}

TEST_F(PhotoPageTest, ASinglePhotoHasNoNeighboursAndNothingMoreIsRead)
{
  Load(1);
  const int before = JpegDecodesStarted();
  MyPhotoView *view = Open(0);
  EXPECT_EQ(view->GetNextIndex(), -1);
  EXPECT_EQ(view->GetPrevIndex(), -1);
  EXPECT_TRUE(Idle(view)) << "the photo itself is read";
  EXPECT_FALSE(Idle(view));
  EXPECT_FALSE(Idle(view));
  EXPECT_EQ(JpegDecodesStarted() - before, 1);
  EXPECT_EQ(view->m_slotIndex[1], -1);
  EXPECT_EQ(view->m_slotIndex[2], -1);
}

TEST_F(PhotoPageTest, ARebuiltShownListSendsEveryPageToTheEndWithAnEmptyCache)
{
  Load(10);
  MyPhotoView *first = Open(5);
  MyPhotoView *second = Open(2);
  // Each page reads and preloads while it is in front.
  m_book->SetSelection(1);
  IdleUntilDone(first);
  m_book->SetSelection(2);
  IdleUntilDone(second);
  ASSERT_TRUE(first->HoldsPictures() && second->HoldsPictures());
  m_kivora->ApplyFilter();
  for (MyPhotoView *view : {first, second}) {
    EXPECT_TRUE(Idle(view)) << "it asks for another idle event";
    EXPECT_EQ(view->m_index, -1);
    EXPECT_EQ(Title(view), "<end>");
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(view->m_slotIndex[k], -1);
      EXPECT_FALSE(view->m_images[k].IsOk());
    }
    EXPECT_TRUE(Consistent(view));
    // From there the user pages on: next is the first of the new list.
    EXPECT_EQ(view->GetNextIndex(), 0);
    EXPECT_EQ(view->GetPrevIndex(), 9);
  }
  // The preloading starts over from the end position, once the page is in
  // front again.
  EXPECT_FALSE(Idle(first)) << "behind the other page it reads nothing";
  EXPECT_EQ(first->m_slotIndex[(first->m_slot + 1) % 3], -1);
  m_book->SetSelection(1);
  EXPECT_TRUE(Idle(first));
  EXPECT_TRUE(Holds(first, (first->m_slot + 1) % 3, 0, 0));
}

TEST_F(PhotoPageTest, AMissingOrBrokenNeighbourIsTriedOnce)
{
  Load(10);
  MyPhotoView *view = Open(5);
  EXPECT_TRUE(Idle(view)) << "the shown photo is read first";
  // The next one went away outside the program, the previous one is cut
  // short in its header.
  ASSERT_TRUE(wxRemoveFile(Path(6)));
  const std::string head = kivora::test::ReadBytes(Path(4)).substr(0, 40);
  ASSERT_TRUE(kivora::test::WriteBytes(Path(4), head));
  const int before = JpegDecodesStarted();
  EXPECT_EQ(IdleUntilDone(view), 2);
  EXPECT_EQ(view->m_slotIndex[1], 6);
  EXPECT_FALSE(view->m_images[1].IsOk());
  EXPECT_EQ(view->m_slotIndex[2], 4);
  EXPECT_FALSE(view->m_images[2].IsOk());
  const int tried = JpegDecodesStarted() - before;
  EXPECT_LE(tried, 1) << "the missing file is not decoded";
  EXPECT_FALSE(Idle(view));
  EXPECT_FALSE(Idle(view));
  EXPECT_EQ(JpegDecodesStarted() - before, tried) << "no second attempt";

  // Shown itself, the broken photo is a page without a picture under its name.
  view->ShowPhoto(4);
  EXPECT_EQ(Title(view), "p04.jpg");
  EXPECT_FALSE(view->m_image->IsOk());
  EXPECT_TRUE(Consistent(view));
}

TEST_F(PhotoPageTest, FocusMakesThePagesPhotoTheCurrentOne)
{
  Load(10);
  MyPhotoView *view = Open(5);
  m_kivora->m_currentPhoto = 2;
  wxFocusEvent focus(wxEVT_SET_FOCUS, view->m_window->GetId());
  view->m_window->GetEventHandler()->ProcessEvent(focus);
  EXPECT_EQ(m_kivora->m_currentPhoto, 5);

  view->ShowPhoto(-1);
  m_kivora->m_currentPhoto = 2;
  view->m_window->GetEventHandler()->ProcessEvent(focus);
  EXPECT_EQ(m_kivora->m_currentPhoto, -1);
}

TEST_F(PhotoPageTest, ASelectedOnlySlideShowPreloadsTheSelectedNeighbours)
{
  Load(10);
  for (int i : {2, 5, 8})
    m_kivora->m_selectedPhotos.Add(Shown(i));
  MyPhotoView *view = Open(5);
  view->m_slideSelectedOnly = true;
  // The rule holds only while the slide show runs.
  EXPECT_EQ(view->GetNextIndex(), 6);
  EXPECT_EQ(view->GetPrevIndex(), 4);
  view->m_timer.Start(100000);

  struct Case {
    int shown;
    int next;
    int prev;
  };
  const Case cases[] = {
      {5, 8, 2}, {8, -1, 5}, {2, 5, -1}, {0, 2, -1}, {9, -1, 8},
      // From the end position: the first and the last selected photo.
      {-1, 2, 8},
  };
  for (const Case &c : cases) {
    view->ShowPhoto(c.shown);
    EXPECT_EQ(view->GetNextIndex(), c.next) << c.shown;
    EXPECT_EQ(view->GetPrevIndex(), c.prev) << c.shown;
  }
  view->ShowPhoto(5);
  IdleUntilDone(view);
  EXPECT_TRUE(Holds(view, (view->m_slot + 1) % 3, 8, 8));
  EXPECT_TRUE(Holds(view, (view->m_slot + 2) % 3, 2, 2));
  view->m_timer.Stop();
}

// ---------------------------------------------------------------------------
// The shown list shifting under an open page.

TEST_F(PhotoPageTest, APageWhosePhotoIsDeletedShowsItsEndAndActsOnNoOtherFile)
{
  Load(10);
  MyPhotoView *view = Open(5);
  IdleUntilDone(view);
  // The grid deletes the page's photo while the grid is the current page.
  m_kivora->m_currentPhoto = 7;
  m_kivora->RemoveItem(Shown(5), true);
  EXPECT_TRUE(Idle(view));
  EXPECT_EQ(view->m_index, -1);
  EXPECT_EQ(Title(view), "<end>");
  EXPECT_EQ(m_kivora->m_currentPhoto, 6) << "the grid's current photo stays the grid's";
  EXPECT_TRUE(Consistent(view));
  // Its neighbours are still cached under their new indices.
  EXPECT_TRUE(Holds(view, 1, 5, 6));
  EXPECT_TRUE(Holds(view, 2, 4, 4));
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

// A page shows the picture its photo's file holds now: once the catalogue
// learns that the file changed (turned from the grid or another page,
// replaced on disk and reported by the watcher), the shown picture is
// decoded again at the next idle event and a cached neighbour is loaded
// again by the preloader; a page whose files did not change decodes nothing.
TEST_F(PhotoPageTest, APageShowsThePictureAgainOnceItsFileChanged)
{
  Load(10);
  // Picture 20's colour, written over a photo's file with a later time, as
  // another program replaces it; the watcher's string reaches the catalogue.
  const auto replace = [this](int i) {
    wxImage image(64, 48);
    image.SetRGB(wxRect(0, 0, 64, 48), PhotoColour(20).Red(), PhotoColour(20).Green(), PhotoColour(20).Blue());
    ASSERT_TRUE(image.SaveFile(Path(i), wxBITMAP_TYPE_JPEG));
    const wxDateTime later = wxDateTime::Now() + wxTimeSpan::Minutes(2);
    ASSERT_TRUE(wxFileName(Path(i)).SetTimes(&later, &later, nullptr));
    m_kivora->m_changes.Add("<" + Path(i));
    RunCatalogue();
  };
  const auto pageCommand = [](MyPhotoView *page, long id) {
    wxCommandEvent event(wxEVT_MENU, static_cast<int>(id));
    event.SetEventObject(page->m_window);
    page->m_window->GetEventHandler()->ProcessEvent(event);
  };
  const struct {
    const char *what;
    int shown;                       // the page's photo
    std::function<void()> change;
    int changed;                     // the photo whose picture changed
    int colour;                      // its picture's colour now
    wxSize size;                     // and its size
  } rows[] = {
      {"the shown photo turned from the grid", 1, [this] { m_kivora->TransformItem(Shown(1), 5); }, 1, 1,
       wxSize(48, 64)},
      {"the shown photo turned from another page", 3, [&, this] {
         MyPhotoView *other = Open(3);
         pageCommand(other, MyPhotoView::ID_ROTATELEFT);
         // Back to the first page; the other stays open behind it.
         m_book->SetSelection(1);
       }, 3, 3, wxSize(48, 64)},
      {"the shown photo replaced on disk", 5, [&] { replace(5); }, 5, 20, wxSize(64, 48)},
      {"the next photo replaced on disk", 7, [&] { replace(8); }, 8, 20, wxSize(64, 48)},
      {"the previous photo turned from the grid", 3, [this] { m_kivora->TransformItem(Shown(2), 7); }, 2, 2,
       wxSize(48, 64)},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    MyPhotoView *view = Open(row.shown);
    IdleUntilDone(view);
    const int before = JpegDecodesStarted();
    EXPECT_FALSE(Idle(view));
    EXPECT_EQ(JpegDecodesStarted(), before) << "nothing changed, nothing decoded";

    row.change();
    IdleUntilDone(view);
    // The page keeps its photo, and every slot the picture now in its file.
    EXPECT_EQ(view->m_index, row.shown);
    EXPECT_EQ(Title(view), Shown(row.shown)->m_name);
    int k = 0;
    while (k < 3 && view->m_slotIndex[k] != row.changed)
      ++k;
    ASSERT_LT(k, 3) << "the changed photo is cached again";
    EXPECT_TRUE(Holds(view, k, row.changed, row.colour));
    EXPECT_EQ(view->m_images[k].GetSize(), row.size);
    if (k == view->m_slot) {
      EXPECT_EQ(view->PictureSize(), row.size);
      EXPECT_GT(view->m_zoom, 0) << "fitted again";
    }
    for (int j = 0; j < 3; ++j) {
      if (j != k && view->m_slotIndex[j] >= 0) {
        EXPECT_TRUE(Holds(view, j, view->m_slotIndex[j], view->m_slotIndex[j])) << "slot " << j;
      }
    }
    EXPECT_TRUE(Consistent(view));
    // Back to the grid page alone.
    for (size_t i = m_book->GetPageCount(); i > 1; --i) {
      delete m_book->GetPage(i - 1)->PopEventHandler(false);
      m_book->DeletePage(i - 1);
    }
  }
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoPageTest, APageFollowsItsPhotoWhenOthersLeaveOrJoinTheList)
{
  Load(10);
  MyPhotoView *view = Open(5);
  IdleUntilDone(view);
  int before = JpegDecodesStarted();

  // A photo before it leaves: the page stays on p05, now shown photo 4, and
  // its cached neighbours move with it; nothing is decoded again.
  m_kivora->RemoveItem(Shown(2), true);
  EXPECT_FALSE(Idle(view)) << "renumbered only, both neighbours in place";
  EXPECT_EQ(view->m_index, 4);
  EXPECT_EQ(Title(view), "p05.jpg");
  EXPECT_EQ(Shown(view->m_index)->m_name, "p05.jpg");
  EXPECT_TRUE(Holds(view, 0, 4, 5));
  EXPECT_TRUE(Holds(view, 1, 5, 6));
  EXPECT_TRUE(Holds(view, 2, 3, 4));
  EXPECT_EQ(JpegDecodesStarted(), before);
  EXPECT_EQ(view->GetNextIndex(), 5);
  view->ShowPhoto(view->GetNextIndex());
  EXPECT_EQ(Title(view), "p06.jpg");
  EXPECT_EQ(JpegDecodesStarted(), before);
  EXPECT_TRUE(Consistent(view));

  // The next neighbour leaves: its slot is emptied and the new next one
  // (p08, which took its place) is preloaded into it.
  m_kivora->RemoveItem(Shown(6), true);
  before = JpegDecodesStarted();
  IdleUntilDone(view);
  EXPECT_EQ(view->m_index, 5);
  EXPECT_TRUE(Holds(view, (view->m_slot + 1) % 3, 6, 8));
  EXPECT_EQ(JpegDecodesStarted() - before, 1);

  // A photo joins before it through the catalogue's idle work (no counter
  // moves, only the list's length): the page's index follows.
  wxImage image(64, 48);
  image.SetRGB(wxRect(0, 0, 64, 48), 0, 0, 0);
  const wxString joined = m_photos.File("p00a.jpg");
  ASSERT_TRUE(image.SaveFile(joined, wxBITMAP_TYPE_JPEG));
  const int viewVersion = m_kivora->m_viewVersion;
  m_kivora->m_changes.Add(">" + joined);
  RunCatalogue();
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 9u);
  ASSERT_EQ(m_kivora->m_viewVersion, viewVersion) << "the case this covers";
  Idle(view);
  EXPECT_EQ(view->m_index, 6);
  EXPECT_EQ(Shown(view->m_index)->m_name, "p06.jpg");
  EXPECT_TRUE(Consistent(view));
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoPageTest, APageNeverReachesPastTheEndOfAShrunkenList)
{
  Load(10);
  MyPhotoView *view = Open(9);
  IdleUntilDone(view);
  // The last three leave while the page is not looked at; every entry point
  // follows the list before it uses an index.
  for (int i = 9; i >= 7; --i)
    m_kivora->RemoveItem(Shown(i), true);
  EXPECT_LE(view->GetNextIndex(), 6);
  EXPECT_LE(view->GetPrevIndex(), 6);
  view->ShowPhoto(view->GetPrevIndex());
  EXPECT_TRUE(Consistent(view));
  EXPECT_EQ(Title(view), wxString::Format("p%02d.jpg", 6));
  IdleUntilDone(view);
  EXPECT_TRUE(Consistent(view));

  // An index the list no longer has is the end position.
  view->ShowPhoto(6);
  m_kivora->RemoveItem(Shown(6), true);
  m_kivora->RemoveItem(Shown(5), true);
  view->ShowPhoto(6);
  EXPECT_EQ(view->m_index, -1);
  EXPECT_TRUE(Consistent(view));
  wxFocusEvent focus(wxEVT_SET_FOCUS, view->m_window->GetId());
  view->m_window->GetEventHandler()->ProcessEvent(focus);
  EXPECT_EQ(m_kivora->m_currentPhoto, -1);
}

// ---------------------------------------------------------------------------
// Painting.

TEST_F(PhotoPageTest, ThePagePaintsItsPictureFittedOnTheGreyGround)
{
  Load(3);
  MyPhotoView *view = Open(1);
  ASSERT_TRUE(PumpUntil([&] {
    const wxSize size = view->m_window->GetClientSize();
    return size.x > 100 && view->m_buffer.GetSize() == size;
  }));
  view->m_window->Refresh(false);
  kivora::test::PumpFor(kivora::test::milliseconds(200));
  const wxImage painted = view->m_buffer.ConvertToImage();
  const wxSize client = view->m_window->GetClientSize();
  EXPECT_TRUE(Near(Centre(painted), PhotoColour(1)));
  EXPECT_EQ(wxColour(painted.GetRed(1, 1), painted.GetGreen(1, 1), painted.GetBlue(1, 1)),
            wxColour(211, 211, 211));
  EXPECT_EQ(wxColour(painted.GetRed(client.x - 2, client.y - 2), painted.GetGreen(client.x - 2, client.y - 2),
                     painted.GetBlue(client.x - 2, client.y - 2)),
            wxColour(211, 211, 211));
  kivora::test::SaveScreenshot(m_frame, "photoview_fitted");

  // The end position is plain grey.
  view->ShowPhoto(-1);
  view->m_window->Refresh(false);
  kivora::test::PumpFor(kivora::test::milliseconds(200));
  const wxImage empty = view->m_buffer.ConvertToImage();
  EXPECT_EQ(Centre(empty), wxColour(211, 211, 211));
}

} // namespace
