// The thumbnail grid on a real window over a real catalogue of generated
// pictures: the layout applied to the window, what a paint leaves in the back
// buffer (the grey ground, thumbnails fitted exactly in their rectangles,
// frames by state, placeholders, status marks, captions), the queue of
// visible photos without thumbnail, the idle driving of the catalogue
// (exactly the changed cell is repainted), selection by clicks, and photo
// pages opened by double clicks, one of them a real one.
//
// A spy pushed above the grid counts the paints and remembers their update
// areas; it also holds back the toolkit's idle events, so that the catalogue
// works only when a test sends the grid an idle event itself.
#include "decode_spy.h"
#include "thumbview_fixture.h"

#include <wx/app.h>
#include <wx/confbase.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

using kivora::test::At;
using kivora::test::CatalogueIsConsistent;
using kivora::test::IsDark;
using kivora::test::kGround;
using kivora::test::PaintSpy;
using kivora::test::PhotoColour;
using kivora::test::PumpFor;
using kivora::test::PumpUntil;
using kivora::test::Solid;
using kivora::test::TempDir;
using kivora::test::ThumbGridTest;
using std::chrono::milliseconds;

// ---------------------------------------------------------------------------
// Layout.

TEST_F(ThumbGridTest, LayoutOfTheWindowFollowsItsClientSizeAndTheThumbnailSize)
{
  Load(40);
  for (int size : {30, 65, 100, 240, 7, 1}) {
    SCOPED_TRACE(size);
    m_view->Relayout(size);
    Paint();
    const wxSize client = m_window->GetClientSize();
    const ThumbGridGeometry g = ComputeThumbGridGeometry(size, client.x, 40);
    EXPECT_EQ(m_view->m_thumbSize, size);
    EXPECT_EQ(m_view->m_cellHeight, g.cellHeight);
    EXPECT_EQ(m_view->m_columns, g.columns);
    EXPECT_EQ(m_view->m_cellWidth, g.cellWidth);
    EXPECT_EQ(m_view->m_rows, g.rows);
    int unitX = -1, unitY = -1;
    m_window->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitX, 0);
    EXPECT_EQ(unitY, g.scrollUnit);
    EXPECT_EQ(m_window->GetVirtualSize().y, std::max(g.virtualHeight, client.y));
    EXPECT_EQ(m_view->m_buffer.GetSize(), client);
    // Cells of 1 to 7 pixels scale pictures to nothing and ask for fonts
    // below 1 point: nothing of it may raise an assertion.
    Paint();
  }
}

TEST_F(ThumbGridTest, ABelowOneSizeIsTakenAsOne)
{
  Load(3);
  m_view->Relayout(0);
  EXPECT_EQ(m_view->m_thumbSize, 1);
  EXPECT_EQ(m_view->m_cellHeight, 1);
  Paint();
}

// ---------------------------------------------------------------------------
// Painting.

TEST_F(ThumbGridTest, ThumbnailsFillExactlyTheirRectanglesWithFramesByState)
{
  Load(12);
  const wxColour yellow(255, 255, 0), orange(255, 128, 0), amber(255, 160, 0), red(192, 0, 0);
  const wxColour shadow2(184, 184, 184), shadow1(201, 201, 201);
  // Photos 0 to 2 have thumbnails, 3 to 5 none; 1 and 4 are selected, and
  // the current photo is 2 in the first paint and 5 in the second.
  const struct {
    int current;
    int cell;
    bool thumbnail;
    wxColour inner, middle; // the rings 1 and 2 pixels left of the picture
  } cases[] = {
      {2, 0, true, shadow2, shadow1}, {2, 1, true, yellow, orange},   {2, 2, true, amber, red},
      {2, 3, false, kGround, kGround}, {2, 4, false, yellow, orange}, {2, 5, false, kGround, kGround},
      {5, 2, true, shadow2, shadow1}, {5, 5, false, amber, red},
  };
  for (int i = 0; i < 6; ++i)
    SetThumbnail(i, i < 3 ? Solid(240, 180, PhotoColour(i)) : wxImage());
  Select({1, 4}, 2);
  for (int current : {2, 5}) {
    m_kivora->m_currentPhoto = current;
    Paint();
    const wxImage buffer = Buffer();
    for (const auto &c : cases) {
      if (c.current != current)
        continue;
      SCOPED_TRACE(wxString::Format("current %d, cell %d", current, c.cell).utf8_str().data());
      // 240 by 180 at size 100: 100 by 75, as is the placeholder.
      const wxRect picture = Picture(c.cell, 100, 75);
      const int middle = picture.y + picture.height / 2;
      if (c.thumbnail) {
        int wrong = 0;
        for (int y = picture.y; y < picture.GetBottom() + 1; ++y)
          for (int x = picture.x; x < picture.GetRight() + 1; ++x)
            wrong += At(buffer, x, y) != PhotoColour(c.cell);
        EXPECT_EQ(wrong, 0) << "pixels of the picture rectangle in another colour";
        EXPECT_NE(At(buffer, picture.x - 1, middle), PhotoColour(c.cell));
        EXPECT_NE(At(buffer, picture.x + picture.width, middle), PhotoColour(c.cell));
        EXPECT_NE(At(buffer, picture.x + 50, picture.y - 1), PhotoColour(c.cell));
        EXPECT_NE(At(buffer, picture.x + 50, picture.y + picture.height), PhotoColour(c.cell));
      } else {
        // "Loading..." in black in the placeholder's middle, nothing else in it.
        int dark = 0, far = 0;
        for (int y = picture.y; y < picture.GetBottom() + 1; ++y)
          for (int x = picture.x; x < picture.GetRight() + 1; ++x)
            if (IsDark(buffer, x, y)) {
              ++dark;
              far += std::abs(y - middle) > 10 || std::abs(x - (picture.x + 50)) > 45;
            }
        EXPECT_GT(dark, 0) << "no placeholder text";
        EXPECT_EQ(far, 0) << "placeholder text away from the middle";
      }
      EXPECT_EQ(At(buffer, picture.x - 1, middle), c.inner);
      EXPECT_EQ(At(buffer, picture.x - 2, middle), c.middle);
      // The plain shadow's darkest outline right of a picture; a plain
      // placeholder has no frame at all.
      if (c.inner == shadow2) {
        EXPECT_EQ(At(buffer, picture.x + picture.width, middle), wxColour(117, 117, 117));
      }
      if (c.inner == kGround) {
        EXPECT_EQ(At(buffer, picture.x + picture.width, middle), kGround);
        EXPECT_EQ(At(buffer, picture.x + 50, picture.y - 1), kGround);
      }
    }
  }
  // The empty cells after the last photo, and the columns right of the last
  // cell (past the one pixel of the last caption's shadow), are ground.
  const wxImage buffer = Buffer();
  const int columns = m_view->m_columns;
  const wxSize client = m_window->GetClientSize();
  const int lastRowBottom = ((12 + columns - 1) / columns) * m_view->m_cellHeight;
  int notGround = 0;
  for (int y = lastRowBottom; y < client.y; ++y)
    for (int x = 0; x < client.x; ++x)
      notGround += At(buffer, x, y) != kGround;
  for (int y = 0; y < client.y; ++y)
    for (int x = columns * m_view->m_cellWidth + 1; x < client.x; ++x)
      notGround += At(buffer, x, y) != kGround;
  EXPECT_EQ(notGround, 0);
  kivora::test::SaveScreenshot(m_frame, "thumbgrid_states");
}

