// The stopwatch, period timer and counter driven by a scripted tick count.
// Their state is process-wide: every test starts from the state at load and
// leaves it there, and the tests of this file run one after another.
#include <gtest/gtest.h>

#include <vector>

#include "support/surfaces.h"
#include "timing/timing.h"

namespace {

class Timing : public ::testing::Test {
 protected:
  void SetUp() override { zw::ResetTimingState(); }
  void TearDown() override { zw::ResetTimingState(); }
  zwt::TickOverride ticks;
};

struct Step {
  uint32_t tick, argument, flags, want;
};

// ZelTime steps: argument unused.
void RunTime(const std::vector<Step> &script) {
  for (size_t k = 0; k < script.size(); ++k) {
    zwt::TickOverride::Set(script[k].tick);
    EXPECT_EQ(ZelTime(script[k].flags), script[k].want) << "step " << k;
  }
}

// ZelTimer steps: argument is the interval.
void RunTimer(const std::vector<Step> &script) {
  for (size_t k = 0; k < script.size(); ++k) {
    zwt::TickOverride::Set(script[k].tick);
    EXPECT_EQ(ZelTimer(script[k].argument, script[k].flags), script[k].want) << "step " << k;
  }
}

TEST_F(Timing, StopwatchScripts) {
  const std::vector<std::vector<Step>> scripts = {
      // Measured from the first call, not from tick 0; restart moves the start.
      {{5000, 0, 0, 0}, {5100, 0, 0, 100}, {5400, 0, 0, 400}, {6000, 0, TIME_RESTART, 1000},
       {6250, 0, 0, 250}, {6300, 0, 0xFFFFFFFE, 300}, {6400, 0, 0xFFFFFFFF, 400}, {6410, 0, 0, 10}},
      // Across the wrap of the tick count.
      {{0xFFFFFF00u, 0, 0, 0}, {0x00000100u, 0, 0, 512}, {0x00000200u, 0, TIME_RESTART, 768},
       {0x00000201u, 0, 0, 1}},
  };
  for (const auto &script : scripts) {
    zw::ResetTimingState();
    RunTime(script);
  }
}

// The first call reads the tick twice: with a count that advances on every
// read it reports that step.
uint32_t g_stepping = 0;
uint32_t SteppingTicks() { return g_stepping += 7; }

TEST_F(Timing, StopwatchFirstCallReadsTwice) {
  g_stepping = 1000;
  ZelGdiSetTickSource(SteppingTicks);
  EXPECT_EQ(ZelTime(0), 7u);   // start 1007, now 1014
  EXPECT_EQ(ZelTime(0), 14u);  // now 1021
  ZelGdiSetTickSource(nullptr);
}

TEST_F(Timing, TimerScripts) {
  const uint32_t kNegative = static_cast<uint32_t>(-1000);
  const std::vector<std::vector<Step>> scripts = {
      // 300, 600, 900, 1200 and 2100 ms after the first call.
      {{10000, 1000, 0, 0}, {10300, 1000, 0, 0}, {10600, 1000, 0, 0}, {10900, 1000, 0, 0},
       {11200, 1000, 0, 1}, {12100, 1000, 0, 2}},
      // After the call at 1200 the base stands at 1000, so 2000 completes a period.
      {{0, 1000, 0, 0}, {1200, 1000, 0, 1}, {2000, 1000, 0, 2}, {2999, 1000, 0, 2}},
      // Reset 2500 ms after the base: 2, and the base moves on by 2000.
      {{0, 1000, 0, 0}, {3500, 1000, 0, 3}, {5500, 1000, TIMER_RESET, 2}, {5999, 1000, 0, 2},
       {6000, 1000, 0, 3}, {7000, 1000, 0xFFFFFFFE, 4}},
      // Interval 0 clears the count and restarts the base at now, any flags.
      {{0, 1000, 0, 0}, {2500, 1000, 0, 2}, {2600, 0, 0, 0}, {3599, 1000, 0, 0}, {3600, 1000, 0, 1},
       {9000, 0, TIMER_RESET, 0}, {9999, 1000, 0, 0}, {10000, 1000, 0, 1}},
      // A negative interval is a period of 2^32 - 1000 ms: the count stays and
      // the base does not move (apart from the reset of the count).
      {{0, 1000, 0, 0}, {3000, 1000, 0, 3}, {100000, kNegative, 0, 3}, {100001, kNegative, TIMER_RESET, 0},
       {103000, 1000, 0, 100}},
      // Across the wrap: 512 ms give 5 periods of 100, the base moves over
      // the wrap to 0xF4, and 204 ms later two more are done.
      {{0xFFFFFF00u, 100, 0, 0}, {0x00000100u, 100, 0, 5}, {0x000001C0u, 100, 0, 7}},
  };
  for (const auto &script : scripts) {
    zw::ResetTimingState();
    RunTimer(script);
  }
}

// Stopwatch and timer keep separate state.
TEST_F(Timing, StopwatchAndTimerIndependent) {
  zwt::TickOverride::Set(100);
  EXPECT_EQ(ZelTime(0), 0u);
  zwt::TickOverride::Set(600);
  EXPECT_EQ(ZelTimer(1000, 0), 0u);  // base taken now, at 600
  zwt::TickOverride::Set(1100);
  EXPECT_EQ(ZelTime(TIME_RESTART), 1000u);
  EXPECT_EQ(ZelTimer(0, 0), 0u);     // base to 1100
  zwt::TickOverride::Set(2100);
  EXPECT_EQ(ZelTime(0), 1000u);
  EXPECT_EQ(ZelTimer(1000, 0), 1u);
}

TEST_F(Timing, Counter) {
  const std::vector<Step> script = {
      {0, 0, COUNTER_STEP, 0}, {0, 0, COUNTER_STEP, 1}, {0, 0, COUNTER_STEP, 2}, {0, 0, 0, 3},
      {0, 0, COUNTER_RESET | COUNTER_STEP, 3}, {0, 0, 0, 0}, {0, 0, 0xFFFFFFFCu, 0},
      {0, 0, 0xFFFFFFFEu, 0}, {0, 0, 0xFFFFFFFEu, 1}, {0, 0, COUNTER_RESET, 2}, {0, 0, 0, 0},
  };
  for (size_t k = 0; k < script.size(); ++k) EXPECT_EQ(ZelCounter(script[k].flags), script[k].want) << k;
}

// The 32-bit counts wrap.
TEST(TimingState, CountsWrap) {
  uint32_t counter = 0xFFFFFFFFu;
  EXPECT_EQ(zw::CounterStep(counter, COUNTER_STEP), 0xFFFFFFFFu);
  EXPECT_EQ(counter, 0u);
  zw::PeriodTimer timer{true, 0, 0xFFFFFFFFu};
  EXPECT_EQ(zw::TimerAdvance(timer, 250, 100, 0), 1u);
  EXPECT_EQ(timer.base, 200u);
}

}  // namespace
