#include "resources/iconresources.h"

#include "catalogue/iconresource.h"
#include "resources/embedded_icons.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/log.h>

namespace kivora::resources {

namespace {

constexpr int kDefaultSize = 16;
// As in the catalogue's loader: icons are small, and the pixel count of a
// square this size stays far from overflowing an int.
constexpr int kMaxSize = 256;

// Resources whose own size is not 16.  The page images go into the Options
// dialog's 48 x 48 list at their own size, the program icon is loaded at its
// own size for the About box, and the drop-down arrow is drawn at 9 x 9.
struct OwnSize {
  const char *name;
  int size;
};
constexpr OwnSize kOwnSizes[] = {
    {"A", 32},       {"AUTOBIG", 48}, {"COLOURS", 48},
    {"GENERAL", 48}, {"VIEW", 48},    {"DOWN", 9},
};

const EmbeddedIcon *Find(const wxString &name)
{
  for (size_t i = 0; i < g_embeddedIconCount; ++i)
    if (name.CmpNoCase(g_embeddedIcons[i].name) == 0)
      return &g_embeddedIcons[i];
  return nullptr;
}

int OwnSizeOf(const EmbeddedIcon &icon)
{
  for (const OwnSize &entry : kOwnSizes)
    if (wxString(icon.name).CmpNoCase(entry.name) == 0)
      return entry.size;
  return kDefaultSize;
}

wxBitmapBundle BundleOf(const EmbeddedIcon &icon)
{
  const int size = OwnSizeOf(icon);
  // The const overload copies the text: the SVG parser writes into its input.
  return wxBitmapBundle::FromSVG(static_cast<const char *>(icon.svg), wxSize(size, size));
}

}  // namespace

int IconResourceSize(const wxString &name)
{
  const EmbeddedIcon *icon = Find(name);
  return icon ? OwnSizeOf(*icon) : 0;
}

wxBitmapBundle IconResourceBundle(const wxString &name)
{
  const EmbeddedIcon *icon = Find(name);
  return icon ? BundleOf(*icon) : wxBitmapBundle();
}

wxImage IconResourceImage(const wxString &name, int size)
{
  const EmbeddedIcon *icon = Find(name);
  if (!icon || size > kMaxSize)
    return wxImage();
  if (size <= 0)
    size = OwnSizeOf(*icon);
  // A broken source would be reported through the log; the loader's callers
  // only need to know that there is no image.
  wxLogNull quiet;
  const wxBitmapBundle bundle = BundleOf(*icon);
  if (!bundle.IsOk())
    return wxImage();
  const wxBitmap bitmap = bundle.GetBitmap(wxSize(size, size));
  return bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage();
}

wxIconBundle ProgramIcons()
{
  wxIconBundle icons;
  for (int size : {16, 32, 48}) {
    const wxImage image = IconResourceImage("A", size);
    if (!image.IsOk())
      continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    icons.AddIcon(icon);
  }
  return icons;
}

void RegisterArtwork() { SetIconResourceSource(&IconResourceImage); }

}  // namespace kivora::resources
