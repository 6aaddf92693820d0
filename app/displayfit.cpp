/*
 * Works out a window's display area and frame afresh from the toolkit's present state, keeping
 * nothing between calls.
 */
#include "app/displayfit.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/window.h>

wxRect WorkAreaOf(const wxWindow *window)
{
  if (wxDisplay::GetCount() == 0)
    return wxRect();
  int index = wxNOT_FOUND;
  // A shown window outside every display also yields wxNOT_FOUND, so the climb goes on to its
  // parent.
  for (const wxWindow *shown = window; shown && index == wxNOT_FOUND; shown = shown->GetParent())
    if (shown->IsShownOnScreen())
      index = wxDisplay::GetFromWindow(shown);
  return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

wxSize FrameOf(const wxWindow *window)
{
  if (!window)
    return wxSize(0, 0);
  const wxSize frame = window->GetSize() - window->GetClientSize();
  // Each axis is clamped alone: -2 by 30 becomes 0 by 30.
  return wxSize(std::max(0, frame.x), std::max(0, frame.y));
}
