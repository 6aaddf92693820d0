// Photo pages in the real main window: pages opened as the grid opens them
// are closed by the main window's three close commands (each page's handler
// popped and deleted, then the page), the pages left keep working, and the
// window's destruction closes what is still open before the catalogue goes.
#include "frame_fixture.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <vector>

#include "app/frame.h"
#include "catalogue/kivora.h"
#include "files/programdir.h"
#include "imaging/photoframe.h"
#include "views/photoview.h"
#include "views/thumbview.h"

namespace {

using kivora::test::PumpUntil;
using kivora::test::TempDir;

class PhotoPagesTest : public kivora::test::FrameFixture {
 protected:
  void SetUp() override
  {
    FrameFixture::SetUp();
    for (int i = 0; i < 4; ++i) {
      wxImage image(32, 24);
      image.SetRGB(wxRect(0, 0, 32, 24), 40 * i, 200, 100);
      ASSERT_TRUE(image.SaveFile(m_photos.File(wxString::Format("p%d.jpg", i)), wxBITMAP_TYPE_JPEG));
    }
    MyKivora &kivora = *MakeFrame()->m_kivora;
    ASSERT_GE(kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(m_photos.Path()), false, nullptr),
              0);
    kivora.ApplyFilter();
    for (int steps = 0; kivora.DoIdleWork() != IDLE_NOTHING_LEFT; ++steps)
      ASSERT_LT(steps, 1000);
    ASSERT_EQ(kivora.m_shownPhotos.GetCount(), 4u);
    ASSERT_TRUE(kivora::test::ShowAndWait(m_frame.get()));
  }
  // Opens a page for shown photo n as the grid does; its handler.
  MyPhotoView *Open(int n)
  {
    wxNotebook *book = m_frame->NotebookThumbs;
    auto *window = new wxWindow(book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxCLIP_CHILDREN, "panel");
    auto *view = new MyPhotoView(m_frame->m_kivora, window);
    window->PushEventHandler(view);
    book->AddPage(window, m_frame->m_kivora->m_shownPhotos[static_cast<size_t>(n)]->m_name, true);
    view->ShowPhoto(n);
    window->Refresh(false);
    return view;
  }

  std::vector<wxString> Titles() const
  {
    std::vector<wxString> titles;
    for (size_t i = 1; i < m_frame->NotebookThumbs->GetPageCount(); ++i)
      titles.push_back(m_frame->NotebookThumbs->GetPageText(i));
    return titles;
  }

  void Send(long id)
  {
    wxCommandEvent command(wxEVT_MENU, id);
    m_frame->ProcessWindowEvent(command);
  }

  TempDir m_photos;
};

TEST_F(PhotoPagesTest, CloseCommandsDeleteThePagesAndTheirHandlers)
{
  struct Case {
    long command;
    int selected; // notebook page selected before the command
    std::vector<wxString> left;
  };
  const Case cases[] = {
      {MyFrame::ID_CLOSEME, 2, {"p0.jpg", "p2.jpg"}},
      {MyFrame::ID_CLOSEME, 0, {"p0.jpg", "p1.jpg", "p2.jpg"}},
      {MyFrame::ID_CLOSEALLEXCEPTME, 2, {"p1.jpg"}},
      {MyFrame::ID_CLOSEALL, 3, {}},
  };
  for (const Case &c : cases) {
    std::vector<wxWeakRef<MyPhotoView>> views;
    for (int n = 0; n < 3; ++n)
      views.emplace_back(Open(n));
    // Every page has preloaded what it could.
    kivora::test::PumpFor(kivora::test::milliseconds(100));
    m_frame->NotebookThumbs->SetSelection(static_cast<size_t>(c.selected));
    Send(c.command);
    EXPECT_EQ(Titles(), c.left) << c.command << " " << c.selected;
    int alive = 0;
    for (const auto &view : views)
      alive += view ? 1 : 0;
    EXPECT_EQ(alive, static_cast<int>(c.left.size())) << "each closed page's handler is deleted";
    // What is left keeps running its idle work.
    kivora::test::PumpFor(kivora::test::milliseconds(100));
    for (const auto &view : views) {
      if (view) {
        EXPECT_GE(view->GetPageIndex(), 1);
      }
    }
    Send(MyFrame::ID_CLOSEALL);
    EXPECT_TRUE(Titles().empty());
  }
}

