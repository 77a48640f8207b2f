// The cosine table, the wave's row choice and the quadratic offsets on
// rectangles whose position products pass 2^31.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/colour_cycle.h"
#include "animate/wave.h"

namespace {

using zw::BuildCycleTable;

TEST(CycleTable, KnownEntries) {
  struct Case { int32_t frequency, phase; std::vector<std::pair<int, int>> entries; } cases[] = {
      {1, 0, {{0, 0}, {32, 37}, {64, 127}, {100, 225}, {127, 253}, {128, 253}, {160, 215},
              {192, 124}, {254, 0}, {255, 0}}},
      {1, 64, {{0, 127}, {63, 253}, {64, 253}, {191, 0}, {192, 0}, {255, 124}}},
      {2, 0, {{32, 127}, {64, 253}, {96, 124}, {127, 0}, {191, 253}}},
  };
  for (const auto &c : cases) {
    const zw::CycleTable t = BuildCycleTable(c.frequency, c.phase);
    for (auto [v, want] : c.entries)
      EXPECT_EQ(t[v], want) << "F " << c.frequency << " c " << c.phase << " entry " << v;
  }
}

// Only the low bytes count, and a frequency byte of 0 is taken as 1.
TEST(CycleTable, LowBytesOnly) {
  const zw::CycleTable one = BuildCycleTable(1, 0);
  EXPECT_EQ(BuildCycleTable(0, 0), one);
  EXPECT_EQ(BuildCycleTable(257, 256), one);
  EXPECT_EQ(BuildCycleTable(int32_t(0xFFFFFF01u), int32_t(0x7FFFFF00)), one);
  EXPECT_EQ(BuildCycleTable(0x300, -256), one);
  EXPECT_NE(BuildCycleTable(1, 1), one);
  // Rotation: the table of phase c is the table of phase 0 read c entries on.
  const zw::CycleTable rotated = BuildCycleTable(3, 77);
  const zw::CycleTable base = BuildCycleTable(3, 0);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(rotated[v], base[(v + 77) % 256]) << v;
}

TEST(WaveSourceRow, Rows) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { int32_t i, height, period; double phase, strength; int32_t want; } cases[] = {
      {0, 4, 1, -0.5, 1.0, 0},     // sin(-0.5) = -0.479: truncates to row 0, not -1
      {1, 4, 1, -2.0, 2.0, 0},     // 1 + 2 sin(-1) = -0.68 truncates to 0
      {0, 4, 1, -1.5, 2.0, -1},    // 2 sin(-1.5) = -1.995 truncates to -1
      {2, 3, 1, 0.0, 2.0, -1},     // 2 + 2 sin(2) = 3.82: one above the top row
      {3, 4, 1, 1.5, 1.0, 2},      // 3 + sin(4.5) = 2.02
      {3, 4, 10, 0.0, 1e12, -1},   // far above the rectangle
      {3, 4, -10, 0.0, 1e12, -1},  // far below it
      {2, 4, 0, 0.0, 1.0, -1},     // period 0: no row
      {0, 4, 0, 0.0, 0.0, -1},
      {2, 4, 10, nan, 1.0, -1},    // nothing finite to truncate
      {2, 4, 10, 0.0, inf, -1},
      {2, 4, 10, 0.0, 0.0, 2},     // no strength: the row itself
  };
  for (const auto &c : cases)
    EXPECT_EQ(zw::WaveSourceRow(c.i, c.height, c.period, c.phase, c.strength), c.want)
        << "row " << c.i << " period " << c.period << " phase " << c.phase << " strength " << c.strength;
}

// Quadratic offsets on a column and a row longer than 46,340 pixels, where
// i*i and j*j leave the 32-bit range: each offset is the exact quotient's low
// byte.  With the identity-like table of F = 1, c = 0 compared entry by entry.
TEST(Psycho, QuadraticOffsetsOnLongRectangles) {
  const zw::CycleTable t = BuildCycleTable(1, 0);
  constexpr int32_t n = 70001;
  std::vector<uint32_t> src(n), dst(n);
  for (int32_t k = 0; k < n; ++k) src[k] = static_cast<uint32_t>(k) * 2654435761u & 0xFFFFFFu;

  // One column: only s0 has an offset (i*i/83); s1's is 256 - 0.
  zw::PsychoBuffer({dst.data(), 1, n}, {src.data(), 1, n}, t, zw::CyclePattern::kQuadratic, 0,
                   zw::EffectFlags(0));
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t s = src[i];
    const uint64_t o0 = uint64_t(i) * uint64_t(i) / 83;
    const uint32_t want = t[(s + o0) & 0xFF] | uint32_t(t[(s >> 8) & 0xFF]) << 8 | uint32_t(t[s >> 16]) << 16;
    ASSERT_EQ(dst[i], want) << "row " << i;
  }
  // One row: only s2 has an offset (j*j/100).
  zw::PsychoBuffer({dst.data(), n, 1}, {src.data(), n, 1}, t, zw::CyclePattern::kQuadratic, 0,
                   zw::EffectFlags(0));
  for (int32_t j = 0; j < n; ++j) {
    const uint32_t s = src[j];
    const uint64_t o2 = uint64_t(j) * uint64_t(j) / 100;
    const uint32_t want = t[s & 0xFF] | uint32_t(t[(s >> 8) & 0xFF]) << 8 | uint32_t(t[((s >> 16) + o2) & 0xFF]) << 16;
    ASSERT_EQ(dst[j], want) << "column " << j;
  }
}

// All three offsets over a wide block, every row and column, through the
// identity table so each output channel is its offset.
TEST(Psycho, QuadraticOffsetsEverywhere) {
  zw::CycleTable t;
  for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(v);
  const int32_t w = 3001, h = 200;
  std::vector<uint32_t> src(size_t(w) * h, 0), dst(src.size());
  zw::PsychoBuffer({dst.data(), w, h}, {src.data(), w, h}, t, zw::CyclePattern::kQuadratic, 0,
                   zw::EffectFlags(0));
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j) {
      const uint32_t o0 = uint64_t(i) * i / 83 % 256;
      const uint32_t o1 = (256 - uint64_t(i) * j / 114 % 256) % 256;
      const uint32_t o2 = uint64_t(j) * j / 100 % 256;
      ASSERT_EQ(dst[size_t(i) * w + j], o0 | o1 << 8 | o2 << 16) << j << "," << i;
    }
}

}  // namespace
