#include "support.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <stdlib.h>

#include <string>

namespace kivora::test {

namespace {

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
  kivora::test::FailOnToolkitComplaints();
  // GUI tests (named *_gui_test) need the toolkit's GUI side; the others only
  // its base, so they run without a display.
  const bool gui = kivora::test::IsGuiTest(argc > 0 ? argv[0] : "");
  if (gui) {
    // A GUI application object makes wxInitializer start GTK, which needs a
    // display (tests/support/on-display.sh gives each one its own).  Without the
    // accessibility bridge GTK prints nothing about a missing session bus.
    setenv("NO_AT_BRIDGE", "1", 0);
    wxApp::SetInstance(new wxApp);
  }
  wxInitializer init(argc, argv);
  if (!init.IsOk()) {
    fprintf(stderr, gui ? "could not initialise wxWidgets with GTK: is DISPLAY set?\n"
                        : "could not initialise wxWidgets\n");
    return 2;
  }
  wxInitAllImageHandlers();
  return RUN_ALL_TESTS();
}
