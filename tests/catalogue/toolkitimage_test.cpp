// ClaimedPixels: the picture size each format's header claims, read as the
// type the toolkit's handler would read it as, and nothing for headers of
// another type, cut short or missing; the file's offset stays where it was.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <unistd.h>

#include <cstdint>

#include "files/wholefile.h"
#include "hostile_inputs.h"
#include "imaging/toolkitimage.h"
#include "support.h"

namespace {

using kivora::hostile::Bytes;
using kivora::test::TempDir;
using kivora::test::WriteBytes;
namespace hostile = kivora::hostile;

Bytes Cut(Bytes bytes, size_t size)
{
  bytes.resize(size);
  return bytes;
}

TEST(ToolkitImage, EachHeaderClaimsItsPixels)
{
  // The old OS/2 BMP header: 16-bit sizes at 18 and 20.
  Bytes os2(26 + 6, 0);
  os2[0] = 'B';
  os2[1] = 'M';
  os2[14] = 12;
  os2[18] = 0x30;
  os2[19] = 0x75; // 30000
  os2[20] = 3;
  const struct {
    const char *name;
    Bytes file;
    wxBitmapType type;
    uint64_t pixels;
  } rows[] = {
      {"png", hostile::PngClaim(30000, 20000), wxBITMAP_TYPE_PNG, 600000000},
      {"png of 2^32-1 square", hostile::PngClaim(0xffffffffu, 0xffffffffu), wxBITMAP_TYPE_PNG,
       uint64_t{0xffffffffu} * 0xffffffffu},
      {"bmp", hostile::BmpClaim(30000, 20000), wxBITMAP_TYPE_BMP, 600000000},
      {"bmp top-down", hostile::BmpClaim(30000, -20000), wxBITMAP_TYPE_BMP, 600000000},
      {"bmp of negative width", hostile::BmpClaim(-30000, 2), wxBITMAP_TYPE_BMP, 60000},
      {"bmp os/2", os2, wxBITMAP_TYPE_BMP, 90000},
      // A GIF's screen is no image; its frames are, each at its own size.
      {"gif on a larger screen", hostile::GifClaim(60000, 60000, 10, 10), wxBITMAP_TYPE_GIF, 100},
      {"gif larger than its screen", hostile::GifClaim(10, 10, 60000, 60000), wxBITMAP_TYPE_GIF, 3600000000},
      {"gif of 300 frames", hostile::GifClaim(1000, 1000, 1000, 1000, 300), wxBITMAP_TYPE_GIF, 300000000},
      {"gif cut before its image", Cut(hostile::GifClaim(10, 20, 60000, 60000), 24), wxBITMAP_TYPE_GIF, 0},
      {"gif cut in its first frame's data", Cut(hostile::GifClaim(10, 20, 100, 100, 3), 37), wxBITMAP_TYPE_GIF,
       10000},
      {"tiff little-endian", hostile::TiffClaim('I', 70000, 70000), wxBITMAP_TYPE_TIFF, 4900000000},
      {"tiff big-endian", hostile::TiffClaim('M', 70000, 3), wxBITMAP_TYPE_TIFF, 210000},
      {"tiff cut in its directory", Cut(hostile::TiffClaim('I', 70000, 70000), 20), wxBITMAP_TYPE_TIFF, 0},
      {"tga", hostile::TgaClaim(65535, 65535), wxBITMAP_TYPE_TGA, uint64_t{65535} * 65535},
      {"pcx", hostile::PcxClaim(65535, 65535), wxBITMAP_TYPE_PCX, uint64_t{65535} * 65535},
      {"png read as bmp", hostile::PngClaim(30000, 20000), wxBITMAP_TYPE_BMP, 0},
      {"bmp read as png", hostile::BmpClaim(30000, 20000), wxBITMAP_TYPE_PNG, 0},
      {"png read as xpm", hostile::PngClaim(30000, 20000), wxBITMAP_TYPE_XPM, 0},
      {"png cut in its header", Cut(hostile::PngClaim(30000, 20000), 20), wxBITMAP_TYPE_PNG, 0},
      {"empty", Bytes(), wxBITMAP_TYPE_PNG, 0},
  };
  TempDir dir;
  for (const auto &row : rows) {
    const wxString path = dir.File("picture");
    ASSERT_TRUE(WriteBytes(path, row.file)) << row.name;
    const int fd = OpenRegularFile(path);
    ASSERT_GE(fd, 0) << row.name;
    ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(ClaimedPixels(fd, row.type), row.pixels) << row.name;
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3) << row.name << ": the offset moved";
    close(fd);
  }
  EXPECT_EQ(ClaimedPixels(-1, wxBITMAP_TYPE_PNG), 0u);
}

// A TGA of colour indices goes to the toolkit's reader only with the full
// colour map of 256 entries that the reader looks every index up in: one
// without a map crashed it, one with a shorter map had it read past the
// map.  Pictures of other types, and a full map, load as before.
TEST(ToolkitImage, ATgaOfColourIndicesLoadsOnlyWithAFullColourMap)
{
  // A 2 x 1 picture of image type `imageType` (1 colour indices, 2 true
  // colour), colour map type `mapType` with `entries` entries of 24 bits
  // (entry 1 red, the others grey), 8 bits a pixel for indices (24 for true
  // colour), then the pixels: indices 1 and 255, or red and blue.
  const auto tga = [](unsigned char imageType, unsigned char mapType, unsigned entries, unsigned char entryBits) {
    const bool indices = imageType == 1;
    Bytes out = {0, mapType, imageType, 0, 0, static_cast<unsigned char>(entries & 0xff),
                 static_cast<unsigned char>(entries >> 8), entryBits, 0, 0, 0, 0, 2, 0, 1, 0,
                 static_cast<unsigned char>(indices ? 8 : 24), 0x20};
    for (unsigned i = 0; i < entries; ++i)
      out.insert(out.end(), {static_cast<unsigned char>(i == 1 ? 0 : 0x80), static_cast<unsigned char>(i == 1 ? 0 : 0x80),
                             static_cast<unsigned char>(i == 1 ? 0xff : 0x80)}); // blue, green, red
    if (indices)
      out.insert(out.end(), {1, 255});
    else
      out.insert(out.end(), {0, 0, 0xff, 0xff, 0, 0});
    return out;
  };
  const struct {
    const char *what;
    Bytes file;
    bool loads;
  } rows[] = {
      {"indices with a map of 256 entries", tga(1, 1, 256, 24), true},
      {"indices without a map", tga(1, 0, 0, 0), false},
      {"indices without a map, its length given", tga(1, 0, 256, 24), false},
      {"indices with a map of 2 entries", tga(1, 1, 2, 24), false},
      {"indices with a map of entries of 0 bits", tga(1, 1, 256, 0), false},
      {"true colour", tga(2, 0, 0, 0), true},
      {"true colour with a map it does not use", tga(2, 1, 2, 24), true},
  };
  TempDir dir;
  const wxBitmapType types[] = {wxBITMAP_TYPE_TGA};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const wxString path = dir.File("picture.tga");
    ASSERT_TRUE(WriteBytes(path, row.file));
    const int fd = OpenRegularFile(path);
    ASSERT_GE(fd, 0);
    wxImage image;
    EXPECT_EQ(LoadWithToolkitHandlers(fd, types, 1, 1000, image), row.loads);
    close(fd);
    if (!row.loads || !image.IsOk())
      continue;
    ASSERT_EQ(image.GetSize(), wxSize(2, 1));
    EXPECT_EQ(image.GetRed(0, 0), 0xff);
    EXPECT_EQ(image.GetGreen(0, 0), 0);
  }
}

} // namespace
