// The SSE2 and AVX2 versions of the flip, scaling and rotation kernels
// against the scalar references, bit for bit: random buffers from fixed
// seeds, widths 1..67 and several heights, unaligned rows, every flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/colour_kernels.h"
#include "core/cpu.h"
#include "transform/flip.h"
#include "transform/rotate.h"
#include "transform/scale.h"
#include "transform/scale_simd.h"

namespace {

using zw::EffectFlags;
using zw::PixelBuffer;

using FlipFn = void (*)(PixelBuffer, PixelBuffer, uint32_t, EffectFlags);

struct Twin {
  const char *name;
  uint32_t feature;
};
constexpr Twin kTwins[] = {{"sse2", zw::kCpuSse2}, {"avx2", zw::kCpuAvx2}};

bool Has(uint32_t feature) { return (zw::CpuFeaturesDetected() & feature) != 0; }

// Every test runs once per twin, skipped where the CPU lacks its feature.
class TwinTest : public ::testing::TestWithParam<Twin> {
 protected:
  void SetUp() override {
    if (!Has(GetParam().feature)) GTEST_SKIP() << GetParam().name << " is not on this CPU";
  }
};

INSTANTIATE_TEST_SUITE_P(Simd, TwinTest, ::testing::ValuesIn(kTwins),
                         [](const ::testing::TestParamInfo<Twin> &info) { return std::string(info.param.name); });

FlipFn FlipTwin(uint32_t feature) { return feature == zw::kCpuSse2 ? zw::FlipBufferSse2 : zw::FlipBufferAvx2; }

// Random words, about one in six of them `key`'s colour with a random
// fourth byte so that keyed pixels turn up in every vector.
void FillWords(std::vector<uint32_t> &v, std::mt19937 &rng, uint32_t key) {
  for (auto &p : v) {
    p = static_cast<uint32_t>(rng());
    if (rng() % 6 == 0) p = (key & 0xFFFFFF) | (p & 0xFF000000u);
  }
}

constexpr uint32_t kFlipFlags[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_GREYSRC, EFF_MIRRORX,
                                   EFF_MIRRORY,  EFF_FLIP_TURN, EFF_FLIP_SWAPSIZE};

uint32_t Combo(const uint32_t *bits, int count, uint32_t combo) {
  uint32_t flags = 0;
  for (int b = 0; b < count; ++b)
    if (combo & (1u << b)) flags |= bits[b];
  return flags;
}

// One run of a twin and the reference on copies of the same buffers; the
// buffers start one word past an allocation so rows are unaligned.
void CheckFlip(FlipFn twin, int32_t w, int32_t h, uint32_t key, uint32_t flags, std::mt19937 &rng) {
  int32_t ow = 0, oh = 0;
  zw::FlipOutputSize(w, h, EffectFlags(flags), ow, oh);
  std::vector<uint32_t> src(size_t(w) * h + 1), out(size_t(ow) * oh + 1);
  FillWords(src, rng, key);
  FillWords(out, rng, key);
  std::vector<uint32_t> want = out;
  zw::FlipBufferReference(PixelBuffer{want.data() + 1, ow, oh}, PixelBuffer{src.data() + 1, w, h}, key,
                          EffectFlags(flags));
  twin(PixelBuffer{out.data() + 1, ow, oh}, PixelBuffer{src.data() + 1, w, h}, key, EffectFlags(flags));
  ASSERT_EQ(out, want) << w << "x" << h << " flags " << std::hex << flags << " key " << key;
}

TEST_P(TwinTest, FlipMatchesReference) {
  const Twin &t = GetParam();
  {
    std::mt19937 rng(11);
    for (uint32_t combo = 0; combo < (1u << 7); ++combo) {
      const uint32_t flags = Combo(kFlipFlags, 7, combo);
      for (int32_t w = 1; w <= 67; ++w)
        for (int32_t h : {1, 3, 8, 13}) {
          const uint32_t key = w % 5 == 0 ? 0x01000000u | (rng() & 0xFFFFFF) : rng() & 0xFFFFFF;
          CheckFlip(FlipTwin(t.feature), w, h, key, flags, rng);
        }
      // Sizes over several cache blocks and bands of the turn, with ragged
      // edges; 152 wide leaves a last band of 8 output rows and a ragged one.
      for (auto [w, h] : {std::pair{130, 75}, {67, 129}, {64, 64}, {200, 9}, {152, 33}, {159, 17}})
        CheckFlip(FlipTwin(t.feature), w, h, rng() & 0xFFFFFF, flags, rng);
    }
  }
}

// A view of `rows` rows of `width` words inside a larger block: rows `pitch`
// words apart (pitch >= width), running bottom to top in memory when
// `upward`, the first word of the block `offset` words into it.
struct ViewIn {
  std::vector<uint32_t> block;
  PixelBuffer view;

