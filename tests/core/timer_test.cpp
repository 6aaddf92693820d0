// ETime: monotonic, and in seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/timer.h"
#include "support.h"

namespace {

using kivora::test::CoreTest;

class TimerTest : public CoreTest {};

TEST_F(TimerTest, NeverDecreases)
{
  long double previous = ETime();
  EXPECT_GT(previous, 0.0L);
  for (int i = 0; i < 10000; i++) {
    long double now = ETime();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

// Both clocks are the system's monotonic clock, so a duration measured by
// ETime lies within the one steady_clock measures around it: this pins the
// unit to seconds without any timing assumption about the machine.
TEST_F(TimerTest, CountsSeconds)
{
  using Clock = std::chrono::steady_clock;
  Clock::time_point outerStart = Clock::now();
  long double start = ETime();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  long double end = ETime();
  Clock::time_point outerEnd = Clock::now();
  double outer = std::chrono::duration<double>(outerEnd - outerStart).count();
  EXPECT_GE(static_cast<double>(end - start), 0.020 - 1e-6);
  EXPECT_LE(static_cast<double>(end - start), outer + 1e-6);
}

}  // namespace
