// Thumbnails: where a photo's thumbnail lies (its own "_kivora_", a linked CD
// database, the private temporary folder), when it is fresh and when it is
// made again, what loading reports, and that a thumbnail that will not load is
// remade from the photo once.  File times are set with utimes, never waited
// for; the pictures are small JPEGs written by the tests.
#include "model_fixture.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>

#include <wx/image.h>

#include "catalogue/kivora.h"
#include "catalogue/thumbnailpath.h"
#include "files/volume.h"
#include "support_invariants.h"
#include "support_jpeg.h"
#include "views/decode_spy.h"

namespace {

using kivora::test::Bytes;
using kivora::test::DecodeJpeg;
using kivora::test::JpegFixture;
using kivora::test::JpegHeadersRead;
using kivora::test::ModelTest;
using kivora::test::NativePath;
using kivora::test::ReadBinary;
using kivora::test::TempDir;
using kivora::test::WriteBytes;
using kivora::test::WriteJpeg;

constexpr int64_t kInvalid = std::numeric_limits<int64_t>::min();

// File times in whole seconds, well in the past, so that a thumbnail made by
// the test run is always newer than any of them.
constexpr time_t kPhotoTime = 1100000000;
constexpr time_t kOlder = kPhotoTime - 500;
constexpr time_t kNewer = kPhotoTime + 500;

void SetTime(const wxString &path, time_t seconds)
{
  const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimes(NativePath(path).c_str(), times), 0) << NativePath(path);
}

// The modification time in ms, or -1 when the file is missing.
int64_t TimeOf(const wxString &path)
{
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) * 1000 : -1;
}

