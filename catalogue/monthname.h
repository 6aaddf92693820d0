// Translated month names for the date categories.
#pragma once

#include <wx/string.h>

// The name of month `month` (0 = January ... 11 = December) in the current
// interface language, or the English name where no translation exists; empty
// for any other number.
wxString GetMonthName(int month);
