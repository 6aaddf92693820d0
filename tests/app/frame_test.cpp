// The main window: its window tree (identifiers, names, classes, parents,
// tooltips), the state it reads from the settings, the category list it
// loads, the close protocol with its one question, and the window state it
// writes back.
#include "frame_fixture.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/frame.h"
#include "app/statusfields.h"
#include "app/toolkitfit.h"
#include "catalogue/kivora.h"
#include "catalogue/records.h"
#include "catalogue/support_invariants.h"
#include "files/programdir.h"
#include "views/thumbview.h"
#include "views/treecat.h"

namespace {

using kivora::test::PumpUntil;

// A main window over a program folder of its own.
class FrameTest : public kivora::test::FrameFixture {
 protected:
  static wxConfigBase &Config() { return *wxConfigBase::Get(false); }
};

// The horizontal sash position that `frame`, laid out at its size, shows
// for a wanted position `horz` inside its left column: `horz` itself where
// the information notebook keeps its least height below it, else the
// position that leaves it that height (a window too low for both panes:
// the tree panel gives way).
int HorzShown(MyFrame *frame, int horz)
{
  const wxSplitterWindow *column = frame->SplitterWindow1;
  return std::min(horz, column->GetClientSize().GetHeight() - column->GetSashSize() -
                            frame->NotebookInfo->GetMinSize().GetHeight());
}

// Each pane of the left column keeps what its controls need: the
// information notebook its least height, so that its pages' lists and
// comment box keep theirs; the tree panel its own minimum height when the
// column has room for both, else the rest, with the tree itself at GTK's
// least height or more.
void ExpectLeftColumnPanesWhole(MyFrame *frame)
{
  EXPECT_GE(frame->NotebookInfo->GetSize().GetHeight(), frame->NotebookInfo->GetMinSize().GetHeight());
  EXPECT_GE(frame->NotebookInfo->GetMinSize().GetHeight(), ToolkitMinimumSize(frame->NotebookInfo).GetHeight());
  for (long id : {MyFrame::ID_LISTCTRLCAT, MyFrame::ID_TEXTCTRLCOMMENT, MyFrame::ID_LISTCTRLWITH,
                  MyFrame::ID_LISTCTRLWITHOUT}) {
    wxWindow *control = frame->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_GE(control->GetSize().GetHeight(), control->GetMinSize().GetHeight())
        << control->GetName().utf8_str();
  }
  const wxSplitterWindow *column = frame->SplitterWindow1;
  const int room = column->GetClientSize().GetHeight() - column->GetSashSize();
  const int treeLeast = frame->PanelTreeCat->GetMinSize().GetHeight();
  if (room >= treeLeast + frame->NotebookInfo->GetMinSize().GetHeight()) {
    EXPECT_GE(frame->PanelTreeCat->GetSize().GetHeight(), treeLeast);
  } else {
    EXPECT_EQ(frame->PanelTreeCat->GetSize().GetHeight(), room - frame->NotebookInfo->GetSize().GetHeight());
  }
  EXPECT_GE(frame->TreeCtrlCat->GetSize().GetHeight(), ToolkitMinimumSize(frame->TreeCtrlCat).GetHeight());
}

// ---------------------------------------------------------------------------
// The window tree.

struct TreeRow {
  long id;
  const char *name;
  long parent; // identifier of the parent window; 0 for the frame itself
  wxClassInfo *cls;
  const char *tooltip; // nullptr: none checked
};

std::vector<TreeRow> TreeRows()
{
  return {
      {MyFrame::ID_SPLITTERWINDOW2, "ID_SPLITTERWINDOW2", 0, wxCLASSINFO(wxSplitterWindow), nullptr},
      {MyFrame::ID_SPLITTERWINDOW1, "ID_SPLITTERWINDOW1", MyFrame::ID_SPLITTERWINDOW2,
       wxCLASSINFO(wxSplitterWindow), nullptr},
      {MyFrame::ID_PANELTREECAT, "ID_PANELTREECAT", MyFrame::ID_SPLITTERWINDOW1,
       wxCLASSINFO(wxPanel), nullptr},
      {MyFrame::ID_BITMAPBUTTONFILE, "ID_BITMAPBUTTONFILE", MyFrame::ID_PANELTREECAT,
       wxCLASSINFO(wxBitmapButton), nullptr},
      {MyFrame::ID_STATICTEXT1, "ID_STATICTEXT1", MyFrame::ID_PANELTREECAT,
       wxCLASSINFO(wxStaticText), nullptr},
      {MyFrame::ID_TEXTCTRLQFIND, "ID_TEXTCTRLQFIND", MyFrame::ID_PANELTREECAT,
       wxCLASSINFO(wxTextCtrl), "Quick search for categories"},
      {MyFrame::ID_BITMAPBUTTONASSIGN, "ID_BITMAPBUTTONASSIGN", MyFrame::ID_PANELTREECAT,
       wxCLASSINFO(wxBitmapButton),
       "Add all selected pictures\nto categories, selected\nbelow in the tree"},
      {MyFrame::ID_BITMAPBUTTONUNASSIGN, "ID_BITMAPBUTTONUNASSIGN", MyFrame::ID_PANELTREECAT,
       wxCLASSINFO(wxBitmapButton),
       "Remove all selected pictures\nfrom categories, selected\nbelow in the tree"},
      {MyFrame::ID_NOTEBOOKCAT, "ID_NOTEBOOKCAT", MyFrame::ID_PANELTREECAT,
       wxCLASSINFO(wxNotebook), nullptr},
      {MyFrame::ID_TREECTRLCAT, "ID_TREECTRLCAT", MyFrame::ID_NOTEBOOKCAT,
       wxCLASSINFO(wxTreeCtrl), nullptr},
      {MyFrame::ID_NOTEBOOKINFO, "ID_NOTEBOOKINFO", MyFrame::ID_SPLITTERWINDOW1,
       wxCLASSINFO(wxNotebook), nullptr},
      {MyFrame::ID_PANELPREVIEW, "ID_PANELPREVIEW", MyFrame::ID_NOTEBOOKINFO,
       wxCLASSINFO(wxPanel), nullptr},
      {MyFrame::ID_PANELDETAILS, "ID_PANELDETAILS", MyFrame::ID_NOTEBOOKINFO,
       wxCLASSINFO(wxPanel), nullptr},
      {MyFrame::ID_STATICTEXT6, "ID_STATICTEXT6", MyFrame::ID_PANELDETAILS,
       wxCLASSINFO(wxStaticText), nullptr},
      {MyFrame::ID_BITMAPBUTTONADDCAT, "ID_BITMAPBUTTONADDCAT", MyFrame::ID_PANELDETAILS,
       wxCLASSINFO(wxBitmapButton),
       "Assign categories, selected\nabove in the tree, to all\nselected pictures"},
      {MyFrame::ID_BITMAPBUTTONREMOVECAT, "ID_BITMAPBUTTONREMOVECAT", MyFrame::ID_PANELDETAILS,
       wxCLASSINFO(wxBitmapButton),
       "Remove categories, selected\nbelow in the list, from all\nselected pictures"},
      {MyFrame::ID_LISTCTRLCAT, "ID_LISTCTRLCAT", MyFrame::ID_PANELDETAILS,
       wxCLASSINFO(wxListCtrl), "All categories, assigned\nto selected pictures"},
      {MyFrame::ID_STATICTEXT8, "ID_STATICTEXT8", MyFrame::ID_PANELDETAILS,
       wxCLASSINFO(wxStaticText), nullptr},
      {MyFrame::ID_TEXTCTRLCOMMENT, "ID_TEXTCTRLCOMMENT", MyFrame::ID_PANELDETAILS,
       wxCLASSINFO(wxTextCtrl), "Comment to the\nfocused picture"},
      {MyFrame::ID_HTMLWINEXIF, "ID_HTMLWINEXIF", MyFrame::ID_NOTEBOOKINFO,
       wxCLASSINFO(wxHtmlWindow), nullptr},
      {MyFrame::ID_PANELFILTER, "ID_PANELFILTER", MyFrame::ID_NOTEBOOKINFO,
       wxCLASSINFO(wxPanel), nullptr},
      {MyFrame::ID_STATICTEXTWITH, "ID_STATICTEXTWITH", MyFrame::ID_PANELFILTER,
       wxCLASSINFO(wxStaticText), nullptr},
      {MyFrame::ID_CHECKBOXWITHSHARED, "ID_CHECKBOXWITHSHARED", MyFrame::ID_PANELFILTER,
       wxCLASSINFO(wxCheckBox), "Switch between union and\nintersection of categories"},
      {MyFrame::ID_BITMAPBUTTONADDFILTER, "ID_BITMAPBUTTONADDFILTER", MyFrame::ID_PANELFILTER,
       wxCLASSINFO(wxBitmapButton),
       "Add categories, selected\nabove in the tree, to the\nset of shown categories"},
      {MyFrame::ID_BITMAPBUTTONREMOVEFILTER, "ID_BITMAPBUTTONREMOVEFILTER",
       MyFrame::ID_PANELFILTER, wxCLASSINFO(wxBitmapButton),
       "Remove categories, selected\nbelow in the list, from the\nset of shown categories"},
      {MyFrame::ID_LISTCTRLWITH, "ID_LISTCTRLWITH", MyFrame::ID_PANELFILTER,
       wxCLASSINFO(wxListCtrl), "Categories to show"},
      {MyFrame::ID_STATICTEXTWITHOUT, "ID_STATICTEXTWITHOUT", MyFrame::ID_PANELFILTER,
       wxCLASSINFO(wxStaticText), nullptr},
      {MyFrame::ID_CHECKBOXWITHOUTSHARED, "ID_CHECKBOXWITHOUTSHARED", MyFrame::ID_PANELFILTER,
       wxCLASSINFO(wxCheckBox), "Exclude union or\nintersection of categories"},
      {MyFrame::ID_BITMAPBUTTONADDEXCLUDE, "ID_BITMAPBUTTONADDEXCLUDE", MyFrame::ID_PANELFILTER,
       wxCLASSINFO(wxBitmapButton),
       "Add categories, selected\nabove in the tree, to the\nset of excluded categories"},
      {MyFrame::ID_BITMAPBUTTONREMOVEEXCLUDE, "ID_BITMAPBUTTONREMOVEEXCLUDE",
       MyFrame::ID_PANELFILTER, wxCLASSINFO(wxBitmapButton),
       "Remove categories, selected\nbelow in the list, from the\nset of excluded categories"},
      {MyFrame::ID_LISTCTRLWITHOUT, "ID_LISTCTRLWITHOUT", MyFrame::ID_PANELFILTER,
       wxCLASSINFO(wxListCtrl), "Categories to exclude"},
      {MyFrame::ID_NOTEBOOKTHUMBS, "ID_NOTEBOOKTHUMBS", MyFrame::ID_SPLITTERWINDOW2,
       wxCLASSINFO(wxNotebook), nullptr},
      {MyFrame::ID_SCROLLWINTHUMBS, "ID_SCROLLWINTHUMBS", MyFrame::ID_NOTEBOOKTHUMBS,
       wxCLASSINFO(wxScrolledWindow), nullptr},
  };
}

TEST_F(FrameTest, EveryControlHasItsIdentifierNameClassParentAndTooltip)
{
  MyFrame *frame = MakeFrame();
  for (const TreeRow &row : TreeRows()) {
    SCOPED_TRACE(row.name);
    wxWindow *byId = frame->FindWindow(row.id);
    ASSERT_NE(byId, nullptr);
    wxWindow *parent = row.parent ? frame->FindWindow(row.parent) : frame;
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(byId->GetParent(), parent);
    EXPECT_EQ(parent->FindWindow(row.name), byId);
    EXPECT_EQ(byId->GetName(), row.name);
    EXPECT_TRUE(byId->IsKindOf(row.cls)) << byId->GetClassInfo()->GetClassName();
    if (row.tooltip) {
      EXPECT_EQ(byId->GetToolTipText(), row.tooltip);
    }
  }
  // What the views' constructors look up, found from the window they get.
  for (long id : {MyFrame::ID_TEXTCTRLQFIND, MyFrame::ID_BITMAPBUTTONASSIGN,
                  MyFrame::ID_BITMAPBUTTONUNASSIGN, MyFrame::ID_TREECTRLCAT})
    EXPECT_NE(frame->PanelTreeCat->FindWindow(id), nullptr) << id;
  for (long id : {MyFrame::ID_PANELPREVIEW, MyFrame::ID_TEXTCTRLCOMMENT, MyFrame::ID_HTMLWINEXIF,
                  MyFrame::ID_LISTCTRLCAT, MyFrame::ID_LISTCTRLWITH, MyFrame::ID_LISTCTRLWITHOUT,
                  MyFrame::ID_CHECKBOXWITHSHARED, MyFrame::ID_CHECKBOXWITHOUTSHARED,
                  MyFrame::ID_BITMAPBUTTONADDCAT, MyFrame::ID_BITMAPBUTTONREMOVECAT,
                  MyFrame::ID_BITMAPBUTTONADDFILTER, MyFrame::ID_BITMAPBUTTONREMOVEFILTER,
                  MyFrame::ID_BITMAPBUTTONADDEXCLUDE, MyFrame::ID_BITMAPBUTTONREMOVEEXCLUDE})
    EXPECT_NE(frame->NotebookInfo->FindWindow(id), nullptr) << id;

  // Pages, in order, and the members pointing at their windows.
  const char *infoPages[] = {"Preview", "Details", "EXIF", "Filter"};
  ASSERT_EQ(frame->NotebookInfo->GetPageCount(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(frame->NotebookInfo->GetPageText(i), infoPages[i]);
  EXPECT_EQ(frame->NotebookInfo->GetSelection(), 0);
  EXPECT_EQ(frame->NotebookCat->GetPageText(0), "Photo");
  EXPECT_EQ(frame->NotebookThumbs->GetPageText(0), "Thumbnails");
  EXPECT_EQ(frame->NotebookThumbs->GetPage(0), frame->ScrollWinThumbs);
  EXPECT_EQ(frame->TreeCtrlCat->GetItemText(frame->TreeCtrlCat->GetRootItem()), "Root");
  EXPECT_TRUE(frame->NotebookCat->HasFlag(wxNB_BOTTOM));
  EXPECT_TRUE(frame->NotebookInfo->HasFlag(wxNB_BOTTOM));
  EXPECT_EQ(frame->SplitterWindow1->GetSplitMode(), wxSPLIT_HORIZONTAL);
  EXPECT_EQ(frame->SplitterWindow2->GetSplitMode(), wxSPLIT_VERTICAL);
  EXPECT_EQ(frame->GetStatusBar(), frame->m_statusBar);
  EXPECT_EQ(frame->m_statusBar->GetFieldsCount(), 5);
  EXPECT_EQ(frame->m_sliderDelay->GetParent(), frame->m_statusBar);
  EXPECT_EQ(frame->m_sliderThumb->GetParent(), frame->m_statusBar);
  EXPECT_EQ(frame->m_sliderDelay->GetToolTipText(), "Slide show delay");
  EXPECT_EQ(frame->m_sliderThumb->GetToolTipText(), "Thumbnail size");
  EXPECT_EQ(frame->m_statusBar->GetStatusText(1), "Slide delay:");
  EXPECT_EQ(frame->m_statusBar->GetStatusText(3), "Thumbnail size:");
  EXPECT_EQ(frame->GetMinSize(), wxSize(528, 396));
  // The last of the five default buttons wins.
  wxWindow *defaultItem = frame->GetDefaultItem();
  ASSERT_NE(defaultItem, nullptr);
  EXPECT_EQ(defaultItem->GetId(), MyFrame::ID_BITMAPBUTTONREMOVEEXCLUDE);
  // The handlers sit first on their windows.
  EXPECT_EQ(frame->ScrollWinThumbs->GetEventHandler(), static_cast<wxEvtHandler *>(frame->m_thumbView));
  EXPECT_EQ(frame->PanelTreeCat->GetEventHandler(), reinterpret_cast<wxEvtHandler *>(frame->m_treeCat));
  EXPECT_EQ(frame->NotebookInfo->GetEventHandler(), reinterpret_cast<wxEvtHandler *>(frame->m_photoInfo));
}

TEST(FrameIdentifiers, AreAscendingAndTheCloseCommandsConsecutive)
{
  EXPECT_EQ(MyFrame::ID_CLOSEALLEXCEPTME, MyFrame::ID_CLOSEME + 1);
  EXPECT_EQ(MyFrame::ID_CLOSEALL, MyFrame::ID_CLOSEME + 2);
  EXPECT_EQ(MyFrame::ID_LAST - MyFrame::ID_FIRST + 1, 44);
  // wxNewId never hands one of them out.
  EXPECT_GT(wxNewId(), MyFrame::ID_LAST);
}

// ---------------------------------------------------------------------------
// Settings read at construction.

struct SettingsCase {
  const char *what;
  std::map<wxString, long> stored;
  int vert, horz; // sash positions expected
  const char *delayText;
  int slideDelay;
  int delayIndex;
  const char *thumbText;
  int thumbSize;
  int thumbIndex;
};

TEST_F(FrameTest, SettingsVariantsGiveSashesSlidersAndTexts)
{
  const std::map<wxString, long> sashes = {
      {"Frame/Sash/Vert", 230},  {"Frame/Sash/Horz", 250},  {"Frame/Sash/Vert1", 240},
      {"Frame/Sash/Horz1", 260}, {"Frame/Sash/Vert2", 245}, {"Frame/Sash/Horz2", 270}};
  const SettingsCase cases[] = {
      {"nothing stored", {}, 210, 310, "4.0s", 4000, 4, "100x100", 100, 7},
      {"state absent", {}, 230, 250, "4.0s", 4000, 4, "100x100", 100, 7},
      {"state 0", {{"Frame/ShowState", 0}}, 230, 250, "4.0s", 4000, 4, "100x100", 100, 7},
      {"state 1", {{"Frame/ShowState", 1}}, 240, 260, "4.0s", 4000, 4, "100x100", 100, 7},
      {"state 2", {{"Frame/ShowState", 2}}, 245, 270, "4.0s", 4000, 4, "100x100", 100, 7},
      {"delay 0, size 0", {{"Frame/Slider/Delay", 0}, {"Frame/Slider/Thumb", 0}}, 230, 250,
       "0.0s", 1, 0, "30x30", 30, 0},
      {"delay 13, size 15", {{"Frame/Slider/Delay", 13}, {"Frame/Slider/Thumb", 15}}, 230, 250,
       "20.0s", 20000, 13, "240x240", 240, 15},
      {"delay 11", {{"Frame/Slider/Delay", 11}}, 230, 250, "12.0s", 12000, 11, "100x100", 100, 7},
      {"out of range high", {{"Frame/Slider/Delay", 14}, {"Frame/Slider/Thumb", 16}}, 230, 250,
       "4.0s", 4000, 4, "100x100", 100, 7},
      {"out of range low", {{"Frame/Slider/Delay", -1}, {"Frame/Slider/Thumb", -5}}, 230, 250,
       "4.0s", 4000, 4, "100x100", 100, 7},
  };
  for (const SettingsCase &c : cases) {
    SCOPED_TRACE(c.what);
    kivora::test::ResetConfig();
    if (std::string(c.what) != "nothing stored")
      for (const auto &[key, value] : sashes)
        Config().Write(key, value);
    for (const auto &[key, value] : c.stored)
      Config().Write(key, value);
    MyFrame *frame = MakeFrame();
    EXPECT_EQ(frame->m_statusBar->GetStatusText(2), c.delayText);
    EXPECT_EQ(frame->m_statusBar->GetStatusText(4), c.thumbText);
    EXPECT_EQ(frame->m_kivora->m_slideDelay, c.slideDelay);
    EXPECT_EQ(frame->m_thumbView->m_thumbSize, c.thumbSize);
    EXPECT_EQ(frame->m_sliderDelay->GetValue(), c.delayIndex);
    EXPECT_EQ(frame->m_sliderThumb->GetValue(), c.thumbIndex);
    // Shown and painted: a tick interval of 0 would never end its drawing.
    ASSERT_TRUE(kivora::test::ShowAndWait(frame));
    kivora::test::PumpFor(kivora::test::milliseconds(50));
    // The splitters keep the stored positions once the frame's size is final.
    EXPECT_TRUE(PumpUntil([frame] { return !frame->SashesPending(); }));
    EXPECT_EQ(frame->SplitterWindow2->GetSashPosition(), c.vert);
    EXPECT_EQ(frame->SplitterWindow1->GetSashPosition(), c.horz);
    DestroyFrame();
  }
}

// The minimum size through which a window manager's framing raises a new
// window (on a loaded machine for seconds) is waited out: the stored sashes
// are given at the frame's own size, not squeezed into panes never laid out
// at the passing one.  A minimum size the frame asked for is its own size at
// once, and one the manager keeps is taken as final after the wait's limit.
TEST_F(FrameTest, SashesWaitOutTheFramingsMinimumSize)
{
  using std::chrono::milliseconds;
  const struct {
    const char *what;
    bool asksForMinimum;     // the stored size is the minimum size
    int passingMs;           // how long the frame is held at its minimum size
    bool resizedAfterwards;  // then given the stored size, as a manager would
    bool pendingAfterPassing;
  } cases[] = {
      {"passing size held past the steady wait", false, 3 * MyFrame::kSteadySizeMs, true, true},
      {"minimum size asked for", true, 3 * MyFrame::kSteadySizeMs, false, false},
      {"passing size kept for good", false, MyFrame::kPassingSizeLimitMs + 3 * MyFrame::kSteadySizeMs,
       false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    kivora::test::ResetConfig();
    Config().Write("Frame/Sash/Vert", 230L);
    Config().Write("Frame/Sash/Horz", 250L);
    Config().Write("Frame/Width", c.asksForMinimum ? 528L : 900L);
    Config().Write("Frame/Height", c.asksForMinimum ? 396L : 700L);
    // Shown at the size asked for, then brought to the minimum size within
    // the steady wait, as the framing does (without a manager, the size is
    // the one asked for at once).
    MyFrame *frame = MakeFrame();
    ASSERT_TRUE(kivora::test::ShowAndWait(frame));
    ASSERT_TRUE(frame->SashesPending());
    frame->SetSize(frame->GetMinSize());
    kivora::test::PumpFor(milliseconds(c.passingMs));
    EXPECT_EQ(frame->SashesPending(), c.pendingAfterPassing);
    if (c.resizedAfterwards)
      frame->SetSize(wxSize(900, 700));
    EXPECT_TRUE(PumpUntil([frame] { return !frame->SashesPending(); }, milliseconds(5000)));
    kivora::test::PumpFor(milliseconds(50));
    // Laid out at the size it has: the splitter fills the frame's client
    // area above the status bar, with the stored positions (at the minimum
    // size, the horizontal one as far as the information pane allows).
    const wxSize client = frame->GetClientSize();
    EXPECT_EQ(frame->SplitterWindow2->GetSize().GetWidth(), client.GetWidth());
    EXPECT_EQ(frame->SplitterWindow2->GetSashPosition(), 230);
    const int horz = HorzShown(frame, 250);
    if (c.resizedAfterwards) {
      EXPECT_EQ(horz, 250) << "the stored position fits the stored size";
    }
    EXPECT_EQ(frame->SplitterWindow1->GetSashPosition(), horz);
    ExpectLeftColumnPanesWhole(frame);
    DestroyFrame();
    EXPECT_EQ(Config().ReadLong("Frame/Sash/Vert", -1), 230);
    EXPECT_EQ(Config().ReadLong("Frame/Sash/Horz", -1), horz);
  }
}

// The status fields on bars of every width: what fits is kept as wanted;
// on a narrower bar the slider fields give way first, evenly, down to their
// labels, then further, and the text fields last; no field goes below its
// borders (4 here), so field 0 never gets a negative width.
TEST(StatusFields, FitIntoTheBarSliderFieldsFirst)
{
  using Widths = std::array<int, 5>;
  const Widths wanted = {-1, 250, 45, 250, 106};
  const struct {
    const char *what;
    int room;
    Widths want;
  } cases[] = {
      {"not laid out yet", 0, wanted},
      {"a negative room", -20, wanted},
      {"room to spare", 1600, wanted},
      {"exactly room", 4 + 250 + 45 + 250 + 106, wanted},
      {"one pixel short", 4 + 250 + 45 + 250 + 105, {-1, 249, 45, 250, 106}},
      {"two pixels short", 4 + 250 + 45 + 250 + 104, {-1, 249, 45, 249, 106}},
      {"640x480's bar", 600, {-1, 222, 45, 223, 106}},
      {"labels only", 4 + 122 + 45 + 122 + 106, {-1, 122, 45, 122, 106}},
      {"below the labels", 4 + 100 + 45 + 100 + 106, {-1, 100, 45, 100, 106}},
      {"slider fields at their borders", 4 + 4 + 45 + 4 + 106, {-1, 4, 45, 4, 106}},
      {"text fields shrink last", 4 + 4 + 40 + 4 + 40, {-1, 4, 40, 4, 40}},
      {"every field at its borders", 20, {-1, 4, 4, 4, 4}},
      {"narrower than that", 7, {-1, 4, 4, 4, 4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitStatusFields(wanted, c.room, 122, 4), c.want);
  }
  // A field that wants less than the least keeps what it wants.
  EXPECT_EQ(FitStatusFields({-1, 250, 2, 250, 106}, 100, 122, 4), (Widths{-1, 4, 2, 4, 86}));
}

TEST_F(FrameTest, SlidersUpdateTextsDelayAndGrid)
{
  MyFrame *frame = MakeFrame();
  struct {
    wxSlider *slider;
    long id;
    int value;
  } moves[] = {{frame->m_sliderDelay, MyFrame::ID_SLIDERDELAY, 0},
               {frame->m_sliderDelay, MyFrame::ID_SLIDERDELAY, 11},
               {frame->m_sliderThumb, MyFrame::ID_SLIDERTHUMB, 15}};
  for (const auto &move : moves) {
    move.slider->SetValue(move.value);
    wxCommandEvent event(wxEVT_SLIDER, move.id);
    event.SetEventObject(move.slider);
    event.SetInt(move.value);
    frame->ProcessWindowEvent(event);
  }
  EXPECT_EQ(frame->m_statusBar->GetStatusText(2), "12.0s");
  EXPECT_EQ(frame->m_kivora->m_slideDelay, 12000);
  EXPECT_EQ(frame->m_statusBar->GetStatusText(4), "240x240");
  EXPECT_EQ(frame->m_thumbView->m_thumbSize, 240);
}

// ---------------------------------------------------------------------------
// The category list at construction.

int CountNamed(MyKivora *kivora, const wxString &name)
{
  int count = 0;
  for (MyCategory *category : kivora->m_categories)
    if (category->m_name == name)
      ++count;
  return count;
}

TEST_F(FrameTest, NeitherCategoryFileGivesTheSevenBuiltInsOnce)
{
  MyFrame *frame = MakeFrame();
  for (const char *name : {"Locations", "CDs", "Favourites", "Albums", "Films", "Places", "People"})
    EXPECT_EQ(CountNamed(frame->m_kivora, name), 1) << name;
  EXPECT_FALSE(frame->m_kivora->m_filterModified);
  EXPECT_FALSE(frame->m_kivora->m_dataModified);
}

TEST_F(FrameTest, DefaultFileIsReadAndTheBuiltInsAddedOnce)
{
  kivora::test::WriteBytes(m_dir.File("kivoradef.ini"),
            "<categories>\r\n=||Favourites\r\n=||People\r\n=||People/Family\r\n");
  MyFrame *frame = MakeFrame();
  for (const char *name : {"Locations", "CDs", "Favourites", "Albums", "Films", "Places", "People",
                           "Family"})
    EXPECT_EQ(CountNamed(frame->m_kivora, name), 1) << name;
  EXPECT_FALSE(frame->m_kivora->m_filterModified);
  EXPECT_FALSE(frame->m_kivora->m_dataModified);
}

TEST_F(FrameTest, OwnFileIsTheWholeList)
{
  kivora::test::WriteBytes(m_dir.File("kivoradef.ini"), "<categories>\r\n=||Default only\r\n</categories>\r\n");
  kivora::test::WriteBytes(m_dir.File("kivora.ini"), "<categories>\r\n=||Mine\r\n</categories>\r\n");
  MyFrame *frame = MakeFrame();
  EXPECT_EQ(CountNamed(frame->m_kivora, "Mine"), 1);
  EXPECT_EQ(CountNamed(frame->m_kivora, "Default only"), 0);
  EXPECT_EQ(CountNamed(frame->m_kivora, "Albums"), 0);
  EXPECT_FALSE(frame->m_kivora->m_filterModified);
  EXPECT_FALSE(frame->m_kivora->m_dataModified);
}

// ---------------------------------------------------------------------------
// The close protocol.

// Answers a message box with `id` and records what it showed.
struct BoxSeen {
  wxString message, caption;
  long style = 0;
  int count = 0;
};
class AnswerBox : public wxExpectModalBase<wxMessageDialog, AnswerBox> {
 public:
  AnswerBox(int id, BoxSeen *seen) : m_id(id), m_seen(seen) {}

 protected:
  int OnInvoked(wxMessageDialog *dialog) const override
  {
    m_seen->message = dialog->GetMessage();
    m_seen->caption = dialog->GetTitle();
    m_seen->style = dialog->GetMessageDialogStyle();
    ++m_seen->count;
    return m_id;
  }

 private:
  int m_id;
  BoxSeen *m_seen;
};

const char kDataQuestion[] = "Categories assigned to data have been modified.\nDo you want to save data?";
const char kFilterQuestion[] = "Filter categories have changed.\nDo you want to save filter settings?";

struct CloseCase {
  const char *what;
  bool data, filter;
  int answer;           // wxID_YES, wxID_NO, wxID_CANCEL; 0 when no question
  const char *question; // nullptr: none
  bool iniWritten;
  bool closed;
  bool dataAfter, filterAfter;
};

TEST_F(FrameTest, CloseAsksAtMostOneQuestionAndSavesOnYes)
{
  const CloseCase cases[] = {
      {"nothing modified", false, false, 0, nullptr, false, true, false, false},
      {"both, yes", true, true, wxID_YES, kDataQuestion, true, true, false, false},
      {"both, no", true, true, wxID_NO, kDataQuestion, false, true, true, true},
      {"both, cancel", true, true, wxID_CANCEL, kDataQuestion, false, false, true, true},
      {"data only, yes", true, false, wxID_YES, kDataQuestion, true, true, false, false},
      {"filter only, yes", false, true, wxID_YES, kFilterQuestion, true, true, false, false},
      {"filter only, no", false, true, wxID_NO, kFilterQuestion, false, true, false, true},
      {"filter only, cancel", false, true, wxID_CANCEL, kFilterQuestion, false, false, false, true},
  };
  for (const CloseCase &c : cases) {
    SCOPED_TRACE(c.what);
    if (wxFileName::FileExists(m_dir.File("kivora.ini")))
      wxRemoveFile(m_dir.File("kivora.ini"));
    MyFrame *frame = MakeFrame();
    frame->m_kivora->m_dataModified = c.data;
    frame->m_kivora->m_filterModified = c.filter;
    BoxSeen seen;
    if (c.question) {
      wxTEST_DIALOG(frame->Close(), AnswerBox(c.answer, &seen));
      EXPECT_EQ(seen.count, 1);
      EXPECT_EQ(seen.message, c.question);
      EXPECT_EQ(seen.caption, "Query");
      EXPECT_TRUE(seen.style & wxCANCEL);
      EXPECT_TRUE(seen.style & wxYES_NO);
      EXPECT_TRUE(seen.style & wxICON_QUESTION);
    } else {
      frame->Close();
    }
    EXPECT_EQ(wxFileName::FileExists(m_dir.File("kivora.ini")), c.iniWritten);
    EXPECT_EQ(wxTheApp->IsScheduledForDestruction(frame), c.closed);
    EXPECT_EQ(frame->m_kivora->m_dataModified, c.dataAfter);
    EXPECT_EQ(frame->m_kivora->m_filterModified, c.filterAfter);
    DestroyFrame();
  }
}

TEST_F(FrameTest, ExitClosesWithoutQuestionOrSave)
{
  MyFrame *frame = MakeFrame();
  frame->m_kivora->m_dataModified = true;
  frame->m_kivora->m_filterModified = true;
  wxCommandEvent exit(wxEVT_MENU, MyFrame::ID_MENUEXIT);
  frame->ProcessWindowEvent(exit);
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
  EXPECT_FALSE(wxFileName::FileExists(m_dir.File("kivora.ini")));
}

// A name still in the category tree's edit box when the window is closed
// from its title bar (the focus stays in the box, so the box never ends the
// edit itself) counts as entered, as it does when the focus leaves the box:
// the rename is asked about and saved.  A name the tree refuses, or the
// unchanged one, changes nothing and asks nothing (a sibling's name is
// refused with the tree's own box, as when the focus leaves the box).
TEST_F(FrameTest, CloseTakesTheNameLeftInTheCategoryEditBox)
{
  struct Case {
    const char *what;
    const char *typed;
    bool asked;
    bool taken; // the tree says the name is taken, and the close goes on
    const char *line; // the category's line in the saved file; nullptr: no file
  } const cases[] = {
      {"a new name", "Orte", true, false, "=||Orte"},
      {"the name unchanged", "Places", false, false, nullptr},
      {"a name keys cannot hold", "Or/te", false, false, nullptr},
      {"blanks only", "   ", false, false, nullptr},
      {"a sibling's name", "people", false, true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (wxFileName::FileExists(m_dir.File("kivora.ini"))) {
      ASSERT_TRUE(wxRemoveFile(m_dir.File("kivora.ini")));
    }
    MyFrame *frame = MakeFrame();
    MyKivora &kivora = *frame->m_kivora;
    ASSERT_TRUE(kivora::test::ShowAndWait(frame));
    wxTreeCtrl *tree = frame->TreeCtrlCat;
    MyCategory *places = nullptr;
    for (MyCategory *category : kivora.m_categories)
      if (category->m_name == "Places")
        places = category;
    ASSERT_NE(places, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return places->GetId().IsOk(); }));
    ASSERT_FALSE(kivora.m_dataModified || kivora.m_filterModified);
    // The focus settles on the tree before the box opens: a late focus
    // would end the edit before the close.
    tree->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tree; }));
    kivora::test::PumpFor(std::chrono::milliseconds(100));
    wxTextCtrl *box = tree->EditLabel(places->GetId());
    ASSERT_NE(box, nullptr);
    box->ChangeValue(c.typed);

    BoxSeen seen, refusal;
    if (c.asked) {
      wxTEST_DIALOG(frame->Close(), AnswerBox(wxID_YES, &seen));
      EXPECT_EQ(seen.message, kDataQuestion);
    } else if (c.taken) {
      wxTEST_DIALOG(frame->Close(), AnswerBox(wxID_OK, &refusal));
      EXPECT_EQ(refusal.message, wxString("Category ") + c.typed + " already exists.");
      EXPECT_EQ(refusal.caption, "Stop.");
    } else {
      frame->Close();
    }
    EXPECT_EQ(seen.count, c.asked ? 1 : 0);
    EXPECT_EQ(refusal.count, c.taken ? 1 : 0);
    EXPECT_EQ(tree->GetEditControl(), nullptr);
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
    if (c.line) {
      wxFFile file(m_dir.File("kivora.ini"), "rb");
      wxString text;
      ASSERT_TRUE(file.IsOpened() && file.ReadAll(&text));
      EXPECT_NE(text.find(wxString(c.line) + "\r\n"), wxString::npos) << text;
      EXPECT_EQ(text.find("||Places\r\n"), wxString::npos) << text;
    } else {
      EXPECT_FALSE(wxFileName::FileExists(m_dir.File("kivora.ini")));
      EXPECT_EQ(places->m_name, "Places");
    }
    EXPECT_TRUE(kivora::test::CatalogueIsConsistent(kivora));
    DestroyFrame();
  }
}

TEST_F(FrameTest, FailingSaveKeepsTheWindowOpenAndReportsTheError)
{
  // A folder where the category file should go: the save cannot replace it.
  ASSERT_TRUE(wxFileName::Mkdir(m_dir.File("kivora.ini")));
  for (bool data : {false, true}) {
    SCOPED_TRACE(data ? "data question" : "filter question");
    MyFrame *frame = MakeFrame();
    frame->m_kivora->m_dataModified = data;
    frame->m_kivora->m_filterModified = true;
    BoxSeen question, error;
    wxTEST_DIALOG(frame->Close(), AnswerBox(wxID_YES, &question), AnswerBox(wxID_OK, &error));
    EXPECT_EQ(question.count, 1);
    EXPECT_EQ(error.count, 1);
    EXPECT_EQ(error.caption, "Error");
    EXPECT_TRUE(error.style & wxICON_ERROR);
    EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame));
    EXPECT_TRUE(frame->m_kivora->m_filterModified);
    DestroyFrame();
  }
  // The menu command reports the same failure.
  MyFrame *frame = MakeFrame();
  BoxSeen error;
  wxCommandEvent save(wxEVT_MENU, MyFrame::ID_MENUSAVEFILTER);
  wxTEST_DIALOG(frame->ProcessWindowEvent(save), AnswerBox(wxID_OK, &error));
  EXPECT_EQ(error.count, 1);
  EXPECT_EQ(error.caption, "Error");
}

