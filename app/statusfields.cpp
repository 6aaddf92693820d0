#include "app/statusfields.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Takes up to `excess` pixels from `fields` of `widths`, one at a time from
// the widest of them, none below `floor`; returns what is still to take.
int TakeFromWidest(std::array<int, 5> &widths, std::initializer_list<int> fields, int floor, int excess)
{
  while (excess > 0) {
    int widest = -1;
    for (int field : fields)
      if (widths[field] > floor && (widest < 0 || widths[field] > widths[widest]))
        widest = field;
    if (widest < 0)
      break;
    --widths[widest];
    --excess;
  }
  return excess;
}

} // namespace

std::array<int, 5> FitStatusFields(const std::array<int, 5> &wanted, int room, int labelLeast, int least)
{
  if (room <= 0)
    return wanted;
  std::array<int, 5> widths = wanted;
  int excess = std::max(0, least) - room;
  for (int field = 1; field < 5; ++field)
    excess += widths[field];
  excess = TakeFromWidest(widths, {1, 3}, std::max(labelLeast, least), excess);
  excess = TakeFromWidest(widths, {1, 3}, least, excess);
  TakeFromWidest(widths, {2, 4}, least, excess);
  return widths;
}
