// Rotation of a DC rectangle and of a whole bitmap through real DCs, against
// a model of the sampling worked out per device pixel of the square.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "support/surfaces.h"

namespace {

using zwt::Surface;

constexpr double kDegToRad = 3.141592653589793 / 180.0;

// A source rectangle in device coordinates.
struct Source {
  const Surface *surface;
  int x, y, w, h;
  // Colour bits of source buffer pixel (bx, by), rows counted from the bottom.
  uint32_t At(int bx, int by) const { return surface->Get(x + bx, y + h - 1 - by) & 0xFFFFFF; }
};

int Side(int w, int h) { return static_cast<int>(std::sqrt(double(w * w + h * h))) + 2; }

// COLORREF (red in bits 0-7) as a pixel word (blue in bits 0-7).
uint32_t WordOf(uint32_t colorRef) {
  return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

// What the destination shows after the rotation: `before` holds its pixels,
// top row first, colour bits only.
std::vector<uint32_t> Expect(const std::vector<uint32_t> &before, int dw, int dh, int xC, int yC,
                             const Source &src, double angle, uint32_t key, uint32_t flags) {
  std::vector<uint32_t> out = before;
  const int side = Side(src.w, src.h), half = side / 2, left = xC - half, top = yC - half;
  const double c = std::cos(angle * kDegToRad), s = std::sin(angle * kDegToRad);
  const uint32_t keyWord = WordOf(key & 0xFFFFFF);
  const int invert = flags & EFF_INVERTSRC ? 255 : 0;
  auto usable = [&](double bx, double by) {
    if (bx < 0 || by < 0 || bx >= src.w || by >= src.h) return false;
    return !((flags & EFF_COLORKEY) && src.At(int(bx), int(by)) == keyWord);
  };
  for (int y = std::max(top, 0); y < std::min(top + side, dh); ++y)
    for (int x = std::max(left, 0); x < std::min(left + side, dw); ++x) {
      // Square position of this device pixel, then the unmirrored position
      // whose sample lands here.
      const int jm = x - left, im = side - 1 - (y - top);
      const int j = flags & EFF_MIRRORX ? side - 1 - jm : jm;
      const int i = flags & EFF_MIRRORY ? side - 1 - im : im;
      const double u = j - half, v = i - half;
      const double sx = src.w / 2 + u * c - v * s, sy = src.h / 2 + u * s + v * c;
      uint32_t &pixel = out[size_t(y) * dw + x];
      if (!(flags & EFF_ROTATE_SMOOTH)) {
        const double bx = std::trunc(sx + 0.5), by = std::trunc(sy + 0.5);
        if (usable(bx, by)) pixel = src.At(int(bx), int(by)) ^ (invert * 0x010101u);
        continue;
      }
      const double x0 = std::trunc(sx + 2.0) - 2, y0 = std::trunc(sy + 2.0) - 2;
      if (x0 < -1 || x0 + 1 > src.w || y0 < -1 || y0 + 1 > src.h) continue;
      const double wx0 = (x0 + 3) - (sx + 2.0), wy0 = (y0 + 3) - (sy + 2.0);
      const double nx[4] = {x0, x0 + 1, x0, x0 + 1}, ny[4] = {y0, y0, y0 + 1, y0 + 1};
      const double wx[4] = {wx0, 1.0 - wx0, wx0, 1.0 - wx0}, wy[4] = {wy0, wy0, 1.0 - wy0, 1.0 - wy0};
      uint32_t result = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        double sum = 0;
        for (int q = 0; q < 4; ++q) {
          const int value = usable(nx[q], ny[q])
                                ? int((src.At(int(nx[q]), int(ny[q])) >> shift) & 0xFF) ^ invert
                                : int((pixel >> shift) & 0xFF);
          sum += value * wx[q] * wy[q];
        }
        result |= uint32_t(sum) << shift;
      }
      pixel = result;
    }
  return out;
}

constexpr uint32_t kRotateFlags[] = {EFF_COLORKEY, EFF_ROTATE_SMOOTH, EFF_INVERTSRC, EFF_MIRRORX,
                                     EFF_MIRRORY};

uint32_t FlagsOf(uint32_t combo) {
  uint32_t flags = 0;
  for (int b = 0; b < 5; ++b)
    if (combo & (1u << b)) flags |= kRotateFlags[b];
  return flags;
}

TEST(Rotate, AnglesAndFlags) {
  struct Case { int w, h, xC, yC; } cases[] = {
      {3, 4, 6, 6}, {5, 2, 5, 7}, {6, 6, 1, 10}, {1, 1, 3, 3}, {0, 3, 6, 6}, {4, 0, 6, 6},
  };
  const double angles[] = {0, 30, 90, -45, 180, 123.4, 1e-7, 3600 + 17};
  const int xs = 1, ys = 2;
  for (const auto &k : cases)
    for (double angle : angles)
      for (uint32_t combo = 0; combo < 32; ++combo) {
        const uint32_t flags = FlagsOf(combo) | 0x1000u;  // grey: not a rotation flag
        Surface dst(12, 12), src(9, 9);
        dst.FillRandom(combo * 13 + 1, true);
        src.FillRandom(combo * 17 + 2);
        // A key colour (COLORREF order) planted twice in the rectangle.
        const uint32_t word = src.Get(xs, ys) & 0xFFFFFF;
        src.Set(xs + 2, ys + 1, word | 0x5A000000u);
        const uint32_t key = WordOf(word) | 0xC3000000u;  // bits 24-31 ignored
        const Source source{&src, xs, ys, k.w, k.h};
        const std::vector<uint32_t> want =
            Expect(dst.Pixels(), 12, 12, k.xC, k.yC, source, angle, key, flags);
        const int live = zwt::LiveObjects();
        EXPECT_EQ(ZelRotate(dst.dc(), k.xC, k.yC, k.w, k.h, src.dc(), xs, ys, angle, key, flags), 0);
        EXPECT_EQ(zwt::LiveObjects(), live);
        const std::vector<uint32_t> got = dst.Pixels();
        for (size_t p = 0; p < got.size(); ++p)
          ASSERT_EQ(got[p], want[p]) << k.w << "x" << k.h << " angle " << angle << " flags " << std::hex
                                     << flags << std::dec << " at " << p % 12 << "," << p / 12;
      }
}

// At angle 0 a 3 x 4 source lands in the 7 x 7 square with its top-left
// corner at (xC - 3, yC - 3); the image covers square columns 2-4 and rows
// 2-5 from the top.  Nearest repeats source column 0 in the column to its
// left and the bottom row in the row below (-0.5 truncates to 0); smooth
// reproduces the image and leaves that band alone.  A key 0x0000FF
// (COLORREF red) drops the red pixel.
TEST(Rotate, AngleZeroPlacement) {
  for (bool smooth : {false, true}) {
    Surface dst(10, 10), src(3, 4);
    dst.Fill(0x101010);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 3; ++x) src.Set(x, y, uint32_t(0x20 + 4 * y + x));
    src.Set(2, 0, 0xFF0000);
    const uint32_t flags = EFF_COLORKEY | (smooth ? EFF_ROTATE_SMOOTH : 0);
    ZelRotate(dst.dc(), 5, 4, 3, 4, src.dc(), 0, 0, 0.0, 0x0000FF, flags);
    // Square corner (2, 1); image at columns 4-6, rows 3-6.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        uint32_t want = 0x101010;
        const int sx = x - 4, sy = y - 3;
        if (sx >= 0 && sx < 3 && sy >= 0 && sy < 4) want = 0x20 + 4 * sy + sx;
        if (!smooth && x == 3 && sy >= 0 && sy <= 4) want = 0x20 + 4 * std::min(sy, 3);
        if (!smooth && y == 7 && sx >= 0 && sx < 3) want = 0x20 + 12 + sx;
        if (x == 6 && y == 3) want = 0x101010;  // keyed
        EXPECT_EQ(dst.Get(x, y), want) << "smooth " << smooth << " at " << x << "," << y;
      }
  }
}