// A category file that is there but cannot be read (a link to the memory of
// the process: its first page gives an I/O error even to root) is said once
// when the window is up, and is never replaced: the filter save fails with
// its "Error" box and the tree stays modified.
TEST_F(FrameTest, ACategoryFileThatCannotBeReadIsSaidOnceAndNeverReplaced)
{
  const wxString path = m_dir.File("kivora.ini");
  ASSERT_EQ(symlink("/proc/self/mem", path.fn_str()), 0);
  MyFrame *frame = MakeFrame();
  BoxSeen start;
  wxTEST_DIALOG(EXPECT_TRUE(PumpUntil([&] { return start.count > 0; })), AnswerBox(wxID_OK, &start));
  EXPECT_EQ(start.count, 1);
  EXPECT_EQ(start.caption, "Error");
  EXPECT_TRUE(start.style & wxICON_ERROR);
  EXPECT_NE(start.message.find(path), wxString::npos) << start.message;
  // Said once: nothing more comes.
  kivora::test::PumpFor(std::chrono::milliseconds(200));
  // Nothing was read, and none of the built-ins were added in its place.
  EXPECT_EQ(CountNamed(frame->m_kivora, "Albums"), 0);

  frame->m_kivora->m_filterModified = true;
  BoxSeen error;
  wxCommandEvent save(wxEVT_MENU, MyFrame::ID_MENUSAVEFILTER);
  wxTEST_DIALOG(frame->ProcessWindowEvent(save), AnswerBox(wxID_OK, &error));
  EXPECT_EQ(error.count, 1);
  EXPECT_EQ(error.caption, "Error");
  EXPECT_NE(error.message.find(path), wxString::npos) << error.message;
  EXPECT_TRUE(frame->m_kivora->m_filterModified);

  // The close's saves fail the same way and keep the window open.
  frame->m_kivora->m_dataModified = true;
  BoxSeen question, closeError;
  wxTEST_DIALOG(frame->Close(), AnswerBox(wxID_YES, &question), AnswerBox(wxID_OK, &closeError));
  EXPECT_EQ(closeError.count, 1);
  EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(frame));
  EXPECT_TRUE(frame->m_kivora->m_filterModified);
  char target[64] = {};
  EXPECT_GT(readlink(path.fn_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/proc/self/mem") << "the link is still there";
}

TEST_F(FrameTest, SaveDataNamesTheFoldersWhoseChangesCannotBeWritten)
{
  // A read-only folder that no CD database holds, with a changed photo.
  const wxString folder = m_dir.File("shared");
  ASSERT_TRUE(wxFileName::Mkdir(folder));
  MyFrame *frame = MakeFrame();
  MyKivora &kivora = *frame->m_kivora;
  const int index = kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(folder), false, nullptr);
  ASSERT_GE(index, 0);
  MyCategory *location = kivora.m_sortedCategories[static_cast<size_t>(index)];
  location->m_flags |= CAT_READONLY;
  auto *photo = new MyKivoraItem(folder, "a.jpg");
  kivora.m_photos.Add(photo);
  kivora.AssignCategory(location, photo, true);
  const int sea = kivora.FindOrAddCategory("||Sea", false, nullptr);
  ASSERT_GE(sea, 0);
  kivora.AssignCategory(kivora.m_sortedCategories[static_cast<size_t>(sea)], photo, false);
  ASSERT_TRUE(kivora.m_dataModified);

  BoxSeen error;
  wxCommandEvent save(wxEVT_MENU, MyFrame::ID_MENUSAVEDATA);
  wxTEST_DIALOG(frame->ProcessWindowEvent(save), AnswerBox(wxID_OK, &error));
  EXPECT_EQ(error.count, 1);
  EXPECT_EQ(error.caption, "Error");
  EXPECT_TRUE(error.style & wxICON_ERROR);
  EXPECT_NE(error.message.find(folder), wxString::npos) << error.message;
  EXPECT_TRUE(kivora.m_dataModified);
}

