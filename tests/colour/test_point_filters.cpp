// Negative, grey, threshold and brightness through real DCs and bitmaps.
// Expected pixels are computed per device pixel from the definitions.
#include <gtest/gtest.h>

#include <vector>

#include "core/colour_kernels.h"
#include "support/surfaces.h"

namespace {

using zw::GreyOf;
using zwt::Surface;

// Non-null values that no GDI call returned, so the tests can tell a bogus handle apart from the
// separate nullptr cases.
const HDC kForgedDC = reinterpret_cast<HDC>(uintptr_t{0x4242});
const HBITMAP kForgedBitmap = reinterpret_cast<HBITMAP>(uintptr_t{0x4242});

using RectEffect = int32_t (*)(HDC, int32_t, int32_t, int32_t, int32_t, HDC, int32_t, int32_t,
                               uint32_t, uint32_t);

// Output of ZelInvert / ZelGreyScale for source pixel s, or nothing (keep).
bool InvertModel(uint32_t s, uint32_t key, uint32_t flags, uint32_t &out) {
  // Only the low 24 bits count: 0xFF123456 becomes 0x123456 and inverts to 0xEDCBA9 with a zero
  // fourth byte.
  s &= 0xFFFFFF;
  // The key is compared unmasked, so one with any of bits 24-31 set can never match. On a match
  // out stays unwritten, and the caller must keep the old destination pixel.
  if ((flags & EFF_COLORKEY) && s == key) return false;
  out = s ^ 0xFFFFFF;
  return true;
}
bool GreyModel(uint32_t s, uint32_t key, uint32_t flags, uint32_t &out) {
  s &= 0xFFFFFF;
  if ((flags & EFF_COLORKEY) && s == key) return false;
  // This has to follow the key test, because the key refers to the source colour before inversion.
  if (flags & EFF_INVERTSRC) s ^= 0xFFFFFF;
  out = GreyOf(s);
  return true;
}

// Pairs an effect with the model that predicts it, so the same loops can check both functions. The
// model receives the key and flags exactly as the effect does.
struct RectCase {
  const char *name;
  RectEffect fn;
  bool (*model)(uint32_t, uint32_t, uint32_t, uint32_t &);
};
const RectCase kRectEffects[] = {{"ZelInvert", ZelInvert, InvertModel},
                                 {"ZelGreyScale", ZelGreyScale, GreyModel}};

// Every combination of the honoured bits, plus bits that must be ignored.
TEST(InvertAndGrey, EveryFlagCombination) {
  constexpr uint32_t bits[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_MIRRORX, EFF_MIRRORY};
  constexpr uint32_t ignored = EFF_INVERTDEST | EFF_GREYSRC | EFF_GREYDEST | EFF_REVERSEMASK | 0x6;
  // The destination rectangle covers columns 2-6 and rows 1-4 of a 9x7 surface, leaving a border
  // on every side where a stray write would show.
  const int w = 5, h = 4, xd = 2, yd = 1, xs = 1, ys = 2;
  for (const auto &e : kRectEffects)
    for (uint32_t combo = 0; combo < 32; ++combo) {
      // Bit 4 of combo adds all the ignored bits at once, so each of the 16 honoured combinations
      // runs both with and without them.
      uint32_t flags = combo & 16 ? ignored : 0;
      for (int b = 0; b < 4; ++b)
        if (combo & (1u << b)) flags |= bits[b];
      Surface dst(9, 7), src(8, 7);
      dst.FillRandom(combo + 1);
      src.FillRandom(combo + 100);
      // Masked to 24 bits, since an unmasked key could never match. This pixel and the two set
      // below lie inside the source rectangle (columns 1-5, rows 2-5), so at least three pixels
      // are keyed.
      const uint32_t key = src.Get(3, 3) & 0xFFFFFF;
      src.Set(4, 4, key | 0x5A000000u);  // the pixel's fourth byte is masked off
      src.Set(2, 2, key);
      const std::vector<uint32_t> before = dst.Pixels();
      ASSERT_EQ(e.fn(dst.dc(), xd, yd, w, h, src.dc(), xs, ys, key, flags), 0);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
          // The old pixel, fourth byte included, is the expectation both outside the rectangle and
          // where the model reports a key match.
          uint32_t want = before[y * 9 + x];
          if (x >= xd && x < xd + w && y >= yd && y < yd + h) {
            // Mirroring reflects within the rectangle, not across the whole surface: with w = 5,
            // destination column 2 reads offset 4 and column 6 reads offset 0.
            const int sx = flags & EFF_MIRRORX ? w - 1 - (x - xd) : x - xd;
            const int sy = flags & EFF_MIRRORY ? h - 1 - (y - yd) : y - yd;
            uint32_t out;
            if (e.model(src.Get(xs + sx, ys + sy), key, flags, out)) want = out;
          }
          ASSERT_EQ(dst.Get(x, y), want)
              << e.name << " flags " << std::hex << flags << " at " << std::dec << x << "," << y;
        }
    }
}

