// ZelWave through real DCs.  Expected pixels come from a per-device-pixel
// model of the row displacement written here from its definition: buffer
// rows count from the bottom of the rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/surfaces.h"

namespace {

using zwt::Surface;

constexpr double kHalfPi = 1.5707963267948966;

// Buffer row that buffer row i copies, or -1 when it keeps the destination
// (no source row in the rectangle, or a period of 0).
int ModelSourceRow(int i, int h, int32_t period, int32_t amplitude, float phase, double angle) {
  if (period == 0) return -1;
  const double strength = std::sin(angle) * amplitude;
  const double v = std::sin((i + static_cast<double>(phase)) / period) * strength + i;
  if (!(v > -1.0 && v < h)) return -1;  // truncation toward zero keeps (-1, 0) as row 0
  return static_cast<int>(v);
}

// The rows of the classic example: period 10, amplitude 10, angle pi/2 over
// 40 rows squeeze the bottom and stretch near the top.
TEST(Wave, KnownRowMap) {
  const int w = 3, h = 40, xd = 1, yd = 2, xs = 2, ys = 1;
  Surface dst(6, 44), src(6, 44);
  dst.Fill(0xDEADBEEF);
  // Device row ys + h - 1 - r holds buffer row r: colour r + 1 in every column.
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < 6; ++x) src.Set(x, ys + h - 1 - r, 0x00010000u + uint32_t(r) + 1);
  EXPECT_EQ(ZelWave(dst.dc(), xd, yd, w, h, src.dc(), xs, ys, 10, 10, 0.0f, kHalfPi, 0, 0), 0);
  std::vector<std::pair<int, int>> rows = {{0, 0}, {1, 1}, {2, 3}, {3, 5}, {4, 7}, {5, 9},
                                           {6, 11}, {7, 13}, {8, 15}, {9, 16}, {39, 32}};
  for (int i = 26; i <= 38; ++i) rows.push_back({i, 31});
  for (auto [i, r] : rows)
    for (int j = 0; j < w; ++j)
      EXPECT_EQ(dst.Get(xd + j, yd + h - 1 - i), 0x00010000u + uint32_t(r) + 1) << "row " << i;
}

struct WaveCase {
  int32_t period, amplitude;
  float phase;
  double angle;
};

// Random pictures, every parameter shape, keyed and not, with the ignored
// flag bits set or clear.
TEST(Wave, AgainstModel) {
  const WaveCase cases[] = {
      {10, 10, 0.0f, kHalfPi},  {7, 3, 2.5f, 0.7},     {-5, 4, -1.25f, 2.0},
      {3, 0, 0.0f, kHalfPi},    {3, 5, 0.0f, 0.0},     // no strength: rows copy themselves
      {10, 1000, 0.0f, kHalfPi},                       // mostly outside: background bands
      {0, 5, 1.0f, kHalfPi},                           // period 0: rows stay as captured
      {1, 2, -0.5f, -kHalfPi},  {100000, 7, 1e6f, 1.0},
  };
  const int w = 7, h = 13, xd = 2, yd = 1, xs = 1, ys = 3;
  uint32_t seed = 1;
  for (const auto &c : cases)
    for (uint32_t flags : {0u, EFF_COLORKEY, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
      Surface dst(11, 16), src(10, 17);
      dst.FillRandom(++seed);
      src.FillRandom(++seed);
      // The key occurs whole, and with its colour under other fourth bytes.
      const uint32_t key = src.Get(xs + 1, ys + 1) | 0x5A000000u;
      src.Set(xs + 1, ys + 1, key);
      src.Set(xs + 3, ys + 4, key);
      src.Set(xs + 2, ys + 4, key & 0xFFFFFF);
      src.Set(xs + 4, ys + 4, key ^ 0x01000000u);
      for (int y = 0; y < h; ++y) src.Set(xs + 5, ys + y, key);
      const std::vector<uint32_t> before = dst.Pixels();
      const int live = zwt::LiveObjects();
      EXPECT_EQ(ZelWave(dst.dc(), xd, yd, w, h, src.dc(), xs, ys, c.period, c.amplitude, c.phase,
                        c.angle, key, flags), 0);
      EXPECT_EQ(zwt::LiveObjects(), live);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 11; ++x) {
          uint32_t want = before[y * 11 + x];
          if (x >= xd && x < xd + w && y >= yd && y < yd + h) {
            const int i = h - 1 - (y - yd);
            const int r = ModelSourceRow(i, h, c.period, c.amplitude, c.phase, c.angle);
            if (r >= 0) {
              const uint32_t s = src.Get(xs + x - xd, ys + h - 1 - r);
              if (!((flags & EFF_COLORKEY) && s == key)) want = s;
            }
          }
          ASSERT_EQ(dst.Get(x, y), want) << "period " << c.period << " amplitude " << c.amplitude
                                         << " flags " << std::hex << flags << std::dec << " at "
                                         << x << "," << y;
        }
    }
}

// One DC, overlapping rectangles: every row comes from the picture as it was.
TEST(Wave, OverlappingSourceAndDestination) {
  Surface s(9, 12);
  s.FillRandom(77);
  const std::vector<uint32_t> before = s.Pixels();
  const int w = 5, h = 9, xd = 1, yd = 2, xs = 3, ys = 0;
  ZelWave(s.dc(), xd, yd, w, h, s.dc(), xs, ys, 4, 3, 0.5f, kHalfPi, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = h - 1 - y;
      const int r = ModelSourceRow(i, h, 4, 3, 0.5f, kHalfPi);
      const uint32_t want = r < 0 ? before[(yd + y) * 9 + xd + x] : before[(ys + h - 1 - r) * 9 + xs + x];
      ASSERT_EQ(s.Get(xd + x, yd + y), want) << x << "," << y;
    }
}

TEST(Wave, RefusedInput) {
  Surface dst(4, 4), src(4, 4);
  dst.FillRandom(11);
  src.FillRandom(12);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  struct Case { HDC d; int w, h; HDC s; } cases[] = {
      {dst.dc(), 0, 4, src.dc()},   {dst.dc(), 4, 0, src.dc()},     {dst.dc(), -4, 4, src.dc()},
      {dst.dc(), 4, -1, src.dc()},  {dst.dc(), INT32_MIN, INT32_MIN, src.dc()},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc()},                {dst.dc(), 0x10000, 0x10000, src.dc()},
      {dst.dc(), 4, 4, forged},     {dst.dc(), 4, 4, nullptr},      {forged, 4, 4, src.dc()},
      {nullptr, 4, 4, src.dc()},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZelWave(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 10, 10, 0.0f, kHalfPi, 0, 0), 0);
    EXPECT_EQ(dst.Pixels(), before) << c.w << "x" << c.h;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

}  // namespace
