// The catalogue's own folder: what CatalogueFolder::Open gives for each thing
// that may stand at "<folder>/_kivora_" (or in place of the folder), with and
// without making it, and that what it opens is that folder and no link's
// target.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <string>

#include "files/ownfolder.h"
#include "support.h"

namespace {

using kivora::test::TempDir;
using kivora::test::WriteBytes;

std::string Native(const wxString &path) { return std::string(path.fn_str()); }

struct OpenCase {
  const char *what;
  // Prepares the scratch folder `root`; the folder handed to Open is
  // root + "/photos".
  std::function<void(const std::string &root)> prepare;
  bool make;
  bool opens;
  int error; // errno on failure (a link gives ENOTDIR: O_DIRECTORY is tested first)
  OwnFolderState state; // CatalogueFolderState before the open
};

TEST(CatalogueFolder, OpensOnlyARealOwnFolder)
{
  const auto photos = [](const std::string &root) { ASSERT_EQ(mkdir((root + "/photos").c_str(), 0755), 0); };
  const auto own = [&](const std::string &root) {
    photos(root);
    ASSERT_EQ(mkdir((root + "/photos/_kivora_").c_str(), 0755), 0);
  };
  const OpenCase cases[] = {
      {"a real folder", own, false, true, 0, OwnFolderState::Real},
      {"a real folder, making", own, true, true, 0, OwnFolderState::Real},
      {"none, not making", photos, false, false, ENOENT, OwnFolderState::Missing},
      {"none, making", photos, true, true, 0, OwnFolderState::Missing},
      {"no photo folder", [](const std::string &) {}, false, false, ENOENT, OwnFolderState::Missing},
      {"no photo folder, making", [](const std::string &) {}, true, false, ENOENT, OwnFolderState::Missing},
      {"a link to a folder",
       [&](const std::string &root) {
         photos(root);
         ASSERT_EQ(mkdir((root + "/elsewhere").c_str(), 0755), 0);
         ASSERT_EQ(symlink("../elsewhere", (root + "/photos/_kivora_").c_str()), 0);
       },
       false, false, ENOTDIR, OwnFolderState::Other},
      {"a link to a folder, making",
       [&](const std::string &root) {
         photos(root);
         ASSERT_EQ(mkdir((root + "/elsewhere").c_str(), 0755), 0);
         ASSERT_EQ(symlink("../elsewhere", (root + "/photos/_kivora_").c_str()), 0);
       },
       true, false, ENOTDIR, OwnFolderState::Other},
      {"a dangling link",
       [&](const std::string &root) {
         photos(root);
         ASSERT_EQ(symlink("../nowhere", (root + "/photos/_kivora_").c_str()), 0);
       },
       false, false, ENOTDIR, OwnFolderState::Other},
      {"a file",
       [&](const std::string &root) {
         photos(root);
         ASSERT_TRUE(WriteBytes(wxString::FromUTF8((root + "/photos/_kivora_").c_str()), "x"));
       },
       false, false, ENOTDIR, OwnFolderState::Other},
      {"the photo folder is a file",
       [](const std::string &root) { ASSERT_TRUE(WriteBytes(wxString::FromUTF8((root + "/photos").c_str()), "x")); },
       false, false, ENOTDIR, OwnFolderState::Missing},
      // A link in place of the photo folder is the user's choice: followed.
      {"the photo folder is a link",
       [](const std::string &root) {
         ASSERT_EQ(mkdir((root + "/real").c_str(), 0755), 0);
         ASSERT_EQ(mkdir((root + "/real/_kivora_").c_str(), 0755), 0);
         ASSERT_EQ(symlink("real", (root + "/photos").c_str()), 0);
       },
       false, true, 0, OwnFolderState::Real},
  };
  for (const OpenCase &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir scratch;
    const std::string root = Native(scratch.Path());
    c.prepare(root);
    const wxString folder = scratch.File("photos");
    EXPECT_EQ(CatalogueFolderState(folder), c.state);
    CatalogueFolder opened;
    errno = 0;
    const bool result = opened.Open(folder, c.make);
    const int error = errno;
    EXPECT_EQ(result, c.opens);
    EXPECT_EQ(opened.IsOpen(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(opened.Descriptor(), -1);
      continue;
    }
    // What is open is the real "_kivora_" of the folder: a file made
    // through it is seen there.
    struct stat own {};
    struct stat through {};
    ASSERT_EQ(stat((Native(folder) + "/_kivora_").c_str(), &own), 0);
    ASSERT_EQ(fstat(opened.Descriptor(), &through), 0);
    EXPECT_EQ(own.st_ino, through.st_ino);
    EXPECT_EQ(own.st_dev, through.st_dev);
    const int fd = openat(opened.Descriptor(), "probe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat probe {};
    EXPECT_TRUE(opened.Status("probe", probe));
    EXPECT_TRUE(S_ISREG(probe.st_mode));
    EXPECT_EQ(access((Native(folder) + "/_kivora_/probe").c_str(), F_OK), 0);
    // Opening again (another folder state is not asked) closes the first.
    EXPECT_TRUE(opened.Open(folder, false));
  }
}

} // namespace

namespace {

// What CatalogueFolder::OpenFile gives for each thing that may stand at a
// name inside "_kivora_": only a file (or a folder) there, never through a
// link, and nothing with no folder open.
TEST(CatalogueFolder, OpensFilesInsideWithoutFollowingALink)
{
  TempDir scratch;
  const std::string root = Native(scratch.Path());
  ASSERT_EQ(mkdir((root + "/photos").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/photos/_kivora_").c_str(), 0755), 0);
  const std::string own = root + "/photos/_kivora_/";
  ASSERT_TRUE(WriteBytes(wxString::FromUTF8((own + "a.jpg").c_str()), "thumb"));
  ASSERT_TRUE(WriteBytes(wxString::FromUTF8((root + "/photos/b.jpg").c_str()), "photo"));
  ASSERT_EQ(symlink("../b.jpg", (own + "link.jpg").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.jpg", (own + "dangling.jpg").c_str()), 0);
  ASSERT_EQ(mkfifo((own + "pipe.jpg").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((own + "folder.jpg").c_str(), 0755), 0);

  CatalogueFolder closed;
  errno = 0;
  EXPECT_EQ(closed.OpenFile("a.jpg"), -1);
  EXPECT_EQ(errno, EBADF);

  CatalogueFolder opened;
  ASSERT_TRUE(opened.Open(scratch.File("photos"), false));
  const struct {
    const char *name;
    bool opens;
    const char *content; // read through the descriptor when it opens
    int error;
  } rows[] = {
      {"a.jpg", true, "thumb", 0},
      {"missing.jpg", false, "", ENOENT},
      {"link.jpg", false, "", ELOOP},
      {"dangling.jpg", false, "", ELOOP},
      {"pipe.jpg", true, "", 0}, // opened without waiting; nothing to read
      {"folder.jpg", true, nullptr, 0},
      {"../b.jpg", false, "", EINVAL},
      {"", false, "", EINVAL},
      {".", false, "", EINVAL},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    errno = 0;
    const int fd = opened.OpenFile(row.name);
    const int error = errno;
    EXPECT_EQ(fd >= 0, row.opens);
    if (fd < 0) {
      EXPECT_EQ(error, row.error);
      continue;
    }
    if (row.content) {
      char buffer[16] = {};
      const ssize_t got = read(fd, buffer, sizeof buffer - 1);
      EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), row.content);
    }
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
  }
}

} // namespace
