// The photo readers: the reduction a page's fitted size allows, the size of
// what is decoded at it, the same pixels as djpeg's scaled decoding of the
// same file, the files that go whole to the toolkit or fail, headers that
// claim more pixels than a photo may have, and a pipe in a photo's place.
#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/quantize.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "hostile_inputs.h"
#include "imaging/jpegfile.h"
#include "imaging/photoimage.h"
#include "imaging/thumbnailimage.h"
#include "support.h"
#include "support_jpeg.h"

namespace {

using kivora::test::JpegColour;
using kivora::test::JpegFixture;
using kivora::test::TempDir;
using kivora::test::WriteJpeg;

TEST(PhotoImage, TheReductionIsTheStrongestNotAboveTheDivisor)
{
  const struct {
    int divisor;
    int reduction;
  } rows[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {9, 8}, {100, 8}};
  for (const auto &row : rows)
    EXPECT_EQ(PhotoReductionForDivisor(row.divisor), row.reduction) << row.divisor;
}

TEST(PhotoImage, TheFitDivisorIsTheSmallestAboveTheRatio)
{
  EXPECT_EQ(PhotoFitDivisor(4000, 3000, wxSize(1000, 800)), 5);
  EXPECT_EQ(PhotoFitDivisor(4000, 3000, wxSize(4000, 3000)), 2);
  EXPECT_EQ(PhotoFitDivisor(64, 48, wxSize(600, 400)), 1);
  EXPECT_EQ(PhotoFitDivisor(600, 4000, wxSize(1000, 800)), 6);
  EXPECT_EQ(PhotoFitDivisor(64, 48, wxSize(0, 400)), -1);
  EXPECT_EQ(PhotoFitDivisor(64, 48, wxSize(600, 0)), -1);
}

// A picture decoded for a page of a client size: the reduction and the
// decoded size.
TEST(PhotoImage, APictureIsDecodedAtTheReductionItsFittedSizeAllows)
{
  TempDir dir;
  const struct {
    int width, height;
    wxSize client;  // 0 by 0: not known yet
    int reduction;
    int decodedWidth, decodedHeight;
  } rows[] = {
      {1600, 1200, wxSize(1000, 800), 2, 800, 600},   // fitted at 1/2
      {1600, 1200, wxSize(500, 400), 4, 400, 300},    // fitted at 1/4
      {1600, 1200, wxSize(300, 200), 4, 400, 300},    // 1/7: 1/4 still has every pixel
      {1600, 1200, wxSize(200, 150), 8, 200, 150},    // 1/9
      {1600, 1200, wxSize(100, 100), 8, 200, 150},    // 1/17: 1/8 is the strongest
      {1600, 1200, wxSize(2000, 2000), 1, 1600, 1200}, // smaller than the page
      {1600, 1200, wxSize(0, 0), 1, 1600, 1200},      // no page size: whole
      {1601, 1201, wxSize(500, 400), 4, 401, 301},    // the library rounds up
      {1200, 1600, wxSize(1000, 800), 2, 600, 800},   // portrait: the height decides
  };
  for (const auto &row : rows) {
    const wxString path = dir.File(wxString::Format("p%dx%d.jpg", row.width, row.height));
    JpegFixture fixture;
    fixture.width = row.width;
    fixture.height = row.height;
    ASSERT_TRUE(WriteJpeg(path, fixture));
    wxImage image;
    PhotoImageInfo info;
    const wxSize client = row.client;
    ASSERT_TRUE(LoadPhotoImage(
        path, [client](int w, int h) { return PhotoFitDivisor(w, h, client); }, image, &info));
    SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " in " << client.x << "x" << client.y);
    EXPECT_EQ(info.reduction, row.reduction);
    EXPECT_EQ(info.fullSize, wxSize(row.width, row.height));
    EXPECT_EQ(image.GetSize(), wxSize(row.decodedWidth, row.decodedHeight));
    EXPECT_FALSE(image.HasAlpha());
  }
}

