// A photo that another program changes while it is being turned: a copy
// still being written into it, a tag editor that rewrites it or puts a new
// file in its place, a deletion.  The turn is made from what was read, so
// renaming it over a file that has changed since would lose the other
// program's work (the rest of a copy goes to the unlinked old file).  It
// must fail instead, leave what the other program left, and no temporary
// file.  The other program acts at the flush of the turned picture, right
// before its rename (an interposed fsync), or between the opening of the
// photo and the first look at its name (stat_hook.h).
#include "catalogue_fixture.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "imaging/jpegfile.h"
#include "fsync_hook.h"
#include "stat_hook.h"
#include "support_jpeg.h"

namespace {

using kivora::test::BeforeNextFlush;
using kivora::test::Bytes;
using kivora::test::CatalogueIsConsistent;
using kivora::test::CatalogueTest;
using kivora::test::DecodeJpeg;
using kivora::test::JpegFixture;
using kivora::test::ListFolder;
using kivora::test::NativePath;
using kivora::test::ReadBinary;
using kivora::test::ScopedStatHook;
using kivora::test::TempDir;
using kivora::test::WriteBytes;
using kivora::test::WriteJpeg;
using Names = std::vector<std::string>;

// Another picture, as another program would leave it.
Bytes OtherPicture()
{
  JpegFixture other;
  other.width = 32;
  other.height = 32;
  return kivora::test::MakeJpeg(other);
}

// Appends `bytes` to the file `path` through a descriptor of its own, as a
// copy still being written does.
void Append(const wxString &path, const Bytes &bytes)
{
  const int fd = open(NativePath(path).c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(close(fd), 0);
}

// Writes `bytes` over the start of the file `path`, in place.
void Overwrite(const wxString &path, const Bytes &bytes)
{
  const int fd = open(NativePath(path).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(close(fd), 0);
}

// Puts the bytes in the place of `path` by writing a file beside it and
// renaming it over, as an editor saves.
void ReplaceByRename(const wxString &path, const Bytes &bytes)
{
  ASSERT_TRUE(WriteBytes(path + ".new", bytes));
  ASSERT_EQ(rename(NativePath(path + ".new").c_str(), NativePath(path).c_str()), 0);
}

enum class When { BeforeTheRename, BeforeTheFirstLook };

struct ChangeCase {
  const char *what;
  When when;
  // Changes the photo at `path`, whose bytes are `original`; gives what the
  // other program leaves there (empty: nothing).
  std::function<Bytes(const wxString &path, const Bytes &original)> change;
};

std::vector<ChangeCase> ChangeCases()
{
  return {
      {"a copy still being written appends to it", When::BeforeTheRename,
       [](const wxString &path, const Bytes &original) {
         const Bytes rest(4000, 0x5A);
         Append(path, rest);
         Bytes left = original;
         left.insert(left.end(), rest.begin(), rest.end());
         return left;
       }},
      {"a tag editor rewrites it in place, same size", When::BeforeTheRename,
       [](const wxString &path, const Bytes &original) {
         Bytes left = original;
         const Bytes head(left.begin(), left.begin() + 64);
         Overwrite(path, head); // the same bytes: only the times tell
         return left;
       }},
      {"an editor puts another picture in its place", When::BeforeTheRename,
       [](const wxString &path, const Bytes &) {
         ReplaceByRename(path, OtherPicture());
         return OtherPicture();
       }},
      {"it is deleted", When::BeforeTheRename,
       [](const wxString &path, const Bytes &) {
         EXPECT_EQ(unlink(NativePath(path).c_str()), 0);
         return Bytes();
       }},
      {"an editor puts another picture in its place as it is opened", When::BeforeTheFirstLook,
       [](const wxString &path, const Bytes &) {
         ReplaceByRename(path, OtherPicture());
         return OtherPicture();
       }},
  };
}

TEST(TransformJpegInPlace, APhotoChangedWhileItIsTurnedKeepsTheChange)
{
  for (const ChangeCase &row : ChangeCases()) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const wxString path = dir.File("a.jpg");
    ASSERT_TRUE(WriteJpeg(path, JpegFixture()));
    const Bytes original = ReadBinary(path);
    Bytes left;
    bool changed = false;
    const auto change = [&] {
      left = row.change(path, original);
      changed = true;
    };
    int result;
    if (row.when == When::BeforeTheRename) {
      BeforeNextFlush() = change;
      result = TransformJpegInPlace(path, JXFORM_ROT_90, JCOPYOPT_ALL);
      BeforeNextFlush() = nullptr;
    } else {
      ScopedStatHook hook(path, 1, change);
      result = TransformJpegInPlace(path, JXFORM_ROT_90, JCOPYOPT_ALL);
    }
    ASSERT_TRUE(changed) << "the other program never came";
    EXPECT_EQ(result, -1);
    if (left.empty()) {
      EXPECT_FALSE(wxFileName::FileExists(path)) << "a deleted photo is not made again";
      EXPECT_EQ(ListFolder(dir.Path()), Names{});
    } else {
      EXPECT_TRUE(ReadBinary(path) == left) << "what the other program left stays";
      EXPECT_EQ(ListFolder(dir.Path()), Names{"a.jpg"}) << "no temporary file";
    }
  }
}

// Without another program the same turns go through, so the refusals above
// are the change's doing.
TEST(TransformJpegInPlace, AnUnchangedPhotoIsTurned)
{
  TempDir dir;
  const wxString path = dir.File("a.jpg");
  ASSERT_TRUE(WriteJpeg(path, JpegFixture()));
  bool flushed = false;
  BeforeNextFlush() = [&] { flushed = true; };
  EXPECT_EQ(TransformJpegInPlace(path, JXFORM_ROT_90, JCOPYOPT_ALL), 0);
  EXPECT_TRUE(flushed);
  const kivora::test::DecodedJpeg turned = DecodeJpeg(ReadBinary(path));
  ASSERT_TRUE(turned.ok);
  EXPECT_EQ(turned.width, 48);
  EXPECT_EQ(ListFolder(dir.Path()), Names{"a.jpg"});
}

// Through the catalogue: the photo keeps what the copy appended, its
// thumbnail stays with its times, and the catalogue is whole.
class ChangingPhotoTest : public CatalogueTest {};

TEST_F(ChangingPhotoTest, TransformItemOfAPhotoStillBeingCopiedLeavesItToTheCopy)
{
  TempDir folder;
  const wxString path = folder.File("a.jpg");
  ASSERT_TRUE(WriteJpeg(path, JpegFixture()));
  const struct timespec past[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, NativePath(path).c_str(), past, 0), 0);
  ASSERT_TRUE(wxFileName::Mkdir(folder.File("_kivora_"), 0755, wxPATH_MKDIR_FULL));
  ASSERT_TRUE(WriteBytes(folder.File("_kivora_/a.jpg"), Bytes{'t', 'h', 'u', 'm', 'b'}));
  struct stat thumbBefore;
  ASSERT_EQ(stat(NativePath(folder.File("_kivora_/a.jpg")).c_str(), &thumbBefore), 0);
  MyKivoraItem *photo = AddPhoto(folder.Path(), "a.jpg");
  const Bytes rest(2000, 0x33);
  Bytes expected = ReadBinary(path);
  expected.insert(expected.end(), rest.begin(), rest.end());

  BeforeNextFlush() = [&] { Append(path, rest); };
  EXPECT_EQ(kivora.TransformItem(photo, JXFORM_ROT_270), 0);
  BeforeNextFlush() = nullptr;

  EXPECT_TRUE(ReadBinary(path) == expected);
  EXPECT_EQ(ListFolder(folder.Path()), (Names{"_kivora_", "a.jpg"}));
  struct stat thumbAfter;
  ASSERT_EQ(stat(NativePath(folder.File("_kivora_/a.jpg")).c_str(), &thumbAfter), 0);
  EXPECT_EQ(thumbAfter.st_mtime, thumbBefore.st_mtime) << "dated back only for the time of the turn";
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

} // namespace
