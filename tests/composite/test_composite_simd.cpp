// The SSE2 and AVX2 twins of the blend kernels against the scalar
// references: random buffers over widths 1..67 at varied alignment, every
// flag combination, edge alphas and keys, and exhaustive runs over the small
// domains (every alpha with every channel pair, every colour through grey).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "composite/alpha_blend.h"
#include "composite/blend_simd.h"
#include "composite/blend_twins.h"
#include "composite/picture_blend.h"
#include "core/colour_kernels.h"
#include "core/cpu.h"
#include "support/surfaces.h"

namespace {

using zw::BlendKernels;
using zw::EffectFlags;
using zw::PixelBuffer;

struct Isa {
  const char *name;
  uint32_t feature;
  const BlendKernels *(*kernels)();
};
void PrintTo(const Isa &isa, std::ostream *os) { *os << isa.name; }

class BlendTwin : public testing::TestWithParam<Isa> {
 protected:
  void SetUp() override {
    if ((zw::CpuFeaturesDetected() & GetParam().feature) == 0 || GetParam().kernels() == nullptr)
      GTEST_SKIP() << GetParam().name << " not available";
  }
  const BlendKernels &Twin() const { return *GetParam().kernels(); }
  const BlendKernels &Ref() const { return zw::BlendKernelsReference(); }

  // The mask blend of src through mask (sw x sh) onto a w x h destination
  // holding `expect`'s words, by the reference into expect and the twin
  // into got, word for word the same.
  template <class Buffer>
  void ExpectMaskBlendsMatch(Buffer &expect, Buffer &got, const Buffer &src, const Buffer &mask, int32_t w,
                             int32_t h, int32_t sw, int32_t sh, uint32_t key, EffectFlags flags) const {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t k = 0; k < n; ++k) got.data[k] = expect.data[k];
    Ref().alphaMask(PixelBuffer{expect.data, w, h}, PixelBuffer{src.data, sw, sh}, PixelBuffer{mask.data, sw, sh},
                    key, flags);
    Twin().alphaMask(PixelBuffer{got.data, w, h}, PixelBuffer{src.data, sw, sh}, PixelBuffer{mask.data, sw, sh},
                     key, flags);
    for (size_t k = 0; k < n; ++k)
      ASSERT_EQ(got.data[k], expect.data[k]) << "flags " << std::hex << flags.bits << " key " << key << std::dec
                                             << " " << w << "x" << h << " word " << k;
  }
};

INSTANTIATE_TEST_SUITE_P(Isa, BlendTwin,
                         testing::Values(Isa{"Sse2", zw::kCpuSse2, &zw::BlendKernelsSse2},
                                         Isa{"Avx2", zw::kCpuAvx2, &zw::BlendKernelsAvx2}),
                         [](const testing::TestParamInfo<Isa> &i) { return std::string(i.param.name); });

// A word buffer whose data starts `offset` words into its storage, so the
// twins meet every alignment.
struct Words {
  std::vector<uint32_t> storage;
  uint32_t *data;
  Words(size_t n, size_t offset) : storage(n + offset + 1), data(storage.data() + offset) {}
};

// Noise where about a quarter of the words carry the key's colour bits
// (random byte 3) and some the key's colour bits with byte 3 clear.
void FillNoise(zwt::Rng &rng, uint32_t *p, size_t n, uint32_t key) {
  for (size_t k = 0; k < n; ++k) {
    const uint32_t r = rng.Next();
    switch (r & 7) {
      case 0: p[k] = (key & 0xFFFFFFu) | (rng.Next() & 0xFF000000u); break;
      case 1: p[k] = key & 0xFFFFFFu; break;
      default: p[k] = rng.Next(); break;
    }
  }
}

// Mask words: the alpha classes with their own paths (0, 64, 128, 192, 255)
// and their neighbours often, any value otherwise; bits 8-31 random.
void FillMask(zwt::Rng &rng, uint32_t *p, size_t n) {
  static constexpr uint32_t kEdges[] = {0, 1, 63, 64, 65, 127, 128, 129, 191, 192, 193, 254, 255};
  for (size_t k = 0; k < n; ++k) {
    const uint32_t r = rng.Next();
    const uint32_t a = (r & 1) ? kEdges[(r >> 1) % std::size(kEdges)] : (r >> 8) & 0xFFu;
    p[k] = (rng.Next() & 0xFFFFFF00u) | a;
  }
}

