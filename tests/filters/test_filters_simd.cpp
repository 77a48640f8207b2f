// The SSE2 and AVX2 twins of the neighbourhood filters against the per-pixel
// references, byte for byte: random buffers of widths 1..67 and a few long
// rows, several heights, every flag combination, keys present, absent and
// nearly matching; exhaustive over the small arithmetic domains.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "filters/blur.h"
#include "filters/blur_simd.h"
#include "filters/edge.h"
#include "filters/edge_simd.h"
#include "filters/mosaic.h"
#include "support/surfaces.h"

namespace {

struct Twin {
  const char *name;
  uint32_t feature;
};
constexpr Twin kTwins[] = {{"sse2", zw::kCpuSse2}, {"avx2", zw::kCpuAvx2}};

// Each test below runs once per twin, skipped where the CPU lacks it.
class FiltersTwin : public ::testing::TestWithParam<Twin> {
 protected:
  void SetUp() override {
    if ((zw::CpuFeaturesDetected() & GetParam().feature) == 0)
      GTEST_SKIP() << GetParam().name << " is not available on this CPU";
  }
};
INSTANTIATE_TEST_SUITE_P(Twins, FiltersTwin, ::testing::ValuesIn(kTwins),
                         [](const ::testing::TestParamInfo<Twin> &info) { return std::string(info.param.name); });

std::vector<int> Widths() {
  std::vector<int> w;
  for (int i = 1; i <= 67; ++i) w.push_back(i);
  for (int i : {127, 128, 129, 255, 700}) w.push_back(i);
  return w;
}
constexpr int kHeights[] = {1, 2, 3, 4, 5, 8};

// ---- blur ----------------------------------------------------------------

using BlurFn = void (*)(zw::PixelBuffer24, zw::PixelBuffer24, uint32_t, bool);

BlurFn BlurTwin(uint32_t feature) {
  return feature == zw::kCpuAvx2 ? zw::BlurBuffer24Avx2 : zw::BlurBuffer24Sse2;
}

// Random bytes; some pixels take the key's colour, some match it in two
// channels only, and one run of keyed pixels crosses many vector edges.
void FillBlurInput(std::vector<uint8_t> &buf, uint8_t *data, int w, int h, uint32_t key,
                   zwt::Rng &rng) {
  for (auto &b : buf) b = static_cast<uint8_t>(rng.Next());
  const size_t stride = static_cast<size_t>(zw::Stride24(w));
  const uint8_t k[3] = {static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                        static_cast<uint8_t>(key)};
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      uint8_t *p = data + static_cast<size_t>(i) * stride + 3 * static_cast<size_t>(j);
      const uint32_t r = rng.Next() % 8;
      const bool run = i == h / 2 && j >= w / 4 && j < w / 4 + 20;
      if (r == 0 || run) std::memcpy(p, k, 3);
      else if (r == 1) {
        std::memcpy(p, k, 3);
        p[rng.Next() % 3] ^= static_cast<uint8_t>(1 + rng.Next() % 255);
      }
    }
}

TEST_P(FiltersTwin, BlurMatchesReference) {
  zwt::Rng rng(101);
  const Twin &twin = GetParam();
  const BlurFn fn = BlurTwin(twin.feature);
  for (int w : Widths())
    for (int h : kHeights)
      for (bool keyOn : {false, true})
        for (size_t shift : {size_t{0}, size_t{1}}) {
          const size_t bytes = zw::Block24Bytes(w, h);
          // A byte of offset moves the rows off the vector alignment.
          std::vector<uint8_t> in(bytes + shift), want(bytes + shift, 0xCD), got(bytes + shift, 0xCD);
          const uint32_t key = rng.Next();
          FillBlurInput(in, in.data() + shift, w, h, key, rng);
          zw::BlurBuffer24Reference({in.data() + shift, w, h}, {want.data() + shift, w, h}, key, keyOn);
          fn({in.data() + shift, w, h}, {got.data() + shift, w, h}, key, keyOn);
          ASSERT_EQ(want, got) << twin.name << " " << w << "x" << h << " key " << keyOn;
        }
}