  ViewIn(int32_t width, int32_t rows, int32_t pitch, bool upward, int32_t offset, std::mt19937 &rng, uint32_t key)
      : block(size_t(offset) + size_t(pitch) * size_t(rows) + 16) {
    FillWords(block, rng, key);
    uint32_t *first = block.data() + offset;
    view = upward ? PixelBuffer{first + size_t(pitch) * size_t(rows - 1), width, rows, -ptrdiff_t{pitch}}
                  : PixelBuffer{first, width, rows, ptrdiff_t{pitch}};
  }
};

// The turns on views of larger blocks (the in-place case): rows padded to
// pitches that keep every row on one 64-byte alignment and pitches that do
// not, either direction in memory, every start within a cache line.  The
// whole blocks must match, so a twin writing past a row's width, or
// between rows, fails as surely as a wrong pixel.
TEST_P(TwinTest, TurnOnViewsMatchesReference) {
  const Twin &t = GetParam();
  struct Case {
    int32_t w, h, srcPad, outPad;
  };
  // Widths are those of the source; its rows become the output's columns.
  constexpr Case kCases[] = {{64, 24, 0, 8}, {48, 40, 16, 3}, {67, 19, 13, 16}, {80, 33, 0, 0}, {40, 64, 24, 5}};
  std::mt19937 rng(15);
  for (const Case &c : kCases)
    for (uint32_t combo = 0; combo < (1u << 5); ++combo) {
      const uint32_t flags = EFF_FLIP_TURN | Combo(kFlipFlags, 5, combo);
      const uint32_t key = rng() & 0xFFFFFF;
      for (int32_t offset = 0; offset < 16; offset += combo % 2 == 0 ? 1 : 5)
        for (int dirs = 0; dirs < 4; ++dirs) {
          ViewIn src(c.w, c.h, c.w + c.srcPad, dirs & 1, offset, rng, key);
          ViewIn out(c.h, c.w, c.h + c.outPad, dirs & 2, (offset * 7) % 16, rng, key);
          std::vector<uint32_t> want = out.block;
          const PixelBuffer wantView{want.data() + (out.view.data - out.block.data()), out.view.width,
                                     out.view.height, out.view.stride};
          zw::FlipBufferReference(wantView, src.view, key, EffectFlags(flags));
          FlipTwin(t.feature)(out.view, src.view, key, EffectFlags(flags));
          ASSERT_EQ(out.block, want) << c.w << "x" << c.h << " pads " << c.srcPad << "/" << c.outPad << " flags "
                                     << std::hex << flags << " offset " << offset << " directions " << dirs;
        }
    }
}

// The integer grey of the twins over every colour, against GreyOf.
TEST_P(TwinTest, FlipGreyOfEveryColour) {
  const Twin &t = GetParam();
  {
    std::vector<uint32_t> src(4096), out(4096);
    for (uint32_t base = 0; base < (1u << 24); base += 4096) {
      for (uint32_t k = 0; k < 4096; ++k) src[k] = (base + k) | ((k & 3) << 24);
      FlipTwin(t.feature)(PixelBuffer{out.data(), 64, 64}, PixelBuffer{src.data(), 64, 64}, 0,
                          EffectFlags(EFF_GREYSRC));
      for (uint32_t k = 0; k < 4096; ++k)
        if (out[k] != zw::GreyOf(base + k)) FAIL() << std::hex << base + k << " -> " << out[k];
    }
  }
}

using ScaleFn = void (*)(PixelBuffer, PixelBuffer, uint32_t);

ScaleFn ScaleTwin(uint32_t feature) { return feature == zw::kCpuSse2 ? zw::ScaleBufferSse2 : zw::ScaleBufferAvx2; }

void CheckScale(ScaleFn twin, int32_t dw, int32_t dh, int32_t sw, int32_t sh, uint32_t key, std::mt19937 &rng) {
  std::vector<uint32_t> src(size_t(sw) * sh + 1), dest(size_t(dw) * dh + 1);
  FillWords(src, rng, key);
  // Some source words equal the key in all 32 bits.
  for (size_t k = 1; k < src.size(); k += 7) src[k] = key;
  FillWords(dest, rng, key);
  std::vector<uint32_t> want = dest;
  zw::ScaleBufferReference(PixelBuffer{want.data() + 1, dw, dh}, PixelBuffer{src.data() + 1, sw, sh}, key);
  twin(PixelBuffer{dest.data() + 1, dw, dh}, PixelBuffer{src.data() + 1, sw, sh}, key);
  ASSERT_EQ(dest, want) << dw << "x" << dh << " from " << sw << "x" << sh << " key " << std::hex << key;
}

// Ratios whose positions fall on 64ths (the integer path), and others.
TEST_P(TwinTest, ScaleMatchesReference) {
  const Twin &t = GetParam();
  {
    std::mt19937 rng(12);
    for (int32_t dw = 1; dw <= 67; ++dw)
      for (int32_t dh : {1, 2, 5, 12}) {
        const int32_t widths[] = {2 * dw, (dw + 1) / 2, dw, 4 * dw, 3 * dw, 1, 67, dw + 1, 8 * dw, 16 * dw};
        const int32_t heights[] = {2 * dh, (dh + 1) / 2, dh, 4 * dh, 3, 1, 7, 16 * dh, dh + 1, 2 * dh};
        for (size_t r = 0; r < std::size(widths); ++r) {
          const uint32_t key = r % 3 == 0 ? static_cast<uint32_t>(rng()) : rng() & 0xFFFFFF;
          CheckScale(ScaleTwin(t.feature), dw, dh, widths[r], heights[r], key, rng);
        }
      }
    // Wider than one strip of columns, 2x and 0.5x and between.
    for (auto [dw, dh, sw, sh] : {std::tuple{600, 3, 300, 2}, {300, 4, 600, 8}, {513, 5, 700, 9}, {640, 6, 40, 3}, {1100, 3, 550, 2}, {1030, 2, 2060, 4}})
      CheckScale(ScaleTwin(t.feature), dw, dh, sw, sh, static_cast<uint32_t>(rng()), rng);
  }
}

// Ratios whose positions fall on 64ths on both axes, over several rows, so
// that source rows are shared between output rows (enlarging), used once
// (reducing) or mixed, with the vertical fraction changing from row to row;
// keys that hit a few neighbours, none, or many.
TEST_P(TwinTest, ScaleIntegerRatios) {
  const Twin &t = GetParam();
  std::mt19937 rng(15);
  // (output, source) lengths: 2x, 0.5x, 4x, 0.25x, 1.25x, 0.8x, 1.6x, 3.2x.
  const std::pair<int32_t, int32_t> axes[] = {{40, 20}, {20, 40}, {48, 12}, {12, 48}, {16, 20},
                                              {20, 16}, {10, 16}, {10, 32}, {33, 66}, {67, 34}};
  for (auto [dw, sw] : axes)
    for (auto [dh, sh] : axes)
      for (int keys = 0; keys < 3; ++keys) {
        std::vector<uint32_t> src(size_t(sw) * sh + 1), dest(size_t(dw) * dh + 1);
        const uint32_t key = static_cast<uint32_t>(rng());
        for (auto &p : src) p = static_cast<uint32_t>(rng());
        // No key, one word in 40 or one in 3 equal to it in all 32 bits.
        if (keys > 0)
          for (auto &p : src)
            if (rng() % (keys == 1 ? 40 : 3) == 0) p = key;
        for (auto &p : dest) p = static_cast<uint32_t>(rng());
        std::vector<uint32_t> want = dest;
        zw::ScaleBufferReference(PixelBuffer{want.data() + 1, dw, dh}, PixelBuffer{src.data() + 1, sw, sh}, key);
        ScaleTwin(t.feature)(PixelBuffer{dest.data() + 1, dw, dh}, PixelBuffer{src.data() + 1, sw, sh}, key);
        ASSERT_EQ(dest, want) << dw << "x" << dh << " from " << sw << "x" << sh << " keys " << keys;
      }
}

// Views into wider bitmaps, rows running up or down in memory: the twins
// reach rows through the view's stride and leave the words around it alone.
TEST_P(TwinTest, ScaleOnViews) {
  const Twin &t = GetParam();
  std::mt19937 rng(16);
  const auto view = [](std::vector<uint32_t> &mem, int32_t w, int32_t h, int32_t pitch, bool down) {
    // Rows of `pitch` words with the view starting 2 words in; `down`: row 0
    // is the last in memory.
    uint32_t *first = mem.data() + 2;
    return down ? PixelBuffer{first + size_t(h - 1) * pitch, w, h, -pitch} : PixelBuffer{first, w, h, pitch};
  };
  for (auto [dw, dh, sw, sh] : {std::tuple{40, 6, 20, 3}, {20, 3, 40, 6}, {37, 9, 37, 9}, {30, 7, 45, 10}, {8, 5, 64, 40}})
    for (int mode = 0; mode < 4; ++mode) {
      const int32_t dp = dw + 5, sp = sw + 3;
      std::vector<uint32_t> sMem(size_t(sp) * sh + 4), dMem(size_t(dp) * dh + 4);
      const uint32_t key = static_cast<uint32_t>(rng());
      for (auto &p : sMem) p = rng() % 9 == 0 ? key : static_cast<uint32_t>(rng());
      for (auto &p : dMem) p = static_cast<uint32_t>(rng());
      // The reference on plain copies of the views.
      const PixelBuffer sv = view(sMem, sw, sh, sp, mode & 1), dv = view(dMem, dw, dh, dp, mode & 2);
      std::vector<uint32_t> sCopy(size_t(sw) * sh), dCopy(size_t(dw) * dh);
      for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) sCopy[size_t(y) * sw + x] = sv.At(x, y);
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) dCopy[size_t(y) * dw + x] = dv.At(x, y);
      zw::ScaleBufferReference(PixelBuffer{dCopy.data(), dw, dh}, PixelBuffer{sCopy.data(), sw, sh}, key);
      std::vector<uint32_t> want = dMem;
      const PixelBuffer wv = view(want, dw, dh, dp, mode & 2);
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) wv.At(x, y) = dCopy[size_t(y) * dw + x];
      const std::vector<uint32_t> sBefore = sMem;
      ScaleTwin(t.feature)(dv, sv, key);
      ASSERT_EQ(dMem, want) << dw << "x" << dh << " from " << sw << "x" << sh << " mode " << mode;
      ASSERT_EQ(sMem, sBefore);
    }
}