TEST_F(PhotoPagesTest, ClosingTheCurrentPhotoPageMovesTheViewVersion)
{
  Open(1);
  const int before = m_frame->m_kivora->m_viewVersion;
  Send(MyFrame::ID_CLOSEME);
  EXPECT_EQ(m_frame->NotebookThumbs->GetSelection(), 0);
  EXPECT_GT(m_frame->m_kivora->m_viewVersion, before);
}

// The page's own close requests (Esc, a double click's release, the
// context menu's items) are posted: the main window closes the page once
// the page's handler has returned, never under it.
TEST_F(PhotoPagesTest, APageAsksTheMainWindowToCloseIt)
{
  const struct {
    const char *what;
    long menuItem; // 0: the Esc key
    std::vector<wxString> left;
  } rows[] = {
      {"Esc", 0, {"p0.jpg"}},
      {"Close me", MyFrame::ID_CLOSEME, {"p0.jpg"}},
      {"Close all except me", MyFrame::ID_CLOSEALLEXCEPTME, {"p1.jpg"}},
      {"Close all", MyFrame::ID_CLOSEALL, {}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    Open(0);
    wxWeakRef<MyPhotoView> view(Open(1));
    if (row.menuItem == 0) {
      wxKeyEvent key(wxEVT_KEY_DOWN);
      key.m_keyCode = WXK_ESCAPE;
      view->m_window->GetEventHandler()->ProcessEvent(key);
    } else {
      // As a popup menu's item reaches the page window's handler.
      wxCommandEvent command(wxEVT_MENU, row.menuItem);
      view->m_window->GetEventHandler()->ProcessEvent(command);
    }
    EXPECT_TRUE(view) << "not under its own handler";
    EXPECT_EQ(Titles().size(), 2u);
    EXPECT_TRUE(PumpUntil([&] { return Titles() == row.left; }));
    Send(MyFrame::ID_CLOSEALL);
  }
}

// Esc on a page opened from the grid's current photo: the thumbnail page
// comes back with no current photo (the information pane's preview is then
// empty) and the grid repaints the photo without the current frame; the
// photo stays selected, so it shows the selected frame (yellow, with an
// orange ring) instead.
TEST_F(PhotoPagesTest, ClosingAPageLeavesTheGridWithoutACurrentPhotoAndKeepsTheSelection)
{
  MyKivora &kivora = *m_frame->m_kivora;
  MyThumbView &grid = *m_frame->m_thumbView;
  wxScrolledWindow *window = m_frame->ScrollWinThumbs;
  MyKivoraItem *photo = kivora.m_shownPhotos[1];
  ASSERT_NE(photo->m_thumbnail, nullptr);
  // Whether the grid shows photo 1 with the frame of `state`: the outermost
  // ring's left edge, half way down, in that frame's colour.
  const auto frameShown = [&](int state) {
    const int w = photo->m_thumbnail->GetWidth() * grid.m_thumbSize / 240;
    const int h = photo->m_thumbnail->GetHeight() * grid.m_thumbSize / 240;
    const wxRect cell = grid.CellClientRect(1);
    const int x0 = cell.x + (grid.m_cellWidth - w) / 2;
    const int y0 = cell.y + (grid.m_cellHeight - h) / 2;
    const PhotoFrameOutlines rings = PhotoFrameOutlinesOf(x0, y0, w, h, state);
    const wxString path = kivora::test::SaveScreenshot(window, "photopages_grid");
    wxImage shot;
    if (path.empty() || !shot.LoadFile(path, wxBITMAP_TYPE_PNG))
      return false;
    const wxPoint at(rings.bounds.x, rings.bounds.y + rings.bounds.height / 2);
    const uint32_t rgb = (static_cast<uint32_t>(shot.GetRed(at.x, at.y)) << 16) |
                         (static_cast<uint32_t>(shot.GetGreen(at.x, at.y)) << 8) | shot.GetBlue(at.x, at.y);
    return rgb == rings.colours[0];
  };

  // A click made photo 1 selected and current; its double click opened its
  // page.
  kivora.m_selectedPhotos.Add(photo);
  kivora.m_currentPhoto = 1;
  ++kivora.m_viewVersion;
  window->Refresh(false);
  ASSERT_TRUE(PumpUntil([&] { return frameShown(PHOTOFRAME_CURRENT); }))
      << "the grid does not show the current frame to begin with";
  wxWeakRef<wxWindow> page(grid.OpenPhotoPage(1));
  ASSERT_TRUE(page);
  ASSERT_EQ(m_frame->NotebookThumbs->GetSelection(), 1);
  kivora::test::PumpFor(kivora::test::milliseconds(100));
  EXPECT_EQ(kivora.m_currentPhoto, 1);

  wxKeyEvent key(wxEVT_KEY_DOWN);
  key.m_keyCode = WXK_ESCAPE;
  page->GetEventHandler()->ProcessEvent(key);
  ASSERT_TRUE(PumpUntil([&] { return !page; }));
  EXPECT_EQ(m_frame->NotebookThumbs->GetSelection(), 0);
  EXPECT_EQ(kivora.m_currentPhoto, -1);
  EXPECT_EQ(kivora.m_selectedPhotos.IndexOfPointer(photo), 0);
  EXPECT_TRUE(PumpUntil([&] { return frameShown(PHOTOFRAME_SELECTED); }, kivora::test::milliseconds(5000)))
      << "the grid does not show photo 1 as selected only";
  EXPECT_FALSE(frameShown(PHOTOFRAME_CURRENT)) << "the grid still shows photo 1 as the current photo";
}

// A slider hands the keys back to the view in front of it.  With a photo
// page shown that is the page: the hidden grid would take its keys as the
// grid's own (Delete asking about the grid's selection, Page Down
// scrolling the grid instead of paging the photo).
TEST_F(PhotoPagesTest, ASliderGivesTheKeysBackToTheViewInFront)
{
  MyKivora &kivora = *m_frame->m_kivora;
  const struct {
    const char *what;
    wxSlider *slider;
    long id;
    int value;
  } moves[] = {{"delay", m_frame->m_sliderDelay, MyFrame::ID_SLIDERDELAY, 2},
               {"thumbnail size", m_frame->m_sliderThumb, MyFrame::ID_SLIDERTHUMB, 3}};
  const auto move = [&](const auto &row) {
    row.slider->SetValue(row.value);
    wxCommandEvent event(wxEVT_SLIDER, row.id);
    event.SetEventObject(row.slider);
    event.SetInt(row.value);
    m_frame->ProcessWindowEvent(event);
  };
  for (const auto &row : moves) {
    SCOPED_TRACE(row.what);
    // Every photo selected in the grid, photo 1 on a page in front.
    for (size_t i = 0; i < kivora.m_shownPhotos.GetCount(); ++i)
      if (kivora.m_selectedPhotos.IndexOfPointer(kivora.m_shownPhotos[i]) < 0)
        kivora.m_selectedPhotos.Add(kivora.m_shownPhotos[i]);
    MyPhotoView *view = Open(1);
    kivora::test::PumpFor(kivora::test::milliseconds(100));
    move(row);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == view->m_window; }))
        << "the hidden grid has the keys";
    kivora::test::PressKey(WXK_PAGEDOWN);
    EXPECT_TRUE(PumpUntil([&] { return view->m_index == 2; })) << "Page Down did not page the photo";
    Send(MyFrame::ID_CLOSEALL);
    // With the grid in front, the grid.
    ASSERT_EQ(m_frame->NotebookThumbs->GetSelection(), 0);
    m_frame->TreeCtrlCat->SetFocus();
    move(row);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == m_frame->ScrollWinThumbs; }));
  }
}

TEST_F(PhotoPagesTest, DestroyingTheWindowClosesTheOpenPagesFirst)
{
  std::vector<wxWeakRef<MyPhotoView>> views = {Open(0), Open(3)};
  kivora::test::PumpFor(kivora::test::milliseconds(100));
  m_frame->Destroy();
  wxWeakRef<wxWindow> ref(m_frame.get());
  EXPECT_TRUE(PumpUntil([&] { return !ref; }));
  for (const auto &view : views)
    EXPECT_FALSE(view);
}

} // namespace
