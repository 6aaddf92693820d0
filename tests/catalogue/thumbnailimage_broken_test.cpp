// LoadThumbnailImage on broken files that reach the toolkit's handlers: a PNM
// header claiming a size the toolkit cannot create made its reader trip an
// assertion (shown by the program as a dialog) before failing.  The load must
// fail quietly, and the assertion handler in force before must be back
// afterwards.  PNM files, in which no thumbnail is made, are refused, and
// so are headers claiming far more pixels than a thumbnail has (a tiny
// file claiming 30000 x 30000 pixels took gigabytes and many seconds) and
// progressive streams of hundreds of scans.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <cstdint>
#include <string>

#include "hostile_inputs.h"
#include "imaging/thumbnailimage.h"
#include "support.h"
#include "support_jpeg.h"

namespace {

using kivora::hostile::BmpClaim;
using kivora::hostile::Bytes;
using kivora::hostile::PngClaim;
using kivora::test::TempDir;
using kivora::test::WriteBytes;
using kivora::hostile::ChildRun;
using kivora::hostile::JpegClaim;
using kivora::hostile::MakeJpegClaim;
using kivora::hostile::RunInChild;

int g_assertions = 0;

void CountAssertion(const wxString &, int, const wxString &, const wxString &, const wxString &)
{
  ++g_assertions;
}

// Installs CountAssertion for the life of the object.
class CountingAssertions {
 public:
  CountingAssertions() : m_previous(wxSetAssertHandler(CountAssertion)) { g_assertions = 0; }
  ~CountingAssertions() { wxSetAssertHandler(m_previous); }
  CountingAssertions(const CountingAssertions &) = delete;
  CountingAssertions &operator=(const CountingAssertions &) = delete;

 private:
  wxAssertHandler_t m_previous;
};

TEST(ThumbnailImageBroken, ImpossiblePnmSizesFailWithoutAssertion)
{
  const char *const headers[] = {
      "P6\n100000 100000\n255\n", // more pixels than the toolkit addresses
      "P6\n-5 3\n255\n",          // negative width
      "P6\n0 0\n255\n",           // no pixels
      "P5\n4000000000 1\n255\n",  // beyond int
  };
  TempDir dir;
  for (const char *header : headers) {
    const std::string text(header);
    const wxString path = dir.File("thumb.jpg");
    ASSERT_TRUE(WriteBytes(path, Bytes(text.begin(), text.end())));
    const CountingAssertions counting;
    wxImage image;
    EXPECT_FALSE(LoadThumbnailImage(path, image)) << header;
    EXPECT_EQ(g_assertions, 0) << header;
    // The handler in force before the load is back.
    wxFAIL_MSG("counted");
    EXPECT_EQ(g_assertions, 1) << header;
  }
}

// Thumbnails are never PNM files, and the toolkit's PNM reader divided by
// a maximum value of 0 (a crash of the program): such files are not given
// to it, whole or broken.
TEST(ThumbnailImageBroken, PnmFilesAreNotLoaded)
{
  const std::string pixels = {'\x10', '\x20', '\x30', '\x40', '\x50', '\x60'};
  const std::string files[] = {
      "P6\n2 1\n255\n" + pixels,
      "P6\n2 1\n0\n" + pixels, // maximum value 0
      "P5\n6 1\n0\n" + pixels,
  };
  TempDir dir;
  for (const std::string &text : files) {
    const wxString path = dir.File("thumb.jpg");
    ASSERT_TRUE(WriteBytes(path, Bytes(text.begin(), text.end())));
    wxImage image;
    EXPECT_FALSE(LoadThumbnailImage(path, image)) << text.substr(0, 2);
    EXPECT_FALSE(image.IsOk());
  }
}

// A picture held before a failed load does not survive it.
TEST(ThumbnailImageBroken, FailedLoadLeavesNoOldPicture)
{
  TempDir dir;
  const wxString path = dir.File("thumb.jpg");
  ASSERT_TRUE(WriteBytes(path, Bytes{'n', 'o'}));
  wxImage image(3, 2);
  EXPECT_FALSE(LoadThumbnailImage(path, image));
  EXPECT_FALSE(image.IsOk());
}

struct ClaimCase {
  const char *name;
  Bytes file;
  bool loads;
};

JpegClaim Claim(unsigned width, unsigned height, int scans = 1)
{
  JpegClaim claim;
  claim.width = width;
  claim.height = height;
  claim.progressive = scans > 1;
  claim.scans = scans;
  return claim;
}

// Each file is loaded in a child, so that a runaway allocation or decoding
// shows as memory or a kill instead of pressing the test run.
TEST(ThumbnailImageBroken, HugeClaimsAreRefusedInLittleMemory)
{
  const ClaimCase rows[] = {
      {"jpeg 30000 x 30000", MakeJpegClaim(Claim(30000, 30000)), false},
      {"jpeg one pixel over the bound", MakeJpegClaim(Claim(2049, 2048)), false},
      {"jpeg at the bound", MakeJpegClaim(Claim(2048, 2048)), true},
      {"progressive of 600 scans", MakeJpegClaim(Claim(64, 64, 600)), false},
      {"progressive of 100 scans", MakeJpegClaim(Claim(64, 64, 100)), true},
      {"png 30000 x 30000", PngClaim(30000, 30000), false},
      {"png 2^32-1 square", PngClaim(0xffffffffu, 0xffffffffu), false},
      {"bmp 30000 x 30000", BmpClaim(30000, 30000), false},
      {"bmp top-down 30000 x 30000", BmpClaim(30000, -30000), false},
  };
  TempDir dir;
  const long base = kivora::hostile::BaselineKb();
  for (const ClaimCase &row : rows) {
    const wxString path = dir.File("thumb.jpg");
    ASSERT_TRUE(WriteBytes(path, row.file)) << row.name;
    const ChildRun run = RunInChild(
        [&] {
          wxImage image;
          return LoadThumbnailImage(path, image) ? 1 : 0;
        },
        60, size_t{1} << 32);
    ASSERT_TRUE(run.finished) << row.name << ": the child crashed or was killed";
    EXPECT_EQ(run.result, row.loads ? 1 : 0) << row.name;
    // A 2048 x 2048 picture takes 12 MiB; a refused claim next to nothing.
    if (!kivora::hostile::UnderAddressSanitizer()) {
      EXPECT_LT(run.peakKb - base, 64 * 1024) << row.name << ": peak " << run.peakKb << " KiB";
    }
  }
}

} // namespace
