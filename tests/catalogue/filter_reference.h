// The filter of shown photos as its rule reads, written out plainly (every
// ancestor of every category a photo holds, every category of the two
// lists), for the tests that compare the catalogue's quicker rebuilds of
// the shown list with it.
#pragma once

#include <set>
#include <vector>

#include "catalogue/kivora.h"

namespace kivora::test {

// Whether `photo` passes the catalogue's show list and excluding list
// (categories with CAT_FILTER and CAT_EXCLUDE, in m_categories), in the
// modes m_showAll and m_excludeAll: a photo carries a category when it holds
// it or a category below it; with no show list every photo passes it.
inline bool ReferenceFilterPasses(const MyKivora &kivora, const MyKivoraItem *photo)
{
  std::vector<const MyCategory *> show, exclude;
  for (const MyCategory *c : kivora.m_categories) {
    if (c->m_flags & CAT_FILTER)
      show.push_back(c);
    else if (c->m_flags & CAT_EXCLUDE)
      exclude.push_back(c);
  }
  std::set<const MyCategory *> carried;
  for (const MyCategory *held : photo->m_categories)
    for (const MyCategory *c = held; c; c = c->m_parent)
      carried.insert(c);
  size_t shownTicks = 0, excludeTicks = 0;
  for (const MyCategory *c : show)
    shownTicks += carried.count(c);
  for (const MyCategory *c : exclude)
    excludeTicks += carried.count(c);
  const bool passes = show.empty() || (kivora.m_showAll ? shownTicks == show.size() : shownTicks > 0);
  const bool excluded = !exclude.empty() && (kivora.m_excludeAll ? excludeTicks == exclude.size() : excludeTicks > 0);
  return passes && !excluded;
}

} // namespace kivora::test
