// The blend kernel of the scaling, the size of the rotation square, and the
// rotation kernel's respect for row padding.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "transform/rotate.h"
#include "transform/scale.h"

namespace {

TEST(BilinearBlend, Cases) {
  const uint32_t a = 0xFF102030, b = 0x405060, c = 0x708090, d = 0xA0B0C0;
  struct Case { uint32_t a, b, c, d; double fx, fy; uint32_t want; } cases[] = {
      {a, b, c, d, 0, 0, 0x102030},  // a: lower column, lower row; no fourth byte
      {a, b, c, d, 0, 1, b},         // b: lower column, upper row
      {a, b, c, d, 1, 0, c},         // c: upper column, lower row
      {a, b, c, d, 1, 1, d},
      {a, b, c, d, 0.5, 0.5, 0x586878},
      {0x010101, 0, 0, 0, 0.5, 0.5, 0},                          // 0.25 truncates
      {0x050505, 0x050505, 0x050505, 0x040404, 0.5, 0.5, 0x040404},  // 4.75
      {0xC8, 0, 0x64, 0, 0.25, 0, 0xAF},                           // 150 + 25
      {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0.5, 0.25, 0xFFFFFF},
  };
  for (const auto &k : cases)
    EXPECT_EQ(zw::BilinearBlend(k.a, k.b, k.c, k.d, k.fx, k.fy), k.want) << k.fx << " " << k.fy;
}

TEST(RotationSide, Sizes) {
  struct Case { int32_t w, h, want; } cases[] = {
      {3, 4, 7},         {100, 50, 113},  {0, 0, 2},     {0, 5, 7},      {1, 1, 3},
      {46340, 0, 46342}, {46341, 0, 0},   {32768, 32768, 0}, {-1, 3, 0}, {3, -1, 0},
      {INT32_MIN, 0, 0}, {INT32_MAX, 1, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(zw::RotationSide(c.w, c.h), c.want) << c.w << "x" << c.h;
}

// Side 7 gives rows of 21 bytes in a stride of 24: the last three bytes of
// every square row must come out as they went in, in every mode.
TEST(RotateBuffer, LeavesRowPaddingAlone) {
  const int32_t side = zw::RotationSide(3, 4);
  ASSERT_EQ(side, 7);
  for (uint32_t flags = 0; flags < 32; ++flags)
    for (double angle : {0.0, 17.0, 90.0, 200.0}) {
      const uint32_t bits = (flags & 1 ? EFF_COLORKEY : 0) | (flags & 2 ? EFF_ROTATE_SMOOTH : 0) |
                            (flags & 4 ? EFF_INVERTSRC : 0) | (flags & 8 ? EFF_MIRRORX : 0) |
                            (flags & 16 ? EFF_MIRRORY : 0);
      std::vector<uint8_t> square(24 * 7), source(12 * 4);
      for (size_t k = 0; k < square.size(); ++k) square[k] = uint8_t(k * 7 + 3);
      for (size_t k = 0; k < source.size(); ++k) source[k] = uint8_t(k * 13 + 5);
      const std::vector<uint8_t> before = square;
      zw::RotateBuffer(zw::PixelBuffer24{square.data(), 7, 7}, zw::PixelBuffer24{source.data(), 3, 4}, angle,
                       0x123456, zw::EffectFlags(bits));
      for (int row = 0; row < 7; ++row)
        for (int k = 21; k < 24; ++k)
          ASSERT_EQ(square[size_t(row) * 24 + k], before[size_t(row) * 24 + k])
              << "flags " << bits << " angle " << angle << " row " << row;
    }
}

}  // namespace
