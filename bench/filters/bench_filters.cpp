// Neighbourhood filters at 1920 x 1080: the blur, relief, bump lighting,
// keyed contour and mosaic (block 8) kernels on buffers, and exports through
// the device layer.
#include <vector>

#include "filters/blur.h"
#include "filters/edge.h"
#include "filters/mosaic.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

constexpr int32_t w = zwb::kWidth, h = zwb::kHeight;
constexpr int64_t kPixels = int64_t{w} * h;

// Kernel rows come in pairs: the per-pixel reference, then the dispatched
// kernel (the fastest twin this CPU runs).
// With keyOn, one pixel in eight has the key's colour.
template <auto Fn, bool keyOn>
void BM_Blur(benchmark::State &state) {
  const size_t bytes = static_cast<size_t>(zw::Stride24(w)) * h;
  std::vector<uint8_t> in(bytes), out(bytes);
  zwt::Rng rng(3);
  for (auto &b : in) b = static_cast<uint8_t>(rng.Next());
  constexpr uint32_t key = 0x123456;  // COLORREF: bytes 0x56, 0x34, 0x12 in pixel order
  if (keyOn)
    for (int32_t i = 0; i < h; ++i)
      for (int32_t j = 0; j < w; j += 8) {
        uint8_t *p = in.data() + static_cast<size_t>(zw::Stride24(w)) * i + 3 * static_cast<size_t>(j);
        p[0] = 0x56, p[1] = 0x34, p[2] = 0x12;
      }
  for (auto _ : state) {
    Fn({in.data(), w, h}, {out.data(), w, h}, key, keyOn);
    benchmark::DoNotOptimize(out.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_Blur<zw::BlurBuffer24Reference, false>)->Name("BM_BlurKernelReference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur<zw::BlurBuffer24Sse2, false>)->Name("BM_BlurKernelSse2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur<zw::BlurBuffer24, false>)->Name("BM_BlurKernel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur<zw::BlurBuffer24Reference, true>)->Name("BM_BlurKernelKeyedReference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur<zw::BlurBuffer24, true>)->Name("BM_BlurKernelKeyed")->Unit(benchmark::kMillisecond);

void BM_ZelBlur(benchmark::State &state) {
  zwt::Surface src(w, h, 24), dst(w, h, 24);
  src.FillRandom(4);
  for (auto _ : state) ZelBlur(dst.dc(), dst.bitmap(), src.dc(), src.bitmap(), 0, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelBlur)->Unit(benchmark::kMillisecond);

void Words(std::vector<uint32_t> &v, uint32_t seed) {
  zwt::Rng rng(seed);
  v.resize(static_cast<size_t>(kPixels));
  for (auto &p : v) p = rng.Next();
}

template <auto Fn>
void BM_Relief(benchmark::State &state) {
  std::vector<uint32_t> src, dst;
  Words(src, 5);
  Words(dst, 6);
  for (auto _ : state) {
    Fn({dst.data(), w, h}, {src.data(), w, h}, 0,
       zw::EffectFlags(EFF_RELIEF_BELOW_ABOVE | EFF_RELIEF_LEFT_RIGHT));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_Relief<zw::ReliefBufferReference>)->Name("BM_ReliefKernelReference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relief<zw::ReliefBufferSse2>)->Name("BM_ReliefKernelSse2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relief<zw::ReliefBuffer>)->Name("BM_ReliefKernel")->Unit(benchmark::kMillisecond);

template <auto Fn>
void BM_BumpMap(benchmark::State &state) {
  std::vector<uint32_t> src, dst;
  Words(src, 11);
  Words(dst, 12);
  for (auto _ : state) {
    Fn({dst.data(), w, h}, {src.data(), w, h}, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_BumpMap<zw::BumpMapBufferReference>)->Name("BM_BumpMapKernelReference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BumpMap<zw::BumpMapBufferSse2>)->Name("BM_BumpMapKernelSse2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BumpMap<zw::BumpMapBuffer>)->Name("BM_BumpMapKernel")->Unit(benchmark::kMillisecond);

// The keyed contour (the unkeyed one only paints the ring): the key fills
// discs of radius 40 on a random background, so shapes have long edges.
template <auto Fn>
void BM_Outline(benchmark::State &state) {
  constexpr uint32_t key = 0x00FF00FF;
  std::vector<uint32_t> src, dst(static_cast<size_t>(w + 2) * (h + 2));
  Words(src, 13);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t dx = x % 100 - 50, dy = y % 100 - 50;
      if (dx * dx + dy * dy < 1600) src[static_cast<size_t>(y) * w + x] = key;
    }
  for (auto _ : state) {
    Fn({dst.data(), w + 2, h + 2}, {src.data(), w, h}, 0xFFFFFF, key, zw::EffectFlags(EFF_COLORKEY));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_Outline<zw::OutlineBufferReference>)->Name("BM_OutlineKernelReference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Outline<zw::OutlineBufferSse2>)->Name("BM_OutlineKernelSse2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Outline<zw::OutlineBuffer>)->Name("BM_OutlineKernel")->Unit(benchmark::kMillisecond);

void BM_ZelRelief(benchmark::State &state) {
  zwt::Surface src(w, h), dst(w, h);
  src.FillRandom(7);
  for (auto _ : state)
    ZelRelief(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 1, 0, EFF_RELIEF_BELOW_ABOVE | EFF_RELIEF_LEFT_RIGHT);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelRelief)->Unit(benchmark::kMillisecond);

void BM_ZelBumpMap(benchmark::State &state) {
  zwt::Surface src(w, h), dst(w, h);
  src.FillRandom(14);
  dst.FillRandom(15);
  for (auto _ : state) ZelBumpMap(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelBumpMap)->Unit(benchmark::kMillisecond);

// The keyed contour of a random source (key 0: a few keyed pixels) inside a
// larger destination, so the one-pixel margin fits.
void BM_ZelOutline(benchmark::State &state) {
  zwt::Surface src(w, h), dst(w + 2, h + 2);
  src.FillRandom(16);
  for (auto _ : state) ZelOutline(dst.dc(), 1, 1, w, h, src.dc(), 0, 0, 0xFFFFFF, 0, EFF_COLORKEY);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelOutline)->Unit(benchmark::kMillisecond);

template <auto Fn>
void BM_Mosaic(benchmark::State &state) {
  std::vector<uint32_t> src, dst;
  Words(src, 8);
  Words(dst, 9);
  for (auto _ : state) {
    Fn({dst.data(), w, h}, {src.data(), w, h}, 8, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_Mosaic<zw::MosaicBufferReference>)->Name("BM_MosaicKernelReference")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic<zw::MosaicBufferSse2>)->Name("BM_MosaicKernelSse2")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic<zw::MosaicBuffer>)->Name("BM_MosaicKernel")->Unit(benchmark::kMillisecond);

void BM_ZelMosaic(benchmark::State &state) {
  zwt::Surface src(w, h), dst(w, h);
  src.FillRandom(10);
  for (auto _ : state) ZelMosaic(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 8, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelMosaic)->Unit(benchmark::kMillisecond);

}  // namespace
