/*
 * Picks an English month name from a constant table and translates it anew on each call.
 */
#include "catalogue/monthname.h"

#include <wx/translation.h>

wxString GetMonthName(int month)
{
  // wxTRANSLATE only marks the literals for extraction; translating in this static table would
  // keep the first call's language.
  static const char *const names[12] = {
      wxTRANSLATE("January"), wxTRANSLATE("February"), wxTRANSLATE("March"),
      wxTRANSLATE("April"),   wxTRANSLATE("May"),      wxTRANSLATE("June"),
      wxTRANSLATE("July"),    wxTRANSLATE("August"),   wxTRANSLATE("September"),
      wxTRANSLATE("October"), wxTRANSLATE("November"), wxTRANSLATE("December")};
  // Compared as unsigned, so that negative numbers fall out too.
  if ((unsigned)month >= 12)
    return wxString();
  return wxGetTranslation(names[month]);
}