// The vector half-sum avg(x, y) - ((x | y) & 1) is (x >> 1) + (y >> 1) for
// every pair of bytes.
#if defined(ZW_FILTERS_HAVE_SSE2)
TEST(FiltersSimd, BlurHalfSumEveryBytePair) {
  using V = zw::fsimd::V128;
  for (int x = 0; x < 256; ++x)
    for (int y0 = 0; y0 < 256; y0 += 16) {
      alignas(16) uint8_t ys[16], got[16];
      for (int k = 0; k < 16; ++k) ys[k] = static_cast<uint8_t>(y0 + k);
      V::Store(got, zw::fsimd::BlurHalf<V>(V::Set8(static_cast<uint8_t>(x)), V::Load(ys)));
      for (int k = 0; k < 16; ++k) ASSERT_EQ(got[k], (x >> 1) + (ys[k] >> 1)) << x << " " << int(ys[k]);
    }
}
#endif

// ---- 32-bit kernels --------------------------------------------------------

// `lead` + w x h random words, bits 24-31 included, with nothing after them
// (so the sanitizer sees a read past the end); about one in four takes the
// colour `plant` under a random top byte (a zero one in half of those), so
// keyed pixels come in runs too.
std::vector<uint32_t> Words(int w, int h, uint32_t plant, zwt::Rng &rng, size_t lead = 0) {
  std::vector<uint32_t> v(static_cast<size_t>(w) * static_cast<size_t>(h) + lead);
  for (auto &p : v) {
    p = rng.Next();
    if (p % 4 == 0) p = (plant & zw::kColourBits) | (p & 0x100 ? p & 0xFF000000u : 0u);
  }
  return v;
}

// Keys: a random colour, a random word whose top byte stops every
// masked-pixel match, and black.
uint32_t PickKey(zwt::Rng &rng) {
  switch (rng.Next() % 3) {
    case 0: return rng.Next() & zw::kColourBits;
    case 1: return rng.Next();
    default: return 0;
  }
}

// Every combination of the given flag bits.
std::vector<uint32_t> Combinations(std::initializer_list<uint32_t> bits) {
  std::vector<uint32_t> out{0};
  for (uint32_t b : bits) {
    const size_t n = out.size();
    for (size_t k = 0; k < n; ++k) out.push_back(out[k] | b);
  }
  return out;
}

using MosaicFn = void (*)(zw::PixelBuffer, zw::PixelBuffer, int32_t, uint32_t, zw::EffectFlags);

TEST_P(FiltersTwin, MosaicMatchesReference) {
  zwt::Rng rng(202);
  const std::vector<uint32_t> flagSets =
      Combinations({EFF_COLORKEY, EFF_INVERTSRC, EFF_MIRRORX, EFF_MIRRORY});
  const Twin &twin = GetParam();
  const MosaicFn fn = twin.feature == zw::kCpuAvx2 ? zw::MosaicBufferAvx2 : zw::MosaicBufferSse2;
  for (int w : Widths())
    for (int h : {1, 2, 3, 5, 17})
      for (int block : {-3, 0, 1, 2, 3, 4, 5, 8, 9, 16, 70})
        for (uint32_t flags : flagSets) {
          // Under EFF_INVERTSRC the inverted colour meets the key.
          const uint32_t key = PickKey(rng);
          // One word of offset moves the rows off the vector alignment.
          const size_t off = static_cast<size_t>(w) & 1;
          std::vector<uint32_t> src =
              Words(w, h, flags & EFF_INVERTSRC ? zw::Invert(key) : key, rng, off);
          std::vector<uint32_t> want = Words(w, h, 0, rng), got = want;
          zw::MosaicBufferReference({want.data(), w, h}, {src.data() + off, w, h},
                                    block, key, zw::EffectFlags(flags));
          fn({got.data(), w, h}, {src.data() + off, w, h}, block, key,
             zw::EffectFlags(flags));
          ASSERT_EQ(want, got) << twin.name << " " << w << "x" << h << " block " << block << " flags "
                               << std::hex << flags << " key " << key;
        }
}

