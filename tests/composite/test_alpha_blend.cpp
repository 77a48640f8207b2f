// One alpha, a whole bitmap and a per-pixel mask blended through real DCs.
// Expected pixels are computed per device pixel from the definitions, with
// the colour kernels (tested on their own) as building blocks.
#include <gtest/gtest.h>

#include <vector>

#include "core/colour_kernels.h"
#include "support/surfaces.h"

namespace {

using zw::BlendColor;
using zw::GreyOf;
using zwt::Surface;

// Calls ZelAlphaBlend, ZelBlendIn and ZelAlphaMask on small surfaces filled with seeded noise and
// checks the destination afterwards. The drawing tests snapshot the destination before the call,
// then work out the wanted word for each pixel from that snapshot and the source, so pixels
// outside the rectangle are checked as well. SourceAt supplies the mirrored source position, and
// BlendPixel supplies the colour for the one-alpha tests, while the ZelAlphaMask test spells out
// its own rules because its key and fourth-byte handling differ. The refusal tests compare the
// destination and the live object count with values taken before the calls.
constexpr uint32_t kAllFlags[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_INVERTDEST, EFF_GREYSRC,
                                  EFF_GREYDEST, EFF_MIRRORX,   EFF_MIRRORY};

// Source device pixel that output pixel (x, y) of a w x h rectangle reads.
void SourceAt(int x, int y, int w, int h, uint32_t flags, int &sx, int &sy) {
  // The result is relative to the rectangle, so callers add the source origin themselves. With w =
  // 7 and EFF_MIRRORX, x = 0 reads column 6, x = 3 reads itself and x = 6 reads column 0.
  sx = flags & EFF_MIRRORX ? w - 1 - x : x;
  sy = flags & EFF_MIRRORY ? h - 1 - y : y;
}

uint32_t BlendPixel(uint32_t d, uint32_t s, uint32_t alpha, uint32_t key, uint32_t flags,
                    bool &skip) {
  // Both fourth bytes go first, so a source pixel matches the key by colour alone. The key itself
  // is not masked here, so callers must pass one with a clear top byte.
  d &= 0xFFFFFF;
  s &= 0xFFFFFF;
  // The key is compared with the source colour before any effect is applied. Moving this below the
  // inversion would make the key match the inverted colour instead.
  skip = (flags & EFF_COLORKEY) && s == key;
  if (flags & EFF_INVERTSRC) s ^= 0xFFFFFF;
  if (flags & EFF_INVERTDEST) d ^= 0xFFFFFF;
  // Inversion has already happened, so with both flags set the result is the grey of the inverted
  // colour.
  if (flags & EFF_GREYSRC) s = GreyOf(s);
  if (flags & EFF_GREYDEST) d = GreyOf(d);
  return BlendColor(d, s, alpha);
}

// Picks a key that occurs in the source so the key test matters.
uint32_t KeyFrom(const Surface &src) { return src.Get(1, 1) & 0xFFFFFF; }

TEST(AlphaBlend, EveryFlagCombination) {
  const int w = 7, h = 5, xd = 2, yd = 1, xs = 1, ys = 2;
  for (uint32_t combo = 0; combo < (1u << 7); ++combo) {
    uint32_t flags = 0;
    // Bit b of combo switches on entry b of the table, so 0 to 127 covers all subsets of the seven
    // flags. For example, combo 5 gives EFF_COLORKEY with EFF_INVERTDEST.
    for (int b = 0; b < 7; ++b)
      if (combo & (1u << b)) flags |= kAllFlags[b];
    for (uint32_t alpha : {0u, 64u, 100u, 255u}) {
      Surface dst(10, 8), src(9, 8);
      dst.FillRandom(combo * 7 + alpha);
      src.FillRandom(combo * 11 + alpha + 1);
      // Repeat the key colour in a few places, with a fourth byte.
      const uint32_t key = KeyFrom(src);
      // The key was read at (1, 1), which lies above the source rectangle starting at row 2, so
      // these two writes guarantee matches inside it. Unmirrored, (3, 3) lands on destination
      // pixel (4, 2) and (6, 4) on (7, 3). Only the first carries a fourth byte, which must not
      // prevent the match.
      src.Set(3, 3, key | 0x5A000000u);
      src.Set(6, 4, key);
      const std::vector<uint32_t> before = dst.Pixels();
      EXPECT_EQ(ZelAlphaBlend(dst.dc(), xd, yd, w, h, src.dc(), xs, ys, int32_t(alpha), key, flags), 0);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
          uint32_t want = before[y * 10 + x];
          if (x >= xd && x < xd + w && y >= yd && y < yd + h) {
            int sx, sy;
            SourceAt(x - xd, y - yd, w, h, flags, sx, sy);
            bool skip;
            const uint32_t out = BlendPixel(want, src.Get(xs + sx, ys + sy), alpha, key, flags, skip);
            // There are three outcomes. Alpha 255 with no flags is a plain copy, so the whole
            // source word is expected, fourth byte included. Otherwise a keyed pixel keeps its old
            // word untouched, and the remaining pixels take the blended value.
            if (!(alpha == 255 && flags == 0) && !skip) want = out;
            if (alpha == 255 && flags == 0) want = src.Get(xs + x - xd, ys + y - yd);
          }
          ASSERT_EQ(dst.Get(x, y), want) << "flags " << std::hex << flags << " alpha " << std::dec
                                         << alpha << " at " << x << "," << y;
        }
    }
  }
}

