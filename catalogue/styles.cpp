// The six category styles: their default tables and their loading from the
// settings group "Styles".
#include "catalogue/kivora.h"
#include "settings/settings.h"

#include <wx/confbase.h>

static_assert(STYLE_COUNT == settings::kStyleKindCount,
              "one settings group per category style");

// The tables are the settings keys' own defaults, so the stored keys and the
// styles can never disagree.
const char *const g_styleKinds[STYLE_COUNT] = {
    settings::kStyleKeys[0].kind, settings::kStyleKeys[1].kind, settings::kStyleKeys[2].kind,
    settings::kStyleKeys[3].kind, settings::kStyleKeys[4].kind, settings::kStyleKeys[5].kind};
const bool g_styleDefaultBold[STYLE_COUNT] = {
    settings::kStyleKeys[0].bold.def, settings::kStyleKeys[1].bold.def,
    settings::kStyleKeys[2].bold.def, settings::kStyleKeys[3].bold.def,
    settings::kStyleKeys[4].bold.def, settings::kStyleKeys[5].bold.def};
const char *const g_styleDefaultForeground[STYLE_COUNT] = {
    settings::kStyleKeys[0].foreground.def, settings::kStyleKeys[1].foreground.def,
    settings::kStyleKeys[2].foreground.def, settings::kStyleKeys[3].foreground.def,
    settings::kStyleKeys[4].foreground.def, settings::kStyleKeys[5].foreground.def};
const char *const g_styleDefaultBackground[STYLE_COUNT] = {
    settings::kStyleKeys[0].background.def, settings::kStyleKeys[1].background.def,
    settings::kStyleKeys[2].background.def, settings::kStyleKeys[3].background.def,
    settings::kStyleKeys[4].background.def, settings::kStyleKeys[5].background.def};

void MyKivora::LoadStyles(CategoryStyle styles[STYLE_COUNT])
{
  // Read by full paths ("Styles/Filter/Bold"), so the configuration's current
  // group is never moved.  A text that is not "#RRGGBB" gives the default
  // colour rather than an invalid one that the tree could not paint with.
  const wxConfigBase *config = wxConfigBase::Get();
  for (int i = 0; i < STYLE_COUNT; ++i) {
    const settings::StyleKeys &keys = settings::kStyleKeys[i];
    CategoryStyle &style = styles[i];
    if (config) {
      style.m_bold = settings::Read(*config, keys.bold);
      style.m_foreground = settings::Read(*config, keys.foreground);
      style.m_background = settings::Read(*config, keys.background);
    } else {
      style.m_bold = keys.bold.def;
      style.m_foreground = settings::DefaultOf(keys.foreground);
      style.m_background = settings::DefaultOf(keys.background);
    }
  }
}
