#include "support.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <stdlib.h>

#include <string>

namespace kivora::test {

TempDir::TempDir()
{
  char pattern[] = "/tmp/kivora-test-XXXXXX";
  const char *made = mkdtemp(pattern);
  EXPECT_NE(made, nullptr);
  m_path = wxString::FromUTF8(made ? made : "/tmp");
}

TempDir::~TempDir()
{
  std::string command = "rm -rf '" + std::string(m_path.utf8_str()) + "'";
  if (m_path.StartsWith("/tmp/kivora-test-"))
    (void)!system(command.c_str());
}

wxString TempDir::File(const wxString &name) const { return m_path + "/" + name; }

namespace {

// A wx log target that fails the running test on any warning or error.
class FailingLog : public wxLog {
 protected:
  void DoLogTextAtLevel(wxLogLevel level, const wxString &msg) override
  {
    if (level <= wxLOG_Warning)
      ADD_FAILURE() << "wx logged: " << msg.utf8_str();
  }
};

void FailOnAssert(const wxString &file, int line, const wxString &func, const wxString &cond,
                  const wxString &msg)
{
  ADD_FAILURE() << "wx assertion at " << file.utf8_str() << ":" << line << " in "
                << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

// Whether the executable is a GUI test, by the naming rule of the test build.
bool IsGuiTest(const char *program)
{
  const std::string name(program);
  const std::string suffix = "_gui_test";
  return name.size() >= suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

}  // namespace kivora::test

int main(int argc, char **argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  wxSetAssertHandler(kivora::test::FailOnAssert);
  // GUI tests (named *_gui_test) need the toolkit's GUI side; the others only
  // its base, so they run without a display.
  const bool gui = kivora::test::IsGuiTest(argc > 0 ? argv[0] : "");
  if (gui) {
    // A GUI application object makes wxInitializer start GTK, which needs a
    // display (scripts/test gives one through xvfb-run).  Without the
    // accessibility bridge GTK prints nothing about a missing session bus.
    setenv("NO_AT_BRIDGE", "1", 0);
    wxApp::SetInstance(new wxApp);
  }
  wxInitializer init(argc, argv);
  if (!init.IsOk()) {
    fprintf(stderr, gui ? "could not initialise wxWidgets with GTK: is DISPLAY set (xvfb-run)?\n"
                        : "could not initialise wxWidgets\n");
    return 2;
  }
  delete wxLog::SetActiveTarget(new kivora::test::FailingLog);
  wxInitAllImageHandlers();
  return RUN_ALL_TESTS();
}