TEST(InvertAndGrey, KnownPixels) {
  // Literal results that do not depend on the models above. ZelInvert gives the same pixel with or
  // without EFF_INVERTSRC. In the last row 0.3086 x 255 is 78.69 and the expected 0x4E is 78, so
  // the fraction is dropped.
  struct Case { RectEffect fn; uint32_t flags, in, want; } cases[] = {
      {ZelInvert, 0, 0xFF123456, 0x00EDCBA9},    {ZelInvert, EFF_INVERTSRC, 0x00123456, 0x00EDCBA9},
      {ZelGreyScale, 0, 0x00FFFFFF, 0x00FEFEFE}, {ZelGreyScale, 0, 0x77808080, 0x007F7F7F},
      {ZelGreyScale, EFF_INVERTSRC, 0x00000000, 0x00FEFEFE},
      {ZelGreyScale, EFF_INVERTSRC, 0x00FFFF00, 0x004E4E4E},  // inverse 0x0000FF: 0.3086 x 255
  };
  for (const auto &c : cases) {
    Surface dst(2, 2), src(2, 2);
    // The fourth byte starts as 0x11 while every expected value has zero there, so the check also
    // proves that byte is overwritten.
    dst.Fill(0x11223344);
    src.Fill(c.in);
    c.fn(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 0, c.flags);
    EXPECT_EQ(dst.Get(1, 0), c.want) << std::hex << c.in;
  }
}

// A key that matches everywhere leaves the destination exactly as it was;
// a key with bits 24-31 set matches nothing.  With EFF_INVERTSRC the key is
// tested on the source as captured, not on its inverse.
TEST(InvertAndGrey, KeyForms) {
  for (const auto &e : kRectEffects) {
    Surface dst(4, 3), src(4, 3);
    dst.FillRandom(7);
    src.Fill(0x00345678);
    const std::vector<uint32_t> before = dst.Pixels();
    e.fn(dst.dc(), 0, 0, 4, 3, src.dc(), 0, 0, 0x345678, EFF_COLORKEY | EFF_INVERTSRC);
    EXPECT_EQ(dst.Pixels(), before) << e.name;
    // This key is 0xCBA987, the inverse of the source colour. It must not match, so the
    // destination has to change.
    e.fn(dst.dc(), 0, 0, 4, 3, src.dc(), 0, 0, 0x345678 ^ 0xFFFFFF, EFF_COLORKEY | EFF_INVERTSRC);
    EXPECT_NE(dst.Pixels(), before) << e.name;
    // Without this reset the next check proves nothing for ZelInvert: the call above already left
    // the inverse of 0x345678 in every pixel.
    dst.SetPixels(before);
    e.fn(dst.dc(), 0, 0, 4, 3, src.dc(), 0, 0, 0x01345678, EFF_COLORKEY);
    // Safe to leave unset, because a model called with flags 0 always writes its output.
    uint32_t want;
    e.model(0x345678, 0, 0, want);
    for (uint32_t p : dst.Pixels()) ASSERT_EQ(p, want) << e.name;
  }
}

// One DC as source and destination, overlapping: computed from the pixels
// as they were before the call.
TEST(InvertAndGrey, OverlappingSourceAndDestination) {
  for (const auto &e : kRectEffects) {
    Surface s(8, 6);
    s.FillRandom(9);
    const std::vector<uint32_t> before = s.Pixels();
    e.fn(s.dc(), 1, 1, 5, 4, s.dc(), 2, 2, 0, EFF_MIRRORX | EFF_MIRRORY);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        uint32_t want;
        // The mirroring is already in the index, so the model gets flags 0. For x = 0, y = 0 it
        // reads row 5, column 6, which is index 46 in the 8-wide snapshot.
        e.model(before[(2 + 3 - y) * 8 + 2 + 4 - x], 0, 0, want);
        ASSERT_EQ(s.Get(1 + x, 1 + y), want) << e.name << " " << x << "," << y;
      }
  }
}

