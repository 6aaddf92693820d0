// The GUI harness under a window manager (tests/support/on-display.sh starts
// openbox for every *_wm_test): the manager runs, frames the windows it is
// given, and ShowAndWait returns only once it has settled a window's size.
#include "support/gui.h"

#include <wx/frame.h>
#include <wx/utils.h>

#include <cstdio>
#include <string>

namespace {

using kivora::test::PumpUntil;
using kivora::test::ShowAndWait;
using std::chrono::milliseconds;

// The output of a shell command, or "" when it could not be run.
std::string Output(const char *command)
{
  std::string text;
  if (FILE *pipe = popen(command, "r")) {
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

TEST(HarnessUnderWindowManager, OpenboxManagesTheScreen)
{
  EXPECT_TRUE(kivora::test::UnderWindowManager());
  const std::string check = Output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
  EXPECT_NE(check.find("window id"), std::string::npos) << check;
}

TEST(HarnessUnderWindowManager, AShownFrameIsFramedAndKeepsItsSize)
{
  wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "managed", wxDefaultPosition, wxDefaultSize);
  frame->SetClientSize(400, 300);
  ASSERT_TRUE(ShowAndWait(frame));
  EXPECT_EQ(frame->GetClientSize(), wxSize(400, 300));
  // The manager's frame tells the toolkit of its borders: the outer size
  // includes a title bar then.  The manager tells it when it gets to it,
  // which on a loaded machine may be seconds after the size settled.
  EXPECT_TRUE(PumpUntil([frame] { return frame->GetSize().GetHeight() > 300; }, milliseconds(15000)))
      << frame->GetSize().GetHeight();

  // A size request is carried out by the manager; the size is steady after.
  frame->SetClientSize(500, 350);
  EXPECT_TRUE(kivora::test::WaitForSteadySize(frame));
  EXPECT_EQ(frame->GetClientSize(), wxSize(500, 350));
  frame->Destroy();
}

} // namespace