using ReliefFn = void (*)(zw::PixelBuffer, zw::PixelBuffer, uint32_t, zw::EffectFlags);
using OutlineFn = void (*)(zw::PixelBuffer, zw::PixelBuffer, uint32_t, uint32_t, zw::EffectFlags);

TEST_P(FiltersTwin, ReliefAndBumpMapMatchReference) {
  zwt::Rng rng(303);
  const std::vector<uint32_t> reliefFlags =
      Combinations({EFF_COLORKEY, EFF_RELIEF_BELOW_ABOVE, EFF_RELIEF_ABOVE_BELOW, EFF_RELIEF_LEFT_RIGHT,
                    EFF_RELIEF_RIGHT_LEFT, EFF_MIRRORX});
  struct Kernel {
    const char *name;
    ReliefFn ref, sse2, avx2;
    const std::vector<uint32_t> &flagSets;
  };
  const std::vector<uint32_t> bumpFlags = Combinations({EFF_COLORKEY, EFF_MIRRORY});
  const Kernel kernels[] = {
      {"relief", zw::ReliefBufferReference, zw::ReliefBufferSse2, zw::ReliefBufferAvx2, reliefFlags},
      {"bump", zw::BumpMapBufferReference, zw::BumpMapBufferSse2, zw::BumpMapBufferAvx2, bumpFlags},
  };
  const Twin &twin = GetParam();
  for (const Kernel &kernel : kernels) {
    const ReliefFn fn = twin.feature == zw::kCpuAvx2 ? kernel.avx2 : kernel.sse2;
    for (int w : Widths())
      for (int h : kHeights)
        for (uint32_t flags : kernel.flagSets) {
          const uint32_t key = PickKey(rng);
          const size_t off = static_cast<size_t>(w) & 1;
          std::vector<uint32_t> src = Words(w, h, key, rng, off);
          std::vector<uint32_t> want = Words(w, h, 0, rng), got = want;
          kernel.ref({want.data(), w, h}, {src.data() + off, w, h}, key, zw::EffectFlags(flags));
          fn({got.data(), w, h}, {src.data() + off, w, h}, key, zw::EffectFlags(flags));
          ASSERT_EQ(want, got) << kernel.name << " " << twin.name << " " << w << "x" << h << " flags "
                               << std::hex << flags << " key " << key;
        }
  }
}

// Every pair of destination and source bytes, in each channel position,
// with the other channels and bits 24-31 varying.
TEST_P(FiltersTwin, BumpMapEveryBytePair) {
  constexpr int w = 256, h = 256;
  std::vector<uint32_t> src(w * h), dst(w * h);
  zwt::Rng rng(404);
  const Twin &twin = GetParam();
  const ReliefFn fn = twin.feature == zw::kCpuAvx2 ? zw::BumpMapBufferAvx2 : zw::BumpMapBufferSse2;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    for (uint32_t p = 0; p < 256; ++p)
      for (uint32_t f = 0; f < 256; ++f) {
        const uint32_t noise = rng.Next() & ~(0xFFu << shift);
        dst[p * 256 + f] = (p << shift) | noise;
        src[p * 256 + f] = (f << shift) | (rng.Next() & ~(0xFFu << shift));
      }
    std::vector<uint32_t> want = dst, got = dst;
    zw::BumpMapBufferReference({want.data(), w, h}, {src.data(), w, h}, 0, zw::EffectFlags(0));
    fn({got.data(), w, h}, {src.data(), w, h}, 0, zw::EffectFlags(0));
    ASSERT_EQ(want, got) << twin.name << " shift " << shift;
  }
}

