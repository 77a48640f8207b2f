// Chrome banding and the HSL recolouring through real DCs.  Expected pixels
// come from known values and from models written from the definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/colour_kernels.h"
#include "support/surfaces.h"

namespace {

using zw::GreyOf;
using zwt::Surface;

const HDC kForgedDC = reinterpret_cast<HDC>(uintptr_t{0x4242});

int SourceX(int x, int w, uint32_t flags) { return flags & EFF_MIRRORX ? w - 1 - x : x; }
int SourceY(int y, int h, uint32_t flags) { return flags & EFF_MIRRORY ? h - 1 - y : y; }

// Draws `in` (one pixel per column) through `draw` onto a destination of
// 0x00ABCDEF and returns what arrived.
template <typename Draw>
std::vector<uint32_t> Through(const std::vector<uint32_t> &in, Draw draw) {
  const int w = static_cast<int>(in.size());
  Surface dst(w, 1), src(w, 1);
  dst.Fill(0x00ABCDEF);
  src.SetPixels(in);
  draw(dst.dc(), w, src.dc());
  return dst.Pixels();
}

// ---- ZelChrome ------------------------------------------------------------

TEST(Chrome, KnownPixels) {
  struct Case { int32_t level; uint32_t flags; std::vector<uint32_t> in, want; } cases[] = {
      // Cosine, level 2: grey 254 (white) maps to 253, black to 0.
      {2, 0, {0xFFFFFF, 0x000000}, {0xFDFDFD, 0x000000}},
      {2, EFF_INVERTSRC, {0x000000, 0xFFFFFF}, {0xFFFFFF, 0x020202}},
      // Level 3 cosine peaks at 253 at grey 127/128 (0x808080 has grey 127).
      {3, 0, {0x808080, 0xFFFFFF}, {0xFDFDFD, 0x000000}},
      // Triangle level 3: T[g] = 2g folded at 255; greys 78, 127, 254.
      {3, EFF_CHROME_TRIANGLE, {0x0000FF, 0x808080, 0xFFFFFF}, {0x9C9C9C, 0xFEFEFE, 0x030303}},
  };
  for (const auto &c : cases) {
    const std::vector<uint32_t> got = Through(c.in, [&](HDC d, int w, HDC s) {
      EXPECT_EQ(ZelChrome(d, 0, 0, w, 1, s, 0, 0, c.level, 0, c.flags), 0);
    });
    EXPECT_EQ(got, c.want) << "level " << c.level << " flags " << std::hex << c.flags;
  }
}

// Levels 0, 1 and 2 (and 258, low byte 2) give one picture.
TEST(Chrome, LevelLowByteAndMinimum) {
  for (uint32_t shape : {0u, uint32_t{EFF_CHROME_TRIANGLE}}) {
    Surface src(16, 16);
    src.FillRandom(4);
    std::vector<uint32_t> first;
    for (int32_t level : {2, 0, 1, 258, -254}) {  // -254 has low byte 2 as well
      Surface dst(16, 16);
      ZelChrome(dst.dc(), 0, 0, 16, 16, src.dc(), 0, 0, level, 0, shape);
      if (first.empty()) first = dst.Pixels();
      EXPECT_EQ(dst.Pixels(), first) << level;
    }
  }
}

// Level 2 triangle is the identity table, so every flag can be checked
// against the grey itself: key (masked pixel), mirrors, inversion of the
// finished pixel; the grey and destination bits are ignored.
TEST(Chrome, EveryFlagCombination) {
  constexpr uint32_t bits[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_MIRRORX, EFF_MIRRORY};
  const int w = 5, h = 4, xd = 1, yd = 2, xs = 2, ys = 1;
  for (uint32_t combo = 0; combo < 32; ++combo) {
    uint32_t flags = EFF_CHROME_TRIANGLE | (combo & 16 ? EFF_INVERTDEST | EFF_GREYSRC | EFF_GREYDEST : 0);
    for (int b = 0; b < 4; ++b)
      if (combo & (1u << b)) flags |= bits[b];
    Surface dst(8, 7), src(8, 7);
    dst.FillRandom(combo + 40);
    src.FillRandom(combo + 50);
    const uint32_t key = src.Get(3, 2) & 0xFFFFFF;
    src.Set(5, 4, key | 0x81000000u);
    const std::vector<uint32_t> before = dst.Pixels();
    ZelChrome(dst.dc(), xd, yd, w, h, src.dc(), xs, ys, 2, key, flags);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 8; ++x) {
        uint32_t want = before[y * 8 + x];
        if (x >= xd && x < xd + w && y >= yd && y < yd + h) {
          const uint32_t s =
              src.Get(xs + SourceX(x - xd, w, flags), ys + SourceY(y - yd, h, flags)) & 0xFFFFFF;
          if (!((flags & EFF_COLORKEY) && s == key))
            want = GreyOf(s) ^ (flags & EFF_INVERTSRC ? 0xFFFFFFu : 0u);
        }
        ASSERT_EQ(dst.Get(x, y), want) << "flags " << std::hex << flags << " at " << std::dec << x
                                       << "," << y;
      }
  }
}

