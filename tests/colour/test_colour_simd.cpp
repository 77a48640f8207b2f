// The SSE2 and AVX2 twins of the colour kernels against their scalar
// references, bit for bit: random buffers of widths 1..67 under every flag
// combination and key kind, and every 24-bit colour exhaustively.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "colour/chrome.h"
#include "colour/colour_twins.h"
#include "colour/hsl.h"
#include "colour/hsl_simd.h"
#include "colour/point_filters.h"
#include "core/cpu.h"
#include "support/surfaces.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <pmmintrin.h>
#define ZW_TEST_MXCSR 1
#endif

namespace {

using namespace zw;
using zwt::Rng;

enum class Isa { kSse2, kAvx2 };
const Isa kIsas[] = {Isa::kSse2, Isa::kAvx2};
const char *Name(Isa isa) { return isa == Isa::kSse2 ? "SSE2" : "AVX2"; }
void PrintTo(Isa isa, std::ostream *os) { *os << Name(isa); }

bool Have(Isa isa) {
  const uint32_t f = CpuFeaturesDetected();
  return (f & (isa == Isa::kSse2 ? kCpuSse2 : kCpuAvx2)) != 0;
}

// Each test runs once per instruction set, skipped where the CPU lacks it.
class ColourTwins : public ::testing::TestWithParam<Isa> {
 protected:
  void SetUp() override {
    if (!Have(GetParam())) GTEST_SKIP() << Name(GetParam()) << " not available";
  }
  Isa isa() const { return GetParam(); }
};

// A two-buffer kernel with its parameters bound.
using Kernel = std::function<void(PixelBuffer, PixelBuffer, uint32_t, EffectFlags)>;
struct KernelPair {
  Kernel reference, twin;
};

KernelPair Invert(Isa isa) {
  return {InvertBufferReference, isa == Isa::kSse2 ? InvertBufferSse2 : InvertBufferAvx2};
}
KernelPair Grey(Isa isa) {
  return {GreyScaleBufferReference, isa == Isa::kSse2 ? GreyScaleBufferSse2 : GreyScaleBufferAvx2};
}
KernelPair Hsl(Isa isa, const ColorMatrix &m) {
  auto twin = isa == Isa::kSse2 ? HslBufferSse2 : HslBufferAvx2;
  return {[m](PixelBuffer d, PixelBuffer s, uint32_t k, EffectFlags f) { HslBufferReference(d, s, m, k, f); },
          [m, twin](PixelBuffer d, PixelBuffer s, uint32_t k, EffectFlags f) { twin(d, s, m, k, f); }};
}
struct Table {
  uint8_t t[256];
};
KernelPair Chrome(Isa isa, const Table &t) {
  auto twin = isa == Isa::kSse2 ? ChromeBufferSse2 : ChromeBufferAvx2;
  return {[t](PixelBuffer d, PixelBuffer s, uint32_t k, EffectFlags f) { ChromeBufferReference(d, s, t.t, k, f); },
          [t, twin](PixelBuffer d, PixelBuffer s, uint32_t k, EffectFlags f) { twin(d, s, t.t, k, f); }};
}

// Runs both kernels on copies of the same destination; the first differing
// word as a message, empty when all agree.  `offset` shifts both buffers by
// that many words from the start of their allocation.
std::string Compare(const KernelPair &k, const std::vector<uint32_t> &srcWords,
                    const std::vector<uint32_t> &destWords, int32_t w, int32_t h, uint32_t key,
                    uint32_t flags, int offset = 0) {
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<uint32_t> src(n + 8), want(n + 8), got(n + 8);
  std::memcpy(src.data() + offset, srcWords.data(), n * 4);
  std::memcpy(want.data() + offset, destWords.data(), n * 4);
  std::memcpy(got.data() + offset, destWords.data(), n * 4);
  const PixelBuffer s{src.data() + offset, w, h};
  k.reference({want.data() + offset, w, h}, s, key, EffectFlags(flags));
  k.twin({got.data() + offset, w, h}, s, key, EffectFlags(flags));
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != got[i]) {
      char text[160];
      const long at = static_cast<long>(i) - offset;
      std::snprintf(text, sizeof text, "%dx%d flags %#x key %#x: word %ld (x %ld, y %ld) want %#x got %#x",
                    w, h, flags, key, at, at % w, at / w, want[i], got[i]);
      return text;
    }
  return {};
}

