// Thumbnails that are empty, cut short or garbled on disk: a write that a
// power cut or a pulled medium ended (thumbnails are not flushed), a copy
// that stopped, a crash that left the end of the file as zeros.  libjpeg
// decodes the cut ones with a warning and makes up the missing rows, so they
// would load "fine" and show grey or broken stripes, and their file times
// would keep them so from one start to the next; an empty one does not load
// at all.  With the photo there, the thumbnail is made again at once and
// shown in the same call; without it, a damaged picture is all there is and
// it is shown, an empty file is kept.
#include "catalogue_fixture.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>
#include <string>

#include <wx/filename.h>
#include <wx/image.h>

#include "catalogue/kivora.h"
#include "catalogue/thumbnailpath.h"
#include "imaging/thumbnailimage.h"
#include "support_jpeg.h"

namespace {

using kivora::test::Bytes;
using kivora::test::CatalogueIsConsistent;
using kivora::test::CatalogueTest;
using kivora::test::DecodeJpeg;
using kivora::test::JpegFixture;
using kivora::test::NativePath;
using kivora::test::ReadBinary;
using kivora::test::TempDir;
using kivora::test::WriteBytes;
using kivora::test::WriteJpeg;

// Well in the past, so that every thumbnail the test makes is newer.
constexpr time_t kPhotoTime = 1100000000;

void SetTime(const wxString &path, time_t seconds)
{
  const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimes(NativePath(path).c_str(), times), 0) << NativePath(path);
}

enum class Damage {
  Empty,     // written, renamed into place, its data never reached the disk
  CutShort,  // the file ends in the middle of its picture
  ZeroTail,  // its size kept, the second half zeros
};

Bytes Damaged(Bytes whole, Damage damage)
{
  const size_t half = whole.size() / 2;
  if (damage == Damage::Empty)
    whole.clear();
  else if (damage == Damage::CutShort)
    whole.resize(half);
  else
    std::fill(whole.begin() + static_cast<std::ptrdiff_t>(half), whole.end(), 0);
  return whole;
}

// Whether `image` holds exactly the pixels of the JPEG `bytes`.
bool HoldsPicture(const wxImage *image, const Bytes &bytes)
{
  const auto decoded = DecodeJpeg(bytes);
  return image && image->IsOk() && decoded.ok && decoded.channels == 3 && image->GetWidth() == decoded.width &&
         image->GetHeight() == decoded.height &&
         std::memcmp(image->GetData(), decoded.pixels.data(), decoded.pixels.size()) == 0;
}

class DamagedThumbnailTest : public CatalogueTest {
 protected:
  TempDir photos;
};

