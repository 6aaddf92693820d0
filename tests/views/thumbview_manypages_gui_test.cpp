// Many photo pages opened at once by the grid's "&Open\tEnter" over every
// shown photo (Select all), on a real window over a real catalogue: only
// the page in front reads its photo and preloads its neighbours; a page
// brought in front shows its own picture on the screen; while the user goes
// through the tabs no more than MyPhotoView::kPagesWithPictures pages hold
// pictures, and a page that dropped its pictures shows its photo again when
// it comes back; the zoom, rotation, delete and slide-show commands of a page
// brought in front act on its own photo.  Decodings are counted by a spy on
// the JPEG library; pictures are checked on the screen.
#include "decode_spy.h"
#include "thumbview_fixture.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <algorithm>

namespace {

using kivora::test::JpegDecodesStarted;
using kivora::test::PhotoColour;
using kivora::test::PumpFor;
using kivora::test::PumpUntil;
using kivora::test::ThumbGridTest;
using std::chrono::milliseconds;

bool Near(const wxColour &a, const wxColour &b)
{
  return std::abs(a.Red() - b.Red()) <= 8 && std::abs(a.Green() - b.Green()) <= 8 &&
         std::abs(a.Blue() - b.Blue()) <= 8;
}

class ManyPagesTest : public ThumbGridTest {
 protected:
  // Every shown photo selected and opened by the grid's command; the pages'
  // events then run until the page in front has painted its picture and its
  // idle work is over.  The largest number of pages that held pictures at
  // any moment is kept in m_mostHolding.
  void OpenAll()
  {
    Command(MyThumbView::ID_SELECTALL);
    const int before = JpegDecodesStarted();
    Command(MyThumbView::ID_OPEN);
    m_readByCommand = JpegDecodesStarted() - before;
    ASSERT_EQ(PageCount(), static_cast<int>(m_kivora->m_shownPhotos.GetCount()) + 1);
  }

  void Command(long id)
  {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(m_window);
    m_window->GetEventHandler()->ProcessEvent(event);
  }

  // A command of the page, as its menu or an accelerator sends it.
  static void PageCommand(MyPhotoView *view, long id)
  {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(view->m_window);
    view->m_window->GetEventHandler()->ProcessEvent(event);
  }

  wxString PathOf(int i) const { return Shown(i)->GetFilePath(); }

  int PageCount() const { return static_cast<int>(m_book->GetPageCount()); }

  MyPhotoView *PageView(int page) const
  {
    return dynamic_cast<MyPhotoView *>(m_book->GetPage(static_cast<size_t>(page))->GetEventHandler());
  }

  // What the screen shows at the middle of page `page`'s client area.
  wxColour ScreenCentre(int page) const
  {
    wxWindow *window = m_book->GetPage(static_cast<size_t>(page));
    const wxSize size = window->GetClientSize();
    wxBitmap bitmap(1, 1);
    {
      wxMemoryDC memory(bitmap);
      wxClientDC client(window);
      memory.Blit(0, 0, 1, 1, &client, size.x / 2, size.y / 2);
    }
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
  }

  // Brings page `page` in front as a click on its tab does and runs the
  // events until the screen shows `picture` in its middle and nothing is
  // left to do; counts the pages holding pictures at every step.
  ::testing::AssertionResult ShowPage(int page, int picture)
  {
    m_book->SetSelection(static_cast<size_t>(page));
    return Shows(page, picture);
  }

  ::testing::AssertionResult Shows(int page, int picture)
  {
    const bool shown = PumpUntil([&] {
      Count();
      return Near(ScreenCentre(page), PhotoColour(picture));
    });
    // The preloading that follows, until both neighbours are in place.
    const MyPhotoView *view = PageView(page);
    PumpUntil([&] {
      Count();
      return view->m_slotIndex[(view->m_slot + 1) % 3] == view->GetNextIndex() &&
             view->m_slotIndex[(view->m_slot + 2) % 3] == view->GetPrevIndex();
    });
    if (!shown || !Near(ScreenCentre(page), PhotoColour(picture)))
      return ::testing::AssertionFailure() << "page " << page << " does not show picture " << picture;
    return ::testing::AssertionSuccess();
  }

