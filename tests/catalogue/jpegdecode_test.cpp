// DecodeJpegRgbFile, the libjpeg decoder beneath the thumbnail and photo
// loaders: what it decodes, declines (for another reader) and refuses (for
// every reader), at which reduction, and when it asks its reduction rule.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "files/wholefile.h"
#include "imaging/jpegdecode.h"
#include "support.h"
#include "support_jpeg.h"

namespace {

using kivora::test::JpegColour;
using kivora::test::JpegFixture;
using kivora::test::JpegScans;
using kivora::test::TempDir;
using kivora::test::WriteBytes;
using kivora::test::WriteJpeg;

JpegFixture Picture(int width, int height, JpegColour colour = JpegColour::Ycc,
                    JpegScans scans = JpegScans::Baseline)
{
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.colour = colour;
  fixture.scans = scans;
  return fixture;
}

// `jpeg` with the size in its start-of-frame header (baseline or
// progressive) changed to `width` x `height`: a few bytes that claim a
// large picture.
// The file `path` decoded as the loaders open it.
JpegDecodeResult Decode(const wxString &path, uint64_t maxPixels, const std::function<int(int, int)> &reduction,
                        wxImage &image, JpegDecodeInfo *info)
{
  const int fd = OpenRegularFile(path);
  const JpegDecodeResult result = DecodeJpegRgbFile(fd, maxPixels, reduction, image, info);
  if (fd >= 0)
    close(fd);
  return result;
}

std::string WithClaimedSize(std::string jpeg, int width, int height)
{
  for (size_t at = 0; at + 9 < jpeg.size(); ++at)
    if (jpeg[at] == '\xff' && (jpeg[at + 1] == '\xc0' || jpeg[at + 1] == '\xc2')) {
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height & 0xff);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width & 0xff);
      break;
    }
  return jpeg;
}

