// LoadThumbnailImage against the toolkit's own load (wxImage::LoadFile with
// wxBITMAP_TYPE_ANY, the way thumbnails were always loaded): for every kind
// of file the two must agree on success, size and every pixel, whether the
// direct JPEG decoder took the file or handed it on.
#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/log.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "catalogue/thumbnailpath.h"
#include "imaging/jpegfile.h"
#include "imaging/thumbnailimage.h"
#include "support.h"
#include "support_jpeg.h"

namespace {

using kivora::test::Bytes;
using kivora::test::JpegColour;
using kivora::test::JpegFixture;
using kivora::test::JpegScans;
using kivora::test::MakeJpeg;
using kivora::test::TempDir;
using kivora::test::WriteBytes;

// The toolkit's load, quiet as the catalogue's.
bool ToolkitLoad(const wxString &path, wxImage &image)
{
  // Silences wx's log for this scope. Broken files are loaded here on purpose, and each would
  // otherwise report an error.
  wxLogNull quiet;
  return image.LoadFile(path, wxBITMAP_TYPE_ANY, -1);
}

// The same pixels, sizes and kind of image.
void ExpectSameImage(const wxImage &ours, const wxImage &theirs)
{
  // A failed ASSERT leaves only this helper. The sizes have to agree first because the byte count
  // below comes from `ours` alone and is used to read both buffers.
  ASSERT_EQ(ours.GetWidth(), theirs.GetWidth());
  ASSERT_EQ(ours.GetHeight(), theirs.GetHeight());
  EXPECT_EQ(ours.HasAlpha(), theirs.HasAlpha());
  EXPECT_EQ(ours.HasMask(), theirs.HasMask());
  EXPECT_EQ(ours.GetType(), theirs.GetType());
  // Three bytes of RGB for each pixel, so 64 x 48 gives 9216. Alpha values are not part of this
  // buffer; only their presence is compared above.
  const size_t bytes = static_cast<size_t>(ours.GetWidth()) * static_cast<size_t>(ours.GetHeight()) * 3;
  const std::vector<unsigned char> a(ours.GetData(), ours.GetData() + bytes);
  const std::vector<unsigned char> b(theirs.GetData(), theirs.GetData() + bytes);
  EXPECT_TRUE(a == b) << "pixels differ";
}

// Loaded by name and through an open descriptor, as the toolkit loads it.
void ExpectSameAsToolkit(const wxString &path)
{
  wxImage ours, theirs;
  const bool loaded = LoadThumbnailImage(path, ours);
  // Agreement is what counts: a file that both loads refuse passes this line.
  ASSERT_EQ(loaded, ToolkitLoad(path, theirs));
  // The result is passed on even when it is -1, so a missing file also checks the loader against
  // an invalid descriptor.
  const int fd = open(static_cast<const char *>(path.fn_str()), O_RDONLY | O_CLOEXEC);
  wxImage throughFile;
  // EXPECT rather than ASSERT, as an early return here would leave the descriptor open.
  EXPECT_EQ(LoadThumbnailImageFile(fd, throughFile), loaded) << "through the descriptor";
  if (fd >= 0)
    close(fd);
  // After a refused load there are no pixels to compare.
  if (!loaded)
    return;
  ExpectSameImage(ours, theirs);
  ExpectSameImage(throughFile, theirs);
}

struct JpegCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char *name;
  JpegFixture fixture;
};

// The sampling factors `h` and `v` set the chroma layout: 2, 2 is 4:2:0 and 2, 1 is 4:2:2.
JpegFixture Fixture(int width, int height, int h, int v, JpegColour colour, JpegScans scans)
{
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.hSampling = h;
  fixture.vSampling = v;
  fixture.colour = colour;
  fixture.scans = scans;
  // JFIF covers only grey and YCbCr pictures, so a CMYK one goes without its marker.
  fixture.jfif = colour != JpegColour::Cmyk;
  return fixture;
}

std::vector<JpegCase> JpegCases()
{
  // Several sizes do not fill their last blocks. With 2 x 1 sampling a coded unit is 16 x 8, so 37
  // x 21 leaves 5 columns and 5 rows over, where edge handling could differ.
  std::vector<JpegCase> cases = {
      {"ycc420", Fixture(64, 48, 2, 2, JpegColour::Ycc, JpegScans::Baseline)},
      {"ycc422_odd", Fixture(37, 21, 2, 1, JpegColour::Ycc, JpegScans::Baseline)},
      {"ycc444", Fixture(40, 30, 1, 1, JpegColour::Ycc, JpegScans::Baseline)},
      {"ycc441", Fixture(24, 50, 1, 4, JpegColour::Ycc, JpegScans::Baseline)},
      {"one_pixel", Fixture(1, 1, 2, 2, JpegColour::Ycc, JpegScans::Baseline)},
      {"grey", Fixture(33, 17, 1, 1, JpegColour::Grey, JpegScans::Baseline)},
      {"progressive", Fixture(64, 48, 2, 2, JpegColour::Ycc, JpegScans::Progressive)},
      {"grey_progressive", Fixture(30, 30, 1, 1, JpegColour::Grey, JpegScans::Progressive)},
      {"cmyk", Fixture(32, 24, 1, 1, JpegColour::Cmyk, JpegScans::Baseline)},
  };
  JpegFixture rotated = Fixture(48, 32, 2, 2, JpegColour::Ycc, JpegScans::Baseline);
  kivora::test::ExifTags tags;
  tags.make = "Maker";
  // Orientation 6 asks for a quarter turn. If just one of the loads obeyed it, 48 x 32 would meet
  // 32 x 48 and the size check would fail.
  tags.orientation = 6;
  rotated.segments.push_back(kivora::test::ExifSegment(tags));
  rotated.segments.push_back(kivora::test::CommentSegment("a comment"));
  cases.push_back({"exif_orientation_and_comment", rotated});
  JpegFixture ycck = Fixture(32, 24, 1, 1, JpegColour::Cmyk, JpegScans::Baseline);
  ycck.ycck = true;
  cases.push_back({"ycck", ycck});
  JpegFixture noJfif = Fixture(20, 20, 2, 2, JpegColour::Ycc, JpegScans::Baseline);
  // `Fixture` sets the marker for YCbCr, so it is taken out afterwards; the colour space must then
  // be found without it.
  noJfif.jfif = false;
  cases.push_back({"without_jfif", noJfif});
  return cases;
}

