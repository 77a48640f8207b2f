// The SSE2 and AVX2 twins of the neighbourhood filters against the per-pixel
// references, byte for byte: random buffers of widths 1..67 and a few long
// rows, several heights, every flag combination, keys present, absent and
// nearly matching; exhaustive over the small arithmetic domains.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cpu.h"
#include "filters/blur.h"
#include "filters/blur_simd.h"
#include "filters/edge.h"
#include "filters/mosaic.h"
#include "support/surfaces.h"

namespace {

struct Twin {
  const char *name;
  uint32_t feature;
};
constexpr Twin kTwins[] = {{"sse2", zw::kCpuSse2}, {"avx2", zw::kCpuAvx2}};

bool Have(uint32_t feature) { return (zw::CpuFeaturesDetected() & feature) != 0; }

std::vector<int> Widths() {
  std::vector<int> w;
  for (int i = 1; i <= 67; ++i) w.push_back(i);
  for (int i : {127, 128, 129, 255, 700}) w.push_back(i);
  return w;
}
constexpr int kHeights[] = {1, 2, 3, 5};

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

TEST(FiltersSimd, BlurMatchesReference) {
  zwt::Rng rng(101);
  for (const Twin &twin : kTwins) {
    if (!Have(twin.feature)) {
      std::printf("%s not available: skipped\n", twin.name);
      continue;
    }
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

// Random words, bits 24-31 included, one spare at the end; about one in four
// takes the colour `plant` under a random top byte (a zero one in half of
// those), so keyed pixels come in runs too.
std::vector<uint32_t> Words(int w, int h, uint32_t plant, zwt::Rng &rng) {
  std::vector<uint32_t> v(static_cast<size_t>(w) * static_cast<size_t>(h) + 1);
  for (auto &p : v) {
    p = rng.Next();
    if (p % 4 == 0) p = (plant & zw::kColourBits) | (p & 0x100 ? p & 0xFF000000u : 0u);
  }
  return v;
}

// Keys: a colour that occurs, the same with its top byte set (masked-pixel
// and whole-word tests differ on it), and one that does not occur.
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

TEST(FiltersSimd, MosaicMatchesReference) {
  zwt::Rng rng(202);
  const std::vector<uint32_t> flagSets =
      Combinations({EFF_COLORKEY, EFF_INVERTSRC, EFF_MIRRORX, EFF_MIRRORY});
  for (const Twin &twin : kTwins) {
    if (!Have(twin.feature)) continue;
    const MosaicFn fn = twin.feature == zw::kCpuAvx2 ? zw::MosaicBufferAvx2 : zw::MosaicBufferSse2;
    for (int w : Widths())
      for (int h : {1, 2, 3, 5, 17})
        for (int block : {-3, 0, 1, 2, 3, 4, 5, 8, 9, 16, 70})
          for (uint32_t flags : flagSets) {
            // Under EFF_INVERTSRC the inverted colour meets the key.
            const uint32_t key = PickKey(rng);
            const std::vector<uint32_t> src =
                Words(w, h, flags & EFF_INVERTSRC ? zw::Invert(key) : key, rng);
            std::vector<uint32_t> want = Words(w, h, 0, rng), got = want;
            // One word of offset moves the rows off the vector alignment.
            const size_t off = static_cast<size_t>(w) & 1;
            zw::MosaicBufferReference({want.data(), w, h}, {const_cast<uint32_t *>(src.data()) + off, w, h},
                                      block, key, zw::EffectFlags(flags));
            fn({got.data(), w, h}, {const_cast<uint32_t *>(src.data()) + off, w, h}, block, key,
               zw::EffectFlags(flags));
            ASSERT_EQ(want, got) << twin.name << " " << w << "x" << h << " block " << block << " flags "
                                 << std::hex << flags << " key " << key;
          }
  }
}

}  // namespace
