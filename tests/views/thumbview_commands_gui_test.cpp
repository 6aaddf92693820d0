// The thumbnail grid's context menu and commands on a real window over a
// real catalogue: the menu's items and enabling for each kind of selection
// (built without popping it up), the keys of the grid window pressed for
// real, pages opened in the selection's order, the slide show's start, the
// export dialog opened on the grid, select all, lossless transforms of every
// selected photo against jpegtran, new thumbnails wherever the catalogue
// keeps them, and the deletion after a question, with files that cannot be
// removed keeping their photos.
#include "thumbview_fixture.h"

#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/thumbnailpath.h"
#include "export/dlgexport.h"
#include "imaging/jpegfile.h"
#include "support/translation.h"
#include "support/unlink_hook.h"

namespace {

using kivora::test::PumpFor;
using kivora::test::PumpUntil;
using kivora::test::Solid;
using kivora::test::TempDir;
using kivora::test::ThumbGridTest;
using std::chrono::milliseconds;

// Records the menu commands that reach the grid window and lets them go on.
class MenuSpy : public wxEvtHandler {
 public:
  MenuSpy() { Bind(wxEVT_MENU, &MenuSpy::OnMenu, this); }
  std::vector<long> m_ids;

 private:
  void OnMenu(wxCommandEvent &event)
  {
    m_ids.push_back(event.GetId());
    event.Skip();
  }
};

// Answers every message box with `id` and records what each asked.
struct Asked {
  std::vector<wxString> messages, captions;
  std::vector<long> styles;
};
class Answer : public wxExpectModalBase<wxMessageDialog, Answer> {
 public:
  Answer(int id, Asked *asked) : m_id(id), m_asked(asked) {}

 protected:
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    m_asked->messages.push_back(dialog->GetMessage());
    m_asked->captions.push_back(dialog->GetTitle());
    m_asked->styles.push_back(dialog->GetMessageDialogStyle());
    return m_id;
  }

 private:
  int m_id;
  Asked *m_asked;
};

// Takes the export dialog as it opens, records its parent and the number of
// selected photos it counted, and closes it.
struct Opened {
  wxWindow *parent = nullptr;
  int selected = -1;
  int shown = -1;
  int count = 0;
};
class ExpectExport : public wxExpectModalBase<MyDlgExport, ExpectExport> {
 public:
  explicit ExpectExport(Opened *opened) : m_opened(opened) {}

 protected:
  int OnInvoked(MyDlgExport *dialog) const override
  {
    m_opened->parent = dialog->GetParent();
    // What showing it would do first: the dialog fills its summary.
    dialog->InitDialog();
    m_opened->selected = dialog->ScopeCount(MyDlgExport::SCOPE_SELECTED);
    m_opened->shown = dialog->ScopeCount(MyDlgExport::SCOPE_FILTERED);
    ++m_opened->count;
    return wxID_CANCEL;
  }

 private:
  Opened *m_opened;
};

const char kDeleteQuestion[] = "Are you sure you want to delete %d selected photos?";

class ThumbCommandTest : public ThumbGridTest {
 protected:
  // A command as the menu or an accelerator sends it: a menu event to the
  // grid window's handlers.
  void Command(long id)
  {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(m_window);
    m_window->GetEventHandler()->ProcessEvent(event);
  }

  MyPhotoView *PageView(int page) const
  {
    return dynamic_cast<MyPhotoView *>(m_book->GetPage(static_cast<size_t>(page))->GetEventHandler());
  }

  std::vector<wxString> PageTitles() const
  {
    std::vector<wxString> titles;
    for (size_t i = 1; i < m_book->GetPageCount(); ++i)
      titles.push_back(m_book->GetPageText(i));
    return titles;
  }

  wxString PathOf(int i) const { return Shown(i)->GetFilePath(); }

  // The catalogue's folder location of the loaded pictures.
  MyCategory *Location() const
  {
    for (MyCategory *category : m_kivora->m_categories)
      if ((category->m_flags & CAT_FOLDER) && category->m_count > 0)
        return category;
    return nullptr;
  }
};

// ---------------------------------------------------------------------------
// The menu.

// One line of the menu as the tests compare it: its label with the
// accelerator hint, "-" for a separator, and "(off)" for a disabled item.
// GTK makes a title into two entries of its own (the title, a separator),
// which are left out.
std::vector<wxString> Lines(const wxMenu &menu)
{
  std::vector<wxString> lines;
  std::vector<const wxMenuItem *> items(menu.GetMenuItems().begin(), menu.GetMenuItems().end());
  if (!menu.GetTitle().empty() && items.size() >= 2 && items[0]->GetItemLabelText() == menu.GetTitle() &&
      items[1]->IsSeparator())
    items.erase(items.begin(), items.begin() + 2);
  for (const wxMenuItem *item : items) {
    if (item->IsSeparator()) {
      lines.push_back("-");
      continue;
    }
    lines.push_back(item->GetItemLabel() + (item->IsEnabled() ? "" : " (off)"));
  }
  return lines;
}

