// TransformJpegFile: sizes after trimming, pixels and markers against
// `jpegtran -trim` (the library's own transcoder), and the lossless round trip.
#include "imaging/jpegfile.h"

#include "hostile_inputs.h"
#include "support.h"
#include "support_jpeg.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kivora::test {
namespace {

// jpegtran's option for each transform code.
const char *JpegtranOption(int code)
{
  static const char *const options[] = {
      "",         "-flip horizontal", "-flip vertical", "-transpose",
      "-transverse", "-rotate 90",    "-rotate 180",    "-rotate 270"};
  return options[code];
}

#define REQUIRE_JPEGTRAN()                                   \
  do {                                                       \
    if (!HaveProgram("jpegtran"))                            \
      GTEST_SKIP() << "jpegtran (libjpeg-turbo-progs) is missing"; \
  } while (0)

struct TrimCase {
  int code;
  int width;
  int height;
};

class TransformTrim : public ::testing::TestWithParam<TrimCase> {};

// 100 x 75 in 4:2:0 has 16 x 16 blocks of chroma: 4 columns and 11 rows of
// partial blocks at the right and bottom edges.
TEST_P(TransformTrim, DropsThePartialEdgeBlocksThatWouldMove)
{
  const TrimCase &c = GetParam();
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 100;
  fixture.height = 75;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));

  ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), c.code, JCOPYOPT_ALL), 0);

  const DecodedJpeg out = DecodeJpeg(ReadBinary(dir.File("out.jpg")));
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.width, c.width);
  EXPECT_EQ(out.height, c.height);
  EXPECT_EQ(out.hSampling, 2);
  EXPECT_EQ(out.vSampling, 2);
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"in.jpg", "out.jpg"}));

  REQUIRE_JPEGTRAN();
  ASSERT_TRUE(RunJpegtran(std::string("-trim -copy all ") + JpegtranOption(c.code),
                          dir.File("in.jpg"), dir.File("oracle.jpg")));
  const DecodedJpeg oracle = DecodeJpeg(ReadBinary(dir.File("oracle.jpg")));
  ASSERT_TRUE(oracle.ok);
  EXPECT_EQ(out.width, oracle.width);
  EXPECT_EQ(out.height, oracle.height);
  EXPECT_TRUE(out.pixels == oracle.pixels);
}

INSTANTIATE_TEST_SUITE_P(Table, TransformTrim,
                         ::testing::Values(TrimCase{JXFORM_NONE, 100, 75},
                                           TrimCase{JXFORM_FLIP_H, 96, 75},
                                           TrimCase{JXFORM_FLIP_V, 100, 64},
                                           TrimCase{JXFORM_TRANSPOSE, 75, 100},
                                           TrimCase{JXFORM_TRANSVERSE, 64, 96},
                                           TrimCase{JXFORM_ROT_90, 64, 100},
                                           TrimCase{JXFORM_ROT_180, 96, 64},
                                           TrimCase{JXFORM_ROT_270, 75, 96}));

TEST(TransformJpegFile, MatchesJpegtranForEveryLayoutAndCode)
{
  REQUIRE_JPEGTRAN();
  TempDir dir;
  const struct {
    const char *name;
    JpegColour colour;
    int hSampling, vSampling;
    JpegScans scans;
  } layouts[] = {{"4:4:4", JpegColour::Ycc, 1, 1, JpegScans::Baseline},
                 {"4:2:2", JpegColour::Ycc, 2, 1, JpegScans::Baseline},
                 {"4:4:0", JpegColour::Ycc, 1, 2, JpegScans::Baseline},
                 {"4:1:1", JpegColour::Ycc, 4, 1, JpegScans::Baseline},
                 {"grey", JpegColour::Grey, 1, 1, JpegScans::Baseline},
                 {"cmyk", JpegColour::Cmyk, 1, 1, JpegScans::Baseline},
                 {"progressive", JpegColour::Ycc, 2, 2, JpegScans::Progressive}};
  for (const auto &layout : layouts) {
    JpegFixture fixture;
    fixture.width = 61;
    fixture.height = 37;
    fixture.colour = layout.colour;
    fixture.hSampling = layout.hSampling;
    fixture.vSampling = layout.vSampling;
    fixture.scans = layout.scans;
    ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
    for (int code = JXFORM_NONE; code <= JXFORM_ROT_270; code++) {
      SCOPED_TRACE(std::string(layout.name) + " code " + std::to_string(code));
      ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), code, JCOPYOPT_ALL), 0);
      ASSERT_TRUE(RunJpegtran(std::string("-trim -copy all ") + JpegtranOption(code),
                              dir.File("in.jpg"), dir.File("oracle.jpg")));
      const DecodedJpeg out = DecodeJpeg(ReadBinary(dir.File("out.jpg")));
      const DecodedJpeg oracle = DecodeJpeg(ReadBinary(dir.File("oracle.jpg")));
      ASSERT_TRUE(out.ok && oracle.ok);
      EXPECT_EQ(out.width, oracle.width);
      EXPECT_EQ(out.height, oracle.height);
      EXPECT_EQ(out.components, oracle.components);
      EXPECT_TRUE(out.pixels == oracle.pixels);
    }
  }
}

// A picture of `width` by `height` turned right, then the result turned
// left: the source, the right turn and the way back, decoded.
struct RightThenLeft {
  DecodedJpeg source, right, back;
};
RightThenLeft TurnRightThenLeft(int width, int height)
{
  TempDir dir;
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  RightThenLeft turns;
  EXPECT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
  EXPECT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("right.jpg"), JXFORM_ROT_90, JCOPYOPT_ALL), 0);
  EXPECT_EQ(TransformJpegFile(dir.File("right.jpg"), dir.File("back.jpg"), JXFORM_ROT_270, JCOPYOPT_ALL), 0);
  turns.source = DecodeJpeg(ReadBinary(dir.File("in.jpg")));
  turns.right = DecodeJpeg(ReadBinary(dir.File("right.jpg")));
  turns.back = DecodeJpeg(ReadBinary(dir.File("back.jpg")));
  return turns;
}

// The EXIF tags that describe the picture's geometry, by hand (libexif's own
// initialisation picks the formats itself): the orientation in IFD 0, the
// dimensions in the EXIF IFD and, when `withIfd0Size`, in IFD 0 as well, each
// of `format` (SHORT or LONG), in `order`; a make beside them, which must
// come through untouched.
JpegSegment GeometrySegment(ExifByteOrder order, ExifFormat format, int orientation, unsigned width,
                            unsigned height, bool withIfd0Size)
{
  ExifData *data = exif_data_new();
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
  exif_data_set_byte_order(data, order);
  const auto add = [&](ExifIfd ifd, ExifTag tag, ExifFormat as, unsigned value) {
    ExifEntry *entry = exif_entry_new();
    entry->tag = tag;
    entry->format = as;
    entry->components = 1;
    entry->size = exif_format_get_size(as);
    entry->data = static_cast<unsigned char *>(calloc(1, entry->size));
    if (as == EXIF_FORMAT_SHORT)
      exif_set_short(entry->data, order, static_cast<ExifShort>(value));
    else
      exif_set_long(entry->data, order, value);
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_unref(entry);
  };
  ExifEntry *make = exif_entry_new();
  make->tag = EXIF_TAG_MAKE;
  make->format = EXIF_FORMAT_ASCII;
  make->size = make->components = sizeof "Kivora";
  make->data = static_cast<unsigned char *>(calloc(1, make->size));
  memcpy(make->data, "Kivora", make->size);
  exif_content_add_entry(data->ifd[EXIF_IFD_0], make);
  exif_entry_unref(make);
  if (withIfd0Size) {
    add(EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH, format, width);
    add(EXIF_IFD_0, EXIF_TAG_IMAGE_LENGTH, format, height);
  }
  add(EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, static_cast<unsigned>(orientation));
  add(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, format, width);
  add(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, format, height);
  return ExifSegmentOf(data);
}

struct GeometryCase {
  const char *what;
  int code;
  ExifByteOrder order;
  ExifFormat format;
  bool withIfd0Size;
  unsigned tagWidth, tagHeight;  // what the source's tags claim
};

// A turned picture's EXIF block describes it as it now stands: orientation 1
// and its new width and height (swapped by a turn, smaller by the trimmed
// edge of a 100 x 75 picture in 4:2:0), in either byte order and format,
// also where the source's tags gave a size other than its own (a scaled
// copy of a camera's picture).  Nothing else of the block changes, and a
// copy (code 0) changes nothing at all.  Before, only the orientation was
// set, and the information pane showed 100 x 75 for a picture of 64 x 100.
TEST(TransformJpegFile, TheExifBlockTellsTheTurnedPicturesOrientationAndSize)
{
  const std::vector<GeometryCase> cases = {
      {"copy", JXFORM_NONE, EXIF_BYTE_ORDER_INTEL, EXIF_FORMAT_LONG, true, 100, 75},
      {"right, Intel, LONG", JXFORM_ROT_90, EXIF_BYTE_ORDER_INTEL, EXIF_FORMAT_LONG, false, 100, 75},
      {"right, Motorola, SHORT", JXFORM_ROT_90, EXIF_BYTE_ORDER_MOTOROLA, EXIF_FORMAT_SHORT, false, 100, 75},
      {"left, Motorola, LONG, IFD 0 too", JXFORM_ROT_270, EXIF_BYTE_ORDER_MOTOROLA, EXIF_FORMAT_LONG, true, 100,
       75},
      {"180, Intel, SHORT, IFD 0 too", JXFORM_ROT_180, EXIF_BYTE_ORDER_INTEL, EXIF_FORMAT_SHORT, true, 100, 75},
      {"flip horizontally", JXFORM_FLIP_H, EXIF_BYTE_ORDER_INTEL, EXIF_FORMAT_SHORT, false, 100, 75},
      {"transpose", JXFORM_TRANSPOSE, EXIF_BYTE_ORDER_MOTOROLA, EXIF_FORMAT_SHORT, false, 100, 75},
      {"transverse of a scaled copy", JXFORM_TRANSVERSE, EXIF_BYTE_ORDER_INTEL, EXIF_FORMAT_LONG, false, 3264,
       2448},
  };
  for (const GeometryCase &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    JpegFixture fixture;
    fixture.width = 100;
    fixture.height = 75;
    fixture.segments = {GeometrySegment(c.order, c.format, 6, c.tagWidth, c.tagHeight, c.withIfd0Size),
                        CommentSegment("kept")};
    ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));

    ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), c.code, JCOPYOPT_ALL), 0);

    const Bytes out = ReadBinary(dir.File("out.jpg"));
    const DecodedJpeg picture = DecodeJpeg(out);
    ASSERT_TRUE(picture.ok);
    const bool copy = c.code == JXFORM_NONE;
    std::vector<JpegSegment> expected = {
        {0xE0, {}},
        copy ? fixture.segments[0]
             : GeometrySegment(c.order, c.format, 1, static_cast<unsigned>(picture.width),
                               static_cast<unsigned>(picture.height), c.withIfd0Size),
        fixture.segments[1]};
    std::vector<JpegSegment> written = ListSegments(out);
    ASSERT_EQ(written.size(), expected.size());
    written[0].payload.clear();  // the encoder's JFIF APP0
    EXPECT_EQ(written, expected);
  }
}

