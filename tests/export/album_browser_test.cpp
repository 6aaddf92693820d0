// The album page as a browser runs it: names made to end a script's string
// (in an event handler of the template and in a script element) are
// exported and the page is rendered in headless Chromium, whose screenshot
// shows whether any of them ran.  The template's own script paints a green
// box, so a shot without it means scripts did not run at all.  Skips where
// Chromium is missing.
#include "export/exportrun_fixture.h"

#include <stdlib.h>

#include "catalogue/kivora.h"
#include "files/fileutil.h"
#include "support/browser.h"

namespace {

using namespace kivora::test;

bool PixelIs(const wxImage &image, int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
  return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
}

TEST_F(ExportRunTest, NamesMadeToEndAScriptsStringRunNothingInTheBrowser)
{
  if (!HaveChromium())
    GTEST_SKIP() << "Chromium is missing (scripts/install-deps installs it): the page was not rendered";
  EXPECT_TRUE(WriteBytes(CatalogueProgramDir() + "/templates/Scripted/index.html",
                         "<!DOCTYPE html>\n<html><head><title>t</title></head>\n"
                         "<body style=\"margin:0;background:rgb(255,255,255)\">\n"
                         "<div id=\"ok\"></div>\n"
                         "<img src=\"none.png\" onerror=\"document.getElementById('ok').style.cssText="
                         "'width:50px;height:50px;background:rgb(0,255,0)'\">\n"
                         "<$thumbnails>\n<$cell>\n"
                         "<img src=\"missing/<$name>\" onerror=\"String('<$name>')\">"
                         "<script>String('<$name>', '<$topleft>');</script>\n"
                         "<$/cell>\n<$/thumbnails>\n</body></html>\n"));
  // Each would paint the page red if it ran: one ends the handler's string
  // with a quote (HTML escaping of it is decoded before the handler runs),
  // one the script element's string with a backslash, the caption going on
  // as script.
  const char paint[] = "document.body.style.background='rgb(255,0,0)'";
  MyKivoraItem *quote = Picture(one, wxString::FromUTF8("x');" + std::string(paint) + ";String('.jpg"));
  MyCategory *place = Add("usr||Places/x/);" + wxString(paint) + ";String(");
  MyKivoraItem *backslash = Picture(two, "y\\.jpg", 0, {place});
  ExportJob job = Job();
  job.addHtml = true;
  job.templateName = "Scripted";
  RecordingHost host;
  ASSERT_EQ(Export(job, {quote, backslash}, host), ExportResult::Finished)
      << (host.errors.empty() ? "" : host.errors[0]);
  const wxString page = job.target + "/index.html";
  const wxImage shot = RenderPage(page, m_target.File("album.png"), m_target.File("profile"), wxSize(400, 300));
  ASSERT_TRUE(shot.IsOk()) << "Chromium did not render the page";
  EXPECT_TRUE(PixelIs(shot, 10, 10, 0, 255, 0)) << "the template's own script did not run";
  EXPECT_TRUE(PixelIs(shot, 300, 250, 255, 255, 255)) << "a name ran as script:\n" << ReadBytes(page);
  // Kept for looking at by eye where the screenshots are collected.
  if (const char *folder = getenv("KIVORA_SCREENSHOTS"))
    CopyFileWithTimes(m_target.File("album.png"), wxString::FromUTF8(folder) + "/export_album_scripts.png", true);
  EXPECT_TRUE(CatalogueIsConsistent(kivora));
}

} // namespace
