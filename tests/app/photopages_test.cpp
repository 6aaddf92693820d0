// Photo pages in the real main window: pages opened as the grid opens them
// are closed by the main window's three close commands (each page's handler
// popped and deleted, then the page), the pages left keep working, and the
// window's destruction closes what is still open before the catalogue goes.
#include "frame_fixture.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/weakref.h>

#include <vector>

#include "app/frame.h"
#include "catalogue/kivora.h"
#include "files/programdir.h"
#include "views/photoview.h"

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
