#include "wxtest.h"

#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/time.h>

#include <errno.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kivora::test {

TempDir::TempDir()
{
  char pattern[] = "/tmp/kivora-test-XXXXXX";
  // Without a folder of its own (a full disk, /tmp not writable) a test
  // would write its catalogue into /tmp itself, where every later test's
  // folder below /tmp would find it: the whole test program stops instead.
  if (!mkdtemp(pattern)) {
    std::fprintf(stderr, "no temporary folder %s: %s\n", pattern, std::strerror(errno));
    std::abort();
  }
  m_path = wxString::FromUTF8(pattern);
}

TempDir::~TempDir()
{
  std::error_code ignored;
  std::filesystem::remove_all(NativePath(m_path), ignored);
}

wxString TempDir::File(const wxString &name) const { return m_path + "/" + name; }

bool DispatchUntil(const std::function<bool()> &done, int ms)
{
  const wxLongLong end = wxGetLocalTimeMillis() + ms;
  while (!done()) {
    if (wxGetLocalTimeMillis() > end)
      return false;
    wxEventLoopBase *loop = wxEventLoopBase::GetActive();
    if (!loop) {
      wxMilliSleep(10);
      continue;
    }
    while (loop->Pending())
      loop->Dispatch();
    loop->DispatchTimeout(10);
  }
  return true;
}

namespace {

// A log target that fails the running test on any warning or error.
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
  ADD_FAILURE() << "wx assertion at " << file.utf8_str() << ":" << line << " in " << func.utf8_str()
                << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

} // namespace

void FailOnToolkitComplaints()
{
  wxSetAssertHandler(FailOnAssert);
  delete wxLog::SetActiveTarget(new FailingLog);
}

} // namespace kivora::test
