// The Options dialog under a window manager (openbox): on its first opening
// in a session every page shows its controls when the user clicks its entry
// in the page list, however the manager sizes the dialog after showing it.
#include "support/gui.h"

#include <set>
#include <string>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include "app/dlgconfig.h"
#include "dlgconfig_fixture.h"

namespace {

using namespace kivora::test;

// The distinct colours of a client-area copy of `window`: a blank page has
// its background colour alone.
size_t DistinctColours(wxWindow *window)
{
  const wxSize size = window->GetClientSize();
  if (size.x <= 0 || size.y <= 0)
    return 0;
  wxBitmap bitmap(size);
  {
    wxMemoryDC memory(bitmap);
    wxClientDC client(window);
    memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
  }
  const wxImage image = bitmap.ConvertToImage();
  std::set<unsigned long> colours;
  const unsigned char *rgb = image.GetData();
  for (long i = 0; i < static_cast<long>(size.x) * size.y; ++i, rgb += 3)
    colours.insert((static_cast<unsigned long>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2]);
  return colours.size();
}

// Every control of `page` has a size and lies inside the page.
void ExpectControlsLaidOut(wxWindow *page)
{
  const wxSize area = page->GetClientSize();
  EXPECT_GT(area.x, 0);
  EXPECT_GT(area.y, 0);
  for (wxWindow *child : page->GetChildren()) {
    if (!child->IsShown())
      continue;
    SCOPED_TRACE(std::string(child->GetName().utf8_str()));
    const wxRect r = child->GetRect();
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.GetRight(), area.x);
    EXPECT_LE(r.GetBottom(), area.y);
  }
}

class DlgConfigUnderWindowManager : public DlgConfigTest {};

// The page changes by real clicks on the page list, on the dialog's first
// opening and on a second one.
TEST_F(DlgConfigUnderWindowManager, EveryPageShowsItsControlsWhenItsEntryIsClicked)
{
  ASSERT_TRUE(UnderWindowManager());
  ASSERT_TRUE(ShowAndWait(Parent()));
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    MyDlgConfig dialog(Parent(), wxID_ANY);
    RunModal(dialog, [&](wxDialog &shown) {
      ASSERT_TRUE(ShowAndWait(&shown));
      auto *book = Control<wxListbook>(shown, MyDlgConfig::ID_LISTBOOKCONFIG);
      ASSERT_NE(book, nullptr);
      wxListView *list = book->GetListView();
      const wxSize dialogSize = shown.GetSize();
      for (int page : {1, 2, 3, 0}) {
        SCOPED_TRACE("page " + std::to_string(page));
        wxRect item;
        ASSERT_TRUE(list->GetItemRect(page, item));
        wxUIActionSimulator simulator;
        simulator.MouseMove(list->ClientToScreen(item.GetPosition() + item.GetSize() / 2));
        PumpFor(milliseconds(50));
        simulator.MouseClick();
        ASSERT_TRUE(PumpUntil([&] { return book->GetSelection() == page; }, milliseconds(20000)));
        wxWindow *current = book->GetPage(page);
        // The page is shown and painted some time after its selection (later
        // still on a loaded machine); the checks below take it once it has
        // colours, or as it is after the deadline.
        PumpUntil([&] { return current->IsShownOnScreen() && DistinctColours(current) > 8; }, milliseconds(20000));
        EXPECT_TRUE(current->IsShownOnScreen());
        EXPECT_EQ(current->GetSize(), book->GetPage(0)->GetSize());
        ExpectControlsLaidOut(current);
        EXPECT_GT(DistinctColours(current), 8u) << "the page is blank";
        if (opening == 1)
          SaveScreenshot(&shown, "dlgconfig_wm_page" + std::to_string(page));
      }
      // Whatever it took to show the pages, the dialog keeps its size.
      EXPECT_TRUE(WaitForSteadySize(&shown));
      EXPECT_EQ(shown.GetSize(), dialogSize);
      ClickOn(shown.FindWindow(wxID_CANCEL));
    }, milliseconds(120000)); // the opening's steps take their time on a loaded machine
  }
}

} // namespace
