// The About dialog: its controls, its size (the page without scroll bars,
// nothing cut off), the links opening in the default browser (a fake
// xdg-open on PATH records them) while the page stays, and Esc and Return
// ending it.
#include "support/gui.h"

#include <sys/stat.h>

#include <vector>

#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textfile.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "app/dlgabout.h"
#include "resources/iconresources.h"

namespace {

using namespace kivora::test;

struct ControlRow {
  const long *id;
  const char *name;
  wxClassInfo *kind;
};
const ControlRow kControls[] = {
    {&MyDlgAbout::ID_STATICTEXT1, "ID_STATICTEXT1", wxCLASSINFO(wxStaticText)},
    {&MyDlgAbout::ID_STATICBITMAP1, "ID_STATICBITMAP1", wxCLASSINFO(wxStaticBitmap)},
    {&MyDlgAbout::ID_HTMLWINDOW1, "ID_HTMLWINDOW1", wxCLASSINFO(wxHtmlWindow)},
};

const char *const kLinks[] = {"https://www.wxwidgets.org/", "https://libexif.github.io/"};

// A real click at `point` (client coordinates of `window`).
void ClickAt(wxWindow *window, const wxPoint &point)
{
  wxUIActionSimulator simulator;
  simulator.MouseMove(window->ClientToScreen(point));
  PumpFor(milliseconds(50));
  simulator.MouseClick();
  PumpFor(milliseconds(100));
}

wxHtmlWindow *Page(wxDialog &dialog)
{
  return dynamic_cast<wxHtmlWindow *>(dialog.FindWindow(MyDlgAbout::ID_HTMLWINDOW1));
}

// The middle of the first cell of `page` that links to `href`, in the
// window's coordinates; (-1, -1) when there is none.
wxPoint LinkPosition(wxHtmlWindow *page, const wxString &href)
{
  std::vector<const wxHtmlCell *> pending{page->GetInternalRepresentation()};
  while (!pending.empty()) {
    const wxHtmlCell *cell = pending.back();
    pending.pop_back();
    for (; cell; cell = cell->GetNext()) {
      if (const wxHtmlCell *child = cell->GetFirstChild()) {
        pending.push_back(child);
        continue;
      }
      const wxHtmlLinkInfo *link = cell->GetLink();
      if (link && link->GetHref() == href && cell->GetWidth() > 0) {
        const wxPoint at = cell->GetAbsPos() + wxPoint(cell->GetWidth() / 2, cell->GetHeight() / 2);
        return page->CalcScrolledPosition(at);
      }
    }
  }
  return wxPoint(-1, -1);
}

class DlgAboutTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The dialog shows the program icon, as at the program's start-up.
    kivora::resources::RegisterArtwork();
    // A fake browser launcher first on PATH, and no desktop handlers for the
    // toolkit's own attempt, so every link reaches xdg-open.
    ASSERT_TRUE(wxMkdir(m_dir.File("bin")));
    ASSERT_TRUE(wxMkdir(m_dir.File("data")));
    m_record = m_dir.File("opened.txt");
    const wxString script = m_dir.File("bin/xdg-open");
    const wxString text = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + m_record + ".part'\nmv '" +
                          m_record + ".part' '" + m_record + "'\n";
    ASSERT_TRUE(kivora::test::WriteBytes(script, std::string(text.utf8_str())));
    ASSERT_EQ(chmod(script.fn_str(), 0755), 0);
    wxGetEnv("PATH", &m_oldPath);
    wxSetEnv("PATH", m_dir.File("bin") + ":" + m_oldPath);
    for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
      wxSetEnv(name, m_dir.File("data"));
  }
  void TearDown() override { wxSetEnv("PATH", m_oldPath); }

  // The addresses the fake launcher was given, one a line.
  wxString Opened() const
  {
    wxFFile in(m_record, "r");
    wxString text;
    if (in.IsOpened())
      in.ReadAll(&text);
    return text;
  }

  TempDir m_dir;
  wxString m_record;
  wxString m_oldPath;
};

