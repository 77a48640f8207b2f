#include "support/bench_support.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace zwb {

double MemcpyPixelsPerSecond(int32_t width, int32_t height) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The buffers stay allocated (their pages mapped) from one row to the next.
  static std::vector<uint32_t> a, b;
  if (a.size() != pixels) {
    a.assign(pixels, 1);
    b.assign(pixels, 2);
  }
  using clock = std::chrono::steady_clock;
  // Warm both buffers, then take the best of a few short timed runs.
  std::memcpy(b.data(), a.data(), pixels * 4);
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    int reps = 0;
    const auto t0 = clock::now();
    auto t1 = t0;
    do {
      std::memcpy(b.data(), a.data(), pixels * 4);
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
      ++reps;
      t1 = clock::now();
    } while (t1 - t0 < std::chrono::milliseconds(30));
    const double rate = static_cast<double>(pixels) * reps / std::chrono::duration<double>(t1 - t0).count();
    if (rate > best) best = rate;
  }
  return best;
}

void Report(benchmark::State &state, int64_t pixelsPerIteration) {
  state.SetItemsProcessed(state.iterations() * pixelsPerIteration);
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(pixelsPerIteration) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
  // Measured right after the row's own timing, so that both see the same
  // load on the machine; a rate counter of pixels / memcpy-rate is then the
  // ratio of the two rates.
  const double memcpyRate = MemcpyPixelsPerSecond();
  state.counters["memcpy_Mpix/s"] = memcpyRate / 1e6;
  state.counters["x_memcpy"] = benchmark::Counter(
      static_cast<double>(pixelsPerIteration) * static_cast<double>(state.iterations()) / memcpyRate,
      benchmark::Counter::kIsRate);
}

}  // namespace zwb