TEST_F(ThumbCommandTest, TheContextMenuEnablingTable)
{
  Load(5);
  MyCategory *location = Location();
  ASSERT_NE(location, nullptr);
  struct Case {
    const char *label;
    int selected;  // photos 0 .. selected-1 are selected
    bool shown;    // all five shown, or none (the location excluded)
    const char *title;
    std::vector<wxString> lines;
  };
  const Case cases[] = {
      {"S=0, N=0", 0, false, "0 selected photos",
       {"&Open\tEnter (off)", "&Rename (off)", "&Export (off)", "-", "&Toggle Fullscreen\tAlt+Enter",
        "&Slide show\tSpace (off)", "-", "&Transforms (off)", "-", "Select &all\tCtrl+A (off)",
        "&Update thumbnail (off)", "&Delete\tDel (off)"}},
      {"S=0, N=5", 0, true, "0 selected photos",
       {"&Open\tEnter (off)", "&Rename (off)", "&Export", "-", "&Toggle Fullscreen\tAlt+Enter",
        "&Slide show\tSpace", "-", "&Transforms (off)", "-", "Select &all\tCtrl+A", "&Update thumbnail (off)",
        "&Delete\tDel (off)"}},
      {"S=2, N=5", 2, true, "2 selected photos",
       {"&Open\tEnter", "&Rename", "&Export", "-", "&Toggle Fullscreen\tAlt+Enter", "&Slide show\tSpace", "-",
        "&Transforms", "-", "Select &all\tCtrl+A", "&Update thumbnail", "&Delete\tDel"}},
      {"S=5, N=5", 5, true, "5 selected photos",
       {"&Open\tEnter", "&Rename", "&Export", "-", "&Toggle Fullscreen\tAlt+Enter", "&Slide show\tSpace", "-",
        "&Transforms", "-", "Select &all\tCtrl+A", "&Update thumbnail", "&Delete\tDel"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    if (c.shown)
      location->m_flags &= ~CAT_EXCLUDE;
    else
      location->m_flags |= CAT_EXCLUDE;
    m_kivora->ApplyFilter();
    ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), c.shown ? 5u : 0u);
    for (int i = 0; i < c.selected; ++i)
      m_kivora->m_selectedPhotos.Add(Shown(i));
    const int viewVersion = m_kivora->m_viewVersion;

    std::unique_ptr<wxMenu> menu(m_view->MakeContextMenu());
    EXPECT_EQ(menu->GetTitle(), c.title);
    EXPECT_EQ(Lines(*menu), c.lines);
    // The identifiers: the grid's own, and the main window's full screen.
    const long ids[] = {MyThumbView::ID_OPEN,       MyThumbView::ID_RENAME,    MyThumbView::ID_EXPORT,
                        MyFrameIds::ID_FULLSCREEN,  MyThumbView::ID_SLIDESHOW, MyThumbView::ID_TRANSFORMS,
                        MyThumbView::ID_SELECTALL, MyThumbView::ID_UPDATETHUMB, MyThumbView::ID_DELETE};
    std::vector<long> expectedIds(std::begin(ids), std::end(ids)), gotIds;
    for (const wxMenuItem *item : menu->GetMenuItems())
      if (!item->IsSeparator() && item->GetItemLabelText() != c.title)
        gotIds.push_back(item->GetId());
    EXPECT_EQ(gotIds, expectedIds);
    // The submenu's own items are always enabled.
    wxMenuItem *transforms = menu->FindChildItem(MyThumbView::ID_TRANSFORMS);
    ASSERT_NE(transforms, nullptr);
    ASSERT_NE(transforms->GetSubMenu(), nullptr);
    EXPECT_EQ(transforms->GetSubMenu()->GetTitle(), "");
    EXPECT_EQ(Lines(*transforms->GetSubMenu()),
              (std::vector<wxString>{"Rotate &left\tAlt+L", "Rotate &right\tAlt+R", "Rotate &180", "-",
                                     "Flip &horizontally", "Flip &vertically", "Flip across \\",
                                     "Flip across /"}));
    std::vector<long> transformIds;
    for (const wxMenuItem *item : transforms->GetSubMenu()->GetMenuItems())
      if (!item->IsSeparator())
        transformIds.push_back(item->GetId());
    EXPECT_EQ(transformIds,
              (std::vector<long>{MyThumbView::ID_ROTATELEFT, MyThumbView::ID_ROTATERIGHT, MyThumbView::ID_ROTATE180,
                                 MyThumbView::ID_FLIPH, MyThumbView::ID_FLIPV, MyThumbView::ID_TRANSPOSE,
                                 MyThumbView::ID_TRANSVERSE}));
    // Building the menu changes nothing.
    EXPECT_EQ(static_cast<int>(m_kivora->m_selectedPhotos.GetCount()), c.selected);
    EXPECT_EQ(m_kivora->m_viewVersion, viewVersion);
  }
}

// In German each letter of the menu and of its Transforms submenu leads to
// one item, and the title and the delete question count one photo in the
// singular (the English text has one form for any count).
TEST_F(ThumbCommandTest, InGermanEachLetterLeadsToOneItemAndOnePhotoIsSingular)
{
  Load(5);
  kivora::test::InterfaceLanguage german(wxLANGUAGE_GERMAN, KIVORA_PROGRAM_DIR);
  if (!german.Loaded())
    GTEST_SKIP() << "the system has no German locale";
  const struct {
    int selected;
    const char *title;
    const char *question;
  } rows[] = {
      {1, "1 ausgewähltes Foto", "Wollen Sie 1 ausgewähltes Foto wirklich löschen?"},
      {2, "2 ausgewählte Fotos", "Wollen Sie 2 ausgewählte Fotos wirklich löschen?"},
      {5, "5 ausgewählte Fotos", "Wollen Sie 5 ausgewählte Fotos wirklich löschen?"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.selected);
    std::set<int> selection;
    for (int i = 0; i < row.selected; ++i)
      selection.insert(i);
    Select(selection, 0);
    std::unique_ptr<wxMenu> menu(m_view->MakeContextMenu());
    EXPECT_EQ(menu->GetTitle().utf8_string(), row.title);
    EXPECT_EQ(kivora::test::MnemonicClashes(*menu), "");
    wxMenuItem *transforms = menu->FindChildItem(MyThumbView::ID_TRANSFORMS);
    ASSERT_NE(transforms, nullptr);
    ASSERT_NE(transforms->GetSubMenu(), nullptr);
    EXPECT_EQ(kivora::test::MnemonicClashes(*transforms->GetSubMenu()), "");

    // Answered No: the question is all that happens.
    Asked asked;
    wxTEST_DIALOG(Command(MyThumbView::ID_DELETE), Answer(wxID_NO, &asked));
    ASSERT_EQ(asked.messages.size(), 1u);
    EXPECT_EQ(asked.messages[0].utf8_string(), row.question);
    EXPECT_EQ(m_kivora->m_photos.GetCount(), 5u);
  }
}