TEST(Monochrome, Thresholds) {
  // Each channel below the threshold becomes 0xFF and the others 0x00. Only the low byte of the
  // threshold counts: 256 acts as 0, which nothing is below, and 0xFFFFFF01 acts as 1, so channels
  // 00, 01, 00 give FF, 00, FF.
  struct Case { uint32_t threshold, in, want; } cases[] = {
      {128, 0x007F7F7F, 0x00FFFFFF}, {128, 0x00808080, 0x00000000}, {128, 0x00FF7F00, 0x0000FFFF},
      {128, 0xAB7F807F, 0xABFF00FF},  // the fourth byte stays
      {0, 0x00000000, 0x00000000},   {256, 0x00000000, 0x00000000}, {0xFFFFFF01, 0x00000100, 0x00FF00FF},
      {255, 0x00FEFFFE, 0x00FF00FF},
  };
  for (const auto &c : cases) {
    Surface dst(6, 5), src(6, 5);
    dst.Fill(0x00123456);
    src.FillRandom(3);
    for (int y = 1; y < 4; ++y)
      for (int x = 1; x < 5; ++x) dst.Set(x, y, c.in);
    // The source, its position, argument 10 and the flags take no part.
    for (HDC source : {src.dc(), kForgedDC}) {
      // The filter rewrites its own destination, so each source needs a fresh copy. A second pass
      // at 128 would turn an already produced 0xFFFFFF back into 0.
      Surface copy(6, 5);
      copy.SetPixels(dst.Pixels());
      EXPECT_EQ(ZelMonochrome(copy.dc(), 1, 1, 4, 3, source, 77, -5, c.threshold, 0xDEAD,
                              EFF_MIRRORX | EFF_INVERTSRC | EFF_COLORKEY),
                0);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
          const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
          ASSERT_EQ(copy.Get(x, y), inside ? c.want : 0x00123456u)
              << "threshold " << c.threshold << " in " << std::hex << c.in;
        }
    }
  }
}

