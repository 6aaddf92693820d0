// The build's icon maker: renders SVG sources into .ico files.
//   kivora_makeico <output folder> <source.svg>...
// writes <output folder>/<base name>.ico for every source, with pictures of
// 16, 32 and 48 pixels.  Runs at build time without a display: the toolkit is
// started without its GUI side, and SVG rendering needs none.
#include "resources/icowriter.h"

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <stdio.h>

#include <vector>

namespace {

constexpr int kSizes[] = {16, 32, 48};

bool MakeIcon(const wxString &source, const wxString &folder)
{
  const wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(source, wxSize(16, 16));
  if (!bundle.IsOk()) {
    fprintf(stderr, "kivora_makeico: cannot read %s\n", static_cast<const char *>(source.utf8_str()));
    return false;
  }
  std::vector<wxImage> pictures;
  for (int size : kSizes) {
    const wxBitmap bitmap = bundle.GetBitmap(wxSize(size, size));
    if (!bitmap.IsOk()) {
      fprintf(stderr, "kivora_makeico: cannot render %s at %d pixels\n",
              static_cast<const char *>(source.utf8_str()), size);
      return false;
    }
    pictures.push_back(bitmap.ConvertToImage());
  }
  const wxString target = folder + wxFileName::GetPathSeparator() + wxFileName(source).GetName() + ".ico";
  if (!WriteIcoFile(target, pictures)) {
    fprintf(stderr, "kivora_makeico: cannot write %s\n", static_cast<const char *>(target.utf8_str()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv)
{
  if (argc < 3) {
    fprintf(stderr, "usage: kivora_makeico <output folder> <source.svg>...\n");
    return 2;
  }
  wxInitializer init(argc, argv);
  if (!init.IsOk()) {
    fprintf(stderr, "kivora_makeico: cannot start wxWidgets\n");
    return 1;
  }
  const wxString folder = wxString::FromUTF8(argv[1]);
  if (!wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
    fprintf(stderr, "kivora_makeico: cannot make %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i)
    if (!MakeIcon(wxString::FromUTF8(argv[i]), folder))
      return 1;
  return 0;
}
