/*
 * Runs the same reset before and after each test, so state can't leak between them, and reads back
 * what the core recorded.
 */
#include "support.h"

#include "core/random.h"
#include "core/store.h"

namespace kivora::test {

static void ResetCoreState()
{
  ECoreFailAllocation(0);
  ESetError(0, E_MESSAGES);
  ERandomReset();  // every test starts from the generators' start state
}

void CoreTest::SetUp() { ResetCoreState(); }
void CoreTest::TearDown() { ResetCoreState(); }

void MessagesOn() { ASSERT_EQ(ESetError(64, E_MESSAGES), 0); }

std::string LastMessage()
{
  char *text = EString("");
  if (text == nullptr)
    return "<no memory>";
  // Passes the handle's address, so the storage can be replaced while it is filled.
  EGetError(&text);
  std::string result = text;
  EStoreFree(text);
  return result;
}

int LastCode() { return EGetError(nullptr); }

}  // namespace kivora::test