// Source words from a small palette (so keys match often) or fully random;
// the fourth byte always random.
std::vector<uint32_t> Words(Rng &rng, size_t n, const std::vector<uint32_t> &palette = {}) {
  std::vector<uint32_t> v(n);
  for (auto &x : v) {
    const uint32_t r = rng.Next();
    x = palette.empty() ? r : (palette[r % palette.size()] & kColourBits) | (rng.Next() & 0xFF000000u);
  }
  return v;
}

constexpr uint32_t kHonoured[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_GREYSRC, EFF_MIRRORX, EFF_MIRRORY};
constexpr uint32_t kIgnored = EFF_INVERTDEST | EFF_GREYDEST | EFF_REVERSEMASK | EFF_CHROME_TRIANGLE;

// Every width 1..67 at a few heights, every combination of the honoured flag
// bits (with and without bits the kernels ignore), keys that occur in the
// source, one with bits 24-31 set (never matches) and 0.
void Sweep(const KernelPair &k, uint32_t seed) {
  Rng rng(seed);
  for (int32_t h : {1, 2, 3, 5})
    for (int32_t w = 1; w <= 67; ++w) {
      const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
      const std::vector<uint32_t> palette = {rng.Next(), rng.Next(), 0, 0xFFFFFF, rng.Next()};
      const std::vector<uint32_t> src = Words(rng, n, (w + h) % 3 == 0 ? std::vector<uint32_t>{} : palette);
      const std::vector<uint32_t> dst = Words(rng, n);
      for (uint32_t combo = 0; combo < 32; ++combo) {
        uint32_t flags = 0;
        for (int b = 0; b < 5; ++b)
          if (combo & (1u << b)) flags |= kHonoured[b];
        if (combo % 3 == 0) flags |= kIgnored;
        const uint32_t keys[] = {src[rng.Next() % n] & kColourBits, (src[0] & kColourBits) | 0x01000000u, 0};
        for (uint32_t key : keys) {
          const std::string diff = Compare(k, src, dst, w, h, key, flags, static_cast<int>(combo % 4));
          ASSERT_TRUE(diff.empty()) << diff;
        }
      }
    }
}

// Every 24-bit colour as the source, 256 x 256 words per blue... red level,
// under the given flag sets.
void EveryColour(const KernelPair &k, std::initializer_list<uint32_t> flagSets) {
  Rng rng(99);
  std::vector<uint32_t> src(65536), dst(65536);
  for (uint32_t c2 = 0; c2 < 256; ++c2) {
    for (uint32_t i = 0; i < 65536; ++i) {
      src[i] = (c2 << 16) | i | (rng.Next() & 0xFF000000u);
      dst[i] = rng.Next();
    }
    for (uint32_t flags : flagSets) {
      const std::string diff = Compare(k, src, dst, 256, 256, src[c2 * 97] & kColourBits, flags);
      ASSERT_TRUE(diff.empty()) << "colours " << (c2 << 16) << "..: " << diff;
    }
  }
}

ColorMatrix Rows(std::initializer_list<std::initializer_list<float>> rows) {
  ColorMatrix m{};
  int y = 0;
  for (const auto &r : rows) {
    int x = 0;
    for (float v : r) m.m[y][x++] = v;
    ++y;
  }
  return m;
}