// A drop of many paths: folders and files of folders, a folder dropped
// twice, files of a medium's folder (whose CD database question is
// answered No), a file of a folder whose path no key can hold, a file of
// "/" and a name without a folder.  Each folder is added once, in the order
// dropped, so each question and each refusal comes once.
TEST_F(FrameTest, ADropAddsEachFolderOnceInTheOrderDropped)
{
  const wxString disk = m_dir.File("disk");
  for (const char *folder : {"/a", "/b", "/card/DCIM", "/x|y"})
    ASSERT_TRUE(wxFileName::Mkdir(disk + folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  MyFrame *frame = MakeFrame();
  MyKivora &kivora = *frame->m_kivora;
  const wxString card = disk + "/card";
  frame->m_treeCat->m_volumeIdOf = [&](const wxString &path, wxString *drive) -> wxString {
    if (path != card && !path.StartsWith(card + "/"))
      return wxString();
    if (drive)
      *drive = card;
    return "CARD#00000001" + path.substr(card.length());
  };
  std::vector<wxString> dropped = {disk + "/a", disk + "/a/1.jpg", disk + "/b/1.jpg",
                                   disk + "/b/2.jpg"};
  for (int i = 0; i < 20; ++i)
    dropped.push_back(disk + wxString::Format("/card/DCIM/%d.jpg", i));
  dropped.push_back(disk + "/a/");
  dropped.push_back(disk + "/card/DCIM//");
  dropped.push_back(disk + "/x|y/1.jpg");
  dropped.push_back(disk + "/x|y/2.jpg");
  dropped.push_back("/kivora-not-there.jpg");
  dropped.push_back("nofolder.jpg");
  dropped.push_back(disk + "/b");

  // Every box is seen; the question is answered No, the refusal OK.
  struct Boxes {
    std::vector<wxString> captions;
  } boxes;
  class AnswerAll : public wxExpectModalBase<wxMessageDialog, AnswerAll> {
   public:
    explicit AnswerAll(Boxes *boxes) : m_boxes(boxes) {}

   protected:
    int OnInvoked(wxMessageDialog *dialog) const override
    {
      m_boxes->captions.push_back(dialog->GetTitle());
      return dialog->GetTitle() == "Query" ? wxID_NO : wxID_OK;
    }

   private:
    Boxes *m_boxes;
  };
  // The event owns the array of names (it deletes it).
  auto *files = new wxString[dropped.size()];
  std::copy(dropped.begin(), dropped.end(), files);
  wxDropFilesEvent drop(wxEVT_DROP_FILES, static_cast<int>(dropped.size()), files);
  drop.SetEventObject(frame);
  // Each expectation is one box: the question of the medium's folder, the
  // refusal of "x|y".  The file of "/" has an empty folder, passed over.
  wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(drop), AnswerAll(&boxes), AnswerAll(&boxes));
  EXPECT_EQ(boxes.captions, (std::vector<wxString>{"Query", "Error"}));

  const auto location = [&](const wxString &folder) {
    MyCategory probe("dir||Locations/" + FolderToCategoryPath(folder), nullptr);
    return kivora.m_sortedCategories.Index(&probe) >= 0;
  };
  for (const char *folder : {"/a", "/b", "/card/DCIM"})
    EXPECT_TRUE(location(disk + folder)) << folder;
  for (const MyCategory *category : kivora.m_categories)
    EXPECT_FALSE(category->GetFolderPath().StartsWith(disk + "/x")) << category->GetPath();
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(kivora));
  kivora.m_dataModified = false;
  kivora.m_filterModified = false;
}