// An EXIF block too short for one IFD entry (a TIFF header that claims
// entries it does not hold) is left alone, and so is what follows it: here a
// comment whose bytes, read as the missing entries, would be an orientation
// tag.  Before, an IFD of a block shorter than 12 bytes let every entry pass
// its bound check, and the orientation was written into the comment (with
// more entries, past the end of the picture in memory).
TEST(TransformJpegFile, AnExifBlockTooShortForItsEntriesChangesNothingBeyondIt)
{
  TempDir dir;
  const std::string exif("Exif\0\0II*\0\x08\0\0\0\x02\0", 16);  // TIFF of 10 bytes: 2 entries at 8
  // Entry 2 lies 22 bytes into the TIFF data, 8 bytes into the comment.
  const std::string comment = std::string(8, 'c') + std::string("\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00", 12);
  JpegFixture fixture;
  fixture.segments = {AppSegment(1, exif), CommentSegment(comment)};
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));

  ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), JXFORM_ROT_90, JCOPYOPT_ALL), 0);

  std::vector<JpegSegment> written = ListSegments(ReadBinary(dir.File("out.jpg")));
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[1], fixture.segments[0]);
  EXPECT_EQ(written[2], fixture.segments[1]);
}

TEST(TransformJpegFile, RightThenLeftGivesBackTheSourceOnWholeBlocks)
{
  const RightThenLeft turns = TurnRightThenLeft(64, 48);
  ASSERT_TRUE(turns.source.ok && turns.right.ok && turns.back.ok);
  EXPECT_EQ(turns.right.width, 48);
  EXPECT_EQ(turns.right.height, 64);
  EXPECT_FALSE(turns.right.pixels == turns.source.pixels);
  EXPECT_EQ(turns.back.width, 64);
  EXPECT_EQ(turns.back.height, 48);
  EXPECT_TRUE(turns.back.pixels == turns.source.pixels);
}

TEST(TransformJpegFile, RightThenLeftLosesOnlyTheTrimmedEdge)
{
  const RightThenLeft turns = TurnRightThenLeft(100, 75);
  const DecodedJpeg &source = turns.source, &back = turns.back;
  ASSERT_TRUE(source.ok && back.ok);
  ASSERT_EQ(back.width, 100);
  ASSERT_EQ(back.height, 64);
  // The kept blocks are the same; only the chroma upsampling of the last rows
  // sees a different neighbour below, so compare the rows above them.
  const size_t kept = 100 * 3 * 48;
  EXPECT_TRUE(Bytes(back.pixels.begin(), back.pixels.begin() + kept) ==
              Bytes(source.pixels.begin(), source.pixels.begin() + kept));
}

struct MarkerCase {
  int option;
  const char *jpegtranCopy;
  std::vector<int> expected;  // indexes into the source's segments
};

class TransformMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(TransformMarkers, CopiesWhatTheOptionAsks)
{
  const MarkerCase &c = GetParam();
  TempDir dir;
  const std::vector<JpegSegment> segments = {
      ExifSegment({"Kivora Optics", "K-1", "2021:06:30 12:34:56", 1}), CommentSegment("one"),
      AppSegment(2, std::string("ICC_PROFILE\0\x01\x01", 14)), CommentSegment("two")};
  JpegFixture fixture;
  fixture.segments = segments;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));

  ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), JXFORM_ROT_90, c.option), 0);

  std::vector<JpegSegment> written = ListSegments(ReadBinary(dir.File("out.jpg")));
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written[0].marker, 0xE0);  // the encoder's JFIF APP0, only once
  written.erase(written.begin());
  std::vector<JpegSegment> expected;
  for (int index : c.expected)
    expected.push_back(segments[index]);
  EXPECT_EQ(written, expected);

  REQUIRE_JPEGTRAN();
  ASSERT_TRUE(RunJpegtran(std::string("-trim -rotate 90 -copy ") + c.jpegtranCopy,
                          dir.File("in.jpg"), dir.File("oracle.jpg")));
  EXPECT_TRUE(ReadBinary(dir.File("out.jpg")) == ReadBinary(dir.File("oracle.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Table, TransformMarkers,
                         ::testing::Values(MarkerCase{JCOPYOPT_NONE, "none", {}},
                                           MarkerCase{JCOPYOPT_COMMENTS, "comments", {1, 3}},
                                           MarkerCase{JCOPYOPT_ALL, "all", {0, 1, 2, 3}}));

// Inserts a COM segment in front of the second SOS of a progressive stream.
// Inside entropy-coded data 0xFF is always followed by 0, so the byte pair
// FF DA occurs only as a marker.
Bytes WithCommentBetweenScans(const Bytes &jpeg, const std::string &text)
{
  int seen = 0;
  for (size_t at = 0; at + 1 < jpeg.size(); at++) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA && ++seen == 2) {
      Bytes result(jpeg.begin(), jpeg.begin() + at);
      const size_t length = text.size() + 2;
      result.insert(result.end(), {0xFF, 0xFE, static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length & 0xFF)});
      result.insert(result.end(), text.begin(), text.end());
      result.insert(result.end(), jpeg.begin() + at, jpeg.end());
      return result;
    }
  }
  ADD_FAILURE() << "no second scan";
  return jpeg;
}

TEST(TransformJpegFile, CommentsOnlyTakesCommentsBetweenScansAndAfterAnAdobeHeader)
{
  REQUIRE_JPEGTRAN();
  TempDir dir;
  JpegFixture progressive;
  progressive.scans = JpegScans::Progressive;
  progressive.segments = {CommentSegment("before"), AppSegment(1, "not exif")};
  JpegFixture cmyk;
  cmyk.colour = JpegColour::Cmyk;
  cmyk.segments = {AppSegment(13, "Photoshop"), CommentSegment("cmyk comment")};
  const Bytes sources[] = {WithCommentBetweenScans(MakeJpeg(progressive), "between"),
                           MakeJpeg(cmyk)};
  for (const Bytes &source : sources) {
    ASSERT_TRUE(WriteBytes(dir.File("in.jpg"), source));
    ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), JXFORM_FLIP_H,
                                JCOPYOPT_COMMENTS),
              0);
    ASSERT_TRUE(RunJpegtran("-trim -flip horizontal -copy comments", dir.File("in.jpg"),
                            dir.File("oracle.jpg")));
    const Bytes out = ReadBinary(dir.File("out.jpg"));
    EXPECT_TRUE(out == ReadBinary(dir.File("oracle.jpg")));
    int comments = 0;
    for (const JpegSegment &segment : ListSegments(out))
      comments += segment.marker == 0xFE;
    EXPECT_EQ(comments, &source == &sources[0] ? 2 : 1);
  }
}

// What a camera keeps after the picture's EOI.  A video (a motion photo) or
// padding follows the turned picture unchanged when every marker is copied;
// further pictures (a multi-picture index's HDR gain map, disparity or
// multi-angle view, or a JPEG right after the EOI) would be lost or no
// longer match the turned picture, so the file is refused and nothing
// written.  A camera's large previews alone, listed by a readable index
// that accounts for all after the EOI, are dropped with their index, as
// jpegtran drops them.

// MP types of a multi-picture index's entries.
constexpr uint32_t kMpPrimary = 0x030000, kMpVga = 0x010001, kMpFullHd = 0x010002, kMpPanorama = 0x020001,
                   kMpDisparity = 0x020002, kMpMultiAngle = 0x020003, kMpUndefined = 0x000000;

// How a row's index is damaged: cut short in its last entry; counting one
// picture more (in NumberOfImages and MPEntry) than its segment holds; its
// last entry's offset past the file's end, into the first picture (the
// index's own segment), or its size one byte past the file's end.
enum class Damage { None, Truncated, CountTooLarge, OffsetPastEnd, OffsetIntoPicture, SizePastEnd };

// The multi-picture index of a row, an APP2 "MPF" segment among the
// picture's markers: none; one whose first IFD is missing, so that nothing
// can be read from it; or a whole one in Intel or Motorola byte order that
// lists the first picture and then a small picture of each of `listed`
// types, which follow the EOI in that order, behind `padding` zero bytes and
// before the row's trailer.
struct MpfIndex {
  enum Order { kNone, kUnreadable, kIntel, kMotorola } order = kNone;
  std::vector<uint32_t> listed;
  Damage damage = Damage::None;
  size_t padding = 0;
};

MpfIndex NoIndex() { return MpfIndex(); }
MpfIndex UnreadableIndex()
{
  MpfIndex index;
  index.order = MpfIndex::kUnreadable;
  return index;
}
MpfIndex Listing(MpfIndex::Order order, std::vector<uint32_t> listed, Damage damage = Damage::None,
                 size_t padding = 0)
{
  MpfIndex index;
  index.order = order;
  index.listed = std::move(listed);
  index.damage = damage;
  index.padding = padding;
  return index;
}

struct TrailerCase {
  const char *what;
  JpegScans scans;
  MpfIndex index;
  Bytes trailer;      // the bytes after the EOI (after the listed pictures)
  int option;
  const char *jpegtranCopy;
  int result;
  bool keepsTrailer;  // all after the EOI follows the turned picture
  bool dropsIndex;    // the turned picture lacks the index
};

void PrintTo(const TrailerCase &c, std::ostream *out) { *out << c.what; }

Bytes MotionPhotoVideo()
{
  const std::string box("\0\0\0\x18" "ftypmp42\0\0\0\0isommp42", 24);
  Bytes video(box.begin(), box.end());
  for (int i = 0; i < 5000; i++)
    video.push_back(static_cast<unsigned char>(i * 37 + (i >> 3)));  // 0xFF 0xD8 and 0xFF 0xD9 among them
  return video;
}

Bytes SmallPicture()
{
  JpegFixture second;
  second.width = 16;
  second.height = 16;
  return MakeJpeg(second);
}

Bytes ZeroPaddedPicture()
{
  Bytes bytes(64, 0x00);
  const Bytes picture = SmallPicture();
  bytes.insert(bytes.end(), picture.begin(), picture.end());
  return bytes;
}

// The length word of the segment at `at` of `jpeg`.
size_t SegmentLength(const Bytes &jpeg, size_t at) { return (size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]; }

// One entry of an index: MP type, size and offset from the TIFF header.
struct MpEntry {
  uint32_t type, size, offset;
};