TEST_F(ThumbCommandTest, TheIdentifiersAscendInTheirOrder)
{
  const long ids[] = {MyThumbView::ID_OPEN,      MyThumbView::ID_RENAME,     MyThumbView::ID_EXPORT,
                      MyThumbView::ID_TRANSFORMS, MyThumbView::ID_ROTATELEFT, MyThumbView::ID_ROTATERIGHT,
                      MyThumbView::ID_ROTATE180,  MyThumbView::ID_FLIPH,      MyThumbView::ID_FLIPV,
                      MyThumbView::ID_TRANSPOSE,  MyThumbView::ID_TRANSVERSE, MyThumbView::ID_SELECTALL,
                      MyThumbView::ID_UPDATETHUMB, MyThumbView::ID_DELETE,    MyThumbView::ID_SLIDESHOW};
  for (size_t i = 1; i < sizeof ids / sizeof ids[0]; ++i)
    EXPECT_LT(ids[i - 1], ids[i]) << i;
  EXPECT_FALSE(MyFrameIds::ID_FULLSCREEN >= MyThumbView::ID_OPEN &&
               MyFrameIds::ID_FULLSCREEN <= MyThumbView::ID_SLIDESHOW)
      << "the main window's command must pass the grid";
}

// Records the menus that open on the grid window.
class MenuOpenSpy : public wxEvtHandler {
 public:
  MenuOpenSpy() { Bind(wxEVT_MENU_OPEN, &MenuOpenSpy::OnOpen, this); }
  std::vector<wxString> m_titles;

 private:
  void OnOpen(wxMenuEvent &event)
  {
    if (event.GetMenu())
      m_titles.push_back(event.GetMenu()->GetTitle());
    event.Skip();
  }
};