int64_t SizeOf(const wxString &path)
{
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool Exists(const wxString &path)
{
  struct stat st;
  return lstat(NativePath(path).c_str(), &st) == 0;
}

int64_t Value(const wxDateTime &time) { return time.IsValid() ? time.GetValue().GetValue() : kInvalid; }
wxDateTime Time(int64_t value)
{
  return value == kInvalid ? wxInvalidDateTime : wxDateTime(wxLongLong(value));
}

// "WxH" of the JPEG at `path`, "missing" or "not a JPEG".
std::string Dimensions(const wxString &path)
{
  const Bytes bytes = ReadBinary(path);
  if (bytes.empty())
    return "missing";
  const auto decoded = DecodeJpeg(bytes);
  return decoded.ok ? std::to_string(decoded.width) + "x" + std::to_string(decoded.height)
                    : "not a JPEG";
}

JpegFixture Picture(int width, int height)
{
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  return fixture;
}

// A photo of 64 x 48 gives a thumbnail of 240 x 180; the stand-in
// thumbnails that the tests put in place are 16 x 12, so a look at the file
// tells a kept thumbnail from a new one.
const char kMade[] = "240x180";
const char kStandIn[] = "16x12";

class ThumbnailTest : public ModelTest {
 protected:
  // A photo record in m_photos (owned by the catalogue) for `name` in
  // `folder`; its file is written when `write` is set, with time kPhotoTime.
  MyKivoraItem *AddPhoto(const wxString &folder, const wxString &name, bool write = true,
                         const JpegFixture &picture = Picture(64, 48))
  {
    if (write) {
      EXPECT_TRUE(WriteJpeg(folder + "/" + name, picture));
      SetTime(folder + "/" + name, kPhotoTime);
    }
    auto *photo = new MyKivoraItem(folder, name);
    kivora.m_photos.Add(photo);
    return photo;
  }

  // A stand-in thumbnail at `path` (its folder made), with the given time.
  void PutThumbnail(const wxString &path, time_t seconds)
  {
    ASSERT_TRUE(wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(WriteJpeg(path, Picture(16, 12)));
    SetTime(path, seconds);
  }

  // A category owned by the catalogue (it deletes it), outside any count.
  MyCategory *Category(const wxString &key, uint32_t extraFlags = 0)
  {
    auto *category = new MyCategory(key, nullptr);
    category->m_flags |= extraFlags;
    kivora.m_categories.push_back(category);
    return category;
  }

  wxString Own(const wxString &folder, const wxString &name = "a.jpg") const
  {
    return folder + "/_kivora_/" + name;
  }
  // The private temporary place of a photo in a folder off removable media.
  wxString Temporary(const wxString &folder, const wxString &name = "a.jpg") const
  {
    return Runtime().Path() + "/_kivora_/_kivora_" + folder + "/_kivora_/" + name;
  }

  TempDir photos;
  MyKivora kivora;
};

// Where the thumbnail goes for each kind of folder, and where it comes from:
// made from the photo, copied from the photo's own "_kivora_", or kept.
TEST_F(ThumbnailTest, PlacementTable)
{
  enum class Location { None, Plain, ReadOnly, Linked, PlainThenLinked, ReadOnlyThenLinked };
  enum class Place { Own, Cd, Temp };
  enum class Source { Made, CopiedFromOwn, KeptThere };
  struct Case {
    const char *label;
    bool readOnly;
    Location location;
    bool ownThumbnail;    // a stand-in in the photo's own "_kivora_"
    bool placeThumbnail;  // a different stand-in already at the expected place
    Place place;
    Source source;
  };
  const Case cases[] = {
      {"writable folder", false, Location::Plain, false, false, Place::Own, Source::Made},
      {"writable, fresh own thumbnail", false, Location::Plain, true, false, Place::Own,
       Source::KeptThere},
      {"read-only with CD link", true, Location::Linked, false, false, Place::Cd, Source::Made},
      {"read-only with CD link, own thumbnail", true, Location::Linked, true, false, Place::Cd,
       Source::CopiedFromOwn},
      {"read-only with CD link, both", true, Location::Linked, true, true, Place::Cd,
       Source::KeptThere},
      {"read-only, plain category before the linked one", true, Location::PlainThenLinked, false,
       false, Place::Cd, Source::Made},
      {"read-only, first read-only category has no link", true, Location::ReadOnlyThenLinked, false,
       false, Place::Temp, Source::Made},
      {"read-only without link", true, Location::ReadOnly, false, false, Place::Temp, Source::Made},
      {"read-only without any location", true, Location::None, false, false, Place::Temp,
       Source::Made},
      {"read-only without link, own thumbnail", true, Location::ReadOnly, true, false, Place::Temp,
       Source::CopiedFromOwn},
      {"read-only without link, both", true, Location::ReadOnly, true, true, Place::Temp,
       Source::KeptThere},
  };
  int row = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const wxString folder = photos.File(wxString::Format("row%d", row));
    const wxString cdFolder = wxString::Format("CDs/DISC#%08X", row++);
    ASSERT_TRUE(wxMkdir(folder, 0755));
    ASSERT_TRUE(GetVolumeId(folder, nullptr).empty()) << "the test folder must be on a fixed disk";
    MyKivoraItem *photo = AddPhoto(folder, "a.jpg");
    if (c.readOnly)
      photo->m_flags |= ITEM_READONLY;

    const wxString locationKey = "dir||Locations" + folder;
    MyCategory *cd = Category("cds||Locations/" + cdFolder);
    switch (c.location) {
      case Location::None:
        break;
      case Location::Plain:
        photo->m_categories.push_back(Category(locationKey));
        break;
      case Location::ReadOnly:
        photo->m_categories.push_back(Category(locationKey, CAT_READONLY));
        break;
      case Location::Linked:
        photo->m_categories.push_back(Category(locationKey, CAT_READONLY));
        photo->m_categories.back()->m_link = cd;
        break;
      case Location::PlainThenLinked:
        photo->m_categories.push_back(Category("||Places/Paris"));
        photo->m_categories.push_back(Category(locationKey, CAT_READONLY));
        photo->m_categories.back()->m_link = cd;
        break;
      case Location::ReadOnlyThenLinked:
        photo->m_categories.push_back(Category(locationKey, CAT_READONLY));
        photo->m_categories.push_back(Category("dir||Locations/elsewhere", CAT_READONLY));
        photo->m_categories.back()->m_link = cd;
        break;
    }

    const wxString own = Own(folder);
    const wxString expected = c.place == Place::Own  ? own
                              : c.place == Place::Cd ? Program().Path() + "/" + cdFolder + "/_kivora_/a.jpg"
                                                     : Temporary(folder);
    if (c.ownThumbnail)
      PutThumbnail(own, kNewer);
    if (c.placeThumbnail) {
      // Bigger than the one in the photo's folder, so the two differ.
      ASSERT_TRUE(wxFileName::Mkdir(wxFileName(expected).GetPath(), 0755, wxPATH_MKDIR_FULL));
      ASSERT_TRUE(WriteJpeg(expected, Picture(20, 15)));
      SetTime(expected, kNewer);
    }
    const Bytes ownBefore = ReadBinary(own);

    EXPECT_EQ(ThumbnailPath(*photo), expected);
    kivora.m_shownPhotos.Empty();
    kivora.m_shownPhotos.Add(photo);
    EXPECT_EQ(kivora.UpdateThumbnail(photo, true), 0);
    ASSERT_NE(photo->m_thumbnail, nullptr);

    switch (c.source) {
      case Source::Made:
        EXPECT_EQ(Dimensions(expected), kMade);
        EXPECT_EQ(photo->m_thumbnail->GetWidth(), 240);
        break;
      case Source::CopiedFromOwn:
        EXPECT_EQ(ReadBinary(expected), ownBefore);
        EXPECT_EQ(TimeOf(expected), int64_t{kNewer} * 1000) << "the copy keeps its time";
        EXPECT_EQ(photo->m_thumbnail->GetWidth(), 16);
        break;
      case Source::KeptThere:
        EXPECT_EQ(Dimensions(expected), c.place == Place::Own ? kStandIn : "20x15");
        break;
    }
    EXPECT_EQ(Value(photo->m_thumbTime), TimeOf(expected));
    EXPECT_EQ(static_cast<int64_t>(photo->m_thumbSize), SizeOf(expected));
    // A read-only folder is never written: its own "_kivora_" holds what it
    // held before.
    if (c.readOnly) {
      EXPECT_EQ(ReadBinary(own), ownBefore);
      if (!c.ownThumbnail) {
        EXPECT_FALSE(Exists(folder + "/_kivora_"));
      }
    }
  }
}

// Two photos of one name in different read-only folders keep thumbnails of
// their own (one landscape, one portrait), each made from its own photo.
TEST_F(ThumbnailTest, ReadOnlyPhotosOfOneNameDoNotShare)
{
  const wxString first = photos.File("one"), second = photos.File("two");
  ASSERT_TRUE(wxMkdir(first, 0755) && wxMkdir(second, 0755));
  MyKivoraItem *landscape = AddPhoto(first, "IMG_0001.JPG", true, Picture(64, 48));
  MyKivoraItem *portrait = AddPhoto(second, "IMG_0001.JPG", true, Picture(48, 64));
  landscape->m_flags |= ITEM_READONLY;
  portrait->m_flags |= ITEM_READONLY;

  EXPECT_NE(ThumbnailPath(*landscape), ThumbnailPath(*portrait));
  EXPECT_EQ(kivora.UpdateThumbnail(landscape, true), -3);
  EXPECT_EQ(kivora.UpdateThumbnail(portrait, true), -3);
  EXPECT_EQ(Dimensions(Temporary(first, "IMG_0001.JPG")), "240x180");
  EXPECT_EQ(Dimensions(Temporary(second, "IMG_0001.JPG")), "180x240");
  ASSERT_TRUE(landscape->m_thumbnail && portrait->m_thumbnail);
  EXPECT_EQ(landscape->m_thumbnail->GetWidth(), 240);
  EXPECT_EQ(portrait->m_thumbnail->GetWidth(), 180);
  // The catalogue removes the temporary tree when it ends (checked by the
  // catalogue's own tests); the photos' folders stay untouched.
  EXPECT_FALSE(Exists(first + "/_kivora_"));
  EXPECT_FALSE(Exists(second + "/_kivora_"));
}

// A photo of a medium renamed on it ("mv a.jpg b.jpg", caught by the
// watcher) takes its thumbnail along where it lies outside the photo's
// folder (the CD database, the private temporary folder), and a thumbnail of
// the new name, the replaced picture's, never passes for it: the renamed
// photo keeps its file time and size, so nothing else would make it again.
TEST_F(ThumbnailTest, RenameTakesAThumbnailKeptElsewhereAlong)
{
  const struct {
    const char *label;
    bool linked; // the medium has a CD database
    bool ownMade; // the renamed photo's thumbnail was made
    bool otherRecord; // the replaced picture had a record
  } rows[] = {
      {"CD database", true, true, true},
      {"CD database, replaced picture without record", true, true, false},
      {"CD database, no thumbnail yet", true, false, true},
      {"CD database, nothing of the photo", true, false, false},
      {"temporary", false, true, true},
      {"temporary, replaced picture without record", false, true, false},
      {"temporary, no thumbnail yet", false, false, true},
      {"temporary, nothing of the photo", false, false, false},
  };
  int row = 0;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.label);
    const wxString folder = photos.File(wxString::Format("renamed%d", row));
    const wxString cdFolder = wxString::Format("CDs/CARD#%08X", row++);
    ASSERT_TRUE(wxMkdir(folder, 0755));
    MyCategory *location = Category("dir||Locations" + folder, CAT_READONLY);
    if (r.linked)
      location->m_link = Category("cds||Locations/" + cdFolder);
    MyKivoraItem *photo = AddPhoto(folder, "a.jpg");
    photo->m_flags |= ITEM_READONLY;
    photo->m_categories.push_back(location);
    if (r.otherRecord)
      AddPhoto(folder, "b.jpg", false)->m_flags |= ITEM_READONLY;
    const wxString place =
        r.linked ? Program().Path() + "/" + cdFolder + "/_kivora_/" : Temporary(folder, "");
    ASSERT_EQ(ThumbnailPath(*photo), place + "a.jpg");
    if (r.ownMade)
      PutThumbnail(place + "a.jpg", kNewer);
    // The replaced picture's thumbnail: 20 x 15, newer than the photo.
    ASSERT_TRUE(WriteJpeg(place + "b.jpg", Picture(20, 15)));
    SetTime(place + "b.jpg", kNewer);

    ASSERT_EQ(rename(NativePath(folder + "/a.jpg").c_str(), NativePath(folder + "/b.jpg").c_str()),
              0);
    EXPECT_EQ(kivora.RenamePhoto(photo, "b.jpg"), 0);
    ASSERT_EQ(ThumbnailPath(*photo), place + "b.jpg");
    EXPECT_FALSE(Exists(place + "a.jpg"));
    EXPECT_EQ(Dimensions(place + "b.jpg"), r.ownMade ? kStandIn : "missing");

    kivora.m_shownPhotos.Empty();
    kivora.m_shownPhotos.Add(photo);
    kivora.UpdateThumbnail(photo, true);
    ASSERT_NE(photo->m_thumbnail, nullptr);
    EXPECT_EQ(photo->m_thumbnail->GetWidth(), r.ownMade ? 16 : 240);
    EXPECT_FALSE(Exists(folder + "/_kivora_")) << "nothing is written onto the medium";
  }
}

