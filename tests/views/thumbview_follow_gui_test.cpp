// The thumbnail grid following the catalogue's changes on a real window: a
// thumbnail that comes for a cell, a photo that appears, photos renamed or
// gone behind the program's back while selected, a list that shrinks while
// it is scrolled to its end, the keys that scroll.  The grid repaints only
// what changed; after each change what the screen shows must be what a
// repaint of the whole window shows, with what cells draw past their edges
// (a long caption into the cell beside, a turned one into the row below, a
// frame past a small cell) gone where it went and drawn where it came.
#include "thumbview_fixture.h"

#include <wx/confbase.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/uiaction.h>

#include <ostream>
#include <string>

namespace {

using kivora::test::At;
using kivora::test::PumpFor;
using kivora::test::Solid;
using kivora::test::ThumbGridTest;
using std::chrono::milliseconds;

const char kLongCaption[] = "%% with a caption far longer than its cell";

class ThumbFollowTest : public ThumbGridTest {
 protected:
  // What the grid window shows now.
  wxImage Screen()
  {
    PumpFor(milliseconds(100));
    const wxSize size = m_window->GetClientSize();
    wxBitmap bitmap(size);
    {
      wxMemoryDC memory(bitmap);
      wxClientDC client(m_window);
      memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
    }
    return bitmap.ConvertToImage();
  }

  // The pixels where the screen, once the grid is done repainting, differs
  // from a repaint of the whole window.  GTK draws its overlay scroll
  // indicator over the window's right edge for a while after a scroll;
  // those pixels are left out.  Both pictures are saved for looking at
  // when any differ.
  int StalePixels(const wxString &name)
  {
    Settle();
    const wxImage partial = Screen();
    Paint();
    const wxImage whole = Screen();
    const int right = partial.GetWidth() - 10;
    int differ = 0;
    for (int y = 0; y < partial.GetHeight(); ++y)
      for (int x = 0; x < right; ++x)
        differ += At(partial, x, y) != At(whole, x, y);
    if (differ > 0) {
      const wxString folder = kivora::test::ScreenshotFolder();
      partial.SaveFile(folder + "/thumbfollow_" + name + "_partial.png", wxBITMAP_TYPE_PNG);
      whole.SaveFile(folder + "/thumbfollow_" + name + "_whole.png", wxBITMAP_TYPE_PNG);
    }
    return differ;
  }

  // The file of shown photo `i` replaced by a portrait picture, and its
  // thumbnail loaded by the catalogue's idle step from the visible queue,
  // as it is for a cell on screen: the step reports the cell, which the grid
  // repaints.
  void ComesAsPortrait(int i)
  {
    ASSERT_TRUE(Solid(48, 64, wxColour(20, 200, 20)).SaveFile(Shown(i)->GetFilePath(), wxBITMAP_TYPE_JPEG));
    m_kivora->m_visibleThumbQueue.Empty();
    m_kivora->m_visibleThumbQueue.Add(Shown(i));
    EXPECT_TRUE(Idle());
    ASSERT_NE(Shown(i)->m_thumbnail, nullptr);
    ASSERT_LT(Shown(i)->m_thumbnail->GetWidth(), Shown(i)->m_thumbnail->GetHeight());
  }

