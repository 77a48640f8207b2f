// Bilinear scaling through real DCs, against a model of the resampling
// worked out per device pixel of the destination.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/surfaces.h"

namespace {

using zwt::Surface;

struct Rect { int x, y, w, h; };

// Destination pixels after scaling `s` of `src` onto `d` of a surface whose
// pixels (top row first, `dw` wide) are `before`.
std::vector<uint32_t> Expect(const std::vector<uint32_t> &before, int dw, Rect d, const Surface &src,
                             Rect s, uint32_t key) {
  std::vector<uint32_t> out = before;
  const double kx = double(s.w) / d.w, ky = double(s.h) / d.h;
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) {
      // Buffer column j = x, row i counted from the bottom.
      const int i = d.h - 1 - y;
      const uint32_t own = before[size_t(d.y + y) * dw + d.x + x];
      const double fx = x * kx - 0.5, fy = i * ky - 0.5;
      const double x0 = std::trunc(fx + 2.0) - 2, y0 = std::trunc(fy + 2.0) - 2;
      const double tx = (fx + 2.0) - std::trunc(fx + 2.0), ty = (fy + 2.0) - std::trunc(fy + 2.0);
      auto take = [&](double bx, double by) {
        if (bx < 0 || by < 0 || bx >= s.w || by >= s.h) return own;
        const uint32_t p = src.Get(s.x + int(bx), s.y + s.h - 1 - int(by));
        return p == key ? own : p;
      };
      const uint32_t n[4] = {take(x0, y0), take(x0, y0 + 1), take(x0 + 1, y0), take(x0 + 1, y0 + 1)};
      uint32_t result = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        auto ch = [&](int q) { return double((n[q] >> shift) & 0xFF); };
        const double sum = ch(0) * (1 - tx) * (1 - ty) + ch(1) * (1 - tx) * ty + ch(2) * tx * (1 - ty) +
                           ch(3) * tx * ty;
        result |= (uint32_t(sum) & 0xFF) << shift;
      }
      out[size_t(d.y + y) * dw + d.x + x] = result;
    }
  return out;
}

TEST(Scale, SizesAndKeys) {
  struct Case { Rect d, s; } cases[] = {
      {{1, 2, 10, 3}, {2, 1, 5, 3}},  // width doubled
      {{1, 2, 5, 3}, {2, 1, 10, 3}},  // width halved
      {{0, 0, 6, 5}, {1, 1, 6, 5}},   // same size: half a pixel shifted
      {{2, 1, 7, 9}, {0, 2, 3, 4}},
      {{3, 3, 3, 2}, {1, 0, 7, 9}},
      {{0, 1, 1, 1}, {2, 2, 4, 4}},
      {{1, 0, 11, 2}, {0, 0, 1, 1}},
  };
  for (const auto &c : cases)
    for (uint32_t keyKind = 0; keyKind < 3; ++keyKind) {
      Surface dst(12, 11), src(11, 11);
      dst.FillRandom(keyKind * 3 + 80);
      src.FillRandom(keyKind * 7 + 81);
      // Whole-word key: the same colour with another fourth byte stays.
      const uint32_t word = src.Get(c.s.x, c.s.y);
      src.Set(c.s.x + c.s.w - 1, c.s.y + c.s.h - 1, word);
      src.Set(c.s.x + c.s.w / 2, c.s.y + c.s.h / 2, word ^ 0x01000000u);
      const uint32_t key = keyKind == 0 ? word : keyKind == 1 ? word & 0xFFFFFF : 0x12345678u;
      const std::vector<uint32_t> want = Expect(dst.Pixels(), 12, c.d, src, c.s, key);
      const int live = zwt::LiveObjects();
      EXPECT_EQ(ZelScale(dst.dc(), c.d.x, c.d.y, c.d.w, c.d.h, src.dc(), c.s.x, c.s.y, c.s.w, c.s.h, key,
                         keyKind * 0x40413u),  // flags change nothing
                c.s.h);
      EXPECT_EQ(zwt::LiveObjects(), live);
      const std::vector<uint32_t> got = dst.Pixels();
      for (size_t p = 0; p < got.size(); ++p)
        ASSERT_EQ(got[p], want[p]) << c.s.w << "x" << c.s.h << " -> " << c.d.w << "x" << c.d.h
                                   << " key " << keyKind << " at " << p % 12 << "," << p / 12;
    }
}

// Halving a row of 10: column j blends source columns 2j - 1 and 2j half
// and half, and with the missing row below (fy = -0.5) the destination takes
// the other half; column 0 has only source column 0 beside the destination.
TEST(Scale, HalvingByHand) {
  for (uint32_t grey : {0x00u, 0x40u}) {
    Surface dst(5, 1), src(10, 1);
    dst.Fill(grey * 0x010101u);
    for (int x = 0; x < 10; ++x) src.Set(x, 0, uint32_t(4 * x) * 0x010101u);
    EXPECT_EQ(ZelScale(dst.dc(), 0, 0, 5, 1, src.dc(), 0, 0, 10, 1, 0xFFFFFFFF, 0), 1);
    const uint32_t want[2][5] = {{0, 3, 7, 11, 15}, {48, 35, 39, 43, 47}};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.Get(x, 0), want[grey != 0][x] * 0x010101u) << x;
  }
}

TEST(Scale, RefusedInput) {
  Surface dst(4, 4), src(4, 4);
  dst.FillRandom(90);
  src.FillRandom(91);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  struct Case { HDC d; int dw, dh; HDC s; int sw, sh; } cases[] = {
      {dst.dc(), 0, 4, src.dc(), 4, 4},
      {dst.dc(), 4, 4, src.dc(), 4, 0},
      {dst.dc(), -4, 4, src.dc(), 4, 4},
      {dst.dc(), 4, 4, src.dc(), 4, -4},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc(), 4, 4},
      {dst.dc(), 4, 4, src.dc(), 0x10000, 0x10000},
      {dst.dc(), 0x40000000, 2, src.dc(), 4, 4},
      {dst.dc(), 4, 4, forged, 4, 4},
      {dst.dc(), 4, 4, nullptr, 4, 4},
      {forged, 4, 4, src.dc(), 4, 4},
      {nullptr, 4, 4, src.dc(), 4, 4},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZelScale(c.d, 0, 0, c.dw, c.dh, c.s, 0, 0, c.sw, c.sh, 0, 0), 0);
    EXPECT_EQ(dst.Pixels(), before) << c.dw << "x" << c.dh << " <- " << c.sw << "x" << c.sh;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

}  // namespace
