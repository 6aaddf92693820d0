/* Kivora core library: result codes and the process-wide error record.
 *
 * Error policy of the whole core library: every function reports failure by a
 * negative result code (or -1, or a null handle, where its header says so) and
 * records that code, with an optional formatted message, in one process-wide
 * error record.  A successful call never touches the record.  The record and
 * the random generators are process-wide state without locks: the library is
 * used from one thread at a time.
 *
 * Conventions shared by every family:
 * - A container is one heap block with a small header in front of its data;
 *   the caller holds the handle, the address of the first data byte.  A
 *   function that may move the block takes the address of the caller's handle
 *   (a `void *` pointing at a handle variable of any type) and writes the new
 *   handle there; the old handle is invalid after the call; use the one written
 *   back.  A function that cannot move the block takes the handle itself.
 * - Sizes, counts, indexes and lengths are size_t.  E_NPOS (all bits set, "-1")
 *   means: a text up to its terminating zero, all items from an index on, an
 *   append at the end, or a plain memory buffer as a source, as each function
 *   says.
 */
#ifndef KIVORA_CORE_ERROR_H
#define KIVORA_CORE_ERROR_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The word with all bits set. */
#define E_NPOS ((size_t)-1)

/* Result codes.  Negative codes are also recorded as the last code, except
 * E_NOTFOUND, which only says that no item could be made or found. */
enum {
  E_OK = 0,
  E_NOTFOUND = -1, /* no item could be made or found */
  E_ARG = -3,      /* argument missing, or a file could not be opened, read or written */
  E_NOMEM = -4,    /* memory could not be obtained */
  E_INVALID = -6   /* request not valid for this record, or broken structure */
};

/* The format of a control call of ESetError: switches messages on (code not 0)
 * or off (code 0). */
#define E_MESSAGES ((const char *)-1)

/* Records `code` and, while messages are on and `format` is not null, the
 * message formatted with printf conventions (replacing the previous one whole).
 * Returns `code`, so a failing function can end with `return ESetError(...)`.
 * When the message storage cannot grow for the message, the last code is that
 * failure's (-4) instead, and the message holds its previous text or the new
 * one cut off; the result is still `code`.
 *
 * With the format E_MESSAGES this is a control call: the last code becomes 0
 * and any message text is freed; a code other than 0 then switches messages on
 * with an empty text whose room is the code in bytes when positive, else 1.
 * The result is 0, or -4 when the message text could not be made (messages stay
 * off). */
int ESetError(int code, const char *format, ...);

/* ESetError with a prepared argument list. */
int EVSetError(int code, const char *format, va_list args);

/* Returns the last code.  When messages are on and `messageAddr` (the address
 * of a char storage handle) is not null, copies the whole message, terminating
 * zero included, over that char storage from index 0; the storage grows as
 * needed and its amount becomes the message's, so it holds exactly the message
 * afterwards.  When that copy fails its own code is recorded, and the result
 * is still the code read at the start. */
int EGetError(void *messageAddr);

#ifdef __cplusplus
}
#endif

#endif