// Matrices whose sums reach every case of the conversion: fractions near
// integers and near 0 and 255, beyond the int32 range both ways, infinities
// and NaN (inf x 0), and the builders' own.
std::vector<ColorMatrix> EdgeMatrices() {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float offset[3] = {0.5f, -3.25f, 200.0f}, scale[3] = {1.7f, 0.9f, -0.4f};
  return {
      HslMatrix(40.0f, 1.3f, 12.0f),
      HslMatrix(-170.0f, 0.2f, -40.0f),
      HslRgbMatrix(300.0f, 2.5f, offset, scale),
      Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-0.5f, 0.999999f, 255.5f, 1}}),
      Rows({{0.999f, 1.001f, -1, 0}, {0.003921569f, 1.0039216f, 0.5f, 0}, {1e-7f, -1e-7f, 2, 0}, {0, 0.5f, -255, 1}}),
      Rows({{1e9f, -1e9f, 8.4e6f, 0}, {1e9f, 1, -8.4e6f, 0}, {1e9f, 0, 8.5e6f, 0}, {0, 0, 0, 1}}),
      Rows({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2147483648.0f, -2147483648.0f, 2147483520.0f, 1}}),
      Rows({{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-2147483648.0f, -2147483904.0f, 2147483520.0f, 1}}),
      Rows({{inf, -inf, 1, 0}, {0, 1, inf, 0}, {1, 0, 0, 0}, {0, 0, -inf, 1}}),
      Rows({{nan, 1, 1, 0}, {1, nan, 1, 0}, {1, 1, 1, 0}, {0, 0, nan, 1}}),
      Rows({{3.4e38f, -3.4e38f, 1e-38f, 0}, {3.4e38f, 3.4e38f, -1e-45f, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}}),
  };
}

// Matrices at the edges of the integer screen: sums c (1 +- 2^-23) -+ 2^-20
// whose float or scaled forms fall on the other side of an integer; elements
// that are exact multiples of a power of two (no pixel needs the double
// path); sums within 2^-11 of the 32-bit range at the finest scale (2^21
// and, just past it, 2^20); offsets near 2^16 that saturate every pixel.
std::vector<ColorMatrix> IntegerScreenMatrices() {
  const float up = 1.0f + 0x1p-23f, down = 1.0f - 0x1p-24f, tiny = 0x1p-20f;
  const float third = 1.3333334f;
  return {
      Rows({{up, down, up, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-tiny, tiny, -2 * tiny, 1}}),
      Rows({{up, 0, 0, 0}, {0, down, 0, 0}, {0, 0, up, 0}, {tiny, -tiny, 0.5f, 1}}),
      Rows({{1, 0, 0.5f, 0}, {0, -1, 0.25f, 0}, {2, 0, -0.75f, 0}, {3, 255, -0.125f, 1}}),
      Rows({{third, -third, third, 0}, {third, -third, third, 0}, {third, -third, -third, 0}, {3.9f, -3.9f, -3.9f, 1}}),
      Rows({{third, -third, third, 0}, {third, -third, third, 0}, {third, -third, -third, 0}, {4.2f, -4.2f, -4.2f, 1}}),
      Rows({{0.7f, -0.2f, 0.1f, 0}, {0.3f, 0.9f, -0.4f, 0}, {0.05f, 0.3f, 1.2f, 0}, {-300.3f, 40000.7f, 65000.1f, 1}}),
      // Sums that allow 2^16 (the coarsest scale the AVX2 screen serves)
      // and 2^17.
      Rows({{1.37f, -0.5f, 0.2f, 0}, {0.3f, 2.1f, -0.4f, 0}, {0.05f, 0.3f, 1.2f, 0}, {-100.3f, 29000.7f, -28000.1f, 1}}),
      Rows({{1.37f, -0.5f, 0.2f, 0}, {0.3f, 2.1f, -0.4f, 0}, {0.05f, 0.3f, 1.2f, 0}, {-100.3f, 14000.7f, -280.1f, 1}}),
  };
}

