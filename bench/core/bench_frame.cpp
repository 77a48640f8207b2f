// The frame around the kernels at 1920 x 1080: the two-buffer and the
// source-only frame with no kernel inside (captures and write-back only, or
// with inPlace the views of the bitmaps' rows),
// and the exports of every family through the device layer, each row also
// reporting the page faults one call costs ("faults/call", minor faults from
// getrusage).
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/device/device.h"
#include "core/frame.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

constexpr int32_t kW = zwb::kWidth, kH = zwb::kHeight;

// RUSAGE_SELF counts for the whole process since it started, all its threads included, so one
// reading means little alone; Measure subtracts two.
long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Runs `call` in the timing loop and reports pixels and faults per call.
void Measure(benchmark::State &state, int64_t pixels, const std::function<void()> &call) {
  call();  // first call outside the count: it may set up what later calls reuse
  const long before = MinorFaults();
  for (auto _ : state) call();
  // Read before Report, whose memcpy baseline may allocate and touch two full-HD buffers: 2 x
  // 8,294,400 bytes are 4050 pages of 4 KiB, which would otherwise be charged to the calls.
  const long faults = MinorFaults() - before;
  zwb::Report(state, pixels);
  // A plain counter, not a rate: 4050 faults over 10 iterations show as 405. The divisor falls
  // back to 1 if no iteration ran.
  state.counters["faults/call"] =
      static_cast<double>(faults) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}

