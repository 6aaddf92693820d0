// ResampleJpegFile: the fitted size, the marker copy, warnings, and what
// happens to an existing target.
#include "imaging/jpegfile.h"

#include "support.h"
#include "support_jpeg.h"

#include <sys/stat.h>

#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include <string>
#include <vector>

namespace kivora::test {
namespace {

// A source size, the box it must fit into, and the size expected of the copy.
struct DimensionCase {
  int width;
  int height;
  unsigned size;
  int fittedWidth;
  int fittedHeight;
};

class ResampleDimensions : public ::testing::TestWithParam<DimensionCase> {};

// The longer side becomes `size` and the other is scaled with it, rounded and kept at 1 or more:
// 641 x 479 in a box of 16 gives 479 * 16 / 641 = 11.96, so 12.
TEST_P(ResampleDimensions, FitsTheLongerSideToTheBoxAndReturnsTheFileLength)
{
  const DimensionCase &c = GetParam();
  TempDir dir;
  JpegFixture fixture;
  fixture.width = c.width;
  fixture.height = c.height;
  fixture.quality = 40;  // the large ones are made quickly
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));

  const int length = ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), c.size, 95, false);

  const Bytes written = ReadBinary(dir.File("out.jpg"));
  ASSERT_GT(length, 0);
  // The return value is the length of the finished file, so it must agree with what is on disk.
  EXPECT_EQ(static_cast<size_t>(length), written.size());
  const DecodedJpeg out = DecodeJpeg(written);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.width, c.fittedWidth);
  EXPECT_EQ(out.height, c.fittedHeight);
  EXPECT_FALSE(out.progressive);
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"in.jpg", "out.jpg"}));
}

// The rows walk through the decoder's reductions, which must not fall below the box: 1600 / 8 =
// 200 is under 240, so 1/4 is used, while 4000 / 8 = 500 will do. 479 is one short of twice 240
// and is decoded whole.
INSTANTIATE_TEST_SUITE_P(
    Table, ResampleDimensions,
    ::testing::Values(DimensionCase{4000, 3000, 240, 240, 180},  // decoded at 1/8: 500 x 375
                      DimensionCase{1600, 1200, 240, 240, 180},  // 1/4: 400 x 300
                      DimensionCase{720, 480, 240, 240, 160},    // 1/2: 360 x 240
                      DimensionCase{479, 300, 240, 240, 150},    // full size
                      DimensionCase{500, 500, 240, 240, 240},    // 1/2, square
                      DimensionCase{100, 50, 240, 240, 120},     // enlarged
                      DimensionCase{3000, 4000, 240, 180, 240},  // portrait
                      DimensionCase{1, 10000, 240, 1, 240},      // the short side stays 1
                      DimensionCase{10000, 1, 240, 240, 1},
                      DimensionCase{1, 1, 240, 240, 240},
                      DimensionCase{641, 479, 16, 16, 12},       // 1/8: 81 x 60, rounded
                      DimensionCase{240, 180, 240, 240, 180}));  // already fits

TEST(ResampleJpegFile, SizeZeroIsRefused)
{
  TempDir dir;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), JpegFixture()));
  // No copy can fit a box of zero; the call must fail without leaving a target or a temporary
  // file.
  EXPECT_EQ(ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 0, 95, false), -1);
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"in.jpg"});
}

TEST(ResampleJpegFile, QualityReachesTheEncoder)
{
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 480;
  fixture.height = 360;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
  const int fine = ResampleJpegFile(dir.File("in.jpg"), dir.File("fine.jpg"), 240, 95, false);
  const int coarse = ResampleJpegFile(dir.File("in.jpg"), dir.File("coarse.jpg"), 240, 20, false);
  // Needed before the comparison: if both calls failed, -1 > -2 would hold and the test would
  // pass.
  ASSERT_GT(coarse, 0);
  EXPECT_GT(fine, coarse * 2);
}

