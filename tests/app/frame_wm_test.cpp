// The main window under a window manager (openbox, started for every
// *_wm_test): what the manager does to the frame after it is shown (framing,
// a passing size of its decorations alone, its minimum size, the requested or
// maximised size) must not move the sashes read from the settings, leave the
// status-bar sliders where the fields were before, cut the status texts or
// make GTK complain (the harness fails a test on every GTK warning).
#include "frame_fixture.h"

#include <wx/config.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>
#include <wx/statusbr.h>

#include <string>

#include "app/frame.h"
#include "views/frameids.h"

namespace {

using kivora::test::PumpFor;
using kivora::test::PumpUntil;
using kivora::test::WaitForSteadySize;
using std::chrono::milliseconds;

class FrameUnderWindowManager : public kivora::test::FrameFixture {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(kivora::test::UnderWindowManager());
    FrameFixture::SetUp();
  }
  // A frame shown and settled: the manager is done with it and the frame has
  // given the splitters their positions at its final size.
  MyFrame *StartFrame()
  {
    MakeFrame();
    EXPECT_TRUE(kivora::test::ShowAndWait(m_frame));
    EXPECT_TRUE(PumpUntil([this] { return !m_frame->SashesPending(); }, milliseconds(8000)));
    return m_frame;
  }
  static wxConfigBase &Config() { return *wxConfigBase::Get(false); }

  // Each slider lies in the right part of its field as the status bar is
  // now: right of its label, inside the field, and reaching to 2 pixels
  // before the field's end.
  void ExpectSlidersOnTheirFields(const char *when)
  {
    SCOPED_TRACE(when);
    wxStatusBar *bar = m_frame->m_statusBar;
    const struct {
      int field;
      wxSlider *slider;
    } places[] = {{1, m_frame->m_sliderDelay}, {3, m_frame->m_sliderThumb}};
    for (const auto &place : places) {
      SCOPED_TRACE("field " + std::to_string(place.field));
      wxRect field;
      ASSERT_TRUE(bar->GetFieldRect(place.field, field));
      const wxRect slider = place.slider->GetRect();
      const int label = bar->GetTextExtent(bar->GetStatusText(place.field)).GetWidth();
      EXPECT_TRUE(place.slider->IsShown());
      EXPECT_GE(slider.x, field.x + label) << "the slider covers its label";
      EXPECT_EQ(slider.GetRight(), field.GetRight() - 2);
      EXPECT_GE(slider.y, field.y);
      EXPECT_LE(slider.GetBottom(), field.GetBottom());
    }
  }

};

// Three close-and-start rounds give back exactly the stored positions, in the
// normal and in the maximised state.
TEST_F(FrameUnderWindowManager, SashesComeBackExactlyRoundAfterRound)
{
  struct Case {
    const char *what;
    long state;
    const char *vertKey;
    const char *horzKey;
    long vert, horz;
  } const cases[] = {
      {"normal", 0, "Frame/Sash/Vert", "Frame/Sash/Horz", 328, 337},
      {"normal, default sashes", 0, "Frame/Sash/Vert", "Frame/Sash/Horz", 210, 310},
      {"maximised", 1, "Frame/Sash/Vert1", "Frame/Sash/Horz1", 328, 337},
      {"maximised, wide", 1, "Frame/Sash/Vert1", "Frame/Sash/Horz1", 600, 500},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kivora::test::ResetConfig();
    Config().Write("Frame/ShowState", c.state);
    Config().Write("Frame/X", 40L);
    Config().Write("Frame/Y", 30L);
    Config().Write("Frame/Width", 900L);
    Config().Write("Frame/Height", 700L);
    Config().Write(c.vertKey, c.vert);
    Config().Write(c.horzKey, c.horz);
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      MyFrame *frame = StartFrame();
      EXPECT_EQ(frame->IsMaximized(), c.state == 1);
      if (c.state == 0) {
        EXPECT_EQ(frame->GetSize(), wxSize(900, 700));
      }
      EXPECT_EQ(frame->SplitterWindow2->GetSashPosition(), c.vert);
      EXPECT_EQ(frame->SplitterWindow1->GetSashPosition(), c.horz);
      DestroyFrame();
      EXPECT_EQ(Config().ReadLong("Frame/ShowState", -1), c.state);
      EXPECT_EQ(Config().ReadLong(c.vertKey, -1), c.vert);
      EXPECT_EQ(Config().ReadLong(c.horzKey, -1), c.horz);
    }
  }
}