// The payload of an APP2 "MPF" segment in the byte order of `index`: the
// TIFF header, an IFD of MPFVersion, NumberOfImages and MPEntry, and the
// entries, damaged as `index` asks.  `end` is the file's end, counted from
// the TIFF header.
std::string MpfPayload(const MpfIndex &index, std::vector<MpEntry> entries, uint32_t end)
{
  if (index.order == MpfIndex::kUnreadable)
    return std::string("MPF\0II*\0\x08\0\0\0", 12);
  const bool little = index.order == MpfIndex::kIntel;
  std::string bytes("MPF\0", 4);
  const auto put16 = [&](uint32_t value) {
    const char b[] = {static_cast<char>(value >> 8), static_cast<char>(value)};
    bytes += little ? std::string{b[1], b[0]} : std::string{b[0], b[1]};
  };
  const auto put32 = [&](uint32_t value) {
    if (little) {
      put16(value & 0xFFFF);
      put16(value >> 16);
    } else {
      put16(value >> 16);
      put16(value & 0xFFFF);
    }
  };
  Damage damage = index.damage;
  if (damage == Damage::OffsetPastEnd)
    entries.back().offset = end + 16;
  if (damage == Damage::OffsetIntoPicture)
    entries.back().offset = 2;
  if (damage == Damage::SizePastEnd)
    entries.back().size = end - entries.back().offset + 1;
  const uint32_t counted = static_cast<uint32_t>(entries.size()) + (damage == Damage::CountTooLarge);
  bytes += little ? std::string("II*\0", 4) : std::string("MM\0*", 4);
  put32(8);  // the IFD right after the header
  put16(3);
  put16(0xB000), put16(7), put32(4), bytes += "0100";
  put16(0xB001), put16(4), put32(1), put32(counted);
  put16(0xB002), put16(7), put32(16 * counted), put32(8 + 2 + 3 * 12 + 4);
  put32(0);  // no next IFD
  for (const MpEntry &entry : entries) {
    put32(entry.type), put32(entry.size), put32(entry.offset);
    put16(0), put16(0);
  }
  if (damage == Damage::Truncated)
    bytes.resize(bytes.size() - 8);
  return bytes;
}

// A listed picture in what follows the EOI: its offset from the EOI, its size.
struct Extent {
  size_t at, size;
};

// Sets the index of `picture` (made with a payload of the same length) to
// list itself and the pictures at `extents` of the `trailer` bytes that
// follow its EOI.
void WriteIndex(Bytes &picture, const MpfIndex &index, const std::vector<Extent> &extents, size_t trailer)
{
  static const std::string kMpf("MPF\0", 4);
  const auto found = std::search(picture.begin(), picture.end(), kMpf.begin(), kMpf.end());
  ASSERT_TRUE(found != picture.end());
  const size_t payload = static_cast<size_t>(found - picture.begin()), tiff = payload + 4;
  ASSERT_TRUE(picture[payload - 4] == 0xFF && picture[payload - 3] == 0xE2);
  const uint32_t base = static_cast<uint32_t>(picture.size() - tiff);
  std::vector<MpEntry> entries = {{0x20000000 | kMpPrimary, static_cast<uint32_t>(picture.size()), 0}};
  for (size_t i = 0; i < extents.size(); i++)
    entries.push_back({index.listed[i], static_cast<uint32_t>(extents[i].size),
                       static_cast<uint32_t>(base + extents[i].at)});
  const std::string bytes = MpfPayload(index, entries, static_cast<uint32_t>(base + trailer));
  ASSERT_EQ(SegmentLength(picture, payload - 4), bytes.size() + 2) << "the index keeps its length";
  std::copy(bytes.begin(), bytes.end(), picture.begin() + static_cast<long>(payload));
}

bool IsIndex(const Bytes &jpeg, size_t at)
{
  static const unsigned char kMpf[] = {'M', 'P', 'F', 0};
  return jpeg[at + 1] == 0xE2 && SegmentLength(jpeg, at) >= 6 && std::equal(kMpf, kMpf + 4, jpeg.begin() + at + 4);
}

// `jpeg` without the APP2 "MPF" segments in front of its first scan.
Bytes WithoutIndex(const Bytes &jpeg)
{
  Bytes result(jpeg.begin(), jpeg.begin() + 2);
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const size_t next = at + 2 + SegmentLength(jpeg, at);
    if (!IsIndex(jpeg, at))
      result.insert(result.end(), jpeg.begin() + at, jpeg.begin() + next);
    at = next;
  }
  result.insert(result.end(), jpeg.begin() + at, jpeg.end());
  return result;
}

bool HasIndex(const Bytes &jpeg)
{
  for (const JpegSegment &segment : ListSegments(jpeg))
    if (segment.marker == 0xE2 && segment.payload.size() >= 4 &&
        std::equal(segment.payload.begin(), segment.payload.begin() + 4, "MPF"))
      return true;
  return false;
}

// The size that the multi-picture index of `jpeg` lists for the first
// picture; -1 when there is no index or it cannot be read.
long long FirstPictureSize(const Bytes &jpeg)
{
  static const std::string kMpf("MPF\0", 4);
  const auto found = std::search(jpeg.begin(), jpeg.end(), kMpf.begin(), kMpf.end());
  if (found == jpeg.end() || jpeg.end() - found < 4 + 8)
    return -1;
  const size_t tiff = static_cast<size_t>(found - jpeg.begin()) + 4;
  const bool little = jpeg[tiff] == 'I';
  const auto get16 = [&](size_t at) -> uint32_t {
    at += tiff;
    return little ? jpeg[at] | (jpeg[at + 1] << 8) : (jpeg[at] << 8) | jpeg[at + 1];
  };
  const auto get32 = [&](size_t at) -> uint32_t {
    return little ? get16(at) | (get16(at + 2) << 16) : (get16(at) << 16) | get16(at + 2);
  };
  const uint32_t ifd = get32(4);
  for (uint32_t i = 0; i < get16(ifd); i++)
    if (get16(ifd + 2 + 12 * i) == 0xB002)
      return get32(get32(ifd + 2 + 12 * i + 8) + 4);
  return -1;
}

class TransformTrailer : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(TransformTrailer, KeepsWhatFollowsThePictureDropsPreviewsOrRefusesFurtherPictures)
{
  const TrailerCase &c = GetParam();
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 61;
  fixture.height = 37;
  fixture.scans = c.scans;
  fixture.segments = {ExifSegment({"Kivora Optics", "K-1", "2021:06:30 12:34:56", 6}),
                      CommentSegment("a comment")};
  // The listed pictures and the row's trailer follow the EOI.
  Bytes trailer(c.index.padding, 0x00);
  std::vector<Extent> extents;
  for (uint32_t type : c.index.listed) {
    JpegFixture listed;
    listed.width = 16;
    listed.height = 12;
    listed.colour = type == kMpUndefined ? JpegColour::Grey : JpegColour::Ycc;
    const Bytes bytes = MakeJpeg(listed);
    extents.push_back({trailer.size(), bytes.size()});
    trailer.insert(trailer.end(), bytes.begin(), bytes.end());
  }
  trailer.insert(trailer.end(), c.trailer.begin(), c.trailer.end());
  if (c.index.order != MpfIndex::kNone)
    fixture.segments.push_back(AppSegment(2, MpfPayload(c.index, std::vector<MpEntry>(1 + extents.size()), 0)));
  Bytes picture = MakeJpeg(fixture);
  if (c.index.order != MpfIndex::kNone) {
    ASSERT_NO_FATAL_FAILURE(WriteIndex(picture, c.index, extents, trailer.size()));
  }
  Bytes source = picture;
  source.insert(source.end(), trailer.begin(), trailer.end());
  ASSERT_TRUE(WriteBytes(dir.File("in.jpg"), source));
  ASSERT_TRUE(WriteBytes(dir.File("picture.jpg"), picture));

  EXPECT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), JXFORM_ROT_90, c.option), c.result);
  EXPECT_TRUE(ReadBinary(dir.File("in.jpg")) == source) << "the source is only read";
  // The "Error" box names further pictures exactly for the files refused.
  if (c.option == JCOPYOPT_ALL) {
    EXPECT_EQ(JpegHoldsFurtherPictures(dir.File("in.jpg")), c.result != 0);
  }
  if (c.result != 0) {
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"in.jpg", "picture.jpg"}));
    return;
  }
  const Bytes out = ReadBinary(dir.File("out.jpg"));
  // The picture alone, turned, as the same file without its trailer gives
  // (which keeps an index, as jpegtran does, when nothing follows the EOI).
  ASSERT_EQ(TransformJpegFile(dir.File("picture.jpg"), dir.File("alone.jpg"), JXFORM_ROT_90, c.option), 0);
  Bytes expected = ReadBinary(dir.File("alone.jpg"));
  if (c.dropsIndex) {
    ASSERT_TRUE(HasIndex(expected));
    expected = WithoutIndex(expected);
    EXPECT_FALSE(HasIndex(out));
  }
  if (c.keepsTrailer)
    expected.insert(expected.end(), trailer.begin(), trailer.end());
  EXPECT_TRUE(out == expected) << out.size() << " bytes, expected " << expected.size();
  const DecodedJpeg decoded = DecodeJpeg(out);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 32);
  EXPECT_EQ(decoded.height, 61);
  // A kept index lists the first picture at its size in the result (the
  // whole file but the padding that follows it), not the source's.
  if (c.index.order == MpfIndex::kIntel || c.index.order == MpfIndex::kMotorola) {
    if (HasIndex(out)) {
      EXPECT_EQ(FirstPictureSize(out), static_cast<long long>(out.size() - (c.keepsTrailer ? trailer.size() : 0)));
    }
  }

  // jpegtran turns the first picture of the whole file and leaves the rest.
  REQUIRE_JPEGTRAN();
  ASSERT_TRUE(RunJpegtran(std::string("-trim -rotate 90 -copy ") + c.jpegtranCopy, dir.File("in.jpg"),
                          dir.File("oracle.jpg")));
  const DecodedJpeg oracle = DecodeJpeg(ReadBinary(dir.File("oracle.jpg")));
  ASSERT_TRUE(oracle.ok);
  EXPECT_TRUE(decoded.pixels == oracle.pixels);
}

constexpr MpfIndex::Order kIntel = MpfIndex::kIntel, kMotorola = MpfIndex::kMotorola;

