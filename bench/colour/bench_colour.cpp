// Colour filters at 1920 x 1080: the kernels on buffers (the scalar
// reference next to the twin the run-time dispatch picks) and the exports
// through the device layer.
#include <functional>
#include <vector>

#include "colour/chrome.h"
#include "colour/colour_twins.h"
#include "colour/hsl.h"
#include "colour/point_filters.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

constexpr int32_t kW = zwb::kWidth, kH = zwb::kHeight;
// Widened before the multiplication, so the product is formed in 64 bits.
constexpr int64_t kPixels = int64_t{kW} * kH;

// Source and destination words from one seeded generator. S and D build their views on demand, so
// they always point at this object's own vectors.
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

using PointKernel = std::function<void(zw::PixelBuffer, zw::PixelBuffer, uint32_t, zw::EffectFlags)>;

// One two-buffer kernel over the frame; the key is a colour of the source,
// so keyed runs take the key test (random pixels rarely match it).
void BM_Point(benchmark::State &state, PointKernel kernel, uint32_t flags) {
  Words b;
  // The low 24 bits of a pixel that is in the source, so at least that pixel carries the key
  // colour.
  const uint32_t key = b.src[12345] & 0xFFFFFFu;
  for (auto _ : state) {
    kernel(b.D(), b.S(), key, zw::EffectFlags(flags));
    benchmark::DoNotOptimize(b.dst.data());
    // Together with DoNotOptimize this makes the compiler treat the output as read, so the stores
    // of one pass cannot be dropped because the next overwrites them.
    benchmark::ClobberMemory();
  }
  zwb::Report(state, kPixels);
}

constexpr uint32_t kKeyedMirrored = EFF_COLORKEY | EFF_MIRRORX | EFF_MIRRORY;

// Built on the first kernel call and reused afterwards, so the Hsl rows time the pixel loop and
// not the matrix set-up.
const zw::ColorMatrix &BenchMatrix() {
  static const zw::ColorMatrix m = zw::HslMatrix(40.0f, 1.3f, 12.0f);
  return m;
}
// Binds the shared matrix to give the four-argument form BM_Point expects. The parameter type
// comes from HslBuffer, so the reference and the SSE2 twin must have exactly its signature.
PointKernel Hsl(decltype(&zw::HslBuffer) fn) {
  return [fn](zw::PixelBuffer d, zw::PixelBuffer s, uint32_t k, zw::EffectFlags f) { fn(d, s, BenchMatrix(), k, f); };
}
const uint8_t *ChromeTable() {
  static uint8_t table[256];
  // The comma expression fills the table while the static is initialised, which the language does
  // once; later calls only return the pointer. built exists for that side effect alone.
  static const bool built = (zw::BuildChromeTable(5, false, table), true);
  (void)built;
  return table;
}
// Same adapter as Hsl, with the 256-byte table in place of the matrix.
PointKernel Chrome(decltype(&zw::ChromeBuffer) fn) {
  return [fn](zw::PixelBuffer d, zw::PixelBuffer s, uint32_t k, zw::EffectFlags f) { fn(d, s, ChromeTable(), k, f); };
}