// When the private temporary folder cannot be used, a read-only photo
// without a CD database gets no thumbnail, and nothing is written anywhere.
TEST_F(ThumbnailTest, UnusablePrivateFolderGivesNoTemporaryThumbnail)
{
  TempDir elsewhere;
  const wxString link = Runtime().File("_kivora_");
  ASSERT_EQ(symlink(NativePath(elsewhere.Path()).c_str(), NativePath(link).c_str()), 0);
  MyKivoraItem *photo = AddPhoto(photos.Path(), "a.jpg");
  photo->m_flags |= ITEM_READONLY;
  PutThumbnail(Own(photos.Path()), kNewer);
  kivora.m_shownPhotos.Add(photo);

  EXPECT_EQ(ThumbnailPath(*photo), wxString());
  EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
  EXPECT_EQ(photo->m_thumbnail, nullptr);
  EXPECT_TRUE(kivora::test::ListFolder(elsewhere.Path()).empty());
  EXPECT_EQ(Dimensions(Own(photos.Path())), kStandIn);
}

// The paths below the private temporary folder: by volume id on removable
// media, by the folder's path elsewhere, never outside the folder.
TEST(ThumbnailPaths, TemporaryLayoutTable)
{
  struct Case {
    const char *folder;
    const char *volumeId;
    const char *expected;
  };
  const Case cases[] = {
      {"/media/u/HOLIDAY", "HOLIDAY#1A2B3C4D", "/p/HOLIDAY#1A2B3C4D/_kivora_/a.jpg"},
      {"/media/u/HOLIDAY/x/y", "HOLIDAY#1A2B3C4D/x/y", "/p/HOLIDAY#1A2B3C4D/x/y/_kivora_/a.jpg"},
      {"/home/u/ro", "", "/p/_kivora_/home/u/ro/_kivora_/a.jpg"},
      {"/", "", "/p/_kivora_/_kivora_/a.jpg"},
      {"/home/u/_kivora_", "", "/p/_kivora_/home/u/_kivora_/_kivora_/a.jpg"},
      {"/a//b/./c/", "", "/p/_kivora_/a/b/c/_kivora_/a.jpg"},
      {"/a/../b", "", "/p/_kivora_/b/_kivora_/a.jpg"},
      {"/../../../etc", "", "/p/_kivora_/etc/_kivora_/a.jpg"},
      {"/m", "L#00000001/../../../etc", "/p/etc/_kivora_/a.jpg"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(TemporaryThumbnailPath("/p", c.folder, c.volumeId, "a.jpg"), c.expected);
    EXPECT_EQ(TemporaryThumbnailPath("/p/", c.folder, c.volumeId, "a.jpg"), c.expected);
  }
  EXPECT_EQ(TemporaryThumbnailPath("", "/x", "", "a.jpg"), wxString());
  EXPECT_EQ(TemporaryThumbnailPath("/p", "/x", "", ""), wxString());
}

// A name that cannot be a file of its folder has no thumbnail path, so it can
// never lead a thumbnail outside the folder.
TEST_F(ThumbnailTest, NamesThatAreNotFileNamesHaveNoThumbnail)
{
  for (const char *name : {"", ".", "..", "sub/a.jpg"}) {
    SCOPED_TRACE(name);
    MyKivoraItem *photo = AddPhoto(photos.Path(), name, false);
    EXPECT_EQ(LocalThumbnailPath(*photo), wxString());
    EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
    photo->m_flags |= ITEM_READONLY;
    EXPECT_EQ(ThumbnailPath(*photo), wxString());
    EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
  }
  EXPECT_FALSE(Exists(photos.File("_kivora_")));
}

// Records of a CD database have folders relative to the program folder.
TEST_F(ThumbnailTest, CdDatabaseRecordsLieBelowTheProgramFolder)
{
  MyKivoraItem *photo = AddPhoto("CDs/DISC#00000001", "a.jpg", false);
  const wxString expected = Program().Path() + "/CDs/DISC#00000001/_kivora_/a.jpg";
  EXPECT_EQ(PhotoFilePath(*photo), Program().Path() + "/CDs/DISC#00000001/a.jpg");
  EXPECT_EQ(LocalThumbnailPath(*photo), expected);
  EXPECT_EQ(ThumbnailPath(*photo), expected);
  // The disc is not in the drive: the database's thumbnail is shown as it is.
  PutThumbnail(expected, kNewer);
  kivora.m_shownPhotos.Add(photo);
  EXPECT_EQ(kivora.UpdateThumbnail(photo, true), 0);
  EXPECT_EQ(Dimensions(expected), kStandIn);
}

// When a thumbnail counts as fresh and when it is made again, from the times
// and sizes in the record against those of the files.
TEST_F(ThumbnailTest, FreshnessTable)
{
  enum class Thumb { None, Older, Same, Newer };
  enum class Outcome { Kept, Remade, Nothing };
  // What the record holds before the check.  Times in ms; kPt stands for the
  // photo's time, kPs for its size, kTt for the thumbnail's time.
  constexpr int64_t kPt = -1, kPs = -1, kTt = -1;
  struct Case {
    const char *label;
    bool photoExists;
    Thumb thumb;
    int64_t fileTime, fileSize, thumbTime;
    Outcome outcome;
  };
  const int64_t pt = int64_t{kPhotoTime} * 1000;
  const Case cases[] = {
      {"new record, thumbnail older than the photo", true, Thumb::Older, 0, 0, 0, Outcome::Remade},
      {"new record, thumbnail newer than the photo", true, Thumb::Newer, 0, 0, 0, Outcome::Kept},
      {"new record, thumbnail of the same second", true, Thumb::Same, 0, 0, 0, Outcome::Kept},
      {"record matches the files", true, Thumb::Newer, kPt, kPs, kTt, Outcome::Kept},
      {"photo touched since", true, Thumb::Newer, pt - 60000, kPs, kTt, Outcome::Remade},
      {"photo touched, clock set back", true, Thumb::Newer, pt + 60000, kPs, kTt, Outcome::Remade},
      {"only the size changed", true, Thumb::Newer, kPt, 7, kTt, Outcome::Remade},
      {"recorded thumbnail time older than the photo's", true, Thumb::Newer, kPt, kPs, pt - 1000,
       Outcome::Remade},
      {"recorded thumbnail time invalid", true, Thumb::Newer, kPt, kPs, kInvalid, Outcome::Remade},
      {"recorded photo time invalid", true, Thumb::Newer, kInvalid, kPs, kTt, Outcome::Remade},
      {"no thumbnail yet", true, Thumb::None, 0, 0, 0, Outcome::Remade},
      {"lost photo, times unknown", false, Thumb::Newer, 0, 0, 0, Outcome::Kept},
      {"lost photo, times known", false, Thumb::Newer, kPt, kPs, kTt, Outcome::Nothing},
      {"lost photo without thumbnail", false, Thumb::None, 0, 0, 0, Outcome::Nothing},
  };
  int row = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const wxString folder = photos.File(wxString::Format("row%d", row++));
    ASSERT_TRUE(wxMkdir(folder, 0755));
    MyKivoraItem *photo = AddPhoto(folder, "a.jpg", c.photoExists);
    const wxString thumb = Own(folder);
    const time_t thumbSeconds = c.thumb == Thumb::Older ? kOlder : c.thumb == Thumb::Same ? kPhotoTime : kNewer;
    if (c.thumb != Thumb::None)
      PutThumbnail(thumb, thumbSeconds);
    // The size the photo has on disk, or the size it had when it was there.
    const int64_t ps = c.photoExists ? SizeOf(photo->GetFilePath()) : 1234;
    photo->m_fileTime = Time(c.fileTime == kPt ? pt : c.fileTime);
    photo->m_fileSize = static_cast<uint64_t>(c.fileSize == kPs ? ps : c.fileSize);
    photo->m_thumbTime = Time(c.thumbTime == kTt ? int64_t{thumbSeconds} * 1000 : c.thumbTime);
    const Bytes before = ReadBinary(thumb);
    const int64_t recordedThumbTime = Value(photo->m_thumbTime);
    const int64_t recordedFileTime = Value(photo->m_fileTime);
    kivora.m_shownPhotos.Empty();
    kivora.m_shownPhotos.Add(photo);

    const int result = kivora.UpdateThumbnail(photo, true);
    switch (c.outcome) {
      case Outcome::Kept:
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadBinary(thumb), before);
        ASSERT_NE(photo->m_thumbnail, nullptr);
        EXPECT_EQ(photo->m_thumbnail->GetWidth(), 16);
        EXPECT_EQ(Value(photo->m_thumbTime),
                  recordedThumbTime != 0 ? recordedThumbTime : TimeOf(thumb));
        // A lost photo keeps times 0, a present one adopts its own.
        EXPECT_EQ(Value(photo->m_fileTime), c.photoExists ? pt : 0);
        EXPECT_EQ(static_cast<int64_t>(photo->m_thumbSize), SizeOf(thumb));
        break;
      case Outcome::Remade:
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Dimensions(thumb), kMade);
        ASSERT_NE(photo->m_thumbnail, nullptr);
        EXPECT_EQ(photo->m_thumbnail->GetWidth(), 240);
        EXPECT_EQ(Value(photo->m_thumbTime), TimeOf(thumb));
        EXPECT_GT(Value(photo->m_thumbTime), int64_t{kNewer} * 1000) << "made by this run";
        EXPECT_EQ(Value(photo->m_fileTime), pt);
        EXPECT_EQ(static_cast<int64_t>(photo->m_fileSize), ps);
        EXPECT_EQ(static_cast<int64_t>(photo->m_thumbSize), SizeOf(thumb));
        break;
      case Outcome::Nothing:
        EXPECT_EQ(result, -3);
        EXPECT_EQ(photo->m_thumbnail, nullptr);
        EXPECT_EQ(ReadBinary(thumb), before) << "an old thumbnail is neither made nor deleted";
        EXPECT_EQ(Value(photo->m_fileTime), recordedFileTime);
        if (c.thumb == Thumb::None) {
          EXPECT_FALSE(Exists(folder + "/_kivora_"));
        }
        break;
    }
  }
}

