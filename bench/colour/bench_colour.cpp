// Colour filters at 1920 x 1080: the kernels on buffers and the exports
// through the device layer.
#include <vector>

#include "colour/hsl.h"
#include "colour/point_filters.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

constexpr int32_t kW = zwb::kWidth, kH = zwb::kHeight;
constexpr int64_t kPixels = int64_t{kW} * kH;

struct Words {
  std::vector<uint32_t> src, dst;
  Words() : src(static_cast<size_t>(kPixels)), dst(static_cast<size_t>(kPixels)) {
    zwt::Rng rng(7);
    for (size_t k = 0; k < src.size(); ++k) {
      src[k] = rng.Next();
      dst[k] = rng.Next();
    }
  }
  zw::PixelBuffer S() { return {src.data(), kW, kH}; }
  zw::PixelBuffer D() { return {dst.data(), kW, kH}; }
};

void BM_InvertKernel(benchmark::State &state) {
  Words b;
  for (auto _ : state) {
    zw::InvertBuffer(b.D(), b.S(), 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(b.dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_InvertKernel)->Unit(benchmark::kMillisecond);

void BM_GreyScaleKernel(benchmark::State &state) {
  Words b;
  for (auto _ : state) {
    zw::GreyScaleBuffer(b.D(), b.S(), 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(b.dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_GreyScaleKernel)->Unit(benchmark::kMillisecond);

void BM_HslKernel(benchmark::State &state) {
  Words b;
  const zw::ColorMatrix m = zw::HslMatrix(40.0f, 1.3f, 12.0f);
  for (auto _ : state) {
    zw::HslBuffer(b.D(), b.S(), m, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(b.dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_HslKernel)->Unit(benchmark::kMillisecond);

void BM_BrightnessKernel(benchmark::State &state) {
  const size_t bytes = static_cast<size_t>(zw::Stride24(kW)) * kH;
  std::vector<uint8_t> src(bytes), dst(bytes);
  zwt::Rng rng(9);
  for (auto &v : src) v = static_cast<uint8_t>(rng.Next());
  for (auto _ : state) {
    zw::BrightnessBuffer24({dst.data(), kW, kH}, {src.data(), kW, kH}, 60, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_BrightnessKernel)->Unit(benchmark::kMillisecond);

struct Surfaces {
  zwt::Surface dst{kW, kH}, src{kW, kH};
  Surfaces() {
    dst.FillRandom(1);
    src.FillRandom(2);
  }
};

void BM_ZelInvert(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state) ZelInvert(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelInvert)->Unit(benchmark::kMillisecond);

void BM_ZelGreyScale(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state) ZelGreyScale(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelGreyScale)->Unit(benchmark::kMillisecond);

void BM_ZelHSL(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state) ZelHSL(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 40.0f, 1.3f, 12.0f, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelHSL)->Unit(benchmark::kMillisecond);

void BM_ZelBrightness(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state)
    ZelBrightness(s.dst.dc(), s.dst.bitmap(), s.src.dc(), s.src.bitmap(), 60, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelBrightness)->Unit(benchmark::kMillisecond);

}  // namespace
