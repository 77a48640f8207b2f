// The stopwatch, the period timer and the counter kept for the host, on the
// millisecond tick count.  Every tick difference is taken modulo 2^32, so an
// interval that spans the wrap of the count is measured correctly.
#pragma once

#include <cstdint>

namespace zw {

struct Stopwatch {
  bool started = false;
  uint32_t start = 0;  // tick from which time is measured
};

struct PeriodTimer {
  bool started = false;
  uint32_t base = 0;   // tick at which the unfinished period began
  uint32_t count = 0;  // whole periods so far
};

// Milliseconds from the start tick to `now`; TIME_RESTART moves the start to
// `now`.  The watch must be started.
uint32_t StopwatchElapsed(Stopwatch &watch, uint32_t now, uint32_t flags);

// Adds the whole periods of `interval` ms completed since the base and moves
// the base on by them; TIMER_RESET clears the count first.  An interval of 0
// clears the count and restarts the base at `now`.  Returns the count.  The
// timer must be started.
uint32_t TimerAdvance(PeriodTimer &timer, uint32_t now, uint32_t interval, uint32_t flags);

// Returns the counter as it was; COUNTER_RESET sets it to 0, otherwise
// COUNTER_STEP adds 1 (wrapping).
uint32_t CounterStep(uint32_t &counter, uint32_t flags);

// Puts the process-wide state of the timing exports back to its state at
// load: nothing started, counts 0.
void ResetTimingState();

}  // namespace zw
