// Blending kernels on buffers at 1920 x 1080 (the scalar reference, the SSE2
// twin and the dispatched kernel the exports use), and the exports through
// the device layer, at 1920 x 1080 and 256 x 256.
#include <algorithm>
#include <cmath>
#include <vector>

#include "composite/alpha_blend.h"
#include "composite/blend_simd.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

constexpr int32_t kW = zwb::kWidth, kH = zwb::kHeight;
constexpr size_t kN = static_cast<size_t>(kW) * kH;

// Which implementation a kernel row runs: 0 the reference, 1 the SSE2 twin,
// 2 the dispatched kernel (the widest twin the CPU allows).
const zw::BlendKernels &Pick(benchmark::State &state) {
  switch (state.range(0)) {
    case 0: state.SetLabel("reference"); return zw::BlendKernelsReference();
    case 1:
      if (const zw::BlendKernels *k = zw::BlendKernelsSse2()) {
        state.SetLabel("sse2");
        return *k;
      }
      break;
    default: break;
  }
  state.SetLabel("dispatched");
  return zw::ActiveBlendKernels();
}

std::vector<uint32_t> Noise(uint32_t seed) {
  std::vector<uint32_t> v(kN);
  zwt::Rng rng(seed);
  for (uint32_t &p : v) p = rng.Next();
  return v;
}

// ZelAlphaBlend's kernel, one alpha; range(1) the flag word.
void BM_AlphaBlendKernel(benchmark::State &state) {
  const zw::BlendKernels &k = Pick(state);
  const auto flags = static_cast<uint32_t>(state.range(1));
  std::vector<uint32_t> src = Noise(7), dst = Noise(8);
  // With the key: about one source pixel in eight matches it.
  for (size_t i = 0; i < kN; i += 8) src[i] = (src[i] & 0xFF000000u) | 0xFF00FFu;
  const zw::PixelBuffer d{dst.data(), kW, kH}, s{src.data(), kW, kH};
  for (auto _ : state) {
    k.alphaBlend(d, s, 100, 0xFF00FF, zw::EffectFlags(flags));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, static_cast<int64_t>(kN));
}
BENCHMARK(BM_AlphaBlendKernel)
    ->ArgNames({"impl", "flags"})
    ->ArgsProduct({{0, 1, 2}, {0, EFF_COLORKEY, EFF_COLORKEY | EFF_INVERTSRC | EFF_GREYDEST | EFF_MIRRORX}})
    ->Unit(benchmark::kMillisecond);

// The same on a 1920 x 16 frame that stays in the caches: the kernel's own
// rate, without the memory system the full frame shares with the machine.
void BM_AlphaBlendKernelHot(benchmark::State &state) {
  const zw::BlendKernels &k = Pick(state);
  const auto flags = static_cast<uint32_t>(state.range(1));
  constexpr int32_t kRows = 16;
  std::vector<uint32_t> src = Noise(7), dst = Noise(8);
  for (size_t i = 0; i < kN; i += 8) src[i] = (src[i] & 0xFF000000u) | 0xFF00FFu;
  const zw::PixelBuffer d{dst.data(), kW, kRows}, s{src.data(), kW, kRows};
  for (auto _ : state) {
    k.alphaBlend(d, s, 100, 0xFF00FF, zw::EffectFlags(flags));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, int64_t{kW} * kRows);
}
BENCHMARK(BM_AlphaBlendKernelHot)
    ->ArgNames({"impl", "flags"})
    ->ArgsProduct({{0, 1, 2}, {0, EFF_COLORKEY, EFF_COLORKEY | EFF_INVERTSRC | EFF_GREYDEST | EFF_MIRRORX}});