// A lost photo keeps its thumbnail; when its file comes back, the present
// time and size are adopted and the thumbnail is made again only when the
// file is newer than it.
TEST_F(ThumbnailTest, ReturningPhotoAdoptsItsTimes)
{
  for (bool newerPhoto : {false, true}) {
    SCOPED_TRACE(newerPhoto ? "returns newer than its thumbnail" : "returns older");
    const wxString folder = photos.File(newerPhoto ? "newer" : "older");
    ASSERT_TRUE(wxMkdir(folder, 0755));
    MyKivoraItem *photo = AddPhoto(folder, "a.jpg", false);
    PutThumbnail(Own(folder), kPhotoTime);
    EXPECT_EQ(kivora.UpdateThumbnail(photo, false), -3);
    EXPECT_EQ(Value(photo->m_fileTime), 0);
    EXPECT_EQ(Dimensions(Own(folder)), kStandIn);

    ASSERT_TRUE(WriteJpeg(photo->GetFilePath(), Picture(64, 48)));
    SetTime(photo->GetFilePath(), newerPhoto ? kNewer : kOlder);
    EXPECT_EQ(kivora.UpdateThumbnail(photo, false), -3);
    EXPECT_EQ(Dimensions(Own(folder)), newerPhoto ? kMade : kStandIn);
    EXPECT_EQ(Value(photo->m_fileTime), TimeOf(photo->GetFilePath()));
    EXPECT_EQ(static_cast<int64_t>(photo->m_fileSize), SizeOf(photo->GetFilePath()));
  }
}

