// Which files the grid's and the pages' transform commands report as not
// turned (TransformPhotoFiles): those the catalogue left as they were, and
// those that another program deleted, wrote or replaced while they were
// being turned, which the catalogue leaves to that program although the
// file is no longer the one it was before.  The other program acts at the
// flush of the turned picture, right before its rename (an interposed
// fsync).  Headless.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/kivora.h"
#include "catalogue/catalogue_fixture.h"
#include "catalogue/fsync_hook.h"
#include "catalogue/support_jpeg.h"
#include "imaging/jpegfile.h"
#include "views/photofiles.h"

namespace {

using kivora::test::BeforeNextFlush;
using kivora::test::CatalogueIsConsistent;
using kivora::test::CatalogueTest;
using kivora::test::NativePath;
using kivora::test::TempDir;
using kivora::test::WriteBytes;

class PhotoFilesTest : public CatalogueTest {};

TEST_F(PhotoFilesTest, TurnsThatDidNotHappenAreReportedAlsoWhenAnotherProgramChangedTheFile)
{
  struct Row {
    const char *what;
    std::function<void(const wxString &path)> before; // before the command
    std::function<void(const wxString &path)> during; // at the flush of the turned picture
    bool turned;
  };
  const Row rows[] = {
      {"nothing in the way", nullptr, nullptr, true},
      {"no JPEG picture", [](const wxString &path) { ASSERT_TRUE(WriteBytes(path, "not a picture")); }, nullptr,
       false},
      {"missing", [](const wxString &path) { ASSERT_EQ(unlink(NativePath(path).c_str()), 0); }, nullptr, false},
      {"a copy appends to it meanwhile", nullptr,
       [](const wxString &path) {
         const int fd = open(NativePath(path).c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(write(fd, "more", 4), 4);
         ASSERT_EQ(close(fd), 0);
       },
       false},
      {"an editor renames another file over it meanwhile", nullptr,
       [](const wxString &path) {
         ASSERT_TRUE(WriteBytes(path + ".new", "another"));
         ASSERT_EQ(rename(NativePath(path + ".new").c_str(), NativePath(path).c_str()), 0);
       },
       false},
      {"it is deleted meanwhile", nullptr,
       [](const wxString &path) { ASSERT_EQ(unlink(NativePath(path).c_str()), 0); }, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    TempDir folder;
    const wxString path = folder.File("a.jpg");
    ASSERT_TRUE(kivora::test::WriteJpeg(path, kivora::test::JpegFixture()));
    const struct timespec past[2] = {{1051930821, 0}, {1051930921, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, NativePath(path).c_str(), past, 0), 0);
    MyKivoraItem *photo = AddPhoto(folder.Path(), "a.jpg");
    if (row.before)
      row.before(path);
    if (row.during)
      BeforeNextFlush() = [&] { row.during(path); };

    const std::vector<wxString> unturned = TransformPhotoFiles(kivora, photo, JXFORM_ROT_90);
    BeforeNextFlush() = nullptr;

    EXPECT_EQ(unturned, row.turned ? std::vector<wxString>{} : std::vector<wxString>{path});
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
    kivora.RemoveItem(photo, false);
  }
}

} // namespace