// Thumbnails are made 240 pixels on their longer side, but the loader takes
// any picture up to 2048 by 2048 that lies in a thumbnail's place (written
// there by another program).  Such a picture is fitted into the thumbnail
// box by its longer side as a 240-pixel one is; drawn at its own scale it
// covered the grid.
TEST_F(ThumbGridTest, AThumbnailLargerThan240IsFittedIntoItsBox)
{
  Load(9);
  m_kivora->m_selectedPhotos.Empty();
  m_kivora->m_currentPhoto = -1;
  const struct {
    int width, height; // of the image
    int w, h;          // drawn at thumbnail size 100
  } rows[] = {
      {240, 180, 100, 75}, {180, 240, 75, 100}, {2048, 1536, 100, 75},
      {1536, 2048, 75, 100}, {2048, 2048, 100, 100}, {960, 120, 100, 12},
  };
  const int cell = 4; // with neighbours on every side
  ASSERT_GE(m_view->m_columns, 3);
  for (const auto &row : rows) {
    SCOPED_TRACE(wxString::Format("%dx%d", row.width, row.height).utf8_str().data());
    const wxColour colour(30, 200, 90);
    SetThumbnail(cell, Solid(row.width, row.height, colour));
    Paint();
    const wxImage buffer = Buffer();
    const wxRect picture = Picture(cell, row.w, row.h);
    int wrong = 0;
    for (int y = picture.y; y <= picture.GetBottom(); ++y)
      for (int x = picture.x; x <= picture.GetRight(); ++x)
        wrong += At(buffer, x, y) != colour;
    EXPECT_EQ(wrong, 0) << "pixels of the picture rectangle in another colour";
    const int middle = picture.y + picture.height / 2;
    EXPECT_NE(At(buffer, picture.x - 1, middle), colour);
    EXPECT_NE(At(buffer, picture.GetRight() + 1, middle), colour);
    EXPECT_NE(At(buffer, picture.x + picture.width / 2, picture.y - 1), colour);
    EXPECT_NE(At(buffer, picture.x + picture.width / 2, picture.GetBottom() + 1), colour);
    // The neighbours show their own pictures.
    for (int other : {cell - 1, cell + 1, cell - m_view->m_columns, cell + m_view->m_columns}) {
      if (other < 0 || other >= 9)
        continue;
      const wxImage *image = Shown(other)->m_thumbnail;
      ASSERT_NE(image, nullptr);
      const wxRect theirs = Picture(other, image->GetWidth() * 100 / 240, image->GetHeight() * 100 / 240);
      const wxColour centre = At(buffer, theirs.x + theirs.width / 2, theirs.y + theirs.height / 2);
      const wxColour wanted = PhotoColour(other);
      EXPECT_LE(std::abs(centre.Red() - wanted.Red()) + std::abs(centre.Green() - wanted.Green()) +
                    std::abs(centre.Blue() - wanted.Blue()),
                24)
          << "cell " << other;
    }
  }
}

TEST_F(ThumbGridTest, AnEmptyListPaintsOnlyGroundAndEmptiesTheVisibleQueue)
{
  Load(0);
  m_kivora->m_visibleThumbQueue.Add(nullptr);
  EXPECT_GE(m_view->m_columns, 1);
  EXPECT_EQ(m_view->m_rows, 0);
  EXPECT_EQ(m_window->GetVirtualSize().y, m_window->GetClientSize().y);
  Paint();
  EXPECT_TRUE(m_kivora->m_visibleThumbQueue.IsEmpty());
  const wxImage buffer = Buffer();
  int notGround = 0;
  for (int y = 0; y < buffer.GetHeight(); ++y)
    for (int x = 0; x < buffer.GetWidth(); ++x)
      notGround += At(buffer, x, y) != kGround;
  EXPECT_EQ(notGround, 0);
}

TEST_F(ThumbGridTest, StatusMarksLineUpRightToLeftFromTheCdIcon)
{
  Load(3);
  SetThumbnail(0, Solid(240, 180, wxColour(0, 0, 255)));
  MyKivoraItem *photo = Shown(0);
  photo->m_flags |= ITEM_CDRECORD;
  m_kivora->AssignCategory(m_kivora->GetSpecialCategory(SPECIAL_LOST), photo, true);
  m_kivora->AssignCategory(m_kivora->GetSpecialCategory(SPECIAL_NEW), photo, true);
  m_kivora->m_selectedPhotos.Empty();
  m_kivora->m_currentPhoto = -1;
  Paint();
  const wxImage buffer = Buffer();
  const wxRect picture = Picture(0, 100, 75);
  const wxColour lost(255, 64, 64), modified(255, 160, 0), fresh(0, 160, 128);
  int lostLeft = INT_MAX, lostRight = -1, newRight = -1, modifiedPixels = 0;
  for (int y = picture.y; y < picture.y + 20; ++y)
    for (int x = Cell(0).x; x < Cell(0).GetRight() + 1; ++x) {
      const wxColour c = At(buffer, x, y);
      if (c == lost) {
        lostLeft = std::min(lostLeft, x);
        lostRight = std::max(lostRight, x);
      }
      if (c == fresh)
        newRight = std::max(newRight, x);
      modifiedPixels += c == modified;
    }
  ASSERT_GE(lostRight, 0) << "no \"Lost\" label";
  ASSERT_GE(newRight, 0) << "no \"New\" label";
  EXPECT_EQ(modifiedPixels, 0);
  // The CD icon takes the 12 pixels left of the picture's right edge, "Lost"
  // ends one pixel left of it, and "New" stands left of "Lost".
  EXPECT_LE(lostRight, picture.GetRight() - 12 - 1);
  EXPECT_LT(newRight, lostLeft);
  // The icon overhangs the picture's top right corner by 4 pixels.
  int icon = 0;
  for (int y = picture.y - 4; y < picture.y - 3; ++y)
    for (int x = picture.GetRight() + 1 - 12; x < picture.GetRight() + 1 + 4; ++x)
      icon += At(buffer, x, y) != kGround;
  EXPECT_GT(icon, 0) << "no CD icon above the picture's corner";
  kivora::test::SaveScreenshot(m_frame, "thumbgrid_marks");
}