// The three arguments are read as booleans in the order given to ArgNames below; a new order there
// needs the same change here.
void BM_RectFrame(benchmark::State &state) {
  zwt::Surface dst(kW, kH), src(kW, kH);
  dst.FillRandom(1);
  src.FillRandom(2);
  zw::FrameOptions options;
  options.zeroFill = state.range(0) != 0;
  options.overwritesDest = state.range(1) != 0;
  options.inPlace = state.range(2) != 0;
  // The frame is built, written back and destroyed within one call, so its whole lifetime is
  // timed; a frame that is not ok skips the write-back.
  Measure(state, int64_t{kW} * kH, [&] {
    zw::RectFrame frame(dst.dc(), 0, 0, kW, kH, src.dc(), 0, 0, options);
    if (frame.ok()) frame.WriteBack();
  });
}
// A base row with all three options off, then each option alone, so that a difference from the
// base belongs to one option.
BENCHMARK(BM_RectFrame)
    ->ArgNames({"zero", "overwrite", "inPlace"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_SourceFrame(benchmark::State &state) {
  zwt::Surface dst(kW, kH), src(kW, kH);
  src.FillRandom(3);
  Measure(state, int64_t{kW} * kH, [&] {
    zw::SourceFrame frame(dst.dc(), kW, kH, src.dc(), 0, 0, kW, kH, true);
    if (frame.ok()) frame.WriteBack(dst.dc(), 0, 0);
  });
}
BENCHMARK(BM_SourceFrame)->Unit(benchmark::kMillisecond);

// The device layer's 24/32-bit row conversions over a full-HD frame.
void BM_RowConversion(benchmark::State &state) {
  const bool to24 = state.range(0) != 0;
  const size_t n = size_t{kW} * kH;
  // Both buffers have four bytes per pixel so that either can hold the 32-bit side; the 24-bit
  // side then uses the first three quarters, 6,220,800 of 8,294,400 bytes.
  std::vector<uint8_t> in(n * 4), out(n * 4);
  zwt::Rng rng(8);
  for (auto &b : in) b = static_cast<uint8_t>(rng.Next());
  for (auto _ : state) {
    for (int32_t y = 0; y < kH; ++y) {
      // A pixel index, scaled to bytes by 3 or 4 below, with no padding between rows: row 1 starts
      // at pixel 1920, byte 5760 of the 24-bit buffer and byte 7680 of the 32-bit one.
      const size_t row = static_cast<size_t>(y) * kW;
      if (to24)
        zw::dev::Row32To24(in.data() + 4 * row, out.data() + 3 * row, kW);
      else
        zw::dev::Row24To32(in.data() + 3 * row, out.data() + 4 * row, kW);
    }
    benchmark::DoNotOptimize(out.data());
  }
  zwb::Report(state, static_cast<int64_t>(n));
}
BENCHMARK(BM_RowConversion)->ArgNames({"to24"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Surfaces shared by the export rows: 32-bit destination, source and mask,
// and a 24-bit pair for the bitmap exports.
struct Surfaces {
  // The seeds differ so that the filled surfaces do too; dst24 is left as its constructor made it.
  explicit Surfaces(bool bottomUp = false)
      : dst(kW, kH, 32, bottomUp), src(kW, kH, 32, bottomUp), mask(kW, kH, 32, bottomUp),
        dst24(kW, kH, 24, bottomUp), src24(kW, kH, 24, bottomUp) {
    dst.FillRandom(4);
    src.FillRandom(5);
    mask.FillRandom(6);
    src24.FillRandom(7);
  }
  zwt::Surface dst, src, mask, dst24, src24;
};

using ExportCall = void (*)(Surfaces &);

void BM_Export(benchmark::State &state, ExportCall call, int64_t pixels) {
  // Built outside Measure, so that allocating and filling five surfaces is neither timed nor
  // counted as faults. The calls share it, so each one finds what the one before left in the
  // destination.
  Surfaces s;
  Measure(state, pixels, [&] { call(s); });
}

// The same calls on bottom-up bitmaps, whose rows run forwards in memory.
void BM_ExportBottomUp(benchmark::State &state, ExportCall call, int64_t pixels) {
  Surfaces s(true);
  Measure(state, pixels, [&] { call(s); });
}

constexpr int64_t kFrame = int64_t{kW} * kH;
// The diagonal is about 2202.9, so the square is slightly wider; it has 4,862,025 pixels against
// 2,073,600 in the frame. Being a literal, it does not follow a change of kWidth or kHeight.
constexpr int64_t kSquare = int64_t{2205} * 2205;  // the rotation square of 1920 x 1080

// The calls measured on both kinds of bitmap.
void ZelAlphaBlendCall(Surfaces &s) {
  ZelAlphaBlend(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 100, 0, 0);
}
void ZelAlphaMaskCall(Surfaces &s) {
  ZelAlphaMask(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, s.mask.dc(), 0, 0, 0, 0);
}
void ZelInvertCall(Surfaces &s) {
  ZelInvert(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 0, 0);
}
void ZelGreyScaleCall(Surfaces &s) {
  ZelGreyScale(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 0, 0);
}
void ZelHSLCall(Surfaces &s) {
  ZelHSL(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 30.0f, 1.2f, 0.9f, 0, 0);
}

// The second argument only names the row, as in BM_Export/ZelAlphaBlend; the ones after it are
// passed to BM_Export as call and pixels.
BENCHMARK_CAPTURE(BM_Export, ZelAlphaBlend, ZelAlphaBlendCall, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelAlphaMask, ZelAlphaMaskCall, kFrame)->Unit(benchmark::kMillisecond);
// A lambda without captures converts to the plain function pointer ExportCall; capturing anything
// would stop this from compiling.
BENCHMARK_CAPTURE(BM_Export, ZelBlendIn, [](Surfaces &s) {
  ZelBlendIn(s.dst.dc(), 0, 0, s.src.dc(), s.src.bitmap(), 100, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelCreateFastMask, [](Surfaces &s) {
  ZelCreateFastMask(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 0xFF00FF, EFF_COLORKEY);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelInvert, ZelInvertCall, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelGreyScale, ZelGreyScaleCall, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelHSL, ZelHSLCall, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelChrome, [](Surfaces &s) {
  ZelChrome(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 3, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelBrightness24, [](Surfaces &s) {
  ZelBrightness(s.dst24.dc(), s.dst24.bitmap(), s.src24.dc(), s.src24.bitmap(), 40, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelBlur24, [](Surfaces &s) {
  ZelBlur(s.dst24.dc(), s.dst24.bitmap(), s.src24.dc(), s.src24.bitmap(), 0, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelRelief, [](Surfaces &s) {
  ZelRelief(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 1, 0, EFF_RELIEF_BELOW_ABOVE | EFF_RELIEF_LEFT_RIGHT);
}, kFrame)->Unit(benchmark::kMillisecond);
// Inset by one pixel on each side: columns 1 to 1918 of 0 to 1919 and rows 1 to 1078 of 0 to 1079.
BENCHMARK_CAPTURE(BM_Export, ZelOutline, [](Surfaces &s) {
  ZelOutline(s.dst.dc(), 1, 1, kW - 2, kH - 2, s.src.dc(), 0, 0, 0xFFFFFF, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelMosaic, [](Surfaces &s) {
  ZelMosaic(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 8, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelFlip, [](Surfaces &s) {
  ZelFlip(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 0, EFF_MIRRORX | EFF_MIRRORY);
}, kFrame)->Unit(benchmark::kMillisecond);
// A 960 x 540 part of the source fills the frame; output pixels are counted, so each source pixel
// stands for four.
BENCHMARK_CAPTURE(BM_Export, ZelScale2x, [](Surfaces &s) {
  ZelScale(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, kW / 2, kH / 2, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelRotate, [](Surfaces &s) {
  ZelRotate(s.dst.dc(), kW / 2, kH / 2, kW, kH, s.src.dc(), 0, 0, 30.0, 0, 0);
}, kSquare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelDrawStretched, [](Surfaces &s) {
  ZelDraw(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, kW / 2, kH / 2, 0, 0, 0, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelWave, [](Surfaces &s) {
  ZelWave(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 40, 12, 0.5f, 0.0, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, ZelShift, [](Surfaces &s) {
  ZelShift(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 2, 10, 0, 0);
}, kFrame)->Unit(benchmark::kMillisecond);

// The same functions and pixel counts as the BM_Export rows of the same name, so a pair differs
// only in the row order of its bitmaps.
BENCHMARK_CAPTURE(BM_ExportBottomUp, ZelAlphaBlend, ZelAlphaBlendCall, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportBottomUp, ZelAlphaMask, ZelAlphaMaskCall, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportBottomUp, ZelInvert, ZelInvertCall, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportBottomUp, ZelGreyScale, ZelGreyScaleCall, kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportBottomUp, ZelHSL, ZelHSLCall, kFrame)->Unit(benchmark::kMillisecond);

}  // namespace