// ---------------------------------------------------------------------------
// Window state written at destruction.

TEST_F(FrameTest, NormalStateWritesGeometrySashesAndSliders)
{
  MyFrame *frame = MakeFrame();
  ASSERT_TRUE(kivora::test::ShowAndWait(frame));
  frame->m_sliderDelay->SetValue(2);
  frame->m_sliderThumb->SetValue(9);
  const int vert = frame->SplitterWindow2->GetSashPosition();
  const int horz = frame->SplitterWindow1->GetSashPosition();
  const wxSize size = frame->GetSize();
  DestroyFrame();
  EXPECT_EQ(Config().ReadLong("Frame/ShowState", -1), 0);
  EXPECT_EQ(Config().ReadLong("Frame/Width", -1), size.GetWidth());
  EXPECT_EQ(Config().ReadLong("Frame/Height", -1), size.GetHeight());
  EXPECT_TRUE(Config().HasEntry("Frame/X"));
  EXPECT_TRUE(Config().HasEntry("Frame/Y"));
  EXPECT_EQ(Config().ReadLong("Frame/Sash/Vert", -1), vert);
  EXPECT_EQ(Config().ReadLong("Frame/Sash/Horz", -1), horz);
  EXPECT_FALSE(Config().HasEntry("Frame/Sash/Vert1"));
  EXPECT_EQ(Config().ReadLong("Frame/Slider/Delay", -1), 2);
  EXPECT_EQ(Config().ReadLong("Frame/Slider/Thumb", -1), 9);
}

