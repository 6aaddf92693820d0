/* Kivora core library: a high-resolution clock for timing runs. */
#ifndef KIVORA_CORE_TIMER_H
#define KIVORA_CORE_TIMER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Seconds since an arbitrary fixed moment (the system's monotonic clock,
 * nanosecond resolution), in extended precision.  Successive calls never
 * decrease; differences of two calls are durations.  Not the time of day.
 * Safe on any thread; gives 0 only if the clock cannot be read, which a
 * Linux system does not allow. */
long double ETime(void);

#ifdef __cplusplus
}
#endif

#endif
