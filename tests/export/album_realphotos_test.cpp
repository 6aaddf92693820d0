// The album of a real export: the camera pictures beside the repository
// (read in place; their thumbnails go to the test's private folder) exported
// with the shipped Gallery template; the page passes `tidy -errors` without
// an error, and headless Chromium renders it with one cell per picture,
// counted in its screenshot.  Skips with a message where the photos, tidy or
// Chromium are missing.
#include "export/exportrun_fixture.h"

#include <stdlib.h>

#include <wx/dir.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "catalogue/kivora.h"
#include "files/fileutil.h"

namespace {

using namespace kivora::test;

// The number of connected white areas of at least `minSize` pixels in each
// direction: the cells of the Gallery template are white boxes on grey.
int CountWhiteBoxes(const wxImage &image, int minSize)
{
  const int width = image.GetWidth(), height = image.GetHeight();
  std::vector<char> seen(static_cast<size_t>(width) * height, 0);
  const auto white = [&](int x, int y) {
    return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
  };
  int boxes = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (seen[y * width + x] || !white(x, y))
        continue;
      int left = x, right = x, top = y, bottom = y;
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[y * width + x] = 1;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
        const int next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (const auto &n : next) {
          if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height)
            continue;
          char &mark = seen[n[1] * width + n[0]];
          if (!mark && white(n[0], n[1])) {
            mark = 1;
            stack.push_back({n[0], n[1]});
          }
        }
      }
      if (right - left + 1 >= minSize && bottom - top + 1 >= minSize)
        ++boxes;
    }
  }
  return boxes;
}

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

  const char *browser = HaveProgram("chromium") ? "chromium" : nullptr;
  if (!browser)
    GTEST_SKIP() << "Chromium is missing (scripts/install-deps installs it): the page was not rendered";
  const wxString shot = m_target.File("album.png");
  const std::string command = std::string(browser) +
                              " --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1200,1600"
                              " --user-data-dir='" + NativePath(m_target.File("profile")) + "'" +
                              " --screenshot='" + NativePath(shot) + "' 'file://" + NativePath(page) +
                              "' > /dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
    wxImage::AddHandler(new wxPNGHandler);
  wxImage image;
  ASSERT_TRUE(image.LoadFile(shot, wxBITMAP_TYPE_PNG));
  EXPECT_EQ(CountWhiteBoxes(image, 100), static_cast<int>(photos.size()));
  // Kept for looking at by eye where the screenshots are collected.
  if (const char *folder = getenv("KIVORA_SCREENSHOTS"))
    CopyFileWithTimes(shot, wxString::FromUTF8(folder) + "/export_album.png", true);
}

} // namespace
