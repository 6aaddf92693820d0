// FileSizeName: the size category's name, formatted once per filed photo.
#include "catalogue/sizename.h"

#include <stdio.h>

wxString FileSizeName(uint64_t bytes)
{
  // Exact: a division by a power of two.
  const double megabytes = static_cast<double>(bytes) / 1024.0 / 1024.0;
  // The narrow printf of the C library writes the same digits and the same
  // decimal point as the wide one behind wxString::Format, in a fraction of
  // its time (no format string converted, no wide buffer grown).  The
  // longest such text is "1.8e+13 MB", well inside the buffer.  A locale
  // whose decimal point is no ASCII character gives bytes in its own
  // encoding, which are left to the toolkit's wide printf to get right.
  char text[32];
  const int length = snprintf(text, sizeof text, "%.2g MB", megabytes);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof text)
    return wxString::Format("%.2g MB", megabytes);
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80)
      return wxString::Format("%.2g MB", megabytes);
  return wxString::FromAscii(text, static_cast<size_t>(length));
}
