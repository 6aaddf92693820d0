// The EXIF walks read a file's data with their own reads and feed libexif's
// loader themselves: every entry, title and printed value must be those of
// libexif's own file reader (exif_data_new_from_file), whatever the size of
// the file and of its EXIF block and wherever the block lies.
#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <wx/dir.h>
#include <wx/filename.h>

#include <string>
#include <vector>

#include "imaging/exiftags.h"
#include "support.h"
#include "support_jpeg.h"

namespace {

using kivora::test::AppSegment;
using kivora::test::ExifSegment;
using kivora::test::ExifTags;
using kivora::test::JpegFixture;
using kivora::test::TempDir;
using kivora::test::WriteBytes;
using kivora::test::WriteJpeg;

// libexif's own order of the IFDs, the order WalkExifEntries visits.
constexpr ExifIfd kStoredOrder[] = {EXIF_IFD_0, EXIF_IFD_1, EXIF_IFD_EXIF, EXIF_IFD_GPS,
                                    EXIF_IFD_INTEROPERABILITY};

// One line per entry: IFD, tag number, title and printed value.
std::vector<std::string> WithLibraryReader(const wxString &path, bool *read)
{
  std::vector<std::string> lines;
  ExifData *data = exif_data_new_from_file(static_cast<const char *>(path.fn_str()));
  *read = data != nullptr;
  if (!data)
    return lines;
  for (const ExifIfd ifd : kStoredOrder) {
    const ExifContent *content = data->ifd[ifd];
    for (unsigned i = 0; content && i < content->count; ++i) {
      ExifEntry *entry = content->entries[i];
      if (!entry)
        continue;
      const char *title = exif_tag_get_title_in_ifd(entry->tag, ifd);
      char value[256] = {};
      exif_entry_get_value(entry, value, sizeof value);
      value[255] = '\0';
      lines.push_back(std::to_string(ifd) + " " + (title ? title : "(none)") + " = " + value);
    }
  }
  exif_data_unref(data);
  return lines;
}

std::vector<std::string> WithOurReader(const wxString &path, bool *read)
{
  std::vector<std::string> lines;
  *read = WalkExifEntries(path, [&](const ExifRawEntry &entry) {
    lines.push_back(std::to_string(entry.ifd) + " " + (entry.title ? entry.title : "(none)") + " = " + entry.value);
    return true;
  });
  return lines;
}

// A segment of `bytes` filler bytes.
kivora::test::JpegSegment Filler(int n, size_t bytes) { return AppSegment(n, std::string(bytes, 'x')); }

TEST(ExifLoad, EveryEntryAsLibexifsOwnReaderGivesIt)
{
  ExifTags tags;
  tags.make = "Maker";
  tags.model = "Model 7";
  tags.dateTimeOriginal = "2021:06:05 10:11:12";
  tags.exposureNumerator = 1;
  tags.exposureDenominator = 250;
  tags.iso = 400;
  tags.orientation = 6;
  ExifTags longTexts = tags;
  // Values that put the EXIF block across several of the loader's pieces.
  longTexts.make = std::string(1500, 'M');
  longTexts.model = std::string(3000, 'm');

  struct Case {
    const char *name;
    std::vector<kivora::test::JpegSegment> segments;
    int width;
  };
  const std::vector<Case> cases = {
      {"plain", {ExifSegment(tags)}, 64},
      {"long-texts", {ExifSegment(longTexts)}, 64},
      // The EXIF block after other segments that end at and across the
      // reads' block boundaries (32 KB) and the pieces' (1 KB).
      {"after-1k", {Filler(2, 1024 - 24), ExifSegment(tags)}, 64},
      {"after-32k", {Filler(2, 32 * 1024 - 24), ExifSegment(tags)}, 64},
      {"after-60k", {Filler(2, 60000), ExifSegment(longTexts)}, 64},
      {"after-two", {Filler(2, 65000), Filler(3, 65000), ExifSegment(tags)}, 64},
      {"large-picture", {ExifSegment(tags)}, 1600},
      {"no-exif", {}, 64},
  };
  TempDir dir;
  std::vector<wxString> paths;
  for (const Case &c : cases) {
    JpegFixture fixture;
    fixture.width = c.width;
    fixture.height = c.width * 3 / 4;
    fixture.segments = c.segments;
    const wxString path = dir.File(wxString(c.name) + ".jpg");
    ASSERT_TRUE(WriteJpeg(path, fixture)) << c.name;
    paths.push_back(path);
  }
  // Cut short inside the EXIF block, an empty file, one that is no JPEG, a
  // folder and a missing file.
  {
    const std::string whole = kivora::test::ReadBytes(dir.File("long-texts.jpg"));
    ASSERT_GT(whole.size(), 2500u);
    ASSERT_TRUE(WriteBytes(dir.File("cut.jpg"), whole.substr(0, 2500)));
    ASSERT_TRUE(WriteBytes(dir.File("cut-early.jpg"), whole.substr(0, 30)));
  }
  ASSERT_TRUE(WriteBytes(dir.File("empty.jpg"), ""));
  ASSERT_TRUE(WriteBytes(dir.File("text.jpg"), std::string(5000, 't')));
  ASSERT_TRUE(wxFileName::Mkdir(dir.File("folder.jpg")));
  for (const char *name : {"cut.jpg", "cut-early.jpg", "empty.jpg", "text.jpg", "folder.jpg", "missing.jpg"})
    paths.push_back(dir.File(name));
  // And the real photos, when they are there.
  wxArrayString real;
  if (wxDir::Exists("/work/shared/testdata/photos"))
    wxDir::GetAllFiles("/work/shared/testdata/photos", &real, "*.jpg");
  for (const wxString &path : real)
    paths.push_back(path);

  size_t withData = 0;
  for (const wxString &path : paths) {
    bool expectedRead = false, read = false;
    const std::vector<std::string> expected = WithLibraryReader(path, &expectedRead);
    const std::vector<std::string> got = WithOurReader(path, &read);
    EXPECT_EQ(read, expectedRead) << path;
    EXPECT_EQ(got, expected) << path;
    withData += expectedRead;
  }
  // The cases above that carry EXIF data were read as such.
  EXPECT_GE(withData, 7u);
}

} // namespace
