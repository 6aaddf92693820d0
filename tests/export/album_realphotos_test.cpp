// The album of a real export: the camera pictures beside the repository
// (read in place; their thumbnails go to the test's private folder) exported
// with the shipped Gallery template; the page passes `tidy -errors` without
// an error, and headless Chromium renders it with one cell per picture,
// counted in its screenshot.  Skips with a message where the photos, tidy or
// Chromium are missing.
#include "export/exportrun_fixture.h"

#include <stdlib.h>

#include <wx/dir.h>

#include "catalogue/kivora.h"
#include "files/fileutil.h"
#include "support/browser.h"

namespace {

using namespace kivora::test;

class RealAlbumTest : public ExportRunTest {};

TEST_F(RealAlbumTest, TheGalleryPageIsValidAndShowsEveryPicture)
{
  const wxString cameras = wxString(KIVORA_TESTDATA_PHOTOS) + "/cameras";
  if (!wxDirExists(cameras))
    GTEST_SKIP() << "no real photos at " << cameras.utf8_str();
  ASSERT_TRUE(CopyDirTree(wxString(KIVORA_SOURCE_DIR) + "/resources/templates/Gallery", "",
                          Program().File("templates/Gallery")));
  MyCategory *location = Add("dir||Locations/" + FolderToCategoryPath(cameras));
  std::vector<MyKivoraItem *> photos;
  wxArrayString files;
  wxDir::GetAllFiles(cameras, &files, "*.jpg", wxDIR_FILES);
  files.Sort();
  for (const wxString &file : files) {
    MyKivoraItem *photo = AddPhoto(cameras, wxFileName(file).GetFullName(), {location});
    // Read-only: the thumbnails go to the test's private folder, never
    // beside the shared photos.
    photo->m_flags |= ITEM_READONLY;
    photos.push_back(photo);
  }
  ASSERT_GE(photos.size(), 10u);
  ExportJob job = Job();
  job.addHtml = true;
  job.withDatabase = true;
  job.templateName = "Gallery";
  RecordingHost host;
  ASSERT_EQ(Export(job, photos, host), ExportResult::Finished);
  ASSERT_TRUE(host.errors.empty()) << host.errors[0];
  EXPECT_FALSE(wxDirExists(cameras + "/_kivora_")) << "nothing written beside the shared photos";
  const wxString page = job.target + "/index.html";

  if (!HaveProgram("tidy")) {
    ADD_FAILURE() << "tidy is missing (scripts/install-deps installs it)";
  } else {
    const std::string log = NativePath(m_target.File("tidy.log"));
    const int status = system(("tidy -errors -q '" + NativePath(page) + "' > '" + log + "' 2>&1").c_str());
    // 0: clean, 1: warnings only, 2: errors.
    EXPECT_LT(WEXITSTATUS(status), 2) << ReadBytes(wxString::FromUTF8(log));
    EXPECT_EQ(ReadBytes(wxString::FromUTF8(log)).find("Error"), std::string::npos);
  }

  if (!HaveChromium())
    GTEST_SKIP() << "Chromium is missing (scripts/install-deps installs it): the page was not rendered";
  const wxString shot = m_target.File("album.png");
  const wxImage image = RenderPage(page, shot, m_target.File("profile"));
  ASSERT_TRUE(image.IsOk()) << "Chromium did not render the page";
  EXPECT_EQ(WhiteBoxes(image, 100).size(), photos.size());
  // Kept for looking at by eye where the screenshots are collected.
  if (const char *folder = getenv("KIVORA_SCREENSHOTS"))
    CopyFileWithTimes(shot, wxString::FromUTF8(folder) + "/export_album.png", true);
}

} // namespace