INSTANTIATE_TEST_SUITE_P(
    Table, TransformTrailer,
    ::testing::Values(
        TrailerCase{"a motion photo's video", JpegScans::Baseline, NoIndex(), MotionPhotoVideo(), JCOPYOPT_ALL,
                    "all", 0, true, false},
        TrailerCase{"a video behind a progressive picture", JpegScans::Progressive, NoIndex(), MotionPhotoVideo(),
                    JCOPYOPT_ALL, "all", 0, true, false},
        TrailerCase{"padding", JpegScans::Baseline, NoIndex(), Bytes(300, 0x00), JCOPYOPT_ALL, "all", 0, true,
                    false},
        TrailerCase{"a video, comments only", JpegScans::Baseline, NoIndex(), MotionPhotoVideo(),
                    JCOPYOPT_COMMENTS, "comments", 0, false, false},
        TrailerCase{"a video, no markers", JpegScans::Baseline, NoIndex(), MotionPhotoVideo(), JCOPYOPT_NONE,
                    "none", 0, false, false},
        TrailerCase{"a second picture after padding", JpegScans::Baseline, NoIndex(), ZeroPaddedPicture(),
                    JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"an index that cannot be read and a picture", JpegScans::Baseline, UnreadableIndex(),
                    ZeroPaddedPicture(), JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"an index that cannot be read and a video", JpegScans::Baseline, UnreadableIndex(),
                    MotionPhotoVideo(), JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"an index that cannot be read and a picture, no markers", JpegScans::Baseline,
                    UnreadableIndex(), ZeroPaddedPicture(), JCOPYOPT_NONE, "none", 0, false, false},
        TrailerCase{"an index that cannot be read, nothing after the picture", JpegScans::Baseline,
                    UnreadableIndex(), Bytes(), JCOPYOPT_ALL, "all", 0, false, false},
        // An index of the first picture alone, nothing after it: kept, the
        // picture's new size in it.
        TrailerCase{"an index of the first picture alone, Intel order", JpegScans::Baseline, Listing(kIntel, {}),
                    Bytes(), JCOPYOPT_ALL, "all", 0, false, false},
        TrailerCase{"an index of the first picture alone behind a progressive picture, Motorola order",
                    JpegScans::Progressive, Listing(kMotorola, {}), Bytes(), JCOPYOPT_ALL, "all", 0, false, false},
        // Zero padding behind it is no picture: turned, the padding kept.
        TrailerCase{"an index of the first picture alone, zero padding after it", JpegScans::Baseline,
                    Listing(kIntel, {}), Bytes(300, 0x00), JCOPYOPT_ALL, "all", 0, true, false},
        TrailerCase{"an index of the first picture alone, padding and a byte of garbage", JpegScans::Baseline,
                    Listing(kMotorola, {}), [] {
                      Bytes bytes(300, 0x00);
                      bytes.push_back(0x01);
                      return bytes;
                    }(), JCOPYOPT_ALL, "all", -1, false, false},
        // Large previews alone: turned, the previews and their index dropped.
        TrailerCase{"a VGA preview, Intel order", JpegScans::Baseline, Listing(kIntel, {kMpVga}), Bytes(),
                    JCOPYOPT_ALL, "all", 0, false, true},
        TrailerCase{"a VGA preview, Motorola order", JpegScans::Baseline, Listing(kMotorola, {kMpVga}), Bytes(),
                    JCOPYOPT_ALL, "all", 0, false, true},
        TrailerCase{"a Full HD preview, Intel order", JpegScans::Baseline, Listing(kIntel, {kMpFullHd}), Bytes(),
                    JCOPYOPT_ALL, "all", 0, false, true},
        TrailerCase{"a Full HD preview behind a progressive picture, Motorola order", JpegScans::Progressive,
                    Listing(kMotorola, {kMpFullHd}), Bytes(), JCOPYOPT_ALL, "all", 0, false, true},
        TrailerCase{"two previews after padding, zero padding behind them", JpegScans::Baseline,
                    Listing(kIntel, {kMpVga, kMpFullHd}, Damage::None, 200), Bytes(100, 0x00), JCOPYOPT_ALL,
                    "all", 0, false, true},
        TrailerCase{"a preview, no markers", JpegScans::Baseline, Listing(kMotorola, {kMpVga}), Bytes(),
                    JCOPYOPT_NONE, "none", 0, false, false},
        // Any other further picture: refused.
        TrailerCase{"a gain map, Intel order", JpegScans::Baseline, Listing(kIntel, {kMpUndefined}), Bytes(),
                    JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"a gain map, Motorola order", JpegScans::Baseline, Listing(kMotorola, {kMpUndefined}),
                    Bytes(), JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"a preview and a disparity picture, Intel order", JpegScans::Baseline,
                    Listing(kIntel, {kMpVga, kMpDisparity}), Bytes(), JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"a disparity picture and a preview, Motorola order", JpegScans::Baseline,
                    Listing(kMotorola, {kMpDisparity, kMpFullHd}), Bytes(), JCOPYOPT_ALL, "all", -1, false,
                    false},
        TrailerCase{"a multi-angle view", JpegScans::Baseline, Listing(kIntel, {kMpMultiAngle}), Bytes(),
                    JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"a panorama's second frame", JpegScans::Baseline, Listing(kMotorola, {kMpPanorama}), Bytes(),
                    JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"an index of the first picture alone and a video", JpegScans::Baseline, Listing(kIntel, {}),
                    MotionPhotoVideo(), JCOPYOPT_ALL, "all", -1, false, false},
        // Previews with bytes the index does not account for: refused.
        TrailerCase{"a preview and a video behind it", JpegScans::Baseline, Listing(kIntel, {kMpVga}),
                    MotionPhotoVideo(), JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"a preview and an unlisted picture behind it", JpegScans::Baseline,
                    Listing(kMotorola, {kMpVga}), ZeroPaddedPicture(), JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"a preview and a byte of garbage behind it", JpegScans::Baseline, Listing(kIntel, {kMpVga}),
                    Bytes{0x01}, JCOPYOPT_ALL, "all", -1, false, false},
        // An index that cannot be read in full: refused, not a crash.
        TrailerCase{"a preview, its index cut short", JpegScans::Baseline,
                    Listing(kIntel, {kMpVga}, Damage::Truncated), Bytes(), JCOPYOPT_ALL, "all", -1, false, false},
        TrailerCase{"a preview, its index counting one picture more", JpegScans::Baseline,
                    Listing(kMotorola, {kMpVga}, Damage::CountTooLarge), Bytes(), JCOPYOPT_ALL, "all", -1, false,
                    false},
        TrailerCase{"a preview listed past the file's end", JpegScans::Baseline,
                    Listing(kIntel, {kMpVga}, Damage::OffsetPastEnd), Bytes(), JCOPYOPT_ALL, "all", -1, false,
                    false},
        TrailerCase{"a preview listed inside the first picture", JpegScans::Baseline,
                    Listing(kMotorola, {kMpFullHd}, Damage::OffsetIntoPicture), Bytes(), JCOPYOPT_ALL, "all", -1,
                    false, false},
        TrailerCase{"a preview longer than the file", JpegScans::Baseline,
                    Listing(kIntel, {kMpVga}, Damage::SizePastEnd), Bytes(), JCOPYOPT_ALL, "all", -1, false,
                    false}),
    [](const ::testing::TestParamInfo<TrailerCase> &info) { return "Row" + std::to_string(info.index); });

// The small JPEG that cameras keep in the EXIF block (IFD 1) is turned with
// the picture.  Before, it was copied as it was: with the orientation now 1,
// file managers and cameras showed it sideways or upside down.

// The EXIF APP1 payload of `jpeg` ("Exif\0\0" and the TIFF block); empty
// when there is none.
Bytes ExifPayload(const Bytes &jpeg)
{
  for (const JpegSegment &segment : ListSegments(jpeg))
    if (segment.marker == 0xE1 && segment.payload.size() >= 6 &&
        std::equal(segment.payload.begin(), segment.payload.begin() + 6, "Exif\0"))
      return segment.payload;
  return Bytes();
}

// `jpeg` without its segments in front of the first scan that are APP1:
// the picture as the transform writes it, whatever its EXIF block holds.
Bytes WithoutApp1(const Bytes &jpeg)
{
  Bytes result(jpeg.begin(), jpeg.begin() + 2);
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const size_t next = at + 2 + SegmentLength(jpeg, at);
    if (jpeg[at + 1] != 0xE1)
      result.insert(result.end(), jpeg.begin() + at, jpeg.begin() + next);
    at = next;
  }
  result.insert(result.end(), jpeg.begin() + at, jpeg.end());
  return result;
}

// The thumbnail that libexif finds in the EXIF payload `payload` (empty for
// none), and the orientation of IFD 0 (0 for none).
struct ExifRead {
  bool ok = false;
  Bytes thumbnail;
  int orientation = 0;
};
ExifRead ReadWithLibexif(const Bytes &payload)
{
  ExifRead read;
  ExifData *data = exif_data_new_from_data(payload.data(), static_cast<unsigned>(payload.size()));
  if (data == nullptr)
    return read;
  read.ok = true;
  if (data->data != nullptr)
    read.thumbnail.assign(data->data, data->data + data->size);
  if (ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION))
    read.orientation = exif_get_short(entry->data, exif_data_get_byte_order(data));
  exif_data_unref(data);
  return read;
}

// An XMP packet as Adobe's toolkit writes it around `body` (the
// rdf:Description elements), with its padding.
std::string XmpPacket(const std::string &body)
{
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
         body + "</rdf:RDF></x:xmpmeta>\n" + std::string(100, ' ') + "\n<?xpacket end=\"w\"?>";
}

// An rdf:Description that binds the prefix "tiff" to the TIFF namespace,
// with further `attributes` and `content`.
std::string TiffDescription(const std::string &attributes, const std::string &content = "")
{
  return "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"" + attributes +
         (content.empty() ? "/>" : ">" + content + "</rdf:Description>");
}

const std::string kXmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);
const std::string kXmpExtensionHeader("http://ns.adobe.com/xmp/extension/\0", 35);

struct XmpCase {
  const char *what;
  std::string header;  // of the APP1 segment
  std::string packet;
  std::string expected;  // the packet after the turn
  int code = JXFORM_ROT_90;
};

