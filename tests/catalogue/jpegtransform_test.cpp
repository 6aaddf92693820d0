// TransformJpegFile: sizes after trimming, pixels and markers against
// `jpegtran -trim` (the library's own transcoder), and the lossless round trip.
#include "imaging/jpegfile.h"

#include "support.h"
#include "support_jpeg.h"

#include <ostream>
#include <string>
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
// further pictures (a multi-picture index's preview or HDR gain map, or a
// JPEG right after the EOI) would be lost or no longer match the turned
// picture, so the file is refused and nothing written.
struct TrailerCase {
  const char *what;
  JpegScans scans;
  bool mpfIndex;       // an APP2 "MPF" segment among the markers
  Bytes trailer;       // the bytes after the EOI
  int option;
  const char *jpegtranCopy;
  int result;
  bool keepsTrailer;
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

Bytes ZeroPaddedPicture()
{
  Bytes bytes(64, 0x00);
  JpegFixture second;
  second.width = 16;
  second.height = 16;
  const Bytes picture = MakeJpeg(second);
  bytes.insert(bytes.end(), picture.begin(), picture.end());
  return bytes;
}

class TransformTrailer : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(TransformTrailer, KeepsWhatFollowsThePictureOrRefusesFurtherPictures)
{
  const TrailerCase &c = GetParam();
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 61;
  fixture.height = 37;
  fixture.scans = c.scans;
  fixture.segments = {ExifSegment({"Kivora Optics", "K-1", "2021:06:30 12:34:56", 6}),
                      CommentSegment("a comment")};
  if (c.mpfIndex)
    fixture.segments.push_back(AppSegment(2, std::string("MPF\0II*\0\x08\0\0\0", 12)));
  const Bytes picture = MakeJpeg(fixture);
  Bytes source = picture;
  source.insert(source.end(), c.trailer.begin(), c.trailer.end());
  ASSERT_TRUE(WriteBytes(dir.File("in.jpg"), source));
  ASSERT_TRUE(WriteBytes(dir.File("picture.jpg"), picture));

  EXPECT_EQ(TransformJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), JXFORM_ROT_90, c.option), c.result);
  EXPECT_TRUE(ReadBinary(dir.File("in.jpg")) == source) << "the source is only read";
  if (c.result != 0) {
    EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"in.jpg", "picture.jpg"}));
    return;
  }
  const Bytes out = ReadBinary(dir.File("out.jpg"));
  // The picture alone, turned, as the same file without its trailer gives.
  ASSERT_EQ(TransformJpegFile(dir.File("picture.jpg"), dir.File("alone.jpg"), JXFORM_ROT_90, c.option), 0);
  Bytes expected = ReadBinary(dir.File("alone.jpg"));
  if (c.keepsTrailer)
    expected.insert(expected.end(), c.trailer.begin(), c.trailer.end());
  EXPECT_TRUE(out == expected) << out.size() << " bytes, expected " << expected.size();
  const DecodedJpeg decoded = DecodeJpeg(out);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 32);
  EXPECT_EQ(decoded.height, 61);

  REQUIRE_JPEGTRAN();
  ASSERT_TRUE(RunJpegtran(std::string("-trim -rotate 90 -copy ") + c.jpegtranCopy, dir.File("picture.jpg"),
                          dir.File("oracle.jpg")));
  const DecodedJpeg oracle = DecodeJpeg(ReadBinary(dir.File("oracle.jpg")));
  ASSERT_TRUE(oracle.ok);
  EXPECT_TRUE(decoded.pixels == oracle.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TransformTrailer,
    ::testing::Values(
        TrailerCase{"a motion photo's video", JpegScans::Baseline, false, MotionPhotoVideo(), JCOPYOPT_ALL,
                    "all", 0, true},
        TrailerCase{"a video behind a progressive picture", JpegScans::Progressive, false, MotionPhotoVideo(),
                    JCOPYOPT_ALL, "all", 0, true},
        TrailerCase{"padding", JpegScans::Baseline, false, Bytes(300, 0x00), JCOPYOPT_ALL, "all", 0, true},
        TrailerCase{"a video, comments only", JpegScans::Baseline, false, MotionPhotoVideo(), JCOPYOPT_COMMENTS,
                    "comments", 0, false},
        TrailerCase{"a video, no markers", JpegScans::Baseline, false, MotionPhotoVideo(), JCOPYOPT_NONE, "none",
                    0, false},
        TrailerCase{"a second picture after padding", JpegScans::Baseline, false, ZeroPaddedPicture(),
                    JCOPYOPT_ALL, "all", -1, false},
        TrailerCase{"a multi-picture index and its gain map", JpegScans::Baseline, true, ZeroPaddedPicture(),
                    JCOPYOPT_ALL, "all", -1, false},
        TrailerCase{"a multi-picture index and a video", JpegScans::Baseline, true, MotionPhotoVideo(),
                    JCOPYOPT_ALL, "all", -1, false},
        TrailerCase{"a multi-picture index and its gain map, no markers", JpegScans::Baseline, true,
                    ZeroPaddedPicture(), JCOPYOPT_NONE, "none", 0, false},
        TrailerCase{"a multi-picture index, nothing after the picture", JpegScans::Baseline, true, Bytes(),
                    JCOPYOPT_ALL, "all", 0, false}),
    [](const ::testing::TestParamInfo<TrailerCase> &info) { return "Row" + std::to_string(info.index); });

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