TEST_F(ThumbGridTest, CaptionsOnlyInCellsTallerThan70AndRotatedBesidePortraits)
{
  Load(3);
  wxConfigBase::Get()->Write("ThumbView/UpLeft", "%%");
  wxConfigBase::Get()->Write("ThumbView/LowRight", "%%");
  const wxColour light(200, 220, 240);
  SetThumbnail(0, Solid(240, 180, light));
  SetThumbnail(1, Solid(180, 240, light));
  m_kivora->m_selectedPhotos.Empty();
  m_kivora->m_currentPhoto = -1;

  // The dark pixels of cell i outside its picture, as a bounding box per
  // side of the picture: by rows first (above and below take the corners),
  // or with `byColumns` by columns first (left and right take them).
  struct Dark {
    int count = 0;
    wxRect above, below, left, right;
  };
  auto darkOf = [&](int i, int w, int h, bool byColumns = false) {
    const wxImage buffer = Buffer();
    const wxRect cell = Cell(i);
    const wxRect picture = Picture(i, w, h);
    Dark dark;
    auto grow = [](wxRect &box, int x, int y) {
      box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
    };
    for (int y = cell.y; y < cell.GetBottom() + 1; ++y)
      for (int x = cell.x; x < cell.GetRight() + 1; ++x) {
        if (picture.Contains(x, y) || !IsDark(buffer, x, y, 110))
          continue;
        ++dark.count;
        if (byColumns && x < picture.x)
          grow(dark.left, x, y);
        else if (byColumns && x > picture.GetRight())
          grow(dark.right, x, y);
        else if (y < picture.y)
          grow(dark.above, x, y);
        else if (y > picture.GetBottom())
          grow(dark.below, x, y);
        else if (x < picture.x)
          grow(dark.left, x, y);
        else
          grow(dark.right, x, y);
      }
    return dark;
  };

  m_view->Relayout(64);
  Paint();
  EXPECT_EQ(darkOf(0, 64 * 240 / 240, 64 * 180 / 240).count, 0) << "captions in cells of 70 pixels";

  m_view->Relayout(65);
  Paint();
  kivora::test::SaveScreenshot(m_frame, "thumbgrid_captions_65");
  const Dark small = darkOf(0, 65, 65 * 180 / 240);
  EXPECT_FALSE(small.above.IsEmpty()) << "no upper caption at 71 pixels";
  EXPECT_FALSE(small.below.IsEmpty()) << "no lower caption at 71 pixels";

  m_view->Relayout(200);
  Paint();
  const Dark landscape = darkOf(0, 200, 150);
  ASSERT_FALSE(landscape.above.IsEmpty());
  ASSERT_FALSE(landscape.below.IsEmpty());
  EXPECT_GT(landscape.above.width, landscape.above.height);
  EXPECT_GT(landscape.below.width, landscape.below.height);
  // The upper caption starts at the cell's left edge, the lower one ends at
  // its right edge.
  EXPECT_LE(landscape.above.x, Cell(0).x + 2);
  EXPECT_GE(landscape.below.GetRight(), Cell(0).GetRight() - 3);

  const Dark portrait = darkOf(1, 150, 200, true);
  ASSERT_FALSE(portrait.left.IsEmpty()) << "no caption along the portrait's left side";
  ASSERT_FALSE(portrait.right.IsEmpty()) << "no caption along the portrait's right side";
  EXPECT_GT(portrait.left.height, portrait.left.width);
  EXPECT_GT(portrait.right.height, portrait.right.width);
  EXPECT_TRUE(portrait.above.IsEmpty());
  EXPECT_TRUE(portrait.below.IsEmpty());
  kivora::test::SaveScreenshot(m_frame, "thumbgrid_captions");
}

// What a cell's captions draw past it goes with the cell: a portrait's
// turned caption that reaches below its row (onto the ground of an empty
// slot there) is gone when the photo leaves the screen; it stayed when the
// grid repainted the cells alone.
TEST_F(ThumbGridTest, ACaptionDrawnPastItsCellGoesWithThePhoto)
{
  Load(6);
  wxConfigBase::Get()->Write("ThumbView/UpLeft", "");
  wxConfigBase::Get()->Write("ThumbView/LowRight", "%% with a caption far longer than its row");
  m_kivora->m_selectedPhotos.Empty();
  m_kivora->m_currentPhoto = -1;
  m_view->Relayout(100);
  const int last = 5;
  ASSERT_GE(m_view->m_columns, 2);
  ASSERT_LT(m_view->m_columns, 6) << "photo 5 is not on a row of its own";
  SetThumbnail(last, Solid(180, 240, wxColour(200, 220, 240)));
  Paint();
  const wxRect below(Cell(last).x, Cell(last).GetBottom() + 1, Cell(last).width, m_view->m_cellHeight);
  const auto darkIn = [this](const wxRect &area) {
    const wxImage buffer = Buffer();
    int dark = 0;
    for (int y = area.y; y <= area.GetBottom() && y < buffer.GetHeight(); ++y)
      for (int x = area.x; x <= area.GetRight() && x < buffer.GetWidth(); ++x)
        dark += IsDark(buffer, x, y, 110);
    return dark;
  };
  ASSERT_GT(darkIn(below), 0) << "the caption does not reach below its row";

  const int found = m_kivora->FindOrAddCategory("||Nothing", false, nullptr);
  ASSERT_GE(found, 0);
  m_kivora->m_sortedCategories[static_cast<size_t>(found)]->m_flags |= CAT_FILTER;
  m_kivora->ApplyFilter();
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 0u);
  Idle();
  PumpFor(milliseconds(300));
  const wxImage buffer = Buffer();
  int notGround = 0;
  for (int y = 0; y < buffer.GetHeight(); ++y)
    for (int x = 0; x < buffer.GetWidth(); ++x)
      notGround += At(buffer, x, y) != kGround;
  EXPECT_EQ(notGround, 0) << "something of the captions stayed";
  EXPECT_EQ(darkIn(below), 0);
}

// ---------------------------------------------------------------------------
// The visible queue.

TEST_F(ThumbGridTest, TheVisibleQueueHoldsExactlyTheVisibleCellsWithoutImages)
{
  Load(60);
  m_kivora->ApplyFilter(); // drops every image
  m_view->Relayout(100);
  Paint();
  ASSERT_GT(m_view->m_rows * m_view->m_cellHeight, m_window->GetClientSize().y) << "nothing to scroll";
  EXPECT_EQ(VisibleQueue(), ExpectedVisibleQueue());
  EXPECT_FALSE(VisibleQueue().empty());

  // Photos that got their images leave it at the next paint.
  for (int i = 0; i < m_view->m_columns; ++i)
    SetThumbnail(i, Solid(240, 180, PhotoColour(i)));
  Paint();
  EXPECT_EQ(VisibleQueue(), ExpectedVisibleQueue());

  // Scrolled two rows down, the rows now on screen.
  m_window->Scroll(0, 2 * m_view->m_cellHeight / 13);
  Paint();
  ASSERT_GT(ScrollY(), 0);
  EXPECT_EQ(VisibleQueue(), ExpectedVisibleQueue());
  // A paint of one cell refills from the whole screen all the same.
  const int before = m_spy->m_paints;
  m_window->RefreshRect(wxRect(0, 0, 5, 5), false);
  ASSERT_TRUE(PumpUntil([&] { return m_spy->m_paints > before; }));
  EXPECT_EQ(VisibleQueue(), ExpectedVisibleQueue());
}