// A turned picture's XMP packet tells orientation 1 as its EXIF block
// does, one digit changed in place, under whatever prefix the packet binds
// to the TIFF namespace, as attribute or element, every occurrence of it;
// what cannot be read for certain (any other value, a packet cut short or
// malformed, the name outside a tag, a prefix of another namespace) and an
// extended packet are left, and so is everything on a copy.  Before, the
// packet kept orientation 6 beside the EXIF tag's 1, and programs that read
// XMP first turned the turned picture once more.
TEST(TransformJpegFile, TheXmpPacketTellsTheTurnedPicturesOrientation)
{
  const std::string six = TiffDescription(" tiff:Orientation=\"6\""),
                    one = TiffDescription(" tiff:Orientation=\"1\"");
  const std::string cut = XmpPacket(six).substr(0, XmpPacket(six).find("</rdf:RDF>"));
  const std::vector<XmpCase> cases = {
      {"attribute, double quotes", kXmpHeader, XmpPacket(six), XmpPacket(one)},
      {"attribute, single quotes, another prefix", kXmpHeader,
       XmpPacket("<rdf:Description rdf:about='' xmlns:t='http://ns.adobe.com/tiff/1.0/' t:Orientation='8'/>"),
       XmpPacket("<rdf:Description rdf:about='' xmlns:t='http://ns.adobe.com/tiff/1.0/' t:Orientation='1'/>")},
      {"attribute beside others, spaces around its equals sign", kXmpHeader,
       XmpPacket(TiffDescription("\n tiff:Make=\"Kivora\"\n tiff:Orientation = \"3\"\n tiff:Model=\"K-1\"")),
       XmpPacket(TiffDescription("\n tiff:Make=\"Kivora\"\n tiff:Orientation = \"1\"\n tiff:Model=\"K-1\""))},
      {"element", kXmpHeader, XmpPacket(TiffDescription("", "<tiff:Orientation>6</tiff:Orientation>")),
       XmpPacket(TiffDescription("", "<tiff:Orientation>1</tiff:Orientation>"))},
      {"white space around the value", kXmpHeader,
       XmpPacket(TiffDescription(" tiff:Orientation=\" 5\t\"", "<tiff:Orientation>\n  7\n </tiff:Orientation>")),
       XmpPacket(TiffDescription(" tiff:Orientation=\" 1\t\"", "<tiff:Orientation>\n  1\n </tiff:Orientation>"))},
      {"several occurrences", kXmpHeader,
       XmpPacket(six + TiffDescription("", "<tiff:Orientation>8</tiff:Orientation>") + six),
       XmpPacket(one + TiffDescription("", "<tiff:Orientation>1</tiff:Orientation>") + one)},
      {"values other than a single digit 1 to 8 are left", kXmpHeader,
       XmpPacket(TiffDescription("", "<tiff:Orientation>06</tiff:Orientation><tiff:Orientation>0</tiff:Orientation>"
                                     "<tiff:Orientation>9</tiff:Orientation><tiff:Orientation></tiff:Orientation>"
                                     "<tiff:Orientation>&#54;</tiff:Orientation>"
                                     "<tiff:Orientation>6 6</tiff:Orientation>"
                                     "<tiff:Orientation><!--6-->6</tiff:Orientation>"
                                     "<tiff:Orientation><rdf:value>6</rdf:value></tiff:Orientation>"
                                     "<tiff:Orientation>6</tiff:Orientation>")),
       XmpPacket(TiffDescription("", "<tiff:Orientation>06</tiff:Orientation><tiff:Orientation>0</tiff:Orientation>"
                                     "<tiff:Orientation>9</tiff:Orientation><tiff:Orientation></tiff:Orientation>"
                                     "<tiff:Orientation>&#54;</tiff:Orientation>"
                                     "<tiff:Orientation>6 6</tiff:Orientation>"
                                     "<tiff:Orientation><!--6-->6</tiff:Orientation>"
                                     "<tiff:Orientation><rdf:value>6</rdf:value></tiff:Orientation>"
                                     "<tiff:Orientation>1</tiff:Orientation>"))},
      {"the name outside a tag is left", kXmpHeader,
       XmpPacket(TiffDescription("", "<!-- tiff:Orientation=\"6\" --><tiff:Make>tiff:Orientation=\"6\"</tiff:Make>"
                                     "<![CDATA[<tiff:Orientation>6</tiff:Orientation>]]>")),
       XmpPacket(TiffDescription("", "<!-- tiff:Orientation=\"6\" --><tiff:Make>tiff:Orientation=\"6\"</tiff:Make>"
                                     "<![CDATA[<tiff:Orientation>6</tiff:Orientation>]]>"))},
      {"a prefix of another namespace is left", kXmpHeader,
       XmpPacket("<rdf:Description xmlns:tiff=\"http://example.com/tiff/\" tiff:Orientation=\"6\"/>"),
       XmpPacket("<rdf:Description xmlns:tiff=\"http://example.com/tiff/\" tiff:Orientation=\"6\"/>")},
      {"a prefix also bound to another namespace is left", kXmpHeader,
       XmpPacket(six + "<rdf:Description xmlns:tiff=\"http://example.com/tiff/\" tiff:Orientation=\"6\"/>"),
       XmpPacket(six + "<rdf:Description xmlns:tiff=\"http://example.com/tiff/\" tiff:Orientation=\"6\"/>")},
      {"a packet cut short is left", kXmpHeader, cut, cut},
      {"a packet cut inside a tag is left", kXmpHeader, cut + "<rdf:Desc", cut + "<rdf:Desc"},
      {"a comment that does not end is left", kXmpHeader, XmpPacket(six) + "<!--", XmpPacket(six) + "<!--"},
      {"a comment closed by its own opening is left", kXmpHeader, XmpPacket("<!-->" + six),
       XmpPacket("<!-->" + six)},
      {"a closing tag too many is left", kXmpHeader, XmpPacket(six) + "</x:xmpmeta>",
       XmpPacket(six) + "</x:xmpmeta>"},
      {"an extended packet is left", kXmpExtensionHeader,
       std::string("0123456789ABCDEF0123456789ABCDEF\0\0\0\x40\0\0\0\0", 40) + XmpPacket(six),
       std::string("0123456789ABCDEF0123456789ABCDEF\0\0\0\x40\0\0\0\0", 40) + XmpPacket(six)},
      {"a copy keeps it", kXmpHeader, XmpPacket(six), XmpPacket(six), JXFORM_NONE},
      {"a flip sets it", kXmpHeader, XmpPacket(six), XmpPacket(one), JXFORM_FLIP_H},
  };
  for (const XmpCase &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    JpegFixture fixture;
    fixture.width = 100;
    fixture.height = 75;
    fixture.segments = {GeometrySegment(EXIF_BYTE_ORDER_INTEL, EXIF_FORMAT_SHORT, 6, 100, 75, false),
                        AppSegment(1, c.header + c.packet), CommentSegment("kept")};
    ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));

    ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), c.code, JCOPYOPT_ALL), 0);

    const std::vector<JpegSegment> written = ListSegments(ReadBinary(dir.File("out.jpg")));
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(ReadWithLibexif(written[1].payload).orientation, c.code == JXFORM_NONE ? 6 : 1);
    const JpegSegment expected = AppSegment(1, c.header + c.expected);
    EXPECT_EQ(written[2], expected) << std::string(written[2].payload.begin(), written[2].payload.end());
    EXPECT_EQ(written[3], fixture.segments[2]);
  }
}

// The source pixel that the pixel (u, v) of a picture turned by `code` shows,
// for a source of `width` x `height`.
std::pair<int, int> SourcePixel(int code, int u, int v, int width, int height)
{
  switch (code) {
  case JXFORM_FLIP_H: return {width - 1 - u, v};
  case JXFORM_FLIP_V: return {u, height - 1 - v};
  case JXFORM_TRANSPOSE: return {v, u};
  case JXFORM_TRANSVERSE: return {width - 1 - v, height - 1 - u};
  case JXFORM_ROT_90: return {v, height - 1 - u};
  case JXFORM_ROT_180: return {width - 1 - u, height - 1 - v};
  case JXFORM_ROT_270: return {width - 1 - v, u};
  default: return {u, v};
  }
}

// A thumbnail made by libexif's writer (IFD 1 and the thumbnail at the
// block's end, as cameras lay them out), in the given byte order, with
// orientation 6 and a make in IFD 0.
JpegSegment ThumbnailSegment(ExifByteOrder order, const Bytes &thumbnail)
{
  ExifData *data = exif_data_new();
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_data_type(data, EXIF_DATA_TYPE_COMPRESSED);
  exif_data_set_byte_order(data, order);
  ExifEntry *make = exif_entry_new();
  make->tag = EXIF_TAG_MAKE;
  make->format = EXIF_FORMAT_ASCII;
  make->size = make->components = sizeof "Kivora";
  make->data = static_cast<unsigned char *>(calloc(1, make->size));
  memcpy(make->data, "Kivora", make->size);
  exif_content_add_entry(data->ifd[EXIF_IFD_0], make);
  exif_entry_unref(make);
  ExifEntry *orientation = exif_entry_new();
  exif_content_add_entry(data->ifd[EXIF_IFD_0], orientation);
  exif_entry_initialize(orientation, EXIF_TAG_ORIENTATION);
  exif_set_short(orientation->data, order, 6);
  exif_entry_unref(orientation);
  ExifEntry *compression = exif_entry_new();
  exif_content_add_entry(data->ifd[EXIF_IFD_1], compression);
  exif_entry_initialize(compression, EXIF_TAG_COMPRESSION);
  exif_set_short(compression->data, order, 6);
  exif_entry_unref(compression);
  data->data = static_cast<unsigned char *>(malloc(thumbnail.size()));
  memcpy(data->data, thumbnail.data(), thumbnail.size());
  data->size = static_cast<unsigned>(thumbnail.size());
  return ExifSegmentOf(data);
}

// For each code, in both byte orders: the thumbnail libexif reads back is
// the source's thumbnail turned as the picture was (its known gradients, red
// growing to the right and green downwards, where the turn puts them), with
// its edge trimmed as jpegtran trims it, orientation 1; the picture is what
// jpegtran writes.  A copy (code 0) leaves the block as it was.
TEST(TransformJpegFile, TheExifThumbnailIsTurnedWithThePicture)
{
  TempDir dir;
  const struct {
    const char *what;
    int width, height, hSampling, vSampling;
  } thumbnails[] = {{"4:4:4 on whole blocks", 48, 32, 1, 1},
                    {"4:2:0 with partial blocks", 40, 30, 2, 2}};
  for (const auto &shape : thumbnails) {
    JpegFixture small;
    small.width = shape.width;
    small.height = shape.height;
    small.hSampling = shape.hSampling;
    small.vSampling = shape.vSampling;
    small.jfif = false; // as cameras write them: the turned one gains the encoder's JFIF APP0
    const Bytes thumbnail = MakeJpeg(small);
    ASSERT_TRUE(WriteBytes(dir.File("thumbnail.jpg"), thumbnail));
    const DecodedJpeg source = DecodeJpeg(thumbnail);
    ASSERT_TRUE(source.ok);
    for (int code = JXFORM_NONE; code <= JXFORM_ROT_270; code++) {
      const ExifByteOrder order = code % 2 ? EXIF_BYTE_ORDER_INTEL : EXIF_BYTE_ORDER_MOTOROLA;
      SCOPED_TRACE(std::string(shape.what) + ", code " + std::to_string(code) +
                   (order == EXIF_BYTE_ORDER_INTEL ? ", Intel" : ", Motorola"));
      JpegFixture fixture;
      fixture.width = 100;
      fixture.height = 75;
      fixture.segments = {ThumbnailSegment(order, thumbnail), CommentSegment("kept")};
      ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
      ASSERT_EQ(ReadWithLibexif(fixture.segments[0].payload).thumbnail, thumbnail) << "the fixture";

      ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), code, JCOPYOPT_ALL), 0);

      const Bytes out = ReadBinary(dir.File("out.jpg"));
      const Bytes payload = ExifPayload(out);
      if (code == JXFORM_NONE) {
        EXPECT_EQ(payload, fixture.segments[0].payload);
        continue;
      }
      const ExifRead read = ReadWithLibexif(payload);
      ASSERT_TRUE(read.ok);
      EXPECT_EQ(read.orientation, 1);
      const DecodedJpeg turned = DecodeJpeg(read.thumbnail);
      ASSERT_TRUE(turned.ok);
      EXPECT_EQ(turned.components, 3);
      const bool swaps = code >= JXFORM_TRANSPOSE && code != JXFORM_ROT_180;
      EXPECT_LE(turned.width, swaps ? source.height : source.width);
      EXPECT_LE(turned.height, swaps ? source.width : source.height);
      if (shape.hSampling == 1) {
        // Whole blocks: nothing trimmed, every pixel where the turn puts it
        // (within the rounding of the decoder's passes).
        ASSERT_EQ(turned.width, swaps ? source.height : source.width);
        ASSERT_EQ(turned.height, swaps ? source.width : source.height);
        int worst = 0;
        for (int v = 0; v < turned.height; v++)
          for (int u = 0; u < turned.width; u++) {
            const auto [x, y] = SourcePixel(code, u, v, source.width, source.height);
            for (int c = 0; c < 2; c++) // red and green, the gradients
              worst = std::max(worst, std::abs(turned.pixels[(v * turned.width + u) * 3 + c] -
                                               source.pixels[(y * source.width + x) * 3 + c]));
          }
        EXPECT_LE(worst, 4);
      }

      REQUIRE_JPEGTRAN();
      ASSERT_TRUE(RunJpegtran(std::string("-trim -copy none ") + JpegtranOption(code),
                              dir.File("thumbnail.jpg"), dir.File("thumbnail-oracle.jpg")));
      const DecodedJpeg oracle = DecodeJpeg(ReadBinary(dir.File("thumbnail-oracle.jpg")));
      ASSERT_TRUE(oracle.ok);
      EXPECT_EQ(turned.width, oracle.width);
      EXPECT_EQ(turned.height, oracle.height);
      EXPECT_TRUE(turned.pixels == oracle.pixels);
      ASSERT_TRUE(RunJpegtran(std::string("-trim -copy all ") + JpegtranOption(code),
                              dir.File("in.jpg"), dir.File("oracle.jpg")));
      EXPECT_TRUE(WithoutApp1(out) == WithoutApp1(ReadBinary(dir.File("oracle.jpg"))))
          << "the picture is jpegtran's, byte for byte";
    }
  }
}

