// The catalogue over a collection of real camera and phone pictures, read in
// place: every folder below it becomes a location of a headless catalogue
// with automatic filing on (dates, file type and date, EXIF templates of the
// maker and model), the idle work runs to rest, and then every picture must
// be a photo, every decodable one must have a thumbnail and the categories
// its EXIF data give, the damaged one must be a photo all the same, and the
// catalogue must be consistent.
//
// The collection is found at $KIVORA_TESTDATA, or by default beside the
// source tree at <source>/../shared/testdata/photos; without it the test is
// skipped.  Its folders are never written: the catalogue runs as the user
// nobody, for whom they are read-only (root is stopped by no permission), so
// its thumbnails go to the private temporary folder of the test.
#include "catalogue/kivora.h"
#include "catalogue/thumbnailpath.h"
#include "model_fixture.h"
#include "run_as_nobody.h"
#include "settings/settings.h"
#include "support_invariants.h"

#include <libexif/exif-data.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <set>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

namespace kivora::test {
namespace {

// The collection's folder: $KIVORA_TESTDATA, else beside the source tree.
std::string PhotosFolder()
{
  if (const char *given = getenv("KIVORA_TESTDATA"))
    if (*given)
      return given;
  // The build names the folder beside the source tree by its absolute
  // path: __FILE__ may be relative to the build folder, not to the test's
  // working folder.
  return KIVORA_TESTDATA_PHOTOS;
}

bool IsFolder(const std::string &path)
{
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Lower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return text;
}

// The picture files below `folder` (absolute paths) and its folders, "_kivora_"
// left out, as the catalogue's own listing leaves it out.
void Walk(const std::string &folder, std::vector<std::string> &pictures,
          std::vector<std::string> &folders)
{
  folders.push_back(folder);
  for (const std::string &name : kivora::test::FolderEntries(folder)) {
    if (name == "_kivora_")
      continue;
    const std::string path = folder + "/" + name;
    if (IsFolder(path)) {
      Walk(path, pictures, folders);
      continue;
    }
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : Lower(name.substr(dot + 1));
    if (extension == "jpg" || extension == "jpeg")
      pictures.push_back(path);
  }
}

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr cinfo)
{
  std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

// Whether libjpeg decodes the whole picture without an error (warnings of a
// damaged stream allowed, as the thumbnail maker allows them).
bool LibjpegDecodes(const std::string &path)
{
  FILE *file = fopen(path.c_str(), "rb");
  if (!file)
    return false;
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpOnError;
  errors.base.output_message = Quiet;
  jpeg_create_decompress(&cinfo);
  bool ok = false;
  if (setjmp(errors.jump) == 0) {
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> row(static_cast<size_t>(cinfo.output_width) *
                                   static_cast<size_t>(cinfo.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height)
      jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    ok = true;
  }
  jpeg_destroy_decompress(&cinfo);
  fclose(file);
  return ok;
}

// The EXIF tags the check needs, read with libexif directly.
struct Tags {
  std::string make, model;
  int year = 0, month = 0, day = 0;
};

std::string Trimmed(const char *text)
{
  std::string value(text);
  const size_t first = value.find_first_not_of(" \t");
  const size_t last = value.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

Tags ReadTags(const std::string &path)
{
  Tags tags;
  ExifData *data = exif_data_new_from_file(path.c_str());
  if (!data)
    return tags;
  char value[256];
  if (ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_MAKE))
    tags.make = Trimmed(exif_entry_get_value(entry, value, sizeof value));
  if (ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_MODEL))
    tags.model = Trimmed(exif_entry_get_value(entry, value, sizeof value));
  if (ExifEntry *entry =
          exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL)) {
    if (sscanf(exif_entry_get_value(entry, value, sizeof value), "%4d:%2d:%2d", &tags.year,
               &tags.month, &tags.day) != 3 ||
        tags.year < 1800 || tags.month < 1 || tags.month > 12 || tags.day < 1 || tags.day > 31)
      tags.year = 0;
  }
  exif_data_unref(data);
  return tags;
}

// Whether a tag value can stand as a category name unchanged (no separator,
// no character the category keys give a meaning).
bool PlainName(const std::string &text)
{
  return !text.empty() && text.find_first_of("/|%\\") == std::string::npos &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20; });
}

