// The photo operations of the catalogue on real files written by the test:
// removing photos (with and without their files, the selection), lossless
// transforms in place (times, mode and markers kept, the thumbnail removed,
// no thumbnail folder needed, and every failure leaving the photo
// byte-identical with no file left behind), and following renames (every list, the thumbnail, "Modified", a
// rename onto another photo's name).  The catalogue's invariants are checked
// after every step.
#include "catalogue_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include <wx/filename.h>
#include <wx/image.h>

#include "imaging/jpegfile.h"
#include "run_as_nobody.h"
#include "support_jpeg.h"

namespace {

using kivora::test::Bytes;
using kivora::test::CatalogueIsConsistent;
using kivora::test::CatalogueTest;
using kivora::test::DecodeJpeg;
using kivora::test::JpegFixture;
using kivora::test::JpegSegment;
using kivora::test::ListFolder;
using kivora::test::NativePath;
using kivora::test::ReadBinary;
using kivora::test::TempDir;
using kivora::test::WriteBytes;
using kivora::test::WriteJpeg;
using Names = std::vector<std::string>;

// A fixed time in the past for the photo files (2003-05-04 03:02:01 UTC).
constexpr time_t kPhotoTime = 1051930921;

struct stat StatOf(const wxString &path)
{
  struct stat st = {};
  EXPECT_EQ(stat(NativePath(path).c_str(), &st), 0) << NativePath(path);
  return st;
}

class PhotoTest : public CatalogueTest {
 public:
  // Paths in the test's folder (public for the failure rows' preparations).
  wxString Folder() const { return m_folder.Path(); }
  wxString PhotoPath(const wxString &name) const { return m_folder.File(name); }
  wxString ThumbPath(const wxString &name) const { return m_folder.File("_kivora_/" + name); }

 protected:

  // A picture file in the test's folder, with an old modification time and
  // the given mode, and a photo record for it in the catalogue.
  MyKivoraItem *MakePhoto(const wxString &name, const JpegFixture &fixture = JpegFixture(), mode_t mode = 0640)
  {
    EXPECT_TRUE(WriteJpeg(PhotoPath(name), fixture));
    SetOldTimeAndMode(PhotoPath(name), mode);
    return AddPhoto(Folder(), name);
  }
  static void SetOldTimeAndMode(const wxString &path, mode_t mode)
  {
    const struct timespec times[2] = {{kPhotoTime - 100, 0}, {kPhotoTime, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0), 0);
    EXPECT_EQ(chmod(NativePath(path).c_str(), mode), 0);
  }
  // A thumbnail file (any bytes) in the photo's own "_kivora_" folder.
  void MakeThumbnail(const wxString &name, const std::string &text = "old thumbnail")
  {
    wxFileName::Mkdir(m_folder.File("_kivora_"), 0755, wxPATH_MKDIR_FULL);
    EXPECT_TRUE(WriteBytes(ThumbPath(name), Bytes(text.begin(), text.end())));
  }