// Registers four rows per filter: reference and twin, each plain and then keyed with both mirrors.
// The last line has no semicolon because the use supplies it. Commas inside parentheses are fine
// in an argument, but a bare one would split it.
#define POINT_ROWS(name, reference, twin)                                                         \
  BENCHMARK_CAPTURE(BM_Point, name##_reference, reference, 0)->Unit(benchmark::kMillisecond);     \
  BENCHMARK_CAPTURE(BM_Point, name##_twin, twin, 0)->Unit(benchmark::kMillisecond);               \
  BENCHMARK_CAPTURE(BM_Point, name##_reference_keyed_mirrored, reference, kKeyedMirrored)         \
      ->Unit(benchmark::kMillisecond);                                                            \
  BENCHMARK_CAPTURE(BM_Point, name##_twin_keyed_mirrored, twin, kKeyedMirrored)->Unit(benchmark::kMillisecond)

POINT_ROWS(Invert, zw::InvertBufferReference, zw::InvertBuffer);
POINT_ROWS(Grey, zw::GreyScaleBufferReference, zw::GreyScaleBuffer);
// Inversion of the source is an extra case for the dispatched kernel only, beyond the four
// standard rows.
BENCHMARK_CAPTURE(BM_Point, Grey_twin_invertsrc, zw::GreyScaleBuffer, EFF_INVERTSRC)->Unit(benchmark::kMillisecond);
POINT_ROWS(Hsl, Hsl(zw::HslBufferReference), Hsl(zw::HslBuffer));
// Grey conversion of the source ahead of the matrix is timed for the reference, the dispatched
// kernel and the SSE2 twin, so the three can be compared.
BENCHMARK_CAPTURE(BM_Point, Hsl_reference_greysrc, Hsl(zw::HslBufferReference), EFF_GREYSRC)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Point, Hsl_twin_greysrc, Hsl(zw::HslBuffer), EFF_GREYSRC)->Unit(benchmark::kMillisecond);
// The SSE2 twin on its own (the one the 32-bit DLL runs).
BENCHMARK_CAPTURE(BM_Point, Hsl_sse2, Hsl(zw::HslBufferSse2), 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Point, Hsl_sse2_keyed_mirrored, Hsl(zw::HslBufferSse2), kKeyedMirrored)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Point, Hsl_sse2_greysrc, Hsl(zw::HslBufferSse2), EFF_GREYSRC)->Unit(benchmark::kMillisecond);
POINT_ROWS(Chrome, Chrome(zw::ChromeBufferReference), Chrome(zw::ChromeBuffer));
// The SSE2 twin (the one the 32-bit DLL runs) whatever this CPU has.
BENCHMARK_CAPTURE(BM_Point, Chrome_sse2, Chrome(zw::ChromeBufferSse2), 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Point, Chrome_sse2_keyed_mirrored, Chrome(zw::ChromeBufferSse2), kKeyedMirrored)
    ->Unit(benchmark::kMillisecond);

// In place, as the export runs it.
void BM_Monochrome(benchmark::State &state, decltype(&zw::MonochromeBuffer) fn) {
  // Only dst is used. It is not refilled between passes, so from the second pass on the kernel
  // reads its own earlier output, not random pixels.
  Words b;
  for (auto _ : state) {
    fn(b.D(), 100);
    benchmark::DoNotOptimize(b.dst.data());
    benchmark::ClobberMemory();
  }
  zwb::Report(state, kPixels);
}
BENCHMARK_CAPTURE(BM_Monochrome, reference, zw::MonochromeBufferReference)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Monochrome, twin, zw::MonochromeBuffer)->Unit(benchmark::kMillisecond);

void BM_BrightnessKernel(benchmark::State &state) {
  // This kernel works on 24-bit rows, so the size is counted in bytes, with Stride24 giving the
  // length of one row.
  const size_t bytes = static_cast<size_t>(zw::Stride24(kW)) * kH;
  std::vector<uint8_t> src(bytes), dst(bytes);
  zwt::Rng rng(9);
  // Only the source is filled; dst starts as zeros from the vector.
  for (auto &v : src) v = static_cast<uint8_t>(rng.Next());
  for (auto _ : state) {
    zw::BrightnessBuffer24({dst.data(), kW, kH}, {src.data(), kW, kH}, 60, 0, zw::EffectFlags(0));
    benchmark::DoNotOptimize(dst.data());
  }
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_BrightnessKernel)->Unit(benchmark::kMillisecond);

// A pair of device surfaces for the export rows. Each benchmark creates its own before the loop,
// so creation and filling are not timed.
struct Surfaces {
  zwt::Surface dst{kW, kH}, src{kW, kH};
  Surfaces() {
    dst.FillRandom(1);
    src.FillRandom(2);
  }
};

// Key and flags are 0, as in the plain Invert rows, so the difference from the twin shows what the
// device layer adds.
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

// Passes the same 100 as the kernel rows, but with a separate source surface.
void BM_ZelMonochrome(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state) ZelMonochrome(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 100, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelMonochrome)->Unit(benchmark::kMillisecond);

// Uses the 40, 1.3 and 12 of BenchMatrix, which makes it comparable with the plain Hsl rows.
void BM_ZelHSL(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state) ZelHSL(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 40.0f, 1.3f, 12.0f, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelHSL)->Unit(benchmark::kMillisecond);

void BM_ZelHSLRGB(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state)
    ZelHSLRGB(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 40.0f, 1.3f, 5.0f, -7.0f, 3.0f, 1.1f, 0.9f, 1.0f, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelHSLRGB)->Unit(benchmark::kMillisecond);

// The 5 is the value ChromeTable is built with, so the Chrome rows and this one apply the same
// setting.
void BM_ZelChrome(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state) ZelChrome(s.dst.dc(), 0, 0, kW, kH, s.src.dc(), 0, 0, 5, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelChrome)->Unit(benchmark::kMillisecond);

// Unlike the other exports here, this one takes each surface's bitmap beside its DC and no
// rectangle.
void BM_ZelBrightness(benchmark::State &state) {
  Surfaces s;
  for (auto _ : state)
    ZelBrightness(s.dst.dc(), s.dst.bitmap(), s.src.dc(), s.src.bitmap(), 60, 0, 0);
  zwb::Report(state, kPixels);
}
BENCHMARK(BM_ZelBrightness)->Unit(benchmark::kMillisecond);

}  // namespace
