// MyKivora::LoadStyles: the six category styles from the settings group
// "Styles".
#include "catalogue/kivora.h"

#include <wx/confbase.h>

#include "settings/settings.h"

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
