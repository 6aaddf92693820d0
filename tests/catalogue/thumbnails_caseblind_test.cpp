// Photos whose names differ in letter case alone ("a.jpg" and "A.jpg" in one
// folder of a disk that tells case apart) whose thumbnails lie on a disk
// that does not: a CD database in a program folder on a FAT or exFAT stick.
// There both names lead to one file, and one photo showed the other's
// picture, at once and at every later start.  The disk is a real one: an
// image mounted through a loop device (the kernel's vfat, else exFAT through
// FUSE); the test is skipped where neither can be had.
#include "catalogue_fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <wx/image.h>

#include "catalogue/kivora.h"
#include "catalogue/thumbnailpath.h"
#include "files/programdir.h"
#include "support/caseblinddisk.h"
#include "support_jpeg.h"

namespace {

using kivora::test::CaseBlindDisk;
using kivora::test::CatalogueIsConsistent;
using kivora::test::CatalogueTest;
using kivora::test::JpegFixture;
using kivora::test::ListFolder;
using kivora::test::NativePath;
using kivora::test::TempDir;
using kivora::test::WriteJpeg;

// Well in the past, so that every thumbnail the test makes is newer.
constexpr time_t kPhotoTime = 1100000000;

JpegFixture Picture(int width, int height)
{
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  return fixture;
}

struct FileState {
  ino_t inode = 0;
  int64_t modifiedNs = 0;
};

FileState StateOf(const wxString &path)
{
  struct stat st;
  FileState state;
  if (stat(NativePath(path).c_str(), &st) == 0) {
    state.inode = st.st_ino;
    state.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return state;
}

class CaseBlindThumbnailTest : public CatalogueTest {
 protected:
  ~CaseBlindThumbnailTest() override { SetCatalogueProgramDir(Program().Path()); }

  // The read-only location of `folder` in `catalogue`, linked to the CD
  // database location of `cdKey` (made when missing), or to none when
  // `cdKey` is empty.
  static MyCategory *ReadOnlyLocation(MyKivora &catalogue, const wxString &folder, const wxString &cdKey)
  {
    MyCategory *cd = nullptr;
    if (!cdKey.empty()) {
      const int cdAt = catalogue.FindOrAddCategory(cdKey, false, nullptr);
      EXPECT_GE(cdAt, 0);
      cd = cdAt >= 0 ? catalogue.m_sortedCategories[cdAt] : nullptr;
    }
    const int at = catalogue.FindOrAddCategory("dir||Locations" + folder, false, cd);
    EXPECT_GE(at, 0);
    if (at < 0)
      return nullptr;
    MyCategory *location = catalogue.m_sortedCategories[at];
    location->m_flags |= CAT_READONLY;
    location->m_link = cd;
    return location;
  }

  // Records of "a.jpg" (landscape) and "A.jpg" (portrait) in the read-only
  // folder `folder` of `catalogue`, filed under its location `location`,
  // both shown.
  static void AddPair(MyKivora &catalogue, const wxString &folder, MyCategory *location, MyKivoraItem *&landscape,
                      MyKivoraItem *&portrait)
  {
    landscape = new MyKivoraItem(folder, "a.jpg");
    portrait = new MyKivoraItem(folder, "A.jpg");
    for (MyKivoraItem *photo : {landscape, portrait}) {
      photo->m_flags |= ITEM_READONLY;
      catalogue.m_photos.Add(photo);
      catalogue.AssignCategory(location, photo, true);
      catalogue.m_shownPhotos.Add(photo);
    }
  }

  // Whether the photo's loaded image is the landscape (240 x 180) or the
  // portrait (180 x 240) thumbnail: "landscape", "portrait" or "none".
  static std::string Shape(const MyKivoraItem *photo)
  {
    if (!photo->m_thumbnail)
      return "none";
    return photo->m_thumbnail->GetWidth() == 240 && photo->m_thumbnail->GetHeight() == 180   ? "landscape"
           : photo->m_thumbnail->GetWidth() == 180 && photo->m_thumbnail->GetHeight() == 240 ? "portrait"
                                                                                              : "other";
  }

  TempDir photos;
  TempDir disk;
};

// Both photos show their own pictures, this run and the next, with the
// program folder on the case-blind disk; the disc out of the drive shows
// none rather than the other's; in a place that tells case apart (the
// private temporary folder) the two thumbnails are two files, made once.
TEST_F(CaseBlindThumbnailTest, PhotosOfNamesDifferingInCaseKeepTheirOwnThumbnails)
{
  CaseBlindDisk blind;
  const std::string why = blind.Mount(disk.File("disk.img"), disk.File("mnt"));
  if (!why.empty())
    GTEST_SKIP() << why;
  const wxString program = disk.File("mnt");
  SetCatalogueProgramDir(program);

  // A folder of its own for each row.
  const auto makeFolder = [&](const wxString &folder) {
    ASSERT_TRUE(wxMkdir(folder, 0755));
    ASSERT_TRUE(WriteJpeg(folder + "/a.jpg", Picture(64, 48)));
    ASSERT_TRUE(WriteJpeg(folder + "/A.jpg", Picture(48, 64)));
    ASSERT_EQ(ListFolder(folder).size(), 2u) << "the photos' disk tells case apart";
    for (const char *name : {"/a.jpg", "/A.jpg"}) {
      const struct timeval times[2] = {{kPhotoTime, 0}, {kPhotoTime, 0}};
      ASSERT_EQ(utimes(NativePath(folder + name).c_str(), times), 0);
    }
  };

  const struct {
    const char *label;
    bool linked;       // a CD database on the case-blind disk, else the private folder
    bool sharedPlace;  // both names lead to one file there
  } rows[] = {
      {"CD database on a case-blind disk", true, true},
      {"private temporary folder", false, false},
  };
  int row = 0;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.label);
    const wxString folder = photos.File(wxString::Format("disc%d", row + 1));
    makeFolder(folder);
    const wxString cdKey = wxString::Format("cds||Locations/CDs/DISC#%08X", ++row);
    MyCategory *location = ReadOnlyLocation(kivora, folder, r.linked ? cdKey : wxString());
    ASSERT_NE(location, nullptr);
    MyKivoraItem *landscape = nullptr, *portrait = nullptr;
    AddPair(kivora, folder, location, landscape, portrait);
    const wxString landscapeThumb = ThumbnailPath(*landscape), portraitThumb = ThumbnailPath(*portrait);
    ASSERT_TRUE(r.linked == landscapeThumb.StartsWith(program));
    ASSERT_EQ(StateOf(landscapeThumb).inode, 0u) << "nothing made yet";

    EXPECT_GE(kivora.UpdateThumbnail(landscape, true), 0);
    EXPECT_GE(kivora.UpdateThumbnail(portrait, true), 0);
    EXPECT_EQ(Shape(landscape), "landscape");
    EXPECT_EQ(Shape(portrait), "portrait");
    const FileState madeLandscape = StateOf(landscapeThumb), madePortrait = StateOf(portraitThumb);

    // The next start: new records, no times known.
    {
      MyKivora next;
      MyCategory *nextLocation = ReadOnlyLocation(next, folder, r.linked ? cdKey : wxString());
      ASSERT_NE(nextLocation, nullptr);
      MyKivoraItem *nextLandscape = nullptr, *nextPortrait = nullptr;
      AddPair(next, folder, nextLocation, nextLandscape, nextPortrait);
      next.UpdateThumbnail(nextLandscape, true);
      next.UpdateThumbnail(nextPortrait, true);
      EXPECT_EQ(Shape(nextLandscape), "landscape");
      EXPECT_EQ(Shape(nextPortrait), "portrait");
      if (!r.sharedPlace) {
        // Two files of their own, fresh: neither was made again.
        EXPECT_EQ(StateOf(landscapeThumb).modifiedNs, madeLandscape.modifiedNs);
        EXPECT_EQ(StateOf(portraitThumb).modifiedNs, madePortrait.modifiedNs);
        EXPECT_NE(madeLandscape.inode, madePortrait.inode);
      }
      EXPECT_TRUE(CatalogueIsConsistent(next));
    }
    EXPECT_TRUE(CatalogueIsConsistent(kivora));
  }

  // The disc out of the drive: the landscape's record finds the portrait's
  // thumbnail under its name on the case-blind disk, and shows nothing
  // rather than that.
  {
    const wxString folder = photos.File("disc1");
    const wxString moved = photos.File("away");
    ASSERT_TRUE(wxMkdir(moved, 0755));
    ASSERT_TRUE(wxRenameFile(folder + "/a.jpg", moved + "/a.jpg"));
    ASSERT_TRUE(wxRenameFile(folder + "/A.jpg", moved + "/A.jpg"));
    MyKivora next;
    MyCategory *nextLocation = ReadOnlyLocation(next, folder, "cds||Locations/CDs/DISC#00000001");
    ASSERT_NE(nextLocation, nullptr);
    MyKivoraItem *nextLandscape = nullptr, *nextPortrait = nullptr;
    AddPair(next, folder, nextLocation, nextLandscape, nextPortrait);
    next.UpdateThumbnail(nextLandscape, true);
    next.UpdateThumbnail(nextPortrait, true);
    EXPECT_EQ(Shape(nextLandscape), "none");
    EXPECT_EQ(Shape(nextPortrait), "portrait");
    EXPECT_TRUE(CatalogueIsConsistent(next));
  }
}

} // namespace
