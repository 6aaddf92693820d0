// JPEG files with hostile sizes: headers that claim huge pictures over a body
// of a few bytes, and progressive streams of thousands of scans.  Each
// operation runs in a child process, so that a regression shows as a failed
// memory bound (or a killed child) instead of taking the machine; the result
// must be a clean -1 with the target left as it was, and pictures within the
// bounds must still work.
#include "imaging/exiftags.h"
#include "imaging/jpegfile.h"

#include "hostile_inputs.h"
#include "support.h"
#include "support_jpeg.h"

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kivora::test {
namespace {

using hostile::ChildRun;
using hostile::JpegClaim;
using hostile::MakeJpegClaim;
using hostile::RunInChild;

// Far above what the refused cases need (a few MiB) and far below what the
// claims would take without the bounds (hundreds of MiB to gigabytes).
constexpr long kRefusedPeakKb = 64 * 1024;
// Children that misbehave fail their allocations here instead of swapping.
constexpr size_t kChildAddressLimit = size_t{4} << 30;

const Bytes kOldTarget = {'o', 'l', 'd'};

enum class Op { Resample, Rotate, FlipLeftRight };

int RunOp(Op op, const wxString &source, const wxString &target)
{
  switch (op) {
    case Op::Resample:
      return ResampleJpegFile(source, target, 120, 95, false);
    case Op::Rotate:
      return TransformJpegFile(source, target, JXFORM_ROT_90, JCOPYOPT_ALL);
    case Op::FlipLeftRight:
      return TransformJpegFile(source, target, JXFORM_FLIP_H, JCOPYOPT_ALL);
  }
  return -2;
}

const char *OpName(Op op)
{
  return op == Op::Resample ? "Resample" : op == Op::Rotate ? "Rotate" : "FlipLeftRight";
}

struct RefusedClaim {
  const char *name;
  JpegClaim claim;
  Op op;
};

// Every claim is refused before the library allocates for it: by the pixel
// bound, by the library's memory bound (progressive coefficients), or by the
// transform's estimate of its coefficient arrays.
std::vector<RefusedClaim> RefusedClaims()
{
  std::vector<RefusedClaim> cases;
  const struct {
    const char *name;
    JpegClaim claim;
  } claims[] = {
      {"Baseline65500", {65500, 65500, 3, 0x11, false, 1, 16}},
      {"Progressive65500", {65500, 65500, 3, 0x11, true, 1, 16}},
      {"GreyProgressive65500", {65500, 65500, 1, 0x11, true, 1, 16}},
      {"Baseline420JustOverThePixelBound", {16384, 16385, 3, 0x22, false, 1, 16}},
  };
  for (const auto &c : claims)
    for (Op op : {Op::Resample, Op::Rotate})
      cases.push_back({c.name, c.claim, op});
  // Within the pixel bound, beyond the memory bound: 196 megapixels of 4:4:4
  // coefficients are 1.2 GB.
  cases.push_back({"Progressive444OverTheMemoryBound", {16384, 12000, 3, 0x11, true, 1, 16},
                   Op::Resample});
  cases.push_back({"Baseline444OverTheMemoryBound", {16384, 12000, 3, 0x11, false, 1, 16},
                   Op::FlipLeftRight});
  // A smaller picture fits a flip, which works in place, but not a rotation,
  // which holds a second array: 100 megapixels of 4:4:4 coefficients are
  // 600 MB, twice that for a rotation.
  cases.push_back({"Rotation444OverTheMemoryBound", {10000, 10000, 3, 0x11, false, 1, 16},
                   Op::Rotate});
  return cases;
}

class RefusedJpegClaims : public ::testing::TestWithParam<RefusedClaim> {};

TEST_P(RefusedJpegClaims, FailCleanlyInLittleMemoryAndLeaveTheTarget)
{
  const RefusedClaim &c = GetParam();
  TempDir dir;
  const wxString source = dir.File("huge.jpg"), target = dir.File("out.jpg");
  ASSERT_TRUE(WriteBytes(source, MakeJpegClaim(c.claim)));
  ASSERT_TRUE(WriteBytes(target, kOldTarget));
  const long base = hostile::BaselineKb();

  const ChildRun run = RunInChild([&] { return RunOp(c.op, source, target); }, 120,
                                  kChildAddressLimit);

  ASSERT_TRUE(run.finished) << "the child crashed or was killed";
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(ReadBinary(target), kOldTarget);
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"huge.jpg", "out.jpg"}));
  if (!hostile::UnderAddressSanitizer()) {
    EXPECT_LT(run.peakKb - base, kRefusedPeakKb) << "peak " << run.peakKb << " KiB";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedJpegClaims, ::testing::ValuesIn(RefusedClaims()),
                         [](const ::testing::TestParamInfo<RefusedClaim> &info) {
                           return std::string(info.param.name) + "_" + OpName(info.param.op);
                         });

// The bounds leave room for the largest cameras: a 200-megapixel baseline
// claim still gives a thumbnail, decoded at 1/8 in a few MiB.
TEST(HostileJpegSizes, A200MegapixelBaselinePictureStillGivesAThumbnail)
{
  TempDir dir;
  const wxString source = dir.File("big.jpg"), target = dir.File("thumb.jpg");
  ASSERT_TRUE(WriteBytes(source, MakeJpegClaim({20000, 10000, 1, 0x11, false, 1, 16})));
  const long base = hostile::BaselineKb();

  const ChildRun run = RunInChild([&] { return RunOp(Op::Resample, source, target); }, 120,
                                  kChildAddressLimit);

  ASSERT_TRUE(run.finished);
  EXPECT_GT(run.result, 0);
  const DecodedJpeg thumbnail = DecodeJpeg(ReadBinary(target));
  ASSERT_TRUE(thumbnail.ok);
  EXPECT_EQ(thumbnail.width, 120);
  EXPECT_EQ(thumbnail.height, 60);
  if (!hostile::UnderAddressSanitizer()) {
    EXPECT_LT(run.peakKb - base, 2 * kRefusedPeakKb) << "peak " << run.peakKb << " KiB";
  }
}