// Positive angles turn clockwise: at 90 degrees the source's top-left corner
// goes to the top-right of the image, its right edge to the bottom.
TEST(Rotate, QuarterTurnClockwise) {
  Surface dst(8, 8), src(4, 2);
  dst.Fill(0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.Set(x, y, uint32_t(0x100 * (1 + y) + x + 1));
  // Side 6, square corner (1, 1); the image covers square columns 1-3
  // (column 1 and 2 both hold the source's bottom row) and rows 0-3.
  ZelRotate(dst.dc(), 4, 4, 4, 2, src.dc(), 0, 0, 90.0, 0, 0);
  struct Spot { int x, y; uint32_t want; } spots[] = {
      {4, 1, 0x101},  // source top-left
      {4, 4, 0x104},  // source top-right
      {3, 1, 0x201}, {2, 1, 0x201},  // source bottom-left
      {3, 4, 0x204},  // source bottom-right
      {1, 1, 0}, {5, 1, 0}, {4, 5, 0},
  };
  for (const auto &p : spots) EXPECT_EQ(dst.Get(p.x, p.y), p.want) << p.x << "," << p.y;
}

TEST(Rotate, RefusedInput) {
  Surface dst(8, 8), src(4, 4);
  dst.FillRandom(50);
  src.FillRandom(51);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  struct Case { HDC d; int w, h; HDC s; uint32_t flags; } cases[] = {
      {dst.dc(), -4, 4, src.dc(), 0},
      {dst.dc(), 4, -1, src.dc(), EFF_ROTATE_SMOOTH},
      {dst.dc(), -3, 0, src.dc(), 0},
      {dst.dc(), 0x7FFFFFFF, 1, src.dc(), 0},
      {dst.dc(), 40000, 40000, src.dc(), EFF_ROTATE_SMOOTH},
      {dst.dc(), 32768, 32768, src.dc(), 0},
      {dst.dc(), 4, 4, forged, 0},
      {dst.dc(), 4, 4, nullptr, EFF_ROTATE_SMOOTH},
      {forged, 4, 4, src.dc(), 0},
      {nullptr, 4, 4, src.dc(), 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZelRotate(c.d, 4, 4, c.w, c.h, c.s, 0, 0, 30.0, 0, c.flags), 0);
    EXPECT_EQ(dst.Pixels(), before) << c.w << "x" << c.h;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
  // Centres at the edges of the int32 range put the square off the surface:
  // nothing is drawn, by either export, and no position wraps.
  const int32_t edges[][2] = {{INT32_MIN, 4}, {4, INT32_MIN + 3}, {INT32_MAX, 4}, {4, INT32_MAX - 1}};
  for (const auto &e : edges) {
    EXPECT_EQ(ZelRotate(dst.dc(), e[0], e[1], 4, 4, src.dc(), 0, 0, 30.0, 0, 0), 0);
    EXPECT_EQ(ZelRotate2(dst.dc(), e[0], e[1], src.dc(), src.bitmap(), 30.0, 0, EFF_ROTATE_SMOOTH), 0);
    EXPECT_EQ(dst.Pixels(), before) << e[0] << "," << e[1];
  }
  EXPECT_EQ(zwt::LiveObjects(), live);
  // Non-finite angles sample nothing.
  for (double angle : {NAN, INFINITY})
    for (uint32_t flags : {0u, uint32_t{EFF_ROTATE_SMOOTH}}) {
      ZelRotate(dst.dc(), 4, 4, 4, 4, src.dc(), 0, 0, angle, 0, flags);
      for (size_t p = 0; p < before.size(); ++p) ASSERT_EQ(dst.Pixels()[p] & 0xFFFFFF, before[p] & 0xFFFFFF);
    }
}

// The whole bitmap is the source, read bottom-up whatever its own
// orientation; only the key and smooth bits count.
TEST(Rotate2, WholeBitmap) {
  for (int bpp : {32, 24})
    for (double angle : {0.0, 30.0, -100.0})
      for (uint32_t combo = 0; combo < 32; ++combo) {
        const uint32_t flags = FlagsOf(combo);
        Surface dst(14, 14), bitmap(5, 3, bpp);
        dst.FillRandom(combo + 60, true);
        bitmap.FillRandom(combo + 61);
        const uint32_t word = bitmap.Get(0, 0) & 0xFFFFFF;
        bitmap.Set(3, 2, word);
        const uint32_t key = WordOf(word);
        const Source source{&bitmap, 0, 0, 5, 3};
        const std::vector<uint32_t> want = Expect(dst.Pixels(), 14, 14, 6, 7, source, angle, key,
                                                  flags & (EFF_COLORKEY | EFF_ROTATE_SMOOTH));
        const int live = zwt::LiveObjects();
        EXPECT_EQ(ZelRotate2(dst.dc(), 6, 7, bitmap.dc(), bitmap.bitmap(), angle, key, flags), 0);
        EXPECT_EQ(zwt::LiveObjects(), live);
        ASSERT_EQ(dst.Pixels(), want) << "bpp " << bpp << " angle " << angle << " flags " << std::hex
                                      << flags;
      }
}

TEST(Rotate2, BadHandles) {
  Surface dst(6, 6), bitmap(3, 3);
  dst.FillRandom(70);
  bitmap.FillRandom(71);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forgedDc = reinterpret_cast<HDC>(uintptr_t{0x4242});
  const HBITMAP forgedBitmap = reinterpret_cast<HBITMAP>(uintptr_t{0x4243});
  EXPECT_EQ(ZelRotate2(dst.dc(), 3, 3, bitmap.dc(), reinterpret_cast<HBITMAP>(bitmap.dc()), 10, 0, 0), -1);
  EXPECT_EQ(ZelRotate2(dst.dc(), 3, 3, bitmap.dc(), forgedBitmap, 10, 0, 0), -1);
  EXPECT_EQ(ZelRotate2(dst.dc(), 3, 3, bitmap.dc(), nullptr, 10, 0, 0), -1);
  EXPECT_EQ(ZelRotate2(dst.dc(), 3, 3, forgedDc, bitmap.bitmap(), 10, 0, 0), -1);
  EXPECT_EQ(ZelRotate2(dst.dc(), 3, 3, nullptr, bitmap.bitmap(), 10, 0, 0), -1);
  EXPECT_EQ(ZelRotate2(forgedDc, 3, 3, bitmap.dc(), bitmap.bitmap(), 10, 0, 0), 0);
  EXPECT_EQ(ZelRotate2(nullptr, 3, 3, bitmap.dc(), bitmap.bitmap(), 10, 0, EFF_ROTATE_SMOOTH), 0);
  EXPECT_EQ(dst.Pixels(), before);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

}  // namespace
