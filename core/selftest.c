/*
 * Prints phase names and elapsed times; the caller carries the start time between calls, so no
 * state is kept.
 */
#include "core/selftest.h"

#include <stdarg.h>
#include <stdio.h>

#include "core/scan.h"
#include "core/timer.h"

void ESelfTestPrint(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

long double ESelfTestPhaseStart(const char *name)
{
  ESelfTestPrint("%s", name);
  return ETime();
}

void ESelfTestPhaseEnd(long double start)
{
  char text[32];
  /* At most six significant digits: 0.00123 seconds gives "1.23ms". */
  EConvPhysPrec(text, sizeof text, "s", ETime() - start, 6);
  ESelfTestPrint("(%s) ", text);
}
