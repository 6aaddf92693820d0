/* Kivora core library: what the self-tests share to report their phases.
 * Internal to the library; nothing here is exported from the program.
 * Self-tests print through the C runtime's standard output (vprintf). */
#ifndef KIVORA_CORE_SELFTEST_H
#define KIVORA_CORE_SELFTEST_H

#include "core/alloc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* printf to standard output. */
E_INTERNAL void ESelfTestPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Prints the phase's name and returns the time it starts at (ETime). */
E_INTERNAL long double ESelfTestPhaseStart(const char *name);

/* Prints the time since `start`, as "(1.23 ms) ". */
E_INTERNAL void ESelfTestPhaseEnd(long double start);

#ifdef __cplusplus
}
#endif

#endif