// The vector relief grey against ReliefGrey for every colour of one sample
// with the other at black and at white (so every channel sum 0 .. 1530
// occurs), and for random pairs with bits 24-31 set.
#if defined(ZW_FILTERS_HAVE_SSE2)
TEST(FiltersSimd, ReliefGreyEveryColour) {
  using V = zw::fsimd::V128;
  zwt::Rng rng(505);
  alignas(16) uint32_t p[4], n[4], got[4];
  for (uint32_t other : {0x000000u, 0xFFFFFFu, 0xFF000000u, 0x807F01u}) {
    for (uint32_t x = 0; x <= 0xFFFFFF; x += 4) {
      for (uint32_t k = 0; k < 4; ++k) p[k] = x + k, n[k] = other;
      V::Store(got, zw::fsimd::ReliefGreyV<V>(V::Load(p), V::Load(n)));
      for (uint32_t k = 0; k < 4; ++k)
        ASSERT_EQ(got[k], zw::ReliefGrey(p[k], zw::Invert(n[k]))) << std::hex << p[k] << " " << n[k];
    }
  }
  for (int r = 0; r < 100000; ++r) {
    for (uint32_t k = 0; k < 4; ++k) p[k] = rng.Next(), n[k] = rng.Next();
    V::Store(got, zw::fsimd::ReliefGreyV<V>(V::Load(p), V::Load(n)));
    for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(got[k], zw::ReliefGrey(p[k], zw::Invert(n[k])));
  }
}
#endif

TEST_P(FiltersTwin, OutlineMatchesReference) {
  zwt::Rng rng(606);
  const std::vector<uint32_t> flagSets = Combinations({EFF_COLORKEY, EFF_MIRRORX, EFF_MIRRORY});
  const Twin &twin = GetParam();
  const OutlineFn fn = twin.feature == zw::kCpuAvx2 ? zw::OutlineBufferAvx2 : zw::OutlineBufferSse2;
  for (int w : Widths())
    for (int h : kHeights)
      for (uint32_t flags : flagSets)
        for (int density = 0; density < 3; ++density) {
          // The key is compared with whole words: planted words take it
          // exactly, others only its colour.  Density 0 keys almost no
          // pixel, 1 about half, 2 nearly all.
          const uint32_t key = PickKey(rng), colour = rng.Next();
          const size_t off = static_cast<size_t>(w) & 1;
          std::vector<uint32_t> src = Words(w, h, key, rng, off);
          for (auto &v : src) {
            const uint32_t r = rng.Next() % 16;
            if ((density == 1 && r < 8) || (density == 2 && r < 15)) v = key;
            else if (density == 0 && v == key) v ^= 1;
          }
          std::vector<uint32_t> want = Words(w + 2, h + 2, 0, rng), got = want;
          zw::OutlineBufferReference({want.data(), w + 2, h + 2}, {src.data() + off, w, h}, colour, key,
                                     zw::EffectFlags(flags));
          fn({got.data(), w + 2, h + 2}, {src.data() + off, w, h}, colour, key, zw::EffectFlags(flags));
          ASSERT_EQ(want, got) << twin.name << " " << w << "x" << h << " flags " << std::hex << flags
                               << " density " << density;
        }
}

// Sizes that do not fit together leave the destination alone.
TEST_P(FiltersTwin, MismatchedSizesWriteNothing) {
  std::vector<uint32_t> src(64, 0x123456), dst(256, 0xABCDEF);
  const std::vector<uint32_t> before = dst;
  const Twin &twin = GetParam();
  const bool avx = twin.feature == zw::kCpuAvx2;
  (avx ? zw::OutlineBufferAvx2 : zw::OutlineBufferSse2)({dst.data(), 10, 10}, {src.data(), 8, 7}, 1, 0,
                                                        zw::EffectFlags(EFF_COLORKEY));
  (avx ? zw::ReliefBufferAvx2 : zw::ReliefBufferSse2)({dst.data(), 8, 8}, {src.data(), 8, 7}, 0,
                                                      zw::EffectFlags(0));
  (avx ? zw::BumpMapBufferAvx2 : zw::BumpMapBufferSse2)({dst.data(), 8, 8}, {src.data(), 7, 8}, 0,
                                                        zw::EffectFlags(0));
  (avx ? zw::MosaicBufferAvx2 : zw::MosaicBufferSse2)({dst.data(), 8, 8}, {src.data(), 8, 0}, 2, 0,
                                                      zw::EffectFlags(0));
  std::vector<uint8_t> in(64), out(64, 0x5A);
  (avx ? zw::BlurBuffer24Avx2 : zw::BlurBuffer24Sse2)({in.data(), 4, 4}, {out.data(), 4, 3}, 0, false);
  EXPECT_EQ(dst, before) << twin.name;
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0x5A)) << twin.name;
}

}  // namespace
