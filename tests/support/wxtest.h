// Support shared by the tests of the layers that use the toolkit (the
// catalogue and everything above it): temporary folders, the file helpers of
// tests/support/files.h for wxString paths, and the checks that turn a stray
// toolkit assertion or logged warning into a test failure instead of a
// dialog.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include <wx/string.h>

#include "files.h"
#include "files/paths.h"

namespace kivora::test {

// A fresh temporary folder "kivora-test-XXXXXX", removed with everything in
// it when destroyed.  It lies in the test program's own base folder in the
// build tree ("test-tmp/run-<pid>-XXXXXX", removed when the program ends),
// not in the shared /tmp, whose pictures a catalogued folder below it would
// load (wxtest.cpp).  When none can be made the test program stops with the
// reason (abort), so that no test writes into a shared folder.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const wxString &Path() const { return m_path; }
  // Path() + "/" + name.
  wxString File(const wxString &name) const;

 private:
  wxString m_path;
};

// `path` in the file system's encoding, as the C library takes it: the
// program's own (files/paths.h).
using ::NativePath;

// The helpers of files.h for a wxString path.
inline std::string ReadBytes(const wxString &path) { return ReadBytes(NativePath(path)); }
inline Bytes ReadBinary(const wxString &path) { return ReadBinary(NativePath(path)); }
inline bool WriteBytes(const wxString &path, std::string_view bytes)
{
  return WriteBytes(NativePath(path), bytes);
}
inline bool WriteBytes(const wxString &path, const Bytes &bytes)
{
  return WriteBytes(NativePath(path), bytes);
}
inline bool AppendBytes(const wxString &path, std::string_view bytes)
{
  return AppendBytes(NativePath(path), bytes);
}
inline std::set<std::string> FolderEntries(const wxString &folder)
{
  return FolderEntries(NativePath(folder));
}

// Dispatches the events of the active event loop (a console loop in the
// headless tests: the file-system watcher's notifications come through it)
// until `done` gives true, for at most `ms` milliseconds.  True when `done`
// gave true; `done` is asked once before anything is dispatched.  Without an
// active loop it only waits.
bool DispatchUntil(const std::function<bool()> &done, int ms = 5000);

// Makes every toolkit assertion, and every warning or error the toolkit logs,
// a failure of the running test (with its text) instead of a dialog or a line
// on the console.  Called once by a test main after the toolkit has started.
void FailOnToolkitComplaints();

} // namespace kivora::test
