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
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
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

// The grid has no keys of its own for moving about: the scrolled window's
// arrows, Page Up and Page Down, Home and End scroll it, by one scroll unit
// (thumbnail size x 11 / 80 pixels), a page, or to an end.  What each scroll
// uncovers is painted as a repaint of the whole window paints it.
TEST_F(ThumbFollowTest, TheScrollKeysScrollTheGrid)
{
  wxConfigBase::Get()->Write("ThumbView/LowRight", kLongCaption);
  Load(100);
  ASSERT_TRUE(FocusForKeys()) << "the grid got no focus";
  int virtualWidth = 0, virtualHeight = 0;
  m_window->GetVirtualSize(&virtualWidth, &virtualHeight);
  const int end = virtualHeight - m_window->GetClientSize().y;
  ASSERT_GT(end, 2 * m_window->GetClientSize().y);
  const struct {
    const char *name;
    int key;
    std::function<bool(int before, int after)> moved;
  } rows[] = {
      {"Down", WXK_DOWN, [](int before, int after) { return after == before + 13; }},
      {"PageDown", WXK_PAGEDOWN, [](int before, int after) { return after > before + 13; }},
      // The last row wholly in view (the scroll range is whole units).
      {"End", WXK_END, [end](int, int after) { return after >= end && after < end + 2 * 13; }},
      {"Up", WXK_UP, [](int before, int after) { return after == before - 13; }},
      {"PageUp", WXK_PAGEUP, [](int before, int after) { return after < before - 13; }},
      {"Home", WXK_HOME, [](int, int after) { return after == 0; }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const int before = ScrollY();
    kivora::test::PressKey(row.key);
    PumpFor(milliseconds(200));
    EXPECT_TRUE(row.moved(before, ScrollY())) << before << " -> " << ScrollY();
    EXPECT_EQ(StalePixels(wxString("key_") + row.name), 0);
  }
  EXPECT_TRUE(m_kivora->m_selectedPhotos.IsEmpty()) << "scrolling selects nothing";
}

// A message box answered with `id`; its text is kept.
class AnswerWith : public wxExpectModalBase<wxMessageDialog, AnswerWith> {
 public:
  AnswerWith(int id, wxString *message) : m_id(id), m_message(message) {}

 protected:
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    *m_message = dialog->GetMessage();
    return m_id;
  }

 private:
  int m_id;
  wxString *m_message;
};

// Two selected photos, one of them current, while the grid is scrolled to
// its end: another program renames the current one to a name that sorts
// first and deletes the other's file.  The renamed photo stays selected and
// current at its new place (cell 0), the other stays selected under "Lost",
// the grid shows both where they are, and the commands act on those two:
// Open opens their pages under the names they have now, Delete asks about
// two photos and takes the two records, removing the one file there is.
TEST_F(ThumbFollowTest, PhotosRenamedOrGoneBehindTheProgramsBackStaySelectedAndTheCommandsActOnThem)
{
  wxConfigBase::Get()->Write("ThumbView/LowRight", kLongCaption);
  Load(30);
  m_window->Scroll(0, 100000);
  Paint();
  Select({20, 25}, 25);
  Paint();
  MyKivoraItem *renamed = Shown(25);
  MyKivoraItem *gone = Shown(20);
  const wxString from = renamed->GetFilePath();
  const wxString to = m_photos.File("a first one, now with a long name.jpg");
  ASSERT_EQ(rename(from.fn_str(), to.fn_str()), 0);
  const wxString goneFile = gone->GetFilePath();
  ASSERT_TRUE(wxRemoveFile(goneFile));
  m_kivora->m_changes.Add(from + ">" + to);
  m_kivora->m_changes.Add(goneFile + ">");
  TakeChanges();

  ASSERT_EQ(Shown(0), renamed);
  EXPECT_EQ(renamed->m_name, "a first one, now with a long name.jpg");
  EXPECT_EQ(m_kivora->m_currentPhoto, 0);
  EXPECT_EQ(Selection(), (std::set<int>{0, 21}));
  EXPECT_EQ(Shown(21), gone) << "the photos before p25 moved one place on";
  MyCategory *lost = m_kivora->GetSpecialCategory(SPECIAL_LOST);
  EXPECT_NE(std::find(gone->m_categories.begin(), gone->m_categories.end(), lost), gone->m_categories.end())
      << "filed under Lost";
  EXPECT_EQ(StalePixels("renamed_and_gone"), 0);
  m_window->Scroll(0, 0);
  Paint();
  EXPECT_EQ(StalePixels("renamed_and_gone_top"), 0);

  wxCommandEvent open(wxEVT_MENU, MyThumbView::ID_OPEN);
  m_window->GetEventHandler()->ProcessEvent(open);
  ASSERT_EQ(PageCount(), 3);
  EXPECT_EQ(m_book->GetPageText(1), "a first one, now with a long name.jpg");
  EXPECT_EQ(m_book->GetPageText(2), "p20.jpg");
  for (size_t i = m_book->GetPageCount(); i > 1; --i) {
    delete m_book->GetPage(i - 1)->PopEventHandler(false);
    m_book->DeletePage(i - 1);
  }

  wxString asked;
  wxCommandEvent remove(wxEVT_MENU, MyThumbView::ID_DELETE);
  wxTEST_DIALOG(m_window->GetEventHandler()->ProcessEvent(remove), AnswerWith(wxID_YES, &asked));
  EXPECT_EQ(asked, "Are you sure you want to delete 2 selected photos?");
  EXPECT_FALSE(wxFileName::FileExists(to));
  EXPECT_EQ(m_kivora->m_shownPhotos.GetCount(), 28u);
  // Their records are freed: looked for by name, not by pointer (the
  // sorted list's search would read the freed records).
  for (size_t i = 0; i < m_kivora->m_photos.GetCount(); ++i) {
    EXPECT_NE(m_kivora->m_photos[i]->m_name, "a first one, now with a long name.jpg");
    EXPECT_NE(m_kivora->m_photos[i]->m_name, "p20.jpg");
  }
  EXPECT_TRUE(m_kivora->m_selectedPhotos.IsEmpty());
  EXPECT_EQ(m_kivora->m_currentPhoto, -1);
  for (int i = 0; i < 28; ++i)
    EXPECT_TRUE(wxFileName::FileExists(Shown(i)->GetFilePath())) << Shown(i)->m_name;
  EXPECT_EQ(StalePixels("after_delete"), 0);
}

} // namespace

