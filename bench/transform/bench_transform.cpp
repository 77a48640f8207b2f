// Flip, rotation and scaling at full HD, the kernels (scalar reference and
// the version the CPU runs) and the exports through the device layer,
// reported as output pixels per second next to memcpy.
#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

#include "core/cpu.h"
#include "support/bench_support.h"
#include "support/surfaces.h"
#include "transform/flip.h"
#include "transform/rotate.h"
#include "transform/scale.h"

namespace {

// Arguments of the kernel rows: 0 runs the reference, 1 the dispatched twin,
// 2 (scaling and rotation) the SSE2 twin whatever the CPU also has, which is
// what the 32-bit DLL runs.
constexpr int64_t kReference = 0, kTwin = 1, kSse2 = 2;

// The kernel a row runs; null (the row is skipped) for the SSE2 twin on a
// CPU without it.
template <class Fn>
Fn Kernel(int64_t which, Fn reference, Fn dispatched, Fn sse2) {
  if (which == kSse2) return (zw::CpuFeaturesDetected() & zw::kCpuSse2) != 0 ? sse2 : nullptr;
  return which == kTwin ? dispatched : reference;
}

std::vector<uint32_t> RandomWords(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> v(n);
  for (auto &p : v) p = static_cast<uint32_t>(rng());
  return v;
}

void BM_FlipKernel(benchmark::State &state) {
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const zw::EffectFlags flags(static_cast<uint32_t>(state.range(2)));
  const auto fn = state.range(3) == kTwin ? zw::FlipBuffer : zw::FlipBufferReference;
  int32_t ow = 0, oh = 0;
  zw::FlipOutputSize(w, h, flags, ow, oh);
  std::vector<uint32_t> src = RandomWords(size_t(w) * h, 1), out = RandomWords(size_t(ow) * oh, 2);
  for (auto _ : state) {
    fn(zw::PixelBuffer{out.data(), ow, oh}, zw::PixelBuffer{src.data(), w, h}, 0, flags);
    benchmark::ClobberMemory();
  }
  zwb::Report(state, int64_t{w} * h);
}
BENCHMARK(BM_FlipKernel)
    ->ArgNames({"w", "h", "flags", "twin"})
    ->ArgsProduct({{zwb::kWidth}, {zwb::kHeight}, {EFF_MIRRORX | EFF_MIRRORY, EFF_FLIP_TURN}, {kReference, kTwin}})
    ->ArgsProduct({{zwb::kHeight}, {zwb::kHeight}, {EFF_FLIP_TURN}, {kReference, kTwin}})
    // The turn with a colour key (the output read back) and with grey.
    ->ArgsProduct({{zwb::kWidth}, {zwb::kHeight}, {EFF_FLIP_TURN | EFF_COLORKEY, EFF_FLIP_TURN | EFF_GREYSRC}, {kTwin}})
    ->Unit(benchmark::kMillisecond);

void BM_ScaleKernel(benchmark::State &state) {
  const auto dw = static_cast<int32_t>(state.range(0)), dh = static_cast<int32_t>(state.range(1));
  const auto sw = static_cast<int32_t>(state.range(2)), sh = static_cast<int32_t>(state.range(3));
  const auto fn = Kernel(state.range(4), zw::ScaleBufferReference, zw::ScaleBuffer, zw::ScaleBufferSse2);
  if (fn == nullptr) {
    state.SkipWithError("no SSE2");
    return;
  }
  std::vector<uint32_t> src = RandomWords(size_t(sw) * sh, 3), dest = RandomWords(size_t(dw) * dh, 4);
  for (auto _ : state) {
    fn(zw::PixelBuffer{dest.data(), dw, dh}, zw::PixelBuffer{src.data(), sw, sh}, 0);
    benchmark::ClobberMemory();
  }
  zwb::Report(state, int64_t{dw} * dh);
}
// 2x and 0.5x (weights in 64ths: exact integers), and 1.5x (positions off
// 64ths: the twins run the reference's doubles).
BENCHMARK(BM_ScaleKernel)
    ->ArgNames({"dw", "dh", "sw", "sh", "twin"})
    ->ArgsProduct({{zwb::kWidth}, {zwb::kHeight}, {zwb::kWidth / 2}, {zwb::kHeight / 2}, {kReference, kTwin, kSse2}})
    ->ArgsProduct({{zwb::kWidth / 2}, {zwb::kHeight / 2}, {zwb::kWidth}, {zwb::kHeight}, {kReference, kTwin, kSse2}})
    ->ArgsProduct({{zwb::kWidth}, {zwb::kHeight}, {1280}, {720}, {kReference, kTwin, kSse2}})
    ->Unit(benchmark::kMillisecond);

// A 1920 x 1080 source turned by 30 degrees into its square (24-bit rows,
// or 32-bit words: the form ZelRotate draws in place); output pixels of the
// square are counted.
template <class Square>
void RotateRow(benchmark::State &state, void (*reference)(Square, zw::PixelBuffer24, double, uint32_t, zw::EffectFlags),
               void (*dispatched)(Square, zw::PixelBuffer24, double, uint32_t, zw::EffectFlags),
               void (*sse2)(Square, zw::PixelBuffer24, double, uint32_t, zw::EffectFlags)) {
  const zw::EffectFlags flags(static_cast<uint32_t>(state.range(0)));
  const auto fn = Kernel(state.range(1), reference, dispatched, sse2);
  if (fn == nullptr) {
    state.SkipWithError("no SSE2");
    return;
  }
  constexpr bool kWords = std::is_same_v<Square, zw::PixelBuffer>;
  const int32_t side = zw::RotationSide(zwb::kWidth, zwb::kHeight);
  std::vector<uint32_t> src = RandomWords(size_t(zw::Stride24(zwb::kWidth)) * zwb::kHeight / 4, 5);
  std::vector<uint32_t> square =
      RandomWords(kWords ? size_t(side) * side : size_t(zw::Stride24(side)) * side / 4 + 1, 6);
  const zw::PixelBuffer24 source{reinterpret_cast<uint8_t *>(src.data()), zwb::kWidth, zwb::kHeight};
  Square out{};
  if constexpr (kWords)
    out = Square{square.data(), side, side};
  else
    out = Square{reinterpret_cast<uint8_t *>(square.data()), side, side};
  for (auto _ : state) {
    fn(out, source, 30.0, 0, flags);
    benchmark::ClobberMemory();
  }
  zwb::Report(state, int64_t{side} * side);
}

void BM_RotateKernel(benchmark::State &state) {
  RotateRow<zw::PixelBuffer24>(state, zw::RotateBufferReference, zw::RotateBuffer, zw::RotateBufferSse2);
}
// The 32-bit forms on the whole square.
template <void (*F)(zw::PixelBuffer, zw::SquareWindow, zw::PixelBuffer24, double, uint32_t, zw::EffectFlags)>
void Whole32(zw::PixelBuffer square, zw::PixelBuffer24 src, double angle, uint32_t key, zw::EffectFlags flags) {
  F(square, zw::WholeSquare(square), src, angle, key, flags);
}
void BM_Rotate32Kernel(benchmark::State &state) {
  RotateRow<zw::PixelBuffer>(state, Whole32<zw::RotateBuffer32Reference>, Whole32<zw::RotateBuffer32>,
                             Whole32<zw::RotateBuffer32Sse2>);
}
BENCHMARK(BM_RotateKernel)
    ->ArgNames({"smooth", "twin"})
    ->ArgsProduct({{0, EFF_ROTATE_SMOOTH}, {kReference, kTwin, kSse2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate32Kernel)
    ->ArgNames({"smooth", "twin"})
    ->ArgsProduct({{0, EFF_ROTATE_SMOOTH}, {kReference, kTwin, kSse2}})
    ->Unit(benchmark::kMillisecond);

void BM_ZelFlip(benchmark::State &state) {
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const auto flags = static_cast<uint32_t>(state.range(2));
  // A full HD destination, grown where the turned rectangle is taller.
  int32_t ow = 0, oh = 0;
  zw::FlipOutputSize(w, h, zw::EffectFlags(flags), ow, oh);
  zwt::Surface dst(std::max(zwb::kWidth, ow), std::max(zwb::kHeight, oh)), src(w, h);
  dst.FillRandom(1);
  src.FillRandom(2);
  for (auto _ : state) ZelFlip(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 0, flags);
  zwb::Report(state, int64_t{w} * h);
}
BENCHMARK(BM_ZelFlip)
    ->ArgNames({"w", "h", "flags"})
    ->Args({zwb::kWidth, zwb::kHeight, EFF_MIRRORX | EFF_MIRRORY})
    ->Args({zwb::kHeight, zwb::kHeight, EFF_FLIP_TURN})
    ->Args({zwb::kWidth, zwb::kHeight, EFF_FLIP_TURN})
    ->Unit(benchmark::kMillisecond);

void BM_ZelRotate(benchmark::State &state) {
  const auto flags = static_cast<uint32_t>(state.range(0));
  const int32_t side = zw::RotationSide(zwb::kWidth, zwb::kHeight);
  zwt::Surface dst(side, side), src(zwb::kWidth, zwb::kHeight);
  dst.FillRandom(3);
  src.FillRandom(4);
  for (auto _ : state)
    ZelRotate(dst.dc(), side / 2, side / 2, zwb::kWidth, zwb::kHeight, src.dc(), 0, 0, 30.0, 0, flags);
  zwb::Report(state, int64_t{side} * side);
}
BENCHMARK(BM_ZelRotate)->ArgNames({"smooth"})->Arg(0)->Arg(EFF_ROTATE_SMOOTH)->Unit(benchmark::kMillisecond);

void BM_ZelScale(benchmark::State &state) {
  const auto dw = static_cast<int32_t>(state.range(0)), dh = static_cast<int32_t>(state.range(1));
  const auto sw = static_cast<int32_t>(state.range(2)), sh = static_cast<int32_t>(state.range(3));
  zwt::Surface dst(dw, dh), src(sw, sh);
  dst.FillRandom(5);
  src.FillRandom(6);
  for (auto _ : state) ZelScale(dst.dc(), 0, 0, dw, dh, src.dc(), 0, 0, sw, sh, 0, 0);
  zwb::Report(state, int64_t{dw} * dh);
}
BENCHMARK(BM_ZelScale)
    ->ArgNames({"dw", "dh", "sw", "sh"})
    ->Args({zwb::kWidth, zwb::kHeight, zwb::kWidth / 2, zwb::kHeight / 2})
    ->Args({zwb::kWidth / 2, zwb::kHeight / 2, zwb::kWidth, zwb::kHeight})
    ->Unit(benchmark::kMillisecond);

}  // namespace
