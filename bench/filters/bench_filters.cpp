// Neighbourhood filters at 1920 x 1080: the blur kernel and export, the
// relief and the mosaic (block 8), kernels on buffers and exports through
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

void BM_BlurKernel(benchmark::State &state) {
  // Sized by the stride, not by 3 * w, so that any row padding is covered; at 1920 the pixels
  // alone take 5760 bytes, already a multiple of four.
  const size_t bytes = static_cast<size_t>(zw::Stride24(w)) * h;
  std::vector<uint8_t> in(bytes), out(bytes);
  zwt::Rng rng(3);
  for (auto &b : in) b = static_cast<uint8_t>(rng.Next());
  for (auto _ : state) {
    // Each iteration reads the same noise and rewrites out, so the work does not change from one
    // to the next.
    zw::BlurBuffer24({in.data(), w, h}, {out.data(), w, h}, 0, false);
    benchmark::DoNotOptimize(out.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_BlurKernel)->Unit(benchmark::kMillisecond);

void BM_ZelBlur(benchmark::State &state) {
  // Both surfaces are 24-bit, the depth the kernel row works on, and are made before the loop so
  // that only the export is timed.
  zwt::Surface src(w, h, 24), dst(w, h, 24);
  src.FillRandom(4);
  for (auto _ : state) ZelBlur(dst.dc(), dst.bitmap(), src.dc(), src.bitmap(), 0, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelBlur)->Unit(benchmark::kMillisecond);

// Resizes v to one full frame before filling it, so callers can pass empty vectors.
void Words(std::vector<uint32_t> &v, uint32_t seed) {
  zwt::Rng rng(seed);
  v.resize(static_cast<size_t>(kPixels));
  for (auto &p : v) p = rng.Next();
}

void BM_ReliefKernel(benchmark::State &state) {
  std::vector<uint32_t> src, dst;
  Words(src, 5);
  Words(dst, 6);
  for (auto _ : state) {
    // The direction flags match those of BM_ZelRelief, so the two rows can be compared for what
    // the export adds around the kernel.
    zw::ReliefBuffer({dst.data(), w, h}, {src.data(), w, h}, 0,
                     zw::EffectFlags(EFF_RELIEF_BELOW_ABOVE | EFF_RELIEF_LEFT_RIGHT));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ReliefKernel)->Unit(benchmark::kMillisecond);

void BM_ZelRelief(benchmark::State &state) {
  zwt::Surface src(w, h), dst(w, h);
  src.FillRandom(7);
  for (auto _ : state)
    ZelRelief(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 1, 0, EFF_RELIEF_BELOW_ABOVE | EFF_RELIEF_LEFT_RIGHT);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelRelief)->Unit(benchmark::kMillisecond);

void BM_MosaicKernel(benchmark::State &state) {
  std::vector<uint32_t> src, dst;
  Words(src, 8);
  Words(dst, 9);
  for (auto _ : state) {
    // Block 8 with key and flags 0, the same values BM_ZelMosaic passes, so that these two rows
    // form a pair as well.
    zw::MosaicBuffer({dst.data(), w, h}, {src.data(), w, h}, 8, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_MosaicKernel)->Unit(benchmark::kMillisecond);

void BM_ZelMosaic(benchmark::State &state) {
  zwt::Surface src(w, h), dst(w, h);
  src.FillRandom(10);
  for (auto _ : state) ZelMosaic(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 8, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelMosaic)->Unit(benchmark::kMillisecond);

}  // namespace