ColorMatrix RandomMatrix(Rng &rng) {
  ColorMatrix m{};
  for (auto &row : m.m)
    for (float &v : row) v = (static_cast<float>(rng.Next() % 20001) - 10000.0f) / 4000.0f;
  for (int k = 0; k < 3; ++k) m.m[3][k] = (static_cast<float>(rng.Next() % 60001) - 30000.0f) / 64.0f;
  return m;
}

Table RandomTable(Rng &rng) {
  Table t;
  for (auto &v : t.t) v = static_cast<uint8_t>(rng.Next());
  return t;
}

TEST_P(ColourTwins, InvertEveryWidthAndFlag) { Sweep(Invert(isa()), 1); }

TEST_P(ColourTwins, GreyEveryWidthAndFlag) { Sweep(Grey(isa()), 2); }

TEST_P(ColourTwins, HslEveryWidthAndFlag) {
  Rng rng(3);
  for (const ColorMatrix &m : EdgeMatrices()) Sweep(Hsl(isa(), m), rng.Next());
  for (int r = 0; r < 4; ++r) Sweep(Hsl(isa(), RandomMatrix(rng)), rng.Next());
}

TEST_P(ColourTwins, ChromeEveryWidthAndFlag) {
  Rng rng(4);
  Table chrome;
  BuildChromeTable(7, false, chrome.t);
  Sweep(Chrome(isa(), chrome), 5);
  Sweep(Chrome(isa(), RandomTable(rng)), 6);
}

// The integer form of the grey weights against GreyOf for every colour.
TEST_P(ColourTwins, GreyEveryColour) { EveryColour(Grey(isa()), {0, EFF_INVERTSRC | EFF_MIRRORX}); }

TEST_P(ColourTwins, ChromeEveryColour) {
  Rng rng(8);
  EveryColour(Chrome(isa(), RandomTable(rng)), {EFF_INVERTSRC | EFF_COLORKEY});
}

// Views into larger bitmaps: rows farther apart than their width, upwards
// or downwards in memory; only the views' own words change.
struct Shape {
  int32_t w, h, pad;
};
void StridedViews(const KernelPair &k, Rng &rng, std::initializer_list<Shape> shapes,
                  std::initializer_list<uint32_t> flagSets) {
  for (const Shape &sh : shapes)
    for (bool downwards : {false, true})
      for (uint32_t flags : flagSets) {
        const int32_t step = sh.w + sh.pad;
        const size_t n = static_cast<size_t>(step) * static_cast<size_t>(sh.h);
        std::vector<uint32_t> src = Words(rng, n), want = Words(rng, n), got = want;
        const uint32_t key = src[rng.Next() % n] & kColourBits;
        const auto view = [&](std::vector<uint32_t> &v) {
          return downwards ? PixelBuffer{v.data() + (sh.h - 1) * step, sh.w, sh.h, -step}
                           : PixelBuffer{v.data(), sh.w, sh.h, step};
        };
        k.reference(view(want), view(src), key, EffectFlags(flags));
        k.twin(view(got), view(src), key, EffectFlags(flags));
        ASSERT_TRUE(got == want) << sh.w << "x" << sh.h << " downwards " << downwards << " flags " << flags;
      }
}

TEST_P(ColourTwins, ChromeOnStridedViews) {
  Rng rng(12);
  StridedViews(Chrome(isa(), RandomTable(rng)), rng, {{1, 3, 1}, {9, 4, 3}, {35, 3, 7}, {67, 2, 2}},
               {0, EFF_COLORKEY | EFF_MIRRORX, EFF_INVERTSRC | EFF_MIRRORY, EFF_COLORKEY | EFF_MIRRORX | EFF_MIRRORY});
}

