// The shared colour kernels over a full-HD frame.
#include <vector>

#include "core/colour_kernels.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

// Fills n words with the generator's whole output, top byte included; the seed parameter lets a
// caller give source and destination different contents.
std::vector<uint32_t> Noise(size_t n, uint32_t seed) {
  zwt::Rng rng(seed);
  std::vector<uint32_t> v(n);
  for (auto &p : v) p = rng.Next();
  return v;
}

// Blends into the buffer it reads, so from the second iteration on the input is the previous
// blend, not the initial noise, while src stays fixed.
void BM_BlendColorRow(benchmark::State &state) {
  const auto alpha = static_cast<uint32_t>(state.range(0));
  const size_t n = size_t{zwb::kWidth} * zwb::kHeight;
  const auto src = Noise(n, 1);
  auto dst = Noise(n, 2);
  for (auto _ : state) {
    for (size_t k = 0; k < n; ++k) dst[k] = zw::BlendColor(dst[k], src[k], alpha);
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, static_cast<int64_t>(n));
}
BENCHMARK(BM_BlendColorRow)->Arg(100)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_GreyOf(benchmark::State &state) {
  const size_t n = size_t{zwb::kWidth} * zwb::kHeight;
  auto dst = Noise(n, 3);
  for (auto _ : state) {
    // In place as well: after the first pass GreyOf reads its own earlier results.
    for (size_t k = 0; k < n; ++k) dst[k] = zw::GreyOf(dst[k]);
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, static_cast<int64_t>(n));
}
BENCHMARK(BM_GreyOf)->Unit(benchmark::kMillisecond);

}  // namespace