class RealPhotos : public ModelTest {
 protected:
  // The work of the test, run as nobody; the number of failed checks (each
  // described on standard error), at most 100.
  int CatalogueAndCheck(const std::string &root, const std::vector<std::string> &pictures)
  {
    int failures = 0;
    auto fail = [&failures](const std::string &what, const std::string &path) {
      fprintf(stderr, "realphotos: %s: %s\n", what.c_str(), path.c_str());
      ++failures;
    };
    int thumbnails = 0, dates = 0, cameras = 0;
    wxConsoleEventLoop loop;
    wxEventLoopActivator active(&loop);
    {
      MyKivora kivora;
      const wxString rootFolder = wxString::FromUTF8(root.c_str());
      if (kivora.FindOrAddCategory("dirs||Locations", false, nullptr) < 0 ||
          kivora.FindOrAddCategory("dir||Locations/" + FolderToCategoryPath(rootFolder), true,
                                   nullptr) < 0)
        return 100;
      // The folders above the collection became locations too; only the
      // collection is loaded.
      const wxString own = "Locations/" + FolderToCategoryPath(rootFolder);
      MyCategoryArray &queue = kivora.m_folderQueue;
      queue.erase(std::remove_if(queue.begin(), queue.end(),
                                 [&](MyCategory *c) { return !c->GetPath().StartsWith(own); }),
                  queue.end());
      kivora.ApplyFilter();
      int steps = 0;
      for (;;) {
        while (loop.Pending())
          loop.Dispatch();
        if (kivora.DoIdleWork() == IDLE_NOTHING_LEFT)
          break;
        if (++steps > 20000) {
          fail("the idle work does not end", root);
          break;
        }
      }

      for (const std::string &path : pictures) {
        const size_t slash = path.rfind('/');
        const wxString folder = wxString::FromUTF8(path.substr(0, slash).c_str());
        const wxString name = wxString::FromUTF8(path.substr(slash + 1).c_str());
        const int index = kivora.FindItem(folder, name);
        if (index < 0) {
          fail("no photo", path);
          continue;
        }
        const MyKivoraItem *photo = kivora.m_photos[static_cast<size_t>(index)];
        bool readable = LibjpegDecodes(path);
        if (!readable) {
          wxLogNull quiet;
          wxImage image;
          readable = image.LoadFile(folder + "/" + name);
        }
        if (readable) {
          ++thumbnails;
          const wxString thumbnail = ThumbnailPath(*photo);
          if (thumbnail.empty() || !wxFileName::FileExists(thumbnail))
            fail("no thumbnail", path);
          else if (thumbnail.StartsWith(rootFolder))
            fail("thumbnail inside the collection", path);
        }
        const Tags tags = ReadTags(path);
        std::set<std::string> held;
        for (const MyCategory *category : photo->m_categories)
          held.insert(std::string(category->GetPath().utf8_str()));
        if (tags.year != 0) {
          const std::string year = "Date/" + std::to_string(tags.year);
          const bool dated = std::any_of(held.begin(), held.end(), [&](const std::string &p) {
            return p.compare(0, year.size() + 1, year + "/") == 0;
          });
          if (!dated)
            fail("no category below " + year, path);
          ++dates;
        }
        if (PlainName(tags.make) && PlainName(tags.model)) {
          const std::string expected = "Camera/" + tags.make + "/" + tags.model;
          if (held.count(expected) == 0)
            fail("not in " + expected, path);
          ++cameras;
        }
        if (held.count("File/Type/jpg") == 0 && held.count("File/Type/jpeg") == 0)
          fail("no file type category", path);
        if (failures >= 100)
          break;
      }
      fprintf(stderr, "realphotos: %zu pictures, %d thumbnails, %d dates, %d cameras checked\n",
              pictures.size(), thumbnails, dates, cameras);
      // The collection has all three; a check that never ran proves nothing.
      if (thumbnails == 0 || dates == 0 || cameras == 0)
        fail("a kind of check never ran", root);
      if (!CatalogueIsConsistent(kivora)) {
        fprintf(stderr, "realphotos: %s\n", CatalogueIsConsistent(kivora).message());
        fail("the catalogue is inconsistent", root);
      }
    }
    return std::min(failures, 100);
  }
};

TEST_F(RealPhotos, EveryPictureBecomesAPhotoWithItsThumbnailAndCategories)
{
  const std::string root = PhotosFolder();
  if (!IsFolder(root))
    GTEST_SKIP() << "no real photos at " << root;
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(root.c_str(), resolved), nullptr);
  const std::string folder = resolved;
  std::vector<std::string> pictures, folders;
  Walk(folder, pictures, folders);
  ASSERT_FALSE(pictures.empty()) << "no pictures below " << folder;
  const bool hasBroken = std::any_of(pictures.begin(), pictures.end(), [](const std::string &p) {
    return p.find("/broken/") != std::string::npos;
  });
  EXPECT_TRUE(hasBroken) << "the collection has no damaged picture";

  settings::Write(Config(), settings::kAutoDate, true);
  settings::Write(Config(), settings::kAutoFileType, true);
  settings::Write(Config(), settings::kAutoFileDate, true);
  settings::Write(Config(), settings::kAutoExif, true);
  settings::Write(Config(), settings::kAutoExifCategories,
                  wxString("Camera/%Manufacturer%/%Model%\nMaker/%Manufacturer%"));

  int result;
  if (geteuid() == 0) {
    // As nobody: the collection is read-only, the test's own folders are not.
    ASSERT_TRUE(GiveToNobody(std::string(Runtime().Path().fn_str())));
    ASSERT_TRUE(GiveToNobody(std::string(Program().Path().fn_str())));
    result = RunAsNobody([&] { return CatalogueAndCheck(folder, pictures); });
    ASSERT_NE(result, kCannotDropRoot) << "could not run as nobody";
  } else {
    ASSERT_NE(access(folder.c_str(), W_OK), 0) << "the collection must not be writable";
    result = CatalogueAndCheck(folder, pictures);
  }
  EXPECT_EQ(result, 0) << "failed checks (see the lines \"realphotos:\" above)";
  // Nothing was written into the collection.
  for (const std::string &each : folders)
    EXPECT_FALSE(IsFolder(each + "/_kivora_")) << each;
}

}  // namespace
}  // namespace kivora::test
