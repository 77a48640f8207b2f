// Wave, shift and psycho (linear and quadratic): the kernels on buffers and
// the exports through the device layer, at 1920 x 1080.
#include <vector>

#include "core/colour_cycle.h"
#include "animate/wave.h"
#include "core/cpu.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

// Owns two word arrays and the views the kernels take. s and d point into the vectors, so a copied
// Buffers would still refer to the original's storage. The fixed seed gives each run the same
// pixels.
struct Buffers {
  std::vector<uint32_t> src, dst;
  zw::PixelBuffer s, d;
  // dst is sized from src, which works because src is declared first and so is constructed first.
  // Widening before the product keeps it in size_t.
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

// Which loop a kernel row runs: the scalar reference, the SSE2 twin, or the
// one the library dispatches to on this CPU (AVX2 here where it has it).
enum Impl : int64_t { kReference = 0, kSse2 = 1, kDispatched = 2 };
// Indexed by Impl, so the order must match the enum's values.
const char *const kImplNames[] = {"reference", "sse2", "dispatched"};

// Returns true after reporting an error when the SSE2 twin cannot run; the caller must then return
// before its timing loop. Otherwise it labels the row with the implementation's name.
bool Skip(benchmark::State &state, int64_t impl) {
  if (impl == kSse2 && !(zw::CpuFeaturesDetected() & zw::kCpuSse2)) {
    state.SkipWithError("no SSE2");
    return true;
  }
  state.SetLabel(kImplNames[impl]);
  return false;
}

// impl, then the flags: plain rows, or keyed with a key that occurs.
void BM_WaveKernel(benchmark::State &state) {
  const int64_t impl = state.range(0);
  if (Skip(state, impl)) return;
  Buffers b(zwb::kWidth, zwb::kHeight);
  const uint32_t flags = state.range(1) ? EFF_COLORKEY : 0u;
  const uint32_t key = b.src[12345];
  // Plants the key in every seventh word, about 296,000 of the 2,073,600, so the keyed rows really
  // do keep some destination words. The key was copied out beforehand, so overwriting the source
  // does not change it.
  for (size_t k = 0; k < b.src.size(); k += 7) b.src[k] = key;
  const auto fn = impl == kReference ? zw::WaveBufferReference : impl == kSse2 ? zw::WaveBufferSse2 : zw::WaveBuffer;
  for (auto _ : state) {
    // The strength is 25 * sin(1.2) = 23.3 rows. Row 0 reads row 1, while the top row, 1079, would
    // need row 1100 and is skipped, so the run includes rows without a source.
    fn(b.d, b.s, 40, 25, 3.0f, kAngle, key, zw::EffectFlags(flags));
    benchmark::DoNotOptimize(b.dst.data());
  }
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_WaveKernel)->ArgNames({"impl", "keyed"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_ShiftKernel(benchmark::State &state) {
  const int64_t impl = state.range(0);
  if (Skip(state, impl)) return;
  Buffers b(zwb::kWidth, zwb::kHeight);
  // Built outside the loop, so only the kernel is timed.
  const zw::CycleTable t = zw::BuildCycleTable(3, 40);
  const uint32_t flags = static_cast<uint32_t>(state.range(1));
  const auto fn = impl == kReference ? zw::ShiftBufferReference : impl == kSse2 ? zw::ShiftBufferSse2 : zw::ShiftBuffer;
  for (auto _ : state) {
    fn(b.d, b.s, t, b.src[777] & 0xFFFFFF, zw::EffectFlags(flags));
    benchmark::DoNotOptimize(b.dst.data());
  }
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
// Two flag sets per implementation: none, and keying, grey, inversion and mirroring together.
BENCHMARK(BM_ShiftKernel)
    ->ArgNames({"impl", "flags"})
    ->ArgsProduct({{0, 1, 2}, {0, EFF_COLORKEY | EFF_GREYSRC | EFF_INVERTSRC | EFF_MIRRORX}})
    ->Unit(benchmark::kMillisecond);

void BM_PsychoKernel(benchmark::State &state) {
  const int64_t impl = state.range(0);
  if (Skip(state, impl)) return;
  Buffers b(zwb::kWidth, zwb::kHeight);
  const zw::CycleTable t = zw::BuildCycleTable(3, 40);
  const auto pattern = zw::CyclePatternOf(static_cast<int32_t>(state.range(1)));
  // The three functions must share one signature, or the conditional has no common pointer type.
  const auto fn = impl == kReference ? zw::PsychoBufferReference : impl == kSse2 ? zw::PsychoBufferSse2 : zw::PsychoBuffer;
  for (auto _ : state) {
    fn(b.d, b.s, t, pattern, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(b.dst.data());
  }
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_PsychoKernel)->ArgNames({"impl", "pattern"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// Source and destination use different seeds, so the two start with different pixels.
struct Surfaces {
  zwt::Surface dst{zwb::kWidth, zwb::kHeight}, src{zwb::kWidth, zwb::kHeight};
  Surfaces() {
    dst.FillRandom(1);
    src.FillRandom(2);
  }
};

// Same period, amplitude, phase and angle as the unkeyed kernel rows, so the gap to the dispatched
// row is the cost of the frame around the kernel.
void BM_ZelWave(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state)
    ZelWave(s.dst.dc(), 0, 0, zwb::kWidth, zwb::kHeight, s.src.dc(), 0, 0, 40, 25, 3.0f, kAngle, 0, 0);
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_ZelWave)->Unit(benchmark::kMillisecond);

void BM_ZelShift(benchmark::State &state) {
  Surfaces s;
  // Frequency 3 and phase 40 match the kernel row, but here the cycle table is built again on each
  // call and counts toward the time.
  for (auto _ : state)
    ZelShift(s.dst.dc(), 0, 0, zwb::kWidth, zwb::kHeight, s.src.dc(), 0, 0, 3, 40, 0, 0);
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_ZelShift)->Unit(benchmark::kMillisecond);

// The pattern number goes to the export as it is; ZelPsycho converts it with CyclePatternOf.
void BM_ZelPsycho(benchmark::State &state) {
  Surfaces s;
  const auto pattern = static_cast<int32_t>(state.range(0));
  for (auto _ : state)
    ZelPsycho(s.dst.dc(), 0, 0, zwb::kWidth, zwb::kHeight, s.src.dc(), 0, 0, 3, 40, pattern, 0, 0);
  zwb::Report(state, int64_t{zwb::kWidth} * zwb::kHeight);
}
BENCHMARK(BM_ZelPsycho)->ArgName("pattern")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
