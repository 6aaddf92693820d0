// The name of a file's size category under "File/Size".
#pragma once

#include <cstdint>

#include <wx/string.h>

// `bytes` in megabytes (1,048,576 bytes) with two significant digits and the
// unit, as printf's "%.2g MB" writes it in the present numeric locale:
// "2.5 MB", "12 MB", "0.35 MB", "1e+02 MB", "9.5e-07 MB" (a decimal comma
// where the locale has one).  0 gives "0 MB"; the caller files no photo of
// unknown size.  Never fails.
wxString FileSizeName(uint64_t bytes);