// A stored place and size the display cannot show: the size is cut down to
// the display's work area (past 32767 pixels GTK cannot make the window and
// complains), a place from which the window would stick out of the work
// area (kept from a larger screen) is moved the least that brings all of it
// on the area, a place that would leave the whole window off every display
// goes to the system's choice; what fits is taken as stored.
TEST_F(FrameTest, StoredGeometryIsKeptOnTheDisplay)
{
  const wxRect area = wxDisplay(0u).GetClientArea();
  const wxRect screen = wxDisplay(0u).GetGeometry();
  ASSERT_GT(area.width, 900);
  ASSERT_GT(area.height, 700);
  const int right = area.GetRight() + 1, bottom = area.GetBottom() + 1;
  const struct {
    const char *what;
    long x, y, width, height;
    wxPoint want; // the window's place; wxDefaultPosition: any on the display
    int wantWidth, wantHeight;
  } cases[] = {
      {"what fits", 30, 20, 900, 700, wxPoint(30, 20), 900, 700},
      {"wider and taller than GTK makes windows", area.x, area.y, 100000, 100000, area.GetPosition(),
       area.width, area.height},
      {"larger than the display", 0, 0, area.width + 300, area.height + 200, area.GetPosition(), area.width,
       area.height},
      {"past the right edge", right - 100, area.y + 20, 900, 700, wxPoint(right - 900, area.y + 20), 900, 700},
      {"past the bottom edge", area.x + 30, bottom - 50, 900, 700, wxPoint(area.x + 30, bottom - 700), 900,
       700},
      {"past the right and bottom edges", right - 10, bottom - 10, 900, 700,
       wxPoint(right - 900, bottom - 700), 900, 700},
      {"left of and above the area, by part of the window", area.x - 400, area.y - 300, 900, 700,
       area.GetPosition(), 900, 700},
      {"right of and below the display", screen.GetRight() + 100, screen.GetBottom() + 100, 900, 700,
       wxDefaultPosition, 900, 700},
      {"left of and above the display", -5000, -5000, 900, 700, wxDefaultPosition, 900, 700},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    kivora::test::ResetConfig();
    Config().Write("Frame/ShowState", 0L);
    Config().Write("Frame/X", c.x);
    Config().Write("Frame/Y", c.y);
    Config().Write("Frame/Width", c.width);
    Config().Write("Frame/Height", c.height);
    MyFrame *frame = MakeFrame();
    ASSERT_TRUE(kivora::test::ShowAndWait(frame));
    EXPECT_TRUE(PumpUntil([frame] { return !frame->SashesPending(); }));
    const wxRect rect = frame->GetRect();
    EXPECT_EQ(rect.width, c.wantWidth);
    EXPECT_EQ(rect.height, c.wantHeight);
    if (c.want != wxDefaultPosition) {
      EXPECT_EQ(rect.GetPosition(), c.want);
      EXPECT_TRUE(area.Contains(rect));
    } else {
      EXPECT_TRUE(screen.Intersects(rect)) << rect.x << "," << rect.y;
    }
    DestroyFrame();
  }
}

