// A hook on fsync, the call by which a file replacement makes its new file
// durable right before it renames it over the old one, for tests that must
// change the disk at that moment (another program writing the photo that is
// being turned).
//
// The header defines fsync itself, which takes the place of the C library's
// in the whole test executable: include it in one file of an executable
// only.  Every call while no action is set goes straight to the real one.
#pragma once

#include <dlfcn.h>

#include <functional>
#include <utility>

namespace kivora::test {

// Run once at the next fsync, before it is passed on; empty for none.
inline std::function<void()> &BeforeNextFlush()
{
  static std::function<void()> action;
  return action;
}

} // namespace kivora::test

extern "C" int fsync(int fd)
{
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  std::function<void()> &next = kivora::test::BeforeNextFlush();
  if (next) {
    const std::function<void()> action = std::move(next);
    next = nullptr;
    action();
  }
  return real(fd);
}