// The HSL twins on strided views, in blocks, rows and tails; the tallest
// shapes hold enough pixels for grey sources to take the integer form.
TEST_P(ColourTwins, HslOnStridedViews) {
  Rng rng(14);
  for (const ColorMatrix &m : {HslMatrix(40.0f, 1.3f, 12.0f), IntegerScreenMatrices()[5]})
    StridedViews(Hsl(isa(), m), rng, {{1, 3, 1}, {17, 4, 3}, {35, 3, 7}, {67, 250, 2}, {33, 500, 5}},
                 {0, EFF_COLORKEY | EFF_MIRRORX, EFF_INVERTSRC | EFF_MIRRORY, EFF_COLORKEY | EFF_MIRRORX | EFF_MIRRORY,
                  EFF_GREYSRC | EFF_COLORKEY | EFF_MIRRORY, EFF_GREYSRC | EFF_INVERTSRC | EFF_MIRRORX});
}

TEST_P(ColourTwins, HslEveryColour) {
  const std::vector<ColorMatrix> edge = EdgeMatrices();
  for (size_t i : {0, 2, 4, 5, 8}) {
    SCOPED_TRACE(i);
    EveryColour(Hsl(isa(), edge[i]), {i == 0 ? EFF_INVERTSRC | EFF_COLORKEY : 0u});
  }
  EveryColour(Hsl(isa(), edge[1]), {EFF_GREYSRC | EFF_MIRRORY});
}

// Every colour through each matrix at the integer screen's edges, plain and
// inverted (the screen folds the inversion into the matrix), keyed.
TEST_P(ColourTwins, HslIntegerScreenEdges) {
  Rng rng(12);
  for (const ColorMatrix &m : IntegerScreenMatrices()) {
    EveryColour(Hsl(isa(), m), {0, EFF_INVERTSRC | EFF_COLORKEY});
    Sweep(Hsl(isa(), m), rng.Next());
    if (HasFatalFailure()) return;
  }
}

// Matrices at the edges of the SSE2 twin's coarse screen (elements that fit
// 16 bits at 2^15, 2^14 or coarser; exact dyadic elements; constants that
// need a coarser multiple, up to the largest it takes and just past it).
std::vector<ColorMatrix> CoarseScreenMatrices() {
  return {
      Rows({{0.99997f, -0.5f, 0.25f, 0}, {-0.99997f, 0.7f, 0.1f, 0}, {0.3f, -0.2f, 0.99997f, 0}, {10.3f, -5.7f, 100.1f, 1}}),
      Rows({{1, 0, 0.5f, 0}, {0, 1, -0.25f, 0}, {0.125f, 0, 1, 0}, {3, -7, 0.5f, 1}}),
      Rows({{1, 0, 0.5f, 0}, {0, 1, -0.25f, 0}, {0.125f, 0, 1, 0}, {3.3f, -7.1f, 0.55f, 1}}),
      Rows({{0.9f, 0.2f, -0.3f, 0}, {0.1f, 1.1f, 0.2f, 0}, {-0.4f, 0.3f, 1.2f, 0}, {6000.3f, -6100.7f, 5900.1f, 1}}),
      Rows({{0.9f, 0.2f, -0.3f, 0}, {0.1f, 1.1f, 0.2f, 0}, {-0.4f, 0.3f, 1.2f, 0}, {16300.3f, -100.7f, 5.1f, 1}}),
      Rows({{3.1f, -2.2f, 0.3f, 0}, {-1.7f, 3.9f, 1.2f, 0}, {0.6f, -0.3f, 3.99f, 0}, {-300.3f, 200.7f, 40.1f, 1}}),
      Rows({{0.3086f, 0.3086f, 0.3086f, 0}, {0.6094f, 0.6094f, 0.6094f, 0}, {0.082f, 0.082f, 0.082f, 0}, {0, 0, 0, 1}}),
  };
}