// ---------------------------------------------------------------------------
// Idle driving.

TEST_F(ThumbGridTest, AnIdleResultRepaintsExactlyItsCell)
{
  Load(40);
  Paint();
  delete Shown(7)->m_thumbnail;
  Shown(7)->m_thumbnail = nullptr;
  Paint();
  ASSERT_EQ(VisibleQueue(), std::vector<int>{7});
  const int before = m_spy->m_paints;
  EXPECT_TRUE(Idle());
  ASSERT_NE(Shown(7)->m_thumbnail, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return m_spy->m_paints > before; }));
  EXPECT_EQ(m_spy->m_paints, before + 1);
  // The cell and what its paints drew past it: the lower caption ends at
  // the cell's right edge, its shadow one pixel into the next cell.
  wxRect drawn = Cell(7);
  drawn.width += 1;
  EXPECT_EQ(m_spy->m_boxes.back(), drawn);
  EXPECT_EQ(m_view->CellClientRect(7), Cell(7));

  // Scrolled on, the same for a cell that moved up.
  m_window->Scroll(0, 3);
  Paint();
  delete Shown(12)->m_thumbnail;
  Shown(12)->m_thumbnail = nullptr;
  Paint();
  const int scrolled = m_spy->m_paints;
  EXPECT_TRUE(Idle());
  ASSERT_TRUE(PumpUntil([&] { return m_spy->m_paints > scrolled; }));
  drawn = Cell(12);
  drawn.width += 1;
  EXPECT_EQ(m_spy->m_boxes.back(), drawn.Intersect(wxRect(m_window->GetClientSize())));
}

// A cell whose picture went (the check of a photo replaced on disk lets its
// old image go in an idle step) is queued by the paint that finds it empty.
// That paint may come after the idle work has come to rest, so it asks for
// an idle pass: otherwise the cell would show its placeholder until the
// user's next input.
TEST_F(ThumbGridTest, APaintThatQueuesACellOnScreenAsksForAnIdlePass)
{
  Load(40);
  Paint();
  ASSERT_TRUE(VisibleQueue().empty());
  delete Shown(7)->m_thumbnail;
  Shown(7)->m_thumbnail = nullptr;
  const int woken = kivora::test::IdleWakeUps();
  const int before = m_spy->m_paints;
  m_window->RefreshRect(m_view->CellClientRect(7), false);
  ASSERT_TRUE(PumpUntil([&] { return m_spy->m_paints > before; }));
  ASSERT_EQ(VisibleQueue(), std::vector<int>{7});
  EXPECT_GT(kivora::test::IdleWakeUps(), woken) << "the cell waits for the next input";
  // The pass that comes loads it.
  EXPECT_TRUE(Idle());
  EXPECT_NE(Shown(7)->m_thumbnail, nullptr);
}

TEST_F(ThumbGridTest, AnIdleResultOutOfViewRepaintsNothing)
{
  Load(60);
  m_window->Scroll(0, 1000);
  Paint();
  ASSERT_GT(ScrollY(), m_view->m_cellHeight);
  delete Shown(0)->m_thumbnail;
  Shown(0)->m_thumbnail = nullptr;
  m_kivora->m_thumbQueue.Add(Shown(0));
  const int before = m_spy->m_paints;
  EXPECT_TRUE(Idle());
  EXPECT_NE(Shown(0)->m_thumbnail, nullptr);
  PumpFor(milliseconds(300));
  EXPECT_EQ(m_spy->m_paints, before);
}