TEST(JpegDecode, EachKindOfFileIsDecodedDeclinedOrRefused)
{
  TempDir dir;
  ASSERT_TRUE(WriteJpeg(dir.File("small.jpg"), Picture(64, 48)));
  ASSERT_TRUE(WriteJpeg(dir.File("odd.jpg"), Picture(65, 47)));
  ASSERT_TRUE(WriteJpeg(dir.File("grey.jpg"), Picture(64, 48, JpegColour::Grey)));
  ASSERT_TRUE(WriteJpeg(dir.File("cmyk.jpg"), Picture(64, 48, JpegColour::Cmyk)));
  ASSERT_TRUE(WriteJpeg(dir.File("progressive.jpg"), Picture(64, 48, JpegColour::Ycc, JpegScans::Progressive)));
  ASSERT_TRUE(WriteJpeg(dir.File("scans.jpg"), Picture(16, 16, JpegColour::Ycc, JpegScans::ManyScans)));
  ASSERT_TRUE(WriteBytes(dir.File("cut.jpg"), std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10)));
  // A progressive 4:4:4 header claiming 16000 x 12000 pixels: below the pixel
  // bound, but its coefficients would take 1.1 GB, beyond the memory bound.
  JpegFixture full = Picture(64, 48, JpegColour::Ycc, JpegScans::Progressive);
  full.hSampling = full.vSampling = 1;
  ASSERT_TRUE(WriteJpeg(dir.File("full.jpg"), full));
  ASSERT_TRUE(WriteBytes(dir.File("huge.jpg"), WithClaimedSize(kivora::test::ReadBytes(dir.File("full.jpg")), 16000, 12000)));
  wxImage png(20, 10);
  ASSERT_TRUE(png.SaveFile(dir.File("p.png"), wxBITMAP_TYPE_PNG));

  constexpr uint64_t kLarge = uint64_t{1} << 22;
  const JpegDecodeResult decoded = JpegDecodeResult::kDecoded, declined = JpegDecodeResult::kDeclined,
                         refused = JpegDecodeResult::kRefused;
  const struct {
    const char *name;
    uint64_t maxPixels;
    int reduction;  // the rule's answer; 0: no rule at all
    JpegDecodeResult result;
    wxSize size;        // of the image, when decoded
    int usedReduction;  // when decoded
    int asked;          // how often the rule was asked
  } rows[] = {
      {"small.jpg", kLarge, 0, decoded, wxSize(64, 48), 1, 0},
      {"small.jpg", kLarge, 1, decoded, wxSize(64, 48), 1, 1},
      {"small.jpg", kLarge, 2, decoded, wxSize(32, 24), 2, 1},
      {"small.jpg", kLarge, 8, decoded, wxSize(8, 6), 8, 1},
      {"small.jpg", kLarge, -3, decoded, wxSize(64, 48), 1, 1},  // below 1: whole
      {"odd.jpg", kLarge, 4, decoded, wxSize(17, 12), 4, 1},     // rounded up
      {"small.jpg", 64 * 48, 0, decoded, wxSize(64, 48), 1, 0},  // the bound itself is admitted
      {"small.jpg", 64 * 48 - 1, 2, refused, wxSize(), 0, 0},   // one pixel more is not
      {"grey.jpg", kLarge, 2, decoded, wxSize(32, 24), 2, 1},
      {"progressive.jpg", kLarge, 0, decoded, wxSize(64, 48), 1, 0},
      {"cmyk.jpg", kLarge, 2, decoded, wxSize(32, 24), 2, 1},  // converted as the toolkit does
      {"scans.jpg", kLarge, 0, refused, wxSize(), 0, 0},
      {"full.jpg", kLarge, 0, decoded, wxSize(64, 48), 1, 0},
      // Not handed on either: the toolkit's reader would allocate it all.
      {"huge.jpg", uint64_t{1} << 28, 0, refused, wxSize(), 0, 0},
      {"cut.jpg", kLarge, 2, declined, wxSize(), 0, 0},
      {"p.png", kLarge, 2, declined, wxSize(), 0, 0},
      {"missing.jpg", kLarge, 2, declined, wxSize(), 0, 0},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::Message() << row.name << " at most " << row.maxPixels << " pixels, rule "
                                    << row.reduction);
    int asked = 0;
    int askedWidth = 0, askedHeight = 0;
    const int answer = row.reduction;
    const auto rule = [&](int width, int height) {
      ++asked;
      askedWidth = width;
      askedHeight = height;
      return answer;
    };
    wxImage image(3, 3);
    JpegDecodeInfo info;
    info.reduction = 99;
    const JpegDecodeResult result =
        row.reduction == 0 ? Decode(dir.File(row.name), row.maxPixels, nullptr, image, &info)
                           : Decode(dir.File(row.name), row.maxPixels, rule, image, &info);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(asked, row.asked);
    {
      // Through an open descriptor: the same result and pixels.
      const int fd = open(static_cast<const char *>(dir.File(row.name).fn_str()), O_RDONLY | O_CLOEXEC);
      wxImage again(3, 3);
      JpegDecodeInfo againInfo;
      againInfo.reduction = 99;
      const int before = asked;
      const JpegDecodeResult fromFile =
          row.reduction == 0 ? DecodeJpegRgbFile(fd, row.maxPixels, nullptr, again, &againInfo)
                             : DecodeJpegRgbFile(fd, row.maxPixels, rule, again, &againInfo);
      if (fd >= 0)
        close(fd);
      asked = before;
      EXPECT_EQ(fromFile, result) << "through the descriptor";
      EXPECT_EQ(againInfo.reduction, result == decoded ? info.reduction : 99);
      if (fromFile == decoded && result == decoded) {
        ASSERT_EQ(again.GetSize(), image.GetSize());
        const size_t bytes = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight()) * 3;
        EXPECT_TRUE(std::equal(image.GetData(), image.GetData() + bytes, again.GetData())) << "pixels differ";
      }
    }
    if (result != decoded) {
      EXPECT_EQ(info.reduction, 99) << "info changed on failure";
      continue;
    }
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetSize(), row.size);
    EXPECT_EQ(info.reduction, row.usedReduction);
    const wxSize full = std::string(row.name) == "odd.jpg" ? wxSize(65, 47) : wxSize(64, 48);
    EXPECT_EQ(info.fullSize, full);
    if (asked > 0) {
      EXPECT_EQ(wxSize(askedWidth, askedHeight), full) << "the rule is asked with the picture's own size";
    }
    EXPECT_EQ(image.GetType(), wxBITMAP_TYPE_JPEG);
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_FALSE(image.HasMask());
  }
}

// A null `info` is allowed.
TEST(JpegDecode, WithoutInfoTheImageIsStillDecoded)
{
  TempDir dir;
  ASSERT_TRUE(WriteJpeg(dir.File("small.jpg"), Picture(64, 48)));
  wxImage image;
  EXPECT_EQ(Decode(dir.File("small.jpg"), uint64_t{1} << 22, nullptr, image, nullptr),
            JpegDecodeResult::kDecoded);
  EXPECT_EQ(image.GetSize(), wxSize(64, 48));
}

} // namespace
