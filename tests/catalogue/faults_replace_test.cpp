// A picture replaced while the catalogue makes its thumbnail: by another
// picture of another size, by a truncated picture or by a file that is no
// picture, at three moments (after its change string made the first
// thumbnail, inside the freshness check of that string, and after the
// thumbnail was loaded).  The thumbnail must end fresh for the new content or
// absent, and the grid must never keep showing the old picture.
#include <sys/stat.h>

#include "faults_fixture.h"
#include "stat_hook.h"

namespace {

using kivora::test::CatalogueIsConsistent;
using kivora::test::Dimensions;
using kivora::test::FaultTest;
using kivora::test::JpegFixture;
using kivora::test::NativePath;
using kivora::test::Picture;
using kivora::test::ScopedStatHook;
using kivora::test::TimeValue;
using kivora::test::WriteBytes;

// ---------------------------------------------------------------------------
// A picture replaced while its thumbnail is made.

TEST_F(FaultTest, PictureReplacedWhileItsThumbnailIsMade)
{
  // The new content, its thumbnail's size when it has one ("" for none).
  struct Replacement {
    const char *what;
    std::function<void(const wxString &path)> write;
    std::string thumbnail;
  };
  const std::vector<Replacement> replacements = {
      {"another picture of another size",
       [](const wxString &path) { ASSERT_TRUE(kivora::test::WriteJpeg(path, Picture(96, 32))); }, "240x80"},
      {"a truncated picture",
       [](const wxString &path) {
         kivora::test::Bytes bytes = kivora::test::MakeJpeg(Picture(96, 32));
         bytes.resize(bytes.size() / 2);
         ASSERT_TRUE(kivora::test::WriteBytes(path, bytes));
       },
       "240x80"},
      {"a file that is no picture", [](const wxString &path) { WriteBytes(path, std::string(5000, 'n')); }, ""},
  };
  enum When { AfterTheChangeString, DuringTheFreshnessCheck, AfterItWasLoaded };
  const std::vector<std::pair<When, const char *>> moments = {
      {AfterTheChangeString, "between the change string and the thumbnail step"},
      {DuringTheFreshnessCheck, "during the freshness check of the change string"},
      {AfterItWasLoaded, "after its thumbnail was loaded"},
  };
  int number = 0;
  for (const Replacement &replacement : replacements) {
    for (const auto &moment : moments) {
      SCOPED_TRACE(std::string(replacement.what) + ", " + moment.second);
      m_own.clear();
      NewCatalogue();
      const wxString folder = Folder(wxString::Format("case%d", ++number));
      const wxString path = folder + "/a.jpg";
      WritePicture(path);
      AddLocation(folder);
      ASSERT_TRUE(StepUntil([&] { return m_kivora->m_folderQueue.empty(); })); // the listing
      ASSERT_EQ(m_kivora->m_changes.GetCount(), 1u);
      const auto made = [&] { return Photo(folder, "a.jpg") != nullptr; };
      if (moment.first == DuringTheFreshnessCheck) {
        // The first look at the photo is the freshness check of its new
        // record; the picture is read only afterwards.
        ScopedStatHook hook(path, 1, [&] { replacement.write(path); });
        ASSERT_TRUE(StepUntil(made));
        EXPECT_TRUE(hook.Fired());
      } else {
        ASSERT_TRUE(StepUntil(made));
      }
      MyKivoraItem *photo = Photo(folder, "a.jpg");
      if (moment.first == AfterTheChangeString)
        replacement.write(path);
      if (moment.first == AfterItWasLoaded) {
        Settle();
        ASSERT_EQ(Dimensions(photo->m_thumbnail), "240x180");
        replacement.write(path);
      }
      Settle();
      // What the grid shows now, and after the filter runs again (which
      // drops and reloads every shown thumbnail).
      const std::string shown = Dimensions(photo->m_thumbnail);
      EXPECT_TRUE(shown == "none" || shown == replacement.thumbnail) << "the old picture is still shown: " << shown;
      m_kivora->ApplyFilter();
      Settle();

      const wxString thumbnail = folder + "/_kivora_/a.jpg";
      const std::string dimensions = Dimensions(thumbnail);
      struct stat st;
      ASSERT_EQ(stat(NativePath(path).c_str(), &st), 0);
      const bool fresh = dimensions != "missing" && TimeValue(photo->m_fileTime) == int64_t(st.st_mtime) * 1000 &&
                         photo->m_fileSize == uint64_t(st.st_size) &&
                         TimeValue(photo->m_fileTime) <= TimeValue(photo->m_thumbTime);
      if (replacement.thumbnail.empty()) {
        EXPECT_EQ(photo->m_thumbnail, nullptr) << "the old picture is still shown";
        EXPECT_FALSE(fresh) << "a thumbnail of the old picture passes for fresh";
      } else {
        EXPECT_TRUE(fresh) << dimensions;
        EXPECT_EQ(dimensions, replacement.thumbnail);
        EXPECT_EQ(Dimensions(photo->m_thumbnail), replacement.thumbnail);
      }
      EXPECT_TRUE(CatalogueIsConsistent(*m_kivora));
    }
  }
}


} // namespace
