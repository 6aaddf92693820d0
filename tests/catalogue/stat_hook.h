// A hook on stat64, lstat64 and access, the calls by which the catalogue looks
// at a file (its time and size, whether it exists or may be written, what
// stands at the name of its own folder), for tests
// that must change the disk in the middle of one catalogue operation: an
// action runs right after the n-th look at one path (the freshness check of
// a thumbnail reads the photo's status first, and opens the picture only
// afterwards).
//
// The header defines stat64, lstat64 and access themselves, which take the place of
// the C library's in the whole test executable: include it in one file of an
// executable only.  Calls for other paths, and all calls while no hook is
// installed, go straight to the real functions.
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include <wx/string.h>

namespace kivora::test {

struct StatHook {
  std::string path;
  int countdown = 0;
  std::function<void()> action;
};

// The installed hook, or null.
inline StatHook *&InstalledStatHook()
{
  static StatHook *hook = nullptr;
  return hook;
}

// Installs a StatHook for the life of the object.
class ScopedStatHook {
 public:
  ScopedStatHook(const wxString &path, int nth, std::function<void()> action)
  {
    m_hook.path = std::string(path.fn_str());
    m_hook.countdown = nth;
    m_hook.action = std::move(action);
    InstalledStatHook() = &m_hook;
  }
  ~ScopedStatHook() { InstalledStatHook() = nullptr; }
  ScopedStatHook(const ScopedStatHook &) = delete;
  ScopedStatHook &operator=(const ScopedStatHook &) = delete;
  bool Fired() const { return m_hook.countdown <= 0; }

 private:
  StatHook m_hook;
};

} // namespace kivora::test

namespace kivora::test {

// Counts one look at `path` and runs the hook's action when it is the n-th.
inline void LookedAt(const char *path)
{
  StatHook *hook = InstalledStatHook();
  if (hook && hook->path == path && --hook->countdown == 0) {
    InstalledStatHook() = nullptr; // the action itself may look at the file
    hook->action();
  }
}

} // namespace kivora::test

extern "C" int stat64(const char *path, struct stat64 *status)
{
  using RealStat = int (*)(const char *, struct stat64 *);
  static const RealStat real = reinterpret_cast<RealStat>(dlsym(RTLD_NEXT, "stat64"));
  const int result = real(path, status);
  kivora::test::LookedAt(path);
  return result;
}

extern "C" int lstat64(const char *path, struct stat64 *status)
{
  using RealStat = int (*)(const char *, struct stat64 *);
  static const RealStat real = reinterpret_cast<RealStat>(dlsym(RTLD_NEXT, "lstat64"));
  const int result = real(path, status);
  kivora::test::LookedAt(path);
  return result;
}

extern "C" int access(const char *path, int mode)
{
  using RealAccess = int (*)(const char *, int);
  static const RealAccess real = reinterpret_cast<RealAccess>(dlsym(RTLD_NEXT, "access"));
  const int result = real(path, mode);
  kivora::test::LookedAt(path);
  return result;
}
