// A phone's camera folder of tens of thousands of geotagged photos, under
// an EXIF template that gives every photo a category of its own, is saved
// and read back whole by a new catalogue (no category file, another
// machine) under the program's own bound on a database's new categories.
#include "folderdb_fixture.h"

#include <wx/arrstr.h>

namespace {

using kivora::test::AddEmptyPictures;
using kivora::test::CatalogueIsConsistent;
using kivora::test::FolderDbTest;

// A phone's camera folder of 30,000 geotagged photos under the template
// "GPS/%Latitude%/%Longitude%": a category of its own for every photo, below
// 10,000 latitudes (some 40,000 in all, far more than a folder's usual few
// hundred).  The save writes the database, and a new catalogue without the
// category file reads every record back with its categories and comment.
// Before, the bound refused the save: the user's categories and comments
// of the folder were lost at every exit.
TEST_F(FolderDbTest, AGeotaggedCameraFolderIsSavedAndReadBackWhole)
{
  constexpr int kPhotos = 30000;
  const auto latitude = [](int i) {
    const int j = i / 3;
    return wxString::Format("%d, %02d, %02d.00", 10 + j / 3600, j / 60 % 60, j % 60);
  };
  const auto longitude = [](int i) {
    return wxString::Format("%d, %02d, %02d.%d", i / 3600, i / 60 % 60, i % 60, i % 10);
  };
  const auto gps = [&](int i) { return "GPS/" + latitude(i) + "/" + longitude(i); };
  const wxString folder = MakeFolder("DCIM");
  AddEmptyPictures(folder, kPhotos);
  {
    auto kivora = NewCatalogue();
    MyCategory *location = AddLocation(*kivora, folder);
    ASSERT_EQ(kivora->ReadFolderDatabase(location), -1); // no database yet
    MyCategory *parent = Category(*kivora, "auto||GPS");
    MyCategory *kept = Category(*kivora, "||People/Anna");
    for (int i = 0; i < kPhotos; ++i) {
      MyKivoraItem *photo = AddPhoto(*kivora, location, wxString::Format("IMG_%05d.jpg", i));
      kivora->PutIntoCategory(parent, Category(*kivora, "auto||" + gps(i)), photo);
      if (i % 1000 == 0) {
        kivora->AssignCategory(kept, photo, false);
        photo->m_comment = wxString::Format("day %d", i / 1000);
      }
    }
    kivora->m_dataModified = true;
    wxArrayString unsaved;
    EXPECT_EQ(kivora->SaveDatabases(kDatabaseFile, &unsaved), 0);
    EXPECT_TRUE(unsaved.empty());
    EXPECT_FALSE(kivora->m_dataModified);
    EXPECT_TRUE(CatalogueIsConsistent(*kivora));
  }
  auto kivora = NewCatalogue();
  MyCategory *location = AddLocation(*kivora, folder);
  ASSERT_EQ(kivora->ReadFolderDatabase(location), 0);
  ASSERT_EQ(kivora->m_photos.GetCount(), static_cast<size_t>(kPhotos));
  MyCategory *kept = Category(*kivora, "||People/Anna");
  for (int i = 0; i < kPhotos; ++i) {
    SCOPED_TRACE(i);
    const MyKivoraItem *photo = kivora->m_photos[static_cast<size_t>(i)];
    ASSERT_EQ(photo->m_name, wxString::Format("IMG_%05d.jpg", i));
    ASSERT_TRUE(Holds(photo, Category(*kivora, "||" + gps(i))));
    ASSERT_EQ(Holds(photo, kept), i % 1000 == 0);
    ASSERT_EQ(photo->m_comment, i % 1000 ? wxString() : wxString::Format("day %d", i / 1000));
  }
  EXPECT_TRUE(CatalogueIsConsistent(*kivora));
}

} // namespace
