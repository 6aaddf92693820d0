#include "support.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <locale.h>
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
  // The program's character type is the environment's (GTK's start takes
  // it from there, and the interface language keeps it): without this a
  // test program would stay in the C library's "C", in which a path, a file
  // name or a variable such as TMPDIR that is not ASCII converts to nothing,
  // so that every test below a checkout or temporary folder of such a name
  // failed where the program works.  The numbers' format stays "C".
  setlocale(LC_CTYPE, "");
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
  // The file names convert as the program's: in a GUI test GTK's start has
  // made them UTF-8, a name that is not UTF-8 kept byte for byte in private
  // characters; a headless test does the same, not the C library's
  // conversion, which reads such a name as something else and so names
  // another file on the way back.
  static wxConvBrokenFileNames fileNames("UTF-8");
  if (!gui)
    wxConvFileName = &fileNames;
  wxInitAllImageHandlers();
  // After the toolkit's start, which installs a log target of its own
  // (printing to the standard error): installed before it, a message the
  // toolkit logged failed no test.
  kivora::test::FailOnToolkitComplaints();
  return RUN_ALL_TESTS();
}