TEST(ResampleJpegFile, KeepsTheColoursOfTheSource)
{
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 240;
  fixture.height = 180;
  // Best quality and full chroma keep the source's own loss small, leaving the copy's encoding as
  // the main difference.
  fixture.quality = 100;
  fixture.hSampling = fixture.vSampling = 1;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
  ASSERT_GT(ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 240, 100, false), 0);
  const DecodedJpeg in = DecodeJpeg(ReadBinary(dir.File("in.jpg")));
  const DecodedJpeg out = DecodeJpeg(ReadBinary(dir.File("out.jpg")));
  ASSERT_TRUE(in.ok && out.ok);
  // The loops below use one offset for both pictures, so their buffers must be equally long.
  ASSERT_EQ(in.pixels.size(), out.pixels.size());
  // Same size, so only the second encoding differs; its 4:2:0 chroma loses
  // the fine texture of the fixture, so compare the means of 16 x 16 blocks
  // per channel (a swapped channel or a shifted row would show at once).
  double worst = 0;
  for (int by = 0; by < in.height; by += 16) {
    for (int bx = 0; bx < in.width; bx += 16) {
      for (int c = 0; c < 3; c++) {
        long difference = 0;
        for (int y = by; y < by + 16 && y < in.height; y++)
          for (int x = bx; x < bx + 16 && x < in.width; x++) {
            const size_t at = (static_cast<size_t>(y) * in.width + x) * 3 + c;
            // Differences keep their sign, so noise around the right value cancels out while a
            // shift in colour adds up: 256 pixels each off by 3 sum to 768, which is 3.0 and
            // already fails.
            difference += in.pixels[at] - out.pixels[at];
          }
        worst = std::max(worst, std::abs(difference / 256.0));
      }
    }
  }
  EXPECT_LT(worst, 3.0);
}

TEST(ResampleJpegFile, GreySourcesAreWrittenInColour)
{
  TempDir dir;
  JpegFixture fixture;
  fixture.colour = JpegColour::Grey;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
  ASSERT_GT(ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 32, 95, false), 0);
  const DecodedJpeg out = DecodeJpeg(ReadBinary(dir.File("out.jpg")));
  ASSERT_TRUE(out.ok);
  // The copy has three components although the source has one: resampling writes colour whatever
  // it reads.
  EXPECT_EQ(out.components, 3);
  EXPECT_EQ(out.width, 32);
  EXPECT_EQ(out.height, 24);
}

// One ink picture per row, varied by its coding, its scans and the box, since reducing, keeping
// and enlarging the size each need the inks converted.
struct CmykCase {
  const char *name;
  bool ycck; // coded as YCCK, as Photoshop writes CMYK
  unsigned size; // the box: 32 decodes whole, 8 at 1/4, 64 enlarges
  JpegScans scans;
};

void PrintTo(const CmykCase &c, std::ostream *out) { *out << c.name; }

class ResampleCmyk : public ::testing::TestWithParam<CmykCase> {};