// Sizes and sash positions that no window of the display shows (written by
// hand, or stored at a larger screen's size) still give a window of its
// minimum size or more, with every pane on it: the thumbnail grid keeps its
// least width, the information pane what its pages need, and GTK squeezes no
// control (its complaints fail the test).  What fits comes back as stored.
TEST_F(FrameTest, StoredSizesAndSashesThatFitNoWindowStillShowEveryPane)
{
  const struct {
    const char *what;
    long width, height, vert, horz;
    int wantWidth, wantHeight; // 0: not checked
    int wantVert, wantHorz;
  } cases[] = {
      {"what fits", 900, 700, 230, 330, 900, 700, 230, 330},
      {"a size of no pixels", 0, 0, 210, 250, MyFrame::kLeastWidth, MyFrame::kLeastHeight, 210, 250},
      {"a size of one pixel", 1, 1, 210, 250, MyFrame::kLeastWidth, MyFrame::kLeastHeight, 210, 250},
      {"a negative size", -500, -300, 210, 310, 0, 0, 210, 310},
      // A position no pane can keep gives the default.
      {"sashes past the window", 900, 700, 100000, 100000, 900, 700, 210, 310},
      {"sashes of a larger screen", 900, 700, 2400, 1300, 900, 700, 210, 310},
      {"sashes at the window's edge", 900, 700, 890, 690, 900, 700, 210, 310},
      {"sashes at nothing", 900, 700, 0, 0, 900, 700, 210, 310},
      {"negative sashes", 900, 700, -5, -100000, 900, 700, 210, 310},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    kivora::test::ResetConfig();
    Config().Write("Frame/ShowState", 0L);
    Config().Write("Frame/X", 10L);
    Config().Write("Frame/Y", 10L);
    Config().Write("Frame/Width", c.width);
    Config().Write("Frame/Height", c.height);
    Config().Write("Frame/Sash/Vert", c.vert);
    Config().Write("Frame/Sash/Horz", c.horz);
    MyFrame *frame = MakeFrame();
    ASSERT_TRUE(kivora::test::ShowAndWait(frame));
    EXPECT_TRUE(PumpUntil([frame] { return !frame->SashesPending(); }));
    const wxSize size = frame->GetSize();
    EXPECT_GE(size.GetWidth(), MyFrame::kLeastWidth);
    EXPECT_GE(size.GetHeight(), MyFrame::kLeastHeight);
    if (c.wantWidth) {
      EXPECT_EQ(size, wxSize(c.wantWidth, c.wantHeight));
    }
    // The grid keeps its page's least width, the information pane what its
    // pages' controls need, the tree panel what its content needs where the
    // window has room for both.
    EXPECT_GE(frame->NotebookThumbs->GetSize().GetWidth(), frame->ScrollWinThumbs->GetMinSize().GetWidth());
    ExpectLeftColumnPanesWhole(frame);
    EXPECT_EQ(frame->SplitterWindow2->GetSashPosition(), c.wantVert);
    EXPECT_EQ(frame->SplitterWindow1->GetSashPosition(), HorzShown(frame, c.wantHorz));
    if (size.GetHeight() > MyFrame::kLeastHeight) {
      EXPECT_EQ(frame->SplitterWindow1->GetSashPosition(), c.wantHorz) << "a window with room for both";
    }
    const int vert = frame->SplitterWindow2->GetSashPosition();
    const int horz = frame->SplitterWindow1->GetSashPosition();
    DestroyFrame();
    // What the window showed is what the next start gets.
    EXPECT_EQ(Config().ReadLong("Frame/Sash/Vert", -1), vert);
    EXPECT_EQ(Config().ReadLong("Frame/Sash/Horz", -1), horz);
  }
}