TEST(Chrome, KeyWithHighBitsNeverMatches) {
  const std::vector<uint32_t> got = Through({0x000000, 0x000000}, [](HDC d, int w, HDC s) {
    ZelChrome(d, 0, 0, w, 1, s, 0, 0, 2, 0x01000000, EFF_COLORKEY | EFF_INVERTSRC);
  });
  EXPECT_EQ(got, (std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF}));
}

// ---- ZelHSL and ZelHSLRGB --------------------------------------------------

// Hue 0 leaves the matrix with rows (1, 0, 0), (-1.19e-8, 1 - 2^-24, 0),
// (-1.19e-8, 0, 1 - 2^-24), so after truncation channels 1 and 2 lose one
// unit when not 0, and channel 0 loses one when it and another channel are
// not 0.
uint32_t NeutralMatrix(uint32_t s) {
  const uint32_t c0 = s & 0xFF, c1 = (s >> 8) & 0xFF, c2 = (s >> 16) & 0xFF;
  const uint32_t o0 = c0 > 0 && c1 + c2 > 0 ? c0 - 1 : c0;
  const uint32_t o1 = c1 > 0 ? c1 - 1 : 0, o2 = c2 > 0 ? c2 - 1 : 0;
  return o0 | o1 << 8 | o2 << 16;
}

void HslNeutral(HDC d, int32_t xd, int32_t yd, int w, int h, HDC s, int32_t xs, int32_t ys,
                uint32_t key, uint32_t flags) {
  EXPECT_EQ(ZelHSL(d, xd, yd, w, h, s, xs, ys, 0.0f, 1.0f, 0.0f, key, flags), 0);
}
void HslRgbNeutral(HDC d, int32_t xd, int32_t yd, int w, int h, HDC s, int32_t xs, int32_t ys,
                   uint32_t key, uint32_t flags) {
  EXPECT_EQ(ZelHSLRGB(d, xd, yd, w, h, s, xs, ys, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, key,
                      flags),
            0);
}

// With neutral parameters every flag can be checked against the hue-0
// matrix: key on the source as read, inversion then grey, mirrors; the
// destination bits change nothing.  Flags 0 of ZelHSL is the plain copy.
TEST(Hsl, EveryFlagCombination) {
  constexpr uint32_t bits[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_GREYSRC, EFF_MIRRORX, EFF_MIRRORY,
                               EFF_INVERTDEST | EFF_GREYDEST};
  const int w = 6, h = 3, xd = 1, yd = 1, xs = 0, ys = 2;
  for (bool rgb : {false, true})
    for (uint32_t combo = 0; combo < 64; ++combo) {
      uint32_t flags = 0;
      for (int b = 0; b < 6; ++b)
        if (combo & (1u << b)) flags |= bits[b];
      Surface dst(8, 6), src(7, 6);
      dst.FillRandom(combo + 60);
      src.FillRandom(combo + 70);
      const uint32_t key = src.Get(2, 3) & 0xFFFFFF;
      src.Set(4, 4, key | 0x33000000u);
      const std::vector<uint32_t> before = dst.Pixels();
      (rgb ? HslRgbNeutral : HslNeutral)(dst.dc(), xd, yd, w, h, src.dc(), xs, ys, key, flags);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
          uint32_t want = before[y * 8 + x];
          if (x >= xd && x < xd + w && y >= yd && y < yd + h) {
            const uint32_t raw = src.Get(xs + SourceX(x - xd, w, flags), ys + SourceY(y - yd, h, flags));
            uint32_t s = raw & 0xFFFFFF;
            if (!rgb && flags == 0) {
              want = raw;  // whole words, fourth byte included
            } else if (!((flags & EFF_COLORKEY) && s == key)) {
              if (flags & EFF_INVERTSRC) s ^= 0xFFFFFF;
              if (flags & EFF_GREYSRC) s = GreyOf(s);
              want = NeutralMatrix(s);
            }
          }
          ASSERT_EQ(dst.Get(x, y), want) << (rgb ? "ZelHSLRGB" : "ZelHSL") << " flags " << std::hex
                                         << flags << " at " << std::dec << x << "," << y;
        }
    }
}