// Keys: a colour, a colour with bits 24-31 (never a masked-pixel match), zero.
uint32_t PickKey(zwt::Rng &rng, int variant) {
  switch (variant % 4) {
    case 0: return 0;
    case 1: return rng.Next() | 0x01000000u;
    default: return rng.Next() & 0xFFFFFFu;
  }
}

constexpr uint32_t kBlendFlags[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_INVERTDEST, EFF_GREYSRC,
                                    EFF_GREYDEST, EFF_MIRRORX,   EFF_MIRRORY};
constexpr uint32_t kMaskFlags[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_INVERTDEST, EFF_REVERSEMASK,
                                   EFF_GREYSRC,  EFF_GREYDEST,  EFF_MIRRORX,    EFF_MIRRORY};
// Bits the blends do not read, mixed into some flag words.
constexpr uint32_t kOtherBits = 0x0F00C0F2u;

template <size_t N>
uint32_t FlagsOf(const uint32_t (&table)[N], uint32_t combination) {
  uint32_t f = 0;
  for (size_t b = 0; b < N; ++b)
    if (combination & (1u << b)) f |= table[b];
  return (combination % 5 == 3) ? f | kOtherBits : f;
}

// Alphas: the special classes, their neighbours, and low bytes under other
// bits (only bits 0-7 count).
constexpr uint32_t kAlphas[] = {0,   1,   2,   63,  64,  65,  100, 127,         128,
                                129, 191, 192, 193, 254, 255, 0x12345640u, 0xFFFFFF00u, 0xABCDEF9Bu};

TEST_P(BlendTwin, AlphaBlendMatchesReference) {
  zwt::Rng rng(1);
  for (uint32_t combination = 0; combination < (1u << std::size(kBlendFlags)); ++combination) {
    const EffectFlags flags(FlagsOf(kBlendFlags, combination));
    for (size_t ai = 0; ai < std::size(kAlphas); ++ai) {
      const uint32_t alpha = kAlphas[ai];
      for (int32_t w = 1; w <= 67; ++w) {
        const int32_t h = 1 + static_cast<int32_t>((static_cast<uint32_t>(w) + combination) % 3);
        // Now and then a source larger than the destination, as the mirror
        // index runs from the source's far edge.
        const int32_t sw = w + ((ai % 4 == 1) ? 3 : 0), sh = h + ((ai % 4 == 2) ? 2 : 0);
        const uint32_t key = PickKey(rng, w + static_cast<int32_t>(ai));
        const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
        const size_t sn = static_cast<size_t>(sw) * static_cast<size_t>(sh);
        Words src(sn, static_cast<size_t>(w) % 8), expect(n, 0), got(n, static_cast<size_t>(w + 3) % 8);
        FillNoise(rng, src.data, sn, key);
        FillNoise(rng, expect.data, n, key);
        for (size_t k = 0; k < n; ++k) got.data[k] = expect.data[k];
        Ref().alphaBlend(PixelBuffer{expect.data, w, h}, PixelBuffer{src.data, sw, sh}, alpha, key, flags);
        Twin().alphaBlend(PixelBuffer{got.data, w, h}, PixelBuffer{src.data, sw, sh}, alpha, key, flags);
        for (size_t k = 0; k < n; ++k)
          ASSERT_EQ(got.data[k], expect.data[k]) << "flags " << std::hex << flags.bits << " alpha " << alpha
                                                 << " key " << key << std::dec << " " << w << "x" << h
                                                 << " word " << k;
      }
    }
  }
}

TEST_P(BlendTwin, AlphaMaskMatchesReference) {
  zwt::Rng rng(2);
  for (uint32_t combination = 0; combination < (1u << std::size(kMaskFlags)); ++combination) {
    const EffectFlags flags(FlagsOf(kMaskFlags, combination));
    for (int32_t w = 1; w <= 67; ++w) {
      const int32_t h = 1 + static_cast<int32_t>((static_cast<uint32_t>(w) * 7 + combination) % 4);
      const int32_t sw = w + ((w % 5 == 1) ? 2 : 0), sh = h + ((w % 7 == 2) ? 1 : 0);
      const uint32_t key = (w % 3 == 0) ? (rng.Next() | 0x80000000u) : PickKey(rng, w);
      const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
      const size_t sn = static_cast<size_t>(sw) * static_cast<size_t>(sh);
      Words src(sn, static_cast<size_t>(w) % 8), mask(sn, static_cast<size_t>(w + 5) % 8), expect(n, 0),
          got(n, static_cast<size_t>(w + 3) % 8);
      FillNoise(rng, src.data, sn, key);
      FillMask(rng, mask.data, sn);
      FillNoise(rng, expect.data, n, key);
      ASSERT_NO_FATAL_FAILURE(ExpectMaskBlendsMatch(expect, got, src, mask, w, h, sw, sh, key, flags));
    }
  }
}

