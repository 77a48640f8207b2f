// Wave, shift and psycho (linear and quadratic): the kernels on buffers and
// the exports through the device layer, at 1920 x 1080.
#include <vector>

#include "animate/colour_cycle.h"
#include "animate/wave.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

struct Buffers {
  std::vector<uint32_t> src, dst;
  zw::PixelBuffer s, d;
  Buffers(int32_t w, int32_t h) : src(size_t(w) * size_t(h)), dst(src.size()) {
    zwt::Rng rng(7);
    for (size_t k = 0; k < src.size(); ++k) {
      src[k] = rng.Next();
      dst[k] = rng.Next();
    }
    s = {src.data(), w, h};
    d = {dst.data(), w, h};
  }
};

constexpr double kAngle = 1.2;

void BM_WaveKernel(benchmark::State &state) {
  Buffers b(zwb::kWidth, zwb::kHeight);
  for (auto _ : state) {
    zw::WaveBuffer(b.d, b.s, 40, 25, 3.0f, kAngle, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(b.dst.data());
  }
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_WaveKernel)->Unit(benchmark::kMillisecond);

void BM_ShiftKernel(benchmark::State &state) {
  Buffers b(zwb::kWidth, zwb::kHeight);
  const zw::CycleTable t = zw::BuildCycleTable(3, 40);
  for (auto _ : state) {
    zw::ShiftBuffer(b.d, b.s, t, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(b.dst.data());
  }
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_ShiftKernel)->Unit(benchmark::kMillisecond);

void BM_PsychoKernel(benchmark::State &state) {
  Buffers b(zwb::kWidth, zwb::kHeight);
  const zw::CycleTable t = zw::BuildCycleTable(3, 40);
  const auto pattern = zw::CyclePatternOf(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    zw::PsychoBuffer(b.d, b.s, t, pattern, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(b.dst.data());
  }
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_PsychoKernel)->ArgName("pattern")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct Surfaces {
  zwt::Surface dst{zwb::kWidth, zwb::kHeight}, src{zwb::kWidth, zwb::kHeight};
  Surfaces() {
    dst.FillRandom(1);
    src.FillRandom(2);
  }
};

void BM_ZelWave(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state)
    ZelWave(s.dst.dc(), 0, 0, zwb::kWidth, zwb::kHeight, s.src.dc(), 0, 0, 40, 25, 3.0f, kAngle, 0, 0);
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_ZelWave)->Unit(benchmark::kMillisecond);

void BM_ZelShift(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state)
    ZelShift(s.dst.dc(), 0, 0, zwb::kWidth, zwb::kHeight, s.src.dc(), 0, 0, 3, 40, 0, 0);
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_ZelShift)->Unit(benchmark::kMillisecond);

void BM_ZelPsycho(benchmark::State &state) {
  Surfaces s;
  const auto pattern = static_cast<int32_t>(state.range(0));
  for (auto _ : state)
    ZelPsycho(s.dst.dc(), 0, 0, zwb::kWidth, zwb::kHeight, s.src.dc(), 0, 0, 3, 40, pattern, 0, 0);
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_ZelPsycho)->ArgName("pattern")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
