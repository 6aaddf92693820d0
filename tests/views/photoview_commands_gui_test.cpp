// The photo page's controls over a real catalogue: the close requests (Esc
// with each modifier, a double click and its release, a single click, the
// context menu's items), which reach the window only once the page's
// handler has returned; the context menu's enabling at the first, a middle
// and the last photo, the end position and an empty list; paging and zoom
// by command; the slide show driven by synthetic timer events; the
// lossless transforms against jpegtran, and their failures; the deletion
// after a question.
#include "decode_spy.h"
#include "photoview_fixture.h"

#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "imaging/photoimage.h"
#include "support/translation.h"
#include "support/unlink_hook.h"

namespace {

using kivora::test::JpegDecodesStarted;
using kivora::test::PhotoPageTest;
using kivora::test::PumpFor;
using kivora::test::PumpUntil;

class PhotoCommandTest : public PhotoPageTest {
 protected:
  static void Command(MyPhotoView *view, long id)
  {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(view->m_window);
    view->m_window->GetEventHandler()->ProcessEvent(event);
  }
  static void Tick(MyPhotoView *view)
  {
    wxTimerEvent event(view->m_timer);
    view->ProcessEvent(event);
  }
  // The page of the first photo once it is fitted below its full size and
  // its window has the keyboard's focus (keys reach it); null when either
  // does not come.
  MyPhotoView *OpenFittedWithFocus()
  {
    MyPhotoView *view = Open(0);
    if (!PumpUntil([&] { return view->m_window->GetClientSize().x > 100 && view->m_zoom > 1; }))
      return nullptr;
    view->m_window->SetFocus();
    return PumpUntil([&] { return wxWindow::FindFocus() == view->m_window; }) ? view : nullptr;
  }
  // Whether the page of `view` is still in the notebook (by its window).
  bool StillOpen(const wxWindow *window) const
  {
    for (size_t i = 0; i < m_book->GetPageCount(); ++i)
      if (m_book->GetPage(i) == window)
        return true;
    return false;
  }
  static time_t ModificationTime(const wxString &path)
  {
    struct stat st = {};
    EXPECT_EQ(stat(path.fn_str(), &st), 0);
    return st.st_mtime;
  }
};

// ---------------------------------------------------------------------------
// Closing.

TEST_F(PhotoCommandTest, TheCloseTable)
{
  Load(3);
  const struct {
    const char *what;
    std::function<void(MyPhotoView *)> input;
    bool closes;
  } rows[] = {
      {"Esc", [](MyPhotoView *v) {
         wxKeyEvent key(wxEVT_KEY_DOWN);
         key.m_keyCode = WXK_ESCAPE;
         v->m_window->GetEventHandler()->ProcessEvent(key);
       }, true},
      {"Shift+Esc", [](MyPhotoView *v) {
         wxKeyEvent key(wxEVT_KEY_DOWN);
         key.m_keyCode = WXK_ESCAPE;
         key.SetShiftDown(true);
         v->m_window->GetEventHandler()->ProcessEvent(key);
       }, true},
      {"Ctrl+Esc", [](MyPhotoView *v) {
         wxKeyEvent key(wxEVT_KEY_DOWN);
         key.m_keyCode = WXK_ESCAPE;
         key.SetControlDown(true);
         v->m_window->GetEventHandler()->ProcessEvent(key);
       }, false},
      {"Alt+Esc", [](MyPhotoView *v) {
         wxKeyEvent key(wxEVT_KEY_DOWN);
         key.m_keyCode = WXK_ESCAPE;
         key.SetAltDown(true);
         v->m_window->GetEventHandler()->ProcessEvent(key);
       }, false},
      {"another key", [](MyPhotoView *v) {
         wxKeyEvent key(wxEVT_KEY_DOWN);
         key.m_keyCode = 'Q';
         v->m_window->GetEventHandler()->ProcessEvent(key);
       }, false},
      {"double click, then its release", [](MyPhotoView *v) {
         wxMouseEvent click(wxEVT_LEFT_DCLICK);
         v->m_window->GetEventHandler()->ProcessEvent(click);
         EXPECT_TRUE(v->m_closePending);
         wxMouseEvent release(wxEVT_LEFT_UP);
         v->m_window->GetEventHandler()->ProcessEvent(release);
         EXPECT_FALSE(v->m_closePending);
       }, true},
      {"a single click", [](MyPhotoView *v) {
         wxMouseEvent press(wxEVT_LEFT_DOWN);
         v->m_window->GetEventHandler()->ProcessEvent(press);
         wxMouseEvent release(wxEVT_LEFT_UP);
         v->m_window->GetEventHandler()->ProcessEvent(release);
       }, false},
      {"the menu's Close me", [](MyPhotoView *v) { Command(v, MyFrameIds::ID_CLOSEME); }, true},
      {"Esc twice closes one page", [](MyPhotoView *v) {
         for (int i = 0; i < 2; ++i) {
           wxKeyEvent key(wxEVT_KEY_DOWN);
           key.m_keyCode = WXK_ESCAPE;
           v->m_window->GetEventHandler()->ProcessEvent(key);
         }
       }, true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    Open(0);
    MyPhotoView *view = Open(1);
    wxWindow *window = view->m_window;
    const size_t pages = m_book->GetPageCount();
    const int commands = m_closeCommands;
    row.input(view);
    // Never under the page's own handler: nothing is closed yet.
    EXPECT_EQ(m_closeCommands, commands);
    EXPECT_TRUE(StillOpen(window));
    PumpFor(kivora::test::milliseconds(50));
    EXPECT_EQ(StillOpen(window), !row.closes);
    EXPECT_EQ(m_closeCommands - commands, row.closes ? 1 : 0);
    EXPECT_EQ(m_book->GetPageCount(), pages - (row.closes ? 1 : 0)) << "only the page itself";
    // Back to the grid page alone.
    for (size_t i = m_book->GetPageCount(); i > 1; --i) {
      delete m_book->GetPage(i - 1)->PopEventHandler(false);
      m_book->DeletePage(i - 1);
    }
  }
}

// ---------------------------------------------------------------------------
// The context menu.

// The item of `menu` whose label (mnemonic and shortcut text included) is
// `label`; null when there is none.  The Zoom submenu has no identifier of
// its own.
wxMenuItem *ItemLabelled(wxMenu *menu, const wxString &label)
{
  for (wxMenuItem *item : menu->GetMenuItems())
    if (item->GetItemLabel() == label)
      return item;
  return nullptr;
}

TEST_F(PhotoCommandTest, TheContextMenuEnablingTable)
{
  Load(5);
  // Photo 3's file goes: its page has nothing to zoom.
  ASSERT_TRUE(wxRemoveFile(Path(3)));
  MyPhotoView *view = Open(0);
  const struct {
    int shown;
    const char *title;
    bool next, prev, home, end, slides, zoom, transforms, remove;
  } rows[] = {
      {0, "p00.jpg", true, true, false, true, true, true, true, true},
      {2, "p02.jpg", true, true, true, true, true, true, true, true},
      {3, "p03.jpg", true, true, true, true, true, false, true, true},
      {4, "p04.jpg", true, true, true, false, true, true, true, true},
      // The end position of a list with photos: paging goes to its ends.
      {-1, "<none>", true, true, true, true, false, false, false, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.shown);
    view->ShowPhoto(row.shown);
    std::unique_ptr<wxMenu> menu(view->MakeContextMenu());
    EXPECT_EQ(menu->GetTitle(), row.title);
    EXPECT_EQ(menu->IsEnabled(MyPhotoView::ID_NEXT), row.next);
    EXPECT_EQ(menu->IsEnabled(MyPhotoView::ID_PREV), row.prev);
    EXPECT_EQ(menu->IsEnabled(MyPhotoView::ID_HOME), row.home);
    EXPECT_EQ(menu->IsEnabled(MyPhotoView::ID_END), row.end);
    EXPECT_EQ(menu->IsEnabled(MyPhotoView::ID_SLIDESHOW), row.slides);
    wxMenuItem *zoom = ItemLabelled(menu.get(), "&Zoom");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->IsEnabled(), row.zoom);
    EXPECT_EQ(menu->IsEnabled(MyPhotoView::ID_TRANSFORMS), row.transforms);
    EXPECT_EQ(menu->IsEnabled(MyPhotoView::ID_DELETE), row.remove);
    EXPECT_FALSE(menu->IsChecked(MyPhotoView::ID_SLIDESHOW));
    for (const long id : {MyFrameIds::ID_CLOSEME, MyFrameIds::ID_CLOSEALLEXCEPTME, MyFrameIds::ID_CLOSEALL,
                          MyPhotoView::ID_NEXT, MyPhotoView::ID_PREV, MyFrameIds::ID_FULLSCREEN,
                          MyPhotoView::ID_ZOOMIN, MyPhotoView::ID_ZOOMOUT, MyPhotoView::ID_ZOOMRESET,
                          MyPhotoView::ID_ROTATELEFT, MyPhotoView::ID_TRANSVERSE})
      EXPECT_NE(menu->FindItem(id), nullptr) << id;
    // The seventeen entries of the menu, after the two the toolkit makes
    // of a title on GTK (the title and a separator).
    EXPECT_GE(menu->GetMenuItemCount(), 17u);
    EXPECT_TRUE(menu->FindItemByPosition(menu->GetMenuItemCount() - 1)->GetId() == MyPhotoView::ID_DELETE);
    // Every enabled paging item moves the page; the others would not.
    for (const long id : {MyPhotoView::ID_NEXT, MyPhotoView::ID_PREV, MyPhotoView::ID_HOME, MyPhotoView::ID_END}) {
      SCOPED_TRACE(id);
      view->ShowPhoto(row.shown);
      const bool enabled = menu->IsEnabled(id);
      Command(view, id);
      EXPECT_EQ(view->m_index != row.shown, enabled);
    }
  }
  // The slide show's item is ticked while it runs.
  view->ShowPhoto(1);
  view->StartSlideShow(false);
  std::unique_ptr<wxMenu> running(view->MakeContextMenu());
  EXPECT_TRUE(running->IsChecked(MyPhotoView::ID_SLIDESHOW));
  EXPECT_TRUE(running->IsEnabled(MyPhotoView::ID_SLIDESHOW));
  // Its photo leaves the list under it: the show goes on with the next one.
  m_kivora->RemoveItem(Shown(1), false);
  std::unique_ptr<wxMenu> nextRunning(view->MakeContextMenu());
  EXPECT_EQ(view->m_index, 1);
  EXPECT_EQ(nextRunning->GetTitle(), "p02.jpg");
  EXPECT_TRUE(nextRunning->IsChecked(MyPhotoView::ID_SLIDESHOW));
  // The list is rebuilt under it: the page is on "<end>" and the show goes
  // on from the first photo at its next slide, so its item can still be
  // taken off.
  ++m_kivora->m_filterVersion;
  std::unique_ptr<wxMenu> endRunning(view->MakeContextMenu());
  EXPECT_EQ(view->m_index, -1);
  EXPECT_TRUE(endRunning->IsChecked(MyPhotoView::ID_SLIDESHOW));
  EXPECT_TRUE(endRunning->IsEnabled(MyPhotoView::ID_SLIDESHOW));
  Command(view, MyPhotoView::ID_SLIDESHOW);
  EXPECT_FALSE(view->m_timer.IsRunning());

  // An empty list: no paging item has a photo to go to.
  for (int i = 3; i >= 0; --i)
    m_kivora->RemoveItem(Shown(i), false);
  std::unique_ptr<wxMenu> empty(view->MakeContextMenu());
  EXPECT_EQ(view->m_index, -1);
  EXPECT_EQ(empty->GetTitle(), "<none>");
  for (const long id : {MyPhotoView::ID_NEXT, MyPhotoView::ID_PREV, MyPhotoView::ID_HOME, MyPhotoView::ID_END,
                        MyPhotoView::ID_SLIDESHOW, MyPhotoView::ID_TRANSFORMS, MyPhotoView::ID_DELETE})
    EXPECT_FALSE(empty->IsEnabled(id)) << id;
  // And the commands do nothing there.
  for (const long id : {MyPhotoView::ID_HOME, MyPhotoView::ID_END, MyPhotoView::ID_NEXT, MyPhotoView::ID_PREV,
                        MyPhotoView::ID_SLIDESHOW, MyPhotoView::ID_DELETE, MyPhotoView::ID_ROTATERIGHT}) {
    Command(view, id);
    EXPECT_EQ(view->m_index, -1);
    EXPECT_FALSE(view->m_timer.IsRunning());
  }
  EXPECT_TRUE(Consistent(view));
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

// The title is the first item the menu shows, and the toolkit reads a '&'
// in it as a mnemonic's mark and a tab as the start of a shortcut's text:
// what it shows must be the photo's file name as written.
TEST_F(PhotoCommandTest, TheMenuTitleShowsTheFileNameAsWritten)
{
  Load(1);
  const struct {
    const char *name;
    const char *shown; // the title item's text as the menu draws it
  } rows[] = {
      {"R&D.jpg", "R&D.jpg"},
      {"Tom & Jerry.jpg", "Tom & Jerry.jpg"},
      {"A && B.jpg", "A && B.jpg"},
      {"Tab\tCtrl+Q.jpg", "Tab Ctrl+Q.jpg"},
      {"_under_score.jpg", "_under_score.jpg"},
  };
  MyPhotoView *view = Open(0);
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    MyKivoraItem *photo = Shown(0);
    const wxString name = wxString::FromUTF8(row.name);
    ASSERT_TRUE(wxRenameFile(m_photos.File(photo->m_name), m_photos.File(name), false));
    m_kivora->RenamePhoto(photo, name);
    ASSERT_EQ(photo->m_name, name);
    // The rename moved the photo in the lists; the page shows it again.
    view->ShowPhoto(0);
    std::unique_ptr<wxMenu> menu(view->MakeContextMenu());
    ASSERT_EQ(view->m_index, 0);
    ASSERT_FALSE(menu->GetMenuItems().empty());
    const wxMenuItem *title = menu->GetMenuItems().GetFirst()->GetData();
    EXPECT_EQ(title->GetItemLabelText(), wxString::FromUTF8(row.shown));
    EXPECT_EQ(title->GetAccel(), nullptr) << "no shortcut made of a name";
  }
  EXPECT_TRUE(Consistent(view));
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

// ---------------------------------------------------------------------------
// Paging and zoom.

// In German each letter of the page's menu and of its Zoom and Transforms
// submenus leads to one item.
TEST_F(PhotoCommandTest, InGermanEachLetterLeadsToOneItem)
{
  kivora::test::InterfaceLanguage german(wxLANGUAGE_GERMAN, KIVORA_PROGRAM_DIR);
  if (!german.Loaded())
    GTEST_SKIP() << "the system has no German locale";
  Load(3);
  MyPhotoView *view = Open(1);
  std::unique_ptr<wxMenu> menu(view->MakeContextMenu());
  EXPECT_EQ(kivora::test::MnemonicClashes(*menu), "");
  int submenus = 0;
  for (const wxMenuItem *item : menu->GetMenuItems()) {
    if (const wxMenu *sub = item->GetSubMenu()) {
      SCOPED_TRACE(item->GetItemLabel().utf8_string());
      EXPECT_EQ(kivora::test::MnemonicClashes(*sub), "");
      ++submenus;
    }
  }
  EXPECT_EQ(submenus, 2);
  EXPECT_TRUE(Consistent(view));
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoCommandTest, PagingByCommandAndKeyAndZoomSteps)
{
  Load(5, wxSize(1600, 1200));
  MyPhotoView *view = Open(3);
  ASSERT_TRUE(PumpUntil([&] { return view->m_window->GetClientSize().x > 100 && view->m_zoom > 0; }));
  const int fit = view->m_zoom;
  Command(view, MyPhotoView::ID_ZOOMIN);
  EXPECT_EQ(view->m_zoom, fit - 1);
  Command(view, MyPhotoView::ID_ZOOMOUT);
  Command(view, MyPhotoView::ID_ZOOMOUT);
  Command(view, MyPhotoView::ID_ZOOMOUT);
  EXPECT_EQ(view->m_zoom, fit + 1) << "one step beyond the fit";
  Command(view, MyPhotoView::ID_ZOOMRESET);
  EXPECT_EQ(view->m_zoom, fit);

  const struct {
    long command;
    int index;
    const char *title;
  } rows[] = {
      {MyPhotoView::ID_NEXT, 4, "p04.jpg"},     {MyPhotoView::ID_PAGEDOWN, -1, "<end>"},
      {MyPhotoView::ID_PAGEDOWN, 0, "p00.jpg"}, {MyPhotoView::ID_PREV, -1, "<end>"},
      {MyPhotoView::ID_PAGEUP, 4, "p04.jpg"},   {MyPhotoView::ID_HOME, 0, "p00.jpg"},
      {MyPhotoView::ID_END, 4, "p04.jpg"},      {MyPhotoView::ID_PAGEUP, 3, "p03.jpg"},
  };
  for (const auto &row : rows) {
    Command(view, MyPhotoView::ID_ZOOMIN);
    Command(view, row.command);
    EXPECT_EQ(view->m_index, row.index) << row.title;
    EXPECT_EQ(Title(view), row.title);
    if (row.index >= 0) {
      EXPECT_EQ(view->m_zoom, fit) << "paging fits";
    }
    EXPECT_TRUE(Consistent(view));
  }
}

// The zoom keys typed on the real keyboard of the test's X server, the
// keypad's included: each reaches its zoom step, whether the accelerator
// table or the key handler takes it.
TEST_F(PhotoCommandTest, ZoomKeysWorkOnTheKeypadToo)
{
  Load(2, wxSize(1600, 1200));
  MyPhotoView *view = OpenFittedWithFocus();
  ASSERT_NE(view, nullptr);
  const int fit = view->m_zoom;
  const struct {
    const char *what;
    int keycode;
    int modifiers;
    int zoom;  // relative to the fit
  } rows[] = {
      {"keypad +", WXK_NUMPAD_ADD, wxMOD_NONE, -1},
      {"-", '-', wxMOD_NONE, 0},
      {"keypad + again", WXK_NUMPAD_ADD, wxMOD_NONE, -1},
      {"keypad -", WXK_NUMPAD_SUBTRACT, wxMOD_NONE, 0},
      {"keypad - beyond the fit", WXK_NUMPAD_SUBTRACT, wxMOD_NONE, 1},
      {"keypad + back to the fit", WXK_NUMPAD_ADD, wxMOD_NONE, 0},
      {"keypad + once more", WXK_NUMPAD_ADD, wxMOD_NONE, -1},
      {"keypad *", WXK_NUMPAD_MULTIPLY, wxMOD_NONE, 0},
      {"Ctrl with keypad + is no zoom", WXK_NUMPAD_ADD, wxMOD_CONTROL, 0},
      {"Alt with keypad - is no zoom", WXK_NUMPAD_SUBTRACT, wxMOD_ALT, 0},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    kivora::test::PressKey(row.keycode, row.modifiers);
    EXPECT_TRUE(PumpUntil([&] { return view->m_zoom == fit + row.zoom; }, std::chrono::milliseconds(2000)))
        << "zoom " << view->m_zoom << ", fit " << fit;
    EXPECT_TRUE(Consistent(view));
  }
}

// The characters "+", "-" and "*" zoom by whatever keys the layout types
// them with: the test's X server is switched to a US and to a German layout
// (setxkbmap) and the physical keys are pressed, Shift+= and Shift+8 on the
// one, "+" and Shift++ on the other.  Keys that type no zoom character (= or
// 8 alone, Shift+0) and the characters with Ctrl do nothing.
TEST_F(PhotoCommandTest, TheZoomCharactersZoomOnAUsAndAGermanLayout)
{
  if (std::system("command -v setxkbmap >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no setxkbmap";
  Load(2, wxSize(1600, 1200));
  MyPhotoView *view = OpenFittedWithFocus();
  ASSERT_NE(view, nullptr);
  const int fit = view->m_zoom;
  struct Row {
    const char *what;
    int keycode;  // the key's unshifted character
    int modifiers;
    int zoom;     // relative to the fit
  };
  const struct {
    const char *layout;
    std::vector<Row> rows;
  } layouts[] = {
      {"us",
       {{"Shift+= types +", '=', wxMOD_SHIFT, -1},
        {"= alone", '=', wxMOD_NONE, -1},
        {"Shift+8 types *", '8', wxMOD_SHIFT, 0},
        {"Shift+= again", '=', wxMOD_SHIFT, -1},
        {"8 alone", '8', wxMOD_NONE, -1},
        {"-", '-', wxMOD_NONE, 0},
        {"Ctrl+Shift+= is no zoom", '=', wxMOD_SHIFT | wxMOD_CONTROL, 0},
        {"keypad +", WXK_NUMPAD_ADD, wxMOD_NONE, -1},
        {"Alt+Shift+8 is no zoom", '8', wxMOD_SHIFT | wxMOD_ALT, -1},
        {"Shift+8 resets", '8', wxMOD_SHIFT, 0}}},
      {"de",
       {{"+", '+', wxMOD_NONE, -1},
        {"Shift++ types *", '+', wxMOD_SHIFT, 0},
        {"+ again", '+', wxMOD_NONE, -1},
        {"Shift+0 types =", '0', wxMOD_SHIFT, -1},
        {"-", '-', wxMOD_NONE, 0},
        {"+ once more", '+', wxMOD_NONE, -1},
        {"Ctrl+Shift++ is no zoom", '+', wxMOD_SHIFT | wxMOD_CONTROL, -1},
        {"keypad *", WXK_NUMPAD_MULTIPLY, wxMOD_NONE, 0}}},
  };
  for (const auto &layout : layouts) {
    SCOPED_TRACE(layout.layout);
    ASSERT_EQ(std::system((std::string("setxkbmap ") + layout.layout).c_str()), 0);
    // The toolkit learns of the new keyboard map from the server.
    PumpFor(std::chrono::milliseconds(300));
    for (const Row &row : layout.rows) {
      SCOPED_TRACE(row.what);
      kivora::test::PressKey(row.keycode, row.modifiers);
      // A key that must not zoom gets the time one that zooms would take.
      PumpFor(std::chrono::milliseconds(150));
      EXPECT_TRUE(PumpUntil([&] { return view->m_zoom == fit + row.zoom; }, std::chrono::milliseconds(2000)))
          << "zoom " << view->m_zoom << ", fit " << fit;
      EXPECT_TRUE(Consistent(view));
    }
  }
  EXPECT_EQ(std::system("setxkbmap us"), 0);
}

// ---------------------------------------------------------------------------
// The slide show.

TEST_F(PhotoCommandTest, TheSlideShowCountsDownByTicks)
{
  EXPECT_EQ(MyPhotoView::CountdownText(4000), "4.0s");
  EXPECT_EQ(MyPhotoView::CountdownText(2500), "2.5s");
  EXPECT_EQ(MyPhotoView::CountdownText(1000), "1.0s");
  Load(4);
  MyPhotoView *view = Open(1);
  m_kivora->m_slideDelay = 4000;
  Command(view, MyPhotoView::ID_SLIDESHOW);
  ASSERT_TRUE(view->m_timer.IsRunning());
  EXPECT_EQ(view->m_timer.GetInterval(), 1000);
  EXPECT_FALSE(view->m_slideSelectedOnly);
  const char *countdown[] = {"4.0s", "3.0s", "2.0s", "1.0s"};
  for (const char *text : countdown) {
    EXPECT_EQ(MyPhotoView::CountdownText(view->m_slideRemaining), text);
    EXPECT_EQ(view->m_index, 1);
    Tick(view);
  }
  EXPECT_EQ(view->m_index, 2) << "the next photo at the fourth tick";
  EXPECT_EQ(view->m_slideRemaining, 4000);

  // 2500 ms: the third tick.
  m_kivora->m_slideDelay = 2500;
  view->m_slideRemaining = 2500;
  Tick(view);
  Tick(view);
  EXPECT_EQ(view->m_index, 2);
  Tick(view);
  EXPECT_EQ(view->m_index, 3);

  // After the last photo: "<end>", and the slide show has stopped.
  for (int i = 0; i < 3; ++i)
    Tick(view);
  EXPECT_EQ(view->m_index, -1);
  EXPECT_EQ(Title(view), "<end>");
  EXPECT_FALSE(view->m_timer.IsRunning());

  // Space starts it again from a photo and stops it.
  view->ShowPhoto(0);
  Command(view, MyPhotoView::ID_SLIDESHOW);
  EXPECT_TRUE(view->m_timer.IsRunning());
  Command(view, MyPhotoView::ID_SLIDESHOW);
  EXPECT_FALSE(view->m_timer.IsRunning());
  // On the end position it does not start.
  view->ShowPhoto(-1);
  Command(view, MyPhotoView::ID_SLIDESHOW);
  EXPECT_FALSE(view->m_timer.IsRunning());
}

TEST_F(PhotoCommandTest, ASelectedOnlySlideShowVisitsOnlyTheSelection)
{
  Load(10);
  for (int i : {2, 5, 8})
    m_kivora->m_selectedPhotos.Add(Shown(i));
  MyPhotoView *view = Open(2);
  m_kivora->m_slideDelay = 1;
  view->StartSlideShow(true);
  std::vector<int> visited{view->m_index};
  while (view->m_timer.IsRunning() && visited.size() < 20) {
    Tick(view);
    visited.push_back(view->m_index);
  }
  EXPECT_EQ(visited, (std::vector<int>{2, 5, 8, -1}));
  EXPECT_EQ(Title(view), "<end>");
}

// The shown photo of a running slide show leaves the list (deleted from the
// grid or by another program, renamed by the rename dialog): the show goes
// on at once with the photo that came after it, from the cache, with a
// fresh count.  Before, the page stood on "<end>" with the countdown
// running on, and the next slide was the first photo of the list.
TEST_F(PhotoCommandTest, ASlideShowWhosePhotoLeavesGoesOnWithThePhotoAfterIt)
{
  Load(6);
  for (int i : {1, 3, 5})
    m_kivora->m_selectedPhotos.Add(Shown(i));
  MyPhotoView *view = Open(1);
  m_kivora->m_slideDelay = 3000;
  Command(view, MyPhotoView::ID_SLIDESHOW);
  IdleUntilDone(view);
  Tick(view);
  ASSERT_EQ(view->m_slideRemaining, 2000);
  const struct {
    const char *what;
    std::function<void()> change;
    const char *title;  // of the photo shown then; "<end>" when the show ended
    bool selectedOnly;
  } rows[] = {
      // p01 goes: p02 takes its place.
      {"deleted", [&] { m_kivora->RemoveItem(Shown(1), true); }, "p02.jpg", false},
      // p02 becomes "zz.jpg", the last: p03 came after it.
      {"renamed", [&] {
         ASSERT_EQ(wxRename(Path(2), m_photos.File("zz.jpg")), 0);
         m_kivora->RenamePhoto(Shown(1), "zz.jpg");
       }, "p03.jpg", false},
      // A show of the selection (p03, p05) goes on with the next selected.
      {"deleted from a show of the selection", [&] { m_kivora->RemoveItem(Shown(1), true); }, "p05.jpg",
       true},
      // Nothing selected after p05: the show ends on "<end>".
      {"the last selected deleted", [&] { m_kivora->RemoveItem(Shown(2), true); }, "<end>", true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    if (row.selectedOnly && !view->m_slideSelectedOnly)
      view->StartSlideShow(true);
    IdleUntilDone(view);
    const int before = JpegDecodesStarted();
    row.change();
    Idle(view);
    EXPECT_EQ(Title(view), row.title);
    const bool going = std::string(row.title) != "<end>";
    EXPECT_EQ(view->m_timer.IsRunning(), going);
    if (going) {
      EXPECT_GE(view->m_index, 0);
      EXPECT_EQ(view->m_slideRemaining, 3000);
      EXPECT_EQ(m_kivora->m_currentPhoto, view->m_index);
      EXPECT_EQ(JpegDecodesStarted(), before) << "the preloaded next photo";
    } else {
      EXPECT_EQ(view->m_index, -1);
    }
    EXPECT_TRUE(Consistent(view));
  }
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

// ---------------------------------------------------------------------------
// Transforms.

TEST_F(PhotoCommandTest, RotateRightGivesJpegtransPixelsKeepsTheFileTimeAndRefits)
{
  if (std::system("command -v jpegtran > /dev/null") != 0)
    GTEST_SKIP() << "no jpegtran";
  // Whole blocks, so no edge is dropped; a picture of distinct corners.
  Load(3, wxSize(320, 240), [](int, wxImage &image) {
    image.SetRGB(wxRect(0, 0, 160, 120), 240, 20, 20);
    image.SetRGB(wxRect(160, 0, 160, 120), 20, 220, 20);
  });
  const wxString path = Path(1);
  const struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.fn_str(), times, 0), 0);
  const wxString expected = m_photos.File("expected.jpg.out");
  ASSERT_EQ(std::system(("jpegtran -rotate 90 -copy all '" + std::string(path.fn_str()) + "' > '" +
                         std::string(expected.fn_str()) + "'")
                            .c_str()),
            0);
  MyPhotoView *view = Open(1);
  ASSERT_TRUE(PumpUntil([&] { return view->m_window->GetClientSize().x > 100 && view->m_zoom > 0; }));
  const int before = JpegDecodesStarted();
  Command(view, MyPhotoView::ID_ROTATERIGHT);
  EXPECT_EQ(JpegDecodesStarted() - before, 1) << "decoded again once";
  EXPECT_EQ(view->m_index, 1);
  EXPECT_EQ(Title(view), "p01.jpg");
  EXPECT_EQ(view->PictureSize(), wxSize(240, 320));
  EXPECT_EQ(view->m_zoom, PhotoFitDivisor(240, 320, view->m_window->GetClientSize())) << "fitted again";
  EXPECT_EQ(ModificationTime(path), 1100000000);

  wxImage ours, theirs;
  ASSERT_TRUE(ours.LoadFile(path, wxBITMAP_TYPE_JPEG));
  ASSERT_TRUE(theirs.LoadFile(expected, wxBITMAP_TYPE_JPEG));
  ASSERT_EQ(ours.GetSize(), theirs.GetSize());
  EXPECT_EQ(0, memcmp(ours.GetData(), theirs.GetData(), static_cast<size_t>(240 * 320 * 3)));
  // The page shows the turned picture: its upper right is red now.
  EXPECT_GT(view->m_image->GetRed(view->m_image->GetWidth() - 4, 4), 200);
  EXPECT_TRUE(Consistent(view));
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

TEST_F(PhotoCommandTest, AFailedTransformShowsAnErrorAndLeavesTheFileAsItWas)
{
  Load(3);
  MyPhotoView *view = Open(1);
  // A damaged picture: its header and a cut body.
  const std::string damaged = kivora::test::ReadBytes(Path(1)).substr(0, 300);
  ASSERT_TRUE(kivora::test::WriteBytes(Path(1), damaged));
  wxTEST_DIALOG(Command(view, MyPhotoView::ID_ROTATELEFT),
                wxExpectModal<wxMessageDialog>(wxOK).Describe("the transform's error"));
  EXPECT_EQ(kivora::test::ReadBytes(Path(1)), damaged) << "byte-identical";
  EXPECT_EQ(view->m_index, 1);
  EXPECT_EQ(kivora::test::FolderEntries(m_photos.Path()).count("p01.jpg"), 1u);

  // A missing file: the same message, nothing made.
  view->ShowPhoto(2);
  ASSERT_TRUE(wxRemoveFile(Path(2)));
  wxTEST_DIALOG(Command(view, MyPhotoView::ID_FLIPH), wxExpectModal<wxMessageDialog>(wxOK));
  EXPECT_FALSE(wxFileName::FileExists(Path(2)));
  EXPECT_EQ(view->m_index, 2);
  EXPECT_TRUE(Consistent(view));
}

// Records the text of the message box it answers with OK.
class RecordMessage : public wxExpectModalBase<wxMessageDialog, RecordMessage> {
 public:
  explicit RecordMessage(wxString *message) : m_message(message) {}

 protected:
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    *m_message = dialog->GetMessage();
    return wxID_OK;
  }

 private:
  wxString *m_message;
};

// A rotation whose photo lies on a full disk says that the disk is full (not
// that the file may be missing, read-only or no JPEG) and leaves the file as
// it was; with room again the same command turns it.
TEST_F(PhotoCommandTest, ARotationOnAFullDiskSaysSoAndLeavesTheFile)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting a disk needs root";
  kivora::test::SmallDisk disk(NativePath(m_photos.Path()), 1 << 20);
  if (!disk.Mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here";
  Load(2, wxSize(320, 240));
  RunCatalogue();
  MyPhotoView *view = Open(1);
  const std::string before = kivora::test::ReadBytes(Path(1));
  ASSERT_TRUE(disk.Fill(0));
  wxString message;
  wxTEST_DIALOG(Command(view, MyPhotoView::ID_ROTATERIGHT), RecordMessage(&message).Describe("the full disk"));
  EXPECT_NE(message.find("no room"), wxString::npos) << message;
  EXPECT_NE(message.find(Path(1)), wxString::npos) << message;
  EXPECT_EQ(kivora::test::ReadBytes(Path(1)), before);
  EXPECT_EQ(view->m_index, 1);

  ASSERT_TRUE(disk.Fill(512 << 10));
  Command(view, MyPhotoView::ID_ROTATERIGHT);
  EXPECT_NE(kivora::test::ReadBytes(Path(1)), before) << "turned once there is room";
  EXPECT_TRUE(Consistent(view));
}

// ---------------------------------------------------------------------------
// Delete.

TEST_F(PhotoCommandTest, DeleteAsksAndShowsTheNextPhotoFromTheCache)
{
  Load(5);
  MyPhotoView *view = Open(3);
  IdleUntilDone(view);
  const size_t photos = m_kivora->m_photos.GetCount();

  // No: nothing changes.
  wxTEST_DIALOG(Command(view, MyPhotoView::ID_DELETE),
                wxExpectModal<wxMessageDialog>(wxNO).Describe("Are you sure you want to delete p03.jpg?"));
  EXPECT_TRUE(wxFileName::FileExists(Path(3)));
  EXPECT_EQ(m_kivora->m_photos.GetCount(), photos);
  EXPECT_EQ(view->m_index, 3);

  // Yes: file, thumbnail and record go; the former photo 4 is shown from
  // the cache.
  const wxString thumbnail = m_photos.File("_kivora_/p03.jpg");
  EXPECT_TRUE(wxFileName::FileExists(thumbnail));
  const int before = JpegDecodesStarted();
  wxTEST_DIALOG(Command(view, MyPhotoView::ID_DELETE), wxExpectModal<wxMessageDialog>(wxYES));
  EXPECT_FALSE(wxFileName::FileExists(Path(3)));
  EXPECT_FALSE(wxFileName::FileExists(thumbnail));
  EXPECT_EQ(m_kivora->m_photos.GetCount(), photos - 1);
  EXPECT_EQ(view->m_index, 3);
  EXPECT_EQ(Title(view), "p04.jpg");
  EXPECT_EQ(JpegDecodesStarted(), before) << "the preloaded next photo";
  EXPECT_TRUE(Holds(view, view->m_slot, 3, 4));
  EXPECT_TRUE(Consistent(view));

  // The last photo: "<end>".
  wxTEST_DIALOG(Command(view, MyPhotoView::ID_DELETE), wxExpectModal<wxMessageDialog>(wxYES));
  EXPECT_EQ(view->m_index, -1);
  EXPECT_EQ(Title(view), "<end>");
  EXPECT_EQ(m_kivora->m_shownPhotos.GetCount(), 3u);
  EXPECT_TRUE(Consistent(view));
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

// The slide show waits while the delete question is open.  Its ticks come
// during the question too: the page paged on under a question about the
// photo it showed, and after the answer went on past the deleted photo's
// successor.  After the answer the show goes on, except on "<end>".
TEST_F(PhotoCommandTest, TheSlideShowWaitsForTheAnswerToTheDeleteQuestion)
{
  // Answers the question with `id` and notes whether the slide show's
  // timer ran while it was asked.
  class Answer : public wxExpectModal<wxMessageDialog> {
   public:
    Answer(int id, const MyPhotoView *view, bool *ticking)
        : wxExpectModal<wxMessageDialog>(id), m_view(view), m_ticking(ticking)
    {
    }

   protected:
    int OnInvoked(wxMessageDialog *dialog) const override
    {
      *m_ticking = m_view->m_timer.IsRunning();
      return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
    }

   private:
    const MyPhotoView *m_view;
    bool *m_ticking;
  };
  Load(3);
  MyPhotoView *view = Open(1);
  IdleUntilDone(view);
  m_kivora->m_slideDelay = 4000;
  Command(view, MyPhotoView::ID_SLIDESHOW);
  ASSERT_TRUE(view->m_timer.IsRunning());
  Tick(view);
  const struct {
    const char *what;
    int answer;
    int index;      // the page's photo after the answer
    bool goesOn;    // the slide show after the answer
  } rows[] = {{"No", wxNO, 1, true}, {"Yes", wxYES, 1, true}, {"Yes to the last photo", wxYES, -1, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    bool ticking = true;
    wxTEST_DIALOG(Command(view, MyPhotoView::ID_DELETE), Answer(row.answer, view, &ticking));
    EXPECT_FALSE(ticking) << "the slide show paged on under the question";
    EXPECT_EQ(view->m_index, row.index);
    EXPECT_EQ(view->m_timer.IsRunning(), row.goesOn);
    EXPECT_TRUE(Consistent(view));
  }
  EXPECT_EQ(m_kivora->m_shownPhotos.GetCount(), 1u);
}

// A file that cannot be removed (a folder the user may not write): the
// photo keeps its record, categories and comment, the page keeps showing
// it, and one "Error" box names the file.
TEST_F(PhotoCommandTest, ADeleteThatCannotRemoveTheFileKeepsThePhoto)
{
  Load(4);
  MyPhotoView *view = Open(2);
  const int found = m_kivora->FindOrAddCategory("||Places/Paris", false, nullptr);
  ASSERT_GE(found, 0);
  MyCategory *paris = m_kivora->m_sortedCategories[static_cast<size_t>(found)];
  MyKivoraItem *photo = Shown(2);
  m_kivora->AssignCategory(paris, photo, true);
  photo->m_comment = "by the river";
  const kivora::test::RefusedUnlink refused(Path(2));
  const size_t photos = m_kivora->m_photos.GetCount();

  wxTEST_DIALOG(Command(view, MyPhotoView::ID_DELETE),
                wxExpectModal<wxMessageDialog>(wxYES).Describe("the question"),
                wxExpectModal<wxMessageDialog>(wxOK).Describe("the error naming the file"));
  EXPECT_EQ(m_kivora->m_photos.GetCount(), photos);
  EXPECT_EQ(Shown(2), photo);
  EXPECT_EQ(photo->m_comment, "by the river");
  EXPECT_EQ(paris->m_count, 1);
  EXPECT_NE(std::find(photo->m_categories.begin(), photo->m_categories.end(), paris), photo->m_categories.end());
  EXPECT_TRUE(wxFileExists(Path(2)));
  EXPECT_EQ(view->m_index, 2);
  EXPECT_EQ(Title(view), "p02.jpg");
  EXPECT_TRUE(Consistent(view));
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}


// Answers a message box with Yes after running `meanwhile`: what the
// catalogue's idle work does while a real modal box is open (the grid drives
// it at every idle event of the nested loop).
class YesAfter : public wxExpectModalBase<wxMessageDialog, YesAfter> {
 public:
  explicit YesAfter(std::function<void()> meanwhile) : m_meanwhile(std::move(meanwhile)) {}

 protected:
  int OnInvoked(wxMessageDialog *) const override
  {
    m_meanwhile();
    return wxID_YES;
  }

 private:
  std::function<void()> m_meanwhile;
};

// While the question is open another program renames p02.jpg over the shown
// p01.jpg, and the watcher's change reaches the catalogue, which lets the
// shown photo's record go; a new photo turns up too.  The Yes then deletes
// nothing: the file of that name is another picture now, one the user was
// not asked about, and the record asked about is gone.  Before, the answer
// reached the deleted record (a crash, or the file of whatever record took
// its place in memory deleted).
TEST_F(PhotoCommandTest, APhotoReplacedOnDiskWhileTheQuestionIsOpenIsNotDeleted)
{
  Load(4);
  MyPhotoView *view = Open(1);
  IdleUntilDone(view);
  const std::string replacement = kivora::test::ReadBytes(Path(2));
  wxTEST_DIALOG(Command(view, MyPhotoView::ID_DELETE), YesAfter([&] {
                  ASSERT_EQ(rename(NativePath(Path(2)).c_str(), NativePath(Path(1)).c_str()), 0);
                  m_kivora->m_changes.Add(Path(2) + ">" + Path(1));
                  wxImage image(64, 48);
                  ASSERT_TRUE(image.SaveFile(Path(9), wxBITMAP_TYPE_JPEG));
                  m_kivora->m_changes.Add(">" + Path(9));
                  RunCatalogue();
                }).Describe("Are you sure you want to delete p01.jpg?"));
  EXPECT_EQ(kivora::test::ReadBytes(Path(1)), replacement) << "the replacing picture stays";
  EXPECT_TRUE(wxFileName::FileExists(Path(9)));
  EXPECT_TRUE(wxFileName::FileExists(m_photos.File("_kivora_/p01.jpg")));
  EXPECT_EQ(m_kivora->m_photos.GetCount(), 4u);
  EXPECT_GE(m_kivora->FindItem(m_photos.Path(), "p01.jpg"), 0);
  EXPECT_GE(m_kivora->FindItem(m_photos.Path(), "p09.jpg"), 0);
  IdleUntilDone(view);
  EXPECT_TRUE(Consistent(view));
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

} // namespace