  void Count() { m_mostHolding = std::max(m_mostHolding, MyPhotoView::PagesHoldingPictures()); }

  // The pages that hold decoded pictures now.
  std::vector<int> Holding() const
  {
    std::vector<int> pages;
    for (int page = 1; page < PageCount(); ++page)
      if (PageView(page)->HoldsPictures())
        pages.push_back(page);
    return pages;
  }

  int m_readByCommand = -1;
  int m_mostHolding = 0;
};

TEST_F(ManyPagesTest, OpeningEveryPhotoReadsOnlyThePageInFrontAndItsNeighbour)
{
  Load(40);
  const int before = JpegDecodesStarted();
  OpenAll();
  EXPECT_EQ(m_readByCommand, 0) << "no page reads a file while the command adds them";
  EXPECT_EQ(m_book->GetSelection(), 40) << "the last one in front";
  for (int page = 1; page <= 40; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(m_book->GetPageText(static_cast<size_t>(page)), wxString::Format("p%02d.jpg", page - 1));
    EXPECT_EQ(PageView(page)->m_index, page - 1);
  }
  EXPECT_EQ(m_kivora->m_currentPhoto, 39);

  ASSERT_TRUE(Shows(40, 39));
  EXPECT_EQ(Holding(), std::vector<int>{40});
  EXPECT_EQ(MyPhotoView::PagesHoldingPictures(), 1);
  // The last photo has no next one: the front page read its own photo and
  // the previous one, nothing else.
  EXPECT_EQ(JpegDecodesStarted() - before, 2);
  EXPECT_EQ(PageView(40)->m_slotIndex[(PageView(40)->m_slot + 2) % 3], 38);
  for (int page = 1; page < 40; ++page) {
    const MyPhotoView *view = PageView(page);
    EXPECT_FALSE(view->m_image->IsOk()) << page;
    EXPECT_EQ(view->m_slotIndex[view->m_slot], page - 1) << "it knows its photo";
  }
  kivora::test::SaveScreenshot(m_frame, "manypages_front");

  // A larger frame: the page in front gets a buffer of its new size, the
  // pages behind it none (each would be the size of the page).
  m_frame->SetSize(wxSize(720, 540));
  ASSERT_TRUE(PumpUntil([&] { return PageView(40)->m_buffer.GetSize() == PageView(40)->m_window->GetClientSize(); }));
  ASSERT_TRUE(Shows(40, 39));
  for (int page = 1; page < 40; ++page)
    EXPECT_LE(PageView(page)->m_buffer.GetWidth() * PageView(page)->m_buffer.GetHeight(), 1) << page;
}

TEST_F(ManyPagesTest, GoingThroughTheTabsShowsEachPagesPictureWithinTheBudget)
{
  const int budget = MyPhotoView::kPagesWithPictures;
  Load(30);
  OpenAll();
  ASSERT_TRUE(Shows(30, 29));
  // Forward through twice the budget's pages, each shown on the screen.
  std::vector<int> visited{30};
  for (int page = 1; page <= 2 * budget; ++page) {
    ASSERT_TRUE(ShowPage(page, page - 1));
    visited.push_back(page);
    const std::vector<int> holding = Holding();
    EXPECT_LE(static_cast<int>(holding.size()), budget);
    // The pages that hold pictures are the ones shown last.
    const std::vector<int> recent(visited.end() - std::min<size_t>(visited.size(), budget), visited.end());
    std::vector<int> sortedRecent = recent;
    std::sort(sortedRecent.begin(), sortedRecent.end());
    EXPECT_EQ(holding, sortedRecent) << "after page " << page;
    // The pages that dropped their pictures dropped their back buffers too.
    int buffers = 0;
    for (int other = 1; other < PageCount(); ++other)
      buffers += PageView(other)->m_buffer.GetWidth() * PageView(other)->m_buffer.GetHeight() > 1 ? 1 : 0;
    EXPECT_LE(buffers, budget) << "after page " << page;
  }
  EXPECT_LE(m_mostHolding, budget) << "at no moment";

  // Back to a page that dropped its pictures long ago, and to one that kept
  // them: both show their own photo.
  const int before = JpegDecodesStarted();
  ASSERT_TRUE(ShowPage(2, 1));
  EXPECT_GE(JpegDecodesStarted() - before, 1) << "read again";
  const int kept = 2 * budget;
  ASSERT_TRUE(ShowPage(kept, kept - 1));
  EXPECT_LE(m_mostHolding, budget);
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

TEST_F(ManyPagesTest, APageThatDroppedItsPicturesComesBackAtItsZoom)
{
  Load(20);
  OpenAll();
  ASSERT_TRUE(Shows(20, 19));
  ASSERT_TRUE(ShowPage(3, 2));
  MyPhotoView *view = PageView(3);
  PageCommand(view, MyPhotoView::ID_ZOOMOUT);
  const int zoom = view->m_zoom;
  ASSERT_EQ(zoom, 2) << "a 64 by 48 picture fits at 1";
  for (int page = 5; page < 5 + MyPhotoView::kPagesWithPictures; ++page)
    ASSERT_TRUE(ShowPage(page, page - 1));
  ASSERT_FALSE(view->HoldsPictures()) << "over the budget";
  EXPECT_EQ(view->m_zoom, zoom);
  ASSERT_TRUE(ShowPage(3, 2));
  EXPECT_EQ(view->m_zoom, zoom) << "as the user left it";
  EXPECT_EQ(view->m_index, 2);
}

// The commands of a page brought in front (for the first time, or after it
// dropped its pictures) act on its own photo, never on the one of the page
// that was in front before.  Each command right after the page came in
// front, before its first paint.
enum class PageCommandKind { ZOOM, ROTATE, DELETE, SLIDES };
struct CommandCase {
  const char *label;
  PageCommandKind command;
  bool dropped;  // the page held its pictures once and dropped them
};

void PrintTo(const CommandCase &row, std::ostream *out) { *out << row.label; }

class ManyPagesCommandTest : public ManyPagesTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ManyPagesCommandTest, ThePageInFrontsCommandActsOnItsOwnPhoto)
{
  const CommandCase &row = GetParam();
  Load(20);
  OpenAll();
  ASSERT_TRUE(Shows(20, 19));
  const int page = 4, photo = 3;
  MyPhotoView *view = PageView(page);
  if (row.dropped) {
    ASSERT_TRUE(ShowPage(page, photo));
    for (int other = 6; other < 6 + MyPhotoView::kPagesWithPictures; ++other)
      ASSERT_TRUE(ShowPage(other, other - 1));
    ASSERT_FALSE(view->HoldsPictures());
  }
  m_book->SetSelection(static_cast<size_t>(page));
  const wxString own = PathOf(photo);
  switch (row.command) {
  case PageCommandKind::ZOOM:
    PageCommand(view, MyPhotoView::ID_ZOOMOUT);
    EXPECT_TRUE(view->m_image->IsOk()) << "read for the zoom";
    // A 64 by 48 picture fits at divisor 1; zoomed out it is at 2.  A page
    // never fitted only fits (the zoom rule's step from -1).
    EXPECT_EQ(view->m_zoom, row.dropped ? 2 : 1);
    EXPECT_TRUE(Shows(page, photo));
    break;
  case PageCommandKind::ROTATE: {
    PageCommand(view, MyPhotoView::ID_ROTATERIGHT);
    wxImage rotated, neighbour, front;
    ASSERT_TRUE(rotated.LoadFile(own));
    EXPECT_EQ(rotated.GetSize(), wxSize(48, 64)) << "its own file turned";
    ASSERT_TRUE(neighbour.LoadFile(PathOf(photo + 1)));
    EXPECT_EQ(neighbour.GetSize(), wxSize(64, 48));
    ASSERT_TRUE(front.LoadFile(PathOf(19)));
    EXPECT_EQ(front.GetSize(), wxSize(64, 48)) << "not the photo of the page in front before";
    EXPECT_EQ(view->m_index, photo);
    EXPECT_EQ(view->PictureSize(), wxSize(48, 64));
    EXPECT_TRUE(Shows(page, photo));
    break;
  }
  case PageCommandKind::DELETE: {
    const wxString next = PathOf(photo + 1);
    wxTEST_DIALOG(PageCommand(view, MyPhotoView::ID_DELETE), wxExpectModal<wxMessageDialog>(wxYES));
    EXPECT_FALSE(wxFileName::FileExists(own));
    EXPECT_TRUE(wxFileName::FileExists(next));
    EXPECT_TRUE(wxFileName::FileExists(m_photos.File("p19.jpg")));
    EXPECT_EQ(m_kivora->m_shownPhotos.GetCount(), 19u);
    // The page goes on with the photo that took the deleted one's place.
    EXPECT_EQ(view->m_index, photo);
    EXPECT_EQ(m_book->GetPageText(static_cast<size_t>(page)), "p04.jpg");
    EXPECT_TRUE(Shows(page, photo + 1));
    break;
  }
  case PageCommandKind::SLIDES: {
    m_kivora->m_slideDelay = 1000;
    PageCommand(view, MyPhotoView::ID_SLIDESHOW);
    ASSERT_TRUE(view->m_timer.IsRunning());
    EXPECT_TRUE(Shows(page, photo));
    // One tick: the next photo of this page's own show.
    wxTimerEvent tick(view->m_timer);
    view->OnTimer(tick);
    EXPECT_EQ(view->m_index, photo + 1);
    EXPECT_EQ(m_book->GetPageText(static_cast<size_t>(page)), "p04.jpg");
    EXPECT_TRUE(Shows(page, photo + 1));
    view->m_timer.Stop();
    break;
  }
  }
  EXPECT_LE(m_mostHolding, MyPhotoView::kPagesWithPictures);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ManyPagesCommandTest,
    ::testing::Values(CommandCase{"zoom_first_time_in_front", PageCommandKind::ZOOM, false},
                      CommandCase{"zoom_after_dropping", PageCommandKind::ZOOM, true},
                      CommandCase{"rotate_first_time_in_front", PageCommandKind::ROTATE, false},
                      CommandCase{"rotate_after_dropping", PageCommandKind::ROTATE, true},
                      CommandCase{"delete_first_time_in_front", PageCommandKind::DELETE, false},
                      CommandCase{"delete_after_dropping", PageCommandKind::DELETE, true},
                      CommandCase{"slides_first_time_in_front", PageCommandKind::SLIDES, false},
                      CommandCase{"slides_after_dropping", PageCommandKind::SLIDES, true}),
    [](const ::testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.label); });

