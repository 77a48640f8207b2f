// Cross-fading pictures in memory, and drawing a keyed sprite through a
// FastMask against ZelAlphaBlend's keyed copy of the same sprite, at
// 1920 x 1080.
#include <vector>

#include "composite/picture_blend.h"
#include "support/bench_support.h"
#include "support/surfaces.h"

namespace {

constexpr int32_t kW = zwb::kWidth, kH = zwb::kHeight;

// A sprite of random colours with about a quarter of its pixels keyed.
constexpr uint32_t kKey = 0xFF00FF;
// Keys a pixel when the low two bits of a random number are 0, one value in four. The seeds are
// fixed, so the FastMask and ZelAlphaBlend rows draw the same sprite and their times can be
// compared.
void FillSprite(zwt::Surface &s) {
  s.FillRandom(11, true);
  zwt::Rng rng(12);
  for (int32_t y = 0; y < s.height(); ++y)
    for (int32_t x = 0; x < s.width(); ++x)
      if ((rng.Next() & 3) == 0) s.Set(x, y, kKey);
}

// The kernel alone, on plain vectors with a constant alpha of 100. The result goes to a third
// buffer, so each pass blends the same two inputs.
void BM_BlendPictureWords(benchmark::State &state) {
  const size_t n = static_cast<size_t>(kW) * kH;
  std::vector<uint32_t> a(n), b(n), out(n);
  zwt::Rng rng(3);
  for (size_t k = 0; k < n; ++k) {
    a[k] = rng.Next();
    b[k] = rng.Next();
  }
  for (auto _ : state) {
    zw::BlendPictureWords(a.data(), b.data(), out.data(), n, 100);
    benchmark::DoNotOptimize(out.data());
  }
  zwb::Report(state, static_cast<int64_t>(n));
}
BENCHMARK(BM_BlendPictureWords)->Unit(benchmark::kMillisecond);

void BM_ZelxBlendPictures(benchmark::State &state) {
  zwt::Surface a(kW, kH), b(kW, kH), dst(kW, kH);
  a.FillRandom(1);
  b.FillRandom(2);
  Picture *first = ZelxCreatePicture(a.dc(), 0, 0, kW, kH);
  Picture *second = ZelxCreatePicture(b.dc(), 0, 0, kW, kH);
  // Made without a source DC: this picture only receives the blend, so it needs no pixels from a
  // surface.
  Picture *out = ZelxCreatePicture(nullptr, 0, 0, kW, kH);
  int32_t alpha = 0;
  for (auto _ : state) {
    // alpha runs from 0 to 253, so the call gets 1 to 254 and then starts again at 1; 0 and 255
    // are left out.
    ZelxBlendPictures(dst.dc(), 0, 0, first, second, out, 1 + alpha);
    alpha = (alpha + 1) % 254;  // every general-path alpha, no fast path
  }
  zwb::Report(state, int64_t{kW} * kH);
  // The three pictures belong to this function and are released once, after the timing loop has
  // ended.
  for (Picture *p : {first, second, out}) ZelxDeletePicture(p);
}
BENCHMARK(BM_ZelxBlendPictures)->Unit(benchmark::kMillisecond);

void BM_ZelxFastMask(benchmark::State &state) {
  zwt::Surface sprite(kW, kH), dst(kW, kH);
  FillSprite(sprite);
  dst.FillRandom(4);
  // Built once before the loop, so the row shows the cost of drawing alone; BM_ZelxCreateFastMask
  // times the building.
  FastMask *m = ZelxCreateFastMask(sprite.dc(), 0, 0, kW, kH, 0, 0, kKey, EFF_COLORKEY);
  for (auto _ : state) ZelxFastMask(dst.dc(), 0, 0, m, 0);
  zwb::Report(state, int64_t{kW} * kH);
  ZelxDeleteMask(m);
}
BENCHMARK(BM_ZelxFastMask)->Unit(benchmark::kMillisecond);

// Alpha 255 with the key on makes this a keyed copy, the counterpart of drawing through the mask.
void BM_ZelAlphaBlendKeyed(benchmark::State &state) {
  zwt::Surface sprite(kW, kH), dst(kW, kH);
  FillSprite(sprite);
  dst.FillRandom(4);
  for (auto _ : state) ZelAlphaBlend(dst.dc(), 0, 0, kW, kH, sprite.dc(), 0, 0, 255, kKey, EFF_COLORKEY);
  zwb::Report(state, int64_t{kW} * kH);
}
BENCHMARK(BM_ZelAlphaBlendKeyed)->Unit(benchmark::kMillisecond);

void BM_ZelxCreateFastMask(benchmark::State &state) {
  zwt::Surface sprite(kW, kH);
  FillSprite(sprite);
  // Each mask is deleted in the iteration that creates it, so masks do not pile up; the time
  // covers both creation and deletion.
  for (auto _ : state) ZelxDeleteMask(ZelxCreateFastMask(sprite.dc(), 0, 0, kW, kH, 0, 0, kKey, EFF_COLORKEY));
  zwb::Report(state, int64_t{kW} * kH);
}
BENCHMARK(BM_ZelxCreateFastMask)->Unit(benchmark::kMillisecond);

}  // namespace
