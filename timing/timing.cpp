#include "timing/timing.h"

#include "zelwerk3/zelwerk3.h"

namespace zw {

uint32_t StopwatchElapsed(Stopwatch &watch, uint32_t now, uint32_t flags) {
  const uint32_t elapsed = now - watch.start;
  if (flags & TIME_RESTART) watch.start = now;
  return elapsed;
}

uint32_t TimerAdvance(PeriodTimer &timer, uint32_t now, uint32_t interval, uint32_t flags) {
  if (interval == 0) {
    timer.count = 0;
    timer.base = now;
    return 0;
  }
  if (flags & TIMER_RESET) timer.count = 0;
  const uint32_t periods = (now - timer.base) / interval;
  timer.count += periods;
  // periods * interval never exceeds now - base, so this cannot wrap.
  timer.base += periods * interval;
  return timer.count;
}

uint32_t CounterStep(uint32_t &counter, uint32_t flags) {
  const uint32_t before = counter;
  if (flags & COUNTER_RESET)
    counter = 0;
  else if (flags & COUNTER_STEP)
    ++counter;
  return before;
}

namespace {
// Shared by every thread of the process and deliberately unguarded: the
// timing exports are called from one thread at a time.
Stopwatch g_watch;
PeriodTimer g_timer;
uint32_t g_counter = 0;
}  // namespace

void ResetTimingState() {
  g_watch = Stopwatch{};
  g_timer = PeriodTimer{};
  g_counter = 0;
}

}  // namespace zw

using namespace zw;

extern "C" {

uint32_t ZELAPI ZelTime(uint32_t flags) {
  if (!g_watch.started) {
    g_watch.start = GetTickCount();
    g_watch.started = true;
  }
  return StopwatchElapsed(g_watch, GetTickCount(), flags);
}

uint32_t ZELAPI ZelTimer(uint32_t interval, uint32_t flags) {
  if (!g_timer.started) {
    g_timer.base = GetTickCount();
    g_timer.started = true;
  }
  return TimerAdvance(g_timer, GetTickCount(), interval, flags);
}

uint32_t ZELAPI ZelCounter(uint32_t flags) { return CounterStep(g_counter, flags); }

}  // extern "C"
