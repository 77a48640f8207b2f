// Flip, rotation and scaling through the device layer at full HD, reported
// as output pixels per second next to memcpy.
#include "support/bench_support.h"
#include "support/surfaces.h"
#include "transform/rotate.h"

namespace {

void BM_ZelFlip(benchmark::State &state) {
  const auto w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const auto flags = static_cast<uint32_t>(state.range(2));
  zwt::Surface dst(zwb::kWidth, zwb::kHeight), src(w, h);
  dst.FillRandom(1);
  src.FillRandom(2);
  for (auto _ : state) ZelFlip(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, 0, flags);
  zwb::Report(state, int64_t{w} * h);
}
BENCHMARK(BM_ZelFlip)
    ->ArgNames({"w", "h", "flags"})
    ->Args({zwb::kWidth, zwb::kHeight, EFF_MIRRORX | EFF_MIRRORY})
    ->Args({zwb::kHeight, zwb::kHeight, EFF_FLIP_TURN})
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