// Once made, a thumbnail is fresh: later checks neither rewrite it nor load
// anything when not asked to.
TEST_F(ThumbnailTest, MadeThumbnailStaysFresh)
{
  MyKivoraItem *photo = AddPhoto(photos.Path(), "a.jpg");
  EXPECT_EQ(kivora.UpdateThumbnail(photo, false), -3);
  EXPECT_EQ(photo->m_thumbnail, nullptr) << "not loaded when not asked to";
  const wxString thumb = Own(photos.Path());
  ASSERT_EQ(Dimensions(thumb), kMade);
  // Marks the file: a rewrite would give it the present time.
  SetTime(thumb, kNewer);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(kivora.UpdateThumbnail(photo, false), -3);
  EXPECT_EQ(TimeOf(thumb), int64_t{kNewer} * 1000);
}

// Loading reports the photo's index in the shown list, only on the call that
// loaded the image.
TEST_F(ThumbnailTest, LoadResults)
{
  MyKivoraItem *first = AddPhoto(photos.Path(), "a.jpg");
  MyKivoraItem *second = AddPhoto(photos.Path(), "b.jpg");
  MyKivoraItem *hidden = AddPhoto(photos.Path(), "c.jpg");
  MyKivoraItem *third = AddPhoto(photos.Path(), "d.jpg");
  kivora.m_shownPhotos.Add(third);
  kivora.m_shownPhotos.Add(first);
  kivora.m_shownPhotos.Add(second);

  EXPECT_EQ(kivora.UpdateThumbnail(second, true), 1);
  wxImage *image = second->m_thumbnail;
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(kivora.UpdateThumbnail(second, true), -3) << "already loaded";
  EXPECT_EQ(second->m_thumbnail, image);
  EXPECT_EQ(kivora.UpdateThumbnail(third, true), 2);

  EXPECT_EQ(kivora.UpdateThumbnail(hidden, true), -3);
  EXPECT_NE(hidden->m_thumbnail, nullptr) << "loaded although not shown";

  EXPECT_EQ(kivora.UpdateThumbnail(first, false), -3);
  EXPECT_EQ(first->m_thumbnail, nullptr);
  EXPECT_EQ(kivora.UpdateThumbnail(nullptr, true), -3);
}