// The copy takes any key and -0.0 for hue and lightness; anything else
// (a hue of 360, a tiny saturation or lightness) runs the matrix.
TEST(Hsl, CopyShortcut) {
  struct Case { float hue, saturation, lightness; bool copies; } cases[] = {
      {0.0f, 1.0f, 0.0f, true},   {-0.0f, 1.0f, -0.0f, true}, {360.0f, 1.0f, 0.0f, false},
      {0.0f, std::nextafter(1.0f, 2.0f), 0.0f, false},        {0.0f, 1.0f, 1e-30f, false},
  };
  for (const auto &c : cases) {
    Surface dst(4, 3), src(4, 3);
    dst.FillRandom(1);
    src.FillRandom(2);
    src.Set(0, 0, 0x00FFFFFF);
    ZelHSL(dst.dc(), 0, 0, 4, 3, src.dc(), 0, 0, c.hue, c.saturation, c.lightness, 0xFFFFFF, 0);
    if (c.copies) {
      EXPECT_EQ(dst.Pixels(), src.Pixels()) << c.hue;
    } else {
      // The matrix path clears every fourth byte; the copy keeps them.
      for (uint32_t p : dst.Pixels()) EXPECT_EQ(p >> 24, 0u) << c.hue << " " << c.saturation;
      if (c.saturation == 1.0f) {
        EXPECT_EQ(dst.Get(0, 0), 0x00FEFEFEu) << c.hue;
      }
    }
  }
}

TEST(Hsl, KnownColours) {
  struct Case { float hue, saturation, lightness; std::vector<uint32_t> in, want; } cases[] = {
      {0, 0, 0, {0x0000FF, 0x00FF00, 0xFF0000}, {0x4E4E4E, 0x9B9B9B, 0x141414}},
      {180, 1, 0, {0x0000FF, 0x123456}, {0x9D9D00, 0x654321}},
      {0, -1, 0, {0x0000FF}, {0x9D9D00}},
      {120, 1, 0, {0x0000FF, 0x00FF00, 0xFF0000}, {0x00B200, 0xFF8686, 0x0000C5}},
      {0, 1, 50, {0x000000}, {0x313132}},
  };
  for (const auto &c : cases) {
    const std::vector<uint32_t> got = Through(c.in, [&](HDC d, int w, HDC s) {
      ZelHSL(d, 0, 0, w, 1, s, 0, 0, c.hue, c.saturation, c.lightness, 0, 0);
    });
    EXPECT_EQ(got, c.want) << "hue " << c.hue << " saturation " << c.saturation;
  }
}

TEST(HslRgb, ScalesAndOffsets) {
  struct Case { float offset[3], scale[3]; std::vector<uint32_t> in, want; } cases[] = {
      {{0, 0, 0}, {1, 1, 1}, {0xFFFFFF}, {0xFEFEFE}},
      {{0, 0, 0}, {2, 1, 1}, {0x000080, 0x808080}, {0x0000FF, 0x7F7FFF}},
      {{10, 0, -10}, {1, 1, 1}, {0x000000, 0x808080}, {0x00000A, 0x757F89}},
  };
  for (const auto &c : cases) {
    const std::vector<uint32_t> got = Through(c.in, [&](HDC d, int w, HDC s) {
      ZelHSLRGB(d, 0, 0, w, 1, s, 0, 0, 0, 1, c.offset[0], c.offset[1], c.offset[2], c.scale[0],
                c.scale[1], c.scale[2], 0, 0);
    });
    EXPECT_EQ(got, c.want);
  }
}

// Zero, negative and huge sizes and bad DCs draw nothing and leak nothing,
// on the copy path of ZelHSL too.
TEST(ChromeAndHsl, RefusedInput) {
  Surface dst(4, 4), src(4, 4);
  dst.FillRandom(11);
  src.FillRandom(12);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  struct Case { HDC d; int w, h; HDC s; } cases[] = {
      {dst.dc(), 0, 4, src.dc()},   {dst.dc(), 4, 0, src.dc()},  {dst.dc(), -4, 4, src.dc()},
      {dst.dc(), 4, -2, src.dc()},  {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc()},
      {dst.dc(), 0x10000, 0x10000, src.dc()},
      {kForgedDC, 4, 4, src.dc()},  {nullptr, 4, 4, src.dc()},   {dst.dc(), 4, 4, kForgedDC},
      {dst.dc(), 4, 4, nullptr},
  };
  for (const auto &c : cases) {
    for (uint32_t flags : {0u, uint32_t{EFF_MIRRORX}}) {
      EXPECT_EQ(ZelChrome(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 5, 0, flags), 0);
      EXPECT_EQ(ZelHSL(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 0.0f, 1.0f, 0.0f, 0, flags), 0);
      EXPECT_EQ(ZelHSL(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 30.0f, 0.5f, 9.0f, 0, flags), 0);
      EXPECT_EQ(ZelHSLRGB(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 30, 0.5f, 1, 2, 3, 2, 2, 2, 0, flags), 0);
    }
    EXPECT_EQ(dst.Pixels(), before) << c.w << "x" << c.h;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

}  // namespace