// A CMYK or YCCK picture (print work, some scanners), which libjpeg does not
// give as RGB, is resampled into an RGB copy of the fitted size in the
// colours the photo pages show it in.
TEST_P(ResampleCmyk, GivesAnRgbCopyInTheToolkitsColours)
{
  const CmykCase &c = GetParam();
  TempDir dir;
  JpegFixture picture = InkBlocksPicture(c.ycck);
  picture.scans = c.scans;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), picture));
  {
    // The table's colours are the toolkit's own.
    wxLogNull quiet;
    // Loading the same file with wxImage checks the expected colours first. If this part fails,
    // the table and the toolkit disagree, and ResampleJpegFile is not the cause.
    wxImage peer;
    ASSERT_TRUE(peer.LoadFile(dir.File("in.jpg"), wxBITMAP_TYPE_JPEG));
    ExpectInkBlockColours(peer.GetData(), 32, 3);
  }
  // Starts as true, so a successful call has to clear it.
  bool sourceRefused = true;
  const int length = ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), c.size, 100, false,
                                      -1, &sourceRefused);
  ASSERT_GT(length, 0);
  EXPECT_FALSE(sourceRefused);
  const Bytes written = ReadBinary(dir.File("out.jpg"));
  EXPECT_EQ(static_cast<size_t>(length), written.size());
  const DecodedJpeg out = DecodeJpeg(written);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.components, 3);
  ASSERT_EQ(out.channels, 3);
  // The size and channel count are asserted, not just expected, because the colour check below
  // gets a bare pointer and would read past a smaller buffer.
  ASSERT_EQ(out.width, static_cast<int>(c.size));
  ASSERT_EQ(out.height, static_cast<int>(c.size));
  // The copy's 4:2:0 chroma blurs the edges of the blocks, not their middles.
  ExpectInkBlockColours(out.pixels.data(), out.width, 12);
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"in.jpg", "out.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResampleCmyk,
    ::testing::Values(CmykCase{"CmykWhole", false, 32, JpegScans::Baseline},
                      CmykCase{"YcckWhole", true, 32, JpegScans::Baseline},
                      CmykCase{"CmykReduced", false, 8, JpegScans::Baseline},
                      CmykCase{"YcckReduced", true, 8, JpegScans::Baseline},
                      CmykCase{"CmykEnlarged", false, 64, JpegScans::Baseline},
                      CmykCase{"YcckProgressiveReduced", true, 16, JpegScans::Progressive}),
    [](const ::testing::TestParamInfo<CmykCase> &info) { return std::string(info.param.name); });

// Segments of the source after its own JFIF APP0, and what the target holds
// after the encoder's JFIF APP0.
struct MarkerCase {
  // Each list is compared in order, so `expected` states the sequence of the segments as well as
  // which of them are kept.
  const char *name;
  bool copyMarkers;
  std::vector<JpegSegment> source;
  std::vector<JpegSegment> expected;
};

JpegSegment Adobe(unsigned char transform)
{
  // The length is passed because the text contains zero bytes, and a string built from the bare
  // literal would end at the first. Five letters and six bytes make 11; the transform flag follows
  // as the twelfth.
  JpegSegment segment = AppSegment(14, std::string("Adobe\0\x64\0\0\0\0", 11));
  segment.payload.push_back(transform);
  return segment;
}

std::vector<MarkerCase> MarkerCases()
{
  const JpegSegment exif =
      ExifSegment({"Kivora Optics", "K-1", "2021:06:30 12:34:56", 6});
  // Eleven letters, a zero, the part number and part count (1 of 1) and seven letters make 21; the
  // explicit length keeps the zero from ending the string.
  const JpegSegment icc = AppSegment(2, std::string("ICC_PROFILE\0\x01\x01profile", 21));
  const JpegSegment first = CommentSegment("first comment");
  const JpegSegment second = CommentSegment("second comment");
  const JpegSegment photoshop = AppSegment(13, std::string("Photoshop 3.0\0", 14));
  // Shares the marker number of JFIF but not its identifier, so the copy must tell them apart by
  // content and not drop every APP0.
  const JpegSegment other = AppSegment(0, "AVI1 not JFIF");
  return {
      {"NothingWithoutCopy", false, {exif, first, icc}, {}},
      {"AllInOrderWithCopy", true, {exif, first, icc, photoshop, second},
       {exif, first, icc, photoshop, second}},
      {"AnAppZeroThatIsNotJfifIsCopied", true, {other, first}, {other, first}},
      {"AdobeForYccIsCopied", true, {Adobe(1), first}, {Adobe(1), first}},
      // An RGB (0) or YCCK (2) flag would be wrong for the re-encoded data.
      {"AdobeForRgbIsLeftOut", true, {Adobe(0), first}, {first}},
      {"AdobeForYcckIsLeftOut", true, {Adobe(2)}, {}},
  };
}

class ResampleMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ResampleMarkers, CopiesCommentsAndApplicationSegmentsOnRequest)
{
  const MarkerCase &c = GetParam();
  TempDir dir;
  JpegFixture fixture;
  fixture.segments = c.source;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
  ASSERT_GT(ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 32, 95, c.copyMarkers), 0);

  std::vector<JpegSegment> segments = ListSegments(ReadBinary(dir.File("out.jpg")));
  ASSERT_FALSE(segments.empty());
  // Exactly one JFIF APP0, the encoder's, in front.
  EXPECT_EQ(segments[0].marker, 0xE0);
  // Only the five identifying bytes are compared; the rest of the payload, such as the density, is
  // left open.
  EXPECT_EQ(std::string(segments[0].payload.begin(), segments[0].payload.begin() + 5),
            std::string("JFIF\0", 5));
  // With the encoder's own segment gone, the rest must equal the list exactly. A JFIF segment
  // copied from the source would be left over and fail the test.
  segments.erase(segments.begin());
  EXPECT_EQ(segments, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ResampleMarkers, ::testing::ValuesIn(MarkerCases()),
                         [](const ::testing::TestParamInfo<MarkerCase> &info) {
                           return std::string(info.param.name);
                         });

// The copy of a CMYK picture keeps its EXIF data and comments but not what
// describes its inks: the Adobe marker (whose transform flag would make a
// decoder read the YCbCr copy as YCCK) and its ICC profile (a CMYK profile,
// through which a colour-managed viewer would read the RGB copy).
TEST(ResampleJpegFile, CmykSourceLosesWhatDescribesItsInks)
{
  TempDir dir;
  const JpegSegment exif = ExifSegment({"Kivora Optics", "K-1", "2021:06:30 12:34:56", 1});
  // The text is added separately because C is a hexadecimal digit and would be read as part of the
  // escape \x02. The two segments are parts 1 and 2 of one profile, and both must disappear.
  const JpegSegment first = AppSegment(2, std::string("ICC_PROFILE\0\x01\x02", 14) + "CMYK part");
  const JpegSegment second = AppSegment(2, std::string("ICC_PROFILE\0\x02\x02", 14) + "rest");
  const JpegSegment comment = CommentSegment("from the printer");
  for (const bool ycck : {false, true}) {
    JpegFixture fixture = InkBlocksPicture(ycck);
    fixture.segments = {exif, first, second, comment};
    ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
    const std::vector<JpegSegment> source = ListSegments(ReadBinary(dir.File("in.jpg")));
    // 0xEE is APP14, which carries the Adobe marker. If the source had none, its absence from the
    // copy would prove nothing.
    ASSERT_TRUE(std::any_of(source.begin(), source.end(), [](const JpegSegment &s) {
      return s.marker == 0xEE;
    })) << "the encoder's Adobe marker";
    ASSERT_GT(ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 16, 95, true), 0);
    std::vector<JpegSegment> segments = ListSegments(ReadBinary(dir.File("out.jpg")));
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].marker, 0xE0) << "the encoder's JFIF";
    segments.erase(segments.begin());
    // Equality also checks the order, and that the second pass, which writes over the first one's
    // files, left nothing of them behind.
    EXPECT_EQ(segments, (std::vector<JpegSegment>{exif, comment})) << (ycck ? "YCCK" : "CMYK");
  }
  // The profile of a YCbCr picture describes its RGB, and stays.
  JpegFixture rgb;
  rgb.segments = {first};
  ASSERT_TRUE(WriteJpeg(dir.File("rgb.jpg"), rgb));
  ASSERT_GT(ResampleJpegFile(dir.File("rgb.jpg"), dir.File("out.jpg"), 16, 95, true), 0);
  const std::vector<JpegSegment> segments = ListSegments(ReadBinary(dir.File("out.jpg")));
  // Counts just the profile, so this part says nothing about other segments.
  EXPECT_EQ(std::count(segments.begin(), segments.end(), first), 1);
}