// A thumbnail made again drops the loaded image, which shows the old picture.
TEST_F(ThumbnailTest, RemakeDropsTheLoadedImage)
{
  MyKivoraItem *photo = AddPhoto(photos.Path(), "a.jpg");
  kivora.m_shownPhotos.Add(photo);
  ASSERT_EQ(kivora.UpdateThumbnail(photo, true), 0);
  ASSERT_NE(photo->m_thumbnail, nullptr);

  ASSERT_TRUE(WriteJpeg(photo->GetFilePath(), Picture(48, 64)));
  SetTime(photo->GetFilePath(), kNewer);
  EXPECT_EQ(kivora.UpdateThumbnail(photo, false), -3);
  EXPECT_EQ(photo->m_thumbnail, nullptr);
  EXPECT_EQ(Dimensions(Own(photos.Path())), "180x240");
  EXPECT_EQ(kivora.UpdateThumbnail(photo, true), 0);
  ASSERT_NE(photo->m_thumbnail, nullptr);
  EXPECT_EQ(photo->m_thumbnail->GetWidth(), 180);
}

// Failures leave the record's times as they were and make nothing.
TEST_F(ThumbnailTest, FailuresMakeNothing)
{
  // A photo that is not a JPEG.
  MyKivoraItem *text = AddPhoto(photos.Path(), "text.jpg", false);
  ASSERT_TRUE(WriteBytes(text->GetFilePath(), Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(kivora.UpdateThumbnail(text, true), -3);
  EXPECT_EQ(Value(text->m_thumbTime), 0);
  EXPECT_EQ(text->m_thumbnail, nullptr);
  EXPECT_FALSE(Exists(Own(photos.Path(), "text.jpg")));
  // Tried again at the next request, with the same result.
  EXPECT_EQ(kivora.UpdateThumbnail(text, true), -3);

  // A file in the thumbnail folder's place is never used: the thumbnail goes
  // to the private folder, as for a read-only folder, and the file stays.
  const wxString blocked = photos.File("blocked");
  ASSERT_TRUE(wxMkdir(blocked, 0755));
  ASSERT_TRUE(WriteBytes(blocked + "/_kivora_", Bytes{'x'}));
  MyKivoraItem *photo = AddPhoto(blocked, "a.jpg");
  EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
  EXPECT_EQ(Dimensions(Temporary(blocked)), kMade);
  EXPECT_EQ(ReadBinary(blocked + "/_kivora_"), Bytes{'x'});
}

// A CMYK or YCCK photo (print work, some scanners) gets its thumbnail like
// any other, an RGB picture in the colours the photo page shows.
TEST_F(ThumbnailTest, CmykPhotosGetThumbnailsInTheirColours)
{
  for (const bool ycck : {false, true}) {
    const wxString name = ycck ? "ycck.jpg" : "cmyk.jpg";
    MyKivoraItem *photo = AddPhoto(photos.Path(), name, true, kivora::test::InkBlocksPicture(ycck));
    kivora.m_shownPhotos.Add(photo);
    EXPECT_EQ(kivora.UpdateThumbnail(photo, true), kivora.m_shownPhotos.IndexOfPointer(photo))
        << name;
    ASSERT_NE(photo->m_thumbnail, nullptr) << name;
    EXPECT_FALSE(photo->IsThumbnailRefused());
    EXPECT_EQ(Dimensions(Own(photos.Path(), name)), "240x240");
    ASSERT_EQ(photo->m_thumbnail->GetSize(), wxSize(240, 240));
    kivora::test::ExpectInkBlockColours(photo->m_thumbnail->GetData(), 240, 12);
  }
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(kivora));
}

// A photo of which no thumbnail can be made is noted as such, and a new
// layout asked for when it is shown (its cell no longer says "Loading...").
// While the file stays as it was, later requests answer at once without
// decoding it again.  A file that changes, or a request to make the
// thumbnail anew, is tried again.
TEST_F(ThumbnailTest, RefusedPictureIsNotTriedAgainUntilItChanges)
{
  Bytes cut = kivora::test::MakeJpeg(Picture(64, 48));
  cut.resize(40);
  const struct {
    const char *name;
    bool write;
    Bytes bytes;
  } cases[] = {
      {"text.jpg", true, Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"empty.jpg", true, Bytes()},
      {"header.jpg", true, cut}, // cut inside its header
      {"gone.jpg", false, Bytes()}, // no file, no thumbnail
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MyKivoraItem *photo = AddPhoto(photos.Path(), c.name, false);
    if (c.write) {
      ASSERT_TRUE(WriteBytes(photo->GetFilePath(), c.bytes));
    }
    // Not shown yet: no layout.
    kivora.m_needsRelayout = false;
    EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
    EXPECT_TRUE(photo->IsThumbnailRefused());
    EXPECT_FALSE(kivora.m_needsRelayout);
    kivora.m_shownPhotos.Add(photo);
    int headers = JpegHeadersRead();
    EXPECT_EQ(kivora.RemakeThumbnail(photo), -3);
    EXPECT_TRUE(photo->IsThumbnailRefused());
    EXPECT_TRUE(kivora.m_needsRelayout);
    EXPECT_EQ(JpegHeadersRead(), headers + (c.write ? 1 : 0)) << "a remake tries again";

    kivora.m_needsRelayout = false;
    headers = JpegHeadersRead();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
      EXPECT_EQ(kivora.UpdateThumbnail(photo, false), -3);
    }
    EXPECT_EQ(JpegHeadersRead(), headers) << "decoded again";
    EXPECT_FALSE(kivora.m_needsRelayout);
    EXPECT_EQ(photo->m_thumbnail, nullptr);
    EXPECT_EQ(Value(photo->m_thumbTime), 0);
    EXPECT_FALSE(Exists(Own(photos.Path(), c.name)));

    // The file becomes a picture: its thumbnail is made at the next request.
    ASSERT_TRUE(WriteJpeg(photo->GetFilePath(), Picture(64, 48)));
    EXPECT_EQ(kivora.UpdateThumbnail(photo, true), kivora.m_shownPhotos.IndexOfPointer(photo));
    EXPECT_FALSE(photo->IsThumbnailRefused());
    ASSERT_NE(photo->m_thumbnail, nullptr);
    EXPECT_EQ(Dimensions(Own(photos.Path(), c.name)), kMade);
    EXPECT_GT(JpegHeadersRead(), headers);
  }
  // A picture that is replaced by one that is no picture any more loses its
  // image and is noted too.
  MyKivoraItem *photo = kivora.m_photos[0];
  ASSERT_TRUE(WriteBytes(photo->GetFilePath(), Bytes{'n', 'o'}));
  kivora.m_needsRelayout = false;
  EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
  EXPECT_EQ(photo->m_thumbnail, nullptr);
  EXPECT_TRUE(photo->IsThumbnailRefused());
  EXPECT_TRUE(kivora.m_needsRelayout);
  EXPECT_TRUE(kivora::test::CatalogueIsConsistent(kivora));
}

