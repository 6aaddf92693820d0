// A hook on unlink that refuses one path, for tests of a file that will not
// go (a folder the user may not write, a medium gone read-only) in test
// executables that run as root, whom permissions do not stop and who may
// not be able to make a file immutable either.  The refused file stays as
// it is; unlink gives -1 with EACCES, as for a folder the user may not
// write.
//
// The header defines unlink itself, which takes the place of the C
// library's in the whole test executable: include it in one file of an
// executable only.  Calls for other paths, and all calls while no refusal
// is installed, go straight to the real function.
#pragma once

#include <dlfcn.h>
#include <errno.h>

#include <string>

#include <wx/string.h>

namespace kivora::test {

// The native path whose unlink is refused; empty for none.
inline std::string &RefusedUnlinkPath()
{
  static std::string path;
  return path;
}

// Refuses the unlink of `path` (as the catalogue names it, absolute) for the
// life of the object.
class RefusedUnlink {
 public:
  explicit RefusedUnlink(const wxString &path) { RefusedUnlinkPath() = std::string(path.fn_str()); }
  ~RefusedUnlink() { RefusedUnlinkPath().clear(); }
  RefusedUnlink(const RefusedUnlink &) = delete;
  RefusedUnlink &operator=(const RefusedUnlink &) = delete;
};

} // namespace kivora::test

extern "C" int unlink(const char *path)
{
  using RealUnlink = int (*)(const char *);
  static const RealUnlink real = reinterpret_cast<RealUnlink>(dlsym(RTLD_NEXT, "unlink"));
  const std::string &refused = kivora::test::RefusedUnlinkPath();
  if (!refused.empty() && refused == path) {
    errno = EACCES;
    return -1;
  }
  return real(path);
}