TEST_F(DlgAboutTest, ControlsAndLayout)
{
  MyDlgAbout dialog(nullptr, wxID_ANY);
  EXPECT_EQ(dialog.GetTitle(), "About Kivora");
  EXPECT_EQ(dialog.GetName(), "id");
  long previous = 0;
  for (const ControlRow &row : kControls) {
    SCOPED_TRACE(row.name);
    EXPECT_GT(*row.id, previous) << "allocated in order";
    previous = *row.id;
    wxWindow *control = dialog.FindWindow(*row.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetName(), row.name);
    EXPECT_TRUE(control->IsKindOf(row.kind));
  }
  auto *title = dynamic_cast<wxStaticText *>(dialog.FindWindow(MyDlgAbout::ID_STATICTEXT1));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetLabel(), "Kivora v.1.20");
  EXPECT_EQ(title->GetFont().GetPointSize(),
            wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize() * 2);
  auto *icon = dynamic_cast<wxStaticBitmap *>(dialog.FindWindow(MyDlgAbout::ID_STATICBITMAP1));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->GetBitmap().IsOk()) << "the program icon is drawn";
  EXPECT_EQ(icon->GetBitmap().GetSize(), wxSize(48, 48));
  EXPECT_EQ(icon->GetSize(), wxSize(48, 48));
  auto *ok = dynamic_cast<wxButton *>(dialog.FindWindow(wxID_OK));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetName(), "button");
  EXPECT_EQ(dialog.FindWindow(wxID_CANCEL), nullptr);

  ASSERT_TRUE(ShowAndWait(&dialog));
  wxHtmlWindow *page = Page(dialog);
  ASSERT_NE(page, nullptr);
  EXPECT_GE(page->GetSize().x, 400);
  EXPECT_EQ(page->GetSize().y, 200);
  EXPECT_FALSE(page->HasScrollbar(wxVERTICAL));
  EXPECT_FALSE(page->HasScrollbar(wxHORIZONTAL));
  // The whole text fits the page, so nothing is cut off without a scroll bar.
  EXPECT_LE(page->GetInternalRepresentation()->GetHeight(), page->GetClientSize().y);
  EXPECT_TRUE(page->ToText().Contains("Kivora"));
  // The icon stands centred, the button at the bottom, centred too.
  const int middle = dialog.GetClientSize().x / 2;
  EXPECT_NEAR(icon->GetPosition().x + 24, middle, 1);
  EXPECT_NEAR(ok->GetPosition().x + ok->GetSize().x / 2, middle, 1);
  EXPECT_GT(ok->GetPosition().y, page->GetPosition().y + page->GetSize().y - 1);
  EXPECT_FALSE(SaveScreenshot(&dialog, "about").empty());
}

TEST_F(DlgAboutTest, ClickedLinksOpenInTheBrowserAndThePageStays)
{
  MyDlgAbout dialog(nullptr, wxID_ANY);
  ASSERT_TRUE(ShowAndWait(&dialog));
  wxHtmlWindow *page = Page(dialog);
  ASSERT_NE(page, nullptr);
  const wxString text = page->ToText();
  wxString expected;
  for (const char *href : kLinks) {
    SCOPED_TRACE(href);
    const wxPoint at = LinkPosition(page, href);
    ASSERT_NE(at, wxPoint(-1, -1)) << "the page links to it";
    if (wxFileExists(m_record))
      wxRemoveFile(m_record);
    ClickAt(page, at);
    EXPECT_TRUE(PumpUntil([this] { return wxFileExists(m_record); }));
    EXPECT_EQ(Opened(), wxString(href) + "\n");
    EXPECT_EQ(page->ToText(), text) << "the page does not follow the link";
    EXPECT_TRUE(page->GetOpenedPage().empty());
  }
}

// With no browser to open a link in (no launcher on PATH, or one that
// fails), a click says nothing: no message box, nothing in the toolkit's
// log (the harness fails the test on either), and the page stays.
TEST_F(DlgAboutTest, LinksWithoutABrowserKeepTheLogQuiet)
{
  struct Case {
    const char *what;
    const char *launcher; // the text of bin/xdg-open, or null for none
  } const cases[] = {
      {"no launcher", nullptr},
      {"a launcher that fails", "#!/bin/sh\nexit 3\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const wxString script = m_dir.File("bin/xdg-open");
    if (wxFileExists(script))
      wxRemoveFile(script);
    if (c.launcher) {
      ASSERT_TRUE(kivora::test::WriteBytes(script, std::string(c.launcher)));
      ASSERT_EQ(chmod(script.fn_str(), 0755), 0);
    }
    // Only the test's own folder on PATH: none of the system's launchers.
    wxSetEnv("PATH", m_dir.File("bin"));
    MyDlgAbout dialog(nullptr, wxID_ANY);
    ASSERT_TRUE(ShowAndWait(&dialog));
    wxHtmlWindow *page = Page(dialog);
    ASSERT_NE(page, nullptr);
    const wxString text = page->ToText();
    const wxPoint at = LinkPosition(page, kLinks[0]);
    ASSERT_NE(at, wxPoint(-1, -1));
    ClickAt(page, at);
    // A reported failure would come at the next idle time, as a box.
    PumpFor(milliseconds(500));
    EXPECT_EQ(page->ToText(), text);
    EXPECT_TRUE(page->GetOpenedPage().empty());
    wxSetEnv("PATH", m_dir.File("bin") + ":" + m_oldPath);
  }
}

// The dialog opens with OK focused and as its default button: Return ends
// it at once, as a user who has read the page expects.  Before, the page
// took the focus and Return did nothing.
TEST_F(DlgAboutTest, ReturnEndsTheDialogAsItOpens)
{
  MyDlgAbout dialog(nullptr, wxID_ANY);
  RunModal(dialog, [](wxDialog &shown) {
    EXPECT_TRUE(ShowAndWait(&shown));
    PumpFor(milliseconds(50));
    EXPECT_EQ(wxWindow::FindFocus(), shown.FindWindow(wxID_OK));
    PressKey(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&shown] { return !shown.IsModal(); })) << "Return left the dialog open";
  });
  EXPECT_FALSE(dialog.IsModal());
}

TEST_F(DlgAboutTest, EscapeEndsTheDialog)
{
  MyDlgAbout dialog(nullptr, wxID_ANY);
  RunModal(dialog, [](wxDialog &shown) {
    EXPECT_TRUE(ShowAndWait(&shown));
    shown.FindWindow(wxID_OK)->SetFocus();
    PumpFor(milliseconds(50));
    PressKey(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&shown] { return !shown.IsModal(); }));
  });
  EXPECT_FALSE(dialog.IsModal());
}

} // namespace