TEST_F(FrameTest, FullScreenStateWritesItsOwnSashKeysOnly)
{
  Config().Write("Frame/Width", 777L);
  MyFrame *frame = MakeFrame();
  ASSERT_TRUE(kivora::test::ShowAndWait(frame));
  wxCommandEvent toggle(wxEVT_MENU, MyFrame::ID_FULLSCREEN);
  frame->ProcessWindowEvent(toggle);
  ASSERT_TRUE(frame->IsFullScreen());
  kivora::test::PumpFor(kivora::test::milliseconds(100));
  DestroyFrame();
  EXPECT_EQ(Config().ReadLong("Frame/ShowState", -1), 2);
  EXPECT_TRUE(Config().HasEntry("Frame/Sash/Vert2"));
  EXPECT_TRUE(Config().HasEntry("Frame/Sash/Horz2"));
  EXPECT_FALSE(Config().HasEntry("Frame/Sash/Vert"));
  EXPECT_EQ(Config().ReadLong("Frame/Width", -1), 777);
  EXPECT_FALSE(Config().HasEntry("Frame/X"));
}

// The frame keeps the theme's font as its own, for the paints beneath the
// views; nothing shows it: a plain frame has the same, and a window made
// under either has the same font.
TEST_F(FrameTest, TheFrameHasTheThemesFontAndItsChildrenKeepTheirs)
{
  MyFrame *frame = MakeFrame();
  wxFrame *plain = new wxFrame(nullptr, wxID_ANY, "plain");
  EXPECT_EQ(frame->GetFont(), plain->GetFont());
  wxPanel *under = new wxPanel(frame), *underPlain = new wxPanel(plain);
  EXPECT_EQ(under->GetFont(), underPlain->GetFont());
  EXPECT_EQ(frame->m_statusBar->GetFont(), (new wxStatusBar(plain))->GetFont());
  plain->Destroy();
  under->Destroy();
}