// A transform within the bounds goes through, truncated body and all (the
// library makes up the missing blocks and warns).
TEST(HostileJpegSizes, ATruncatedPictureWithinTheBoundsIsStillRotated)
{
  TempDir dir;
  const wxString source = dir.File("in.jpg"), target = dir.File("out.jpg");
  ASSERT_TRUE(WriteBytes(source, MakeJpegClaim({2000, 1504, 3, 0x22, false, 1, 16})));
  EXPECT_EQ(RunOp(Op::Rotate, source, target), 0);
  const DecodedJpeg rotated = DecodeJpeg(ReadBinary(target));
  ASSERT_TRUE(rotated.ok);
  EXPECT_EQ(rotated.width, 1504);
  EXPECT_EQ(rotated.height, 2000);
}

// TransformJpegFile holds its source whole: a file longer than the memory
// bound is refused before it is read (a sparse file, so the test writes
// nothing of that length).
TEST(HostileJpegSizes, ASourceLongerThanTheMemoryBoundIsNotRead)
{
  TempDir dir;
  const wxString source = dir.File("long.jpg"), target = dir.File("out.jpg");
  ASSERT_TRUE(WriteBytes(source, MakeJpegClaim({64, 64, 3, 0x11, false, 1, 16})));
  ASSERT_EQ(truncate(source.fn_str(), static_cast<off_t>(kJpegMaxMemory) + 1), 0);
  ASSERT_TRUE(WriteBytes(target, kOldTarget));
  const long base = hostile::BaselineKb();

  const ChildRun run = RunInChild([&] { return RunOp(Op::Rotate, source, target); }, 120,
                                  kChildAddressLimit);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(ReadBinary(target), kOldTarget);
  if (!hostile::UnderAddressSanitizer()) {
    EXPECT_LT(run.peakKb - base, kRefusedPeakKb) << "peak " << run.peakKb << " KiB";
  }
}

// 3000 repeated DC scans: the library only warns about the repetition, so
// without the scan limit both operations would read every one of them.  The
// same stream with 400 scans, below the limit, still goes through, so the
// refusal is the limit's doing.
TEST(HostileJpegSizes, ThousandsOfScansAreRefusedAndAFewHundredAreNot)
{
  TempDir dir;
  const wxString many = dir.File("many.jpg"), few = dir.File("few.jpg");
  ASSERT_TRUE(WriteBytes(many, MakeJpegClaim({256, 256, 1, 0x11, true, 3000, 4})));
  ASSERT_TRUE(WriteBytes(few, MakeJpegClaim({256, 256, 1, 0x11, true, 400, 4})));
  for (Op op : {Op::Resample, Op::Rotate}) {
    SCOPED_TRACE(OpName(op));
    const wxString target = dir.File("out.jpg");
    ASSERT_TRUE(WriteBytes(target, kOldTarget));
    const ChildRun run = RunInChild([&] { return RunOp(op, many, target); }, 120,
                                    kChildAddressLimit);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(ReadBinary(target), kOldTarget);

    const int accepted = RunOp(op, few, target);
    EXPECT_GE(accepted, 0);
    EXPECT_TRUE(DecodeJpeg(ReadBinary(target)).ok);
  }
}

// The EXIF reading of automatic filing walks past what stands before the
// EXIF block: many large application segments (XMP-like APP1 blocks, APP2
// profiles) cost one pass over the file, not memory in proportion to it.
TEST(HostileJpegSizes, ExifIsFoundBehindManyLargeApplicationSegments)
{
  TempDir dir;
  const wxString path = dir.File("segments.jpg");
  JpegFixture fixture;
  const std::string big(65000, 'x');
  for (int i = 0; i < 200; i++) {
    fixture.segments.push_back(AppSegment(2, "ICC_PROFILE" + big));
    fixture.segments.push_back(AppSegment(1, "http://ns.adobe.com/xap/1.0/" + big));
  }
  ExifTags tags;
  tags.make = "Hostile";
  tags.model = "Sizes 1";
  fixture.segments.push_back(ExifSegment(tags));
  ASSERT_TRUE(WriteJpeg(path, fixture));
  ASSERT_GT(ReadBinary(path).size(), size_t{24} << 20);
  const long base = hostile::BaselineKb();

  const ChildRun run = RunInChild(
      [&] {
        wxString make;
        WalkExifFields(path, [&](const wxString &title, const wxString &value) {
          if (title == "Manufacturer")
            make = value;
          return true;
        });
        return make == "Hostile" ? 1 : 0;
      },
      120, kChildAddressLimit);

  ASSERT_TRUE(run.finished);
  // libexif's loader keeps only an APP1 that starts "Exif": the picture's
  // own block is found behind the others.
  EXPECT_EQ(run.result, 1);
  if (!hostile::UnderAddressSanitizer()) {
    EXPECT_LT(run.peakKb - base, kRefusedPeakKb) << "peak " << run.peakKb << " KiB";
  }
}

}  // namespace
}  // namespace kivora::test