// Closed before the manager has settled its size, the window writes the
// positions it was given, not those of a passing size.
TEST_F(FrameUnderWindowManager, ClosedAtOnceItKeepsTheStoredSashes)
{
  Config().Write("Frame/Sash/Vert", 333L);
  Config().Write("Frame/Sash/Horz", 222L);
  m_frame = new MyFrame(nullptr, wxID_ANY);
  m_frame->Show();
  PumpFor(milliseconds(30));
  EXPECT_TRUE(m_frame->SashesPending());
  DestroyFrame();
  EXPECT_EQ(Config().ReadLong("Frame/Sash/Vert", -1), 333);
  EXPECT_EQ(Config().ReadLong("Frame/Sash/Horz", -1), 222);
}

// After the start, every resize, maximising and full screen, the sliders sit
// on the fields as the status bar has them then, at once (no further resize
// needed).
TEST_F(FrameUnderWindowManager, SlidersFollowTheStatusBarAtEverySize)
{
  MyFrame *frame = StartFrame();
  ExpectSlidersOnTheirFields("after the start");

  const wxSize sizes[] = {{1000, 750}, {700, 500}, {1101, 640}, {900, 700}};
  for (const wxSize &size : sizes) {
    frame->SetSize(size);
    EXPECT_TRUE(WaitForSteadySize(frame));
    PumpFor(milliseconds(50));
    ExpectSlidersOnTheirFields(("resized to " + std::to_string(size.x) + "x" + std::to_string(size.y)).c_str());
  }

  frame->Maximize(true);
  EXPECT_TRUE(PumpUntil([frame] { return frame->IsMaximized(); }));
  EXPECT_TRUE(WaitForSteadySize(frame));
  ExpectSlidersOnTheirFields("maximised");
  frame->Maximize(false);
  EXPECT_TRUE(PumpUntil([frame] { return !frame->IsMaximized(); }));
  EXPECT_TRUE(WaitForSteadySize(frame));
  ExpectSlidersOnTheirFields("restored");

  wxCommandEvent toggle(wxEVT_MENU, MyFrame::ID_FULLSCREEN);
  frame->ProcessWindowEvent(toggle);
  EXPECT_TRUE(PumpUntil([frame] { return frame->IsFullScreen(); }));
  EXPECT_TRUE(WaitForSteadySize(frame));
  frame->ProcessWindowEvent(toggle);
  EXPECT_TRUE(PumpUntil([frame] { return !frame->IsFullScreen(); }));
  EXPECT_TRUE(WaitForSteadySize(frame));
  PumpFor(milliseconds(100));
  ExpectSlidersOnTheirFields("after full screen");
  EXPECT_FALSE(kivora::test::SaveScreenshot(frame->m_statusBar, "frame_wm_statusbar").empty());
}

// Every text the delay and size fields can show fits its field whole (the
// status bar marks a text it had to cut with an ellipsis when it draws it),
// beside the size grip too.
TEST_F(FrameUnderWindowManager, StatusTextsAreNeverCut)
{
  MyFrame *frame = StartFrame();
  const struct {
    wxSlider *slider;
    int count;
    int field;
  } sliders[] = {{frame->m_sliderDelay, MyFrame::kDelayCount, 2},
                 {frame->m_sliderThumb, MyFrame::kThumbCount, 4}};
  for (const auto &s : sliders)
    for (int i = 0; i < s.count; ++i) {
      SCOPED_TRACE("field " + std::to_string(s.field) + ", position " + std::to_string(i));
      s.slider->SetValue(i);
      wxCommandEvent moved(wxEVT_SLIDER, s.slider->GetId());
      moved.SetEventObject(s.slider);
      moved.SetInt(i);
      frame->ProcessWindowEvent(moved);
      frame->m_statusBar->Refresh();
      frame->m_statusBar->Update();
      PumpFor(milliseconds(30));
      EXPECT_FALSE(frame->m_statusBar->GetField(s.field).IsEllipsized())
          << frame->m_statusBar->GetStatusText(s.field).utf8_str();
    }
}

