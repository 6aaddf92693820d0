// The EXIF walks read a file's data with their own reads and feed libexif's
// loader themselves: every entry, title and printed value must be those of
// libexif's own file reader (exif_data_new_from_file), whatever the size of
// the file and of its EXIF block and wherever the block lies.  The walk of a
// few wanted titles does libexif's fix-ups for those entries alone: it must
// give exactly the entries of the whole walk that carry those titles, also
// for data that breaks the specification in each way the fix-ups mend.
#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <wx/dir.h>
#include <wx/filename.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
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

// The tags of a camera's picture: make, model, date taken, exposure, ISO and
// a turned orientation.
ExifTags CameraTags()
{
  ExifTags tags;
  tags.make = "Maker";
  tags.model = "Model 7";
  tags.dateTimeOriginal = "2021:06:05 10:11:12";
  tags.exposureNumerator = 1;
  tags.exposureDenominator = 250;
  tags.iso = 400;
  tags.orientation = 6;
  return tags;
}

TEST(ExifLoad, EveryEntryAsLibexifsOwnReaderGivesIt)
{
  ExifTags tags = CameraTags();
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


// One IFD entry of hand-made TIFF data: its value bytes as stored (at most
// four stand in the entry itself, longer ones after the IFD).
struct RawEntry {
  uint16_t tag;
  uint16_t format; // 1 byte, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED
  uint32_t count;
  std::string value;
};

std::string Le16(uint32_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xffff) + Le16(v >> 16); }

// The bytes of an IFD at `offset` of the TIFF data: its entries (sorted by
// tag, as the specification wants), the offset of the next IFD, then the
// values that do not fit in their entries.
std::string IfdBytes(std::vector<RawEntry> entries, uint32_t offset, uint32_t next)
{
  std::sort(entries.begin(), entries.end(), [](const RawEntry &a, const RawEntry &b) { return a.tag < b.tag; });
  std::string head = Le16(static_cast<uint32_t>(entries.size())), data;
  uint32_t dataAt = offset + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  for (const RawEntry &e : entries) {
    head += Le16(e.tag) + Le16(e.format) + Le32(e.count);
    if (e.value.size() <= 4) {
      head += e.value + std::string(4 - e.value.size(), '\0');
    } else {
      head += Le32(dataAt + static_cast<uint32_t>(data.size()));
      data += e.value;
      if (data.size() % 2)
        data += '\0';
    }
  }
  return head + Le32(next) + data;
}

// An APP1 segment of little-endian TIFF data: IFD 0 with `ifd0` and a link
// to an EXIF IFD with `exif`, then IFD 1 with `ifd1` when it is not empty
// and, when `thumbnail` is not empty, those bytes as its JPEG thumbnail.
kivora::test::JpegSegment RawExifSegment(std::vector<RawEntry> ifd0, const std::vector<RawEntry> &exif,
                                         std::vector<RawEntry> ifd1, const std::string &thumbnail)
{
  // Sizes first, with the offsets' entries in place, then the real offsets.
  const auto size = [](const std::vector<RawEntry> &entries) {
    return static_cast<uint32_t>(IfdBytes(entries, 0, 0).size());
  };
  ifd0.push_back({0x8769, 4, 1, Le32(0)});
  if (!thumbnail.empty()) {
    ifd1.push_back({0x0201, 4, 1, Le32(0)});
    ifd1.push_back({0x0202, 4, 1, Le32(static_cast<uint32_t>(thumbnail.size()))});
  }
  const uint32_t at0 = 8, atExif = at0 + size(ifd0), at1 = atExif + size(exif), atThumb = at1 + size(ifd1);
  ifd0.back().value = Le32(atExif);
  if (!thumbnail.empty())
    ifd1[ifd1.size() - 2].value = Le32(atThumb);
  std::string tiff = "II" + Le16(42) + Le32(at0);
  tiff += IfdBytes(ifd0, at0, ifd1.empty() ? 0 : at1);
  tiff += IfdBytes(exif, atExif, 0);
  if (!ifd1.empty())
    tiff += IfdBytes(ifd1, at1, 0) + thumbnail;
  return AppSegment(1, std::string("Exif\0\0", 6) + tiff);
}

// Every field the whole walk gives, as "title = value".
std::vector<std::string> AllFields(const wxString &path, bool *read)
{
  std::vector<std::string> lines;
  *read = WalkExifFields(path, [&](const wxString &title, const wxString &value) {
    lines.push_back(std::string((title + " = " + value).utf8_str()));
    return true;
  });
  return lines;
}

// The fields of the walk of the titles `wanted` accepts.
std::vector<std::string> TitledFields(const wxString &path, const std::function<bool(const std::string &)> &wanted,
                                      bool *read)
{
  std::vector<std::string> lines;
  *read = WalkExifFieldsTitled(
      path, [&](const char *title) { return wanted(title); },
      [&](const wxString &title, const wxString &value) {
        lines.push_back(std::string((title + " = " + value).utf8_str()));
        return true;
      });
  return lines;
}

