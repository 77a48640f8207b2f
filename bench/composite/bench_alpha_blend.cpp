// Constant-alpha blending: the kernel on buffers, and the export through the
// device layer, at 1920 x 1080 and 256 x 256.
#include <vector>

#include "composite/alpha_blend.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

void BM_AlphaBlendKernel(benchmark::State &state) {
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<uint32_t> src(n), dst(n);
  zwt::Rng rng(7);
  for (size_t k = 0; k < n; ++k) {
    src[k] = rng.Next();
    dst[k] = rng.Next();
  }
  const zw::PixelBuffer d{dst.data(), w, h}, s{src.data(), w, h};
  for (auto _ : state) {
    zw::AlphaBlendBuffer(d, s, 100, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, static_cast<int64_t>(n));
}
BENCHMARK(BM_AlphaBlendKernel)->Args({zwb::kWidth, zwb::kHeight})->Args({256, 256})->Unit(benchmark::kMillisecond);

void BM_ZelAlphaBlend(benchmark::State &state) {
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  zwt::Surface dst(w, h), src(w, h);
  dst.FillRandom(1);
  src.FillRandom(2);
  for (auto _ : state) ZelAlphaBlend(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 100, 0, 0);
  zwb::Report(state, int64_t{w} * h);
}
BENCHMARK(BM_ZelAlphaBlend)->Args({zwb::kWidth, zwb::kHeight})->Args({256, 256})->Unit(benchmark::kMillisecond);

}  // namespace