// An idle pass of the main window sends no update-UI event to its windows:
// none handles one, and each would travel up through the window's parents
// at every idle event, that is at every step of the catalogue's work.  A
// window that asks for them still gets them.
TEST_F(FrameTest, AnIdlePassSendsUpdateUIEventsOnlyToWindowsThatAskForThem)
{
  MyFrame *frame = MakeFrame();
  wxPanel *asking = new wxPanel(frame->PanelTreeCat);
  asking->SetExtraStyle(asking->GetExtraStyle() | wxWS_EX_PROCESS_UI_UPDATES);
  ASSERT_TRUE(kivora::test::ShowAndWait(frame));
  class Count : public wxEventFilter {
   public:
    Count() { wxEvtHandler::AddFilter(this); }
    ~Count() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent &event) override
    {
      if (event.GetEventType() == wxEVT_UPDATE_UI)
        ++updates[event.GetEventObject()];
      return Event_Skip;
    }
    std::map<wxObject *, int> updates;
  } count;
  wxTheApp->ProcessIdle();
  EXPECT_EQ(count.updates[asking], 1);
  count.updates.erase(asking);
  EXPECT_TRUE(count.updates.empty()) << count.updates.size() << " other windows";
}

// The pixels of `area` of `window` as the X server holds them.
wxImage Grab(wxWindow *window, const wxRect &area)
{
  wxBitmap bitmap(area.GetSize());
  {
    wxMemoryDC memory(bitmap);
    wxClientDC client(window);
    memory.Blit(0, 0, area.width, area.height, &client, area.x, area.y);
  }
  return bitmap.ConvertToImage();
}

bool SamePixels(const wxImage &a, const wxImage &b)
{
  return a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

// The splitters draw their sashes only at paints that reach them: a paint of
// a part of the sash, or of an area that crosses it, draws it whole again
// over whatever was drawn there; one of a window beside it leaves it as it
// is.
TEST_F(FrameTest, EachSashIsDrawnAgainByEveryPaintThatReachesIt)
{
  MyFrame *frame = MakeFrame();
  ASSERT_TRUE(kivora::test::ShowAndWait(frame));
  ASSERT_TRUE(kivora::test::WaitForSteadySize(frame));
  for (wxSplitterWindow *splitter : {frame->SplitterWindow2, frame->SplitterWindow1}) {
    SCOPED_TRACE(splitter->GetName().utf8_string());
    const bool vertical = splitter->GetSplitMode() == wxSPLIT_VERTICAL;
    const wxSize size = splitter->GetClientSize();
    const int at = splitter->GetSashPosition(), width = splitter->GetSashSize();
    ASSERT_GT(width, 0);
    const wxRect sash = vertical ? wxRect(at, 0, width, size.y) : wxRect(0, at, size.x, width);
    splitter->Refresh();
    splitter->Update();
    const wxImage drawn = Grab(splitter, sash);
    const wxRect paints[] = {
        vertical ? wxRect(at, size.y / 2, width, 10) : wxRect(size.x / 2, at, 10, width), // a part of it
        vertical ? wxRect(at - 20, 40, 40, 30) : wxRect(40, at - 20, 30, 40),             // across it
        sash,
    };
    for (const wxRect &paint : paints) {
      {
        wxClientDC dc(splitter);
        dc.SetBrush(*wxRED_BRUSH);
        dc.SetPen(*wxRED_PEN);
        dc.DrawRectangle(paint.Intersect(sash));
      }
      ASSERT_FALSE(SamePixels(Grab(splitter, sash), drawn)) << "the red was not drawn: nothing to check";
      splitter->RefreshRect(paint, false);
      splitter->Update();
      EXPECT_TRUE(SamePixels(Grab(splitter, sash), drawn))
          << "paint at " << paint.x << "," << paint.y << " " << paint.width << "x" << paint.height;
    }
  }
}

TEST_F(FrameTest, ScreenshotAtDefaultSize)
{
  MyFrame *frame = MakeFrame();
  ASSERT_TRUE(kivora::test::ShowAndWait(frame));
  frame->SendSizeEvent();
  kivora::test::PumpFor(kivora::test::milliseconds(300));
  // The sliders lie inside their fields and are tall enough to be drawn.
  wxRect field;
  ASSERT_TRUE(frame->m_statusBar->GetFieldRect(1, field));
  EXPECT_GE(frame->m_sliderDelay->GetSize().GetHeight(), 20);
  EXPECT_FALSE(kivora::test::SaveScreenshot(frame, "frame_default").empty());
  EXPECT_FALSE(kivora::test::SaveScreenshot(frame->m_statusBar, "frame_statusbar").empty());
}

} // namespace
