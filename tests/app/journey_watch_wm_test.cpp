// A photo that another program copies into a catalogued folder while the
// program sits idle, with no input at all: its thumbnail is made and the grid
// shows it, as it does for a photo found at the start.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include <wx/filename.h>

#include "files/paths.h"

#include "support/gui.h"
#include "support/journey.h"

namespace {

using kivora::test::ExifTags;
using kivora::test::Journey;
using kivora::test::PicturesShown;
using kivora::test::ScreenWindow;
using std::chrono::milliseconds;

// Starts the program on a catalogued folder "photos" of two photos and waits
// until the grid shows both; the folder's path in `photos`, the window in
// `frame`.  Fails the test (and gives false) when either does not come.
bool StartOnTwoPhotos(Journey &journey, wxString &photos, ScreenWindow &frame)
{
  photos = journey.Scratch().File("photos");
  EXPECT_TRUE(wxFileName::Mkdir(photos));
  for (const char *name : {"a.jpg", "b.jpg"})
    if (!kivora::test::WritePhoto(photos + "/" + name, wxSize(640, 480), name[0] == 'a' ? 40 : 120,
                                  ExifTags{"Nikon", "D70", "2019:07:14 10:00:00"})) {
      ADD_FAILURE() << "cannot write " << name;
      return false;
    }
  if (!journey.Prepare({photos}) || !journey.Start()) {
    ADD_FAILURE() << "the program did not start";
    return false;
  }
  frame = journey.WaitForWindow("Kivora", wxSize(900, 600));
  if (!frame.IsOk()) {
    ADD_FAILURE() << journey.Log();
    return false;
  }
  const wxImage screen =
      journey.ShotWhen("two", [&](const wxImage &shot) { return PicturesShown(shot, frame, 2) == 2; });
  if (PicturesShown(screen, frame, 2) != 2) {
    ADD_FAILURE() << "the grid did not show the two thumbnails";
    return false;
  }
  return true;
}

// A third photo written whole in a folder "outside" of the scratch folder,
// which no location holds, to be moved in; its path, empty (with a test
// failure) when it cannot be written.
wxString PhotoWrittenOutside(Journey &journey)
{
  const wxString outside = journey.Scratch().File("outside/c.jpg");
  if (!wxFileName::Mkdir(journey.Scratch().File("outside")) ||
      !kivora::test::WritePhoto(outside, wxSize(640, 480), 220, ExifTags{"Nikon", "D70", "2021:03:01 12:00:00"})) {
    ADD_FAILURE() << "cannot write the photo outside";
    return wxString();
  }
  return outside;
}

TEST(WatchJourney, APhotoCopiedIntoAFolderAppearsWithoutAnyInput)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("watch");
  wxString photos;
  ScreenWindow frame;
  ASSERT_TRUE(StartOnTwoPhotos(journey, photos, frame));
  // The idle work comes to rest (automatic filing included) before the copy.
  journey.Wait(milliseconds(1500));

  // Written in a folder below the scratch folder (no location: the folders
  // above a location are catalogued too, its subfolders are not) and moved
  // in, as a finished copy appears; from here on nothing is sent to the
  // program.
  const wxString outside = PhotoWrittenOutside(journey);
  ASSERT_FALSE(outside.empty());
  ASSERT_TRUE(wxRenameFile(outside, photos + "/c.jpg"));
  wxImage screen = journey.ShotWhen(
      "three", [&](const wxImage &shot) { return PicturesShown(shot, frame, 3) == 3; }, milliseconds(10000));
  EXPECT_EQ(PicturesShown(screen, frame, 3), 3) << "the copied photo did not appear";
  EXPECT_TRUE(wxFileName::FileExists(photos + "/_kivora_/c.jpg")) << "no thumbnail was made";

  ASSERT_TRUE(journey.CloseSaying(frame, "closed")) << journey.Log();
  EXPECT_EQ(journey.ExitStatus(), 0);
}

// The same for a photo whose name is not UTF-8 (a Latin-1 name, as an old
// camera card or a Windows archive gives), moved in and then renamed to
// another such name: the system's notifications lose such names.
TEST(WatchJourney, APhotoWhoseNameIsNotUtf8AppearsWithoutAnyInput)
{
  ASSERT_TRUE(kivora::test::UnderWindowManager());
  Journey journey("watchname");
  wxString photos;
  ScreenWindow frame;
  ASSERT_TRUE(StartOnTwoPhotos(journey, photos, frame));
  journey.Wait(milliseconds(1500));

  const wxString outside = PhotoWrittenOutside(journey);
  ASSERT_FALSE(outside.empty());
  const std::string folder = NativePath(photos);
  const std::string cafe = folder + "/caf\xe9.jpg", the = folder + "/th\xe9.jpg";
  ASSERT_EQ(rename(NativePath(outside).c_str(), cafe.c_str()), 0);
  wxImage screen = journey.ShotWhen(
      "three", [&](const wxImage &shot) { return PicturesShown(shot, frame, 3) == 3; }, milliseconds(10000));
  EXPECT_EQ(PicturesShown(screen, frame, 3), 3) << "the copied photo did not appear";
  EXPECT_EQ(access((folder + "/_kivora_/caf\xe9.jpg").c_str(), F_OK), 0) << "no thumbnail was made";

  // Renamed to another such name: the photo follows, its thumbnail with it,
  // and no fourth photo appears.
  journey.Wait(milliseconds(1000));
  ASSERT_EQ(rename(cafe.c_str(), the.c_str()), 0);
  const auto renamed = [&] {
    return access((folder + "/_kivora_/th\xe9.jpg").c_str(), F_OK) == 0 &&
           access((folder + "/_kivora_/caf\xe9.jpg").c_str(), F_OK) != 0;
  };
  screen = journey.ShotWhen(
      "renamed", [&](const wxImage &) { return renamed(); }, milliseconds(10000));
  EXPECT_TRUE(renamed()) << "the thumbnail did not follow the photo";
  journey.Wait(milliseconds(1000));
  screen = journey.Shot("three after the rename");
  EXPECT_EQ(PicturesShown(screen, frame, 4), 3) << "the renamed photo is not one photo";

  ASSERT_TRUE(journey.CloseSaying(frame, "closed")) << journey.Log();
  EXPECT_EQ(journey.ExitStatus(), 0);
}

} // namespace
