// Shared support for the core library's tests: a fixture that starts every test
// from a clean process-wide state, and helpers to read the error record.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/alloc.h"
#include "core/error.h"

namespace kivora::test {

// Resets the error record (messages off, last code 0), the allocator hook and
// the random generators before and after each test.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Switches messages on (with a room of 64 bytes) for the rest of the test.
void MessagesOn();

// The recorded message text ("" when messages are off).
std::string LastMessage();

// The last recorded code.
int LastCode();

}  // namespace kivora::test
