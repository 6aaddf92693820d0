#include "wxtest.h"

#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/time.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef KIVORA_TEST_TMP_ROOT
#error "KIVORA_TEST_TMP_ROOT names the folder that holds the tests' temporary folders"
#endif

namespace kivora::test {

namespace {

// The base folder of this test program's temporary folders, made at its
// first use below the build tree's "test-tmp" and removed with everything in
// it when the program ends.
//
// Not below the shared /tmp: cataloguing a folder makes every existing folder
// above it a location whose pictures are loaded, so a picture that anyone
// left in /tmp itself showed in the tests' grids, counts and databases.  The
// folders above this one are the build tree's and the checkout's, which
// hold no pictures of their own.  A folder of its own per program (not one
// shared "test-tmp"), so that programs running at once never remove each
// other's folders.
class BaseFolder {
 public:
  static const std::string &Path()
  {
    static BaseFolder base;
    return base.m_path;
  }

 private:
  BaseFolder()
  {
    const std::string root = KIVORA_TEST_TMP_ROOT;
    std::string pattern = root + "/run-" + std::to_string(getpid()) + "-XXXXXX";
    std::error_code error;
    std::filesystem::create_directories(root, error);
    // Without a folder of its own (a full disk, a build tree that cannot be
    // written) a test would write its catalogue into a shared folder, where
    // every later test's folder below it would find it: the whole test
    // program stops instead.
    if (error || !mkdtemp(pattern.data())) {
      std::fprintf(stderr, "no temporary folder %s: %s\n", pattern.c_str(),
                   error ? error.message().c_str() : std::strerror(errno));
      std::abort();
    }
    // The tests that run a part as another user (run_as_nobody.h) give that
    // user their own folders; this one it must be able to pass through.
    chmod(pattern.c_str(), 0755);
    m_path = pattern;
    m_owner = getpid();
  }
  ~BaseFolder()
  {
    // Not in a forked child that ends through exit.
    if (getpid() != m_owner)
      return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  std::string m_path;
  pid_t m_owner = 0;
};

} // namespace

TempDir::TempDir()
{
  std::string pattern = BaseFolder::Path() + "/kivora-test-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "no temporary folder %s: %s\n", pattern.c_str(), std::strerror(errno));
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