// Outputs wider than one pass of columns (256 or 1024 by path), with the
// pass edge inside a group of columns.  Ratios on 64ths: enlarging (source
// rows' sums kept across output rows), reducing (mixed on the spot) and
// quartering (neighbours too far apart for one load); others (the doubles,
// products kept per source row).  On plain buffers and on views running
// either way in memory, with keys hitting some words or none.
TEST_P(TwinTest, ScaleAcrossStrips) {
  const Twin &t = GetParam();
  std::mt19937 rng(18);
  struct Case {
    int32_t dw, dh, sw, sh;
  };
  constexpr Case kCases[] = {{2100, 6, 1050, 3},  {1030, 8, 515, 4},  {1025, 4, 2050, 8}, {1200, 8, 1500, 10},
                             {1100, 12, 275, 3}, {1031, 3, 4124, 12}, {1920, 6, 1280, 4}, {700, 7, 1000, 9},
                             {2100, 5, 1050, 3}, {530, 4, 1590, 11}};
  for (const Case &c : kCases)
    for (int mode = 0; mode < 4; ++mode) {
      const uint32_t key = static_cast<uint32_t>(rng());
      ViewIn src(c.sw, c.sh, c.sw + (mode & 1) * 3, mode & 1, mode, rng, key);
      ViewIn out(c.dw, c.dh, c.dw + (mode & 2) * 2, mode & 2, 3 - mode, rng, key);
      // Whole-word keys in some modes: one source word in 50.
      if (mode >= 2)
        for (auto &p : src.block)
          if (rng() % 50 == 0) p = key;
      std::vector<uint32_t> sCopy(size_t(c.sw) * c.sh), dCopy(size_t(c.dw) * c.dh);
      for (int32_t y = 0; y < c.sh; ++y)
        for (int32_t x = 0; x < c.sw; ++x) sCopy[size_t(y) * c.sw + x] = src.view.At(x, y);
      for (int32_t y = 0; y < c.dh; ++y)
        for (int32_t x = 0; x < c.dw; ++x) dCopy[size_t(y) * c.dw + x] = out.view.At(x, y);
      zw::ScaleBufferReference(PixelBuffer{dCopy.data(), c.dw, c.dh}, PixelBuffer{sCopy.data(), c.sw, c.sh}, key);
      std::vector<uint32_t> want = out.block;
      const PixelBuffer wv{want.data() + (out.view.data - out.block.data()), c.dw, c.dh, out.view.stride};
      for (int32_t y = 0; y < c.dh; ++y)
        for (int32_t x = 0; x < c.dw; ++x) wv.At(x, y) = dCopy[size_t(y) * c.dw + x];
      const std::vector<uint32_t> sBefore = src.block;
      ScaleTwin(t.feature)(out.view, src.view, key);
      ASSERT_EQ(out.block, want) << c.dw << "x" << c.dh << " from " << c.sw << "x" << c.sh << " mode " << mode;
      ASSERT_EQ(src.block, sBefore);
    }
}