// The left column is never narrower than its rows need: neither a stored
// sash below that (it gives the default) nor one dragged there (the sash
// stops).  Before, both went down to 150 pixels: the find box got 10 pixels,
// the filter page's last buttons were cut, and GTK complained of the find
// box and the check boxes (which fails the test through the harness).
TEST_F(FrameUnderWindowManager, TheLeftColumnKeepsTheWidthOfItsRows)
{
  Config().Write("Frame/ShowState", 0L);
  Config().Write("Frame/Width", 900L);
  Config().Write("Frame/Height", 700L);
  Config().Write("Frame/Sash/Vert", 150L);
  MyFrame *frame = StartFrame();
  EXPECT_EQ(frame->SplitterWindow2->GetSashPosition(), 210);

  frame->SplitterWindow2->SetSashPosition(150);
  PumpFor(milliseconds(100));
  const int column = frame->SplitterWindow2->GetSashPosition();
  EXPECT_GT(column, 150);
  EXPECT_EQ(frame->SplitterWindow1->GetSize().GetWidth(), column);

  // The last control of each row ends inside its pane, on every page.
  const struct {
    wxWindow *pane;
    long lastOfRow;
    int page; // of the information notebook, -1 for the tree panel
  } rows[] = {
      {frame->PanelTreeCat, MyFrameIds::ID_BITMAPBUTTONUNASSIGN, -1},
      {frame->PanelDetails, MyFrameIds::ID_BITMAPBUTTONREMOVECAT, 1},
      {frame->PanelFilter, MyFrameIds::ID_BITMAPBUTTONREMOVEFILTER, 3},
      {frame->PanelFilter, MyFrameIds::ID_BITMAPBUTTONREMOVEEXCLUDE, 3},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.lastOfRow);
    if (row.page >= 0)
      frame->NotebookInfo->SetSelection(row.page);
    PumpFor(milliseconds(100));
    wxWindow *last = row.pane->FindWindow(row.lastOfRow);
    ASSERT_NE(last, nullptr);
    EXPECT_LE(last->GetRect().GetRight(), row.pane->GetClientSize().GetWidth() - 1);
    EXPECT_GT(last->GetRect().GetLeft(), 0);
  }
  EXPECT_FALSE(kivora::test::SaveScreenshot(frame, "frame_wm_narrow_column").empty());
}

// A sash dragged to the edge of its splitter takes a pane out of the split
// (the toolkit's rule for a least pane size of 0, whatever the panes' own
// minimum sizes); it comes back at once.  Before, it stayed gone for the
// rest of the session, and no command shows it again: the information pane,
// the whole left column with the category tree, or the grid.
TEST_F(FrameUnderWindowManager, APaneDraggedOutOfItsSplitComesBack)
{
  MyFrame *frame = StartFrame();
  struct Case {
    const char *what;
    wxSplitterWindow *split;
    bool toFarEdge;   // to the right or bottom edge, else the left or top
    wxWindow *pane;   // the pane the drag takes away
  } const cases[] = {
      {"the information pane, to the bottom", frame->SplitterWindow1, true, frame->NotebookInfo},
      {"the left column, to the left", frame->SplitterWindow2, false, frame->SplitterWindow1},
      {"the grid, to the right", frame->SplitterWindow2, true, frame->NotebookThumbs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const bool vertical = c.split->GetSplitMode() == wxSPLIT_VERTICAL;
    const wxSize client = c.split->GetClientSize();
    const int across = (vertical ? client.GetHeight() : client.GetWidth()) / 2;
    const int along = c.split->GetSashPosition() + c.split->GetSashSize() / 2;
    const int edge = c.toFarEdge ? (vertical ? client.GetWidth() : client.GetHeight()) + 40 : -40;
    const auto point = [&](int position) {
      return c.split->ClientToScreen(vertical ? wxPoint(position, across) : wxPoint(across, position));
    };
    wxUIActionSimulator mouse;
    mouse.MouseMove(point(along));
    PumpFor(milliseconds(100));
    mouse.MouseDown();
    PumpFor(milliseconds(100));
    for (int step = 1; step <= 8; ++step) {
      mouse.MouseMove(point(along + (edge - along) * step / 8));
      PumpFor(milliseconds(50));
    }
    mouse.MouseUp();
    PumpFor(milliseconds(300));
    EXPECT_TRUE(PumpUntil([&] { return c.split->IsSplit() && c.pane->IsShown(); }, milliseconds(3000)))
        << "the pane is gone";
    const wxSize least = c.pane->GetEffectiveMinSize();
    EXPECT_GE(vertical ? c.pane->GetSize().GetWidth() : c.pane->GetSize().GetHeight(),
              std::max(1, vertical ? least.GetWidth() : least.GetHeight()));
  }
  // The information pane came back as high as its pages' rows need: the
  // filter page's lowest button ends inside the page.
  frame->NotebookInfo->SetSelection(3);
  PumpFor(milliseconds(100));
  const wxWindow *last = frame->PanelFilter->FindWindow(MyFrameIds::ID_BITMAPBUTTONREMOVEEXCLUDE);
  ASSERT_NE(last, nullptr);
  EXPECT_LE(last->GetRect().GetBottom(), frame->PanelFilter->GetClientSize().GetHeight() - 1);
  EXPECT_FALSE(kivora::test::SaveScreenshot(frame, "frame_wm_panes_back").empty());
}

} // namespace