// The copy shortcut moves whole words; the buffered path drops fourth bytes.
TEST(AlphaBlend, CopyShortcutAndAlphaZero) {
  Surface dst(4, 4), src(4, 4);
  src.FillRandom(5);
  dst.FillRandom(6);
  const std::vector<uint32_t> d0 = dst.Pixels();
  // Only the low eight bits of alpha count, so 0x1FF acts as 255 and takes the copy shortcut.
  ZelAlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 0x1FF, 0, 0);
  EXPECT_EQ(dst.Pixels(), src.Pixels());

  dst.SetPixels(d0);
  // Alpha 0 keeps the destination colours but still writes the pixels back, which clears their
  // fourth bytes.
  ZelAlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 0, 0, 0);
  for (size_t k = 0; k < d0.size(); ++k) EXPECT_EQ(dst.Pixels()[k], d0[k] & 0xFFFFFF);
  dst.SetPixels(d0);
  // Destination effects apply even at alpha 0, so the result is the inverted destination rather
  // than an unchanged one.
  ZelAlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 0, 0, EFF_INVERTDEST);
  for (size_t k = 0; k < d0.size(); ++k) EXPECT_EQ(dst.Pixels()[k], (d0[k] & 0xFFFFFF) ^ 0xFFFFFF);
}

// Source and destination in one DC, overlapping: computed from the pixels as
// they were before the call.
TEST(AlphaBlend, OverlappingSourceAndDestination) {
  // The mirrored case is the harder one for a blend done in place. Output (4, 3) reads surface
  // pixel (3, 2), which is also output (1, 1), so a top-down pass without a copy of the source
  // would read a value it had already overwritten.
  for (uint32_t flags : {0u, EFF_MIRRORX | EFF_MIRRORY}) {
    Surface s(9, 7);
    s.FillRandom(8);
    const std::vector<uint32_t> before = s.Pixels();
    ZelAlphaBlend(s.dc(), 2, 1, 5, 4, s.dc(), 3, 2, 100, 0, flags);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        int sx, sy;
        SourceAt(x, y, 5, 4, flags, sx, sy);
        bool skip;
        const uint32_t want =
            BlendPixel(before[(1 + y) * 9 + 2 + x], before[(2 + sy) * 9 + 3 + sx], 100, 0, flags, skip);
        ASSERT_EQ(s.Get(2 + x, 1 + y), want) << x << "," << y;
      }
  }
}