// Zero, negative and huge sizes and bad DCs draw nothing and leak nothing.
TEST(RectFilters, RefusedInput) {
  Surface dst(4, 4), src(4, 4);
  dst.FillRandom(11);
  src.FillRandom(12);
  const std::vector<uint32_t> before = dst.Pixels();
  // Counted once the surfaces exist; the loop creates no more, so every call must bring the count
  // back to this value.
  const int live = zwt::LiveObjects();
  // 0x10000 x 0x10000 is 2^32 pixels, which wraps to 0 in 32 bits, and INT32_MIN has no positive
  // counterpart in 32 bits. Negative sizes are refused, not taken as mirroring.
  struct Case { HDC d; int w, h; HDC s; } cases[] = {
      {dst.dc(), 0, 4, src.dc()},          {dst.dc(), 4, 0, src.dc()},
      {dst.dc(), -4, 4, src.dc()},         {dst.dc(), 4, -1, src.dc()},
      {dst.dc(), 0x7FFFFFFF, 0x7FFFFFFF, src.dc()}, {dst.dc(), 0x10000, 0x10000, src.dc()},
      {dst.dc(), INT32_MIN, 2, src.dc()},
      {kForgedDC, 4, 4, src.dc()},         {nullptr, 4, 4, src.dc()},
      {dst.dc(), 4, 4, kForgedDC},         {dst.dc(), 4, 4, nullptr},
  };
  for (const auto &c : cases) {
    const bool badSource = c.s != src.dc();
    EXPECT_EQ(ZelInvert(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 0, 0), 0);
    EXPECT_EQ(ZelGreyScale(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 0, EFF_MIRRORX), 0);
    // ZelMonochrome takes no part of the source, so with a bad source and a good destination it
    // would still draw and break the pixel check.
    if (!badSource) {
      EXPECT_EQ(ZelMonochrome(c.d, 0, 0, c.w, c.h, c.s, 0, 0, 128, 0, 0), 0);
    }
    EXPECT_EQ(dst.Pixels(), before) << c.w << "x" << c.h;
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

// ---- ZelBrightness --------------------------------------------------------

// The channel ramp written out from its definition.
uint32_t Ramp(uint32_t c, int32_t amount) {
  // Amounts are clamped, so -300 acts as -255 and gives 0, and 1000 acts as 255 and gives 255.
  const int64_t a = amount < -255 ? -255 : amount > 255 ? 255 : amount;
  // Scales towards black, rounding down: c = 200 with amount -100 is 200 x 155 / 255 = 121. The
  // 64-bit a keeps the product signed and free of wrap.
  if (a < 0) return static_cast<uint32_t>(c * (a + 255) / 255);
  if (a == 0) return c;
  // Shrinks the distance to 255. The division truncates that distance, so the result rounds up: c
  // = 200 with amount 100 gives 55 x 155 / 255 = 33, hence 222.
  return static_cast<uint32_t>(255 - (255 - c) * (255 - a) / 255);
}
uint32_t RampPixel(uint32_t p, int32_t amount) {
  return Ramp(p & 0xFF, amount) | Ramp((p >> 8) & 0xFF, amount) << 8 |
         Ramp((p >> 16) & 0xFF, amount) << 16;
}
// A pixel word as a COLORREF (red in bits 0-7).
uint32_t AsColorRef(uint32_t p) { return (p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// Expected destination after ZelBrightness(dst <- src): only the overlap
// (top-left aligned) changes, keyed source pixels keep the destination's.
std::vector<uint32_t> BrightnessModel(const Surface &dst, const Surface &src, int32_t amount,
                                      uint32_t key, uint32_t flags) {
  std::vector<uint32_t> want = dst.Pixels();
  // The expected fourth byte is zero over the whole bitmap, outside the overlap as well.
  for (uint32_t &p : want) p &= 0xFFFFFF;
  const int w = std::min(dst.width(), src.width()), h = std::min(dst.height(), src.height());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Mirroring uses the full source width, not the overlap: a 6-wide source into a 3-wide
      // destination supplies columns 5, 4, 3.
      const int sx = flags & EFF_MIRRORX ? src.width() - 1 - x : x;
      const int sy = flags & EFF_MIRRORY ? src.height() - 1 - y : y;
      uint32_t s = src.Get(sx, sy) & 0xFFFFFF;
      // Unlike the key of ZelInvert and ZelGreyScale, this one is masked to 24 bits and compared
      // in COLORREF order. The test still comes before the inversion.
      if ((flags & EFF_COLORKEY) && AsColorRef(s) == (key & 0xFFFFFF)) continue;
      if (flags & EFF_INVERTSRC) s ^= 0xFFFFFF;
      want[static_cast<size_t>(y) * dst.width() + x] = RampPixel(s, amount);
    }
  return want;
}

TEST(Brightness, FlagsAmountsAndFormats) {
  constexpr uint32_t bits[] = {EFF_COLORKEY, EFF_INVERTSRC, EFF_MIRRORX, EFF_MIRRORY};
  for (int srcBpp : {24, 32})
    for (int dstBpp : {24, 32})
      for (int32_t amount : {-300, -255, -100, 0, 1, 100, 255, 1000})
        for (uint32_t combo = 0; combo < 16; ++combo) {
          uint32_t flags = EFF_GREYSRC | EFF_INVERTDEST;  // ignored
          for (int b = 0; b < 4; ++b)
            if (combo & (1u << b)) flags |= bits[b];
          // At 24 bits a row holds 15 bytes of pixels and one of padding, so code treating rows as
          // tightly packed would drift by a byte per row.
          Surface dst(5, 4, dstBpp), src(5, 4, srcBpp);  // width 5: stride 16
          dst.FillRandom(combo + 3, true);
          src.FillRandom(combo + 30, true);
          const uint32_t keyPixel = src.Get(1, 2) & 0xFFFFFF;
          src.Set(4, 0, keyPixel);
          src.Set(0, 3, keyPixel);
          const uint32_t key = AsColorRef(keyPixel) | 0xAB000000u;  // bits 24-31 ignored
          const std::vector<uint32_t> want = BrightnessModel(dst, src, amount, key, flags);
          const int live = zwt::LiveObjects();
          // The result is the source height, here 4.
          ASSERT_EQ(ZelBrightness(dst.dc(), dst.bitmap(), src.dc(), src.bitmap(), amount, key, flags), 4);
          ASSERT_EQ(zwt::LiveObjects(), live);
          ASSERT_EQ(dst.Pixels(), want) << srcBpp << "->" << dstBpp << " amount " << amount
                                        << " flags " << std::hex << flags;
        }
}

// The key is compared in COLORREF order: 0x0000FF is pure red.  With a
// mirror, the pixel tested is the one whose colour would be used.
TEST(Brightness, KeyOrderAndMirror) {
  Surface dst(3, 1), src(3, 1);
  dst.Fill(0x00505050);
  src.Set(0, 0, 0x00FF0000);  // red
  src.Set(1, 0, 0x000000FF);  // blue
  src.Set(2, 0, 0x00102030);
  ZelBrightness(dst.dc(), dst.bitmap(), src.dc(), src.bitmap(), 0, 0x000000FF, EFF_COLORKEY);
  EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0x00505050, 0x000000FF, 0x00102030}));
  dst.Fill(0x00505050);
  // Destination column 2 now draws from source column 0, the red pixel, so the kept 0x505050 moves
  // to the right end.
  ZelBrightness(dst.dc(), dst.bitmap(), src.dc(), src.bitmap(), 0, 0x000000FF, EFF_COLORKEY | EFF_MIRRORX);
  EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0x00102030, 0x000000FF, 0x00505050}));
}

