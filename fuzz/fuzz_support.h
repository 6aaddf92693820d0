// What the catalogue fuzz targets share: wxWidgets' base started once without
// a display, its log silenced (the readers log what they skip) and its
// assertions made fatal, so that a failed check counts as a crash; and one
// temporary folder per process, into which inputs are written as files.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/init.h>
#include <wx/log.h>

namespace kivora::fuzz {

inline void FatalAssert(const wxString &file, int line, const wxString &func, const wxString &cond,
                        const wxString &msg)
{
  fprintf(stderr, "wx assertion failed: %s:%d %s: %s %s\n", static_cast<const char *>(file.utf8_str()),
          line, static_cast<const char *>(func.utf8_str()), static_cast<const char *>(cond.utf8_str()),
          static_cast<const char *>(msg.utf8_str()));
  abort();
}

// Starts wxWidgets' base; call from LLVMFuzzerInitialize.
inline void StartWx()
{
  if (!wxInitialize())
    abort();
  wxSetAssertHandler(FatalAssert);
  wxLog::EnableLogging(false);
}

// The process's temporary folder, made on first use below $TMPDIR (or /tmp).
// libFuzzer ends the process without unwinding, so fuzz/run gives each run a
// TMPDIR of its own and removes it afterwards.
inline const std::string &Folder()
{
  static std::string folder;
  if (folder.empty()) {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kivora-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0]))
      abort();
    folder = pattern;
  }
  return folder;
}

// Writes `size` bytes to `path` (its folder must exist); aborts on failure,
// which is the harness's fault, not the program's.
inline void WriteFile(const std::string &path, const uint8_t *data, size_t size)
{
  FILE *file = fopen(path.c_str(), "wb");
  if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0)
    abort();
}

}  // namespace kivora::fuzz
