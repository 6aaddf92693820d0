#include "export/screenrect.h"

#include <algorithm>

wxRect RectOnArea(const wxRect &window, const wxRect &area)
{
  if (area.width <= 0 || area.height <= 0)
    return window;
  wxRect rect = window;
  rect.width = std::min(rect.width, area.width);
  rect.height = std::min(rect.height, area.height);
  // Cut to the area, the rectangle has room in it: each edge that sticks out
  // is brought to the area's edge.
  rect.x = std::clamp(rect.x, area.x, area.x + area.width - rect.width);
  rect.y = std::clamp(rect.y, area.y, area.y + area.height - rect.height);
  return rect;
}
