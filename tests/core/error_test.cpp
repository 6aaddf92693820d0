// The process-wide error record: control calls, recording, message texts and
// EGetError's copy.
#include <gtest/gtest.h>

#include <string>

#include "core/store.h"
#include "support.h"

namespace kivora::test {
namespace {

using ErrorTest = CoreTest;

// Drives the error record through ESetError and reads it back as a code, as a message and as
// EGetError's copy into a caller's storage. A normal ESetError call returns the code it was given
// and, while messages are on, formats the text too. With E_MESSAGES as the format it is a control
// call that switches messages on or off. The order of calls matters: an armed allocation failure
// hits the next allocation made.
TEST_F(ErrorTest, MessagesAreOffAtStart)
{
  EXPECT_EQ(ESetError(-4, "lost %d", 1), -4);
  EXPECT_EQ(EGetError(nullptr), -4);
  char *text = EString("old");
  EXPECT_EQ(EGetError(&text), -4);
  EXPECT_STREQ(text, "old") << "nothing copied while messages are off";
  EXPECT_EQ(EStoreHead(text)->amount, 4u);
  EStoreFree(text);
}

TEST_F(ErrorTest, ControlCallSwitchesMessagesOnWithAnEmptyText)
{
  ESetError(-6, nullptr);
  // A successful control call clears the -6 recorded above as well as the text.
  EXPECT_EQ(ESetError(64, E_MESSAGES), 0);
  EXPECT_EQ(LastCode(), 0);
  EXPECT_EQ(LastMessage(), "");
  EXPECT_EQ(EStoreInit(0, 1, 1), nullptr);
  EXPECT_EQ(LastCode(), -6);
  EXPECT_EQ(LastMessage(), "Invalid item size 0\nfile store, line 51.");
}

TEST_F(ErrorTest, NegativeControlCodeAlsoSwitchesOn)
{
  // The sign of the control code does not matter: zero alone switches messages off.
  EXPECT_EQ(ESetError(-3, E_MESSAGES), 0);
  EXPECT_EQ(ESetError(-3, "%s", "grown beyond one byte"), -3);
  EXPECT_EQ(LastMessage(), "grown beyond one byte");
}

TEST_F(ErrorTest, ControlCallWithZeroSwitchesOff)
{
  MessagesOn();
  ESetError(-6, "something");
  EXPECT_EQ(ESetError(0, E_MESSAGES), 0);
  EXPECT_EQ(LastCode(), 0);
  char *text = EString("old");
  EXPECT_EQ(EGetError(&text), 0);
  EXPECT_STREQ(text, "old");
  EStoreFree(text);
}

TEST_F(ErrorTest, ControlCallThatCannotMakeTheTextLeavesMessagesOff)
{
  // The control call needs an allocation for its text, so it returns -4 instead of 0. Later codes
  // are still recorded, but EGetError leaves the destination alone.
  ECoreFailAllocation(1);
  EXPECT_EQ(ESetError(64, E_MESSAGES), -4);
  EXPECT_EQ(LastCode(), -4);
  ESetError(-6, "not recorded");
  char *text = EString("old");
  EXPECT_EQ(EGetError(&text), -6);
  EXPECT_STREQ(text, "old");
  EStoreFree(text);
}

TEST_F(ErrorTest, LaterMessageReplacesTheFirstWhole)
{
  MessagesOn();
  // Longer than its successor, so that any leftover tail would show.
  EXPECT_EQ(ESetError(-3, "a long first message %d", 12345), -3);
  EXPECT_EQ(ESetError(-6, "short"), -6);
  EXPECT_EQ(LastCode(), -6);
  EXPECT_EQ(LastMessage(), "short");
}

TEST_F(ErrorTest, NullFormatKeepsTheText)
{
  MessagesOn();
  ESetError(-6, "kept %s", "text");
  EXPECT_EQ(ESetError(-3, nullptr), -3);
  EXPECT_EQ(LastCode(), -3);
  EXPECT_EQ(LastMessage(), "kept text");
}

TEST_F(ErrorTest, GetErrorReplacesALongerTextWhole)
{
  MessagesOn();
  ESetError(-6, "new");
  char *text = EString("a much longer old text");
  EXPECT_EQ(EGetError(&text), -6);
  EXPECT_STREQ(text, "new");
  EXPECT_EQ(EStoreHead(text)->amount, 4u) << "amount is the message's";
  // The append starts from amount: with the old 23 instead of 4, the "!" would land behind the
  // terminating zero and the text would still read "new".
  EXPECT_EQ(EStringPrintf(&text, E_NPOS, "!"), 1u);
  EXPECT_STREQ(text, "new!") << "a later append is visible";
  EStoreFree(text);
}

TEST_F(ErrorTest, GetErrorGrowsTheDestination)
{
  MessagesOn();
  std::string longText(300, 'm');
  ESetError(-4, "%s", longText.c_str());
  // Starts without room, so the 300 letters and their zero force EGetError to allocate; it takes
  // the handle's address because the block may move.
  char *text = static_cast<char *>(EStoreInit(1, 0, 0));
  EXPECT_EQ(EGetError(&text), -4);
  EXPECT_EQ(std::string(text), longText);
  EStoreFree(text);
}

TEST_F(ErrorTest, GetErrorGivesTheCodeReadFirstWhenItsCopyFails)
{
  MessagesOn();
  ESetError(-6, "%s", std::string(100, 'q').c_str());
  char *text = EString("");
  // Armed after the message and the destination exist, so the failure hits EGetError's own copy.
  ECoreFailAllocation(1);
  EXPECT_EQ(EGetError(&text), -6);
  EXPECT_EQ(LastCode(), -4) << "the copy's own failure is recorded";
  EStoreFree(text);
}

TEST_F(ErrorTest, GrowthFailureWhileFormattingEndsAndStaysTheLastCode)
{
  ASSERT_EQ(ESetError(1, E_MESSAGES), 0);  // a 1-byte text: any message must grow it
  ECoreFailAllocation(1);
  EXPECT_EQ(ESetError(-6, "%s", "needs room"), -6) << "the call still gives the code it was given";
  EXPECT_EQ(LastCode(), -4) << "the growth failure is recorded: the message was not stored";
  std::string text = LastMessage();
  EXPECT_EQ(text, "") << "the first growth failed: the text stays as it was";
  // The armed failure is used up, so this message can grow the text.
  EXPECT_EQ(ESetError(-3, "%s", "works again"), -3);
  EXPECT_EQ(LastMessage(), "works again");
}

}  // namespace
}  // namespace kivora::test