// The integer weights: every fraction in 64ths is taken, nothing else.
TEST(ScaleSimd, WeightsIn64ths) {
  for (int32_t f = 0; f < 64; ++f) EXPECT_EQ(zw::ScaleWeight64(f / 64.0), f);
  for (double v : {0.5 / 64, 1.0 / 3, 0.1, 63.5 / 64, 1.0, -1.0 / 64, 1.0 / 128}) EXPECT_EQ(zw::ScaleWeight64(v), -1) << v;
}

using RotateFn = void (*)(zw::PixelBuffer24, zw::PixelBuffer24, double, uint32_t, EffectFlags);

RotateFn RotateTwin(uint32_t feature) {
  return feature == zw::kCpuSse2 ? zw::RotateBufferSse2 : zw::RotateBufferAvx2;
}

constexpr uint32_t kRotateFlags[] = {EFF_COLORKEY, EFF_ROTATE_SMOOTH, EFF_INVERTSRC, EFF_MIRRORX, EFF_MIRRORY};

// Quarter and half turns put sample positions exactly on pixel centres and
// on the halfway points between them; the others are ordinary, tiny, huge
// or not numbers at all.
const double kAngles[] = {0.0,  90.0, 180.0, 270.0, -90.0, 45.0, 30.0, 1e-9, -1e-12, 359.999999, 720.0,
                          17.3, 1e10, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};

