#include "core/error.h"

#include <string.h>

#include "core/store.h"

/* The process-wide error record. */
static int s_lastCode;
static char *s_message;  /* char storage, present only while messages are on */
static int s_formatting; /* set while a message is being formatted */

int ESetError(int code, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int result = EVSetError(code, format, args);
  va_end(args);
  return result;
}

/* Control call: messages off, or on with an empty text of the given room. */
static int SwitchMessages(int code)
{
  s_lastCode = 0;
  EStoreFree(s_message);
  s_message = NULL;
  if (code == 0)
    return 0;
  char *text = EStoreInit(1, 1, code > 0 ? (size_t)code : 1);
  if (text == NULL)
    return s_lastCode; /* EStoreInit has recorded -4; messages stay off */
  text[0] = '\0';
  s_message = text;
  return 0;
}

int EVSetError(int code, const char *format, va_list args)
{
  if (format == E_MESSAGES)
    return SwitchMessages(code);
  s_lastCode = code;
  /* Formatting may grow the message and that growth may fail and record its
   * own error: such a nested call only records its code, so the chain ends;
   * the message then holds its previous text or the new one cut off.  That
   * code (-4) stays the last one, so a caller can tell that the message is
   * not the one asked for; the result is still `code`. */
  if (format != NULL && s_message != NULL && !s_formatting) {
    s_formatting = 1;
    EStringVPrintf(&s_message, 0, format, args);
    s_formatting = 0;
  }
  return code;
}

int EGetError(void *messageAddr)
{
  int code = s_lastCode;
  if (s_message != NULL && messageAddr != NULL) {
    /* Replace the destination's text whole: copying over index 0 keeps the
     * amount of a longer old text, so set the amount to the message's. */
    if (EStoreCopy(messageAddr, 0, s_message, 0, E_NPOS) == 0) {
      void *dest;
      memcpy(&dest, messageAddr, sizeof dest);
      EStoreHeader *head = EStoreHead(dest);
      head->amount = EStoreHead(s_message)->amount / head->itemSize;
    }
  }
  return code;
}
