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

}  // namespace

}  // namespace kivora::test

int main(int argc, char **argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  wxSetAssertHandler(kivora::test::FailOnAssert);
  // GUI tests (named *_gui_test) need the toolkit's GUI side; the others only
  // its base, so they run without a display.
  wxInitializer init(argc, argv);
  if (!init.IsOk()) {
    fprintf(stderr, "could not initialise wxWidgets\n");
    return 2;
  }
  delete wxLog::SetActiveTarget(new kivora::test::FailingLog);
  wxInitAllImageHandlers();
  return RUN_ALL_TESTS();
}