// The captions follow the categories of the photos on screen: a category
// given to a photo or taken from it, from the tree, the information pane or
// the automatic filing, or renamed, shows at the next idle event.  A photo
// already filed under "Modified" brings no new layout with such a change,
// and a rename moves none of the catalogue's counters; before, the grid
// kept painting the old captions until something else repainted the cells.
// A rename the captions do not show (a parent's) repaints no cell.
TEST_F(ThumbFollowTest, TheCaptionsFollowTheCategoriesOfThePhotosOnScreen)
{
  wxConfigBase::Get()->Write("ThumbView/UpLeft", "%Places/%");
  Load(10);
  m_kivora->m_selectedPhotos.Empty();
  m_kivora->m_currentPhoto = -1;
  const int found = m_kivora->FindOrAddCategory("||Places/France/Paris", false, nullptr);
  ASSERT_GE(found, 0);
  MyCategory *paris = m_kivora->m_sortedCategories[static_cast<size_t>(found)];
  // Filed under "Modified" beforehand, as after any change of the session.
  MyCategory *modified = m_kivora->GetSpecialCategory(SPECIAL_MODIFIED);
  ASSERT_NE(modified, nullptr);
  m_kivora->AssignCategory(modified, Shown(3), true);
  m_kivora->m_needsRelayout = true;
  Idle();
  Paint();

  // Before each change's next idle event cell 7 is painted (uncovered on
  // the screen): the toolkit paints before it sends idle events, and that
  // paint must not pass for one of the cells whose captions changed.
  const struct {
    const char *name;
    std::function<void()> change;
    bool repaints; // a caption on screen reads otherwise
  } cases[] = {
      {"given", [&] { m_kivora->AssignCategory(paris, Shown(3), false); }, true},
      {"renamed", [&] { m_kivora->RenameCategory(paris, "Lyon"); }, true},
      // "%Places/%" names Lyon alone.
      {"parentRenamed", [&] { m_kivora->RenameCategory(paris->m_parent, "Francia"); }, false},
      {"taken", [&] { m_kivora->UnassignCategory(paris, Shown(3)); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int before = m_spy->m_paints;
    c.change();
    m_window->RefreshRect(Cell(7), false);
    ASSERT_TRUE(kivora::test::PumpUntil([&] { return m_spy->m_paints > before; }));
    before = m_spy->m_paints;
    Idle();
    Idle();
    EXPECT_EQ(StalePixels(c.name), 0);
    if (!c.repaints) {
      EXPECT_EQ(m_spy->m_paints, before + 1) << "only the whole repaint of the comparison";
    }
  }
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}