// A TIFF block laid out by hand, in Intel byte order: IFD 0 (an optional
// description that fills the block, the make, orientation 6), IFD 1
// (the thumbnail's width, height, compression, orientation 6, offset and
// length) and the values: the description, then the thumbnail and the
// make's text in the row's order, then zero padding.  IFD 1 can also come
// last.  The offsets of what a turn may change are kept beside it.
enum class ThumbDamage {
  None,
  OffsetPastBlock, // JPEGInterchangeFormat beyond the block's end
  LengthPastBlock, // one byte more than the block holds
  LengthZero,
  LengthHuge, // 0xFFFFFFFF
  OffsetWraps, // offset + length wraps around 2^32
  OverMakeText, // the length reaches over the make's text behind it
  OverIfd1, // the length reaches over IFD 1 behind it
  NotJpeg, // "GIF89a..." in the thumbnail's place
  SoiThenGarbage, // SOI and then no JPEG stream
  HugeClaim, // a thumbnail header of 20000 x 20000 pixels
  Ifd1PastBlock, // IFD 0's link beyond the block
  Ifd1Loop, // IFD 1 links to itself
  NoLength, // no JPEGInterchangeFormatLength
  ShortEntries, // offset and length as SHORT, not LONG
};

struct ThumbLayout {
  const char *what;
  size_t slack; // zero bytes after the thumbnail's EOI that its length counts
  bool grows; // arithmetic coding: turned, with Huffman tables, it is longer
  bool makeTextAfter; // the make's text follows the thumbnail
  bool ifd1Last; // IFD 1 follows the thumbnail
  size_t padding; // zero bytes at the block's end
  bool fillsSegment; // a description fills the segment up to 10 bytes below its limit
  ThumbDamage damage;
  enum Outcome { kTurned, kUntouched, kDropped } outcome;
};

void PrintTo(const ThumbLayout &c, std::ostream *out) { *out << c.what; }

struct HandBlock {
  Bytes tiff;
  size_t orientation0 = 0; // offset of IFD 0's orientation value
  size_t link0 = 0; // IFD 0's link to IFD 1
  size_t ifd1 = 0;
  size_t thumbnail = 0, length = 0; // where the thumbnail lies
};

// The thumbnail is `width` x `height` pixels.
HandBlock LayOut(const ThumbLayout &c, const Bytes &thumbnail, unsigned width, unsigned height)
{
  HandBlock block;
  Bytes &t = block.tiff;
  const auto put16 = [&](size_t at, unsigned v) {
    t[at] = static_cast<unsigned char>(v & 0xFF), t[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  const auto put32 = [&](size_t at, size_t v) {
    put16(at, static_cast<unsigned>(v & 0xFFFF)), put16(at + 2, static_cast<unsigned>(v >> 16));
  };
  const std::string makeText("Kivora Optics", 14);
  const unsigned short format = c.damage == ThumbDamage::ShortEntries ? 3 : 4;
  const size_t entries0 = c.fillsSegment ? 3 : 2, entries1 = 6;
  const size_t ifd0 = 8, ifd0Size = 2 + 12 * entries0 + 4, ifd1Size = 2 + 12 * entries1 + 4;
  const size_t values = ifd0 + ifd0Size + (c.ifd1Last ? 0 : ifd1Size);
  // The description takes what the segment has left but 10 bytes, less
  // than the 18 of the JFIF APP0 that the turned thumbnail gains.
  const size_t fixedSize =
      values + thumbnail.size() + makeText.size() + c.padding + (c.ifd1Last ? ifd1Size : 0);
  const size_t description = c.fillsSegment ? 65533 - 6 - 10 - fixedSize : 0;
  const size_t descriptionAt = values;
  size_t at = values + description;
  size_t makeAt = at;
  if (c.makeTextAfter)
    block.thumbnail = at, makeAt = at + thumbnail.size();
  else
    block.thumbnail = at + makeText.size();
  at += thumbnail.size() + makeText.size();
  block.ifd1 = c.ifd1Last ? at : ifd0 + ifd0Size;
  t.assign(fixedSize + description, 0);
  std::copy_n("II*\0", 4, t.begin());
  put32(4, ifd0);
  std::copy(thumbnail.begin(), thumbnail.end(), t.begin() + static_cast<long>(block.thumbnail));
  std::copy(makeText.begin(), makeText.end(), t.begin() + static_cast<long>(makeAt));
  std::fill_n(t.begin() + static_cast<long>(descriptionAt), description, 'd');
  const auto entry = [&](size_t e, unsigned tag, unsigned type, size_t count, size_t value) {
    put16(e, tag), put16(e + 2, type), put32(e + 4, count);
    if (type == 3 && count == 1)
      put16(e + 8, static_cast<unsigned>(value));
    else
      put32(e + 8, value);
  };
  size_t e = ifd0 + 2;
  put16(ifd0, static_cast<unsigned>(entries0));
  if (c.fillsSegment)
    entry(e, 0x010E, 2, description, descriptionAt), e += 12;
  entry(e, 0x010F, 2, makeText.size(), makeAt), e += 12;
  block.orientation0 = e + 8;
  entry(e, 0x0112, 3, 1, 6), e += 12;
  block.link0 = e;
  put32(e, block.ifd1);
  e = block.ifd1 + 2;
  put16(block.ifd1, static_cast<unsigned>(entries1));
  entry(e, 0x0100, 4, 1, width), e += 12;
  entry(e, 0x0101, 4, 1, height), e += 12;
  entry(e, 0x0103, 3, 1, 6), e += 12;
  entry(e, 0x0112, 3, 1, 6), e += 12;
  size_t length = thumbnail.size(), offset = block.thumbnail;
  switch (c.damage) {
  case ThumbDamage::OffsetPastBlock: offset = t.size() + 4; break;
  case ThumbDamage::LengthPastBlock: length = t.size() - offset + 1; break;
  case ThumbDamage::LengthZero: length = 0; break;
  case ThumbDamage::LengthHuge: length = 0xFFFFFFFF; break;
  case ThumbDamage::OffsetWraps: offset = 0xFFFFFFF0, length = 0x20; break;
  case ThumbDamage::OverMakeText: length += 4; break;
  case ThumbDamage::OverIfd1: length = block.ifd1 + 4 - offset; break;
  case ThumbDamage::Ifd1PastBlock: put32(block.link0, t.size() + 100); break;
  default: break;
  }
  entry(e, 0x0201, format, 1, offset), e += 12;
  entry(e, c.damage == ThumbDamage::NoLength ? 0x0203 : 0x0202, format, 1, length), e += 12;
  block.length = e - 4;
  put32(e, c.damage == ThumbDamage::Ifd1Loop ? block.ifd1 : 0);
  return block;
}

class TransformThumbnailLayout : public ::testing::TestWithParam<ThumbLayout> {};

// However the block is laid out or damaged, the photo is turned whole and
// its EXIF block points nowhere outside itself: a sound thumbnail is turned
// in its own place, over the padding behind it, or over the block's end;
// one that cannot be placed (something follows it, or the segment would
// pass its limit) or turned (no JPEG stream behind its SOI, a huge claim)
// is dropped, IFD 0 no longer linking to IFD 1; entries that point outside
// the block, over its structures or at something that is no JPEG leave the
// block as it was, orientation aside.
TEST_P(TransformThumbnailLayout, TurnsTheThumbnailOrLeavesTheBlockSafe)
{
  const ThumbLayout &c = GetParam();
  TempDir dir;
  JpegFixture small;
  small.width = 32;
  small.height = 16;
  small.jfif = false; // as cameras write them
  small.arithmetic = c.grows;
  Bytes thumbnail = MakeJpeg(small);
  thumbnail.resize(thumbnail.size() + c.slack, 0);
  if (c.damage == ThumbDamage::NotJpeg)
    std::copy_n("GIF89a", 6, thumbnail.begin());
  if (c.damage == ThumbDamage::SoiThenGarbage)
    std::fill(thumbnail.begin() + 2, thumbnail.end(), 'x');
  if (c.damage == ThumbDamage::HugeClaim)
    thumbnail = hostile::MakeJpegClaim({20000, 20000, 3, 0x22, false, 1, 400});
  ASSERT_TRUE(WriteBytes(dir.File("thumbnail.jpg"), thumbnail));
  const HandBlock block = LayOut(c, thumbnail, 32, 16);
  const std::string exif =
      std::string("Exif\0\0", 6) + std::string(block.tiff.begin(), block.tiff.end());
  JpegFixture fixture;
  fixture.width = 100;
  fixture.height = 75;
  fixture.segments = {AppSegment(1, exif), CommentSegment("kept")};
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));

  ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), JXFORM_ROT_90, JCOPYOPT_ALL),
            0);

  const Bytes out = ReadBinary(dir.File("out.jpg"));
  const DecodedJpeg picture = DecodeJpeg(out);
  ASSERT_TRUE(picture.ok);
  EXPECT_EQ(picture.width, 64);
  EXPECT_EQ(picture.height, 100);
  const std::vector<JpegSegment> segments = ListSegments(out);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[2], fixture.segments[1]);
  const Bytes payload = ExifPayload(out);
  ASSERT_GE(payload.size(), 6u);
  const Bytes tiff(payload.begin() + 6, payload.end());
  // What any outcome changes: the orientation of IFD 0.
  Bytes expected = block.tiff;
  expected[block.orientation0] = 1;
  if (c.outcome == ThumbLayout::kUntouched) {
    EXPECT_TRUE(tiff == expected);
  } else if (c.outcome == ThumbLayout::kDropped) {
    std::fill_n(expected.begin() + static_cast<long>(block.link0), 4, 0);
    EXPECT_TRUE(tiff == expected);
    EXPECT_TRUE(ReadWithLibexif(payload).thumbnail.empty());
  } else {
    // The thumbnail turned as the transform turns it alone, in a camera's
    // form (no marker), its Huffman tables its own: longer than the
    // arithmetic-coded source, shorter than one with the standard tables.
    const Bytes turned = ReadWithLibexif(payload).thumbnail;
    ASSERT_EQ(TransformJpegFile(dir.File("thumbnail.jpg"), dir.File("turned.jpg"), JXFORM_ROT_90,
                                JCOPYOPT_NONE),
              0);
    const DecodedJpeg small = DecodeJpeg(turned),
                      alone = DecodeJpeg(ReadBinary(dir.File("turned.jpg")));
    ASSERT_TRUE(small.ok && alone.ok);
    EXPECT_EQ(small.width, 16);
    EXPECT_EQ(small.height, 32);
    EXPECT_TRUE(small.pixels == alone.pixels);
    EXPECT_TRUE(ListSegments(turned).empty());
    EXPECT_EQ(turned.size() > thumbnail.size(), c.grows)
        << turned.size() << " bytes from " << thumbnail.size();
    // IFD 1: the width and height swapped, orientation 1, the new length.
    const size_t entries = block.ifd1 + 2;
    expected[entries + 8] = static_cast<unsigned char>(small.width);
    expected[entries + 12 + 8] = static_cast<unsigned char>(small.height);
    expected[entries + 36 + 8] = 1;
    expected[block.length] = static_cast<unsigned char>(turned.size() & 0xFF);
    expected[block.length + 1] = static_cast<unsigned char>(turned.size() >> 8);
    // The thumbnail in its place; the old one's bytes beyond it zeroed, or
    // the block grown to hold it when it is last.
    const size_t end = block.thumbnail + thumbnail.size();
    const bool last = !c.makeTextAfter && !c.ifd1Last;
    ASSERT_TRUE(turned.size() <= thumbnail.size() || last);
    if (block.thumbnail + turned.size() > expected.size())
      expected.resize(block.thumbnail + turned.size());
    std::fill(expected.begin() + static_cast<long>(block.thumbnail),
              expected.begin() + static_cast<long>(end), 0);
    std::copy(turned.begin(), turned.end(), expected.begin() + static_cast<long>(block.thumbnail));
    EXPECT_EQ(tiff.size(), expected.size());
    EXPECT_TRUE(tiff == expected);
  }
  EXPECT_EQ(ReadWithLibexif(payload).orientation, 1);
  EXPECT_LE(payload.size(), 65533u);

  REQUIRE_JPEGTRAN();
  ASSERT_TRUE(
      RunJpegtran("-trim -copy all -rotate 90", dir.File("in.jpg"), dir.File("oracle.jpg")));
  EXPECT_TRUE(WithoutApp1(out) == WithoutApp1(ReadBinary(dir.File("oracle.jpg"))));
}

