// The program itself, started from a copy of its program folder under a
// window manager (openbox), shown, used a little and closed the way a user
// closes it (Alt+F4, the manager's close): GTK prints no warning and no
// critical on its error output during the whole session, and the window
// state it writes brings the same sash positions back at the next start.
#include "support/gui.h"
#include "support/journey.h"

#include <chrono>
#include <string>

namespace {

using kivora::test::Journey;
using kivora::test::ReadSetting;
using kivora::test::ScreenWindow;
using kivora::test::ToolkitComplaints;

TEST(SessionUnderWindowManager, NoGtkComplaintsFromStartToCloseAndTheSashesComeBack)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  struct Case {
    const char *what;
    const char *settings;
    const char *vertKey;
    const char *horzKey;
    long vert, horz;
  } const cases[] = {
      {"normal", "[Frame]\nShowState=0\nX=30\nY=20\nWidth=900\nHeight=700\n[Frame/Sash]\nVert=328\nHorz=337\n",
       "Frame/Sash/Vert", "Frame/Sash/Horz", 328, 337},
      {"German", "[Default]\nLanguage=88\n[Frame]\nShowState=0\n", "Frame/Sash/Vert",
       "Frame/Sash/Horz", 210, 310},
      {"maximised",
       "[Frame]\nShowState=1\nX=30\nY=20\nWidth=900\nHeight=700\n[Frame/Sash]\nVert1=328\nHorz1=337\n",
       "Frame/Sash/Vert1", "Frame/Sash/Horz1", 328, 337},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Journey journey(std::string("session-") + c.what);
    const wxString cfg = journey.ProgramFile("kivora.cfg");
    ASSERT_TRUE(kivora::test::WriteBytes(cfg, std::string(c.settings)));
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ASSERT_TRUE(journey.Start());
      const ScreenWindow window = journey.WaitForWindow("Kivora", wxSize(400, 300));
      EXPECT_TRUE(window.IsOk());
      // Time for the manager's framing and the program's idle work.
      journey.Wait(std::chrono::milliseconds(2000));
      const bool ended = window.IsOk() && journey.CloseWithAltF4(window);
      EXPECT_TRUE(ended) << "the program did not end after Alt+F4";
      const std::string output = journey.Log();
      EXPECT_EQ(ToolkitComplaints(output), "") << output;
      if (!ended)
        break; // the journey ends the program; on to the next case
      EXPECT_EQ(ReadSetting(cfg, c.vertKey), c.vert);
      EXPECT_EQ(ReadSetting(cfg, c.horzKey), c.horz);
    }
  }
}

} // namespace