// The trusted peer: djpeg's scaled decoding of the same file, as PPM.
TEST(PhotoImage, AReducedDecodingGivesDjpegsPixels)
{
  if (!kivora::test::HaveProgram("djpeg"))
    GTEST_SKIP() << "no djpeg";
  TempDir dir;
  const wxString path = dir.File("p.jpg");
  JpegFixture fixture;
  fixture.width = 803;
  fixture.height = 611;
  ASSERT_TRUE(WriteJpeg(path, fixture));
  for (const int reduction : kPhotoReductions) {
    wxImage image;
    PhotoImageInfo info;
    ASSERT_TRUE(LoadPhotoImage(path, [reduction](int, int) { return reduction; }, image, &info));
    EXPECT_EQ(info.reduction, reduction);
    const wxString ppm = dir.File(wxString::Format("p%d.ppm", reduction));
    const std::string command = "djpeg -scale 1/" + std::to_string(reduction) + " -pnm '" +
                                std::string(path.utf8_str()) + "' > '" + std::string(ppm.utf8_str()) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    wxImage peer;
    ASSERT_TRUE(peer.LoadFile(ppm, wxBITMAP_TYPE_PNM));
    ASSERT_EQ(image.GetSize(), peer.GetSize()) << reduction;
    EXPECT_EQ(0, memcmp(image.GetData(), peer.GetData(), static_cast<size_t>(image.GetWidth()) *
                                                             image.GetHeight() * 3))
        << "reduction " << reduction;
  }
}

TEST(PhotoImage, OtherFilesGoWholeToTheToolkitAndBrokenOnesFail)
{
  TempDir dir;
  wxImage png(300, 200);
  png.SetRGB(wxRect(0, 0, 300, 200), 10, 200, 30);
  ASSERT_TRUE(png.SaveFile(dir.File("p.png"), wxBITMAP_TYPE_PNG));
  JpegFixture grey;
  grey.width = 800;
  grey.height = 600;
  grey.colour = JpegColour::Grey;
  ASSERT_TRUE(WriteJpeg(dir.File("grey.jpg"), grey));
  JpegFixture cmyk;
  cmyk.width = 800;
  cmyk.height = 600;
  cmyk.colour = JpegColour::Cmyk;
  ASSERT_TRUE(WriteJpeg(dir.File("cmyk.jpg"), cmyk));
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File("cut.jpg"), std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10)));
  // The toolkit's PNM reader divided by the maximum value 0 and ended the
  // program: no photo is given to it, broken or not.
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File("zero.jpg"), std::string("P6\n2 1\n0\n\x10\x20\x30\x40\x50\x60", 16)));
  ASSERT_TRUE(kivora::test::WriteBytes(dir.File("p.pnm"), std::string("P6\n2 1\n255\n\x10\x20\x30\x40\x50\x60", 18)));

  const auto quarter = [](int, int) { return 4; };
  const struct {
    const char *name;
    bool loads;
    int reduction;
    wxSize size;
    wxSize full;
  } rows[] = {
      {"p.png", true, 1, wxSize(300, 200), wxSize(300, 200)},    // the toolkit's, whole
      {"grey.jpg", true, 4, wxSize(200, 150), wxSize(800, 600)}, // grey decoded as RGB, reduced
      {"cmyk.jpg", true, 4, wxSize(200, 150), wxSize(800, 600)}, // CMYK reduced as well
      {"cut.jpg", false, 0, wxSize(), wxSize()},
      {"zero.jpg", false, 0, wxSize(), wxSize()},
      {"p.pnm", false, 0, wxSize(), wxSize()},
      {"missing.jpg", false, 0, wxSize(), wxSize()},
  };
  for (const auto &row : rows) {
    wxImage image;
    PhotoImageInfo info;
    info.reduction = 0;
    EXPECT_EQ(LoadPhotoImage(dir.File(row.name), quarter, image, &info), row.loads) << row.name;
    EXPECT_EQ(image.IsOk(), row.loads) << row.name;
    EXPECT_EQ(info.reduction, row.reduction) << row.name;
    if (row.loads) {
      EXPECT_EQ(image.GetSize(), row.size) << row.name;
      EXPECT_EQ(info.fullSize, row.full) << row.name;
    }
  }
}

// Pictures of each format the toolkit reads for a page, written by the
// toolkit itself, load whole.
TEST(PhotoImage, EachToolkitFormatLoads)
{
  TempDir dir;
  wxImage picture(60, 40);
  picture.SetRGB(wxRect(0, 0, 60, 40), 200, 30, 10);
  const struct {
    const char *name;
    wxBitmapType type;
  } rows[] = {{"p.png", wxBITMAP_TYPE_PNG}, {"p.bmp", wxBITMAP_TYPE_BMP}, {"p.tif", wxBITMAP_TYPE_TIFF},
              {"p.pcx", wxBITMAP_TYPE_PCX}, {"p.tga", wxBITMAP_TYPE_TGA}, {"p.gif", wxBITMAP_TYPE_GIF}};
  // The GIF writer takes only a picture of 256 colours with its palette.
  wxImage paletted(60, 40);
  ASSERT_TRUE(wxQuantize::Quantize(picture, paletted, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE));
  for (const auto &row : rows) {
    ASSERT_TRUE((row.type == wxBITMAP_TYPE_GIF ? paletted : picture).SaveFile(dir.File(row.name), row.type))
        << row.name;
    wxImage image;
    PhotoImageInfo info;
    ASSERT_TRUE(LoadPhotoImage(dir.File(row.name), nullptr, image, &info)) << row.name;
    EXPECT_EQ(image.GetSize(), wxSize(60, 40)) << row.name;
    EXPECT_EQ(info.fullSize, wxSize(60, 40)) << row.name;
    EXPECT_EQ(info.reduction, 1) << row.name;
  }
}

