// Category display styles: six of them, one per kind of category, stored in
// the settings group "Styles".
#pragma once

#include <wx/colour.h>

struct CategoryStyle {
  wxColour m_background; // item background
  wxColour m_foreground; // item text colour
  bool m_bold = false;   // bold item text
};

enum {
  STYLE_LOCATION, // program-made categories no other style claims
  STYLE_FILTER,   // in the show list
  STYLE_NORMAL,   // plain categories
  STYLE_EXCLUDE,  // in the excluding list
  STYLE_AUTO,     // automatic categories
  STYLE_LOST,     // the "Lost" category
  STYLE_COUNT
};

// The settings group of each kind below "Styles" ("Location", "Filter", ...).
extern const char *const g_styleKinds[STYLE_COUNT];
extern const bool g_styleDefaultBold[STYLE_COUNT];
extern const char *const g_styleDefaultForeground[STYLE_COUNT]; // "#RRGGBB"
extern const char *const g_styleDefaultBackground[STYLE_COUNT];
