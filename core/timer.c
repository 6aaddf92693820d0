/* Kivora core library: ETime (core/timer.h). */
#define _POSIX_C_SOURCE 199309L

#include "core/timer.h"

#include <time.h>

long double ETime(void)
{
  /* The monotonic clock never jumps with the time of day, so differences are
   * true durations; it needs no frequency to be read first. */
  struct timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    return 0.0L;
  return (long double)now.tv_sec + (long double)now.tv_nsec * 1e-9L;
}
