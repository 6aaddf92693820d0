// The toolkit's image list behind the catalogue's icon list: made on first
// use with one 16 x 16 bitmap per icon, invalid ones included, and kept in
// step afterwards.  Needs a display.
#include "support.h"

#include <wx/imaglist.h>

#include "catalogue/iconlist.h"
#include "catalogue/iconresource.h"

namespace {

TEST(IconListGuiTest, ImageListFollowsTheIcons)
{
  CategoryIconList list;
  list.Add(LoadIconResource("root"));
  list.Add(LoadIconResource("cd", 32)); // would split into two if not scaled
  list.Add(wxImage());
  wxImageList *images = list.GetImageList();
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(images, list.GetImageList()) << "made once";
  EXPECT_EQ(images->GetImageCount(), 3);
  int width = 0, height = 0;
  ASSERT_TRUE(images->GetSize(0, width, height));
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);

  EXPECT_EQ(list.Add(LoadIconResource("root")), 3);
  EXPECT_EQ(images->GetImageCount(), 4);
  list.RemoveAll();
  EXPECT_EQ(images->GetImageCount(), 0);
  list.Add(LoadIconResource("cd"));
  EXPECT_EQ(images->GetImageCount(), 1);
}

} // namespace
