// LoadPhotoImage: the reduction a page's fitted size allows, the size of
// what is decoded at it, the same pixels as djpeg's scaled decoding of the
// same file, and the files that go whole to the toolkit or fail.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/photoimage.h"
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
      {"cmyk.jpg", true, 1, wxSize(800, 600), wxSize(800, 600)}, // the toolkit converts CMYK, whole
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

} // namespace
