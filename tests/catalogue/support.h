// Shared support for the catalogue's tests: the test main installs a wx
// assert handler and a log target that turn a stray assertion or error message
// into a test failure (never a dialog), and initialises the toolkit headless
// (with GTK for the executables named *_gui_test, which need a display).
#pragma once

#include <gtest/gtest.h>

#include <wx/string.h>

namespace kivora::test {

// A fresh temporary folder, removed with everything in it when destroyed.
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

}  // namespace kivora::test