// Masks the way real ones come: runs of 0 and of 255 (whole vectors of
// either, and vectors mixing the two), runs of one special alpha, ramps
// through every value, and noise, over rows long enough to span several of
// the twins' chunks of vectors noted for the special alphas.
void FillRuns(zwt::Rng &rng, uint32_t *p, size_t n) {
  static constexpr uint32_t kRunAlphas[] = {0, 255, 0, 255, 64, 128, 192, 1, 254};
  size_t k = 0;
  while (k < n) {
    const uint32_t r = rng.Next();
    const size_t len = std::min<size_t>(n - k, 1 + (r >> 8) % 80);
    for (size_t e = k + len; k < e; ++k) {
      uint32_t a;
      switch (r % 5) {
        case 0: case 1: a = kRunAlphas[(r >> 4) % std::size(kRunAlphas)]; break;
        case 2: a = (rng.Next() & 1) ? 255 : 0; break;
        case 3: a = static_cast<uint32_t>(k * 7) & 0xFFu; break;
        default: a = rng.Next() & 0xFFu; break;
      }
      p[k] = (rng.Next() & 0xFFFFFF00u) | a;
    }
  }
}

TEST_P(BlendTwin, AlphaMaskRunsOverLongRows) {
  zwt::Rng rng(6);
  for (uint32_t combination = 0; combination < (1u << std::size(kMaskFlags)); ++combination) {
    const EffectFlags flags(FlagsOf(kMaskFlags, combination));
    for (int32_t wi = 1; wi <= 67 + 4; ++wi) {
      static constexpr int32_t kLong[] = {513, 1024, 1031, 2100};
      const int32_t w = wi <= 67 ? wi : kLong[wi - 68];
      const int32_t h = 1 + static_cast<int32_t>((combination + static_cast<uint32_t>(wi)) % 3);
      const int32_t sw = w + static_cast<int32_t>(combination % 2), sh = h;
      const uint32_t key = PickKey(rng, static_cast<int>(combination) + w);
      const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
      const size_t sn = static_cast<size_t>(sw) * static_cast<size_t>(sh);
      Words src(sn, combination % 8), mask(sn, (combination + 3) % 8), expect(n, 0), got(n, (combination + 5) % 8);
      FillNoise(rng, src.data, sn, key);
      FillRuns(rng, mask.data, sn);
      FillNoise(rng, expect.data, n, key);
      ASSERT_NO_FATAL_FAILURE(ExpectMaskBlendsMatch(expect, got, src, mask, w, h, sw, sh, key, flags));
    }
  }
}

// The whole-word blend in its three uses: in place with and without the key
// (BlendInBuffer, keyed BlendPictureWords) and into an output that is a
// third buffer or either input (the cross-fade).
TEST_P(BlendTwin, WordBlendMatchesReference) {
  zwt::Rng rng(3);
  for (uint32_t alpha = 0; alpha < 256 + 4; ++alpha) {
    const uint32_t a = alpha < 256 ? alpha : (rng.Next() & 0xFFFFFF00u) | kAlphas[alpha % std::size(kAlphas)];
    for (size_t n = 0; n <= 67; ++n) {
      const uint32_t key = PickKey(rng, static_cast<int>(n));
      Words first(n, n % 8), second(n, (n + 1) % 8), third(n, (n + 6) % 8);
      FillNoise(rng, first.data, n, key);
      FillNoise(rng, second.data, n, key);
      for (const bool keyOn : {false, true}) {
        std::vector<uint32_t> expect(first.data, first.data + n), viaBlendIn(expect);
        zw::BlendPictureWordsReference(expect.data(), second.data, n, a, key, keyOn);
        zw::BlendInBufferReference(viaBlendIn.data(), second.data, n, a, key, keyOn);
        ASSERT_EQ(viaBlendIn, expect);
        Words got(n, (n + 2) % 8);
        for (size_t k = 0; k < n; ++k) got.data[k] = first.data[k];
        Twin().words(got.data, second.data, got.data, n, a, key, keyOn);
        for (size_t k = 0; k < n; ++k)
          ASSERT_EQ(got.data[k], expect[k]) << "alpha " << a << " keyOn " << keyOn << " n " << n << " word " << k;
      }
      std::vector<uint32_t> expect(n);
      zw::BlendPictureWordsReference(first.data, second.data, expect.data(), n, a);
      Twin().words(first.data, second.data, third.data, n, a, 0, false);
      for (size_t k = 0; k < n; ++k) ASSERT_EQ(third.data[k], expect[k]) << "alpha " << a << " n " << n;
      for (const int into : {0, 1}) {
        Words f(n, 0), s(n, 3);
        for (size_t k = 0; k < n; ++k) {
          f.data[k] = first.data[k];
          s.data[k] = second.data[k];
        }
        Twin().words(f.data, s.data, into == 0 ? f.data : s.data, n, a, 0, false);
        const uint32_t *out = into == 0 ? f.data : s.data;
        for (size_t k = 0; k < n; ++k) ASSERT_EQ(out[k], expect[k]) << "alpha " << a << " into " << into;
      }
    }
  }
}