class ThumbnailImageJpeg : public ::testing::TestWithParam<JpegCase> {};

TEST_P(ThumbnailImageJpeg, GivesTheToolkitsPixels)
{
  TempDir dir;
  const Bytes jpeg = MakeJpeg(GetParam().fixture);
  // The cuts below count from the start of these bytes, so an empty result must stop the test
  // here.
  ASSERT_FALSE(jpeg.empty());
  const wxString whole = dir.File("whole.jpg");
  ASSERT_TRUE(WriteBytes(whole, jpeg));
  ExpectSameAsToolkit(whole);
  // Cut short: libjpeg warns, fills the rest and goes on, in both loads.
  const wxString cut = dir.File("cut.jpg");
  ASSERT_TRUE(WriteBytes(cut, Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 2 / 3))));
  ExpectSameAsToolkit(cut);
  // Cut inside the header: both fail.
  const wxString header = dir.File("header.jpg");
  // One 8-bit quantization table segment alone takes 69 bytes, so 40 bytes end before any picture
  // data.
  ASSERT_TRUE(WriteBytes(header, Bytes(jpeg.begin(), jpeg.begin() + 40)));
  ExpectSameAsToolkit(header);
}

// The lambda names each run after its case, such as "ycc420", instead of by its index.
INSTANTIATE_TEST_SUITE_P(Table, ThumbnailImageJpeg, ::testing::ValuesIn(JpegCases()),
                         [](const ::testing::TestParamInfo<JpegCase> &info) { return std::string(info.param.name); });

TEST(ThumbnailImage, ThumbnailsMadeByTheCatalogueLoadAsByTheToolkit)
{
  TempDir dir;
  const wxString photo = dir.File("photo.jpg");
  ASSERT_TRUE(kivora::test::WriteJpeg(photo, Fixture(500, 333, 2, 2, JpegColour::Ycc, JpegScans::Baseline)));
  const wxString thumb = dir.File("thumb.jpg");
  ASSERT_GE(ResampleJpegFile(photo, thumb, THUMBNAIL_SIZE, THUMBNAIL_QUALITY, false), 0);
  ExpectSameAsToolkit(thumb);
  wxImage image;
  // Loaded once more because the comparison above would also pass if both loads failed.
  ASSERT_TRUE(LoadThumbnailImage(thumb, image));
  EXPECT_EQ(image.GetWidth(), THUMBNAIL_SIZE);
  // 333 * 240 / 500 is 159.84, rounded to 160.
  EXPECT_EQ(image.GetHeight(), 160);
}

TEST(ThumbnailImage, OtherFormatsAndBrokenFilesGoToTheToolkit)
{
  TempDir dir;
  wxImage picture(7, 5);
  // Draws a diagonal that wraps after five rows. The green value reaches 6 * 30 = 180, within a
  // byte, so swapped channels or shifted rows would show.
  for (int x = 0; x < 7; ++x)
    picture.SetRGB(x, x % 5, 200, static_cast<unsigned char>(x * 30), 10);
  const wxString png = dir.File("picture.png");
  ASSERT_TRUE(picture.SaveFile(png, wxBITMAP_TYPE_PNG));
  ExpectSameAsToolkit(png);
  const wxString bmp = dir.File("picture.jpg"); // a BMP under a JPEG name
  // The type is given outright, since the file's extension would choose JPEG.
  ASSERT_TRUE(picture.SaveFile(bmp, wxBITMAP_TYPE_BMP));
  ExpectSameAsToolkit(bmp);
  const wxString text = dir.File("text.jpg");
  ASSERT_TRUE(WriteBytes(text, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}));
  ExpectSameAsToolkit(text);
  const wxString empty = dir.File("empty.jpg");
  ASSERT_TRUE(WriteBytes(empty, Bytes{}));
  ExpectSameAsToolkit(empty);
  ExpectSameAsToolkit(dir.File("missing.jpg"));
  // Unlike the missing file, a folder can be opened read-only, so the descriptor is valid and it
  // is reading that fails.
  ExpectSameAsToolkit(dir.Path()); // a folder
}

TEST(ThumbnailImage, ReplacesWhatTheImageHeld)
{
  TempDir dir;
  const wxString small = dir.File("small.jpg");
  ASSERT_TRUE(kivora::test::WriteJpeg(small, Fixture(8, 6, 2, 2, JpegColour::Ycc, JpegScans::Baseline)));
  wxImage image(100, 100);
  // Gives the old image an alpha channel, which a JPEG never has; one left behind after the load
  // would show up in the last check.
  image.SetAlpha();
  ASSERT_TRUE(LoadThumbnailImage(small, image));
  EXPECT_EQ(image.GetWidth(), 8);
  EXPECT_EQ(image.GetHeight(), 6);
  EXPECT_FALSE(image.HasAlpha());
}

} // namespace