// The catalogue asks for a layout whenever its shown photos may have
// changed (a watched file seen again, a folder loaded, the list rebuilt),
// most often with nothing on screen changed.  A layout that keeps the cells'
// geometry repaints exactly the cells on screen that now look otherwise
// (nothing when none does); a layout of another geometry repaints the whole
// window.
TEST_F(ThumbGridTest, ALayoutRepaintsOnlyTheCellsOnScreenThatChanged)
{
  Load(40);
  const int found = m_kivora->FindOrAddCategory("||Places/Rome", false, nullptr);
  ASSERT_GE(found, 0);
  MyCategory *rome = m_kivora->m_sortedCategories[static_cast<size_t>(found)];
  // The client width settles a while after the scroll bar is placed, with
  // no size event for the grid (632 and then 638 pixels here); a layout
  // that finds another width repaints everything, rightly.  Laid out until
  // the width stays.
  for (int round = 0; round < 10; ++round) {
    const wxSize before = m_window->GetClientSize();
    PumpFor(milliseconds(200));
    m_view->Relayout(100);
    Paint();
    if (m_window->GetClientSize() == before)
      break;
  }
  const wxRect client(m_window->GetClientSize());
  ASSERT_GT(Cell(38).y, client.height) << "photo 38 is on screen";
  ASSERT_LT(Cell(8).GetBottom(), client.height) << "photo 8 is not wholly on screen";
  enum Repaint { kNothing, kOneCell, kWhole };
  const auto catalogueLayout = [this] {
    m_kivora->m_needsRelayout = true;
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(m_kivora->m_needsRelayout);
  };
  const struct {
    const char *what;
    std::function<void()> change; // then the layout
    Repaint repaint;
    int cell; // for kOneCell
    int below = 0; // what the cell draws below its row, for kOneCell
  } cases[] = {
      {"the catalogue's layout, nothing changed", [] {}, kNothing, -1},
      {"the slider's layout at the same size", [this] { m_view->Relayout(100); }, kNothing, -1},
      {"a size event of the same size",
       [this] {
         wxSizeEvent size;
         m_view->OnSize(size);
       },
       kNothing, -1},
      {"a photo on screen filed under Lost",
       [&] { m_kivora->AssignCategory(m_kivora->GetSpecialCategory(SPECIAL_LOST), Shown(3), false); }, kOneCell,
       3},
      {"a photo on screen given a place (its caption)", [&] { m_kivora->AssignCategory(rome, Shown(6), false); },
       kOneCell, 6},
      {"a photo on screen made current", [this] { m_kivora->m_currentPhoto = 8; }, kOneCell, 8},
      // A portrait 100 pixels high in a cell of 110: its frame's shadow
      // reaches one pixel below the row.
      {"a photo on screen given a new thumbnail", [this] { SetThumbnail(2, Solid(180, 240, PhotoColour(2))); },
       kOneCell, 2, 1},
      {"a photo below the screen given a place", [&] { m_kivora->AssignCategory(rome, Shown(38), false); },
       kNothing, -1},
      {"another thumbnail size", [this] { m_view->m_thumbSize = 90; }, kWhole, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Paint();
    const size_t before = m_spy->m_regions.size();
    c.change();
    catalogueLayout();
    PumpFor(milliseconds(300));
    wxRegion painted;
    for (size_t k = before; k < m_spy->m_regions.size(); ++k)
      painted.Union(m_spy->m_regions[k]);
    switch (c.repaint) {
    case kNothing:
      EXPECT_EQ(m_spy->m_regions.size(), before)
          << "painted " << painted.GetBox().x << "," << painted.GetBox().y << " " << painted.GetBox().width << "x"
          << painted.GetBox().height;
      break;
    case kOneCell: {
      ASSERT_GT(m_spy->m_regions.size(), before) << "no paint";
      // The cell and what it drew past its edge: the lower caption ends at
      // the cell's right edge, its shadow one pixel into the next cell.
      wxRect drawn = Cell(c.cell);
      drawn.width += 1;
      drawn.height += c.below;
      EXPECT_EQ(painted.GetBox(), drawn);
      wxRegion rest(painted);
      rest.Subtract(drawn);
      EXPECT_TRUE(rest.IsEmpty()) << "more than the cell";
      break;
    }
    case kWhole:
      ASSERT_GT(m_spy->m_regions.size(), before) << "no paint";
      EXPECT_EQ(painted.GetBox(), wxRect(m_window->GetClientSize()));
      break;
    }
  }
  m_view->Relayout(100);
}

// A paint draws into the buffer exactly the cells that changed: the
// thumbnails the idle steps loaded since the last paint (the toolkit hands
// the paint the box around their cells, but the cells in between are not
// drawn again), not the cells whose edges only touch them; a refresh from
// elsewhere draws the cells that meet it, and refreshes of two cells far
// apart from elsewhere draw those two alone (the toolkit repaints exactly
// the refreshed rectangles; the box around them is wx's).  Every cell's picture is first
// painted in one colour, then given another without a refresh; the cells
// drawn again show the new one (or the loaded thumbnail's colour), the
// others the first.
TEST_F(ThumbGridTest, APaintDrawsOnlyTheCellsThatChanged)
{
  Load(20);
  const wxRect client(m_window->GetClientSize());
  const wxColour earlier(200, 30, 30), later(20, 40, 60);
  const struct {
    const char *what;
    std::vector<int> loaded; // thumbnails the idle steps load before the paint
    int refreshedFromElsewhere; // a cell refreshed by another window, or -1
    bool wholeFromElsewhere;    // the whole window refreshed by another
    int alsoFromElsewhere = -1; // a second cell refreshed by another window, or -1
  } cases[] = {
      {"one loaded thumbnail", {7}, -1, false},
      {"two loaded thumbnails far apart", {0, 13}, -1, false},
      {"three loaded thumbnails in a row and a column", {1, 3, 11}, -1, false},
      {"a part of one cell refreshed from elsewhere", {}, 12, false},
      {"parts of two cells far apart refreshed from elsewhere", {}, 13, false, 0},
      {"a loaded thumbnail and a part of a cell far from it refreshed from elsewhere", {1}, 14, false},
      {"two loaded thumbnails and the whole window refreshed from elsewhere", {0, 19}, -1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 20; ++i)
      SetThumbnail(i, Solid(240, 180, earlier));
    Paint();
    for (int i = 0; i < 20; ++i)
      SetThumbnail(i, Solid(240, 180, later));
    for (int i : c.loaded) {
      SetThumbnail(i, wxImage());
      m_kivora->m_visibleThumbQueue.Add(Shown(i));
    }
    const int before = m_spy->m_paints;
    for (size_t k = 0; k < c.loaded.size(); ++k)
      EXPECT_TRUE(Idle());
    for (const int cell : {c.refreshedFromElsewhere, c.alsoFromElsewhere}) {
      if (cell < 0)
        continue;
      // Around the picture's middle, where the colours are compared.
      const wxRect picture = Picture(cell, 100, 75);
      m_window->RefreshRect(wxRect(picture.x + 45, picture.y + 32, 10, 10), false);
    }
    if (c.wholeFromElsewhere)
      m_window->Refresh(false);
    ASSERT_TRUE(PumpUntil([&] { return m_spy->m_paints > before; })) << "no paint";
    Settle();
    const wxImage buffer = Buffer();
    for (int i = 0; i < 20; ++i) {
      const wxRect picture = Picture(i, 100, 75);
      if (!client.Contains(picture))
        continue;
      const wxColour centre = At(buffer, picture.x + 50, picture.y + 37);
      const bool loaded = std::find(c.loaded.begin(), c.loaded.end(), i) != c.loaded.end();
      const bool fromElsewhere =
          i == c.refreshedFromElsewhere || i == c.alsoFromElsewhere || c.wholeFromElsewhere;
      const wxColour wanted = loaded ? PhotoColour(i) : fromElsewhere ? later : earlier;
      EXPECT_LE(std::abs(centre.Red() - wanted.Red()) + std::abs(centre.Green() - wanted.Green()) +
                    std::abs(centre.Blue() - wanted.Blue()),
                loaded ? 24 : 0)
          << "cell " << i << ": " << centre.GetAsString(wxC2S_CSS_SYNTAX) << " for "
          << wanted.GetAsString(wxC2S_CSS_SYNTAX);
    }
  }
}

// The paint refills the visible queue, but idle steps run back to back
// between two paints: after the filter (which empties the queue) and after
// a scroll, the steps before the next paint still load the photos on screen
// first, and none off it before every one on screen has its image.
TEST_F(ThumbGridTest, AfterTheFilterAndAScrollTheStepsBeforeAnyPaintLoadTheScreenFirst)
{
  Load(90);
  m_window->Scroll(0, 4 * m_view->m_cellHeight / 13);
  Paint();
  ASSERT_GT(ScrollY(), 0);
  // The photos on screen with the window where it is now: [first, end).
  const auto onScreen = [this](int *first, int *end) {
    const int top = ScrollY();
    *first = top / m_view->m_cellHeight * m_view->m_columns;
    *end = std::min(static_cast<int>(m_kivora->m_shownPhotos.GetCount()),
                    ((top + m_window->GetSize().y) / m_view->m_cellHeight + 1) * m_view->m_columns);
  };
  const auto loadedOff = [this](int first, int end) {
    int loaded = 0;
    for (int i = 0; i < static_cast<int>(m_kivora->m_shownPhotos.GetCount()); ++i)
      loaded += (i < first || i >= end) && Shown(i)->m_thumbnail;
    return loaded;
  };
  const auto loadedOn = [this](int first, int end) {
    int loaded = 0;
    for (int i = first; i < end; ++i)
      loaded += Shown(i)->m_thumbnail != nullptr;
    return loaded;
  };
  struct Case {
    const char *what;
    bool filter; // else a scroll by two rows
  } const cases[] = {{"after the filter", true}, {"after a scroll", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int beforeFirst = 0, beforeEnd = 0;
    onScreen(&beforeFirst, &beforeEnd);
    if (c.filter) {
      m_kivora->ApplyFilter(); // drops every image, empties the visible queue
      ASSERT_TRUE(m_kivora->m_visibleThumbQueue.IsEmpty());
      EXPECT_TRUE(Idle()); // the layout the filter asks for
    } else {
      m_window->Scroll(0, (ScrollY() + 2 * m_view->m_cellHeight) / 13);
    }
    int first = 0, end = 0;
    onScreen(&first, &end);
    ASSERT_LT(first, end);
    if (!c.filter) {
      ASSERT_NE(first, beforeFirst) << "the window did not scroll";
    }
    const int offBefore = loadedOff(first, end);
    const int missing = (end - first) - loadedOn(first, end);
    ASSERT_GT(missing, 0);
    // No paint in between: the spy holds the toolkit's events back only
    // for idle, so nothing here pumps.
    for (int step = 0; step < missing; ++step)
      EXPECT_TRUE(Idle());
    EXPECT_EQ(loadedOn(first, end), end - first) << "cells on screen without their images";
    EXPECT_EQ(loadedOff(first, end), offBefore) << "photos off the screen loaded first";
    Paint();
  }
}

// The dark pixels (text) in `area` of `image`.
int DarkPixels(const wxImage &image, const wxRect &area)
{
  int dark = 0;
  for (int y = area.y; y < area.GetBottom() + 1; ++y)
    for (int x = area.x; x < area.GetRight() + 1; ++x)
      dark += IsDark(image, x, y);
  return dark;
}

// A photo on screen whose thumbnail cannot be made (no picture) says
// "Loading..." until its turn; then the catalogue's new layout redraws its
// cell as the bare placeholder, and the idle work goes on and comes to an
// end.  Queued again by later paints, it is passed over without a decoding
// or a new layout.  Before, it said "Loading..." for good and was decoded
// again whenever its cell was painted.
TEST_F(ThumbGridTest, ADamagedPhotoOnScreenDoesNotHoldUpTheIdleWork)
{
  Load(3, 1);
  m_kivora->ApplyFilter();
  MyKivoraItem *damaged = Shown(3);
  ASSERT_TRUE(damaged->IsThumbnailRefused()) << "tried while the catalogue was loaded";
  damaged->m_refusedPicture.reset(); // as if not tried yet
  Paint();
  const wxRect placeholder = Picture(3, 100, 75);
  EXPECT_GT(DarkPixels(Buffer(), placeholder), 0) << "no \"Loading...\" before its turn";
  int steps = 0;
  while (Idle() && steps < 200)
    ++steps;
  EXPECT_LT(steps, 200) << "the idle work does not end";
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(Shown(i)->m_thumbnail, nullptr) << i;
  EXPECT_EQ(damaged->m_thumbnail, nullptr);
  EXPECT_TRUE(damaged->IsThumbnailRefused());
  Settle();
  EXPECT_EQ(DarkPixels(Buffer(), placeholder), 0) << "\"Loading...\" after its turn";

  const int headers = kivora::test::JpegHeadersRead();
  Paint();
  EXPECT_EQ(m_kivora->m_visibleThumbQueue.GetCount(), 1u)
      << "the paint queues the cell without image";
  EXPECT_TRUE(Idle()) << "the step of the queued photo";
  EXPECT_FALSE(Idle()) << "a layout or more work after it";
  EXPECT_EQ(kivora::test::JpegHeadersRead(), headers) << "decoded again";
  EXPECT_EQ(DarkPixels(Buffer(), placeholder), 0);
  kivora::test::SaveScreenshot(m_frame, "thumbgrid_refused");
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

// A photo on screen whose image is gone (dropped by the memory bound, or by
// the filter after its turn in the general queue) and whose thumbnail on
// disk is empty (a power cut right after it was written): the idle steps
// that the paint brings make it again from the photo and the cell shows the
// photo's picture, with no scroll or new layout.  Before, the empty file was
// deleted and nothing asked for the photo again, so the cell said
// "Loading..." until the view changed.
TEST_F(ThumbGridTest, AnEmptyThumbnailOnScreenIsMadeAgainAndShown)
{
  Load(3);
  MyKivoraItem *photo = Shown(1);
  ASSERT_TRUE(kivora::test::WriteBytes(m_photos.Path() + "/_kivora_/" + photo->m_name, ""));
  delete photo->m_thumbnail;
  photo->m_thumbnail = nullptr;
  ASSERT_EQ(m_kivora->m_thumbQueue.GetCount(), 0u) << "the general queue has passed";
  Paint();
  int steps = 0;
  while (Idle() && steps < 200)
    ++steps;
  EXPECT_LT(steps, 200) << "the idle work does not end";
  Settle();
  ASSERT_NE(photo->m_thumbnail, nullptr);
  EXPECT_EQ(photo->m_thumbnail->GetWidth(), 240);
  Paint();
  const wxImage buffer = Buffer();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const wxRect picture = Picture(i, 100, 75);
    const wxColour c = At(buffer, picture.x + picture.width / 2, picture.y + picture.height / 2);
    const wxColour want = PhotoColour(i);
    EXPECT_LE(std::abs(c.Red() - want.Red()) + std::abs(c.Green() - want.Green()) + std::abs(c.Blue() - want.Blue()),
              24);
  }
  kivora::test::SaveScreenshot(m_frame, "thumbgrid_remade");
}

// A file that appears in the folder is inserted into the shown list in its
// place, and the idle step reports its cell alone: the cells after it have
// moved, so the grid repaints from its row down when that is on screen (and
// nothing when it lies below), and the rows follow the new count.
TEST_F(ThumbGridTest, APhotoThatAppearsMovesTheCellsAfterItAndTheRowsFollow)
{
  Load(39);
  Paint();
  ASSERT_EQ(m_view->m_columns, 5);
  const struct {
    const char *name;  // the new file
    int index;         // where it goes in the shown list
    bool repaint;      // whether any of the moved cells is on screen
  } rows[] = {{"a.jpg", 0, true}, {"p05b.jpg", 7, true}, {"zz.jpg", 41, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const size_t count = m_kivora->m_shownPhotos.GetCount();
    ASSERT_TRUE(Solid(64, 48, wxColour(250, 10, 10)).SaveFile(m_photos.File(row.name), wxBITMAP_TYPE_JPEG));
    m_kivora->m_changes.Add(">" + m_photos.File(row.name));
    // The steps before the one that adds the photo (the watcher's notices
    // of the files written before, say) may repaint; their paints are over
    // before the next step.
    int before = 0;
    for (int step = 0; step < 20 && m_kivora->m_shownPhotos.GetCount() == count; ++step) {
      Settle();
      before = m_spy->m_paints;
      EXPECT_TRUE(Idle());
    }
    ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), count + 1);
    ASSERT_EQ(Shown(row.index)->m_name, row.name);
    EXPECT_EQ(m_view->m_rows, static_cast<int>(count + 1 + 4) / 5);
    int virtualWidth = 0, virtualHeight = 0;
    m_window->GetVirtualSize(&virtualWidth, &virtualHeight);
    EXPECT_EQ(virtualHeight, std::max(m_view->m_rows * 110, m_window->GetClientSize().y));
    PumpFor(milliseconds(300));
    if (!row.repaint) {
      EXPECT_EQ(m_spy->m_paints, before) << "a photo below the screen repaints nothing";
      continue;
    }
    ASSERT_GT(m_spy->m_paints, before);
    const wxSize client = m_window->GetClientSize();
    const int top = Cell(row.index).y;
    EXPECT_TRUE(m_spy->m_boxes.back().Contains(wxRect(0, top, client.x, client.y - top)))
        << "from the new photo's row down";
    // The photo that followed the new one is drawn one cell on, and the new
    // one shows its placeholder (no image loaded yet).
    const wxImage buffer = Buffer();
    const int following = wxAtoi(Shown(row.index + 1)->m_name.Mid(1, 2));
    const wxRect next = Picture(row.index + 1, 100, 75);
    const wxColour shown = At(buffer, next.x + 50, next.y + 37), wanted = PhotoColour(following);
    EXPECT_LE(std::abs(shown.Red() - wanted.Red()) + std::abs(shown.Green() - wanted.Green()) +
                  std::abs(shown.Blue() - wanted.Blue()),
              24)
        << Shown(row.index + 1)->m_name;
    const wxRect added = Picture(row.index, 100, 75);
    EXPECT_EQ(At(buffer, added.x + 5, added.y + 37), kGround);
  }
}

TEST_F(ThumbGridTest, IdleStepsAskForMoreUntilNothingIsLeftAndLayOutWhenAsked)
{
  Load(5);
  // Work done, nothing to redraw: a photo in the queue that has its image.
  m_kivora->m_visibleThumbQueue.Add(Shown(2));
  int before = m_spy->m_paints;
  EXPECT_TRUE(Idle());
  PumpFor(milliseconds(200));
  EXPECT_EQ(m_spy->m_paints, before);
  // Nothing left: no more idle events asked for.
  EXPECT_FALSE(Idle());
  // A layout asked for: the grid is laid out again and wholly repainted.
  m_view->m_thumbSize = 50;
  m_kivora->m_needsRelayout = true;
  before = m_spy->m_paints;
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(m_kivora->m_needsRelayout);
  EXPECT_EQ(m_view->m_cellHeight, 55);
  ASSERT_TRUE(PumpUntil([&] { return m_spy->m_paints > before; }));
  EXPECT_EQ(m_spy->m_boxes.back(), wxRect(m_window->GetClientSize()));
}

TEST_F(ThumbGridTest, AShownListRebuiltByACommandIsPaintedAtItsLayoutOthersAtTheToolkitsFrame)
{
  Load(40);
  const struct {
    const char *what;
    std::function<void()> change;
    bool paintedAtOnce;
  } rows[] = {
      {"a layout asked for, the shown list as it was",
       [this] {
         SetThumbnail(3, Solid(64, 48, *wxRED)); // a cell that the layout finds changed
         m_kivora->m_needsRelayout = true;
       },
       false},
      {"the shown list rebuilt (a filter)", [this] { m_kivora->ApplyFilter(); }, true},
      {"a layout asked for again", [this] {
         SetThumbnail(5, Solid(64, 48, *wxBLUE));
         m_kivora->m_needsRelayout = true;
       },
       false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    Paint();
    row.change();
    const int before = m_spy->m_paints;
    EXPECT_TRUE(Idle()); // the layout asked for; nothing here pumps
    if (row.paintedAtOnce) {
      EXPECT_GT(m_spy->m_paints, before) << "not painted within the step";
      EXPECT_TRUE(m_spy->m_boxes.back().Contains(Cell(0).Union(Cell(m_view->m_columns - 1))));
    } else {
      EXPECT_EQ(m_spy->m_paints, before) << "painted within the step";
      EXPECT_TRUE(PumpUntil([&] { return m_spy->m_paints > before; })) << "never painted";
    }
  }
}

TEST_F(ThumbGridTest, TheToolkitsIdleEventsBringEveryVisibleThumbnailAndTheDamagedOneKeepsItsPlaceholder)
{
  Load(30, 1);
  m_kivora->ApplyFilter();
  m_spy->m_holdIdle = false;
  wxWakeUpIdle();
  const int shown = static_cast<int>(m_kivora->m_shownPhotos.GetCount());
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (int i = 0; i < shown - 1; ++i)
          if (!Shown(i)->m_thumbnail)
            return false;
        return true;
      },
      milliseconds(20000)));
  PumpFor(milliseconds(300));
  m_spy->m_holdIdle = true;
  EXPECT_EQ(Shown(shown - 1)->m_name, "z0.jpg");
  EXPECT_EQ(Shown(shown - 1)->m_thumbnail, nullptr);
  // Painted last after its image came: every visible cell shows its colour.
  Paint();
  const wxImage buffer = Buffer();
  const int visibleRows = m_window->GetClientSize().y / m_view->m_cellHeight;
  for (int i = 0; i < std::min(shown - 1, visibleRows * m_view->m_columns); ++i) {
    const MyKivoraItem *photo = Shown(i);
    const int w = photo->m_thumbnail->GetWidth() * 100 / 240, h = photo->m_thumbnail->GetHeight() * 100 / 240;
    const wxRect picture = Picture(i, w, h);
    const wxColour c = At(buffer, picture.x + w / 2, picture.y + h / 2);
    const wxColour want = PhotoColour(i);
    EXPECT_LE(std::abs(c.Red() - want.Red()) + std::abs(c.Green() - want.Green()) + std::abs(c.Blue() - want.Blue()),
              24)
        << "cell " << i;
  }
  kivora::test::SaveScreenshot(m_frame, "thumbgrid_loaded");

  // Scrolled to the end, the damaged picture shows the bare placeholder:
  // nothing is loading.
  m_window->Scroll(0, 1000);
  Paint();
  const wxRect placeholder = Picture(shown - 1, 100, 75);
  ASSERT_TRUE(wxRect(m_window->GetClientSize()).Contains(placeholder));
  EXPECT_EQ(DarkPixels(Buffer(), placeholder), 0) << "the damaged picture says \"Loading...\"";
}