// The loader tells a damaged JPEG from a whole one, and loads both.
TEST_F(DamagedThumbnailTest, LoaderTellsOfDamage)
{
  const wxString path = photos.File("t.jpg");
  ASSERT_TRUE(WriteJpeg(path, JpegFixture{}));
  const Bytes whole = ReadBinary(path);
  const struct {
    const char *label;
    Bytes bytes;
    bool damaged;
  } rows[] = {
      {"whole", whole, false},
      {"cut short", Damaged(whole, Damage::CutShort), true},
      {"zero tail", Damaged(whole, Damage::ZeroTail), true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_TRUE(WriteBytes(path, row.bytes));
    wxImage image;
    bool damaged = !row.damaged;
    ASSERT_TRUE(LoadThumbnailImage(path, image, &damaged));
    EXPECT_EQ(damaged, row.damaged);
    EXPECT_EQ(image.GetWidth(), 64);
  }
}

// Each place a thumbnail lies, each kind of damage, with and without the
// photo.  With the photo the thumbnail on disk and in memory is the one the
// photo gives, made in the same call; a damaged copy on a read-only medium
// stays as it is there.  Without the photo the damaged file is kept, and
// shown unless it is empty.
TEST_F(DamagedThumbnailTest, DamagedThumbnailIsMadeAgainFromItsPhoto)
{
  enum class Place { Own, Temporary, CdDatabase, MediumCopy };
  const struct {
    const char *label;
    Place place;
    bool photoThere;
  } rows[] = {
      {"own folder", Place::Own, true},
      {"own folder, photo gone", Place::Own, false},
      {"read-only folder", Place::Temporary, true},
      {"read-only folder, photo gone", Place::Temporary, false},
      {"CD database", Place::CdDatabase, true},
      {"CD database, disc not in the drive", Place::CdDatabase, false},
      {"copy from the medium's own folder", Place::MediumCopy, true},
  };
  int row = 0;
  for (const Damage damage : {Damage::Empty, Damage::CutShort, Damage::ZeroTail}) {
    for (const auto &r : rows) {
      SCOPED_TRACE(std::string(r.label) + (damage == Damage::Empty      ? ", empty"
                                           : damage == Damage::CutShort ? ", cut short"
                                                                        : ", zero tail"));
      const wxString folder = photos.File(wxString::Format("f%d", row++));
      ASSERT_TRUE(wxMkdir(folder, 0755));
      ASSERT_TRUE(WriteJpeg(folder + "/a.jpg", JpegFixture{}));
      SetTime(folder + "/a.jpg", kPhotoTime);
      MyCategory *location = Add("dir||Locations" + folder);
      if (r.place == Place::CdDatabase) {
        MyCategory *cd = Add(wxString::Format("cds||Locations/CDs/DISC#%08X", row));
        location = kivora.m_sortedCategories[kivora.FindOrAddCategory(
            "dir||Locations" + folder + "/disc", false, cd)];
        ASSERT_TRUE(wxMkdir(folder + "/disc", 0755));
        ASSERT_TRUE(wxRenameFile(folder + "/a.jpg", folder + "/disc/a.jpg"));
      } else if (r.place != Place::Own) {
        location->m_flags |= CAT_READONLY;
      }
      const wxString photoFolder = r.place == Place::CdDatabase ? folder + "/disc" : folder;
      MyKivoraItem *photo = AddPhoto(photoFolder, "a.jpg", {location});
      if (r.place != Place::Own)
        photo->m_flags |= ITEM_READONLY;
      kivora.m_shownPhotos.Empty();
      kivora.m_shownPhotos.Add(photo);

      // The thumbnail as the photo gives it, then damaged in its place.
      const wxString thumb = ThumbnailPath(*photo);
      ASSERT_FALSE(thumb.empty());
      ASSERT_EQ(kivora.UpdateThumbnail(photo, false), -3);
      const Bytes whole = ReadBinary(thumb);
      ASSERT_FALSE(whole.empty());
      const Bytes damaged = Damaged(whole, damage);
      const wxString medium = photoFolder + "/_kivora_/a.jpg";
      if (r.place == Place::MediumCopy) {
        ASSERT_TRUE(wxRemoveFile(thumb));
        ASSERT_TRUE(wxFileName::Mkdir(photoFolder + "/_kivora_", 0755, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(WriteBytes(medium, damaged));
      } else {
        ASSERT_TRUE(WriteBytes(thumb, damaged));
      }
      if (!r.photoThere) {
        ASSERT_TRUE(wxRemoveFile(photoFolder + "/a.jpg"));
      }
      // As at a new start: the record knows no times.
      photo->m_thumbTime = photo->m_fileTime = wxDateTime(wxLongLong(0));
      photo->m_thumbSize = photo->m_fileSize = 0;

      const bool shown = r.photoThere || damage != Damage::Empty;
      EXPECT_EQ(kivora.UpdateThumbnail(photo, true), shown ? 0 : -3);
      ASSERT_EQ(photo->m_thumbnail != nullptr, shown);
      if (r.photoThere) {
        EXPECT_EQ(ReadBinary(thumb), whole) << "made again from the photo";
        EXPECT_TRUE(HoldsPicture(photo->m_thumbnail, whole));
        struct stat st;
        ASSERT_EQ(stat(NativePath(thumb).c_str(), &st), 0);
        EXPECT_EQ(photo->m_thumbSize, static_cast<uint64_t>(st.st_size));
        EXPECT_EQ(photo->m_thumbTime.GetValue().GetValue(), static_cast<int64_t>(st.st_mtime) * 1000);
      } else {
        EXPECT_EQ(ReadBinary(thumb), damaged) << "all there is of the photo";
        if (shown) {
          EXPECT_EQ(photo->m_thumbnail->GetWidth(), 240);
        }
      }
      if (r.place == Place::MediumCopy) {
        EXPECT_EQ(ReadBinary(medium), damaged) << "the medium is not written";
      }
      // Once loaded, the thumbnail stays: no second load, no second make;
      // an empty one of a lost photo stays too.
      const Bytes now = ReadBinary(thumb);
      EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
      EXPECT_EQ(ReadBinary(thumb), now);
      EXPECT_EQ(photo->m_thumbnail != nullptr, shown);
      EXPECT_TRUE(CatalogueIsConsistent(kivora));
    }
  }
}

} // namespace
