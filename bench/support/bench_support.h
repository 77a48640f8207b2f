// Shared pieces of the benchmarks: full-HD frames and the memcpy baseline.
//
// Every benchmark reports items as pixels, so Google Benchmark prints
// pixels per second; `Report` adds "Mpix/s" and the ratio to a hot memcpy of
// the same number of 32-bit pixels measured right after each row ("x_memcpy").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace zwb {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// Pixels per second of memcpy over width x height 32-bit pixels, measured now.
double MemcpyPixelsPerSecond(int32_t width = kWidth, int32_t height = kHeight);

// Sets items processed and the Mpix/s and x_memcpy counters.
void Report(benchmark::State &state, int64_t pixelsPerIteration);

}  // namespace zwb