// ---------------------------------------------------------------------------
// Selection.

TEST_F(ThumbGridTest, ClicksSetTheSelectionAndTheCurrentPhoto)
{
  Load(12);
  // A size whose columns leave pixels free at the right.
  for (int size = 100; size > 40; --size) {
    m_view->Relayout(size);
    if (m_view->m_columns * m_view->m_cellWidth < m_window->GetClientSize().x && 12 % m_view->m_columns != 0 &&
        m_view->m_columns >= 3)
      break;
  }
  const int columns = m_view->m_columns;
  ASSERT_LT(columns * m_view->m_cellWidth, m_window->GetClientSize().x);
  auto centre = [&](int i) {
    const wxRect cell = Cell(i);
    return wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2);
  };
  const wxPoint afterLast = centre(11) + wxPoint(m_view->m_cellWidth, 0);
  const wxPoint rightOfColumns(columns * m_view->m_cellWidth + 1, centre(0).y);
  const wxPoint none(-1, -1);

  const struct {
    const char *what;
    bool ctrl, shift;
    int hit; // the clicked photo, or -1: `miss`
    wxPoint miss;
    std::set<int> selectedBefore;
    int currentBefore;
    std::set<int> selectedAfter;
    int currentAfter;
  } cases[] = {
      {"plain click on a photo", false, false, 2, none, {0, 1}, 0, {2}, 2},
      {"plain click on the current photo", false, false, 2, none, {2, 5}, 2, {2}, 2},
      {"plain click after the last photo", false, false, -1, afterLast, {1}, 1, {}, -1},
      {"plain click right of the last column", false, false, -1, rightOfColumns, {1, 4}, 4, {}, -1},
      {"Ctrl-click after the last photo keeps the selection", true, false, -1, afterLast, {1, 3}, 3, {1, 3}, -1},
      {"Ctrl-click on the current selected photo", true, false, 3, none, {1, 3}, 3, {1}, -1},
      {"Ctrl-click on another selected photo", true, false, 1, none, {1, 3}, 3, {3}, 1},
      {"Ctrl-click on a photo not selected", true, false, 4, none, {1}, 1, {1, 4}, 4},
      {"Shift-click from the current photo", false, true, 9, none, {4}, 4, {4, 5, 6, 7, 8, 9}, 9},
      {"Shift-click before the current photo", false, true, 4, none, {9, 1}, 9, {4, 5, 6, 7, 8, 9}, 4},
      {"Shift-click without a current photo", false, true, 5, none, {1, 2}, -1, {5}, 5},
      {"Shift-click on the current photo", false, true, 6, none, {6}, 6, {6}, 6},
      {"Shift-click after the last photo", false, true, -1, afterLast, {1}, 1, {}, -1},
      {"Ctrl+Shift-click over a selected range", true, true, 6, none, {2, 3, 8}, 3, {2, 3, 4, 5, 6, 8}, 6},
      {"Ctrl+Shift-click without a current photo", true, true, 6, none, {2}, -1, {2, 6}, 6},
      {"Ctrl+Shift-click on a selected photo without current", true, true, 2, none, {2, 7}, -1, {7}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.selectedBefore, c.currentBefore);
    const int version = m_kivora->m_viewVersion;
    Click(c.hit >= 0 ? centre(c.hit) : c.miss, c.ctrl, c.shift);
    EXPECT_EQ(Selection(), c.selectedAfter);
    EXPECT_EQ(m_kivora->m_currentPhoto, c.currentAfter);
    EXPECT_EQ(m_kivora->m_viewVersion, version + 1);
    EXPECT_EQ(m_kivora->m_selectedPhotos.GetCount(), c.selectedAfter.size()) << "a photo selected twice";
    EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
  }
}