  TempDir m_folder;
};

// ---------------------------------------------------------------------------
// RemoveItem.

TEST_F(PhotoTest, RemoveItemTakesThePhotoOutOfEveryList)
{
  MyCategory *month = Add("%auto||Date/2003/05");
  MyCategory *lost = kivora.GetSpecialCategory(SPECIAL_LOST);
  MyCategory *folder = Add("dir||Locations/" + FolderToCategoryPath(Folder()));
  MyCategory *paris = Add("||Places/Paris");
  MyKivoraItem *photo = MakePhoto("a.jpg");
  MyKivoraItem *other = MakePhoto("b.jpg");
  for (MyCategory *category : {folder, month, lost, paris})
    kivora.AssignCategory(category, photo, true);
  kivora.AssignCategory(paris, other, true);
  for (MyKivoraItemArray *list : {&kivora.m_shownPhotos, &kivora.m_visibleThumbQueue, &kivora.m_thumbQueue,
                                  &kivora.m_autoQueue, &kivora.m_selectedPhotos}) {
    list->Add(photo);
    list->Add(other);
  }
  kivora.m_currentPhoto = 1;
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  const int data = kivora.m_dataVersion, view = kivora.m_viewVersion;

  EXPECT_EQ(kivora.RemoveItem(photo, false), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_FALSE(InCatalogue(photo));
  for (MyKivoraItemArray *list : {&kivora.m_photos, &kivora.m_shownPhotos, &kivora.m_visibleThumbQueue,
                                  &kivora.m_thumbQueue, &kivora.m_autoQueue, &kivora.m_selectedPhotos}) {
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ((*list)[0], other);
  }
  EXPECT_EQ(kivora.m_dataVersion - data, 1);
  EXPECT_EQ(kivora.m_viewVersion - view, 1);
  EXPECT_TRUE(kivora.m_dataModified);
  EXPECT_EQ(kivora.m_currentPhoto, 0) << "the current photo moved up with its list";
  // The emptied month turns plain; its year, the special category, the
  // folder and the user category keep their flags.
  EXPECT_EQ(month->m_flags, CAT_SORTED);
  EXPECT_EQ(month->m_parent->m_flags, CAT_SORTED | CAT_SYSTEM | CAT_AUTO);
  EXPECT_EQ(lost->m_flags & CAT_AUTO, CAT_AUTO);
  EXPECT_EQ(folder->m_flags, CAT_SYSTEM | CAT_FOLDER);
  EXPECT_EQ(paris->m_count, 1);
  EXPECT_TRUE(wxFileName::FileExists(PhotoPath("a.jpg"))) << "files stay";
}

TEST_F(PhotoTest, RemoveItemWithFilesDeletesThePhotoAndItsThumbnail)
{
  for (const bool deleteFiles : {false, true}) {
    SCOPED_TRACE(deleteFiles);
    MyKivoraItem *photo = MakePhoto("a.jpg");
    MakeThumbnail("a.jpg");
    MakeThumbnail("b.jpg"); // another photo's
    kivora.RemoveItem(photo, deleteFiles);
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
    EXPECT_EQ(wxFileName::FileExists(PhotoPath("a.jpg")), !deleteFiles);
    EXPECT_EQ(wxFileName::FileExists(ThumbPath("a.jpg")), !deleteFiles);
    EXPECT_TRUE(wxFileName::FileExists(ThumbPath("b.jpg")));
  }
}

TEST_F(PhotoTest, RemoveItemWithoutAPhotoRemovesTheSelection)
{
  MyKivoraItem *kept = MakePhoto("k.jpg");
  for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
    MyKivoraItem *photo = MakePhoto(name);
    kivora.m_selectedPhotos.Add(photo);
    kivora.m_shownPhotos.Add(photo);
  }
  kivora.m_shownPhotos.Add(kept);
  kivora.m_currentPhoto = 2;
  EXPECT_EQ(kivora.RemoveItem(nullptr, true), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_TRUE(kivora.m_selectedPhotos.IsEmpty());
  ASSERT_EQ(kivora.m_photos.GetCount(), 1u);
  EXPECT_EQ(kivora.m_photos[0], kept);
  EXPECT_EQ(kivora.m_currentPhoto, -1);
  EXPECT_EQ(ListFolder(Folder()), (Names{"k.jpg"}));
}

TEST_F(PhotoTest, RemoveItemLeavesAForeignRecordAlone)
{
  MyKivoraItem stranger(Folder(), "a.jpg");
  MakePhoto("a.jpg");
  kivora.RemoveItem(&stranger, true);
  EXPECT_EQ(kivora.m_photos.GetCount(), 1u);
  EXPECT_TRUE(wxFileName::FileExists(PhotoPath("a.jpg")));
  EXPECT_FALSE(kivora.m_dataModified);
}

// The current photo is an index into the shown list: a single removal or a
// rename moves the entries behind the photo, and the index follows the photo
// it named (none when that photo left).  Photos b, d, f are shown (0, 1, 2),
// h is not.
TEST_F(PhotoTest, RemoveAndRenameKeepTheCurrentPhoto)
{
  struct Row {
    const char *what;
    const char *current; // the current photo before, "" for none
    const char *photo;   // the photo removed or renamed
    const char *newName; // null: removed
    const char *after;   // the current photo afterwards, "" for none
  } rows[] = {
      {"removed before the current photo", "d.jpg", "b.jpg", nullptr, "d.jpg"},
      {"the current photo removed", "d.jpg", "d.jpg", nullptr, ""},
      {"removed behind the current photo", "d.jpg", "f.jpg", nullptr, "d.jpg"},
      {"removed while none is current", "", "b.jpg", nullptr, ""},
      {"a photo not shown removed", "f.jpg", "h.jpg", nullptr, "f.jpg"},
      {"renamed from before to behind", "d.jpg", "b.jpg", "e.jpg", "d.jpg"},
      {"renamed from behind to before", "d.jpg", "f.jpg", "a.jpg", "d.jpg"},
      {"the current photo renamed to the front", "d.jpg", "d.jpg", "a.jpg", "a.jpg"},
      {"the current photo renamed to the end", "b.jpg", "b.jpg", "z.jpg", "z.jpg"},
      {"renamed onto the current photo's name", "d.jpg", "b.jpg", "d.jpg", ""},
      {"a photo not shown renamed to the front", "d.jpg", "h.jpg", "a.jpg", "d.jpg"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    while (!kivora.m_photos.IsEmpty())
      kivora.RemoveItem(kivora.m_photos.Last(), false);
    for (const char *name : {"b.jpg", "d.jpg", "f.jpg", "h.jpg"}) {
      MyKivoraItem *photo = AddPhoto(Folder(), name);
      if (std::string(name) != "h.jpg")
        kivora.m_shownPhotos.Add(photo);
    }
    auto shown = [&](const wxString &name) {
      for (size_t i = 0; i < kivora.m_shownPhotos.GetCount(); ++i)
        if (kivora.m_shownPhotos[i]->m_name == name)
          return static_cast<int>(i);
      return -1;
    };
    kivora.m_currentPhoto = shown(row.current);
    MyKivoraItem *photo = kivora.m_photos[static_cast<size_t>(kivora.FindItem(Folder(), row.photo))];

    if (row.newName)
      kivora.RenamePhoto(photo, row.newName);
    else
      kivora.RemoveItem(photo, false);
    EXPECT_EQ(kivora.m_currentPhoto, shown(row.after));
    EXPECT_TRUE(CatalogueIsConsistent(kivora));
  }
}

TEST_F(PhotoTest, FailedDeletionLeavesTheFilesModeAlone)
{
  // The folder is root's, so nobody cannot delete in it.
  ASSERT_EQ(chmod(NativePath(Folder()).c_str(), 0755), 0);
  MyKivoraItem *photo = MakePhoto("a.jpg", JpegFixture(), 0644);
  const int result = kivora::test::RunAsNobody([&] {
    kivora.RemoveItem(photo, true);
    return 0;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "needs root to run a part as nobody";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(StatOf(PhotoPath("a.jpg")).st_mode & 07777, 0644u);
}

// A photo whose file cannot be deleted keeps its record: the file would
// come back at the next listing as a new photo without its categories and
// comment.  Checked in a child running as nobody, which reports through its
// exit code: bit 0 the result was -1, bit 1 the record is still there, bit 2
// still selected and shown, bit 3 its thumbnail kept, bit 4 the catalogue
// consistent and unmodified, bit 5 the selection's removal failed too.
TEST_F(PhotoTest, RemoveItemKeepsThePhotoWhoseFileCannotBeDeleted)
{
  ASSERT_EQ(chmod(NativePath(Folder()).c_str(), 0755), 0);
  MyKivoraItem *photo = MakePhoto("a.jpg", JpegFixture(), 0644);
  MakeThumbnail("a.jpg");
  kivora.m_selectedPhotos.Add(photo);
  kivora.m_shownPhotos.Add(photo);
  kivora.m_dataModified = false;
  const int result = kivora::test::RunAsNobody([&] {
    int bits = 0;
    if (kivora.RemoveItem(photo, true) == -1)
      bits |= 1;
    if (kivora.m_photos.IndexOfPointer(photo) >= 0)
      bits |= 2;
    if (kivora.m_selectedPhotos.IndexOfPointer(photo) >= 0 && kivora.m_shownPhotos.IndexOfPointer(photo) >= 0)
      bits |= 4;
    struct stat st;
    if (stat(NativePath(ThumbPath("a.jpg")).c_str(), &st) == 0)
      bits |= 8;
    if (!kivora.m_dataModified && CatalogueIsConsistent(kivora))
      bits |= 16;
    if (kivora.RemoveItem(nullptr, true) == -1 && kivora.m_photos.IndexOfPointer(photo) >= 0)
      bits |= 32;
    return bits;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "needs root to run a part as nobody";
  EXPECT_EQ(result, 63);
  EXPECT_TRUE(wxFileName::FileExists(PhotoPath("a.jpg")));
}

TEST_F(PhotoTest, RemoveItemOfAPhotoWhoseFileIsMissingRemovesTheRecord)
{
  MyKivoraItem *photo = MakePhoto("a.jpg");
  MakePhoto("b.jpg");
  MakeThumbnail("a.jpg");
  ASSERT_EQ(unlink(NativePath(PhotoPath("a.jpg")).c_str()), 0);
  EXPECT_EQ(kivora.RemoveItem(photo, true), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_EQ(kivora.m_photos.GetCount(), 1u);
  EXPECT_FALSE(wxFileName::FileExists(ThumbPath("a.jpg")));
}

// ---------------------------------------------------------------------------
// TransformItem.

JpegFixture MarkedFixture()
{
  JpegFixture fixture; // 64 x 48, 4:2:0: whole blocks
  kivora::test::ExifTags tags;
  tags.make = "Kivora";
  tags.model = "Test";
  fixture.segments = {kivora::test::ExifSegment(tags), kivora::test::CommentSegment("a comment")};
  return fixture;
}

TEST_F(PhotoTest, TransformRotatesInPlaceKeepingTimesModeAndMarkers)
{
  const JpegFixture fixture = MarkedFixture();
  MyKivoraItem *photo = MakePhoto("a.jpg", fixture, 0604);
  MakeThumbnail("a.jpg");
  photo->m_thumbnail = new wxImage(4, 3);
  photo->m_thumbTime = wxDateTime(wxLongLong(1000));
  photo->m_thumbSize = 13;
  const Bytes original = ReadBinary(PhotoPath("a.jpg"));
  const kivora::test::DecodedJpeg before = DecodeJpeg(original);
  ASSERT_TRUE(before.ok);
  const int data = kivora.m_dataVersion, view = kivora.m_viewVersion;

  EXPECT_EQ(kivora.TransformItem(photo, JXFORM_ROT_90), 0);
  const Bytes rotated = ReadBinary(PhotoPath("a.jpg"));
  const kivora::test::DecodedJpeg turned = DecodeJpeg(rotated);
  ASSERT_TRUE(turned.ok);
  EXPECT_EQ(turned.width, 48);
  EXPECT_EQ(turned.height, 64);
  const struct stat st = StatOf(PhotoPath("a.jpg"));
  EXPECT_EQ(st.st_mtime, kPhotoTime);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(kivora::test::ListSegments(rotated), kivora::test::ListSegments(original))
      << "EXIF and comments stay";
  // The thumbnail was removed and the loaded image dropped.
  EXPECT_EQ(ListFolder(Folder()), (Names{"_kivora_", "a.jpg"}));
  EXPECT_EQ(ListFolder(Folder() + "/_kivora_"), Names{});
  EXPECT_EQ(photo->m_thumbnail, nullptr);
  EXPECT_EQ(photo->m_thumbTime.GetValue(), 0);
  EXPECT_EQ(photo->m_thumbSize, 0u);
  EXPECT_EQ(kivora.m_dataVersion, data);
  EXPECT_EQ(kivora.m_viewVersion, view);
  EXPECT_FALSE(kivora.m_dataModified);
  // Not shown: not queued for a thumbnail.
  EXPECT_TRUE(kivora.m_thumbQueue.IsEmpty());

  // Left again: the same picture, pixel for pixel.
  EXPECT_EQ(kivora.TransformItem(photo, JXFORM_ROT_270), 0);
  const kivora::test::DecodedJpeg back = DecodeJpeg(ReadBinary(PhotoPath("a.jpg")));
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.width, before.width);
  EXPECT_EQ(back.height, before.height);
  EXPECT_TRUE(back.pixels == before.pixels);
  EXPECT_EQ(StatOf(PhotoPath("a.jpg")).st_mtime, kPhotoTime);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

// The extended attributes of a turned photo are its own still: the tags and
// ratings that file managers keep there, and its access control list.  The
// list here denies the file's group what its mask allows another user, so
// the mode's group bits show the mask (rw-): a file that took the mode
// without the list would give the group what the list denied it.
TEST_F(PhotoTest, TransformKeepsTheExtendedAttributesAndTheAccessList)
{
  MyKivoraItem *photo = MakePhoto("a.jpg", JpegFixture(), 0640);
  const std::string path = NativePath(PhotoPath("a.jpg"));
  const std::string tags = "holiday,sea";
  if (setxattr(path.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) != 0)
    GTEST_SKIP() << "no extended attributes on this file system";
  // The list in the kernel's form: a version, then tag, permissions, id.
  const auto entry = [](uint16_t tag, uint16_t permissions, uint32_t id) {
    std::string bytes(8, '\0');
    memcpy(&bytes[0], &tag, 2);
    memcpy(&bytes[2], &permissions, 2);
    memcpy(&bytes[4], &id, 4);
    return bytes;
  };
  const uint32_t version = 2, none = 0xFFFFFFFF;
  std::string list(reinterpret_cast<const char *>(&version), 4);
  list += entry(0x01, 6, none) + entry(0x02, 6, 12345) + entry(0x04, 0, none) + entry(0x10, 6, none) +
          entry(0x20, 0, none);
  if (setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
    GTEST_SKIP() << "no access control lists on this file system";
  const auto attribute = [&](const char *name) {
    std::string value(4096, '\0');
    const ssize_t got = getxattr(path.c_str(), name, &value[0], value.size());
    return got < 0 ? std::string("(none)") : value.substr(0, static_cast<size_t>(got));
  };
  const std::string listBefore = attribute("system.posix_acl_access");
  const mode_t modeBefore = StatOf(PhotoPath("a.jpg")).st_mode & 07777;
  ASSERT_EQ(modeBefore, 0660u) << "the group bits show the mask";
  const Bytes original = ReadBinary(PhotoPath("a.jpg"));

  EXPECT_EQ(kivora.TransformItem(photo, JXFORM_ROT_90), 0);
  ASSERT_FALSE(ReadBinary(PhotoPath("a.jpg")) == original) << "turned";
  EXPECT_EQ(attribute("user.xdg.tags"), tags);
  EXPECT_EQ(attribute("system.posix_acl_access"), listBefore);
  EXPECT_EQ(StatOf(PhotoPath("a.jpg")).st_mode & 07777, modeBefore);
  EXPECT_EQ(StatOf(PhotoPath("a.jpg")).st_mtime, kPhotoTime);
  EXPECT_EQ(ListFolder(Folder()), Names{"a.jpg"}) << "no temporary file left";
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

TEST_F(PhotoTest, TransformWithoutAPhotoTransformsTheSelection)
{
  MyKivoraItem *a = MakePhoto("a.jpg");
  MyKivoraItem *b = MakePhoto("b.jpg");
  MyKivoraItem *c = MakePhoto("c.jpg");
  kivora.m_selectedPhotos.Add(a);
  kivora.m_selectedPhotos.Add(b);
  // b is shown, and queued for its thumbnail already; a is shown alone.
  kivora.m_shownPhotos.Add(a);
  kivora.m_shownPhotos.Add(b);
  kivora.m_shownPhotos.Add(c);
  kivora.m_thumbQueue.Add(b);
  kivora.TransformItem(nullptr, JXFORM_TRANSPOSE);
  for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
    const kivora::test::DecodedJpeg decoded = DecodeJpeg(ReadBinary(PhotoPath(name)));
    ASSERT_TRUE(decoded.ok) << name;
    EXPECT_EQ(decoded.width, name[0] == 'c' ? 64 : 48) << name;
  }
  // The turned shown photos wait for their new thumbnails, each once, so
  // that one hidden grid (behind a photo page) still gets them made.
  EXPECT_EQ(kivora.m_thumbQueue.GetCount(), 2u);
  EXPECT_GE(kivora.m_thumbQueue.IndexOfPointer(a), 0);
  EXPECT_GE(kivora.m_thumbQueue.IndexOfPointer(b), 0);
  EXPECT_LT(kivora.m_thumbQueue.IndexOfPointer(c), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

// The offset halfway through the entropy-coded data of the JPEG `bytes`,
// between its last start-of-scan marker and its end-of-image marker.
size_t MiddleOfPictureData(const Bytes &bytes)
{
  size_t scan = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
      scan = i;
  EXPECT_GT(scan, 0u) << "no start of scan";
  EXPECT_GT(bytes.size(), scan + 64) << "too little picture data to damage";
  return scan + (bytes.size() - scan) / 2;
}

// One way for a transform to fail; every one leaves the photo and its old
// thumbnail byte-identical and no file behind.
struct FailureCase {
  const char *what;
  int code;
  std::function<void(PhotoTest &, const wxString &)> prepare; // given the photo's path
};

class TransformFailureTest : public PhotoTest {
 protected:
  void Run(const FailureCase &row)
  {
    SCOPED_TRACE(row.what);
    MyKivoraItem *photo = MakePhoto("a.jpg", MarkedFixture());
    MakeThumbnail("a.jpg");
    row.prepare(*this, PhotoPath("a.jpg"));
    const Bytes photoBytes = ReadBinary(PhotoPath("a.jpg"));
    const Bytes thumbBytes = ReadBinary(ThumbPath("a.jpg"));
    const Names folder = ListFolder(Folder());
    const Names thumbs = ListFolder(Folder() + "/_kivora_");
    const struct stat before = StatOf(PhotoPath("a.jpg"));

    EXPECT_EQ(kivora.TransformItem(photo, row.code), 0);
    EXPECT_TRUE(ReadBinary(PhotoPath("a.jpg")) == photoBytes);
    const struct stat after = StatOf(PhotoPath("a.jpg"));
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a copy";
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    EXPECT_EQ(ListFolder(Folder()), folder);
    EXPECT_EQ(ListFolder(Folder() + "/_kivora_"), thumbs);
    EXPECT_TRUE(ReadBinary(ThumbPath("a.jpg")) == thumbBytes);
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
  }
};

TEST_F(TransformFailureTest, FailuresLeaveThePhotoByteIdentical)
{
  const auto nothing = [](PhotoTest &, const wxString &) {};
  const FailureCase rows[] = {
      {"code 0 (no transform)", JXFORM_NONE, nothing},
      {"code 8", 8, nothing},
      {"code -1", -1, nothing},
      {"not a JPEG stream",
       JXFORM_ROT_90,
       [](PhotoTest &, const wxString &path) {
         const std::string text = "just text with a .jpg name";
         ASSERT_TRUE(WriteBytes(path, Bytes(text.begin(), text.end())));
       }},
      {"chroma sampling the transformer refuses (4:4:1)",
       JXFORM_ROT_90,
       [](PhotoTest &, const wxString &path) {
         JpegFixture odd;
         odd.hSampling = 1;
         odd.vSampling = 4;
         ASSERT_TRUE(WriteJpeg(path, odd));
       }},
      {"a truncated stream", JXFORM_FLIP_H,
       [](PhotoTest &, const wxString &path) {
         Bytes bytes = ReadBinary(path);
         bytes.resize(40);
         ASSERT_TRUE(WriteBytes(path, bytes));
       }},
      // Damage the library reads past with a warning: turned, the photo
      // would keep grey where the damaged data was, and lose that data.
      {"picture data cut short", JXFORM_ROT_90,
       [](PhotoTest &, const wxString &path) {
         Bytes bytes = ReadBinary(path);
         bytes.resize(MiddleOfPictureData(bytes));
         ASSERT_TRUE(WriteBytes(path, bytes));
       }},
      {"a stray marker in the picture data", JXFORM_ROT_90,
       [](PhotoTest &, const wxString &path) {
         Bytes bytes = ReadBinary(path);
         const size_t middle = MiddleOfPictureData(bytes);
         bytes[middle] = 0xFF;
         bytes[middle + 1] = 0xD5;
         ASSERT_TRUE(WriteBytes(path, bytes));
       }},
      {"an HDR gain map behind the picture, found by a multi-picture index", JXFORM_ROT_90,
       [](PhotoTest &, const wxString &path) {
         JpegFixture primary = MarkedFixture();
         primary.segments.push_back(kivora::test::AppSegment(2, std::string("MPF\0MM\0*\0\0\0\x08", 12)));
         Bytes bytes = kivora::test::MakeJpeg(primary);
         JpegFixture gainMap;
         gainMap.colour = kivora::test::JpegColour::Grey;
         gainMap.width = 16;
         gainMap.height = 12;
         const Bytes second = kivora::test::MakeJpeg(gainMap);
         bytes.insert(bytes.end(), second.begin(), second.end());
         ASSERT_TRUE(WriteBytes(path, bytes));
       }},
  };
  for (const FailureCase &row : rows) {
    Run(row);
    // A fresh photo for the next row.
    kivora.RemoveItem(kivora.m_photos[0], false);
  }
}

// A motion photo's video, kept after the picture's EOI, stays behind the
// turned picture: turned right and back left, the file is what it was.
TEST_F(PhotoTest, TransformKeepsAMotionPhotosVideo)
{
  MyKivoraItem *photo = MakePhoto("a.jpg", MarkedFixture());
  Bytes video = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'};
  for (int i = 0; i < 3000; i++)
    video.push_back(static_cast<unsigned char>(i * 7));
  Bytes original = ReadBinary(PhotoPath("a.jpg"));
  original.insert(original.end(), video.begin(), video.end());
  ASSERT_TRUE(WriteBytes(PhotoPath("a.jpg"), original));
  SetOldTimeAndMode(PhotoPath("a.jpg"), 0640);

  EXPECT_EQ(kivora.TransformItem(photo, JXFORM_ROT_90), 0);
  const Bytes turned = ReadBinary(PhotoPath("a.jpg"));
  ASSERT_GT(turned.size(), video.size());
  EXPECT_TRUE(Bytes(turned.end() - static_cast<long>(video.size()), turned.end()) == video);
  const kivora::test::DecodedJpeg decoded = DecodeJpeg(turned);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 48);

  EXPECT_EQ(kivora.TransformItem(photo, JXFORM_ROT_270), 0);
  EXPECT_TRUE(ReadBinary(PhotoPath("a.jpg")) == original);
  EXPECT_EQ(StatOf(PhotoPath("a.jpg")).st_mtime, kPhotoTime);
  EXPECT_EQ(ListFolder(Folder()), Names{"a.jpg"});
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

// A rotation replaces the photo through a temporary file of its own beside
// it: what stands in the thumbnail folder's place (a file, a link to another
// file system) neither stops it nor receives any of it.
TEST_F(PhotoTest, TransformNeedsNoThumbnailFolder)
{
  char pattern[] = "/dev/shm/kivora-test-XXXXXX";
  const bool haveShm = mkdtemp(pattern) != nullptr;
  const std::string elsewhere = haveShm ? pattern : "";
  const struct {
    const char *what;
    std::function<void(const std::string &thumbs)> prepare;
  } rows[] = {
      {"\"_kivora_\" is a file", [](const std::string &thumbs) { ASSERT_TRUE(WriteBytes(thumbs, Bytes{'x'})); }},
      {"\"_kivora_\" links to another file system",
       [&](const std::string &thumbs) {
         if (haveShm) {
           ASSERT_EQ(symlink(elsewhere.c_str(), thumbs.c_str()), 0);
         }
       }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    MyKivoraItem *photo = MakePhoto("a.jpg", MarkedFixture());
    const std::string thumbs = NativePath(PhotoPath("_kivora_"));
    row.prepare(thumbs);
    const struct stat before = StatOf(PhotoPath("a.jpg"));
    const Names folder = ListFolder(Folder());

    EXPECT_EQ(kivora.TransformItem(photo, JXFORM_ROT_90), 0);
    const kivora::test::DecodedJpeg turned = DecodeJpeg(ReadBinary(PhotoPath("a.jpg")));
    ASSERT_TRUE(turned.ok);
    EXPECT_EQ(turned.width, 48);
    const struct stat after = StatOf(PhotoPath("a.jpg"));
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    EXPECT_EQ(ListFolder(Folder()), folder) << "no temporary file left";
    if (haveShm) {
      EXPECT_EQ(ListFolder(wxString::FromUTF8(elsewhere.c_str())), Names{});
    }
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
    kivora.RemoveItem(photo, false);
    ASSERT_EQ(system(("rm -f '" + thumbs + "'").c_str()), 0);
  }
  if (haveShm) {
    ASSERT_EQ(system(("rm -rf '" + elsewhere + "'").c_str()), 0);
  }
}

TEST_F(PhotoTest, MissingOrReadOnlyPhotoIsNotTransformed)
{
  MyKivoraItem *missing = AddPhoto(Folder(), "gone.jpg");
  kivora.TransformItem(missing, JXFORM_ROT_90);
  EXPECT_EQ(ListFolder(Folder()), Names{});

  // Read-only to the user who runs the program.
  ASSERT_EQ(chmod(NativePath(Folder()).c_str(), 0777), 0);
  MyKivoraItem *photo = MakePhoto("a.jpg", JpegFixture(), 0444);
  const Bytes bytes = ReadBinary(PhotoPath("a.jpg"));
  ASSERT_TRUE(kivora::test::GiveToNobody(NativePath(PhotoPath("a.jpg"))));
  const int result = kivora::test::RunAsNobody([&] {
    kivora.TransformItem(photo, JXFORM_ROT_90);
    return 0;
  });
  if (result == kivora::test::kCannotDropRoot)
    GTEST_SKIP() << "needs root to run a part as nobody";
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(ReadBinary(PhotoPath("a.jpg")) == bytes);
  EXPECT_EQ(ListFolder(Folder()), (Names{"a.jpg"})) << "no thumbnail folder made either";
}

// ---------------------------------------------------------------------------
// RenamePhoto.

TEST_F(PhotoTest, RenameMovesThePhotoInEveryListThatHeldIt)
{
  MyKivoraItem *x = MakePhoto("m.jpg");
  MyKivoraItem *b = MakePhoto("b.jpg");
  MyKivoraItemArray *const lists[] = {&kivora.m_shownPhotos, &kivora.m_visibleThumbQueue, &kivora.m_thumbQueue,
                                      &kivora.m_autoQueue, &kivora.m_selectedPhotos};
  for (MyKivoraItemArray *list : lists) {
    list->Add(x);
    list->Add(b);
  }
  kivora.m_visibleThumbQueue.Remove(b); // not every list holds it
  MakeThumbnail("b.jpg", "b's thumbnail");
  MakeThumbnail("a.jpg", "a stray thumbnail");
  kivora.m_currentPhoto = 0;
  const int view = kivora.m_viewVersion;

  // b.jpg -> z.jpg: it moves behind m.jpg.
  EXPECT_EQ(kivora.RenamePhoto(b, "z.jpg"), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_EQ(b->m_name, "z.jpg");
  EXPECT_EQ(kivora.m_photos[1], b);
  EXPECT_EQ(kivora.m_shownPhotos[1], b);
  EXPECT_EQ(kivora.m_thumbQueue[0], b) << "the queues run backwards";
  EXPECT_EQ(kivora.m_visibleThumbQueue.GetCount(), 1u);
  EXPECT_EQ(kivora.m_visibleThumbQueue[0], x);
  EXPECT_EQ(kivora.FindItem(Folder(), "z.jpg"), 1);
  EXPECT_EQ(kivora.FindItem(Folder(), "b.jpg"), -1);
  EXPECT_TRUE(ReadBinary(ThumbPath("z.jpg")) == Bytes({'b', '\'', 's', ' ', 't', 'h', 'u', 'm', 'b', 'n', 'a', 'i', 'l'}));
  EXPECT_FALSE(wxFileName::FileExists(ThumbPath("b.jpg")));
  // Filed under Modified, the grid laid out again, the view told.
  EXPECT_TRUE(Holds(b, kivora.GetSpecialCategory(SPECIAL_MODIFIED)));
  EXPECT_TRUE(kivora.m_dataModified);
  EXPECT_TRUE(kivora.m_needsRelayout);
  EXPECT_EQ(kivora.m_viewVersion - view, 1);
  EXPECT_EQ(kivora.m_currentPhoto, 1) << "the current photo follows its new name";

  // z.jpg -> a.jpg: to the front, over a stray thumbnail of that name.
  EXPECT_EQ(kivora.RenamePhoto(b, "a.jpg"), 0);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_EQ(kivora.m_photos[0], b);
  EXPECT_EQ(kivora.m_selectedPhotos[0], b);
  EXPECT_EQ(ListFolder(Folder() + "/_kivora_"), (Names{"a.jpg"}));
  EXPECT_EQ(ReadBinary(ThumbPath("a.jpg")).size(), 13u);
}

TEST_F(PhotoTest, RenameToTheSameNameDoesNothingAndCaseOnlyRenames)
{
  MyKivoraItem *photo = MakePhoto("a.jpg");
  MakeThumbnail("a.jpg");
  const int view = kivora.m_viewVersion;
  kivora.RenamePhoto(photo, "a.jpg");
  EXPECT_EQ(kivora.m_viewVersion, view);
  EXPECT_FALSE(kivora.m_dataModified);
  EXPECT_TRUE(kivora.m_categories.empty()) << "Modified not even made";

  kivora.RenamePhoto(photo, "A.JPG");
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
  EXPECT_EQ(photo->m_name, "A.JPG");
  EXPECT_EQ(kivora.m_photos.GetCount(), 1u);
  EXPECT_EQ(ListFolder(Folder() + "/_kivora_"), (Names{"A.JPG"}));
}

TEST_F(PhotoTest, RenameOntoAnotherPhotosNameLeavesOneRecord)
{
  for (const bool ownThumbnail : {true, false}) {
    SCOPED_TRACE(ownThumbnail);
    MyCategory *ann = Add("||People/Ann");
    MyCategory *bob = Add("||People/Bob");
    MyKivoraItem *a = MakePhoto("a.jpg");
    MyKivoraItem *b = MakePhoto("b.jpg");
    kivora.AssignCategory(ann, a, true);
    kivora.AssignCategory(bob, b, true);
    kivora.m_shownPhotos.Add(a);
    kivora.m_shownPhotos.Add(b);
    if (ownThumbnail)
      MakeThumbnail("a.jpg", "a's");
    MakeThumbnail("b.jpg", "b's");

    // On disk a.jpg replaced b.jpg; the catalogue follows.
    kivora.RenamePhoto(a, "b.jpg");
    ASSERT_TRUE(CatalogueIsConsistent(kivora));
    ASSERT_EQ(kivora.m_photos.GetCount(), 1u);
    EXPECT_EQ(kivora.m_photos[0], a);
    EXPECT_EQ(kivora.m_shownPhotos.GetCount(), 1u);
    EXPECT_TRUE(Holds(a, ann));
    EXPECT_EQ(bob->m_count, 0);
    // The thumbnail of the old b.jpg does not show the picture now there.
    if (ownThumbnail)
      EXPECT_TRUE(ReadBinary(ThumbPath("b.jpg")) == Bytes({'a', '\'', 's'}));
    else
      EXPECT_FALSE(wxFileName::FileExists(ThumbPath("b.jpg")));
    kivora.RemoveItem(a, true);
  }
}

TEST_F(PhotoTest, RenameRefusesNamesThatAreNoFileNames)
{
  MyKivoraItem *photo = MakePhoto("a.jpg");
  for (const char *name : {"", ".", "..", "sub/b.jpg", "../b.jpg"}) {
    kivora.RenamePhoto(photo, name);
    EXPECT_EQ(photo->m_name, "a.jpg") << name;
  }
  MyKivoraItem stranger(Folder(), "s.jpg");
  kivora.RenamePhoto(&stranger, "t.jpg");
  EXPECT_EQ(stranger.m_name, "s.jpg");
  EXPECT_FALSE(kivora.m_dataModified);
  ASSERT_TRUE(CatalogueIsConsistent(kivora));
}

} // namespace
