// Pages rendered the way a reader sees them: headless Chromium draws a
// local HTML page (an export's album) into a PNG, and the pictures it shows
// are found again in that shot.
#pragma once

#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

namespace kivora::test {

// Whether a `chromium` is on the PATH (scripts/install-deps installs it).
bool HaveChromium();

// Renders the local page `page` in headless Chromium with a window of
// `window` pixels and saves what it shows as the PNG `shot`.  The browser
// keeps its profile in `profile` (a folder of the test's own, so runs never
// share one); when TMPDIR names no folder, its temporary files go to a
// fresh folder of its own in /tmp.  The paths go to the browser as
// arguments of their own, never through a shell.  Gives the picture, or one that is not IsOk() when
// Chromium is missing, fails or writes no readable PNG.
wxImage RenderPage(const wxString &page, const wxString &shot, const wxString &profile,
                   wxSize window = wxSize(1200, 1600));

// The bounding boxes, in the order their top left pixel is met row by row,
// of the connected areas of pure white (255, 255, 255) at least `minSize`
// pixels wide and high: the cells of the Gallery album are white boxes on
// a grey ground, each holding its picture.
std::vector<wxRect> WhiteBoxes(const wxImage &image, int minSize);

// The median blue of the pixels in `area` of `image` that are clearly
// coloured (their channels differ by more than 30: not the white, grey or
// black of a cell's ground and caption); -1 when there is none.  The photos
// of the journeys' WritePhoto() tell apart by it.
int MedianBlueOfColour(const wxImage &image, const wxRect &area);

}  // namespace kivora::test