// 24-bit buffers of random bytes, one pixel in five of them the key's
// colour; `bytes` may start one past an allocation (odd addresses).
void FillPixels24(uint8_t *p, int32_t w, int32_t h, uint32_t key, std::mt19937 &rng) {
  const size_t stride = size_t(zw::Stride24(w));
  for (int32_t y = 0; y < h; ++y)
    for (size_t k = 0; k < stride; ++k) p[y * stride + k] = static_cast<uint8_t>(rng());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rng() % 5 == 0) {
        uint8_t *q = p + y * stride + 3 * size_t(x);
        q[0] = uint8_t(key >> 16), q[1] = uint8_t(key >> 8), q[2] = uint8_t(key);
      }
}

using Rotate32Fn = void (*)(zw::PixelBuffer, zw::SquareWindow, zw::PixelBuffer24, double, uint32_t, EffectFlags);

Rotate32Fn Rotate32Twin(uint32_t feature) {
  return feature == zw::kCpuSse2 ? zw::RotateBuffer32Sse2 : zw::RotateBuffer32Avx2;
}

// The twin against the reference on 24-bit squares; then the 32-bit forms
// (reference and twin) on the same square as words with random fourth
// bytes, rows padded: each must leave every word as the 24-bit reference's
// pixel with the fourth byte 0, and the padding as it was; and the same on
// a random window of the square (a rectangle of it in a buffer of its own,
// as the part of a square on a bitmap), which must come out as that
// rectangle of the whole.
void CheckRotate(uint32_t feature, int32_t w, int32_t h, int32_t side, double angle, uint32_t key,
                 uint32_t flags, std::mt19937 &rng) {
  const size_t srcBytes = size_t(zw::Stride24(w)) * h, squareBytes = size_t(zw::Stride24(side)) * side;
  std::vector<uint8_t> src(srcBytes + 1), square(squareBytes + 1);
  FillPixels24(src.data() + 1, w, h, key, rng);
  FillPixels24(square.data() + 1, side, side, key, rng);
  const zw::PixelBuffer24 before{square.data() + 1, side, side};
  const int32_t step = side + 3;
  std::vector<uint32_t> words(size_t(step) * side);
  for (uint32_t &word : words) word = static_cast<uint32_t>(rng());
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const uint8_t *p = before.At(x, y);
      words[size_t(y) * step + x] = (words[size_t(y) * step + x] & 0xFF000000u) | p[0] | p[1] << 8 | p[2] << 16;
    }
  std::vector<uint8_t> want = square;
  const zw::PixelBuffer24 source{w > 0 && h > 0 ? src.data() + 1 : nullptr, w, h};
  const zw::PixelBuffer24 wantView{want.data() + 1, side, side};
  zw::RotateBufferReference(wantView, source, angle, key, EffectFlags(flags));
  RotateTwin(feature)(zw::PixelBuffer24{square.data() + 1, side, side}, source, angle, key, EffectFlags(flags));
  ASSERT_EQ(square, want) << w << "x" << h << " side " << side << " angle " << angle << " flags " << std::hex
                          << flags << " key " << key;
  std::vector<uint32_t> wantWords = words;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const uint8_t *p = wantView.At(x, y);
      wantWords[size_t(y) * step + x] = p[0] | p[1] << 8 | p[2] << 16;
    }
  std::uniform_int_distribution<int32_t> corner(0, side - 1);
  const int32_t wx = corner(rng), wy = corner(rng);
  const int32_t ww = std::uniform_int_distribution<int32_t>(1, side - wx)(rng);
  const int32_t wh = std::uniform_int_distribution<int32_t>(1, side - wy)(rng);
  const int32_t wstep = ww + 2;
  std::vector<uint32_t> part(size_t(wstep) * wh), wantPart(part.size());
  for (uint32_t &word : part) word = static_cast<uint32_t>(rng());
  wantPart = part;
  for (int32_t y = 0; y < wh; ++y)
    for (int32_t x = 0; x < ww; ++x) {
      part[size_t(y) * wstep + x] = words[size_t(wy + y) * step + wx + x];
      wantPart[size_t(y) * wstep + x] = wantWords[size_t(wy + y) * step + wx + x];
    }
  for (const Rotate32Fn fn : {Rotate32Fn{zw::RotateBuffer32Reference}, Rotate32Twin(feature)}) {
    const char *name = fn == zw::RotateBuffer32Reference ? "reference " : "twin ";
    std::vector<uint32_t> got = words;
    fn(zw::PixelBuffer{got.data(), side, side, step}, zw::SquareWindow{side, 0, 0}, source, angle, key,
       EffectFlags(flags));
    ASSERT_EQ(got, wantWords) << "32-bit " << name << w << "x" << h << " side " << side << " angle " << angle
                              << " flags " << std::hex << flags << " key " << key;
    got = part;
    fn(zw::PixelBuffer{got.data(), ww, wh, wstep}, zw::SquareWindow{side, wx, wy}, source, angle, key,
       EffectFlags(flags));
    ASSERT_EQ(got, wantPart) << "32-bit " << name << w << "x" << h << " side " << side << " window " << ww << "x"
                             << wh << " at " << wx << "," << wy << " angle " << angle << " flags " << std::hex
                             << flags << " key " << key;
  }
}

