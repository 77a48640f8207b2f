// The pixel word, the buffer sizes, the key tests and the colour kernels.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "core/colour_kernels.h"
#include "core/lifecycle.h"
#include "core/pixel.h"

namespace {

using zw::BlendColor;
using zw::GreyOf;
using zw::HalfBlend;

TEST(HalfBlend, Cases) {
  struct Case { uint32_t a, b, want; } cases[] = {
      {0xFFFFFF, 0xFFFFFF, 0xFEFEFE},
      {0xFF000000, 0, 0},
      {0x010203, 0x030507, 0x010304},   // each half truncated: 0+1, 1+2, 1+3
      {0xFF00FF00, 0x00FF00FF, 0x7F7F7F},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(HalfBlend(c.a, c.b), c.want) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(HalfBlend(c.b, c.a), c.want);
  }
}

TEST(BlendColor, Cases) {
  struct Case { uint32_t a, b, alpha, want; } cases[] = {
      {0x12345678, 0x9ABCDEF0, 0x100, 0x12345678},  // only the low byte counts
      {0x12345678, 0x9ABCDEF0, 0, 0x12345678},
      {0x12345678, 0x9ABCDEF0, 255, 0x9ABCDEF0},    // b whole, fourth byte too
      {0x12345678, 0x9ABCDEF0, 0x1FF, 0x9ABCDEF0},
      {0xFFFFFF, 0, 64, 0xBEBEBE},
      {0, 0xFFFFFF, 128, 0x7F7F7F},
      {0, 0xFFFFFF, 192, 0xBEBEBE},
      {0x102030, 0x405060, 100, 0x223242},
      {0x000300, 0x000100, 100, 0x000200},          // carry from the fractions
      {0, 0xFF0000, 200, 0xC80000},
      {0, 0xFFFFFF, 254, 0xFEFEFE},
      {0xFF000000, 0xFF000000, 100, 0},             // general path clears bits 24-31
  };
  for (const auto &c : cases)
    EXPECT_EQ(BlendColor(c.a, c.b, c.alpha), c.want)
        << std::hex << c.a << " " << c.b << " alpha " << std::dec << c.alpha;
}

// Every (channel a, channel b, alpha) in each channel position against the
// general-path definition computed with plain 64-bit division.  Operands hold
// the same value in every channel so the carries from lower channels count.
TEST(BlendColor, GeneralPathExhaustive) {
  for (uint32_t alpha = 1; alpha < 255; ++alpha) {
    if (alpha == 64 || alpha == 128 || alpha == 192) continue;
    for (uint32_t ca = 0; ca < 256; ++ca)
      for (uint32_t cb = 0; cb < 256; ++cb) {
        const uint32_t a = ca * 0x010101u, b = cb * 0x010101u;
        uint64_t want = 0;
        for (uint64_t m = 0xFF; m <= 0xFF0000; m <<= 8)
          want |= (((b & m) * alpha) / 255 + ((a & m) * (255 - alpha)) / 255) & m;
        const uint32_t got = BlendColor(a | 0xAB000000u, b | 0xCD000000u, alpha);
        if (got != want) {
          FAIL() << "a " << ca << " b " << cb << " alpha " << alpha << " got " << std::hex << got
                 << " want " << want;
        }
      }
  }
}

// The fast paths halve with truncation, in the order the definition gives.
TEST(BlendColor, FastPathsExhaustive) {
  for (uint32_t ca = 0; ca < 256; ++ca)
    for (uint32_t cb = 0; cb < 256; ++cb) {
      const uint32_t a = ca * 0x010101u, b = cb * 0x010101u;
      const uint32_t q = (ca / 2 + (ca / 2 + cb / 2) / 2) * 0x010101u;
      const uint32_t h = (cb / 2 + ca / 2) * 0x010101u;
      const uint32_t t = (cb / 2 + (cb / 2 + ca / 2) / 2) * 0x010101u;
      ASSERT_EQ(BlendColor(a, b, 64), q);
      ASSERT_EQ(BlendColor(a, b, 128), h);
      ASSERT_EQ(BlendColor(a, b, 192), t);
    }
}

TEST(GreyOf, WeightsAreTheNearestFloats) {
  EXPECT_EQ(std::bit_cast<uint32_t>(0.3086f), 0x3E9E00D2u);
  EXPECT_EQ(std::bit_cast<uint32_t>(0.6094f), 0x3F1C01A3u);
  EXPECT_EQ(std::bit_cast<uint32_t>(0.0820f), 0x3DA7EF9Eu);
}

TEST(GreyOf, Cases) {
  struct Case { uint32_t p, want; } cases[] = {
      {0xFFFFFF, 0xFEFEFE}, {0x808080, 0x7F7F7F}, {0x0000FF, 0x4E4E4E},
      {0x00FF00, 0x9B9B9B}, {0xFF0000, 0x141414}, {0xFF000000, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(GreyOf(c.p), c.want) << std::hex << c.p;
}

// All 2^24 colours against an integer form: each weight is an exact multiple
// of 2^-27, so the weighted sum is an exact integer over 2^27.
TEST(GreyOf, AllColoursMatchExactIntegerSum) {
  const auto scaled = [](float w) {
    const double s = std::ldexp(static_cast<double>(w), 27);
    EXPECT_EQ(s, std::floor(s));
    return static_cast<uint64_t>(s);
  };
  const uint64_t w0 = scaled(0.3086f), w1 = scaled(0.6094f), w2 = scaled(0.0820f);
  for (uint32_t p = 0; p < (1u << 24); ++p) {
    const uint64_t g = ((p & 0xFF) * w0 + ((p >> 8) & 0xFF) * w1 + ((p >> 16) & 0xFF) * w2) >> 27;
    const uint32_t want = static_cast<uint32_t>(g * 0x010101u);
    if (GreyOf(p | 0x5A000000u) != want) FAIL() << std::hex << p;
  }
}

TEST(PixelModel, BlockSizes) {
  struct Case { int64_t w, h, bpp; size_t want; } cases[] = {
      {1, 1, 4, 4},
      {1920, 1080, 4, 1920u * 1080u * 4u},
      {0, 5, 4, 0},
      {5, -1, 4, 0},
      {-5, -5, 4, 0},
      {0x40000000, 2, 4, 0},         // 2^32 bytes: refused, not wrapped
      {0x7FFFFFFF, 0x7FFFFFFF, 4, 0},
      {23171, 23171, 4, 0},          // just over 2^31: beyond the cap
      {23170, 23170, 4, 2147395600u},
      {0x1FFFFFFF, 1, 4, 0x7FFFFFFCu},
  };
  for (const auto &c : cases) EXPECT_EQ(zw::BlockBytes(c.w, c.h, c.bpp), c.want) << c.w << "x" << c.h;
  EXPECT_EQ(zw::Stride24(5), 16);
  EXPECT_EQ(zw::Stride24(4), 12);
  EXPECT_EQ(zw::Stride24(1), 4);
  EXPECT_EQ(zw::Block24Bytes(5, 3), 48u);
  EXPECT_EQ(zw::Block24Bytes(0x7FFFFFFF, 1), 0u);
}

TEST(PixelModel, KeyForms) {
  struct Case { uint32_t pixel, key; bool maskedPixel, maskedKey, whole; } cases[] = {
      {0x00FF00, 0x00FF00, true, true, true},
      {0xAB00FF00, 0x00FF00, true, false, false},
      {0x00FF00, 0xAB00FF00, false, true, false},
      {0xAB00FF00, 0xAB00FF00, false, false, true},
      {0x000000, 0x01000000, false, true, false},  // never matches as masked pixel
      {0x000001, 0x000000, false, false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(zw::KeyMaskedPixel(c.pixel, c.key), c.maskedPixel) << std::hex << c.pixel << " " << c.key;
    EXPECT_EQ(zw::KeyMaskedKey(c.pixel, c.key), c.maskedKey) << std::hex << c.pixel << " " << c.key;
    EXPECT_EQ(zw::KeyWholeWord(c.pixel, c.key), c.whole) << std::hex << c.pixel << " " << c.key;
  }
  const uint8_t bgr[3] = {0x30, 0x20, 0x10};  // blue 0x30, green 0x20, red 0x10
  EXPECT_TRUE(zw::KeyColorRef24(bgr, 0x302010));
  EXPECT_TRUE(zw::KeyColorRef24(bgr, 0xFF302010));
  EXPECT_FALSE(zw::KeyColorRef24(bgr, 0x102030));
}

TEST(PixelModel, MirrorMapping) {
  const zw::EffectFlags none(0), mx(EFF_MIRRORX), my(EFF_MIRRORY);
  EXPECT_EQ(zw::SourceColumn(0, 3, mx), 2);
  EXPECT_EQ(zw::SourceColumn(1, 3, mx), 1);
  EXPECT_EQ(zw::SourceColumn(2, 3, mx), 0);
  EXPECT_EQ(zw::SourceColumn(2, 3, none), 2);
  EXPECT_EQ(zw::SourceRow(0, 4, my), 3);
  EXPECT_EQ(zw::SourceRow(0, 4, mx), 0);
}

TEST(Lifecycle, DegreeConstantAndProbe) {
  EXPECT_EQ(zw::DegToRad, 0.017453292519943295);
  EXPECT_EQ(zw::DegToRad * 180.0, 3.141592653589793);
  EXPECT_EQ(90.0 * zw::DegToRad, 1.5707963267948966);
  EXPECT_EQ(ZelVar(), 1);
  EXPECT_EQ(ZelVar(), 1);
}

}  // namespace