// Rectangles beyond the surfaces: the missing source reads as black, and
// only the part of the destination that exists changes.
TEST(AlphaBlend, RectanglesPartlyOutside) {
  Surface dst(6, 5), src(6, 5);
  dst.FillRandom(9);
  src.FillRandom(10);
  const std::vector<uint32_t> before = dst.Pixels();
  ZelAlphaBlend(dst.dc(), -2, 3, 5, 4, src.dc(), 4, -1, 100, 0, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      uint32_t want = before[y * 6 + x];
      // The rectangle covers columns -2 to 2 and rows 3 to 6, of which columns 0 to 2 and rows 3
      // and 4 exist. Clipping must not shift the source: column 0 is the third output column, so
      // it reads source column 4 + 2 = 6, one past the last, and blends with black.
      if (x < 3 && y >= 3) {
        const int sx = 4 + x + 2, sy = -1 + y - 3;
        const uint32_t s = sx < 6 && sy >= 0 ? src.Get(sx, sy) : 0;
        want = BlendColor(want & 0xFFFFFF, s & 0xFFFFFF, 100);
      }
      ASSERT_EQ(dst.Get(x, y), want) << x << "," << y;
    }
}

// Zero, negative and huge sizes and bad handles draw nothing and leak nothing.
TEST(AlphaBlend, RefusedInput) {
  Surface dst(4, 4), src(4, 4);
  dst.FillRandom(11);
  src.FillRandom(12);
  const std::vector<uint32_t> before = dst.Pixels();
  // The count is taken once the surfaces exist, so whatever they hold themselves is in the
  // baseline.
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4242});
  // The large sizes are chosen for how they wrap in 32 bits: 0x10000 * 0x10000 becomes 0 and
  // 0x7FFFFFFF squared becomes 1, so a narrow size check would let them through. Rows with alpha
  // 255 and no flags try the copy path, the others the buffered one.
  struct Case { HDC d; int w, h; HDC s; int32_t alpha; uint32_t flags; } cases[] = {
      {dst.dc(), 0, 4, src.dc(), 100, 0},        {dst.dc(), 4, 0, src.dc(), 255, 0},
      {dst.dc(), -4, 4, src.dc(), 100, 0},       {dst.dc(), 4, -4, src.dc(), 255, 0},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc(), 100, 0},
      {dst.dc(), 0x10000, 0x10000, src.dc(), 100, 0},
      {dst.dc(), 0x10000, 0x10000, src.dc(), 255, 0},   // the plain-copy path
      {dst.dc(), 4, 4, forged, 100, 0},          {dst.dc(), 4, 4, nullptr, 100, EFF_MIRRORX},
      {forged, 4, 4, src.dc(), 100, 0},          {nullptr, 4, 4, src.dc(), 100, 0},
      {dst.dc(), 4, 4, forged, 255, 0},
  };
  for (const auto &c : cases) {
    // Refusal returns 0, the same as a successful draw, so the pixel comparison is what shows that
    // nothing was drawn.
    EXPECT_EQ(ZelAlphaBlend(c.d, 0, 0, c.w, c.h, c.s, 0, 0, c.alpha, 0, c.flags), 0);
    EXPECT_EQ(dst.Pixels(), before) << c.w << "x" << c.h;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

TEST(BlendIn, WholeBitmap) {
  for (int bpp : {32, 24})
    for (int keyOn : {0, 1})
      for (uint32_t alpha : {0u, 100u, 128u, 255u}) {
        Surface dst(9, 8), sprite(5, 4, bpp);
        dst.FillRandom(13 + alpha);
        sprite.FillRandom(14 + alpha);
        const uint32_t key = KeyFrom(sprite);
        // The sprite's last pixel gets the key too, so a match is also tried at the far corner,
        // destination (7, 5).
        sprite.Set(4, 3, key);
        const std::vector<uint32_t> before = dst.Pixels();
        const int live = zwt::LiveObjects();
        EXPECT_EQ(ZelBlendIn(dst.dc(), 3, 2, sprite.dc(), sprite.bitmap(), int32_t(alpha), key, keyOn), 0);
        EXPECT_EQ(zwt::LiveObjects(), live);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 9; ++x) {
            uint32_t want = before[y * 9 + x];
            if (x >= 3 && x < 8 && y >= 2 && y < 6) {
              // The scratch copy of the destination takes the sprite's format,
              // so a 24-bit sprite drops the destination's fourth bytes.
              if (bpp == 24) want &= 0xFFFFFF;
              const uint32_t s = sprite.Get(x - 3, y - 2);
              // Alpha 0 skips the blend, yet a 24-bit sprite still costs the destination its
              // fourth bytes. The key is compared on colour bits only, while BlendColor receives
              // whole words.
              if (alpha != 0 && !(keyOn && (s & 0xFFFFFF) == key)) want = BlendColor(want, s, alpha);
            }
            ASSERT_EQ(dst.Get(x, y), want)
                << "bpp " << bpp << " key " << keyOn << " alpha " << alpha << " at " << x << "," << y;
          }
      }
}