constexpr auto kTurned = ThumbLayout::kTurned, kUntouched = ThumbLayout::kUntouched,
               kDropped = ThumbLayout::kDropped;

INSTANTIATE_TEST_SUITE_P(
    Table, TransformThumbnailLayout,
    ::testing::Values(
        // what, slack, grows, make text after, IFD 1 last, padding, fills the segment, damage, outcome
        ThumbLayout{"last, shrinks", 64, false, false, false, 0, false, ThumbDamage::None, kTurned},
        ThumbLayout{"last, grows: the segment grows", 0, true, false, false, 0, false,
                    ThumbDamage::None, kTurned},
        ThumbLayout{"last, grows into the padding", 0, true, false, false, 200, false,
                    ThumbDamage::None, kTurned},
        ThumbLayout{"last, grows past a little padding", 0, true, false, false, 5, false,
                    ThumbDamage::None, kTurned},
        ThumbLayout{"before the make's text, shrinks", 64, false, true, false, 0, false,
                    ThumbDamage::None, kTurned},
        ThumbLayout{"before the make's text, grows: dropped", 0, true, true, false, 0, false,
                    ThumbDamage::None, kDropped},
        ThumbLayout{"before IFD 1, shrinks", 64, false, false, true, 0, false, ThumbDamage::None,
                    kTurned},
        ThumbLayout{"before IFD 1, grows: dropped", 0, true, false, true, 0, false,
                    ThumbDamage::None, kDropped},
        ThumbLayout{"last, grows past the segment's limit: dropped", 0, true, false, false, 0, true,
                    ThumbDamage::None, kDropped},
        ThumbLayout{"last, offset and length as SHORT", 0, true, false, false, 0, false,
                    ThumbDamage::ShortEntries, kTurned},
        ThumbLayout{"IFD 1 linking to itself", 0, true, false, false, 0, false,
                    ThumbDamage::Ifd1Loop, kTurned},
        // Hostile entries: the block stays as it was.
        ThumbLayout{"offset past the block", 0, false, false, false, 0, false,
                    ThumbDamage::OffsetPastBlock, kUntouched},
        ThumbLayout{"length past the block", 0, false, false, false, 0, false,
                    ThumbDamage::LengthPastBlock, kUntouched},
        ThumbLayout{"length 0", 0, false, false, false, 0, false, ThumbDamage::LengthZero,
                    kUntouched},
        ThumbLayout{"length 0xFFFFFFFF", 0, false, false, false, 0, false, ThumbDamage::LengthHuge,
                    kUntouched},
        ThumbLayout{"offset and length wrapping", 0, false, false, false, 0, false,
                    ThumbDamage::OffsetWraps, kUntouched},
        ThumbLayout{"length over the make's text", 64, false, true, false, 0, false,
                    ThumbDamage::OverMakeText, kUntouched},
        ThumbLayout{"length over IFD 1", 64, false, false, true, 0, false, ThumbDamage::OverIfd1,
                    kUntouched},
        ThumbLayout{"no JPEG in its place", 0, false, false, false, 0, false, ThumbDamage::NotJpeg,
                    kUntouched},
        ThumbLayout{"IFD 1 past the block", 0, false, false, false, 0, false,
                    ThumbDamage::Ifd1PastBlock, kUntouched},
        ThumbLayout{"no length", 0, false, false, false, 0, false, ThumbDamage::NoLength,
                    kUntouched},
        // A sound-looking thumbnail that cannot be turned: dropped.
        ThumbLayout{"SOI and then garbage", 0, false, false, false, 0, false,
                    ThumbDamage::SoiThenGarbage, kDropped},
        ThumbLayout{"a claim of 400 megapixels", 0, false, false, false, 0, false,
                    ThumbDamage::HugeClaim, kDropped}),
    [](const ::testing::TestParamInfo<ThumbLayout> &info) {
      return "Row" + std::to_string(info.index);
    });

// An uncompressed thumbnail in IFD 1, laid out by hand: IFD 0 (orientation
// 6), IFD 1 (ImageWidth, ImageLength, BitsPerSample 8, 8, 8, Compression 1,
// PhotometricInterpretation 2, StripOffsets, orientation 6,
// SamplesPerPixel 3, RowsPerStrip, StripByteCounts as SHORT,
// PlanarConfiguration 1), the lists, then the strips of RGB pixels.
enum class StripForm {
  Common,
  NoRowsPerStrip,    // one strip without RowsPerStrip
  NoCompression,     // no Compression entry: TIFF's default, none
  OneBitsValue,      // BitsPerSample as a single 8
  JpegCompressed,    // Compression 6: not this form of thumbnail
  YCbCr,             // PhotometricInterpretation 6
  SixteenBits,       // BitsPerSample 16, 16, 16
  Planar,            // PlanarConfiguration 2
  Scattered,         // four bytes between the first strip and the second
  CountShort,        // the last strip's count three bytes short
  NoWidth,           // no ImageWidth
  OffsetPastBlock,   // the last strip's offset beyond the block's end
  CountPastBlock,    // the last strip's count one byte past the block's end
  OverIfd1,          // the first strip's offset at IFD 1
  CountsDiffer,      // one count more than offsets
  ListPastBlock,     // the offsets' list beyond the block's end
};

struct StripCase {
  const char *what;
  int code;
  bool little;
  size_t rowsPerStrip;  // the strips' rows; 0 for one strip
  StripForm form;
  enum Outcome { kTurned, kUntouched, kDropped } outcome;
};

void PrintTo(const StripCase &c, std::ostream *out) { *out << c.what; }

constexpr unsigned kStripWidth = 5, kStripHeight = 3;

// The pixel (x, y) of the thumbnail: every one of them different.
std::array<unsigned char, 3> StripPixel(int x, int y)
{
  return {static_cast<unsigned char>(x * 7 + 1), static_cast<unsigned char>(y * 11 + 2),
          static_cast<unsigned char>((x + 2 * y) * 3 + 5)};
}

struct StripBlock {
  Bytes tiff;
  bool little = true;
  size_t orientation0 = 0, link0 = 0;
  size_t width = 0, height = 0, orientation1 = 0, rows = 0, offsets = 0, counts = 0;  // IFD 1's entries
  size_t pixels = 0;  // the first strip's offset
  void Put16(size_t at, unsigned v)
  {
    tiff[at + (little ? 0 : 1)] = static_cast<unsigned char>(v & 0xFF);
    tiff[at + (little ? 1 : 0)] = static_cast<unsigned char>(v >> 8);
  }
  void Put32(size_t at, size_t v)
  {
    Put16(at + (little ? 0 : 2), static_cast<unsigned>(v & 0xFFFF));
    Put16(at + (little ? 2 : 0), static_cast<unsigned>(v >> 16));
  }
  void Entry(size_t at, unsigned tag, unsigned type, size_t count, size_t value)
  {
    Put16(at, tag), Put16(at + 2, type), Put32(at + 4, count), Put32(at + 8, 0);
    if (type == 3 && count <= 2)
      Put16(at + 8, static_cast<unsigned>(value));
    else
      Put32(at + 8, value);
  }
};

