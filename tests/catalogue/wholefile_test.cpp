// OpenRegularFile, the one open of every reader of pictures and files: a
// regular file (or a link to one) opens, for reads that wait as usual;
// anything else fails at once with its errno, a named pipe without waiting
// for a writer.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "files/wholefile.h"
#include "support.h"

namespace {

using kivora::test::TempDir;
using kivora::test::WriteBytes;

TEST(WholeFile, OnlyARegularFileOpensAndNothingWaits)
{
  const struct {
    const char *what;
    std::function<void(const wxString &entry)> make;
    int error; // 0: opens
  } rows[] = {
      {"a file", [](const wxString &e) { ASSERT_TRUE(WriteBytes(e, "abc")); }, 0},
      {"an empty file", [](const wxString &e) { ASSERT_TRUE(WriteBytes(e, "")); }, 0},
      {"a link to a file",
       [](const wxString &e) {
         ASSERT_TRUE(WriteBytes(e + ".target", "abc"));
         ASSERT_EQ(symlink((e + ".target").fn_str(), e.fn_str()), 0);
       },
       0},
      {"a folder", [](const wxString &e) { ASSERT_EQ(mkdir(e.fn_str(), 0755), 0); }, EINVAL},
      {"a pipe", [](const wxString &e) { ASSERT_EQ(mkfifo(e.fn_str(), 0644), 0); }, EINVAL},
      {"a link to a pipe",
       [](const wxString &e) {
         ASSERT_EQ(mkfifo((e + ".pipe").fn_str(), 0644), 0);
         ASSERT_EQ(symlink((e + ".pipe").fn_str(), e.fn_str()), 0);
       },
       EINVAL},
      {"a device", [](const wxString &e) { ASSERT_EQ(symlink("/dev/null", e.fn_str()), 0); }, EINVAL},
      {"a dangling link", [](const wxString &e) { ASSERT_EQ(symlink("nowhere", e.fn_str()), 0); }, ENOENT},
      {"nothing", [](const wxString &) {}, ENOENT},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    row.make(dir.File("entry"));
    errno = 0;
    const int fd = OpenRegularFile(dir.File("entry"));
    if (row.error == 0) {
      ASSERT_GE(fd, 0);
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads would not wait";
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, row.error);
    }
    std::FILE *stream = OpenRegularStream(dir.File("entry"));
    EXPECT_EQ(stream != nullptr, row.error == 0);
    if (stream)
      std::fclose(stream);
  }
  errno = 0;
  EXPECT_EQ(OpenRegularFile(wxString()), -1);
  EXPECT_EQ(errno, ENOENT);
}

} // namespace