TEST_P(TwinTest, RotateMatchesReference) {
  const Twin &t = GetParam();
  {
    std::mt19937 rng(13);
    for (uint32_t combo = 0; combo < (1u << 5); ++combo) {
      const uint32_t flags = Combo(kRotateFlags, 5, combo);
      for (int32_t w = 1; w <= 67; ++w)
        for (int32_t h : {1, 4, 11}) {
          const double angle = (w + h + combo) % 4 == 0 ? kAngles[rng() % std::size(kAngles)]
                                                        : std::uniform_real_distribution<double>(-400, 400)(rng);
          const uint32_t key = rng() % 4 == 0 ? static_cast<uint32_t>(rng()) : rng() & 0xFFFFFF;
          CheckRotate(t.feature, w, h, zw::RotationSide(w, h), angle, key, flags, rng);
        }
      for (double angle : kAngles) {
        CheckRotate(t.feature, 20, 9, zw::RotationSide(20, 9), angle, rng() & 0xFFFFFF, flags, rng);
        // Sources without pixels (the smooth rotation still blends the
        // square's own values along the edge) and squares of other sizes.
        CheckRotate(t.feature, 0, 5, zw::RotationSide(0, 5), angle, 0, flags, rng);
        CheckRotate(t.feature, 6, 0, 9, angle, 0, flags, rng);
        CheckRotate(t.feature, 13, 7, 5, angle, rng() & 0xFFFFFF, flags, rng);
        // Rows whose reach of the source is a short stretch of a long row.
        CheckRotate(t.feature, 160, 23, zw::RotationSide(160, 23), angle + 0.25, rng() & 0xFFFFFF,
                    flags, rng);
      }
    }
  }
}