// Every alpha with every pair of channel values (the same pair in all three
// channels, which BlendColor treats independently), bytes 3 random.
TEST_P(BlendTwin, EveryAlphaWithEveryChannelPair) {
  constexpr int32_t kSide = 256;
  constexpr size_t kN = size_t{kSide} * kSide;
  zwt::Rng rng(4);
  std::vector<uint32_t> a(kN), b(kN), expect(kN), got(kN);
  for (size_t k = 0; k < kN; ++k) {
    a[k] = static_cast<uint32_t>(k & 0xFF) * 0x010101u | (rng.Next() & 0xFF000000u);
    b[k] = static_cast<uint32_t>(k >> 8) * 0x010101u | (rng.Next() & 0xFF000000u);
  }
  for (uint32_t alpha = 0; alpha < 256; ++alpha) {
    zw::BlendPictureWordsReference(a.data(), b.data(), expect.data(), kN, alpha);
    Twin().words(a.data(), b.data(), got.data(), kN, alpha, 0, false);
    ASSERT_EQ(got, expect) << "words, alpha " << alpha;
    // The same pairs through the one-alpha image blend and as mask alphas.
    std::vector<uint32_t> mask(kN, alpha | (rng.Next() & 0xFFFFFF00u));
    for (const int kernel : {0, 1}) {
      expect = a;
      got = a;
      const PixelBuffer src{b.data(), kSide, kSide}, m{mask.data(), kSide, kSide};
      if (kernel == 0) {
        Ref().alphaBlend(PixelBuffer{expect.data(), kSide, kSide}, src, alpha, 0, EffectFlags());
        Twin().alphaBlend(PixelBuffer{got.data(), kSide, kSide}, src, alpha, 0, EffectFlags());
      } else {
        Ref().alphaMask(PixelBuffer{expect.data(), kSide, kSide}, src, m, 0, EffectFlags());
        Twin().alphaMask(PixelBuffer{got.data(), kSide, kSide}, src, m, 0, EffectFlags());
      }
      ASSERT_EQ(got, expect) << (kernel == 0 ? "alpha blend" : "alpha mask") << ", alpha " << alpha;
    }
  }
}

// Every alpha with every pair of values in each channel, the three channels
// of a word holding different pairs (a channel's neighbours never mirror
// it): i, j run over all pairs and channels 0, 1, 2 take (i, j), (j, i ^ j)
// and (i + j, i), each a one-to-one map of the pairs.  The mask alphas step
// along the row, so the lanes of a vector differ, and cover every alpha in
// every word over the outer loop.
TEST_P(BlendTwin, EveryAlphaWithMixedChannelPairs) {
  constexpr int32_t kSide = 256;
  constexpr size_t kN = size_t{kSide} * kSide;
  zwt::Rng rng(6);
  std::vector<uint32_t> a(kN), b(kN), mask(kN), expect(kN), got(kN);
  for (size_t k = 0; k < kN; ++k) {
    const uint32_t i = static_cast<uint32_t>(k & 0xFF), j = static_cast<uint32_t>(k >> 8);
    a[k] = i | j << 8 | ((i + j) & 0xFF) << 16 | (rng.Next() & 0xFF000000u);
    b[k] = j | (i ^ j) << 8 | i << 16 | (rng.Next() & 0xFF000000u);
  }
  const PixelBuffer src{b.data(), kSide, kSide}, m{mask.data(), kSide, kSide};
  for (uint32_t alpha = 0; alpha < 256; ++alpha) {
    zw::BlendPictureWordsReference(a.data(), b.data(), expect.data(), kN, alpha);
    Twin().words(a.data(), b.data(), got.data(), kN, alpha, 0, false);
    ASSERT_EQ(got, expect) << "words, alpha " << alpha;
    expect = a;
    got = a;
    Ref().alphaBlend(PixelBuffer{expect.data(), kSide, kSide}, src, alpha, 0, EffectFlags());
    Twin().alphaBlend(PixelBuffer{got.data(), kSide, kSide}, src, alpha, 0, EffectFlags());
    ASSERT_EQ(got, expect) << "alpha blend, alpha " << alpha;
    for (size_t k = 0; k < kN; ++k) mask[k] = ((alpha + 37 * static_cast<uint32_t>(k % 7)) & 0xFFu) | (rng.Next() & 0xFFFFFF00u);
    expect = a;
    got = a;
    Ref().alphaMask(PixelBuffer{expect.data(), kSide, kSide}, src, m, 0, EffectFlags());
    Twin().alphaMask(PixelBuffer{got.data(), kSide, kSide}, src, m, 0, EffectFlags());
    ASSERT_EQ(got, expect) << "alpha mask, alpha " << alpha;
  }
}