// Every colour through each, plain and inverted, keyed; every width and flag.
TEST_P(ColourTwins, HslCoarseScreenEdges) {
  Rng rng(16);
  for (const ColorMatrix &m : CoarseScreenMatrices()) {
    EveryColour(Hsl(isa(), m), {0, EFF_INVERTSRC | EFF_COLORKEY});
    Sweep(Hsl(isa(), m), rng.Next());
    if (HasFatalFailure()) return;
  }
}

// Rows of several runs of the SSE2 twin's coarse steps (a run is 256 words)
// and their tails, under every flag combination; and the destination being
// the source itself (flags without mirroring, where that is well defined),
// whose unsettled words the twin must take from its copies.
TEST_P(ColourTwins, HslLongRowsAndInPlace) {
  Rng rng(17);
  std::vector<ColorMatrix> matrices = {HslMatrix(40.0f, 1.3f, 12.0f), HslMatrix(-170.0f, 0.2f, -40.0f),
                                       CoarseScreenMatrices()[3], RandomMatrix(rng)};
  for (size_t i = 0; i < matrices.size(); ++i) {
    SCOPED_TRACE(i);
    const KernelPair k = Hsl(isa(), matrices[i]);
    for (int32_t w : {255, 256, 257, 263, 512, 519, 1031}) {
      const int32_t h = 3;
      const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
      const std::vector<uint32_t> palette = {rng.Next(), rng.Next(), 0, 0xFFFFFF, rng.Next()};
      const std::vector<uint32_t> src = Words(rng, n, w % 2 == 0 ? std::vector<uint32_t>{} : palette);
      const std::vector<uint32_t> dst = Words(rng, n);
      for (uint32_t combo = 0; combo < 32; ++combo) {
        uint32_t flags = 0;
        for (int b = 0; b < 5; ++b)
          if (combo & (1u << b)) flags |= kHonoured[b];
        const std::string diff = Compare(k, src, dst, w, h, src[rng.Next() % n] & kColourBits, flags, combo % 4);
        ASSERT_TRUE(diff.empty()) << diff;
      }
      for (uint32_t flags : {0u, EFF_COLORKEY, EFF_INVERTSRC, EFF_INVERTSRC | EFF_COLORKEY | kIgnored}) {
        const uint32_t key = src[rng.Next() % n] & kColourBits;
        std::vector<uint32_t> from = src, want = src, got = src;
        k.reference(PixelBuffer{want.data(), w, h}, PixelBuffer{from.data(), w, h}, key, EffectFlags(flags));
        k.twin(PixelBuffer{got.data(), w, h}, PixelBuffer{got.data(), w, h}, key, EffectFlags(flags));
        ASSERT_TRUE(got == want) << w << " wide, in place, flags " << flags;
      }
    }
  }
}

// Grey sources in buffers large enough for the twins' integer form of the
// 256 levels: every flag combination with EFF_GREYSRC, widths that leave
// every tail, keys that occur in the source.
TEST_P(ColourTwins, HslGreyFormEveryFlag) {
  Rng rng(15);
  std::vector<ColorMatrix> matrices = {HslMatrix(40.0f, 1.3f, 12.0f), HslMatrix(-170.0f, 0.2f, -40.0f)};
  for (size_t i : {2, 3, 4, 8}) matrices.push_back(EdgeMatrices()[i]);
  for (size_t i : {0, 1, 2, 5}) matrices.push_back(IntegerScreenMatrices()[i]);
  for (int r = 0; r < 3; ++r) matrices.push_back(RandomMatrix(rng));
  for (size_t i = 0; i < matrices.size(); ++i) {
    SCOPED_TRACE(i);
    const KernelPair k = Hsl(isa(), matrices[i]);
    for (int32_t w : {1, 7, 8, 9, 31, 33, 64, 67}) {
      const int32_t h = 16384 / w + 1;
      const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
      const std::vector<uint32_t> palette = {rng.Next(), rng.Next(), 0, 0xFFFFFF};
      const std::vector<uint32_t> src = Words(rng, n, w % 2 == 0 ? std::vector<uint32_t>{} : palette);
      const std::vector<uint32_t> dst = Words(rng, n);
      for (uint32_t combo = 0; combo < 16; ++combo) {
        uint32_t flags = EFF_GREYSRC;
        const uint32_t bits[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_MIRRORX, EFF_MIRRORY};
        for (int b = 0; b < 4; ++b)
          if (combo & (1u << b)) flags |= bits[b];
        const std::string diff = Compare(k, src, dst, w, h, src[rng.Next() % n] & kColourBits, flags, combo % 4);
        ASSERT_TRUE(diff.empty()) << diff;
      }
    }
  }
}