// Windows that leave their square are not drawn, by any form.
TEST_P(TwinTest, RotateWindowOutsideItsSquare) {
  std::mt19937 rng(29);
  std::vector<uint8_t> src(size_t(zw::Stride24(8)) * 5);
  FillPixels24(src.data(), 8, 5, 0, rng);
  const zw::PixelBuffer24 source{src.data(), 8, 5};
  const int32_t side = zw::RotationSide(8, 5);  // 11
  const zw::SquareWindow outside[] = {{side, -1, 0}, {side, 0, -1}, {side, side - 3, 0},
                                      {side, 0, side - 2}, {3, 0, 0}, {-1, 0, 0}};
  for (const Rotate32Fn fn : {Rotate32Fn{zw::RotateBuffer32Reference}, Rotate32Twin(GetParam().feature)})
    for (const zw::SquareWindow at : outside)
      for (uint32_t flags : {0u, uint32_t{EFF_ROTATE_SMOOTH | EFF_MIRRORX | EFF_MIRRORY}}) {
        std::vector<uint32_t> words(4 * 3, 0xFF123456u);
        fn(zw::PixelBuffer{words.data(), 4, 3}, at, source, 10.0, 0, EffectFlags(flags));
        EXPECT_EQ(words, std::vector<uint32_t>(4 * 3, 0xFF123456u)) << at.side << " " << at.x << "," << at.y;
      }
}

// Sources one or two pixels wide or high turned by angles just off a
// quarter or half turn: a row of the square then runs along the source's
// long side, so whole groups of four land on its one or two columns (or
// rows) with fractional weights on the missing neighbours.
TEST_P(TwinTest, RotateNarrowSourcesNearQuarterTurns) {
  const Twin &t = GetParam();
  std::mt19937 rng(17);
  const double angles[] = {89.0, 89.9, 90.3, 91.0, 269.2, 270.6, 0.4, -0.7, 179.5, 180.8};
  for (auto [w, h] : {std::pair{1, 40}, {2, 40}, {40, 1}, {40, 2}, {1, 1}, {2, 2}, {3, 37}, {37, 3}})
    for (double angle : angles)
      for (uint32_t combo = 0; combo < (1u << 5); ++combo) {
        const uint32_t flags = Combo(kRotateFlags, 5, combo) | EFF_ROTATE_SMOOTH;
        CheckRotate(t.feature, w, h, zw::RotationSide(w, h), angle, rng() & 0xFFFFFF, flags, rng);
      }
}

