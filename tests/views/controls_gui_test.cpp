// The views' control lookup: by identifier at or below the given window, with
// the control's class checked, over a small tree laid out as the main window
// nests its controls (a panel holding a notebook holding the control).
#include "support/gui.h"

#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "views/frameids.h"
#include "views/viewsupport.h"

namespace {

TEST(FindControl, ByIdentifierAtOrBelowTheWindowWithItsClassChecked)
{
  auto *frame = new wxFrame(nullptr, wxID_ANY, "controls");
  auto *panel = new wxPanel(frame, MyFrameIds::ID_PANELTREECAT);
  auto *find = new wxTextCtrl(panel, MyFrameIds::ID_TEXTCTRLQFIND);
  auto *notebook = new wxNotebook(panel, MyFrameIds::ID_NOTEBOOKCAT);
  auto *tree = new wxTreeCtrl(notebook, MyFrameIds::ID_TREECTRLCAT);
  notebook->AddPage(tree, "Categories");
  // A control of another class under the identifier the caller asks a
  // button for.
  auto *notAButton = new wxTextCtrl(panel, MyFrameIds::ID_BITMAPBUTTONASSIGN);
  // Beside the panel, not below it.
  auto *outside = new wxBitmapButton(frame, MyFrameIds::ID_BITMAPBUTTONUNASSIGN, wxBitmap(16, 16));

  struct Case {
    const char *what;
    wxWindow *found, *expected;
  };
  const wxWindow *constPanel = panel;
  const Case cases[] = {
      {"a child", FindControl<wxTextCtrl>(panel, MyFrameIds::ID_TEXTCTRLQFIND), find},
      {"two levels down", FindControl<wxTreeCtrl>(panel, MyFrameIds::ID_TREECTRLCAT), tree},
      {"the window itself", FindControl<wxPanel>(panel, MyFrameIds::ID_PANELTREECAT), panel},
      {"as a plain window", FindControl<wxWindow>(panel, MyFrameIds::ID_NOTEBOOKCAT), notebook},
      {"through a const window", FindControl<wxTreeCtrl>(constPanel, MyFrameIds::ID_TREECTRLCAT),
       tree},
      {"another class under the identifier",
       FindControl<wxBitmapButton>(panel, MyFrameIds::ID_BITMAPBUTTONASSIGN), nullptr},
      {"the tree asked for as a text box",
       FindControl<wxTextCtrl>(panel, MyFrameIds::ID_TREECTRLCAT), nullptr},
      {"outside the window",
       FindControl<wxBitmapButton>(panel, MyFrameIds::ID_BITMAPBUTTONUNASSIGN), nullptr},
      {"below the top window",
       FindControl<wxBitmapButton>(frame, MyFrameIds::ID_BITMAPBUTTONUNASSIGN), outside},
      {"an identifier nobody has", FindControl<wxWindow>(frame, MyFrameIds::ID_HTMLWINEXIF),
       nullptr},
      {"no window",
       FindControl<wxWindow>(static_cast<wxWindow *>(nullptr), MyFrameIds::ID_TREECTRLCAT),
       nullptr},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.found, c.expected) << c.what;
  EXPECT_EQ(FindControl<wxTextCtrl>(panel, MyFrameIds::ID_BITMAPBUTTONASSIGN), notAButton);
  frame->Destroy();
}

TEST(FrameIds, AscendFromTheReservedFirstWithoutGaps)
{
  // The main window reserves ID_FIRST..ID_LAST with the toolkit; the page
  // commands are caught as one range, so they must stay consecutive.
  EXPECT_EQ(MyFrameIds::ID_FIRST, 21000);
  EXPECT_EQ(MyFrameIds::ID_MENUEXIT, MyFrameIds::ID_FIRST);
  EXPECT_EQ(MyFrameIds::ID_LAST - MyFrameIds::ID_FIRST, 43);
  EXPECT_EQ(MyFrameIds::ID_CLOSEALLEXCEPTME, MyFrameIds::ID_CLOSEME + 1);
  EXPECT_EQ(MyFrameIds::ID_CLOSEALL, MyFrameIds::ID_CLOSEME + 2);
}

} // namespace