// A thumbnail that will not load (garbage, or empty as a power cut leaves a
// file written just before it) is made again from the photo at once, and that
// one is loaded in the same call.  Once: while the photo cannot be made into
// a thumbnail, what lies there is left alone rather than tried again at every
// request, until a load works or the thumbnail is made anew on request.
TEST_F(ThumbnailTest, ThumbnailThatWillNotLoadIsRemadeOnce)
{
  MyKivoraItem *photo = AddPhoto(photos.Path(), "a.jpg");
  kivora.m_shownPhotos.Add(photo);
  const wxString thumb = Own(photos.Path());
  const wxString picture = photos.File("a.jpg");
  const Bytes garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  const auto putBroken = [&](const Bytes &bytes) {
    delete photo->m_thumbnail;
    photo->m_thumbnail = nullptr;
    photo->m_thumbTime = Time(0);
    ASSERT_TRUE(wxFileName::Mkdir(photos.File("_kivora_"), 0755, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(WriteBytes(thumb, bytes));
    SetTime(thumb, kNewer);
  };

  // Each time a load has worked in between, the next broken file is remade.
  for (const Bytes &broken : {garbage, Bytes{}, garbage}) {
    SCOPED_TRACE(broken.size());
    putBroken(broken);
    EXPECT_EQ(kivora.UpdateThumbnail(photo, true), 0);
    ASSERT_NE(photo->m_thumbnail, nullptr);
    EXPECT_EQ(photo->m_thumbnail->GetWidth(), 240);
    EXPECT_EQ(Dimensions(thumb), kMade);
    EXPECT_EQ(Value(photo->m_thumbTime), TimeOf(thumb));
    EXPECT_EQ(static_cast<int64_t>(photo->m_thumbSize), SizeOf(thumb));
  }

  // The photo turns into no picture at the time and size recorded: the
  // thumbnail cannot be made again, and the broken one stays.
  const Bytes photoBytes = ReadBinary(picture);
  ASSERT_TRUE(WriteBytes(picture, Bytes(photoBytes.size(), 'x')));
  SetTime(picture, kPhotoTime);
  putBroken(garbage);
  EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
  EXPECT_EQ(photo->m_thumbnail, nullptr);
  EXPECT_EQ(Value(photo->m_thumbTime), 0);
  EXPECT_EQ(photo->m_thumbSize, 0u);
  EXPECT_EQ(ReadBinary(thumb), garbage);

  // The picture is back, at that time and size: the thumbnail, tried once,
  // is not made again at every request...
  ASSERT_TRUE(WriteBytes(picture, photoBytes));
  SetTime(picture, kPhotoTime);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
    EXPECT_EQ(photo->m_thumbnail, nullptr);
    EXPECT_EQ(photo->m_thumbSize, 0u);
    EXPECT_EQ(ReadBinary(thumb), garbage);
  }
  // ...but on request it is.
  EXPECT_EQ(kivora.RemakeThumbnail(photo), 0);
  EXPECT_EQ(Dimensions(thumb), kMade);
}

// Without its photo a thumbnail could not be made again: one that will not
// load is kept (a CD database's thumbnails are all there is of its disc).
TEST_F(ThumbnailTest, ThumbnailOfLostPhotoIsNotDeleted)
{
  MyKivoraItem *photo = AddPhoto(photos.Path(), "a.jpg", false);
  const wxString thumb = Own(photos.Path());
  ASSERT_TRUE(wxMkdir(photos.File("_kivora_"), 0755));
  ASSERT_TRUE(WriteBytes(thumb, Bytes{'x', 'y'}));
  EXPECT_EQ(kivora.UpdateThumbnail(photo, true), -3);
  EXPECT_EQ(photo->m_thumbnail, nullptr);
  EXPECT_EQ(Value(photo->m_thumbTime), 0);
  EXPECT_TRUE(Exists(thumb));
}

// A broken thumbnail copied from a read-only medium is made again from the
// photo at once, not copied again.
TEST_F(ThumbnailTest, BrokenCopyIsRemadeFromThePhoto)
{
  MyKivoraItem *photo = AddPhoto(photos.Path(), "a.jpg");
  photo->m_flags |= ITEM_READONLY;
  const wxString own = Own(photos.Path());
  ASSERT_TRUE(wxMkdir(photos.File("_kivora_"), 0755));
  ASSERT_TRUE(WriteBytes(own, Bytes{'x', 'y'}));
  SetTime(own, kNewer);
  kivora.m_shownPhotos.Add(photo);

  EXPECT_EQ(kivora.UpdateThumbnail(photo, true), 0);
  ASSERT_NE(photo->m_thumbnail, nullptr);
  EXPECT_EQ(photo->m_thumbnail->GetWidth(), 240);
  EXPECT_EQ(Dimensions(Temporary(photos.Path())), kMade) << "made from the photo in the same call";
  EXPECT_EQ(ReadBinary(own), (Bytes{'x', 'y'})) << "the medium is not written";
}

} // namespace

