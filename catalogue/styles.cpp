// The six category styles: their default tables, taken from the settings
// keys.
#include "catalogue/styles.h"

#include "settings/settings.h"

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