// A slide show left running on a page behind others goes on through its
// photos (its tab follows), but reads no file until the page is in front.
TEST_F(ManyPagesTest, ASlideShowBehindOtherPagesReadsNothingUntilItComesInFront)
{
  Load(10);
  OpenAll();
  ASSERT_TRUE(Shows(10, 9));
  ASSERT_TRUE(ShowPage(2, 1));
  MyPhotoView *view = PageView(2);
  m_kivora->m_slideDelay = 1000;
  PageCommand(view, MyPhotoView::ID_SLIDESHOW);
  ASSERT_TRUE(view->m_timer.IsRunning());
  ASSERT_TRUE(ShowPage(5, 4));
  const int before = JpegDecodesStarted();
  wxTimerEvent tick(view->m_timer);
  for (int i = 0; i < 3; ++i)
    view->OnTimer(tick);
  PumpFor(milliseconds(100));
  EXPECT_EQ(view->m_index, 4);
  EXPECT_EQ(m_book->GetPageText(2), "p04.jpg");
  EXPECT_EQ(JpegDecodesStarted(), before) << "behind another page";
  ASSERT_TRUE(ShowPage(2, 4));
  EXPECT_GE(JpegDecodesStarted() - before, 1);
  view->m_timer.Stop();
}

} // namespace