// A real right click pops the menu up on the grid and leaves the selection
// as it is; an item chosen in it (here by its mnemonic) comes back to the
// grid as its command.
TEST_F(ThumbCommandTest, ARealRightClickPopsTheMenuUpAndItsItemComesBack)
{
  Load(5);
  Select({1}, 1);
  auto *spy = new MenuOpenSpy;
  m_window->PushEventHandler(spy);
  const wxRect cell = Cell(3);
  wxUIActionSimulator input;
  input.MouseMove(m_window->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2)));
  PumpFor(milliseconds(100));
  // The popup runs a loop of its own; a timer inside it presses the key once
  // the menu is up.
  auto popUpAndPress = [&](int key) {
    bool pressed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
      if (spy->m_titles.empty()) {
        timer.StartOnce(100);
        return;
      }
      wxUIActionSimulator keys;
      keys.Char(key);
      pressed = true;
    });
    timer.StartOnce(200);
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return pressed; })) << "the menu did not come up";
    PumpFor(milliseconds(300));
  };

  popUpAndPress(WXK_ESCAPE);
  EXPECT_EQ(spy->m_titles, std::vector<wxString>{"1 selected photos"});
  EXPECT_EQ(Selection(), std::set<int>{1}) << "the right click selects nothing";
  EXPECT_EQ(m_kivora->m_currentPhoto, 1);

  popUpAndPress('a'); // "Select &all"
  EXPECT_EQ(spy->m_titles.size(), 2u);
  EXPECT_EQ(Selection(), (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(m_kivora->m_currentPhoto, 1);
  delete m_window->PopEventHandler(false);
}

// ---------------------------------------------------------------------------
// Keys.

// The six keys of the grid window, pressed for real on the focused grid,
// each reaching the grid as its command.
TEST_F(ThumbCommandTest, TheGridKeysSendTheirCommands)
{
  Load(5);
  auto *spy = new MenuSpy;
  m_window->PushEventHandler(spy);
  ASSERT_TRUE(FocusForKeys()) << "the grid got no focus";
  struct Case {
    const char *label;
    int key, modifiers;
    long id;
  };
  // Nothing is selected, so none of these changes anything; Ctrl+A and
  // Space come after (they select and open a page).
  const Case cases[] = {
      {"Delete", WXK_DELETE, wxMOD_NONE, MyThumbView::ID_DELETE},
      {"Return", WXK_RETURN, wxMOD_NONE, MyThumbView::ID_OPEN},
      {"Alt+L", 'L', wxMOD_ALT, MyThumbView::ID_ROTATELEFT},
      {"Alt+R", 'R', wxMOD_ALT, MyThumbView::ID_ROTATERIGHT},
      {"Ctrl+A", 'A', wxMOD_CONTROL, MyThumbView::ID_SELECTALL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    spy->m_ids.clear();
    kivora::test::PressKey(c.key, c.modifiers);
    ASSERT_TRUE(PumpUntil([&] { return !spy->m_ids.empty(); })) << "no command";
    EXPECT_EQ(spy->m_ids, std::vector<long>{c.id});
  }
  EXPECT_EQ(m_kivora->m_selectedPhotos.GetCount(), 5u) << "Ctrl+A selected every photo";
  EXPECT_EQ(PageCount(), 1) << "Return opened nothing without a selection";

  m_kivora->m_selectedPhotos.Empty();
  spy->m_ids.clear();
  kivora::test::PressKey(WXK_SPACE);
  ASSERT_TRUE(PumpUntil([&] { return !spy->m_ids.empty(); })) << "no command";
  EXPECT_EQ(spy->m_ids, std::vector<long>{MyThumbView::ID_SLIDESHOW});
  EXPECT_EQ(PageCount(), 2) << "Space started a slide show in a page";
  delete m_window->PopEventHandler(false);
}

// ---------------------------------------------------------------------------
// Open and the slide show.

TEST_F(ThumbCommandTest, OpenMakesOnePagePerSelectedShownPhotoInOrderAndTheLastInFront)
{
  Load(6);
  Select({4, 1, 3}, 4);
  Command(MyThumbView::ID_OPEN);
  EXPECT_EQ(PageTitles(), (std::vector<wxString>{"p01.jpg", "p03.jpg", "p04.jpg"}));
  EXPECT_EQ(m_book->GetSelection(), 3);
  for (int page = 1; page <= 3; ++page) {
    ASSERT_NE(PageView(page), nullptr);
    EXPECT_EQ(m_book->GetPage(static_cast<size_t>(page))->GetName(), "panel");
  }
  EXPECT_EQ(PageView(1)->m_index, 1);
  EXPECT_EQ(PageView(3)->m_index, 4);
  EXPECT_EQ(Selection(), (std::set<int>{1, 3, 4})) << "opening leaves the selection";

  // Nothing selected: no page.
  m_book->SetSelection(0);
  Select({}, -1);
  Command(MyThumbView::ID_OPEN);
  EXPECT_EQ(PageCount(), 4);
}

TEST_F(ThumbCommandTest, ASelectedPhotoThatIsNotShownGetsNoPage)
{
  Load(5);
  // Photos 0 to 3 carry "Paris", which alone is shown: photo 4 drops out.
  const int found = m_kivora->FindOrAddCategory("||Places/Paris", false, nullptr);
  ASSERT_GE(found, 0);
  MyCategory *paris = m_kivora->m_sortedCategories[static_cast<size_t>(found)];
  MyKivoraItem *hidden = Shown(4);
  for (int i = 0; i < 4; ++i)
    m_kivora->AssignCategory(paris, Shown(i), true);
  paris->m_flags |= CAT_FILTER;
  m_kivora->ApplyFilter();
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 4u);
  ASSERT_LT(m_kivora->m_shownPhotos.IndexOfPointer(hidden), 0);
  // A selection that still holds it (as one taken before the filter
  // changed would).
  m_kivora->m_selectedPhotos.Add(Shown(2));
  m_kivora->m_selectedPhotos.Add(hidden);
  Command(MyThumbView::ID_OPEN);
  EXPECT_EQ(PageTitles(), std::vector<wxString>{"p02.jpg"});

  // The slide show starts at the shown one; the new thumbnails leave the
  // hidden photo alone.
  m_book->SetSelection(0);
  Command(MyThumbView::ID_SLIDESHOW);
  ASSERT_EQ(PageCount(), 3);
  EXPECT_EQ(PageView(2)->m_index, 2);
  const wxString hiddenThumbnail = ThumbnailPath(*hidden);
  ASSERT_TRUE(wxFileName::FileExists(hiddenThumbnail));
  struct stat before = {};
  ASSERT_EQ(stat(hiddenThumbnail.fn_str(), &before), 0);
  Command(MyThumbView::ID_UPDATETHUMB);
  struct stat after = {};
  ASSERT_EQ(stat(hiddenThumbnail.fn_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not made again";
  m_kivora->m_selectedPhotos.Empty();
}

TEST_F(ThumbCommandTest, TheSlideShowStartTable)
{
  Load(10);
  struct Case {
    const char *label;
    std::set<int> selected;
    int start;
    bool selectedOnly;
  };
  const Case cases[] = {
      {"{3, 7}", {3, 7}, 3, true},
      {"{7}", {7}, 7, false},
      {"{}", {}, 0, false},
      {"{9, 2, 5}", {9, 2, 5}, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    m_book->SetSelection(0);
    Select(c.selected, -1);
    EXPECT_EQ(m_view->SlideShowStart(), c.start);
    const int pages = PageCount();
    Command(MyThumbView::ID_SLIDESHOW);
    ASSERT_EQ(PageCount(), pages + 1);
    EXPECT_EQ(m_book->GetSelection(), pages) << "the new page is in front";
    MyPhotoView *view = PageView(pages);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_index, c.start);
    EXPECT_EQ(m_book->GetPageText(static_cast<size_t>(pages)), wxString::Format("p%02d.jpg", c.start));
    EXPECT_TRUE(view->m_timer.IsRunning());
    EXPECT_EQ(view->m_slideSelectedOnly, c.selectedOnly);
    EXPECT_EQ(Selection(), c.selected);
  }

  // Nothing shown: nothing happens.
  MyCategory *location = Location();
  ASSERT_NE(location, nullptr);
  location->m_flags |= CAT_EXCLUDE;
  m_kivora->ApplyFilter();
  const int pages = PageCount();
  Command(MyThumbView::ID_SLIDESHOW);
  EXPECT_EQ(PageCount(), pages);
}

// ---------------------------------------------------------------------------
// Select all and export.

TEST_F(ThumbCommandTest, SelectAllSelectsEveryShownPhotoAndKeepsTheCurrentOne)
{
  Load(7);
  Select({2, 5}, 5);
  const int viewVersion = m_kivora->m_viewVersion;
  const int paints = m_spy->m_paints;
  Command(MyThumbView::ID_SELECTALL);
  EXPECT_EQ(Selection(), (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m_kivora->m_selectedPhotos.GetCount(), m_kivora->m_shownPhotos.GetCount());
  EXPECT_EQ(m_kivora->m_currentPhoto, 5);
  EXPECT_EQ(m_kivora->m_viewVersion, viewVersion + 1);
  EXPECT_TRUE(PumpUntil([&] { return m_spy->m_paints > paints; })) << "repainted";
  // Again: still each photo once.
  Command(MyThumbView::ID_SELECTALL);
  EXPECT_EQ(m_kivora->m_selectedPhotos.GetCount(), 7u);
}

TEST_F(ThumbCommandTest, ExportOpensTheExportDialogOnTheGrid)
{
  Load(5);
  Select({1, 2}, 1);
  Opened opened;
  wxTEST_DIALOG(Command(MyThumbView::ID_EXPORT), ExpectExport(&opened));
  EXPECT_EQ(opened.count, 1);
  EXPECT_EQ(opened.parent, m_window);
  EXPECT_EQ(opened.selected, 2);
  EXPECT_EQ(opened.shown, 5);
  EXPECT_EQ(Selection(), (std::set<int>{1, 2}));
}

// The rename command is the rename dialog's: the grid's own handler lets it
// pass, so without that dialog's handler it changes nothing here.
TEST_F(ThumbCommandTest, RenamePassesTheGridsOwnHandler)
{
  Load(3);
  Select({1}, 1);
  wxCommandEvent event(wxEVT_MENU, MyThumbView::ID_RENAME);
  m_view->OnMenu(event);
  EXPECT_TRUE(event.GetSkipped());
  EXPECT_EQ(Selection(), std::set<int>{1});
  EXPECT_EQ(PageCount(), 1);
}

// ---------------------------------------------------------------------------
// Transforms.

// Two real camera pictures (read in place, copied into the test's own
// folder), or generated ones where those are missing.  The transform drops
// the partial blocks at the edges that it cannot move, as jpegtran's -trim
// does (without it jpegtran leaves them unturned in place).
class ThumbTransformTest : public ThumbCommandTest {
 protected:
  static std::string Quoted(const wxString &path) { return "'" + std::string(path.fn_str()) + "'"; }
};

TEST_F(ThumbTransformTest, RotateLeftTurnsEverySelectedPhotoAsJpegtranDoes)
{
  if (std::system("command -v jpegtran > /dev/null") != 0)
    GTEST_SKIP() << "no jpegtran";
  Load(4);
  // Photos 1 and 2 become two real camera pictures when they are there.
  const wxString cameras = wxString(KIVORA_TESTDATA_PHOTOS) + "/cameras";
  const wxString real[] = {cameras + "/Canon_40D.jpg", cameras + "/Kodak_CX7530.jpg"};
  for (int k = 0; k < 2; ++k) {
    if (wxFileName::FileExists(real[k])) {
      ASSERT_TRUE(wxCopyFile(real[k], PathOf(k + 1), true));
    }
  }
  Select({1, 2}, 2);
  std::vector<wxString> expected;
  for (int i : {1, 2}) {
    expected.push_back(m_photos.File(wxString::Format("expected%d.out", i)));
    ASSERT_EQ(std::system(("jpegtran -rotate 270 -trim " + Quoted(PathOf(i)) + " > " + Quoted(expected.back())).c_str()),
              0);
  }
  const std::string untouched0 = kivora::test::ReadBytes(PathOf(0));
  const std::string untouched3 = kivora::test::ReadBytes(PathOf(3));
  ASSERT_NE(Shown(1)->m_thumbnail, nullptr);

  ASSERT_TRUE(FocusForKeys()) << "the grid got no focus";
  const int paints = m_spy->m_paints;
  kivora::test::PressKey('L', wxMOD_ALT);
  ASSERT_TRUE(PumpUntil([&] { return Shown(1)->m_thumbnail == nullptr && Shown(2)->m_thumbnail == nullptr; }))
      << "not transformed";
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    wxImage ours, theirs;
    ASSERT_TRUE(ours.LoadFile(PathOf(k + 1), wxBITMAP_TYPE_JPEG));
    ASSERT_TRUE(theirs.LoadFile(expected[static_cast<size_t>(k)], wxBITMAP_TYPE_JPEG));
    ASSERT_EQ(ours.GetSize(), theirs.GetSize());
    EXPECT_EQ(0, memcmp(ours.GetData(), theirs.GetData(),
                        static_cast<size_t>(ours.GetWidth()) * static_cast<size_t>(ours.GetHeight()) * 3));
  }
  EXPECT_EQ(kivora::test::ReadBytes(PathOf(0)), untouched0) << "not selected";
  EXPECT_EQ(kivora::test::ReadBytes(PathOf(3)), untouched3) << "not selected";
  EXPECT_NE(Shown(0)->m_thumbnail, nullptr);
  EXPECT_EQ(Selection(), (std::set<int>{1, 2}));
  EXPECT_EQ(m_kivora->m_currentPhoto, 2);
  // The grid leaves the cells to their next paint, which queues the photos
  // whose thumbnails went.
  PumpFor(milliseconds(200));
  EXPECT_EQ(m_spy->m_paints, paints) << "no repaint of its own";
  Paint();
  EXPECT_EQ(VisibleQueue(), (std::vector<int>{2, 1}));
}

TEST_F(ThumbTransformTest, EachTransformCommandTurnsTheSelectionAndFailuresAreNamedInOneBox)
{
  Load(4);
  struct Case {
    long id;
    int code;
  };
  const Case cases[] = {
      {MyThumbView::ID_ROTATELEFT, JXFORM_ROT_270},   {MyThumbView::ID_ROTATERIGHT, JXFORM_ROT_90},
      {MyThumbView::ID_ROTATE180, JXFORM_ROT_180},    {MyThumbView::ID_FLIPH, JXFORM_FLIP_H},
      {MyThumbView::ID_FLIPV, JXFORM_FLIP_V},         {MyThumbView::ID_TRANSPOSE, JXFORM_TRANSPOSE},
      {MyThumbView::ID_TRANSVERSE, JXFORM_TRANSVERSE},
  };
  // A picture whose eight transforms all differ: a mark in one corner of
  // a landscape picture of whole blocks.
  wxImage marked = Solid(64, 48, wxColour(20, 20, 200));
  marked.SetRGB(wxRect(0, 0, 16, 16), 240, 240, 20);
  marked.SetOption(wxIMAGE_OPTION_QUALITY, 100);
  Select({1}, -1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(marked.SaveFile(PathOf(1), wxBITMAP_TYPE_JPEG));
    const wxString reference = m_photos.File("reference.out");
    ASSERT_TRUE(wxCopyFile(PathOf(1), reference, true));
    ASSERT_EQ(TransformJpegInPlace(reference, c.code, JCOPYOPT_ALL), 0);
    Command(c.id);
    EXPECT_EQ(kivora::test::ReadBytes(PathOf(1)), kivora::test::ReadBytes(reference));
  }
  // ID_TRANSFORMS only names the submenu.
  const std::string before = kivora::test::ReadBytes(PathOf(1));
  Command(MyThumbView::ID_TRANSFORMS);
  EXPECT_EQ(kivora::test::ReadBytes(PathOf(1)), before);

  // Nothing selected: nothing turned, nothing asked.
  Select({}, -1);
  Command(MyThumbView::ID_FLIPH);
  EXPECT_EQ(kivora::test::ReadBytes(PathOf(1)), before);

  // Two of three files cannot be turned (one damaged, one missing): one
  // box names both; the third is turned.
  Select({0, 2, 3}, -1);
  const std::string damaged = kivora::test::ReadBytes(PathOf(2)).substr(0, 200);
  ASSERT_TRUE(kivora::test::WriteBytes(PathOf(2), damaged));
  ASSERT_TRUE(wxRemoveFile(PathOf(3)));
  ASSERT_TRUE(marked.SaveFile(PathOf(0), wxBITMAP_TYPE_JPEG));
  const std::string first = kivora::test::ReadBytes(PathOf(0));
  Asked asked;
  wxTEST_DIALOG(Command(MyThumbView::ID_ROTATE180), Answer(wxID_OK, &asked));
  ASSERT_EQ(asked.messages.size(), 1u);
  EXPECT_EQ(asked.captions[0], "Error");
  EXPECT_TRUE(asked.styles[0] & wxICON_ERROR);
  EXPECT_TRUE(asked.messages[0].Contains(PathOf(2))) << asked.messages[0];
  EXPECT_TRUE(asked.messages[0].Contains(PathOf(3))) << asked.messages[0];
  EXPECT_FALSE(asked.messages[0].Contains(PathOf(0))) << asked.messages[0];
  EXPECT_NE(kivora::test::ReadBytes(PathOf(0)), first) << "turned";
  EXPECT_EQ(kivora::test::ReadBytes(PathOf(2)), damaged) << "byte-identical";
  EXPECT_FALSE(wxFileName::FileExists(PathOf(3))) << "nothing made";
}

// A photo that cannot be turned whole is not turned, and the box says why
// rather than calling it no JPEG picture: one that holds an HDR gain map
// behind its picture, found by a multi-picture index (the map could not be
// turned with it), and a damaged one that the library reads past (turned,
// it would keep grey where the damage is and lose the damaged data).
TEST_F(ThumbTransformTest, APhotoThatCannotBeTurnedWholeIsLeftAndTheBoxSaysWhy)
{
  Load(2);
  wxImage picture = Solid(64, 48, wxColour(200, 30, 30));
  picture.SetRGB(wxRect(0, 0, 32, 24), 20, 200, 40);
  ASSERT_TRUE(picture.SaveFile(PathOf(0), wxBITMAP_TYPE_JPEG));
  const std::string plain = kivora::test::ReadBytes(PathOf(0));
  ASSERT_TRUE(Solid(16, 12, wxColour(90, 90, 90)).SaveFile(PathOf(1), wxBITMAP_TYPE_JPEG));
  const std::string gainMap = kivora::test::ReadBytes(PathOf(1));
  const struct {
    const char *what;
    std::string bytes;
    const char *why;
  } rows[] = {
      {"an HDR gain map behind the picture",
       plain.substr(0, 2) + std::string("\xFF\xE2\x00\x0E" "MPF\0II*\0\x08\0\0\0", 16) + plain.substr(2) +
           gainMap,
       "holds further pictures"},
      // Cut halfway through the picture data after the start of scan.
      {"picture data cut short", plain.substr(0, plain.rfind("\xFF\xDA") + (plain.size() - plain.rfind("\xFF\xDA")) / 2),
       "the picture is damaged"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(kivora::test::WriteBytes(PathOf(0), row.bytes));
    Select({0}, 0);
    Asked asked;
    wxTEST_DIALOG(Command(MyThumbView::ID_ROTATERIGHT), Answer(wxID_OK, &asked));
    ASSERT_EQ(asked.messages.size(), 1u);
    EXPECT_EQ(asked.captions[0], "Error");
    EXPECT_TRUE(asked.messages[0].Contains(PathOf(0))) << asked.messages[0];
    EXPECT_TRUE(asked.messages[0].Contains(row.why)) << asked.messages[0];
    EXPECT_EQ(kivora::test::ReadBytes(PathOf(0)), row.bytes) << "byte-identical";
  }
}

// ---------------------------------------------------------------------------
// New thumbnails.

TEST_F(ThumbCommandTest, UpdateThumbnailRemakesEachSelectedShownPhotosThumbnailWhereverItLies)
{
  Load(4);
  // Photo 1 lies on a "CD": its folder location is read-only and linked to
  // a CD database below the program folder, so its thumbnail lies there.
  // Photo 2's thumbnail does not exist yet.  Photo 0 has a fresh stand-in
  // in its own "_kivora_".
  const int cd = m_kivora->FindOrAddCategory("cds||Locations/CDs/DISC#0000ABCD", false, nullptr);
  ASSERT_GE(cd, 0);
  MyCategory *cdDatabase = m_kivora->m_sortedCategories[static_cast<size_t>(cd)];
  MyCategory *location = Location();
  ASSERT_NE(location, nullptr);

  const wxString own0 = ThumbnailPath(*Shown(0));
  ASSERT_EQ(own0, m_photos.File("_kivora_/p00.jpg"));
  // A stand-in that the ordinary check keeps: newer than the photo.
  wxImage standIn = Solid(16, 12, wxColour(250, 0, 0));
  ASSERT_TRUE(standIn.SaveFile(own0, wxBITMAP_TYPE_JPEG));
  delete Shown(0)->m_thumbnail;
  Shown(0)->m_thumbnail = nullptr;
  Shown(0)->m_thumbTime = wxDateTime(wxLongLong(0));
  ASSERT_EQ(m_kivora->UpdateThumbnail(Shown(0), true), 0);
  ASSERT_EQ(Shown(0)->m_thumbnail->GetWidth(), 16);

  ASSERT_TRUE(wxRemoveFile(ThumbnailPath(*Shown(2))));
  delete Shown(2)->m_thumbnail;
  Shown(2)->m_thumbnail = nullptr;

  // The CD photo: its location read-only and linked; its old thumbnail in
  // the folder's own "_kivora_" stays as it is (the medium is not written).
  location->m_flags |= CAT_READONLY;
  location->m_link = cdDatabase;
  Shown(1)->m_flags |= ITEM_READONLY;
  const wxString onDisc = ThumbnailPath(*Shown(1));
  ASSERT_EQ(onDisc, m_program.File("CDs/DISC#0000ABCD/_kivora_/p01.jpg"));
  const std::string medium = kivora::test::ReadBytes(m_photos.File("_kivora_/p01.jpg"));

  Select({0, 1, 2}, 0);
  const int paints = m_spy->m_paints;
  Command(MyThumbView::ID_UPDATETHUMB);
  for (int i : {0, 1, 2}) {
    SCOPED_TRACE(i);
    ASSERT_NE(Shown(i)->m_thumbnail, nullptr) << "loaded";
    EXPECT_EQ(Shown(i)->m_thumbnail->GetWidth(), 240) << "made from the 64 by 48 photo";
    wxImage file;
    ASSERT_TRUE(file.LoadFile(ThumbnailPath(*Shown(i)), wxBITMAP_TYPE_JPEG));
    EXPECT_EQ(file.GetWidth(), 240);
  }
  EXPECT_EQ(kivora::test::ReadBytes(m_photos.File("_kivora_/p01.jpg")), medium) << "the medium is not written";
  EXPECT_TRUE(wxFileName::FileExists(onDisc));
  EXPECT_TRUE(PumpUntil([&] { return m_spy->m_paints > paints; })) << "repainted";
  // Back as it was, for the invariants.
  location->m_flags &= ~CAT_READONLY;
  location->m_link = nullptr;
  Shown(1)->m_flags &= ~ITEM_READONLY;
}

// ---------------------------------------------------------------------------
// Delete.

TEST_F(ThumbCommandTest, DeleteAsksAndYesRemovesTheSelectedPhotosWithTheirFiles)
{
  Load(5);
  Select({1, 3}, 3);
  const wxString paths[] = {PathOf(1), PathOf(3)};
  const wxString thumbs[] = {m_photos.File("_kivora_/p01.jpg"), m_photos.File("_kivora_/p03.jpg")};
  for (const wxString &thumb : thumbs)
    ASSERT_TRUE(wxFileName::FileExists(thumb));

  // No: everything as it was.
  Asked no;
  wxTEST_DIALOG(Command(MyThumbView::ID_DELETE), Answer(wxID_NO, &no));
  ASSERT_EQ(no.messages.size(), 1u);
  EXPECT_EQ(no.messages[0], wxString::Format(kDeleteQuestion, 2));
  EXPECT_EQ(no.captions[0], "Query");
  EXPECT_TRUE(no.styles[0] & wxYES_NO);
  EXPECT_TRUE(no.styles[0] & wxICON_QUESTION);
  EXPECT_EQ(m_kivora->m_photos.GetCount(), 5u);
  EXPECT_EQ(Selection(), (std::set<int>{1, 3}));
  EXPECT_EQ(m_kivora->m_currentPhoto, 3);
  for (const wxString &path : paths)
    EXPECT_TRUE(wxFileName::FileExists(path));

  // Yes: the photos, their files and thumbnails go.
  Asked yes;
  wxTEST_DIALOG(Command(MyThumbView::ID_DELETE), Answer(wxID_YES, &yes));
  ASSERT_EQ(yes.messages.size(), 1u) << "no error box";
  EXPECT_EQ(m_kivora->m_photos.GetCount(), 3u);
  EXPECT_EQ(m_kivora->m_shownPhotos.GetCount(), 3u);
  EXPECT_EQ(m_kivora->m_selectedPhotos.GetCount(), 0u);
  EXPECT_EQ(m_kivora->m_currentPhoto, -1);
  for (int k = 0; k < 2; ++k) {
    EXPECT_FALSE(wxFileName::Exists(paths[k]));
    EXPECT_FALSE(wxFileName::Exists(thumbs[k]));
  }
  std::vector<wxString> names;
  for (size_t i = 0; i < m_kivora->m_shownPhotos.GetCount(); ++i)
    names.push_back(Shown(static_cast<int>(i))->m_name);
  EXPECT_EQ(names, (std::vector<wxString>{"p00.jpg", "p02.jpg", "p04.jpg"}));
}

TEST_F(ThumbCommandTest, DeleteWithNothingSelectedAsksNothing)
{
  Load(3);
  Select({}, 1);
  // An unexpected box would fail the test.
  Command(MyThumbView::ID_DELETE);
  EXPECT_EQ(m_kivora->m_photos.GetCount(), 3u);
  EXPECT_EQ(m_kivora->m_currentPhoto, 1);
}

// With nothing shown every command of the grid, from its keys or its menu,
// does nothing: no page, no question, no selection, nothing on disk (an
// unexpected box would fail the test).  The location's folder holds its
// photos still, excluded by the filter.
TEST_F(ThumbCommandTest, OnAnEmptyGridEveryCommandDoesNothing)
{
  Load(3);
  MyCategory *location = Location();
  ASSERT_NE(location, nullptr);
  location->m_flags |= CAT_EXCLUDE;
  m_kivora->ApplyFilter();
  m_kivora->m_needsRelayout = true;
  Idle();
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 0u);
  std::vector<std::string> before;
  for (size_t i = 0; i < m_kivora->m_photos.GetCount(); ++i)
    before.push_back(kivora::test::ReadBytes(m_kivora->m_photos[i]->GetFilePath()));
  const long ids[] = {MyThumbView::ID_OPEN,       MyThumbView::ID_SLIDESHOW,   MyThumbView::ID_SELECTALL,
                      MyThumbView::ID_ROTATELEFT, MyThumbView::ID_ROTATERIGHT, MyThumbView::ID_ROTATE180,
                      MyThumbView::ID_FLIPH,      MyThumbView::ID_FLIPV,       MyThumbView::ID_TRANSPOSE,
                      MyThumbView::ID_TRANSVERSE, MyThumbView::ID_UPDATETHUMB, MyThumbView::ID_DELETE,
                      MyThumbView::ID_TRANSFORMS};
  for (const long id : ids) {
    SCOPED_TRACE(id - MyThumbView::ID_OPEN);
    Command(id);
    Click(wxPoint(5, 5), false, false);
    Click(wxPoint(5, 5), true, true);
    EXPECT_EQ(PageCount(), 1);
    EXPECT_TRUE(m_kivora->m_selectedPhotos.IsEmpty());
    EXPECT_EQ(m_kivora->m_currentPhoto, -1);
  }
  Paint();
  ASSERT_EQ(m_kivora->m_photos.GetCount(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(kivora::test::ReadBytes(m_kivora->m_photos[i]->GetFilePath()), before[i]);
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(*m_kivora));
}

// A file that cannot be removed (a folder the user may not write) keeps its
// photo, categories and comment; one "Error" box names it, the others go:
// a plain one, and one whose name a folder took (no photo of it to delete;
// the folder stays).
TEST_F(ThumbCommandTest, APhotoWhoseFileCannotBeRemovedKeepsItsRecord)
{
  Load(5);
  const int found = m_kivora->FindOrAddCategory("||Places/Paris", false, nullptr);
  ASSERT_GE(found, 0);
  MyCategory *paris = m_kivora->m_sortedCategories[static_cast<size_t>(found)];
  MyKivoraItem *kept = Shown(2);
  m_kivora->AssignCategory(paris, kept, true);
  kept->m_comment = "by the river";
  const wxString path = PathOf(2);
  const kivora::test::RefusedUnlink refused(path);
  const wxString folder = PathOf(4);
  ASSERT_TRUE(wxRemoveFile(folder));
  ASSERT_TRUE(wxMkdir(folder, 0755));
  ASSERT_TRUE(kivora::test::WriteBytes(folder + "/inside", "x"));
  Select({0, 2, 4}, 2);

  Asked asked;
  wxTEST_DIALOG(Command(MyThumbView::ID_DELETE), Answer(wxID_YES, &asked), Answer(wxID_OK, &asked));
  ASSERT_EQ(asked.messages.size(), 2u) << "the question, then one error box";
  EXPECT_EQ(asked.messages[0], wxString::Format(kDeleteQuestion, 3));
  EXPECT_EQ(asked.captions[1], "Error");
  EXPECT_TRUE(asked.styles[1] & wxICON_ERROR);
  EXPECT_TRUE(asked.messages[1].Contains(path)) << asked.messages[1];
  EXPECT_FALSE(asked.messages[1].Contains(folder)) << asked.messages[1];

  ASSERT_EQ(m_kivora->m_photos.GetCount(), 3u);
  ASSERT_EQ(m_kivora->m_shownPhotos.GetCount(), 3u);
  EXPECT_EQ(Shown(1), kept);
  EXPECT_EQ(kept->m_comment, "by the river");
  ASSERT_EQ(kept->m_categories.size(), 2u) << "its folder and Paris";
  EXPECT_NE(std::find(kept->m_categories.begin(), kept->m_categories.end(), paris), kept->m_categories.end());
  EXPECT_EQ(paris->m_count, 1);
  EXPECT_TRUE(wxFileExists(path));
  EXPECT_EQ(m_kivora->m_selectedPhotos.GetCount(), 1u) << "it keeps its place in the selection";
  EXPECT_EQ(m_kivora->m_currentPhoto, -1);
  EXPECT_FALSE(wxFileName::Exists(m_photos.File("p00.jpg")));
  EXPECT_TRUE(wxDirExists(folder));
  EXPECT_TRUE(wxFileExists(folder + "/inside"));
}

} // namespace
