// The chrome transfer tables and the brightness ramp.
#include <gtest/gtest.h>

#include <cstring>

#include "colour/chrome.h"
#include "colour/point_filters.h"

namespace {

using namespace zw;

struct Table {
  uint8_t t[256];
};
Table Chrome(uint32_t level, bool triangle) {
  Table t;
  BuildChromeTable(level, triangle, t.t);
  return t;
}

TEST(ChromeTable, KnownEntries) {
  struct Case { uint32_t level; bool triangle; int index, want; } cases[] = {
      {2, false, 0, 0},     {2, false, 64, 37},   {2, false, 127, 126}, {2, false, 128, 127},
      {2, false, 191, 216}, {2, false, 254, 253}, {2, false, 255, 254},
      {3, false, 127, 253}, {3, false, 128, 253}, {3, false, 254, 0},   {3, false, 255, 0},
      {3, true, 100, 200},  {3, true, 127, 254},  {3, true, 128, 255},  {3, true, 200, 111},
      {3, true, 255, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Chrome(c.level, c.triangle).t[c.index], c.want)
        << "level " << c.level << (c.triangle ? " triangle" : " cosine") << " T[" << c.index << "]";
}

TEST(ChromeTable, LevelsBelowTwoAndLowByte) {
  for (bool triangle : {false, true}) {
    const Table two = Chrome(2, triangle);
    for (uint32_t level : {0u, 1u, 258u, 0xFFFFFF02u})
      EXPECT_EQ(std::memcmp(Chrome(level, triangle).t, two.t, 256), 0) << level;
  }
  const Table identity = Chrome(2, true);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity.t[i], i);
}

// The raised cosine never reaches 255, at any level.
TEST(ChromeTable, CosineStaysBelow255) {
  for (uint32_t level = 2; level < 256; ++level) {
    const Table t = Chrome(level, false);
    for (int i = 0; i < 256; ++i) ASSERT_LE(t.t[i], 254) << level << " " << i;
    ASSERT_EQ(t.t[0], 0);
  }
}

TEST(Brightness, Ramp) {
  struct Case { uint32_t c; int32_t amount; int want; } cases[] = {
      {100, 100, 161},  {100, -100, 60},  {100, 0, 100},      {0, 100, 100},  {255, -100, 155},
      {200, -255, 0},   {200, -1000, 0},  {200, INT32_MIN, 0}, {17, 255, 255}, {17, INT32_MAX, 255},
      {255, 1, 255},    {0, -1, 0},       {254, -1, 253},
  };
  for (const auto &c : cases) EXPECT_EQ(BrightnessOf(c.c, c.amount), c.want) << c.c << " " << c.amount;
}

// Buffers of different sizes: only the overlap, aligned at the top-left
// corner as shown (the top rows of bottom-up buffers), is written; the
// padding bytes of every row and the rest of the destination stay.
TEST(Brightness, BufferOverlapAndPadding) {
  // Source 2 x 3, destination 5 x 2 (stride 16).
  uint8_t src[8 * 3], dst[16 * 2];
  for (size_t k = 0; k < sizeof src; ++k) src[k] = static_cast<uint8_t>(10 * k + 1);
  std::memset(dst, 0xEE, sizeof dst);
  BrightnessBuffer24({dst, 5, 2}, {src, 2, 3}, -128, 0, EffectFlags(EFF_MIRRORX));
  for (int row = 0; row < 2; ++row)
    for (int b = 0; b < 16; ++b) {
      // Destination row r shows the source row one above it (the top rows
      // are aligned); columns mirrored within the source's width 2.
      int want = 0xEE;
      if (b < 6) {
        const int x = b / 3, ch = b % 3;
        const int srow = row + 1, scol = 1 - x;
        want = src[srow * 8 + scol * 3 + ch] * 127 / 255;
      }
      EXPECT_EQ(dst[row * 16 + b], want) << "row " << row << " byte " << b;
    }
}

}  // namespace