// A file claiming more pixels than a JPEG may have (kJpegMaxPixels, 2^28)
// is refused before any handler makes an image of that size, whether its
// data is there or not: a run-length coded TGA of 9 MB, or a PNG of 1 MB
// whose rows inflate to 20000 x 20000 pixels, took a page's GUI thread for
// seconds and a gigabyte.  Each file is loaded in a child,
// so that a runaway allocation shows as memory or a kill.
TEST(PhotoImage, HugeClaimsOfEveryFormatAreRefusedInLittleMemory)
{
  namespace hostile = kivora::hostile;
  const struct {
    const char *name;
    hostile::Bytes file;
  } rows[] = {
      {"png 30000 x 30000", hostile::PngClaim(30000, 30000)},
      {"bmp 30000 x 30000", hostile::BmpClaim(30000, 30000)},
      {"bmp top-down 30000 x 30000", hostile::BmpClaim(30000, -30000)},
      {"gif 60000 x 60000 on a small screen", hostile::GifClaim(16, 16, 60000, 60000)},
      {"gif of 300 frames of 1000 x 1000", hostile::GifClaim(1000, 1000, 1000, 1000, 300)},
      {"tiff 70000 x 70000", hostile::TiffClaim('I', 70000, 70000)},
      {"tiff big-endian 70000 x 70000", hostile::TiffClaim('M', 70000, 70000)},
      {"tga 65535 x 65535", hostile::TgaClaim(65535, 65535)},
      {"tga of 17000 x 17000, every pixel there", hostile::TgaRunLengthPicture(17000, 17000)},
      {"pcx 65535 x 65535", hostile::PcxClaim(65535, 65535)},
      {"jpeg 30000 x 30000", hostile::MakeJpegClaim(hostile::JpegClaim{30000, 30000})},
  };
  TempDir dir;
  const long base = hostile::BaselineKb();
  for (const auto &row : rows) {
    const wxString path = dir.File("photo.jpg");
    ASSERT_TRUE(kivora::test::WriteBytes(path, row.file)) << row.name;
    const hostile::ChildRun run = hostile::RunInChild(
        [&] {
          wxImage image;
          return LoadPhotoImage(path, nullptr, image, nullptr) ? 1 : 0;
        },
        60, size_t{1} << 32);
    ASSERT_TRUE(run.finished) << row.name << ": the child crashed or was killed";
    EXPECT_EQ(run.result, 0) << row.name;
    if (!hostile::UnderAddressSanitizer()) {
      EXPECT_LT(run.peakKb - base, 64 * 1024) << row.name << ": peak " << run.peakKb << " KiB";
    }
  }
}