StripBlock LayOutStrips(const StripCase &c)
{
  StripBlock b;
  b.little = c.little;
  const size_t perStrip = c.rowsPerStrip == 0 ? kStripHeight : c.rowsPerStrip;
  const size_t strips = (kStripHeight + perStrip - 1) / perStrip;
  const bool withRows = c.rowsPerStrip != 0 && c.form != StripForm::NoRowsPerStrip;
  const bool withCompression = c.form != StripForm::NoCompression;
  const bool withWidth = c.form != StripForm::NoWidth;
  const size_t entries1 = 8 + withRows + withCompression + withWidth;
  const size_t ifd0 = 8, ifd1 = ifd0 + 2 + 12 + 4, values = ifd1 + 2 + 12 * entries1 + 4;
  const size_t bitsList = values, offsetsList = bitsList + 6, countsList = offsetsList + 4 * strips;
  const size_t rowBytes = kStripWidth * 3;
  b.pixels = countsList + 2 * strips + 2;
  const size_t gap = c.form == StripForm::Scattered ? 4 : 0;
  b.tiff.assign(b.pixels + rowBytes * kStripHeight + gap, 0);
  std::copy_n(c.little ? "II*\0" : "MM\0*", 4, b.tiff.begin());
  b.Put32(4, ifd0);
  b.Put16(ifd0, 1);
  b.Entry(ifd0 + 2, 0x0112, 3, 1, 6);
  b.orientation0 = ifd0 + 2 + 8;
  b.link0 = ifd0 + 2 + 12;
  b.Put32(b.link0, ifd1);
  // The strips and their lists.
  std::vector<size_t> offsets, counts;
  for (size_t i = 0, at = b.pixels; i < strips; i++) {
    const size_t rows = std::min(perStrip, kStripHeight - i * perStrip);
    offsets.push_back(at);
    counts.push_back(rows * rowBytes);
    for (size_t row = 0; row < rows; row++)
      for (unsigned x = 0; x < kStripWidth; x++) {
        const auto pixel = StripPixel(static_cast<int>(x), static_cast<int>(i * perStrip + row));
        std::copy(pixel.begin(), pixel.end(), b.tiff.begin() + static_cast<long>(at + row * rowBytes + x * 3));
      }
    at += rows * rowBytes + (i == 0 ? gap : 0);
  }
  if (c.form == StripForm::CountShort)
    counts.back() -= 3;
  if (c.form == StripForm::OffsetPastBlock)
    offsets.back() = b.tiff.size() + 8;
  if (c.form == StripForm::CountPastBlock)
    counts.back() = b.tiff.size() - offsets.back() + 1;
  if (c.form == StripForm::OverIfd1)
    offsets.front() = ifd1;
  const unsigned bits = c.form == StripForm::SixteenBits ? 16 : 8;
  for (size_t i = 0; i < 3; i++)
    b.Put16(bitsList + 2 * i, bits);
  for (size_t i = 0; i < strips; i++) {
    b.Put32(offsetsList + 4 * i, offsets[i]);
    b.Put16(countsList + 2 * i, static_cast<unsigned>(counts[i]));
  }
  const size_t countsListed = strips + (c.form == StripForm::CountsDiffer);
  // IFD 1, its entries in the order of their tags.
  b.Put16(ifd1, static_cast<unsigned>(entries1));
  size_t e = ifd1 + 2;
  const auto entry = [&](unsigned tag, unsigned type, size_t count, size_t value) {
    b.Entry(e, tag, type, count, value);
    e += 12;
    return e - 12;
  };
  if (withWidth)
    b.width = entry(0x0100, 4, 1, kStripWidth);
  b.height = entry(0x0101, 3, 1, kStripHeight);
  if (c.form == StripForm::OneBitsValue)
    entry(0x0102, 3, 1, 8);
  else
    entry(0x0102, 3, 3, bitsList);
  if (withCompression)
    entry(0x0103, 3, 1, c.form == StripForm::JpegCompressed ? 6 : 1);
  entry(0x0106, 3, 1, c.form == StripForm::YCbCr ? 6 : 2);
  b.offsets = entry(0x0111, 4, strips,
                    c.form == StripForm::ListPastBlock ? b.tiff.size() : strips == 1 ? offsets[0] : offsetsList);
  b.orientation1 = entry(0x0112, 3, 1, 6) + 8;
  entry(0x0115, 3, 1, 3);
  if (withRows)
    b.rows = entry(0x0116, 4, 1, perStrip);
  b.counts = entry(0x0117, 3, countsListed, countsListed <= 2 ? counts[0] | (countsListed == 2 ? counts[1] << 16 : 0)
                                                             : countsList);
  if (countsListed == 2)  // two SHORTs in the entry itself, in the block's order
    b.Put16(b.counts + 8, static_cast<unsigned>(counts[0])), b.Put16(b.counts + 10, static_cast<unsigned>(counts[1]));
  entry(0x011C, 3, 1, c.form == StripForm::Planar ? 2 : 1);
  b.Put32(e, 0);  // no IFD after IFD 1
  return b;
}

class TransformStripThumbnail : public ::testing::TestWithParam<StripCase> {};

// An uncompressed EXIF thumbnail in its common form (8-bit RGB, one strip
// or strips one after another) is turned with the picture, every pixel
// where the turn puts it, in the same bytes: its width and height swapped by
// a turn, orientation 1, its strips one, RowsPerStrip its new height.  Any
// other form is dropped (IFD 0 no longer links IFD 1); entries that point
// outside the block or over its structures leave the block as it was,
// orientation aside; strips of another compression are not this form and
// are left.  Before, every uncompressed thumbnail was copied as it was and
// stood sideways beside orientation 1.
TEST_P(TransformStripThumbnail, TurnsTheStripsOrLeavesTheBlockSafe)
{
  const StripCase &c = GetParam();
  TempDir dir;
  StripBlock block = LayOutStrips(c);
  JpegFixture fixture;
  fixture.width = 64;
  fixture.height = 48;
  fixture.segments = {AppSegment(1, std::string("Exif\0\0", 6) + std::string(block.tiff.begin(), block.tiff.end())),
                      CommentSegment("kept")};
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));

  ASSERT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), c.code, JCOPYOPT_ALL), 0);

  const Bytes out = ReadBinary(dir.File("out.jpg"));
  const std::vector<JpegSegment> segments = ListSegments(out);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[2], fixture.segments[1]);
  const Bytes payload = ExifPayload(out);
  ASSERT_GE(payload.size(), 6u);
  const Bytes tiff(payload.begin() + 6, payload.end());
  // What any outcome changes: the orientation of IFD 0.
  StripBlock expected = block;
  expected.Put16(block.orientation0, 1);
  if (c.outcome == StripCase::kDropped) {
    expected.Put32(block.link0, 0);
  } else if (c.outcome == StripCase::kTurned) {
    const bool swaps = c.code >= JXFORM_TRANSPOSE && c.code != JXFORM_ROT_180;
    const int width = swaps ? kStripHeight : kStripWidth, height = swaps ? kStripWidth : kStripHeight;
    for (int v = 0; v < height; v++)
      for (int u = 0; u < width; u++) {
        const auto [x, y] = SourcePixel(c.code, u, v, kStripWidth, kStripHeight);
        const auto pixel = StripPixel(x, y);
        std::copy(pixel.begin(), pixel.end(),
                  expected.tiff.begin() + static_cast<long>(block.pixels + (v * width + u) * 3));
      }
    expected.Entry(block.width, 0x0100, 4, 1, static_cast<size_t>(width));
    expected.Entry(block.height, 0x0101, 3, 1, static_cast<size_t>(height));
    expected.Put16(block.orientation1, 1);
    if (block.rows != 0)
      expected.Entry(block.rows, 0x0116, 4, 1, static_cast<size_t>(height));
    expected.Entry(block.offsets, 0x0111, 4, 1, block.pixels);
    expected.Entry(block.counts, 0x0117, 3, 1, kStripWidth * kStripHeight * 3);
  }
  EXPECT_TRUE(tiff == expected.tiff);
  if (tiff != expected.tiff) {
    for (size_t i = 0; i < std::min(tiff.size(), expected.tiff.size()); i++)
      if (tiff[i] != expected.tiff[i])
        ADD_FAILURE() << "byte " << i << ": " << int{tiff[i]} << ", expected " << int{expected.tiff[i]};
  }
  const ExifRead read = ReadWithLibexif(payload);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.orientation, 1);
}

constexpr auto kStripsTurned = StripCase::kTurned, kStripsUntouched = StripCase::kUntouched,
               kStripsDropped = StripCase::kDropped;

INSTANTIATE_TEST_SUITE_P(
    Table, TransformStripThumbnail,
    ::testing::Values(
        // what, code, Intel order, rows per strip, form, outcome
        StripCase{"one strip, right, Intel", JXFORM_ROT_90, true, 0, StripForm::Common, kStripsTurned},
        StripCase{"one strip without RowsPerStrip, left, Motorola", JXFORM_ROT_270, false, 3,
                  StripForm::NoRowsPerStrip, kStripsTurned},
        StripCase{"three strips, 180, Intel", JXFORM_ROT_180, true, 1, StripForm::Common, kStripsTurned},
        StripCase{"two strips of 2 and 1 rows, transpose, Motorola", JXFORM_TRANSPOSE, false, 2,
                  StripForm::Common, kStripsTurned},
        StripCase{"three strips, transverse, Motorola", JXFORM_TRANSVERSE, false, 1, StripForm::Common,
                  kStripsTurned},
        StripCase{"one strip, flip horizontally, Intel", JXFORM_FLIP_H, true, 3, StripForm::Common, kStripsTurned},
        StripCase{"two strips, flip vertically, Intel", JXFORM_FLIP_V, true, 2, StripForm::Common, kStripsTurned},
        StripCase{"no Compression entry", JXFORM_ROT_90, true, 1, StripForm::NoCompression, kStripsTurned},
        StripCase{"BitsPerSample a single 8", JXFORM_ROT_90, false, 0, StripForm::OneBitsValue, kStripsTurned},
        // Other forms: dropped.
        StripCase{"YCbCr", JXFORM_ROT_90, true, 0, StripForm::YCbCr, kStripsDropped},
        StripCase{"16 bits", JXFORM_ROT_90, true, 0, StripForm::SixteenBits, kStripsDropped},
        StripCase{"planes", JXFORM_ROT_90, false, 0, StripForm::Planar, kStripsDropped},
        StripCase{"strips apart", JXFORM_ROT_90, true, 1, StripForm::Scattered, kStripsDropped},
        StripCase{"a strip's count short of its rows", JXFORM_ROT_90, true, 1, StripForm::CountShort,
                  kStripsDropped},
        StripCase{"no width", JXFORM_ROT_90, true, 0, StripForm::NoWidth, kStripsDropped},
        // Entries that cannot be trusted: the block as it was.
        StripCase{"a strip past the block", JXFORM_ROT_90, true, 1, StripForm::OffsetPastBlock, kStripsUntouched},
        StripCase{"a count past the block", JXFORM_ROT_90, false, 1, StripForm::CountPastBlock, kStripsUntouched},
        StripCase{"a strip over IFD 1", JXFORM_ROT_90, true, 0, StripForm::OverIfd1, kStripsUntouched},
        StripCase{"one count more than offsets", JXFORM_ROT_90, true, 2, StripForm::CountsDiffer, kStripsUntouched},
        StripCase{"the offsets' list past the block", JXFORM_ROT_90, true, 1, StripForm::ListPastBlock,
                  kStripsUntouched},
        StripCase{"strips of another compression", JXFORM_ROT_90, true, 0, StripForm::JpegCompressed,
                  kStripsUntouched}),
    [](const ::testing::TestParamInfo<StripCase> &info) { return "Row" + std::to_string(info.index); });

TEST(TransformJpegFile, TruncatedSourceGoesOnQuietly)
{
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 320;
  fixture.height = 240;
  Bytes bytes = MakeJpeg(fixture);
  bytes.resize(bytes.size() * 2 / 3);
  ASSERT_TRUE(WriteBytes(dir.File("in.jpg"), bytes));

  ::testing::internal::CaptureStderr();
  const int result =
      TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), JXFORM_ROT_180, JCOPYOPT_ALL);
  const std::string printed = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(result, 0);
  EXPECT_EQ(printed, "");
  const DecodedJpeg out = DecodeJpeg(ReadBinary(dir.File("out.jpg")));
  EXPECT_EQ(out.width, 320);
  EXPECT_EQ(out.height, 240);
}

TEST(TransformJpegFile, RefusesCodesAndOptionsOutOfRange)
{
  TempDir dir;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), JpegFixture()));
  const int calls[][2] = {{-1, JCOPYOPT_ALL}, {8, JCOPYOPT_ALL}, {JXFORM_ROT_90, -1},
                          {JXFORM_ROT_90, 3}};
  for (const auto &call : calls) {
    EXPECT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), call[0], call[1]), -1)
        << call[0] << " " << call[1];
  }
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"in.jpg"});
}

}  // namespace
}  // namespace kivora::test
