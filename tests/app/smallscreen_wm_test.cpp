// The dialogs and the main window on small screens (a netbook's 1024x600, a
// VNC session of 800x600 or 640x480): ctest runs this program under openbox
// on screens of each of those sizes and of 1280x720 (KIVORA_TEST_SCREEN).
// Every dialog comes up whole on the display's work area with its buttons
// on the screen, in English and in German (whose labels are longer), and
// every control of an Options page or of the Export dialog's options lies
// inside its panel or inside the area the panel scrolls through.  All checks
// are on rectangles; the Export dialog's Start is clicked where it shows and
// runs the export.
//
// The first test must stay first: it shows the first window of the process,
// as the first start does, before the toolkit knows how large a frame the
// window manager puts around its windows.
#include "support/files.h"
#include "support/gui.h"
#include "support/translation.h"

#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/listbook.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "app/dlgabout.h"
#include "app/dlgconfig.h"
#include "app/frame.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "dlgconfig_fixture.h"
#include "export/dlgexport.h"
#include "export/dlgrename.h"
#include "frame_fixture.h"
#include "views/thumbview.h"

namespace {

using namespace kivora::test;

wxRect WorkArea() { return wxDisplay(0u).GetClientArea(); }

// A screenshot's name with the screen's size, as the runs at each size save
// theirs into the same folder.
wxString ShotName(const wxString &what)
{
  const wxRect screen = wxDisplay(0u).GetGeometry();
  return wxString::Format("smallscreen-%dx%d-%s", screen.width, screen.height, what);
}

std::string Text(const wxRect &r)
{
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// Where `window` is on the screen, its client area for a top-level window.
wxRect OnScreen(const wxWindow *window)
{
  return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

// `window` (a top-level window that the manager has framed) lies on the
// work area, its frame included unless `frameToo` is false, and so do the
// buttons `ids` of it, each inside its client area and of a size to be
// clicked.
void ExpectWholeOnScreen(wxTopLevelWindow &window, std::initializer_list<long> ids, bool frameToo = true)
{
  const wxRect area = WorkArea();
  if (frameToo) {
    EXPECT_TRUE(area.Contains(window.GetRect())) << Text(window.GetRect()) << " on " << Text(area);
  }
  EXPECT_TRUE(area.Contains(OnScreen(&window))) << Text(OnScreen(&window)) << " on " << Text(area);
  const wxRect client(wxPoint(0, 0), window.GetClientSize());
  for (long id : ids) {
    wxWindow *button = window.FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    SCOPED_TRACE(std::string(button->GetLabel().utf8_str()));
    EXPECT_TRUE(button->IsShownOnScreen());
    EXPECT_GT(button->GetSize().x, 8);
    EXPECT_GT(button->GetSize().y, 8);
    EXPECT_TRUE(area.Contains(OnScreen(button))) << Text(OnScreen(button)) << " on " << Text(area);
    // Relative to the dialog's client area: a button beside a sizer that
    // got less than it needs lies outside it, whatever the screen shows.
    const wxRect inDialog(window.ScreenToClient(button->GetScreenPosition()), button->GetSize());
    EXPECT_TRUE(client.Contains(inDialog)) << Text(inDialog) << " in " << Text(client);
  }
}

// Every shown control of `page` can be reached: it lies inside the page's
// client area, or inside its scrolled area when the page scrolls; and no two
// of them overlap (a sizer given less room than its controls need lays them
// over each other).
void ExpectEveryControlReachable(wxWindow *page)
{
  auto *scrolled = dynamic_cast<wxScrollHelper *>(page);
  ASSERT_NE(scrolled, nullptr);
  int stepX = 0, stepY = 0;
  scrolled->GetScrollPixelsPerUnit(&stepX, &stepY);
  const wxSize client = page->GetClientSize();
  const wxSize reach(stepX > 0 ? std::max(client.x, page->GetVirtualSize().x) : client.x,
                     stepY > 0 ? std::max(client.y, page->GetVirtualSize().y) : client.y);
  EXPECT_GT(client.x, 0);
  EXPECT_GT(client.y, 0);
  std::vector<std::pair<wxString, wxRect>> placed;
  for (wxWindow *child : page->GetChildren()) {
    if (!child->IsShown())
      continue;
    SCOPED_TRACE(std::string(child->GetName().utf8_str()));
    const wxRect r(scrolled->CalcUnscrolledPosition(child->GetPosition()), child->GetSize());
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    EXPECT_TRUE(wxRect(reach).Contains(r)) << Text(r) << " in " << Text(wxRect(reach)) << " (client "
                                           << client.x << "x" << client.y << ")";
    for (const auto &other : placed)
      EXPECT_FALSE(other.second.Intersects(r)) << "overlaps " << other.first.utf8_str();
    placed.emplace_back(child->GetName(), r);
  }
}

class SmallScreen : public DlgConfigTest {
 protected:
  void SetUp() override
  {
    DlgConfigTest::SetUp();
    ASSERT_TRUE(UnderWindowManager());
  }
};

const struct {
  const char *name;
  int language;
} kLanguages[] = {{"English", wxLANGUAGE_ENGLISH}, {"German", wxLANGUAGE_GERMAN}};

// The first start shows Options with no window before it: the toolkit sizes
// it before it knows the frame's height.
TEST_F(SmallScreen, FirstStartOptionsComeUpWholeOnTheScreen)
{
  MyDlgConfig dialog(nullptr, wxID_ANY);
  RunModal(dialog, [&](wxDialog &shown) {
    ASSERT_TRUE(ShowAndWait(&shown));
    ASSERT_TRUE(WaitForSteadySize(&shown));
    PumpFor(milliseconds(200));
    ExpectWholeOnScreen(shown, {wxID_OK, wxID_CANCEL});
    ExpectEveryControlReachable(Control<wxListbook>(shown, MyDlgConfig::ID_LISTBOOKCONFIG)->GetPage(0));
    SaveScreenshot(&shown, ShotName("options-first-start"));
    shown.EndModal(wxID_CANCEL);
  }, milliseconds(60000));
}

TEST_F(SmallScreen, OptionsPagesShowOrScrollToEveryControl)
{
  ASSERT_TRUE(ShowAndWait(Parent()));
  for (const auto &language : kLanguages) {
    SCOPED_TRACE(language.name);
    InterfaceLanguage interface(language.language, KIVORA_PROGRAM_DIR);
    MyDlgConfig dialog(Parent(), wxID_ANY);
    RunModal(dialog, [&](wxDialog &shown) {
      ASSERT_TRUE(ShowAndWait(&shown));
      ASSERT_TRUE(WaitForSteadySize(&shown));
      auto *book = Control<wxListbook>(shown, MyDlgConfig::ID_LISTBOOKCONFIG);
      ASSERT_NE(book, nullptr);
      for (size_t page = 0; page < book->GetPageCount(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        book->SetSelection(page);
        PumpUntil([&] { return book->GetPage(page)->IsShownOnScreen(); });
        PumpFor(milliseconds(200));
        ExpectWholeOnScreen(shown, {wxID_OK, wxID_CANCEL});
        ExpectEveryControlReachable(book->GetPage(page));
        SaveScreenshot(&shown, ShotName(wxString::Format("options-%s-%zu", language.name, page)));
      }
      shown.EndModal(wxID_CANCEL);
    }, milliseconds(60000));
  }
}

TEST_F(SmallScreen, ExportRenameAndAboutComeUpWholeOnTheScreen)
{
  ASSERT_TRUE(ShowAndWait(Parent()));
  TempDir photos, target;
  ASSERT_TRUE(WriteBytes(photos.File("IMG_0001.jpg"), "a picture's bytes"));
  MyKivora kivora;
  auto *photo = new MyKivoraItem(photos.Path(), "IMG_0001.jpg");
  photo->m_fileSize = 17;
  kivora.m_photos.Add(photo);
  kivora.m_shownPhotos.Add(photo);
  kivora.m_selectedPhotos.Add(photo);
  for (const auto &language : kLanguages) {
    SCOPED_TRACE(language.name);
    InterfaceLanguage interface(language.language, KIVORA_PROGRAM_DIR);
    // Rename before Export: the Rename dialog's lower frame edge past a
    // screen of 480 pixels (cut by the toolkit's guess of the frame) showed
    // only when no dialog too large for the screen came before it.
    {
      SCOPED_TRACE("rename");
      MyDlgRename dialog(Parent(), &kivora, -1);
      RunModal(dialog, [&](wxDialog &shown) {
        ASSERT_TRUE(ShowAndWait(&shown));
        ASSERT_TRUE(WaitForSteadySize(&shown));
        PumpFor(milliseconds(200));
        ExpectWholeOnScreen(shown, {wxID_OK, wxID_CANCEL, MyDlgRename::ID_LISTCTRLFILES});
        SaveScreenshot(&shown, ShotName(wxString::Format("rename-%s", language.name)));
        shown.EndModal(wxID_CANCEL);
      }, milliseconds(60000));
    }
    {
      SCOPED_TRACE("export");
      // The selected photo into a folder of its own, made by the run.
      const wxString into = target.File(language.name);
      wxConfigBase::Get()->Write("DlgExport/What", 1L);
      wxConfigBase::Get()->Write("DlgExport/Folder", into);
      MyDlgExport dialog(Parent(), &kivora, -1);
      const int result = RunModal(
          dialog,
          [&](wxDialog &shown) {
            ASSERT_TRUE(ShowAndWait(&shown));
            ASSERT_TRUE(WaitForSteadySize(&shown));
            PumpFor(milliseconds(200));
            // Start, Close and the progress below the options stay in view; the
            // options lie on a panel that scrolls to each of them.
            ExpectWholeOnScreen(shown, {MyDlgExport::ID_BUTTONSTART, MyDlgExport::ID_BUTTONCLOSE,
                                        MyDlgExport::ID_GAUGEDONE});
            ExpectEveryControlReachable(shown.FindWindow(MyDlgExport::ID_CHOICEWHAT)->GetParent());
            SaveScreenshot(&shown, ShotName(wxString::Format("export-%s", language.name)));
            // A real click where Start shows on the screen runs the export.  The
            // pointer goes back where it was, over no window of the later tests.
            const wxPoint pointer = wxGetMousePosition();
            ClickOn(shown.FindWindow(MyDlgExport::ID_BUTTONSTART));
            EXPECT_TRUE(
                PumpUntil([&] { return !FolderEntries(std::string(into.utf8_str())).empty(); }));
            wxUIActionSimulator().MouseMove(pointer);
          },
          milliseconds(60000));
      EXPECT_EQ(result, 1) << "a finished run ends the dialog";
      EXPECT_EQ(ReadBytes(std::string(into.utf8_str()) + "/IMG_0001.jpg"), "a picture's bytes");
    }
    {
      SCOPED_TRACE("about");
      MyDlgAbout dialog(Parent(), wxID_ANY);
      RunModal(dialog, [&](wxDialog &shown) {
        ASSERT_TRUE(ShowAndWait(&shown));
        ASSERT_TRUE(WaitForSteadySize(&shown));
        ExpectWholeOnScreen(shown, {wxID_OK, MyDlgAbout::ID_HTMLWINDOW1});
        SaveScreenshot(&shown, ShotName(wxString::Format("about-%s", language.name)));
        shown.EndModal(wxID_OK);
      }, milliseconds(60000));
    }
  }
  kivora.m_selectedPhotos.Empty();
  kivora.m_shownPhotos.Empty();
}

class SmallScreenFrame : public FrameFixture {};

// The main window restored from the settings of a larger screen (its place
// and size from a screen of 1920x1200, or its place alone) comes up whole on
// this one, its panes and status bar on the screen.
TEST_F(SmallScreenFrame, MainWindowFromALargerScreenComesUpWholeOnThisOne)
{
  ASSERT_TRUE(UnderWindowManager());
  const struct {
    const char *what;
    long x, y, width, height;
  } cases[] = {
      {"the lower right of a larger screen", 1000, 700, 900, 480},
      {"larger than this screen", 20, 30, 1900, 1150},
      {"both", 1700, 900, 1800, 1100},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ResetConfig();
    wxConfigBase &config = *wxConfigBase::Get();
    config.Write("Frame/ShowState", 0L);
    config.Write("Frame/X", c.x);
    config.Write("Frame/Y", c.y);
    config.Write("Frame/Width", c.width);
    config.Write("Frame/Height", c.height);
    MyFrame *frame = MakeFrame();
    ASSERT_TRUE(ShowAndWait(frame));
    EXPECT_TRUE(PumpUntil([frame] { return !frame->SashesPending(); }, milliseconds(20000)));
    const wxRect area = WorkArea();
    EXPECT_TRUE(area.Contains(frame->GetRect())) << Text(frame->GetRect()) << " on " << Text(area);
    for (wxWindow *part : {static_cast<wxWindow *>(frame), static_cast<wxWindow *>(frame->NotebookThumbs),
                           static_cast<wxWindow *>(frame->TreeCtrlCat), static_cast<wxWindow *>(frame->GetStatusBar())}) {
      SCOPED_TRACE(std::string(part->GetName().utf8_str()));
      EXPECT_TRUE(part->IsShownOnScreen());
      EXPECT_TRUE(area.Contains(OnScreen(part))) << Text(OnScreen(part)) << " on " << Text(area);
    }
    SaveScreenshot(frame, ShotName(wxString::Format("frame-%zu", static_cast<size_t>(&c - cases))));
    DestroyFrame();
  }
}

// What the process prints on its error output while it lives: all of it,
// GLib's log and the lines that libraries print themselves.
class ErrorOutput {
 public:
  ErrorOutput() { ::testing::internal::CaptureStderr(); }
  ~ErrorOutput() { Take(); }
  // What was printed since the start; the output goes to the terminal again.
  std::string Take()
  {
    if (m_taken)
      return "";
    m_taken = true;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  bool m_taken = false;
};

// A click on a photo of the grid and its context menu, opened and closed,
// at the size the main window comes up with on this screen, then a click at
// the window's minimum size: nothing of the toolkit complains on the error
// output.  Before, at 640x480 the click
// showed the Details page's list with a scroll bar in a few pixels of
// height (GTK's critical of the scroll bar), and the status bar, refreshed
// when the menu closed, drew its first field at a negative width (pixman's
// invalid rectangle).
TEST_F(SmallScreenFrame, AClickOnAPhotoAndTheGridMenuMakeNoToolkitComplain)
{
  ASSERT_TRUE(UnderWindowManager());
  TempDir photos;
  for (const char *name : {"p0.jpg", "p1.jpg", "p2.jpg"}) {
    wxImage picture(64, 48);
    picture.SetRGB(wxRect(0, 0, 64, 48), 40, 120, 200);
    ASSERT_TRUE(picture.SaveFile(photos.File(name), wxBITMAP_TYPE_JPEG));
  }
  ErrorOutput output;
  MyFrame *frame = MakeFrame();
  MyKivora &kivora = *frame->m_kivora;
  ASSERT_GE(kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(photos.Path()), false, nullptr), 0);
  kivora.ApplyFilter();
  ASSERT_TRUE(ShowAndWait(frame));
  EXPECT_TRUE(PumpUntil([frame] { return !frame->SashesPending(); }, milliseconds(20000)));
  EXPECT_TRUE(PumpUntil([&] {
    return kivora.m_shownPhotos.GetCount() == 3 && kivora.m_shownPhotos[0]->m_thumbnail != nullptr;
  }, milliseconds(20000)));
  wxWindow *grid = frame->ScrollWinThumbs;
  const MyThumbView &view = *frame->m_thumbView;
  const wxPoint cell = grid->ClientToScreen(wxPoint(view.m_cellWidth / 2, view.m_cellHeight / 2));
  const wxPoint pointer = wxGetMousePosition();
  wxUIActionSimulator input;
  input.MouseMove(cell);
  PumpFor(milliseconds(100));
  input.MouseClick();
  EXPECT_TRUE(PumpUntil([&] { return kivora.m_selectedPhotos.GetCount() == 1; }));
  PumpFor(milliseconds(300));

  // The popup runs a loop of its own: a timer in it presses the keys once the
  // menu is up, Escape to close it, then "Select &all" to choose an item.
  int opened = 0;
  grid->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent &event) {
    ++opened;
    event.Skip();
  });
  for (const int key : {static_cast<int>(WXK_ESCAPE), static_cast<int>('a')}) {
    SCOPED_TRACE("key " + std::to_string(key));
    const int before = opened;
    bool pressed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
      if (opened == before) {
        timer.StartOnce(100);
        return;
      }
      // An item highlighted first puts its help into the status bar, which
      // the bar gives back to field 0 when the menu closes.
      wxUIActionSimulator keys;
      keys.Char(WXK_DOWN);
      keys.Char(key);
      pressed = true;
    });
    timer.StartOnce(200);
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return pressed; })) << "the menu did not come up";
    PumpFor(milliseconds(500));
  }
  EXPECT_EQ(kivora.m_selectedPhotos.GetCount(), 3u) << "the menu's Select all";
  // Every status field lies on the bar, none of a negative width, however
  // narrow the bar is for the fields' wishes.
  wxStatusBar *bar = frame->m_statusBar;
  const wxRect onBar(wxPoint(0, 0), bar->GetClientSize());
  for (int i = 0; i < bar->GetFieldsCount(); ++i) {
    SCOPED_TRACE("field " + std::to_string(i));
    wxRect field;
    ASSERT_TRUE(bar->GetFieldRect(i, field));
    EXPECT_GE(field.width, 0);
    EXPECT_TRUE(onBar.Contains(wxRect(field.x, field.y, std::max(0, field.width), field.height)))
        << Text(field) << " on " << Text(onBar);
  }
  // The information pages' lists and comment box keep their least heights
  // (with room for their scroll bars), on the shown page and the others.
  for (long id : {MyFrame::ID_LISTCTRLCAT, MyFrame::ID_TEXTCTRLCOMMENT, MyFrame::ID_LISTCTRLWITH,
                  MyFrame::ID_LISTCTRLWITHOUT}) {
    wxWindow *control = frame->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    SCOPED_TRACE(std::string(control->GetName().utf8_str()));
    EXPECT_GE(control->GetSize().GetHeight(), control->GetMinSize().GetHeight());
  }
  SaveScreenshot(frame, ShotName("frame-clicked"));
  SaveScreenshot(bar, ShotName("frame-clicked-statusbar"));

  // The window at its minimum size, a photo clicked there: before, the
  // category notebook got less than its tabs and page need (GtkNotebook's
  // criticals at every frame) and a check box less than its mark.
  frame->SetSize(frame->GetMinSize());
  EXPECT_TRUE(WaitForSteadySize(frame));
  input.MouseMove(grid->ClientToScreen(wxPoint(view.m_cellWidth / 2, view.m_cellHeight / 2)));
  PumpFor(milliseconds(100));
  input.MouseClick();
  EXPECT_TRUE(PumpUntil([&] { return kivora.m_selectedPhotos.GetCount() == 1; }));
  PumpFor(milliseconds(300));
  for (long id : {MyFrame::ID_LISTCTRLCAT, MyFrame::ID_TEXTCTRLCOMMENT}) {
    wxWindow *control = frame->FindWindow(id);
    SCOPED_TRACE(std::string(control->GetName().utf8_str()));
    EXPECT_GE(control->GetSize().GetHeight(), control->GetMinSize().GetHeight()) << "at the minimum size";
  }
  SaveScreenshot(frame, ShotName("frame-least"));
  input.MouseMove(pointer);
  const std::string printed = output.Take();
  EXPECT_EQ(ToolkitComplaints(printed), "") << printed;
  kivora.m_filterModified = kivora.m_dataModified = false;
  DestroyFrame();
}

} // namespace