// A CMYK picture is decoded by libjpeg itself, reduced like any other: the
// toolkit's reader, which took it before, decodes it whole, so a header
// claiming 16384 x 16384 pixels over a body of a few kilobytes cost a page
// 800 MB for a fitted view (and each of its three cache slots as much).  At
// full size the pixels are the toolkit's own.
TEST(PhotoImage, ACmykPictureIsDecodedReducedWithTheToolkitsColours)
{
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 96;
  fixture.height = 64;
  fixture.colour = JpegColour::Cmyk;
  fixture.jfif = false;
  const kivora::hostile::Bytes jpeg = kivora::test::MakeJpeg(fixture);
  ASSERT_FALSE(jpeg.empty());
  const wxString path = dir.File("cmyk.jpg");
  ASSERT_TRUE(kivora::test::WriteBytes(path, jpeg));
  wxImage peer;
  {
    wxLogNull quiet;
    ASSERT_TRUE(peer.LoadFile(path, wxBITMAP_TYPE_JPEG));
  }
  wxImage image;
  PhotoImageInfo info;
  ASSERT_TRUE(LoadPhotoImage(path, nullptr, image, &info));
  ASSERT_EQ(image.GetSize(), peer.GetSize());
  EXPECT_EQ(0, memcmp(image.GetData(), peer.GetData(), 96 * 64 * 3));
  ASSERT_TRUE(LoadPhotoImage(path, [](int, int) { return 4; }, image, &info));
  EXPECT_EQ(info.reduction, 4);
  EXPECT_EQ(image.GetSize(), wxSize(24, 16));
  // The same inks coded as YCCK (Photoshop's CMYK), which libjpeg turns
  // into CMYK: the toolkit's pixels too.
  fixture.ycck = true;
  const wxString ycck = dir.File("ycck.jpg");
  ASSERT_TRUE(WriteJpeg(ycck, fixture));
  {
    wxLogNull quiet;
    ASSERT_TRUE(peer.LoadFile(ycck, wxBITMAP_TYPE_JPEG));
  }
  ASSERT_TRUE(LoadPhotoImage(ycck, nullptr, image, &info));
  ASSERT_EQ(image.GetSize(), peer.GetSize());
  EXPECT_EQ(0, memcmp(image.GetData(), peer.GetData(), 96 * 64 * 3));
  ASSERT_TRUE(LoadPhotoImage(ycck, [](int, int) { return 2; }, image, &info));
  EXPECT_EQ(image.GetSize(), wxSize(48, 32));

  // The same stream claiming 16384 x 16384 pixels (2^28, the largest a
  // photo may have), fitted into a page of 1000 by 800: decoded at 1/8,
  // 2048 x 2048, in a child whose memory is watched.
  kivora::hostile::Bytes bomb = jpeg;
  for (size_t at = 2; at + 9 < bomb.size(); at += 2 + (bomb[at + 2] << 8 | bomb[at + 3])) {
    ASSERT_EQ(bomb[at], 0xff);
    if (bomb[at + 1] == 0xc0) {
      bomb[at + 5] = bomb[at + 7] = 0x40;
      bomb[at + 6] = bomb[at + 8] = 0x00;
      break;
    }
  }
  const wxString huge = dir.File("huge.jpg");
  ASSERT_TRUE(kivora::test::WriteBytes(huge, bomb));
  const long base = kivora::hostile::BaselineKb();
  const kivora::hostile::ChildRun run = kivora::hostile::RunInChild(
      [&] {
        wxImage decoded;
        PhotoImageInfo decodedInfo;
        const auto fit = [](int w, int h) { return PhotoFitDivisor(w, h, wxSize(1000, 800)); };
        if (!LoadPhotoImage(huge, fit, decoded, &decodedInfo))
          return 1;
        return decodedInfo.reduction == 8 && decoded.GetSize() == wxSize(2048, 2048) &&
                       decodedInfo.fullSize == wxSize(16384, 16384)
                   ? 0
                   : 2;
      },
      60, size_t{1} << 32);
  ASSERT_TRUE(run.finished) << "the child crashed or was killed";
  EXPECT_EQ(run.result, 0);
  if (!kivora::hostile::UnderAddressSanitizer()) {
    EXPECT_LT(run.peakKb - base, 64 * 1024) << "peak " << run.peakKb << " KiB";
  }
}

// A named pipe where a photo stood (a lost photo's name, a link to one) is
// never waited on: each reader fails at once.  The open of a pipe waits for
// a writer; one comes to each pipe after a while here, so that a reader
// that waits is seen to have waited (and the test ends).
TEST(PhotoImage, APipeInAPhotosPlaceIsNeverWaitedOn)
{
  TempDir dir;
  const struct {
    const char *name;
    std::function<bool(const wxString &path)> read; // true: it read a picture
  } rows[] = {
      {"a photo page", [](const wxString &p) { wxImage i; return LoadPhotoImage(p, nullptr, i, nullptr); }},
      {"a thumbnail", [](const wxString &p) { wxImage i; return LoadThumbnailImage(p, i); }},
      {"a thumbnail made",
       [&](const wxString &p) { return ResampleJpegFile(p, dir.File("made.jpg"), 64, 90, false) >= 0; }},
      {"a turn", [&](const wxString &p) { return TransformJpegFile(p, dir.File("turned.jpg"), 5, 0) >= 0; }},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const wxString path = dir.File("pipe.jpg");
    std::optional<kivora::test::PipeWithLateWriter> pipe(std::in_place, std::string(path.fn_str()));
    ASSERT_TRUE(pipe->Made());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(row.read(path));
    const auto took = std::chrono::steady_clock::now() - start;
    pipe.reset();
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << "the reader waited for a writer";
  }
}

} // namespace