// Bitmaps of other sizes: only the overlap changes.  One bitmap as source
// and destination works in place.
TEST(Brightness, SizesAndInPlace) {
  struct Case { int sw, sh, dw, dh; uint32_t flags; } cases[] = {
      {3, 2, 6, 5, 0}, {6, 5, 3, 2, EFF_MIRRORX | EFF_MIRRORY}, {7, 1, 2, 4, EFF_MIRRORY}, {1, 1, 1, 1, 0},
  };
  for (const auto &c : cases) {
    Surface dst(c.dw, c.dh), src(c.sw, c.sh, 24);
    dst.FillRandom(5, true);
    src.FillRandom(6);
    const std::vector<uint32_t> want = BrightnessModel(dst, src, 70, 0, c.flags);
    // The result follows the source height even when fewer rows fit: the 6x5 source into 3x2
    // returns 5.
    EXPECT_EQ(ZelBrightness(dst.dc(), dst.bitmap(), src.dc(), src.bitmap(), 70, 0, c.flags), c.sh);
    EXPECT_EQ(dst.Pixels(), want) << c.sw << "x" << c.sh << " into " << c.dw << "x" << c.dh;
  }
  Surface one(4, 3);
  one.FillRandom(8, true);
  // The model reads the untouched surface and writes to a copy. The real call must match that
  // although mirroring in place makes columns 0 and 3 each need the other's old value.
  const std::vector<uint32_t> want = BrightnessModel(one, one, -60, 0, EFF_MIRRORX);
  EXPECT_EQ(ZelBrightness(one.dc(), one.bitmap(), one.dc(), one.bitmap(), -60, 0, EFF_MIRRORX), 3);
  EXPECT_EQ(one.Pixels(), want);
}

// A source that is not a bitmap gives -1; a destination that cannot be had
// is left alone; nothing leaks.
TEST(Brightness, BadHandles) {
  Surface dst(4, 3), src(4, 3);
  dst.FillRandom(1, true);
  src.FillRandom(2, true);
  const std::vector<uint32_t> before = dst.Pixels();
  const int live = zwt::LiveObjects();
  // Source failures return -1, but destination failures still return the source height of 3, so
  // the result alone does not show that anything was drawn. The casts of a DC to HBITMAP supply a
  // real handle of the wrong kind.
  struct Case { HDC dd; HBITMAP db; HDC sd; HBITMAP sb; int32_t result; } cases[] = {
      {dst.dc(), dst.bitmap(), src.dc(), reinterpret_cast<HBITMAP>(src.dc()), -1},
      {dst.dc(), dst.bitmap(), src.dc(), kForgedBitmap, -1},
      {dst.dc(), dst.bitmap(), src.dc(), nullptr, -1},
      {dst.dc(), dst.bitmap(), kForgedDC, src.bitmap(), -1},
      {dst.dc(), dst.bitmap(), nullptr, src.bitmap(), -1},
      {dst.dc(), kForgedBitmap, src.dc(), src.bitmap(), 3},
      {dst.dc(), reinterpret_cast<HBITMAP>(dst.dc()), src.dc(), src.bitmap(), 3},
      {dst.dc(), nullptr, src.dc(), src.bitmap(), 3},
      {kForgedDC, dst.bitmap(), src.dc(), src.bitmap(), 3},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ZelBrightness(c.dd, c.db, c.sd, c.sb, 100, 0, 0), c.result);
    EXPECT_EQ(dst.Pixels(), before);
    EXPECT_EQ(zwt::LiveObjects(), live);
  }
}

}  // namespace
