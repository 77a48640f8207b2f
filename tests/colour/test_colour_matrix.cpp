// The colour-matrix toolkit: exact single-precision results of the builders,
// composition order, and the conversion of matrix sums to channels.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "colour/colour_matrix.h"
#include "colour/hsl.h"

namespace {

using namespace zw;

bool SameBits(const ColorMatrix &a, const ColorMatrix &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

ColorMatrix Rows(std::initializer_list<std::initializer_list<float>> rows) {
  ColorMatrix m;
  int y = 0;
  for (const auto &r : rows) {
    int x = 0;
    for (float v : r) m.m[y][x++] = v;
    ++y;
  }
  return m;
}

// A matrix with awkward elements, so that any rounding shows.
ColorMatrix Awkward() {
  return Rows({{0.1f, -0.7f, 1.3f, 0.0f}, {2.9f, 0.33f, -0.01f, 0.0f}, {0.5f, 0.25f, 0.123f, 0.0f},
               {7.7f, -3.1f, 0.9f, 1.0f}});
}

TEST(ColorMatrix, NeutralBuildersLeaveTheMatrixBitForBit) {
  const ColorMatrix m0 = Awkward();
  ColorMatrix m = m0;
  MatSaturate(m, 1.0f);
  EXPECT_TRUE(SameBits(m, m0));
  MatOffsetChannels(m, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(SameBits(m, m0));
  MatScaleChannels(m, 1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(SameBits(m, m0));
}

// Rounding at every store makes a turn by 0 degrees miss the identity.
TEST(ColorMatrix, HueZeroIsNotTheIdentity) {
  ColorMatrix r;
  MatIdentity(r);
  MatRotateHue(r, 0.0f);
  const float below1 = std::nextafter(1.0f, 0.0f);  // 0.99999994
  const ColorMatrix want = Rows({{1, 0, 0, 0},
                                 {-1.18931709e-8f, below1, 0, 0},
                                 {-1.18931709e-8f, 0, below1, 0},
                                 {0, 0, 0, 1}});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(std::bit_cast<uint32_t>(r.m[y][x]), std::bit_cast<uint32_t>(want.m[y][x]))
          << "row " << y << " column " << x << ": " << r.m[y][x];
}

TEST(ColorMatrix, LightnessAfterHueZero) {
  const ColorMatrix m = HslMatrix(0.0f, 1.0f, 50.0f);
  EXPECT_EQ(m.m[3][0], 50.0f);
  EXPECT_EQ(m.m[3][1], 49.9999962f);
  EXPECT_EQ(m.m[3][2], 49.9999962f);
  EXPECT_EQ(MatApplyToPixel(0, m), 0x313132u);
}

// MatMultiply(A, B, C) sets C = B x A, also when C is A or B.  Small integers
// keep every value exact, so the expected product is plain arithmetic.
TEST(ColorMatrix, MultiplyOrderAndAliasing) {
  ColorMatrix a, b, want;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      a.m[y][x] = static_cast<float>(y * 4 + x - 5);
      b.m[y][x] = static_cast<float>((y + 1) * (x + 2) % 7 - 3);
    }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      int s = 0;
      for (int k = 0; k < 4; ++k) s += static_cast<int>(b.m[y][k]) * static_cast<int>(a.m[k][x]);
      want.m[y][x] = static_cast<float>(s);
    }
  ColorMatrix c;
  MatMultiply(a, b, c);
  EXPECT_TRUE(SameBits(c, want));
  ColorMatrix a2 = a, b2 = b;
  MatMultiply(a2, b, a2);
  EXPECT_TRUE(SameBits(a2, want));
  MatMultiply(a, b2, b2);
  EXPECT_TRUE(SameBits(b2, want));
}

// Each elementary builder on a point, with exact sines and cosines, so a
// misplaced sign or element shows.
TEST(ColorMatrix, ElementaryBuilders) {
  enum Op { kRotX, kRotY, kRotZ, kShear, kScale, kOffset };
  struct Case { Op op; float a, b; Point3 in, want; } cases[] = {
      {kRotX, 1, 0, {0, 1, 0}, {0, 0, 1}},   // (y, z) turned: y' = y cos - z sin, z' = y sin + z cos
      {kRotX, 1, 0, {0, 0, 1}, {0, -1, 0}},
      {kRotY, 1, 0, {1, 0, 0}, {0, 0, -1}},  // x' = x cos + z sin, z' = z cos - x sin
      {kRotY, 1, 0, {0, 0, 1}, {1, 0, 0}},
      {kRotZ, 1, 0, {1, 0, 0}, {0, 1, 0}},   // x' = x cos - y sin, y' = x sin + y cos
      {kRotZ, 1, 0, {0, 1, 0}, {-1, 0, 0}},
      {kRotZ, 0.6f, 0.8f, {2, 1, 5}, {1.0f, 2.0f, 5}},
      {kShear, 2, 3, {1, 1, 1}, {1, 1, 6}},  // z' = z + x dx + y dy
      {kScale, 2, 0, {1, 2, 3}, {2, 0, 3 * 0.5f}},
      {kOffset, 4, -2, {1, 2, 3}, {5, 0, 3.5f}},
  };
  for (const auto &c : cases) {
    ColorMatrix m;
    MatIdentity(m);
    switch (c.op) {
      case kRotX: MatRotateX(m, c.a, c.b); break;
      case kRotY: MatRotateY(m, c.a, c.b); break;
      case kRotZ: MatRotateZ(m, c.a, c.b); break;
      case kShear: MatShearZ(m, c.a, c.b); break;
      case kScale: MatScaleChannels(m, c.a, c.b, 0.5f); break;
      case kOffset: MatOffsetChannels(m, c.a, c.b, 0.5f); break;
    }
    const Point3 p = MatTransformPoint(m, c.in.x, c.in.y, c.in.z);
    EXPECT_FLOAT_EQ(p.x, c.want.x) << c.op;
    EXPECT_FLOAT_EQ(p.y, c.want.y) << c.op;
    EXPECT_FLOAT_EQ(p.z, c.want.z) << c.op;
    for (int y = 0; y < 4; ++y) EXPECT_EQ(m.m[y][3], y == 3 ? 1.0f : 0.0f) << c.op;
  }
}

// Builders act on a colour in the order they were applied: scale then
// offset gives 16 x 2 + 10, not (16 + 10) x 2.
TEST(ColorMatrix, BuildersComposeInOrder) {
  ColorMatrix m;
  MatIdentity(m);
  MatScaleChannels(m, 2, 1, 1);
  MatOffsetChannels(m, 10, 0, 0);
  EXPECT_EQ(MatApplyToPixel(0x10, m), 42u);
  MatIdentity(m);
  MatOffsetChannels(m, 10, 0, 0);
  MatScaleChannels(m, 2, 1, 1);
  EXPECT_EQ(MatApplyToPixel(0x10, m), 52u);
}

struct PixelCase {
  float hue, saturation;
  uint32_t in, want;
};

TEST(ColorMatrix, HueAndSaturationOnPixels) {
  const PixelCase cases[] = {
      {0, 1, 0xFFFFFF, 0xFEFEFE}, {0, 1, 0x808080, 0x7F7F7F}, {0, 1, 0x0000FF, 0x0000FF},
      {0, 1, 0x00FF00, 0x00FE00}, {0, 0, 0x0000FF, 0x4E4E4E}, {0, 0, 0x00FF00, 0x9B9B9B},
      {0, 0, 0xFF0000, 0x141414}, {180, 1, 0x0000FF, 0x9D9D00}, {180, 1, 0x123456, 0x654321},
      {0, -1, 0x0000FF, 0x9D9D00}, {120, 1, 0x0000FF, 0x00B200}, {120, 1, 0x00FF00, 0xFF8686},
      {120, 1, 0xFF0000, 0x0000C5}, {360, 1, 0xFFFFFF, 0xFEFEFE},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MatApplyToPixel(c.in, HslMatrix(c.hue, c.saturation, 0.0f)), c.want)
        << "hue " << c.hue << " saturation " << c.saturation << " on " << std::hex << c.in;
}

TEST(ColorMatrix, ScaleAndOffsetOnPixels) {
  struct Case { float offset[3], scale[3]; uint32_t in, want; } cases[] = {
      {{0, 0, 0}, {2, 1, 1}, 0x000080, 0x0000FF},
      {{0, 0, 0}, {2, 1, 1}, 0x808080, 0x7F7FFF},
      {{10, 0, -10}, {1, 1, 1}, 0x000000, 0x00000A},
      {{10, 0, -10}, {1, 1, 1}, 0x808080, 0x757F89},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MatApplyToPixel(c.in, HslRgbMatrix(0.0f, 1.0f, c.offset, c.scale)), c.want)
        << std::hex << c.in;
}

// Truncation toward zero, the clamp, sums far beyond the int32 range
// (saturated) and NaN; bits 24-31 of the pixel pass through.
TEST(ColorMatrix, ApplyToPixelConversion) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { float scale, offset; uint32_t in, want; } cases[] = {
      {1, 0, 0xAB123456, 0xAB123456},
      {1, -0.7f, 0x00000000, 0x000000},   // -0.7 truncates to 0
      {1, 0.99f, 0x000000FE, 0x0000FE},   // 254.99 truncates to 254
      {0.5f, 0, 0x000000FF, 0x00007F},    // 127.5 -> 127
      {-1, 0, 0x00000010, 0x000000},
      {1, 300, 0x00000000, 0x0000FF},
      {1e9f, 0, 0x000000FF, 0x0000FF},    // 2.55e11: saturates high
      {-1e9f, 0, 0x000000FF, 0x000000},   // saturates low
      {1, 1e20f, 0x00000000, 0x0000FF},
      {inf, 0, 0x00000001, 0x0000FF},
      {inf, 0, 0x00000000, 0x000000},     // 0 x inf is NaN
      {nan, 0, 0x00000010, 0x000000},
  };
  for (const auto &c : cases) {
    ColorMatrix m;
    MatIdentity(m);
    m.m[0][0] = c.scale;
    m.m[3][0] = c.offset;
    EXPECT_EQ(MatApplyToPixel(c.in, m), c.want) << "scale " << c.scale << " offset " << c.offset;
  }
}

}  // namespace
