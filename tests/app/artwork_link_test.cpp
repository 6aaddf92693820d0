// Linking the resources layer is enough for the catalogue's loader to give
// the artwork, even when nothing calls into the layer by name (the program's
// windows may only ever ask the catalogue).  This file therefore names no
// function of resources/: the registering unit must be kept by the link.
#include "support.h"

#include "catalogue/iconresource.h"

namespace {

TEST(ArtworkLink, TheLoaderServesArtworkWithoutBeingAskedByName)
{
  // Without the artwork the loader knows only "root" and "CD".
  const wxImage add = LoadIconResource("add");
  ASSERT_TRUE(add.IsOk());
  EXPECT_EQ(add.GetSize(), wxSize(16, 16));
  EXPECT_EQ(LoadIconResource("down").GetSize(), wxSize(9, 9));
}

}  // namespace
