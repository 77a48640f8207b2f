// Keyed stretched copies and aspect-fitted previews through real DCs.
#include <gtest/gtest.h>

#include <vector>

#include "support/surfaces.h"

namespace {

using zwt::Surface;

// Source scaled by whole factors, as GDI's default stretch mode does it:
// every destination pixel repeats one source pixel; shrinking is tested on
// sources whose dropped pixels are all alike, so no mode can tell.
TEST(Draw, KeyedStretchedCopy) {
  struct Case { int dw, dh, sw, sh; uint32_t flags; } cases[] = {
      {6, 4, 6, 4, EFF_COLORKEY}, {6, 4, 6, 4, 0},
      {6, 4, 3, 2, EFF_COLORKEY}, {6, 4, 3, 2, 0},  // grow by 2
      {9, 2, 3, 2, EFF_COLORKEY},                   // grow by 3 across only
      {3, 2, 6, 4, EFF_COLORKEY}, {3, 4, 6, 4, 0},  // shrink
      {6, 4, 6, 4, EFF_COLORKEY | EFF_MIRRORX | EFF_INVERTSRC | EFF_REVERSEMASK},  // only the key counts
  };
  for (const auto &c : cases) {
    // Source: blocks of (sw / dw) x (sh / dh) alike when shrinking.
    const int bx = c.sw > c.dw ? c.sw / c.dw : 1, by = c.sh > c.dh ? c.sh / c.dh : 1;
    Surface src(c.sw + 2, c.sh + 3);
    src.FillRandom(static_cast<uint32_t>(c.dw * 100 + c.sw));
    zwt::Rng rng(static_cast<uint32_t>(c.flags) + 5);
    for (int y = 0; y < c.sh; y += by)
      for (int x = 0; x < c.sw; x += bx) {
        const uint32_t v = rng.Next();
        for (int j = 0; j < by; ++j)
          for (int i = 0; i < bx; ++i) src.Set(1 + x + i, 2 + y + j, v);
      }
    const uint32_t key = src.Get(1, 2) & 0xFFFFFF;
    src.Set(1 + c.sw - 1, 2 + c.sh - 1, key | 0x42000000u);
    if (bx > 1 || by > 1)  // keep the last block alike
      for (int j = 0; j < by; ++j)
        for (int i = 0; i < bx; ++i) src.Set(1 + c.sw - 1 - i, 2 + c.sh - 1 - j, key | 0x42000000u);
    for (int junk = 0; junk < 2; ++junk) {  // arguments 11 to 13 are ignored
      Surface dst(c.dw + 4, c.dh + 2);
      dst.FillRandom(static_cast<uint32_t>(c.sh));
      const std::vector<uint32_t> before = dst.Pixels();
      const int live = zwt::LiveObjects();
      EXPECT_EQ(ZelDraw(dst.dc(), 3, 1, c.dw, c.dh, src.dc(), 1, 2, c.sw, c.sh, junk ? 0x7FFFFFFF : 0,
                        junk ? -1 : 0, junk ? 12345 : 0, key, c.flags),
                0);
      EXPECT_EQ(zwt::LiveObjects(), live);
      for (int y = 0; y < c.dh + 2; ++y)
        for (int x = 0; x < c.dw + 4; ++x) {
          uint32_t want = before[y * (c.dw + 4) + x];
          if (x >= 3 && x < 3 + c.dw && y >= 1 && y < 1 + c.dh) {
            const uint32_t s = src.Get(1 + (x - 3) * c.sw / c.dw, 2 + (y - 1) * c.sh / c.dh);
            if (!((c.flags & EFF_COLORKEY) && (s & 0xFFFFFF) == key)) want = s;  // words whole
          }
          ASSERT_EQ(dst.Get(x, y), want) << c.dw << "x" << c.dh << " from " << c.sw << "x" << c.sh
                                         << " flags " << std::hex << c.flags << std::dec << " at " << x
                                         << "," << y;
        }
    }
  }
}

TEST(Draw, RefusedInput) {
  Surface dst(6, 5), src(6, 5);
  dst.FillRandom(1);
  src.FillRandom(2);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  struct Case { HDC d; int dw, dh; HDC s; int sw, sh; } cases[] = {
      {dst.dc(), 0, 5, src.dc(), 6, 5},  {dst.dc(), 6, 0, src.dc(), 6, 5},
      {dst.dc(), 6, 5, src.dc(), 0, 5},  {dst.dc(), 6, 5, src.dc(), 6, 0},
      {dst.dc(), -6, 5, src.dc(), 6, 5}, {dst.dc(), 6, -5, src.dc(), 6, 5},
      {dst.dc(), 6, 5, src.dc(), -6, 5}, {dst.dc(), 6, 5, src.dc(), 6, -5},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc(), 6, 5},
      {dst.dc(), 0x10000, 0x10000, src.dc(), 6, 5},
      {dst.dc(), 6, 5, forged, 6, 5},    {dst.dc(), 6, 5, nullptr, 3, 2},
      {forged, 6, 5, src.dc(), 6, 5},    {nullptr, 6, 5, src.dc(), 3, 2},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZelDraw(c.d, 0, 0, c.dw, c.dh, c.s, 0, 0, c.sw, c.sh, 0, 0, 0, 0, EFF_COLORKEY), 0);
    EXPECT_EQ(dst.Pixels(), before) << c.dw << "x" << c.dh << " from " << c.sw << "x" << c.sh;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
  // A source rectangle far larger than its bitmap is shrunk without trouble.
  EXPECT_EQ(ZelDraw(dst.dc(), 0, 0, 6, 5, src.dc(), 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

// Each case: where the preview lands in a box at (5, 4), and whether the
// source is shown unscaled (random pixels, compared word for word) or
// stretched (one colour, so any stretch mode gives the same rectangle).
TEST(DrawPreview, Placement) {
  struct Case { int bw, bh, sw, sh; bool drawn, stretched; int x, y, w, h; } cases[] = {
      {100, 100, 100, 100, true, false, 0, 0, 100, 100},
      {100, 100, 40, 60, true, false, 30, 20, 40, 60},
      {100, 100, 41, 61, true, false, 29, 19, 41, 61},  // halves round down
      {100, 100, 50, 200, true, true, 37, 0, 25, 100},
      {100, 100, 200, 50, true, true, 0, 37, 100, 25},
      {100, 50, 200, 100, true, true, 0, 0, 100, 50},   // equal proportions: the whole box
      {100, 100, 120, 60, true, true, 0, 25, 100, 50},
      {100, 100, 60, 120, true, true, 25, 0, 50, 100},
      {2, 2, 3, 7, false, true, 0, 0, 0, 0},            // width truncates to 0
      {-5, 100, 40, 40, false, false, 0, 0, 0, 0},
      {100, -5, 40, 40, false, false, 0, 0, 0, 0},
      {100, 100, -5, 40, false, false, 0, 0, 0, 0},
      {100, 100, 40, -5, false, false, 0, 0, 0, 0},
      {0, 100, 40, 40, false, false, 0, 0, 0, 0},
      {100, 100, 0, 40, false, false, 0, 0, 0, 0},
  };
  constexpr int kX = 5, kY = 4;
  constexpr uint32_t kBackground = 0x00123456, kColour = 0x00ABCDEF;
  for (const auto &c : cases) {
    const int sw = c.sw > 0 ? c.sw : 1, sh = c.sh > 0 ? c.sh : 1;
    Surface src(sw + 3, sh + 2), dst(112, 112);
    if (c.stretched) {
      src.Fill(0x00FF0000);
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) src.Set(2 + x, 1 + y, kColour);
    } else {
      src.FillRandom(static_cast<uint32_t>(c.sw * 7 + c.sh));
    }
    dst.Fill(kBackground);
    const int live = zwt::LiveObjects();
    EXPECT_EQ(ZelDrawPreview(dst.dc(), kX, kY, c.bw, c.bh, src.dc(), 2, 1, c.sw, c.sh, 0x5555), 0);
    EXPECT_EQ(zwt::LiveObjects(), live);
    for (int y = 0; y < 112; ++y)
      for (int x = 0; x < 112; ++x) {
        uint32_t want = kBackground;
        const int rx = x - kX - c.x, ry = y - kY - c.y;
        if (c.drawn && rx >= 0 && rx < c.w && ry >= 0 && ry < c.h)
          want = c.stretched ? kColour : src.Get(2 + rx, 1 + ry);
        ASSERT_EQ(dst.Get(x, y), want) << "box " << c.bw << "x" << c.bh << " source " << c.sw << "x"
                                       << c.sh << " at " << x << "," << y;
      }
  }
}

TEST(DrawPreview, BadDevices) {
  Surface dst(8, 8), src(4, 4);
  dst.FillRandom(3);
  src.FillRandom(4);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  for (int sw : {4, 16}) {  // unscaled and stretched
    EXPECT_EQ(ZelDrawPreview(dst.dc(), 0, 0, 8, 8, forged, 0, 0, sw, sw, 0), 0);
    EXPECT_EQ(ZelDrawPreview(dst.dc(), 0, 0, 8, 8, nullptr, 0, 0, sw, sw, 0), 0);
    EXPECT_EQ(ZelDrawPreview(forged, 0, 0, 8, 8, src.dc(), 0, 0, sw, sw, 0), 0);
    // A box at the end of the coordinate range: nothing to draw.
    EXPECT_EQ(ZelDrawPreview(dst.dc(), 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, src.dc(), 0, 0, sw, sw, 0), 0);
  }
  EXPECT_EQ(dst.Pixels(), before);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

}  // namespace