namespace {

// Making a thumbnail anew on request: wherever the photo's thumbnail lies
// it is made from the photo, whatever its times say; a read-only photo's is
// never copied from the medium's own "_kivora_"; a thumbnail that does not
// exist yet is simply made; a loaded image is replaced by the new one; a
// missing photo keeps its thumbnail.
TEST_F(ThumbnailTest, RemakeTable)
{
  enum class Place { Own, Cd, Temp };
  struct Case {
    const char *label;
    bool readOnly;
    bool linked;          // a read-only location linked to a CD database
    bool standInThere;    // a fresh stand-in at the thumbnail's place, loaded
    bool standInOwn;      // a fresh stand-in in the photo's own "_kivora_"
    bool photoThere;
    Place place;
    const char *after;    // the thumbnail's dimensions afterwards
  };
  const Case cases[] = {
      {"writable, fresh stand-in", false, false, true, false, true, Place::Own, kMade},
      {"writable, none yet", false, false, false, false, true, Place::Own, kMade},
      {"CD database, fresh stand-in", true, true, true, false, true, Place::Cd, kMade},
      {"CD database, medium carries one", true, true, false, true, true, Place::Cd, kMade},
      {"read-only, fresh stand-in", true, false, true, false, true, Place::Temp, kMade},
      {"read-only, medium carries one", true, false, false, true, true, Place::Temp, kMade},
      {"read-only, none anywhere", true, false, false, false, true, Place::Temp, kMade},
      {"writable, photo missing", false, false, true, false, false, Place::Own, kStandIn},
      {"read-only, photo missing", true, false, true, false, false, Place::Temp, kStandIn},
  };
  int row = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const wxString folder = photos.File(wxString::Format("remake%d", row));
    const wxString cdFolder = wxString::Format("CDs/REMAKE#%08X", row++);
    ASSERT_TRUE(wxMkdir(folder, 0755));
    MyKivoraItem *photo = AddPhoto(folder, "a.jpg", c.photoThere);
    // A lost photo's record is reset (time and size 0), so that it keeps
    // showing its thumbnail.
    photo->m_fileTime = Time(c.photoThere ? int64_t{kPhotoTime} * 1000 : 0);
    photo->m_fileSize = c.photoThere ? static_cast<uint64_t>(SizeOf(photo->GetFilePath())) : 0;
    if (c.readOnly) {
      photo->m_flags |= ITEM_READONLY;
      photo->m_categories.push_back(Category("dir||Locations" + folder, CAT_READONLY));
      if (c.linked)
        photo->m_categories.back()->m_link = Category("cds||Locations/" + cdFolder);
    }
    const wxString own = Own(folder);
    const wxString there = c.place == Place::Own  ? own
                           : c.place == Place::Cd ? Program().Path() + "/" + cdFolder + "/_kivora_/a.jpg"
                                                  : Temporary(folder);
    ASSERT_EQ(ThumbnailPath(*photo), there);
    if (c.standInOwn)
      PutThumbnail(own, kNewer);
    kivora.m_shownPhotos.Empty();
    kivora.m_shownPhotos.Add(photo);
    if (c.standInThere) {
      PutThumbnail(there, kNewer);
      // Fresh by its times: the ordinary check keeps it and loads it.
      ASSERT_EQ(kivora.UpdateThumbnail(photo, true), 0);
      ASSERT_NE(photo->m_thumbnail, nullptr);
      ASSERT_EQ(photo->m_thumbnail->GetWidth(), 16);
    }
    const Bytes ownBefore = ReadBinary(own);

    const int result = kivora.RemakeThumbnail(photo);
    EXPECT_EQ(Dimensions(there), c.after);
    if (c.photoThere) {
      EXPECT_EQ(result, 0);
      ASSERT_NE(photo->m_thumbnail, nullptr);
      EXPECT_EQ(photo->m_thumbnail->GetWidth(), 240) << "the new thumbnail is loaded";
      EXPECT_EQ(Value(photo->m_thumbTime), TimeOf(there));
      EXPECT_EQ(static_cast<int64_t>(photo->m_thumbSize), SizeOf(there));
    } else {
      EXPECT_EQ(result, -3);
      ASSERT_NE(photo->m_thumbnail, nullptr) << "the old image stays";
      EXPECT_EQ(photo->m_thumbnail->GetWidth(), 16);
    }
    if (c.readOnly) {
      EXPECT_EQ(ReadBinary(own), ownBefore) << "the medium is never written";
      if (!c.standInOwn) {
        EXPECT_FALSE(Exists(folder + "/_kivora_"));
      }
    }
  }
  EXPECT_EQ(kivora.RemakeThumbnail(nullptr), -3);
}

} // namespace