TEST(BlendIn, BadBitmapHandles) {
  Surface dst(4, 4), sprite(2, 2);
  dst.FillRandom(15);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  // A bad bitmap or source DC is reported as -1. A bad destination DC, in the last call, gives 0.
  EXPECT_EQ(ZelBlendIn(dst.dc(), 0, 0, sprite.dc(), reinterpret_cast<HBITMAP>(sprite.dc()), 100, 0, 0), -1);
  EXPECT_EQ(ZelBlendIn(dst.dc(), 0, 0, sprite.dc(), reinterpret_cast<HBITMAP>(uintptr_t{0x999}), 100, 0, 0), -1);
  EXPECT_EQ(ZelBlendIn(dst.dc(), 0, 0, sprite.dc(), nullptr, 100, 0, 0), -1);
  EXPECT_EQ(ZelBlendIn(dst.dc(), 0, 0, reinterpret_cast<HDC>(uintptr_t{0x999}), sprite.bitmap(), 100, 0, 0), -1);
  EXPECT_EQ(ZelBlendIn(reinterpret_cast<HDC>(uintptr_t{0x999}), 0, 0, sprite.dc(), sprite.bitmap(), 100, 0, 0), 0);
  EXPECT_EQ(dst.Pixels(), before);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

TEST(AlphaMask, MaskValues) {
  // Only the low byte of a mask word is the alpha: 0x0000FF copies and 0xFF0000 does nothing.
  // EFF_REVERSEMASK uses 255 minus that byte, so a zero mask then copies.
  struct Case { uint32_t mask, flags; bool copies; } cases[] = {
      {0xFFFFFF, 0, true},  {0x000000, 0, false}, {0x0000FF, 0, true},
      {0xFF0000, 0, false}, {0x000000, EFF_REVERSEMASK, true}, {0xFFFFFF, EFF_REVERSEMASK, false},
  };
  for (const auto &c : cases) {
    Surface dst(4, 3), src(4, 3), mask(4, 3);
    dst.FillRandom(16);
    src.FillRandom(17);
    mask.Fill(c.mask);
    const std::vector<uint32_t> before = dst.Pixels();
    ZelAlphaMask(dst.dc(), 0, 0, 4, 3, src.dc(), 0, 0, mask.dc(), 0, 0, 0, c.flags);
    EXPECT_EQ(dst.Pixels(), c.copies ? src.Pixels() : before) << std::hex << c.mask;
  }
}

TEST(AlphaMask, EveryFlagCombination) {
  constexpr uint32_t flagsList[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_INVERTDEST, EFF_REVERSEMASK,
                                    EFF_GREYSRC,  EFF_GREYDEST,  EFF_MIRRORX,    EFF_MIRRORY};
  const int w = 6, h = 4;
  for (uint32_t combo = 0; combo < (1u << 8); ++combo) {
    uint32_t flags = 0;
    for (int b = 0; b < 8; ++b)
      if (combo & (1u << b)) flags |= flagsList[b];
    Surface dst(8, 6), src(8, 6), mask(8, 6);
    dst.FillRandom(combo + 20);
    src.FillRandom(combo + 21, true);
    mask.FillRandom(combo + 22);
    const uint32_t key = KeyFrom(src) | 0x77000000u;  // masked-key form drops the key's top byte
    src.Set(2, 3, key);                                // top byte set: never matches
    src.Set(4, 2, key & 0xFFFFFF);
    const std::vector<uint32_t> before = dst.Pixels();
    ZelAlphaMask(dst.dc(), 1, 2, w, h, src.dc(), 2, 1, mask.dc(), 0, 1, key, flags);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        uint32_t want = before[y * 8 + x];
        if (x >= 1 && x < 1 + w && y >= 2 && y < 2 + h) {
          int sx, sy;
          SourceAt(x - 1, y - 2, w, h, flags, sx, sy);
          uint32_t s = src.Get(2 + sx, 1 + sy), d = want;
          // The mask is read at the same mirrored offsets as the source, so the two stay aligned
          // when flipped.
          uint32_t m = mask.Get(sx, 1 + sy) & 0xFF;
          // Unlike the one-alpha model, the whole source word is compared, so a pixel with a
          // fourth byte never matches.
          if (!((flags & EFF_COLORKEY) && s == (key & 0xFFFFFF))) {
            if (flags & EFF_INVERTSRC) s ^= 0xFFFFFF;
            if (flags & EFF_INVERTDEST) d ^= 0xFFFFFF;
            if (flags & EFF_REVERSEMASK) m = 255 - m;
            if (flags & EFF_GREYSRC) s = GreyOf(s);
            if (flags & EFF_GREYDEST) d = GreyOf(d);
            want = BlendColor(d, s, m);
          }
        }
        ASSERT_EQ(dst.Get(x, y), want) << "flags " << std::hex << flags << " at " << std::dec << x
                                       << "," << y;
      }
  }
}