TEST_F(ThumbGridTest, AClickOnAScrolledGridHitsThePhotoUnderThePointer)
{
  Load(60);
  m_window->Scroll(0, 1000);
  Paint();
  ASSERT_GT(ScrollY(), 0);
  const int last = 59;
  const wxRect cell = Cell(last);
  Click(wxPoint(cell.x + 3, cell.y + 3), false, false);
  EXPECT_EQ(m_kivora->m_currentPhoto, last);
  EXPECT_EQ(Selection(), std::set<int>{last});
}

// ---------------------------------------------------------------------------
// Photo pages.

TEST_F(ThumbGridTest, DoubleClicksOpenPagesTitledWithTheFileName)
{
  Load(6);
  auto doubleClick = [&](int i) {
    const wxRect cell = Cell(i);
    const wxPoint at(cell.x + cell.width / 2, cell.y + cell.height / 2);
    Click(at, false, false);
    wxMouseEvent event(wxEVT_LEFT_DCLICK);
    event.SetPosition(at);
    event.SetEventObject(m_window);
    m_view->ProcessEvent(event);
  };
  doubleClick(3);
  ASSERT_EQ(PageCount(), 2);
  EXPECT_EQ(m_book->GetPageText(1), "p03.jpg");
  EXPECT_EQ(m_book->GetSelection(), 1);
  wxWindow *page = m_book->GetPage(1);
  EXPECT_EQ(page->GetName(), "panel");
  auto *view = dynamic_cast<MyPhotoView *>(page->GetEventHandler());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->m_index, 3);
  EXPECT_EQ(Selection(), std::set<int>{3});

  m_book->SetSelection(0);
  doubleClick(3);
  ASSERT_EQ(PageCount(), 3);
  EXPECT_EQ(m_book->GetPageText(2), "p03.jpg");
  EXPECT_EQ(m_book->GetSelection(), 2);

  m_book->SetSelection(0);
  doubleClick(5);
  ASSERT_EQ(PageCount(), 4);
  EXPECT_EQ(m_book->GetPageText(3), "p05.jpg");

  // Without a current photo nothing opens.
  m_book->SetSelection(0);
  m_kivora->m_currentPhoto = -1;
  wxMouseEvent event(wxEVT_LEFT_DCLICK);
  m_view->ProcessEvent(event);
  EXPECT_EQ(PageCount(), 4);
  EXPECT_EQ(m_view->OpenPhotoPage(6), nullptr);
  EXPECT_EQ(m_view->OpenPhotoPage(-1), nullptr);
  EXPECT_EQ(PageCount(), 4);
}

TEST_F(ThumbGridTest, ARealDoubleClickOnACellOpensItsPage)
{
  Load(6);
  m_spy->m_holdIdle = false;
  const wxRect cell = Cell(4);
  wxUIActionSimulator input;
  input.MouseMove(m_window->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2)));
  PumpFor(milliseconds(100));
  input.MouseDblClick();
  ASSERT_TRUE(PumpUntil([&] { return PageCount() == 2; })) << "no page opened";
  EXPECT_EQ(m_book->GetPageText(1), "p04.jpg");
  EXPECT_EQ(m_kivora->m_currentPhoto, 4);
}

} // namespace