// The integer form of grey levels against PixelMap level by level, for
// builders' matrices (which it serves) and random and extreme ones (where
// it may decline, never err).
TEST(HslGreyForm, EveryLevelOrDeclined) {
  Rng rng(16);
  std::vector<ColorMatrix> served = {HslMatrix(40.0f, 1.3f, 12.0f), HslMatrix(-170.0f, 0.2f, -40.0f),
                                     HslMatrix(0.0f, 1.0f, 0.0f), HslMatrix(359.0f, 0.0f, 255.0f)};
  std::vector<ColorMatrix> others = EdgeMatrices();
  for (const ColorMatrix &m : IntegerScreenMatrices()) others.push_back(m);
  for (int r = 0; r < 200; ++r) others.push_back(RandomMatrix(rng));
  for (int r = 0; r < 200; ++r)
    others.push_back(HslMatrix(static_cast<float>(rng.Next() % 7201) / 10.0f - 360.0f,
                               static_cast<float>(rng.Next() % 3001) / 1000.0f,
                               static_cast<float>(rng.Next() % 601) - 300.0f));
  const auto check = [](const ColorMatrix &m, bool mustServe) {
    const PixelMap map(m);
    uint32_t words[256];
    for (uint32_t g = 0; g < 256; ++g) words[g] = map.Apply(g * 0x010101u);
    colour_simd::GreyForm form;
    const bool served = colour_simd::GreyFormFor(m, words, form);
    if (mustServe) {
      EXPECT_TRUE(served);
    }
    if (!served) return 0;
    for (int64_t g = 0; g < 256; ++g) {
      uint32_t word = 0;
      for (int k = 0; k < 3; ++k) {
        const int64_t sum = g * form.a[k] + form.b[k];
        EXPECT_TRUE(sum >= INT32_MIN && sum <= INT32_MAX) << "level " << g;
        const int64_t n = sum >> form.shift;
        word |= static_cast<uint32_t>(n < 0 ? 0 : n > 255 ? 255 : n) << (8 * k);
      }
      EXPECT_EQ(word, words[g]) << "level " << g;
    }
    return 1;
  };
  for (const ColorMatrix &m : served) check(m, true);
  int count = 0;
  for (const ColorMatrix &m : others) count += check(m, false);
  // Most matrices of the builders' range are served (else the twins would
  // rarely take the form).
  EXPECT_GT(count, 300);
}