// Every colour through the grey of the source (alpha 255 shows it) and of
// the destination (alpha 0), in slices of 2^16 colours.
TEST_P(BlendTwin, GreyOfEveryColour) {
  constexpr int32_t kW = 256, kH = 256;
  constexpr size_t kN = size_t{kW} * kH;
  zwt::Rng rng(5);
  std::vector<uint32_t> colours(kN), other(kN), expect(kN), got(kN);
  for (uint32_t slice = 0; slice < 256; ++slice) {
    for (size_t k = 0; k < kN; ++k) {
      colours[k] = (slice << 16 | static_cast<uint32_t>(k)) | (rng.Next() & 0xFF000000u);
      other[k] = rng.Next();
    }
    for (const bool source : {true, false}) {
      const EffectFlags flags(source ? EFF_GREYSRC : EFF_GREYDEST);
      const uint32_t alpha = source ? 255 : 0;
      const std::vector<uint32_t> &dest = source ? other : colours;
      const PixelBuffer src{source ? colours.data() : other.data(), kW, kH};
      expect = dest;
      got = dest;
      Ref().alphaBlend(PixelBuffer{expect.data(), kW, kH}, src, alpha, 0, flags);
      Twin().alphaBlend(PixelBuffer{got.data(), kW, kH}, src, alpha, 0, flags);
      ASSERT_EQ(got, expect) << "slice " << slice << (source ? " source" : " dest");
    }
  }
}

// The integer forms the twins use, over their whole input ranges.
TEST(BlendIntegerForms, ScaleFactorsDivideBytesExactly) {
  for (uint32_t w = 0; w < 255; ++w) {
    const uint32_t scale = zw::blend_twins::ScaleFactor<void>(w);
    ASSERT_LT(scale, 65536u) << w;
    // The per-pixel forms.
    if (w >= 1) {
      ASSERT_EQ(scale, 257 * w + 1) << w;
      ASSERT_EQ(zw::blend_twins::ScaleFactor<void>(255 - w), 65536 - 257 * w) << w;
    }
    for (uint32_t y = 0; y < 256; ++y) ASSERT_EQ((y * scale) >> 16, y * w / 255) << w << " " << y;
  }
}

TEST(BlendIntegerForms, ChannelFormulasMatchBlendColor) {
  for (uint32_t alpha = 1; alpha < 255; ++alpha) {
    if (alpha == 64 || alpha == 128 || alpha == 192) continue;
    const uint32_t inv = 255 - alpha;
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t x = b * alpha + a * inv, q = b * alpha / 255 + a * inv / 255;
        const uint32_t t = (x + q) >> 8, u = (x + t) >> 8;
        ASSERT_LE(x + q, 65280u);
        ASSERT_LE(x + t, 65280u);
        const uint32_t expect = zw::BlendColor(a * 0x010101u, b * 0x010101u, alpha);
        ASSERT_EQ(q | t << 8 | u << 16, expect) << alpha << " " << a << " " << b;
      }
  }
}

// The table the public kernels use follows core/cpu.h.
TEST(BlendDispatch, ActiveTableFollowsCpuFeatures) {
  const BlendKernels *expect = &zw::BlendKernelsReference();
  if (zw::UseAvx2() && zw::BlendKernelsAvx2() != nullptr) expect = zw::BlendKernelsAvx2();
  else if (zw::UseSse2() && zw::BlendKernelsSse2() != nullptr) expect = zw::BlendKernelsSse2();
  EXPECT_EQ(&zw::ActiveBlendKernels(), expect);
}

}  // namespace