TEST(ExifLoad, TitledWalkGivesTheWholeWalksEntriesOfThoseTitles)
{
  const std::string date = std::string("2019:02:03 04:05:06") + '\0';
  const std::string rational = Le32(1) + Le32(125);
  // A small JPEG for the thumbnail IFD to point at.
  JpegFixture small;
  small.width = 16;
  small.height = 12;
  const kivora::test::Bytes thumbBytes = kivora::test::MakeJpeg(small);
  const std::string thumbnail(thumbBytes.begin(), thumbBytes.end());

  ExifTags tags = CameraTags();

  struct Case {
    const char *name;
    kivora::test::JpegSegment segment;
  };
  const std::vector<Case> cases = {
      // As libexif writes data: the mandatory tags are there.
      {"libexif-made", ExifSegment(tags)},
      // Little more than a date: the mandatory tags of IFD 0 and the EXIF
      // IFD are added with their defaults.
      {"date-only", RawExifSegment({}, {{0x9003, 2, 20, date}}, {}, "")},
      // Formats the fix-ups convert (orientation and ISO as LONG, a
      // resolution unit as LONG), texts without their end, a user comment
      // stored as ASCII, and tags in an IFD that does not record them
      // (exposure time and ISO in IFD 0, make in the EXIF IFD; the parse
      // already drops those).
      {"wrong-formats",
       RawExifSegment({{0x010f, 2, 5, "Maker"},
                       {0x0110, 2, 3, "M7x"},
                       {0x0112, 4, 1, Le32(8)},
                       {0x0128, 4, 1, Le32(2)},
                       {0x829a, 5, 1, rational},
                       {0x8827, 3, 1, Le16(200)}},
                      {{0x010f, 2, 6, std::string("Other") + '\0'},
                       {0x829a, 5, 1, rational},
                       {0x8827, 4, 1, Le32(800)},
                       {0x9003, 2, 20, date},
                       {0x9286, 2, 8, "comment"}},
                      {}, "")},
      // Entries in the thumbnail's IFD without a thumbnail: all removed.
      {"ifd1-without-thumbnail",
       RawExifSegment({{0x010f, 2, 6, std::string("Maker") + '\0'}}, {{0x9003, 2, 20, date}},
                      {{0x0103, 3, 1, Le16(6)}, {0x011a, 5, 1, Le32(72) + Le32(1)}}, "")},
      // With a thumbnail: fixed, its missing mandatory tags added.
      {"ifd1-with-thumbnail",
       RawExifSegment({{0x010f, 2, 6, std::string("Maker") + '\0'}}, {{0x9003, 2, 20, date}},
                      {{0x0103, 4, 1, Le32(6)}}, thumbnail)},
      // Nothing but the links.
      {"empty-ifds", RawExifSegment({}, {}, {}, "")},
  };
  TempDir dir;
  std::vector<wxString> paths;
  for (const Case &c : cases) {
    JpegFixture fixture;
    fixture.segments = {c.segment};
    const wxString path = dir.File(wxString(c.name) + ".jpg");
    ASSERT_TRUE(WriteJpeg(path, fixture)) << c.name;
    paths.push_back(path);
  }
  ASSERT_TRUE(WriteBytes(dir.File("text.jpg"), std::string(5000, 't')));
  paths.push_back(dir.File("text.jpg"));
  paths.push_back(dir.File("missing.jpg"));
  wxArrayString real;
  if (wxDir::Exists("/work/shared/testdata/photos"))
    wxDir::GetAllFiles("/work/shared/testdata/photos", &real, "*.jpg");
  for (const wxString &path : real)
    paths.push_back(path);

  const auto titleOf = [](const std::string &line) { return line.substr(0, line.find(" = ")); };
  size_t added = 0, withData = 0;
  for (const wxString &path : paths) {
    bool wholeRead = false, read = false;
    const std::vector<std::string> whole = AllFields(path, &wholeRead);
    withData += wholeRead;
    // Every title at once.
    EXPECT_EQ(TitledFields(path, [](const std::string &) { return true; }, &read), whole) << path;
    EXPECT_EQ(read, wholeRead) << path;
    // Each title alone, and every other title.
    std::set<std::string> titles;
    for (const std::string &line : whole)
      titles.insert(titleOf(line));
    for (const std::string &title : titles) {
      for (const bool alone : {true, false}) {
        std::vector<std::string> expected;
        for (const std::string &line : whole)
          if ((titleOf(line) == title) == alone)
            expected.push_back(line);
        const auto wanted = [&](const std::string &t) { return (t == title) == alone; };
        EXPECT_EQ(TitledFields(path, wanted, &read), expected) << path << " " << title << " " << alone;
      }
    }
    // None.
    EXPECT_TRUE(TitledFields(path, [](const std::string &) { return false; }, &read).empty()) << path;
    EXPECT_EQ(read, wholeRead) << path;
    // A mandatory tag the data lacks is among them, with its default.
    added += std::count(whole.begin(), whole.end(), "X-Resolution = 72") +
             std::count(whole.begin(), whole.end(), "Color Space = Uncalibrated");
  }
  EXPECT_GE(withData, cases.size());
  EXPECT_GE(added, 2u);
}

} // namespace