TEST(AlphaMask, RefusedInput) {
  Surface dst(4, 4), src(4, 4), mask(4, 4);
  dst.FillRandom(30);
  // A full mask would copy the source outright, so a call that wrongly went ahead would show in
  // the pixels.
  mask.Fill(0xFFFFFF);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  const HDC forged = reinterpret_cast<HDC>(uintptr_t{0x4243});
  EXPECT_EQ(ZelAlphaMask(dst.dc(), 0, 0, 0, 4, src.dc(), 0, 0, mask.dc(), 0, 0, 0, 0), 0);
  EXPECT_EQ(ZelAlphaMask(dst.dc(), 0, 0, -3, 4, src.dc(), 0, 0, mask.dc(), 0, 0, 0, 0), 0);
  // As a 32-bit product this size is 0xFFFFFFFE, or -2 when signed.
  EXPECT_EQ(ZelAlphaMask(dst.dc(), 0, 0, 0x7FFFFFFF, 2, src.dc(), 0, 0, mask.dc(), 0, 0, 0, 0), 0);
  EXPECT_EQ(ZelAlphaMask(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, forged, 0, 0, 0, 0), 0);
  EXPECT_EQ(ZelAlphaMask(dst.dc(), 0, 0, 4, 4, forged, 0, 0, mask.dc(), 0, 0, 0, 0), 0);
  EXPECT_EQ(ZelAlphaMask(forged, 0, 0, 4, 4, src.dc(), 0, 0, mask.dc(), 0, 0, 0, 0), 0);
  EXPECT_EQ(dst.Pixels(), before);
  EXPECT_EQ(zwt::LiveObjects(), live);
}

}  // namespace