#if defined(ZW_TEST_MXCSR)
// A host may run with another rounding mode or with subnormals flushed: the
// reference's double sums follow the mode, and so must the twins' results.
TEST_P(ColourTwins, HslUnderEveryFloatingPointMode) {
  struct Mode {
    unsigned rounding, flush, denormalsZero;
  } modes[] = {{_MM_ROUND_DOWN, 0, 0},
               {_MM_ROUND_UP, 0, 0},
               {_MM_ROUND_TOWARD_ZERO, 0, 0},
               {_MM_ROUND_NEAREST, _MM_FLUSH_ZERO_ON, _MM_DENORMALS_ZERO_ON}};
  std::vector<ColorMatrix> matrices = EdgeMatrices();
  // Tiny elements, subnormal as floats.
  matrices.push_back(Rows({{1e-40f, 1, 0, 0}, {0, -1e-39f, 1, 0}, {1, 0, 3e-42f, 0}, {0.5f, 1e-45f, 0, 1}}));
  const unsigned saved = _mm_getcsr();
  for (const Mode &mode : modes) {
    SCOPED_TRACE(mode.rounding | mode.flush | mode.denormalsZero);
    _mm_setcsr((saved & ~(_MM_ROUND_MASK | _MM_FLUSH_ZERO_MASK | _MM_DENORMALS_ZERO_MASK)) | mode.rounding |
               mode.flush | mode.denormalsZero);
    for (size_t i : {0, 3, 11}) EveryColour(Hsl(isa(), matrices[i]), {EFF_COLORKEY});
    for (size_t i : {0, 2}) EveryColour(Hsl(isa(), IntegerScreenMatrices()[i]), {EFF_INVERTSRC});
    _mm_setcsr(saved);
    if (HasFatalFailure()) return;
  }
}
#endif

// Every threshold (and bits above its low byte) against every byte value in
// every byte position; then lengths that leave every tail.
TEST_P(ColourTwins, MonochromeEveryThresholdAndByte) {
  auto twin = isa() == Isa::kSse2 ? MonochromeBufferSse2 : MonochromeBufferAvx2;
  Rng rng(10);
  std::vector<uint32_t> words(256 * 4);
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t pos = 0; pos < 4; ++pos)
      words[v * 4 + pos] = (v << (8 * pos)) | (rng.Next() & ~(0xFFu << (8 * pos)));
  for (uint32_t threshold = 0; threshold < 512; ++threshold) {
    std::vector<uint32_t> want = words, got = words;
    const uint32_t t = threshold < 256 ? threshold : (threshold << 8) | (threshold & 0xFF);
    MonochromeBufferReference({want.data(), 256, 4}, t);
    twin({got.data(), 256, 4}, t);
    ASSERT_EQ(want, got) << "threshold " << t;
  }
  for (int32_t n = 1; n <= 67; ++n)
    for (int32_t h : {1, 3}) {
      std::vector<uint32_t> want = Words(rng, static_cast<size_t>(n * h) + 2), got = want;
      const uint32_t t = rng.Next();
      MonochromeBufferReference({want.data() + 1, n, h}, t);
      twin({got.data() + 1, n, h}, t);
      ASSERT_EQ(want, got) << n << "x" << h << " threshold " << t;
    }
}

// Mirroring reads the source through its own width and height: a
// destination narrower and shorter than the source takes the mirrored corner.
TEST_P(ColourTwins, SmallerDestinationThanSource) {
  Rng rng(11);
  const int32_t sw = 29, sh = 6, dh = 4;
  std::vector<uint32_t> src = Words(rng, static_cast<size_t>(sw * sh));
  const PixelBuffer s{src.data(), sw, sh};
  const uint32_t key = src[7] & kColourBits;
  const KernelPair pairs[] = {Invert(isa()), Grey(isa()), Hsl(isa(), EdgeMatrices()[0])};
  for (const KernelPair &k : pairs)
    for (uint32_t flags : {0u, EFF_MIRRORX, EFF_MIRRORY, EFF_MIRRORX | EFF_MIRRORY | EFF_COLORKEY})
      for (int32_t dw : {1, 8, 17, 29}) {
        std::vector<uint32_t> want = Words(rng, static_cast<size_t>(dw * dh)), got = want;
        k.reference({want.data(), dw, dh}, s, key, EffectFlags(flags));
        k.twin({got.data(), dw, dh}, s, key, EffectFlags(flags));
        ASSERT_EQ(want, got) << dw << " flags " << flags;
      }
}

INSTANTIATE_TEST_SUITE_P(Isa, ColourTwins, ::testing::ValuesIn(kIsas),
                         [](const ::testing::TestParamInfo<Isa> &info) { return std::string(Name(info.param)); });

}  // namespace
