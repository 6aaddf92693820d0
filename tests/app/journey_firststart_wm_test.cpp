// A first start as a user meets it: the program, started from a fresh copy of
// its folder, shows the Options dialog on its first page; German is chosen
// in the language list and the dialog closed with OK; the main window opens,
// and after Alt+F4 the settings file holds the language and the window
// state, so that the next start opens the main window without the dialog.
// A settings file too large to read is not replaced at the end of the run.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "settings/settings.h"
#include "support/files.h"
#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::CountPixels;
using kivora::test::IsGridGround;
using kivora::test::Journey;
using kivora::test::ReadSetting;
using kivora::test::ScreenWindow;
using std::chrono::milliseconds;

bool Blueish(unsigned char r, unsigned char, unsigned char b) { return b > r + 80; }

// The main window's grid (the right pane) shows its grey ground at its
// middle, and the category tree (the upper left pane) its white one.
void ExpectMainWindowDrawn(const wxImage &screen, const ScreenWindow &frame)
{
  const wxRect grid(frame.rect.x + frame.rect.width * 3 / 5, frame.rect.y + frame.rect.height / 3, 100, 100);
  EXPECT_EQ(CountPixels(screen, grid, IsGridGround), 100 * 100) << "the grid's ground is not drawn";
  const wxRect tree(frame.rect.x + 20, frame.rect.y + 150, 120, 60);
  EXPECT_GT(CountPixels(screen, tree, [](unsigned char r, unsigned char g, unsigned char b) {
              return r == 255 && g == 255 && b == 255;
            }),
            120 * 60 / 2)
      << "the tree's ground is not drawn";
}

TEST(FirstStartJourney, OptionsFirstPageLanguageOkThenTheMainWindow)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("firststart");
  const wxString cfg = journey.ProgramFile("kivora.cfg");
  ASSERT_FALSE(wxFileName::FileExists(cfg));
  ASSERT_TRUE(journey.Start());

  const ScreenWindow options = journey.WaitForWindow("Options", wxSize(400, 300));
  ASSERT_TRUE(options.IsOk()) << journey.Log();
  EXPECT_TRUE(kivora::test::FindWindows("Kivora").empty()) << "the main window opened before the Options";
  wxImage screen = journey.Shot("options-first-page");
  // The first page, "General", heads the dialog's page area with its title
  // band in the selection colour.
  const wxRect band(options.rect.x + 100, options.rect.y + 12, options.rect.width - 130, 12);
  EXPECT_GT(CountPixels(screen, band, Blueish), band.width * band.height * 3 / 4)
      << "the first page's title band is not shown";

  // The language list sits at the top of the first page; its popup opens
  // on the current entry, English, and German is the one below it.
  journey.Click(options.At(options.rect.width * 2 / 3, 56));
  journey.Wait(milliseconds(500));
  journey.Shot("language-list");
  journey.Key(WXK_DOWN);
  journey.Key(WXK_RETURN);
  journey.Wait(milliseconds(300));
  journey.Shot("german-chosen");

  // OK is the right one of the two buttons at the bottom, right of the middle.
  journey.Click(options.At(options.rect.width / 2 + 45, options.rect.height - 26));
  ASSERT_TRUE(journey.WaitForNoWindow("Options")) << "OK did not close the Options";
  const ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(400, 300));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();
  screen = journey.Shot("main-window");
  ExpectMainWindowDrawn(screen, frame);

  ASSERT_TRUE(journey.CloseWithAltF4(frame)) << "Alt+F4 did not end the program";
  EXPECT_EQ(journey.ExitStatus(), 0);
  // German is stored as 88, and the main window wrote its state.
  EXPECT_EQ(ReadSetting(cfg, "Default/Language"), 88);
  EXPECT_EQ(ReadSetting(cfg, "Frame/ShowState"), 0);

  // The next start goes straight to the main window.
  ASSERT_TRUE(journey.Start());
  const ScreenWindow again = journey.WaitForWindow("Kivora", wxSize(400, 300));
  ASSERT_TRUE(again.IsOk()) << journey.Log();
  EXPECT_TRUE(kivora::test::FindWindows("Options").empty());
  screen = journey.Shot("second-start");
  ExpectMainWindowDrawn(screen, again);
  ASSERT_TRUE(journey.CloseWithAltF4(again)) << "Alt+F4 did not end the program";
}

// A settings file over the size that is read (settings, then comment lines)
// gives the defaults, so the start is a first start; the user's Cancel and
// Alt+F4 end the run, and the file is as it was: the defaults of the run do
// not replace the settings that could not be read.
TEST(FirstStartJourney, ASettingsFileTooLargeToReadIsLeftAsItWas)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("unreadsettings");
  const std::string cfg(journey.ProgramFile("kivora.cfg").fn_str());
  std::string text = "[Frame]\nShowState=0\nX=40\nY=40\nWidth=900\nHeight=640\n";
  while (text.size() <= settings::kSettingsFileLimit)
    text += "; a note of the user's, kept as it is\n";
  ASSERT_TRUE(kivora::test::WriteBytes(cfg, text));
  ASSERT_TRUE(journey.Start());

  const ScreenWindow options = journey.WaitForWindow("Options", wxSize(400, 300));
  ASSERT_TRUE(options.IsOk()) << journey.Log();
  ASSERT_TRUE(journey.WaitUntilActive(options));
  journey.Key(WXK_ESCAPE);
  ASSERT_TRUE(journey.WaitForNoWindow("Options")) << "Esc did not close the Options";
  const ScreenWindow frame = journey.WaitForWindow("Kivora", wxSize(400, 300));
  ASSERT_TRUE(frame.IsOk()) << journey.Log();
  journey.Shot("main-window");
  ASSERT_TRUE(journey.CloseWithAltF4(frame)) << "Alt+F4 did not end the program";
  EXPECT_EQ(journey.ExitStatus(), 0);
  EXPECT_TRUE(kivora::test::ReadBytes(cfg) == text) << "the settings file was replaced";
}

} // namespace