// ZelBlendIn's kernel: words whole, in place.
void BM_BlendInKernel(benchmark::State &state) {
  const zw::BlendKernels &k = Pick(state);
  std::vector<uint32_t> src = Noise(9), dst = Noise(10);
  for (auto _ : state) {
    k.words(dst.data(), src.data(), dst.data(), kN, 100, 0xFF00FF, state.range(1) != 0);
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, static_cast<int64_t>(kN));
}
BENCHMARK(BM_BlendInKernel)->ArgNames({"impl", "keyOn"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// ZelAlphaMask's kernel: per-pixel alpha from random mask words.
void BM_AlphaMaskKernel(benchmark::State &state) {
  const zw::BlendKernels &k = Pick(state);
  const auto flags = static_cast<uint32_t>(state.range(1));
  std::vector<uint32_t> src = Noise(11), dst = Noise(12), mask = Noise(13);
  const zw::PixelBuffer d{dst.data(), kW, kH}, s{src.data(), kW, kH}, m{mask.data(), kW, kH};
  for (auto _ : state) {
    k.alphaMask(d, s, m, 0xFF00FF, zw::EffectFlags(flags));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, static_cast<int64_t>(kN));
}
BENCHMARK(BM_AlphaMaskKernel)
    ->ArgNames({"impl", "flags"})
    ->ArgsProduct({{0, 1, 2}, {0, EFF_COLORKEY | EFF_REVERSEMASK | EFF_GREYSRC | EFF_MIRRORY}})
    ->Unit(benchmark::kMillisecond);

// A soft-edged disc: alpha 255 inside radius 400, 0 outside 432, a ramp
// between (the edges of a real mask); bits 8-31 random.
std::vector<uint32_t> DiscMask(int32_t w, int32_t h) {
  std::vector<uint32_t> v = Noise(14);
  v.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double dx = x - w / 2.0, dy = y - h / 2.0;
      const double r = std::sqrt(dx * dx + dy * dy);
      const double t = std::clamp((432.0 - r) / 32.0, 0.0, 1.0);
      uint32_t &p = v[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      p = (p & 0xFFFFFF00u) | static_cast<uint32_t>(t * 255.0 + 0.5);
    }
  return v;
}

// The mask kernel on the disc (range(1) the flags), and on a 1920 x 16
// frame of random alphas that stays in the caches: the kernel's own rate,
// without the memory system that the full frame shares with everything
// else on the machine.
void BM_AlphaMaskKernelDisc(benchmark::State &state) {
  const zw::BlendKernels &k = Pick(state);
  const auto flags = static_cast<uint32_t>(state.range(1));
  std::vector<uint32_t> src = Noise(11), dst = Noise(12), mask = DiscMask(kW, kH);
  const zw::PixelBuffer d{dst.data(), kW, kH}, s{src.data(), kW, kH}, m{mask.data(), kW, kH};
  for (auto _ : state) {
    k.alphaMask(d, s, m, 0xFF00FF, zw::EffectFlags(flags));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, static_cast<int64_t>(kN));
}
BENCHMARK(BM_AlphaMaskKernelDisc)
    ->ArgNames({"impl", "flags"})
    ->ArgsProduct({{0, 1, 2}, {0, EFF_COLORKEY | EFF_REVERSEMASK | EFF_GREYSRC | EFF_MIRRORY}})
    ->Unit(benchmark::kMillisecond);

void BM_AlphaMaskKernelHot(benchmark::State &state) {
  const zw::BlendKernels &k = Pick(state);
  const auto flags = static_cast<uint32_t>(state.range(1));
  constexpr int32_t kRows = 16;
  std::vector<uint32_t> src = Noise(11), dst = Noise(12), mask = Noise(13);
  const zw::PixelBuffer d{dst.data(), kW, kRows}, s{src.data(), kW, kRows}, m{mask.data(), kW, kRows};
  for (auto _ : state) {
    k.alphaMask(d, s, m, 0xFF00FF, zw::EffectFlags(flags));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, int64_t{kW} * kRows);
}
BENCHMARK(BM_AlphaMaskKernelHot)
    ->ArgNames({"impl", "flags"})
    ->ArgsProduct({{0, 1, 2}, {0, EFF_COLORKEY | EFF_REVERSEMASK | EFF_GREYSRC | EFF_MIRRORY}});

void BM_ZelAlphaBlend(benchmark::State &state) {
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  zwt::Surface dst(w, h), src(w, h);
  dst.FillRandom(1);
  src.FillRandom(2);
  for (auto _ : state) ZelAlphaBlend(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 100, 0, 0);
  zwb::Report(state, int64_t{w} * h);
}
BENCHMARK(BM_ZelAlphaBlend)->Args({kW, kH})->Args({256, 256})->Unit(benchmark::kMillisecond);

void BM_ZelAlphaMask(benchmark::State &state) {
  zwt::Surface dst(kW, kH), src(kW, kH), mask(kW, kH);
  dst.FillRandom(1);
  src.FillRandom(2);
  mask.FillRandom(3);
  for (auto _ : state) ZelAlphaMask(dst.dc(), 0, 0, kW, kH, src.dc(), 0, 0, mask.dc(), 0, 0, 0, 0);
  zwb::Report(state, int64_t{kW} * kH);
}
BENCHMARK(BM_ZelAlphaMask)->Unit(benchmark::kMillisecond);

}  // namespace