  // Idle steps until the catalogue's queue of changes is empty.
  void TakeChanges()
  {
    for (int step = 0; step < 50 && static_cast<size_t>(m_kivora->m_changeIndex) < m_kivora->m_changes.GetCount(); ++step) {
      Idle();
      PumpFor(milliseconds(20));
    }
    EXPECT_EQ(static_cast<size_t>(m_kivora->m_changeIndex), m_kivora->m_changes.GetCount()) << "changes left";
    for (int step = 0; step < 5; ++step)
      Idle();
  }
};

// The changes of the table below, each made through the grid's own paths
// (the idle step's cell, its layouts, the watcher's change strings) after a
// full paint.
enum class Change {
  // The placeholder's caption ran into the cell on its left; the portrait's
  // turned caption runs down into the row below.
  PlaceholderToPortrait,
  // At 30 pixels a cell is 33 wide: the frame of the selected placeholder
  // (30 by 22) reaches 4 pixels into the cells beside it, that of the
  // portrait (22 by 30) into the rows above and below.
  SmallSelectedPlaceholderToPortrait,
  SmallCurrentPortraitToPlaceholder,
  // A new file before all others moves every cell one place on.
  PhotoAppearsFirst,
  // Scrolled to the end, the last forty photos leave at once or one by
  // one: the window scrolls back to the new end.
  ListShrinksAtItsEnd,
  ListShrinksPhotoByPhoto,
};

struct Row {
  const char *name;
  int count;        // photos
  int thumbSize;    // the grid's thumbnail size
  bool longCaption; // the lower captions run past their cells
  Change change;
};

const Row kRows[] = {
    {"PlaceholderToPortrait", 10, 100, true, Change::PlaceholderToPortrait},
    {"SmallSelectedPlaceholderToPortrait", 10, 30, false, Change::SmallSelectedPlaceholderToPortrait},
    {"SmallCurrentPortraitToPlaceholder", 10, 30, false, Change::SmallCurrentPortraitToPlaceholder},
    {"PhotoAppearsFirst", 12, 100, true, Change::PhotoAppearsFirst},
    {"ListShrinksAtItsEnd", 100, 100, true, Change::ListShrinksAtItsEnd},
    {"ListShrinksPhotoByPhoto", 100, 100, true, Change::ListShrinksPhotoByPhoto},
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class ThumbFollowRowTest : public ThumbFollowTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ThumbFollowRowTest, TheScreenShowsWhatAWholeRepaintShows)
{
  const Row &row = GetParam();
  wxConfigBase::Get()->Write("ThumbView/LowRight", row.longCaption ? kLongCaption : "%%");
  Load(row.count);
  m_kivora->m_selectedPhotos.Empty();
  m_kivora->m_currentPhoto = -1;
  m_view->Relayout(row.thumbSize);
  Paint();
  switch (row.change) {
  case Change::PlaceholderToPortrait:
    SetThumbnail(6, wxImage());
    Paint();
    ComesAsPortrait(6);
    break;
  case Change::SmallSelectedPlaceholderToPortrait:
    Select({6}, 6);
    SetThumbnail(6, wxImage());
    Paint();
    ComesAsPortrait(6);
    break;
  case Change::SmallCurrentPortraitToPlaceholder:
    Select({6}, 6);
    SetThumbnail(6, Solid(180, 240, wxColour(20, 200, 20)));
    Paint();
    SetThumbnail(6, wxImage());
    m_kivora->m_needsRelayout = true;
    Idle();
    break;
  case Change::PhotoAppearsFirst:
    ASSERT_TRUE(Solid(48, 64, wxColour(250, 10, 10)).SaveFile(m_photos.File("a.jpg"), wxBITMAP_TYPE_JPEG));
    m_kivora->m_changes.Add(">" + m_photos.File("a.jpg"));
    TakeChanges();
    ASSERT_EQ(Shown(0)->m_name, "a.jpg");
    break;
  case Change::ListShrinksAtItsEnd:
  case Change::ListShrinksPhotoByPhoto:
    m_window->Scroll(0, 100000);
    Paint();
    ASSERT_GT(ScrollY(), 0);
    for (int i = 99; i >= 60; --i) {
      m_kivora->RemoveItem(Shown(i), false);
      if (row.change == Change::ListShrinksPhotoByPhoto || i == 60) {
        m_kivora->m_needsRelayout = true;
        Idle();
        PumpFor(milliseconds(20));
      }
    }
    EXPECT_LT(ScrollY(), 60 / m_view->m_columns * m_view->m_cellHeight);
    break;
  }
  EXPECT_EQ(StalePixels(row.name), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, ThumbFollowRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