TEST(ResampleJpegFile, TruncatedSourceGoesOnQuietly)
{
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 320;
  fixture.height = 240;
  Bytes bytes = MakeJpeg(fixture);
  // Half of the file keeps the headers and loses the end of the picture data, unlike the
  // HeaderOnly failure, where no dimensions are known.
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(WriteBytes(dir.File("in.jpg"), bytes));

  ::testing::internal::CaptureStderr();
  const int length = ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 240, 95, false);
  // Ends the capture, so it comes before the checks, whose own messages should not be swallowed.
  const std::string printed = ::testing::internal::GetCapturedStderr();

  EXPECT_GT(length, 0);
  // By default libjpeg prints its warnings about missing data to stderr; here they must be
  // silenced without becoming a failure.
  EXPECT_EQ(printed, "");
  const DecodedJpeg out = DecodeJpeg(ReadBinary(dir.File("out.jpg")));
  // The full fitted size of 320 x 240, not just the part that could be read.
  EXPECT_EQ(out.width, 240);
  EXPECT_EQ(out.height, 180);
}

TEST(ResampleJpegFile, ReadsProgressiveAndOtherSamplings)
{
  TempDir dir;
  // The last row, 1 x 4, is the sampling that TransformJpegFile refuses; resampling decodes to
  // pixels and so accepts it.
  const struct {
    JpegScans scans;
    int hSampling, vSampling;
  } cases[] = {{JpegScans::Progressive, 2, 2}, {JpegScans::Baseline, 1, 1},
               {JpegScans::Baseline, 2, 1}, {JpegScans::Baseline, 1, 4}};
  for (const auto &c : cases) {
    JpegFixture fixture;
    fixture.width = 200;
    fixture.height = 100;
    fixture.scans = c.scans;
    fixture.hSampling = c.hSampling;
    fixture.vSampling = c.vSampling;
    ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), fixture));
    EXPECT_GT(ResampleJpegFile(dir.File("in.jpg"), dir.File("out.jpg"), 100, 95, false), 0)
        << c.hSampling << "x" << c.vSampling;
    const DecodedJpeg out = DecodeJpeg(ReadBinary(dir.File("out.jpg")));
    EXPECT_EQ(out.width, 100);
    EXPECT_EQ(out.height, 50);
  }
}

mode_t CurrentUmask()
{
  // The mask can be read only by setting another one, so it is put back at once. A file made by
  // another thread in between would get the temporary mask.
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

TEST(ResampleJpegFile, ReplacesAnExistingTargetAndKeepsItsPermissions)
{
  TempDir dir;
  ASSERT_TRUE(WriteJpeg(dir.File("in.jpg"), JpegFixture()));
  // Far longer than a copy of box 16, so if the old file were overwritten without being cut, its
  // tail would show in the size checked below.
  ASSERT_TRUE(WriteBytes(dir.File("old.jpg"), Bytes(100000, 'x')));
  // A mode that a new file would not get under the usual mask of 022, which gives 0644, so finding
  // it again means it was carried over.
  ASSERT_EQ(chmod(dir.File("old.jpg").fn_str(), 0640), 0);

  const int length = ResampleJpegFile(dir.File("in.jpg"), dir.File("old.jpg"), 16, 95, false);
  ASSERT_GT(length, 0);
  EXPECT_TRUE(DecodeJpeg(ReadBinary(dir.File("old.jpg"))).ok);
  struct stat status;
  ASSERT_EQ(stat(dir.File("old.jpg").fn_str(), &status), 0);
  EXPECT_EQ(status.st_size, length);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  ASSERT_GT(ResampleJpegFile(dir.File("in.jpg"), dir.File("new.jpg"), 16, 95, false), 0);
  ASSERT_EQ(stat(dir.File("new.jpg").fn_str(), &status), 0);
  // A new target gets what an ordinary newly created file gets, such as 0644 under 022, and not
  // the 0600 with which mkstemp creates files.
  EXPECT_EQ(status.st_mode & 07777, 0666u & ~CurrentUmask());
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"in.jpg", "new.jpg", "old.jpg"}));
}

}  // namespace
}  // namespace kivora::test
