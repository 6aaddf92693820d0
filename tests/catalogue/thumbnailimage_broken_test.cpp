// LoadThumbnailImage on broken files that reach the toolkit's handlers: a PNM
// header claiming a size the toolkit cannot create made its reader trip an
// assertion (shown by the program as a dialog) before failing.  The load must
// fail quietly, and the assertion handler in force before must be back
// afterwards.  PNM files, in which no thumbnail is made, are refused.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <string>

#include "catalogue/thumbnailimage.h"
#include "support.h"
#include "support_jpeg.h"

namespace {

using kivora::test::Bytes;
using kivora::test::TempDir;
using kivora::test::WriteBytes;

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

} // namespace