// Sources that are views of other rows: padded past their width, and
// running bottom to top in memory (negative steps), turned by the twins as
// by the reference; rows of the square likewise either way.
TEST_P(TwinTest, RotateSourceViews) {
  const Twin &t = GetParam();
  std::mt19937 rng(19);
  for (auto [w, h] : {std::pair{23, 17}, {64, 5}, {7, 40}})
    for (const ptrdiff_t pad : {0, 5, 64})
      for (const bool down : {false, true})
        for (double angle : {30.0, 90.0, 200.5, -17.0})
          for (uint32_t flags : {0u, uint32_t{EFF_ROTATE_SMOOTH}, uint32_t{EFF_ROTATE_SMOOTH | EFF_COLORKEY},
                                 uint32_t{EFF_ROTATE_SMOOTH | EFF_INVERTSRC | EFF_MIRRORX}}) {
            const ptrdiff_t step = zw::Stride24(w) + pad;
            std::vector<uint8_t> block(size_t(step) * h);
            for (uint8_t &b : block) b = static_cast<uint8_t>(rng());
            const uint32_t key = 0x00A1B2C3;
            for (int32_t y = 0; y < h; ++y)
              for (int32_t x = 0; x < w; x += 3) {
                uint8_t *q = block.data() + y * step + 3 * x;
                q[0] = uint8_t(key >> 16), q[1] = uint8_t(key >> 8), q[2] = uint8_t(key);
              }
            const zw::PixelBuffer24 source = down ? zw::PixelBuffer24{block.data() + (h - 1) * step, w, h, -step}
                                                  : zw::PixelBuffer24{block.data(), w, h, step};
            const int32_t side = zw::RotationSide(w, h);
            std::vector<uint8_t> got(size_t(zw::Stride24(side)) * side);
            for (uint8_t &b : got) b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> want = got;
            zw::RotateBufferReference(zw::PixelBuffer24{want.data(), side, side}, source, angle, key, EffectFlags(flags));
            RotateTwin(t.feature)(zw::PixelBuffer24{got.data(), side, side}, source, angle, key, EffectFlags(flags));
            ASSERT_EQ(got, want) << w << "x" << h << " pad " << pad << " down " << down << " angle " << angle
                                 << " flags " << std::hex << flags;
          }
}

#if defined(__linux__)
// A source whose last byte is the last of a readable page: a twin that read
// a word past its last pixel would fault.  Rows of 4 pixels have no padding.
TEST_P(TwinTest, RotateReadsNothingPastTheSource) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<uint8_t *>(map) + page, page, PROT_NONE), 0);
  const int32_t w = 4, h = 4;
  uint8_t *data = static_cast<uint8_t *>(map) + page - size_t(zw::Stride24(w)) * h;
  std::mt19937 rng(14);
  FillPixels24(data, w, h, 0x123456, rng);
  const int32_t side = zw::RotationSide(w, h);
  {
    const Twin &t = GetParam();
    for (uint32_t flags : {0u, uint32_t{EFF_ROTATE_SMOOTH}, uint32_t{EFF_COLORKEY | EFF_ROTATE_SMOOTH}})
      for (double angle : {0.0, 90.0, 180.0, 270.0, 33.0}) {
        std::vector<uint8_t> square(size_t(zw::Stride24(side)) * side, 7), want = square;
        zw::RotateBufferReference(zw::PixelBuffer24{want.data(), side, side}, zw::PixelBuffer24{data, w, h}, angle,
                                  0x563412, EffectFlags(flags));
        RotateTwin(t.feature)(zw::PixelBuffer24{square.data(), side, side}, zw::PixelBuffer24{data, w, h}, angle,
                              0x563412, EffectFlags(flags));
        EXPECT_EQ(square, want) << t.name << " angle " << angle << " flags " << flags;
      }
  }
  munmap(map, 2 * page);
}
#endif

}  // namespace
